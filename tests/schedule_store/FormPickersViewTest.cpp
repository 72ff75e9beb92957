// The entry form's pickers and choosers on a 320 x 568 window, turned and
// tapped by finger on the virtual clock: the date wheel over the mask with
// the time row's labels following it, the lead-time wheels with the form
// shortened under them, the three choosers with their marks, and the
// reminder section folding open and shut by the way chosen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/ui/Banner.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "schedule/ScheduleNewView.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;
using Chooser = ScheduleForm::Chooser;
using platform::Point;
using platform::Rect;
using platform::Value;

// Expected unit names are looked up through the same localization table as the form's, so the
// label checks hold in whichever language the tests run.
std::string tr(const std::string& key) { return platform::localizedString(key); }

// Puts the real form in the fixture's window and works it by touch. The tests then compare three
// things: what the labels show, where the views lie, and what the entry behind the form holds.
class FormPickersViewTest : public ScreenFixture {
 protected:
  // Shanghai keeps no daylight saving time in the years used here, so a day is exactly 86400
  // seconds and the 712-day bounds can be checked by plain multiplication.
  void beforeLogin() override { dates::setTimeZone("Asia/Shanghai"); }
  void SetUp() override {
    ScreenFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone. Without this check the
    // set-up would go on with a session that was not made ready.
    if (HasFatalFailure()) return;
    data().initDB();
    ASSERT_TRUE(data().createData());
    NetAccess::sharedNetAccess().reset();
    data().login().setResultServerCurrentId("1");
    data().scheduleHandOver().setToUserId("");
    data().scheduleHandOver().setToUserName("");
    // The type chooser lists these rows. '0' has to be there as the first type, which a new entry
    // opens on, and '9' is the type entry() uses. '4' must stay out, since one test relies on a
    // type the list lacks.
    data().dbQueue()->inDatabase([](platform::Db& db) {
      for (const char* sql : {"INSERT INTO SCHEDULETYPE VALUES ('0', '日常', '')",
                              "INSERT INTO SCHEDULETYPE VALUES ('9', '会议', '')",
                              "INSERT INTO SCHEDULETYPE VALUES ('12', '出差', '')"})
        ASSERT_TRUE(db.execute(sql)) << sql;
    });
    platform::Banner::hideAll();
  }
  void TearDown() override {
    dates::setTimeZone("");
    ScreenFixture::TearDown();
  }

  // The entry and the module address are set before the view is asked for and joins the window.
  // The view starts 20 points down and is 548 high, so it ends at the window's bottom edge, 568.
  std::shared_ptr<ScheduleNewView> open(const ScheduleData& entry) {
    auto form = std::dynamic_pointer_cast<ScheduleNewView>(makeScheduleNewForm());
    EXPECT_TRUE(form);
    form->setScheduleData(entry);
    form->setModuleInfoDictionary(ModuleAddress::fromDictionary(Value{{"module", "4"}, {"scope", "5"}}));
    form->view()->setFrame(Rect(0, 20, 320, 548));
    window->addSubview(form->view());
    return form;
  }
  // An entry that may be edited and finished, with a type from the seeded list and a lead of 75
  // minutes before the start. Tests change single fields of the copy they get.
  static ScheduleData entry() {
    ScheduleData e;
    e.ID = "3";
    e.EID = "88";
    e.title = "周会";
    e.startdate = "2016-08-09 07:45:00";
    e.enddate = "2016-08-09 09:00:00";
    e.canedit = "1";
    e.canfinish = "1";
    e.alarmway = "0";
    e.alarmstart = "75";
    e.urgentlevel = "1";
    e.scheduletype = "9";
    return e;
  }
  static std::string text(const std::shared_ptr<ScheduleNewView>& form, int tag) {
    auto l = std::dynamic_pointer_cast<platform::Label>(form->tagged(tag));
    return l ? l->text() : "<none>";
  }
  // Only the writing of the picture is checked, not its contents. Without NIMBRA_RENDER_DIR it
  // goes to the test's own sandbox.
  void render(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  // The default half second is long enough for a panel's slide to end. Work posted to the main
  // loop meanwhile is drained afterwards, so the checks that follow see its effects.
  void wait(double seconds = 0.5) {
    driver.wait(seconds);
    platform::MainLoop::shared().drainMain();
  }
  // A point in `component`'s column of `wheels`, `rows` rows below the band.
  static Point inColumn(const std::shared_ptr<platform::PickerView>& wheels, int component, double rows = 0) {
    // Both rects are brought out of the wheels' own coordinates, because the driver's touches are
    // not given relative to the picker. With rows = 1 the point lies one row height below the
    // middle of the band.
    const Rect column = wheels->convertRect(wheels->rectOfComponent(component), nullptr);
    const Rect band = wheels->convertRect(wheels->bandRect(), nullptr);
    return Point(column.midX(), band.midY() + rows * platform::PickerView::kRowHeight);
  }
  // Draws a wheel up by `rows` (down for a negative count) and lets it rest.
  void turn(const std::shared_ptr<platform::PickerView>& wheels, int component, int rows) {
    // The finger starts a row and a half off the band, on the side it moves away from. For rows =
    // 1 it goes from 1.5 to 0.3, up by 1.2 rows; for rows = -15 from -1.5 to 13.3, down by 14.8.
    // The wheel must settle on the nearest whole row to give the count asked for.
    const double a = rows > 0 ? 1.5 : -1.5;
    driver.drag(inColumn(wheels, component, a), inColumn(wheels, component, a - rows - 0.2), 0.3, 12);
    wait();
  }
  // The chooser's rows whose check mark shows.
  static std::vector<int> marked(const std::shared_ptr<ScheduleNewView>& form, Chooser which) {
    std::vector<int> out;
    auto panel = form->chooserView(which);
    // Row k carries its mark under the base tag plus 10 * k. A row the chooser does not have
    // yields no view and is passed over, so ten tries serve the shorter lists as well.
    for (int k = 0; k < 10; ++k)
      if (auto mark = panel->viewWithTag(ScheduleNewView::kChooserMarkTag + 10 * k); mark && !mark->isHidden())
        out.push_back(k);
    return out;
  }
  // Does not wait, so that a test can tap a row while the chooser is still sliding in.
  void tapRow(const std::shared_ptr<ScheduleNewView>& form, Chooser which, int k) {
    driver.tap(form->chooserView(which)->viewWithTag(ScheduleNewView::kChooserRowButtonTag + 10 * k));
  }
  // For the header's Back and OK. The wait lets the chooser finish sliding away before its frame
  // or the entry is read.
  void press(const std::shared_ptr<ScheduleNewView>& form, Chooser which, int tag) {
    driver.tap(form->chooserView(which)->viewWithTag(tag));
    wait();
  }
};

// One form is used throughout, and each part starts from the dates the part before it left: 07:45
// becomes 08:30, then the end moves to 8 August.
TEST_F(FormPickersViewTest, TheDateWheelWritesTheStartAsItTurnsAndATapAboveClosesIt) {
  auto form = open(entry());
  auto panel = form->datePickerView();
  EXPECT_TRUE(panel->isHidden());

  // A turn that comes to rest before the slide in ends reports nothing.
  driver.tap(form->tagged(ScheduleNewView::kStartButtonTag));
  // The wheels are fetched once, after the first opening, and used for the later ones too, so the
  // form has to keep the same picker between openings.
  auto wheels = form->datePicker()->wheels();
  // One row below the band in the hour column is 8 o'clock. There is no wait after the opening
  // tap, so this turn falls within the slide and 07:45 must stay.
  driver.tapAt(inColumn(wheels, 1, 1));
  wait();
  EXPECT_EQ(form->form().entry().startdate, "2016-08-09 07:45:00");
  EXPECT_EQ(text(form, ScheduleNewView::kStartTimeTag), "07:45");
  driver.tap(panel->viewWithTag(ScheduleNewView::kPanelCloseTag));
  wait();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(form->pickerMask()->isHidden());

  // Open again on 07:45: 712 days either way, up over the mask.
  driver.tap(form->tagged(ScheduleNewView::kStartButtonTag));
  wait();
  const double start = dates::makeDate(2016, 8, 9, 7, 45);
  auto picker = form->datePicker();
  EXPECT_EQ(picker->minimumDate(), start - 712 * 86400.0);
  EXPECT_EQ(picker->maximumDate(), start + 712 * 86400.0);
  EXPECT_EQ(picker->date(), start);
  EXPECT_EQ(picker->locale(), "zh_CN");
  // The form's view begins 20 points down the window, so a top of -20 lets the panel cover the
  // full window. The picker sits at its foot: 352 + 216 = 568.
  EXPECT_EQ(panel->frame(), Rect(0, -20, 320, 568));
  EXPECT_EQ(picker->frame(), Rect(0, 352, 320, 216));
  EXPECT_FALSE(form->pickerMask()->isHidden());
  // An hour on, fifteen minutes back: the labels follow each rest.
  turn(wheels, 1, 1);
  EXPECT_EQ(text(form, ScheduleNewView::kStartTimeTag), "08:45");
  // Column 2 holds the minutes: 15 rows back from 45 is 30, and the hour stays at 8.
  turn(wheels, 2, -15);
  EXPECT_EQ(text(form, ScheduleNewView::kStartDateTag), "08月09日星期二");
  EXPECT_EQ(text(form, ScheduleNewView::kStartTimeTag), "08:30");
  EXPECT_EQ(form->form().entry().startdate, "2016-08-09 08:30:00");
  render("schedule-form-date-wheel");
  driver.tap(panel->viewWithTag(ScheduleNewView::kPanelCloseTag));
  wait();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(form->form().entry().startdate, "2016-08-09 08:30:00");

  // The end a day back, before the start: taken (only saving refuses it).
  driver.tap(form->tagged(ScheduleNewView::kEndButtonTag));
  wait();
  // Column 0 holds the days. One row back takes the end from 9 to 8 August, with 09:00 kept.
  turn(wheels, 0, -1);
  EXPECT_EQ(form->form().entry().enddate, "2016-08-08 09:00:00");
  EXPECT_EQ(text(form, ScheduleNewView::kEndDateTag), "08月08日星期一");
  driver.tap(panel->viewWithTag(ScheduleNewView::kPanelCloseTag));
  wait();

  // Opened and closed untouched: nothing changes.
  driver.tap(form->tagged(ScheduleNewView::kEndButtonTag));
  wait();
  driver.tap(panel->viewWithTag(ScheduleNewView::kPanelCloseTag));
  wait();
  EXPECT_EQ(form->form().entry().enddate, "2016-08-08 09:00:00");
  EXPECT_EQ(form->form().entry().startdate, "2016-08-09 08:30:00");
}

// With no readable date there is nothing to centre the bounds on, so both stay unset. The stored
// text is replaced only when a wheel is turned; opening and closing leave it alone.
TEST_F(FormPickersViewTest, AnUnreadableDateOpensTheWheelAtNowAndChangesNothingUntilTurned) {
  ScheduleData e = entry();
  e.enddate = "soon";
  auto form = open(e);
  driver.tap(form->tagged(ScheduleNewView::kEndButtonTag));
  wait();
  EXPECT_FALSE(form->datePicker()->minimumDate());
  EXPECT_FALSE(form->datePicker()->maximumDate());
  // The tolerance covers the half second waited since the tap that opened the wheel.
  EXPECT_NEAR(form->datePicker()->date(), platform::Clock::now(), 2);
  driver.tap(form->datePickerView()->viewWithTag(ScheduleNewView::kPanelCloseTag));
  wait();
  EXPECT_EQ(form->form().entry().enddate, "soon");
  driver.tap(form->tagged(ScheduleNewView::kEndButtonTag));
  wait();
  turn(form->datePicker()->wheels(), 1, 1);
  // The new date depends on the current time and cannot be written down here, so the test asks
  // only that it changed and reads back in the stored format.
  EXPECT_NE(form->form().entry().enddate, "soon");
  EXPECT_TRUE(dates::parse(form->form().entry().enddate, "yyyy-MM-dd HH:mm:ss"));
}

TEST_F(FormPickersViewTest, TheLeadTimeWheelsShortenTheFormAndStoreWhatTheyShowWhenClosed) {
  auto form = open(entry());
  // The before-start row is reached through the open section.
  driver.tap(form->tagged(ScheduleNewView::kAlarmButtonTag));
  wait();
  // Taken once the reminder section has opened, so that the later comparisons show the wheels'
  // effect alone.
  const Rect full = form->formView()->frame();
  driver.tap(form->tagged(ScheduleNewView::kBeforeStartButtonTag));
  // Checked before any wait: the form gives up the wheels' 216 points as soon as the row is
  // tapped, not when the slide ends. The form also counts the wheels as a keyboard while they are
  // up.
  EXPECT_EQ(form->formView()->frame().height(), full.height() - 216);
  EXPECT_TRUE(form->keyboardVisible());
  wait();
  auto wheels = form->timePicker();
  // 75 minutes: 0 days, 1 hour, 15 minutes.
  EXPECT_EQ(wheels->selectedRowInComponent(0), 0);
  EXPECT_EQ(wheels->selectedRowInComponent(1), 1);
  EXPECT_EQ(wheels->selectedRowInComponent(2), 15);
  // Rows count from 0, so the wheels run to 10 days, 23 hours and 59 minutes; the last row's title
  // is therefore its count less one, followed by the unit.
  const int counts[] = {11, 24, 60};
  const char* units[] = {"day", "hour", "minute"};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(wheels->numberOfRowsInComponent(c), counts[c]);
    EXPECT_EQ(wheels->titleFor(counts[c] - 1, c), std::to_string(counts[c] - 1) + tr(units[c]));
  }
  render("schedule-form-lead-wheel");

  // Two days three hours.
  turn(wheels, 0, 2);
  turn(wheels, 1, 2);
  // From 0, 1 and 15 the wheels now stand at 2, 3 and 0, which is 2 * 1440 + 3 * 60 = 3060
  // minutes. The label leaves out the minutes because they are 0.
  turn(wheels, 2, -15);
  driver.tap(form->timePickerView()->viewWithTag(ScheduleNewView::kPanelCloseTag));
  wait();
  EXPECT_EQ(form->form().entry().alarmstart, "3060");
  EXPECT_EQ(text(form, ScheduleNewView::kBeforeStartValueTag), "2" + tr("day") + "3" + tr("hour"));
  EXPECT_EQ(form->formView()->frame(), full);
  EXPECT_FALSE(form->keyboardVisible());
  EXPECT_TRUE(form->timePickerView()->isHidden());

  // All three at 0: stored 0, the label empty.
  driver.tap(form->tagged(ScheduleNewView::kBeforeStartButtonTag));
  wait();
  turn(wheels, 0, -2);
  turn(wheels, 1, -3);
  driver.tap(form->timePickerView()->viewWithTag(ScheduleNewView::kPanelCloseTag));
  wait();
  EXPECT_EQ(form->form().entry().alarmstart, "0");
  EXPECT_EQ(text(form, ScheduleNewView::kBeforeStartValueTag), "");
}

// 20000 minutes are 13 days (18720), 21 hours (1260) and 20 minutes. The day wheel stops at 10, so
// storing what the wheels show would cut the lead to 15680. An untouched close must therefore
// write nothing. Way "2" is chosen because it shows the before-end row.
TEST_F(FormPickersViewTest, ALeadTheWheelsCannotShowSurvivesAnUntouchedClose) {
  ScheduleData e = entry();
  e.alarmway = "2";
  e.alarmend = "20000";
  auto form = open(e);
  const std::string label = text(form, ScheduleNewView::kBeforeEndValueTag);
  EXPECT_EQ(label, "13" + tr("day") + "21" + tr("hour") + "20" + tr("minute"));
  driver.tap(form->tagged(ScheduleNewView::kAlarmButtonTag));
  wait();
  driver.tap(form->tagged(ScheduleNewView::kBeforeEndButtonTag));
  wait();
  EXPECT_EQ(form->timePicker()->selectedRowInComponent(0), 10);
  driver.tap(form->timePickerView()->viewWithTag(ScheduleNewView::kPanelCloseTag));
  wait();
  EXPECT_EQ(form->form().entry().alarmend, "20000");
  EXPECT_EQ(text(form, ScheduleNewView::kBeforeEndValueTag), label);
}

TEST_F(FormPickersViewTest, ChoosersOpenOnTheValueAndOnlyOkWithAMarkTakesARow) {
  ScheduleData fresh;
  fresh.startdate = "2026-03-02 09:00:00";
  fresh.enddate = "2026-03-02 10:00:00";
  fresh.canedit = "1";
  auto form = open(fresh);
  // A new entry: the first type, 一般 and 不提醒.
  struct Opening {
    Chooser which;
    int button;
    std::vector<int> marks;
    const char* png;
  };
  const Opening openings[] = {{Chooser::Type, ScheduleNewView::kTypeButtonTag, {0}, "schedule-form-type-chooser"},
                              {Chooser::Urgency, ScheduleNewView::kUrgencyButtonTag, {0}, "schedule-form-urgency-chooser"}};
  for (const Opening& o : openings) {
    driver.tap(form->tagged(o.button));
    wait();
    // An open chooser fills the window; a shut one is parked a full window height lower, at 568.
    EXPECT_EQ(form->chooserView(o.which)->frame(), Rect(0, 0, 320, 568));
    EXPECT_EQ(marked(form, o.which), o.marks);
    render(o.png);
    press(form, o.which, ScheduleNewView::kChooserBackTag);
    EXPECT_EQ(form->chooserView(o.which)->frame(), Rect(0, 568, 320, 568));
  }

  // 紧急, OK: stored "3", the label and the marker's colour.
  driver.tap(form->tagged(ScheduleNewView::kUrgencyButtonTag));
  wait();
  tapRow(form, Chooser::Urgency, 2);
  EXPECT_EQ(marked(form, Chooser::Urgency), std::vector<int>{2});
  // The tap moves the mark at once, but the entry waits for OK. Urgency is stored as the row plus
  // one, so row 2 becomes "3" while the chooser's index stays 2.
  EXPECT_EQ(form->form().entry().urgentlevel, "1");
  press(form, Chooser::Urgency, ScheduleNewView::kChooserOkTag);
  EXPECT_EQ(form->form().entry().urgentlevel, "3");
  EXPECT_EQ(text(form, ScheduleNewView::kUrgencyValueTag), "紧急");
  EXPECT_EQ(form->tagged(ScheduleNewView::kUrgencyMarkerTag)->backgroundColor(),
            platform::Color::rgb255(203, 130, 255));
  EXPECT_EQ(form->form().chooser(Chooser::Urgency).index, 2);

  // A tap, then Back: as it was.
  driver.tap(form->tagged(ScheduleNewView::kUrgencyButtonTag));
  wait();
  tapRow(form, Chooser::Urgency, 1);
  press(form, Chooser::Urgency, ScheduleNewView::kChooserBackTag);
  EXPECT_EQ(form->form().entry().urgentlevel, "3");
  EXPECT_EQ(text(form, ScheduleNewView::kUrgencyValueTag), "紧急");

  // OK before the slide in has ended applies nothing.
  driver.tap(form->tagged(ScheduleNewView::kUrgencyButtonTag));
  tapRow(form, Chooser::Urgency, 0);
  press(form, Chooser::Urgency, ScheduleNewView::kChooserOkTag);
  EXPECT_EQ(form->form().entry().urgentlevel, "3");
  wait();

  // Showing the form again builds no second header or list.
  form->showView();
  // The reminder chooser has not been opened in this test, yet it too must have its one header and
  // one list. Only direct subviews are counted.
  for (Chooser which : {Chooser::Type, Chooser::Urgency, Chooser::AlarmWay}) {
    int headers = 0, lists = 0;
    for (const auto& v : form->chooserView(which)->subviews()) {
      headers += v->tag() == ScheduleNewView::kChooserHeaderTag;
      lists += v->tag() == ScheduleNewView::kChooserListTag;
    }
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(lists, 1);
  }
}

// Type "4" is not among the seeded 0, 9 and 12, so no row can carry the mark. OK then has no row
// to take and must leave the value, just as Back does. Both are tried on the same form.
TEST_F(FormPickersViewTest, ATypeTheListLacksIsMarkedNowhereAndKeptByBackAndOk) {
  ScheduleData e = entry();
  e.scheduletype = "4";
  auto form = open(e);
  for (int button : {ScheduleNewView::kChooserBackTag, ScheduleNewView::kChooserOkTag}) {
    driver.tap(form->tagged(ScheduleNewView::kTypeButtonTag));
    wait();
    EXPECT_TRUE(marked(form, Chooser::Type).empty());
    press(form, Chooser::Type, button);
    EXPECT_EQ(form->form().entry().scheduletype, "4");
  }
}

TEST_F(FormPickersViewTest, TheReminderSectionFoldsOpenByTheWayChosenAndShutWithItsName) {
  ScheduleData e = entry();
  e.alarmway = "1";
  e.alarmstart = "75";
  e.alarmend = "1441";
  auto form = open(e);
  auto arrow = form->tagged(ScheduleNewView::kAlarmArrowTag);
  // Kept so that folding the section shut can be shown to bring the arrow back exactly.
  const auto start = arrow->transform();
  driver.tap(form->tagged(ScheduleNewView::kAlarmButtonTag));
  wait();
  EXPECT_TRUE(form->form().alarmShow());
  const auto turned = arrow->transform();
  // A quarter turn.
  EXPECT_NEAR(turned.a, 0, 1e-9);
  // For a rotation, a is the cosine and b the sine, so a quarter turn gives 0 and 1 in size.
  // Taking the absolute value accepts either direction.
  EXPECT_NEAR(std::abs(turned.b), 1, 1e-9);
  EXPECT_EQ(text(form, ScheduleNewView::kAlarmValueTag), "");
  EXPECT_FALSE(form->tagged(ScheduleNewView::kAlarmWayRow)->isHidden());
  EXPECT_EQ(form->tagged(ScheduleNewView::kAlarmWayRow)->frame().origin.y, 269);

  struct Case {
    int row;
    const char* way;
    // The top of the notes row: 324 when no lead row shows, and 38 lower for each one that does,
    // so 362 and 400.
    double notesY;
    bool startShown, endShown;
    const char* png;
  };
  // The phone needs only the lead before the start, while SMS and mail show both leads. The first
  // case picks the way the entry already has. Mail comes last, and the checks after the loop
  // depend on that.
  const Case cases[] = {{1, "不提醒", 324, false, false, "schedule-form-reminder-none"},
                        {0, "手机", 362, true, false, "schedule-form-reminder-phone"},
                        {2, "短信", 400, true, true, "schedule-form-reminder-sms"},
                        {3, "邮件", 400, true, true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    driver.tap(form->tagged(ScheduleNewView::kAlarmWayButtonTag));
    wait();
    tapRow(form, Chooser::AlarmWay, c.row);
    press(form, Chooser::AlarmWay, ScheduleNewView::kChooserOkTag);
    // Unlike urgency, the way is stored as the plain row number.
    EXPECT_EQ(form->form().entry().alarmway, std::to_string(c.row));
    EXPECT_EQ(text(form, ScheduleNewView::kAlarmWayValueTag), c.way);
    EXPECT_EQ(form->tagged(ScheduleNewView::kNotesRow)->frame().origin.y, c.notesY);
    EXPECT_EQ(!form->tagged(ScheduleNewView::kBeforeStartRow)->isHidden(), c.startShown);
    EXPECT_EQ(!form->tagged(ScheduleNewView::kBeforeEndRow)->isHidden(), c.endShown);
    if (c.startShown) { EXPECT_EQ(form->tagged(ScheduleNewView::kBeforeStartRow)->frame().origin.y, 306); }
    if (c.endShown) { EXPECT_EQ(form->tagged(ScheduleNewView::kBeforeEndRow)->frame().origin.y, 343); }
    // The header says nothing while open.
    EXPECT_EQ(text(form, ScheduleNewView::kAlarmValueTag), "");
    if (c.png) render(c.png);
  }
  // 75 minutes and 1441 minutes, with the zero hours of the second left out. Both leads have come
  // through the ways that hide their rows.
  EXPECT_EQ(text(form, ScheduleNewView::kBeforeStartValueTag), "1" + tr("hour") + "15" + tr("minute"));
  EXPECT_EQ(text(form, ScheduleNewView::kBeforeEndValueTag), "1" + tr("day") + "1" + tr("minute"));

  // Shut: the header names the way, the rows lie hidden under it.
  driver.tap(form->tagged(ScheduleNewView::kAlarmButtonTag));
  wait();
  EXPECT_FALSE(form->form().alarmShow());
  EXPECT_NEAR(arrow->transform().a, start.a, 1e-9);
  EXPECT_NEAR(arrow->transform().b, start.b, 1e-9);
  EXPECT_EQ(text(form, ScheduleNewView::kAlarmValueTag), "邮件");
  for (int tag : {ScheduleNewView::kAlarmWayRow, ScheduleNewView::kBeforeStartRow, ScheduleNewView::kBeforeEndRow}) {
    EXPECT_TRUE(form->tagged(tag)->isHidden()) << tag;
    // Folded rows take the header row's own frame, so they keep no space and the notes move up to
    // 285.
    EXPECT_EQ(form->tagged(tag)->frame(), form->tagged(ScheduleNewView::kAlarmRow)->frame()) << tag;
  }
  EXPECT_EQ(form->tagged(ScheduleNewView::kNotesRow)->frame().origin.y, 285);
}

}  // namespace
}  // namespace nimbra::test
