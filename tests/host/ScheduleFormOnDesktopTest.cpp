// The schedule entry form in the desktop window, as a person changes an
// entry with a mouse: the end's wheel dragged an hour on, the reminder
// section opened, SMS chosen in its list, the lead before the start dragged
// to one day two hours, and the entry saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/MainViewController.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "schedule/ScheduleMonth.h"
#include "schedule/ScheduleNewView.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleView.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;

// Changes one existing schedule entry through its form and checks that the schedule page then
// shows the new values. The test finds today's meeting, opens its form and sets the end, the
// reminder way and the lead in turn, reading form->form().entry() after each to see that the
// control reached the data. A wheel has to be hidden before the next control is clicked. dragWheel
// checks with ASSERT, which leaves just the helper, so the test looks at HasFatalFailure
// afterwards.
class ScheduleFormOnDesktop : public ClientOnDesktop {
 protected:
  // Drags a wheel up by `rows` rows (down for fewer than 0) with the mouse
  // and waits for it to rest.
  void dragWheel(const std::shared_ptr<platform::PickerView>& wheels, int component, int rows) {
    const Rect column = wheels->convertRect(wheels->rectOfComponent(component), nullptr);
    const Rect band = wheels->convertRect(wheels->bandRect(), nullptr);
    const double h = platform::PickerView::kRowHeight;
    // Starts 1.5 rows below the band to go up, or 1.5 above it to go down. For rows = 1 the
    // pointer runs from 1.5 to 0.3 rows below the middle, 1.2 rows up; for rows = -15 it runs 14.8
    // rows down. Both are 0.2 off the whole count, so a wheel resting on the nearest row ends
    // there.
    const double from = band.midY() + (rows > 0 ? 1.5 : -1.5) * h;
    drag(Point(column.midX(), from), Point(column.midX(), from - (rows + 0.2) * h), 12);
    ASSERT_TRUE(waitUntil([&] { return !wheels->isMoving(); })) << "the wheel never came to rest";
    waitForStillScreen("the wheel settling");
  }
  void shoot(const char* name) {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/" + name);
  }
};

TEST_F(ScheduleFormOnDesktop, TheEndsWheelTheReminderWayAndTheLeadAreSetByMouseAndSaved) {
  logInByMouse();
  if (HasFatalFailure()) return;
  waitForTheHubsSchedules();
  if (HasFatalFailure()) return;
  waitForStillScreen("the home coming in");
  const platform::Value modules = Session::current().login().resultServerModules();
  // The position in the login's module list serves as the menu index; -1 stays when no module is
  // "4" and fails the assertion below.
  int entry = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "module") == "4") entry = static_cast<int>(i);
  ASSERT_GE(entry, 0);
  clickMenuEntry(entry, "the schedule entry");
  if (HasFatalFailure()) return;
  auto drawer = top<SliderViewController>();
  std::shared_ptr<ScheduleView> page;
  // Non-empty datas() is part of the wait because the meeting is looked up there next. page lives
  // outside the lambda so that the failure text can tell a missing page from an unloaded view or
  // an empty list.
  ASSERT_TRUE(waitUntil([&] {
    auto container = std::dynamic_pointer_cast<MainViewController>(drawer->MainVC());
    page = container ? std::dynamic_pointer_cast<ScheduleView>(container->scheduleView()) : nullptr;
    return page && page->isViewLoaded() && ServerCall::shared().pending() == 0 && !page->datas().empty();
  })) << "the schedule entry showed no schedule page: "
      << (!page                   ? "no schedule page in the centre"
          : !page->isViewLoaded() ? "its view never loaded"
                                  : std::to_string(ServerCall::shared().pending()) + " calls out, " +
                                        std::to_string(page->datas().size()) + " entries");
  waitForStillScreen("the schedule coming in");

  // Today's meeting, 09:00 to 10:00.
  int today = 0;
  // The slot in the week, 0 to 6, is the table's section, and the index among that day's entries
  // is the row.
  for (int s = 0; s < 7; ++s)
    if (dates::isSameDay(page->month().weekDay(s), platform::Clock::now())) today = s;
  const auto todays = ScheduleMonth::entriesOfDay(page->month().weekDay(today), page->datas());
  int meeting = -1;
  for (size_t i = 0; i < todays.size(); ++i)
    if (todays[i].title == "部门例会") meeting = static_cast<int>(i);
  ASSERT_GE(meeting, 0);
  auto table = page->theTable();
  table->scrollToRow(platform::IndexPath(meeting, today), platform::TableViewScrollPosition::Top, false);
  platform::TableViewCell::Ptr meetingRow;
  ASSERT_TRUE(waitUntil([&] { return (meetingRow = table->cellForRow(platform::IndexPath(meeting, today))) != nullptr; }))
      << "today's meeting never came into view";
  clickWhenReachable(meetingRow, "today's meeting row");
  if (HasFatalFailure()) return;
  std::shared_ptr<ScheduleNewView> form;
  ASSERT_TRUE(waitUntil([&] {
    form = std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC());
    return form && form->isViewLoaded();
  })) << "the row opened no form";
  waitForStillScreen("the form coming in");
  // Taken before any change, so the expected end is built on the entry's own date and not on the
  // clock.
  const std::string day = form->form().entry().enddate.substr(0, 10);

  // The end an hour on, then a click above the wheel.
  clickWhenReachable(form->tagged(ScheduleNewView::kEndButtonTag), "the end");
  if (HasFatalFailure()) return;
  waitForStillScreen("the wheel coming up");
  // Component 1 is the hour: one row up takes 10:00 to 11:00.
  dragWheel(form->datePicker()->wheels(), 1, 1);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(waitUntil([&] { return form->form().entry().enddate == day + " 11:00:00"; }))
      << "the end reads " << form->form().entry().enddate;
  shoot("desktop_schedule_form_end_wheel.png");
  click(Point(160, 150));
  ASSERT_TRUE(waitUntil([&] { return form->datePickerView()->isHidden(); })) << "the wheel stayed up";

  // The reminder section open, SMS chosen.
  clickWhenReachable(form->tagged(ScheduleNewView::kAlarmButtonTag), "the reminder header");
  if (HasFatalFailure()) return;
  waitForStillScreen("the reminder section opening");
  clickWhenReachable(form->tagged(ScheduleNewView::kAlarmWayButtonTag), "the reminder way");
  if (HasFatalFailure()) return;
  waitForStillScreen("the ways coming up");
  auto ways = form->chooserView(ScheduleForm::Chooser::AlarmWay);
  // The row at offset 20 is the one whose way the entry stores as "2".
  clickWhenReachable(ways->viewWithTag(ScheduleNewView::kChooserRowButtonTag + 10 * 2), "短信");
  if (HasFatalFailure()) return;
  waitForStillScreen("the way ticking");
  clickWhenReachable(ways->viewWithTag(ScheduleNewView::kChooserOkTag), "the list's OK");
  if (HasFatalFailure()) return;
  waitForStillScreen("the ways going");
  EXPECT_TRUE(waitUntil([&] { return form->form().entry().alarmway == "2"; }))
      << "the way reads " << form->form().entry().alarmway;

  // One day two hours before the start.
  clickWhenReachable(form->tagged(ScheduleNewView::kBeforeStartButtonTag), "the lead before the start");
  if (HasFatalFailure()) return;
  waitForStillScreen("the wheels coming up");
  auto wheels = form->timePicker();
  // The lead is kept in minutes: one day is 1440 and two hours are 120, which makes the 1560
  // expected below. The last wheel goes 15 rows back so that no odd minutes are left. One check
  // after the third drag serves for all three, as HasFatalFailure covers the whole test so far.
  dragWheel(wheels, 0, 1);
  dragWheel(wheels, 1, 2);
  dragWheel(wheels, 2, -15);
  if (HasFatalFailure()) return;
  shoot("desktop_schedule_form_lead_wheel.png");
  click(Point(160, 150));
  ASSERT_TRUE(waitUntil([&] { return form->timePickerView()->isHidden(); })) << "the wheels stayed up";
  EXPECT_TRUE(waitUntil([&] { return form->form().entry().alarmstart == "1560"; }))
      << "the lead reads " << form->form().entry().alarmstart;
  shoot("desktop_schedule_form_reminders.png");

  // Saved: the form closes once the server has taken it.
  clickWhenReachable(form->tagged(ScheduleNewView::kSaveTag), "save");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !form->view()->superview(); })) << "the saved form stayed open";
  // Waits on the queue in short slices, so waitUntil gets control back between tries.
  ASSERT_TRUE(waitUntil([&] { return ScheduleServer::storeQueue()->waitIdle(0.01); }));
  bool saved = false;
  ASSERT_TRUE(waitUntil([&] {
    // The four values must meet in one entry; the full end date keeps the same meeting on another
    // day from matching.
    for (const ScheduleData& e : page->datas())
      if (e.title == "部门例会" && e.enddate == day + " 11:00:00" && e.alarmway == "2" && e.alarmstart == "1560")
        saved = true;
    return saved;
  })) << "the page does not show the saved entry";
}

}  // namespace
}  // namespace nimbra::test
