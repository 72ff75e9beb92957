// The entry form on a 320 x 568 window against the demo server: its three
// faces, the rows refreshed without being built twice, the recipients
// through the person picker, saving, deleting and finishing with their
// banners and the busy indicator, and the keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "schedule/ScheduleFormRows.h"
#include "schedule/ScheduleNewView.h"
#include "schedule/ScheduleStore.h"
#include "server/DemoSchedule.h"
#include "server/ServerTypes.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;
using platform::Rect;
using platform::Value;
using server::Reply;

// (Unused where a unity batch brings a neighbour's tr(const char*), which
// the literals then take.)
[[maybe_unused]] std::string tr(const std::string& key) { return platform::localizedString(key); }

// Takes the schedule page's place as the form's function delegate. It just counts loadData()
// calls, so a test can check both that a finished operation reloads the page and that it does so
// once.
class PageRecorder : public ScheduleFormHost {
 public:
  void loadData() override { ++loads; }
  int loads = 0;
};

// Each test runs on a fixture object of its own, so page and pickers start fresh, while the class
// registry, the banners and the time zone are shared by the process and have to be put back in
// TearDown. Tests build an entry with fresh() or storedEntry(), hand it to open(), act on controls
// found by tag, then read the outcome from the banners, the server's log and page->loads.
class ScheduleNewViewTest : public ScreenFixture {
 protected:
  void beforeLogin() override { dates::setTimeZone("Asia/Shanghai"); }
  void SetUp() override {
    ScreenFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    data().initDB();
    ASSERT_TRUE(data().createData());
    NetAccess::sharedNetAccess().reset();
    data().login().setResultServerCurrentId("1");
    // A new entry takes its recipient from this hand-over, so a user left here would appear in
    // forms that are expected to have none.
    data().scheduleHandOver().setToUserId("");
    data().scheduleHandOver().setToUserName("");
    // Each picker the form asks for is made as a RecordingPicker and appended to pickers, in order
    // of creation. Tests index that vector and play the user's choice through the picker's
    // delegate.
    platform::ClassRegistry::shared().registerFactory<services::PersonPicker>(
        services::classname::kBrowserView, madeInto<services::PersonPicker>(pickers));
    // The user's schedule types.
    data().dbQueue()->inDatabase([](platform::Db& db) {
      // The order matters: 5 comes first but is not offered, so a new entry's default falls to 0
      // (日常), while 9 (会议) is the type storedEntry() uses. ASSERT_TRUE leaves only the lambda
      // here, not SetUp.
      for (const char* sql : {"INSERT INTO SCHEDULETYPE VALUES ('5', '五', '')",
                              "INSERT INTO SCHEDULETYPE VALUES ('0', '日常', '')",
                              "INSERT INTO SCHEDULETYPE VALUES ('9', '会议', '')"})
        ASSERT_TRUE(db.execute(sql)) << sql;
    });
    // bannerTitles() is compared as a whole list, so a banner left from the login would fail the
    // first such check.
    platform::Banner::hideAll();
  }
  void TearDown() override {
    // The registry outlives the fixture, but the vector its factory fills does not.
    platform::ClassRegistry::shared().unregister(services::classname::kBrowserView);
    platform::Banner::hideAll();
    dates::setTimeZone("");
    ScreenFixture::TearDown();
  }

  // The form on the window as the schedule page opens it.
  std::shared_ptr<ScheduleNewView> open(const ScheduleData& entry) {
    auto form = std::dynamic_pointer_cast<ScheduleNewView>(makeScheduleNewForm());
    EXPECT_TRUE(form);
    // Entry, address and delegate are handed over before the first call to view(), so whatever the
    // form does when its view is first used finds them in place.
    form->setScheduleData(entry);
    form->setModuleInfoDictionary(ModuleAddress::fromDictionary(Value{{"module", "4"}, {"scope", "5"}}));
    form->setFunctionDelegate(page);
    // The form starts 20 points down and fills the rest of the window: 20 + 548 = 568. Its bottom
    // buttons therefore end at 513 + 35 = 548 in its own coordinates, and a picker covering the
    // whole screen sits at y = -20 inside it.
    form->view()->setFrame(Rect(0, 20, 320, 548));
    window->addSubview(form->view());
    return form;
  }
  // An entry with neither ID nor EID opens the form in its new-entry face. 2 March 2026 is a
  // Monday, which the date label's expected text relies on.
  static ScheduleData fresh() {
    ScheduleData e;
    e.startdate = "2026-03-02 09:00:00";
    e.enddate = "2026-03-03 09:00:00";
    e.canedit = "1";
    e.canfinish = "0";
    return e;
  }
  // The two flags pick the face: canedit "1" gives Modify and "0" gives Check, while canfinish
  // decides whether the finish button can be pressed. ID is the local key and EID the one sent to
  // the server as detailid; they differ here so that a mix-up would show.
  static ScheduleData storedEntry(const std::string& canedit, const std::string& canfinish) {
    ScheduleData e = fresh();
    e.ID = "3";
    e.EID = "88";
    e.title = "周会";
    e.touser = "1";
    e.canedit = canedit;
    e.canfinish = canfinish;
    e.alarmway = "0";
    // Minutes before the start: 1570 = 1440 + 120 + 10, shown as 1 day, 2 hours and 10 minutes.
    e.alarmstart = "1570";
    e.urgentlevel = "2";
    e.scheduletype = "9";
    e.notes = "带上周报";
    return e;
  }
  // Null means either that no view has the tag or that the view is of another class than T.
  template <class T>
  static std::shared_ptr<T> at(const std::shared_ptr<ScheduleNewView>& form, int tag) {
    return std::dynamic_pointer_cast<T>(form->tagged(tag));
  }
  static std::string text(const std::shared_ptr<ScheduleNewView>& form, int tag) {
    auto l = at<platform::Label>(form, tag);
    return l ? l->text() : "<none>";
  }
  // Comparing the whole list also checks the number of banners and their order, so an unexpected
  // extra one fails the test.
  static std::vector<std::string> bannerTitles() {
    std::vector<std::string> out;
    for (const auto& b : platform::Banner::visibleBanners()) out.push_back(b->title());
    return out;
  }
  // Covers the log since the last clearLog(). Reads go through other methods and are not counted.
  std::vector<RecordedRequest> posts() const { return server.requestsTo("client.do", "postjson"); }
  // Looks at the demo server's own entries rather than the local database, so a save that reached
  // the server twice would show as two more.
  size_t entriesTitled(const std::string& title) {
    const auto all = server::scheduleEntries(server.demo());
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [&](const Value& row) { return platform::stringOf(row, "title") == title; }));
  }
  // Writes a PNG at scale 2, into the sandbox when the variable is unset. The check is that the
  // picture could be made, not what it looks like.
  void render(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  // The first drain runs work already queued, so that timers it starts are set before the clock
  // moves; the second runs what the moved clock has queued.
  static void settle(double seconds = 0.5) {
    platform::MainLoop::shared().drainMain();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
  }
  // Waits for the form's operation to come back (the HUD goes).
  static bool answered(const std::shared_ptr<ScheduleNewView>& form) {
    // No indicator at all also counts as answered, so call this after the tap that starts the
    // operation; before it, it returns true at once. The main queue is drained on each try because
    // the form's completion has to run before the indicator can go.
    return waitFor([&] {
      platform::MainLoop::shared().drainMain();
      auto hud = platform::ProgressHUD::HUDForView(form->view());
      return !hud || !hud->isShowing();
    });
  }

  // Shared by every form a test opens, so tests that loop over cases set loads back to 0 each
  // round.
  std::shared_ptr<PageRecorder> page = std::make_shared<PageRecorder>();
  std::vector<std::shared_ptr<RecordingPicker>> pickers;
};

TEST_F(ScheduleNewViewTest, TheThreeFacesShowTheirTitleButtonsAndLocks) {
  auto created = open(fresh());
  EXPECT_EQ(text(created, ScheduleNewView::kTitleLabelTag), tr("New Shedule"));
  EXPECT_FALSE(created->tagged(ScheduleNewView::kSaveTag)->isHidden());
  EXPECT_TRUE(created->tagged(ScheduleNewView::kEndTag)->isHidden());
  EXPECT_TRUE(created->tagged(ScheduleNewView::kDeleteTag)->isHidden());
  // Defaults: the first offered type (ids 1 to 6 are not offered), urgency
  // and no reminder.
  EXPECT_EQ(created->form().entry().scheduletype, "0");
  // The value labels of the type, urgency and reminder rows end in 03; the matching choosers are
  // 100402, 100502 and 100602.
  EXPECT_EQ(text(created, 100403), "日常");
  EXPECT_EQ(text(created, 100503), "一般");
  EXPECT_EQ(text(created, 100603), "不提醒");
  // How long before the start to remind has no meaning while the reminder is off.
  EXPECT_TRUE(created->tagged(ScheduleNewView::kBeforeStartRow)->isHidden());
  EXPECT_EQ(text(created, ScheduleNewView::kStartDateTag), "03月02日星期一");
  EXPECT_EQ(text(created, ScheduleNewView::kStartTimeTag), "09:00");
  render("schedule-form-new");
  // Taken off the window so that the next form is drawn and hit-tested alone.
  created->view()->removeFromSuperview();

  auto modify = open(storedEntry("1", "0"));
  EXPECT_EQ(text(modify, ScheduleNewView::kTitleLabelTag), tr("Modify"));
  auto end = at<platform::Button>(modify, ScheduleNewView::kEndTag);
  auto del = at<platform::Button>(modify, ScheduleNewView::kDeleteTag);
  EXPECT_FALSE(end->isHidden());
  // canfinish "0" leaves the button in view but disabled; it does not hide it.
  EXPECT_FALSE(end->isEnabled());
  // The two buttons share the width with a one-point gap: 159 + 1 + 160 = 320.
  EXPECT_EQ(end->frame(), Rect(0, 513, 159, 35));
  EXPECT_FALSE(del->isHidden());
  EXPECT_TRUE(del->isEnabled());
  EXPECT_EQ(del->frame(), Rect(160, 513, 160, 35));
  EXPECT_TRUE(modify->titleField()->isEnabled());
  EXPECT_TRUE(modify->formNoteFieldView()->isEditable());
  EXPECT_EQ(modify->titleField()->text(), "周会");
  EXPECT_EQ(text(modify, 100603), "手机");
  EXPECT_EQ(text(modify, 100802), "1" + tr("day") + "2" + tr("hour") + "10" + tr("minute"));
  render("schedule-form-modify");
  modify->view()->removeFromSuperview();

  auto check = open(storedEntry("0", "1"));
  EXPECT_EQ(text(check, ScheduleNewView::kTitleLabelTag), tr("Check"));
  EXPECT_TRUE(check->tagged(ScheduleNewView::kSaveTag)->isHidden());
  EXPECT_TRUE(check->tagged(ScheduleNewView::kDeleteTag)->isHidden());
  end = at<platform::Button>(check, ScheduleNewView::kEndTag);
  EXPECT_FALSE(end->isHidden());
  EXPECT_TRUE(end->isEnabled());
  // With delete hidden, the finish button takes the full width.
  EXPECT_EQ(end->frame(), Rect(0, 513, 320, 35));
  // An entry the user may not edit locks these controls one by one. The reminder header, 100605,
  // is left out because it stays usable.
  for (int tag : {100101, 100205, 100206, 100305, 100405, 100505, 100703, 100804, 100904})
    EXPECT_FALSE(at<platform::Control>(check, tag)->isEnabled()) << tag;
  EXPECT_TRUE(at<platform::Control>(check, 100605)->isEnabled());  // the reminder header
  EXPECT_FALSE(check->formNoteFieldView()->isEditable());
  render("schedule-form-check");
}

// The page decodes the form's pictures aside when it loads: the tap that
// opens an entry, and the choosers it opens, decode none on the main thread.
TEST_F(ScheduleNewViewTest, AfterThePicturesAreDecodedAheadOpeningTheFormDecodesNoneOnTheMainThread) {
  ScheduleFormRows::decodePicturesAhead();
  ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10)));
  // The counter is a running total, so it is read after the decoding ahead has finished and only
  // the difference is judged.
  const long long before = platform::Image::decodesOnMainThread();
  auto form = open(storedEntry("1", "1"));
  // Forces the layout now, so pictures it needs are decoded within the measured span.
  window->layoutIfNeeded();
  for (int tag : {100402, 100502, 100602}) {  // the type, urgency and reminder choosers
    auto row = form->tagged(tag);
    ASSERT_TRUE(row) << tag;
    driver.tap(row);
    driver.wait(0.5);
  }
  EXPECT_EQ(platform::Image::decodesOnMainThread() - before, 0);
}

TEST_F(ScheduleNewViewTest, ASecondShowViewRefreshesWithoutBuildingTwiceAndKeepsWhatTheEntryLeavesOpen) {
  auto form = open(storedEntry("1", "1"));
  // Both counts are taken after the first build; rows or buttons built a second time would raise
  // them.
  const size_t rows = form->formView()->subviews().size();
  const size_t own = form->view()->subviews().size();
  EXPECT_EQ(text(form, 100403), "会议");

  ScheduleData other = storedEntry("1", "1");
  other.title = "月报";
  other.scheduletype = "4";  // not offered
  other.alarmstart = "0";
  other.urgentlevel = "3";
  other.alarmway = "7";  // outside the table
  form->setScheduleData(other);
  form->showView();
  EXPECT_EQ(form->formView()->subviews().size(), rows);
  EXPECT_EQ(form->view()->subviews().size(), own);
  EXPECT_EQ(form->titleField()->text(), "月报");
  // The label keeps the former type's name because 4 has none to offer, yet the entry itself still
  // holds 4, as the last check shows. Reminder way 7 and the alarmstart of 0 likewise leave the
  // old texts, while urgency 3 is in its table and changes.
  EXPECT_EQ(text(form, 100403), "会议");
  EXPECT_EQ(text(form, 100503), "紧急");
  EXPECT_EQ(text(form, 100603), "手机");
  EXPECT_EQ(text(form, 100802), "1" + tr("day") + "2" + tr("hour") + "10" + tr("minute"));
  // The defaults are the first entry's business only.
  EXPECT_EQ(form->form().entry().scheduletype, "4");
}

TEST_F(ScheduleNewViewTest, RecipientsComeFromThePresetOnceAndFromThePickersOk) {
  data().scheduleHandOver().setToUserId("1");
  data().scheduleHandOver().setToUserName("演示用户");
  auto first = open(fresh());
  EXPECT_EQ(text(first, ScheduleNewView::kRecipientValueTag), "演示用户");
  EXPECT_EQ(first->form().entry().touser, "1");
  // Taken: the next new entry has nobody.
  EXPECT_EQ(data().scheduleHandOver().ToUserId(), "");
  // Only off the window: the form lives on through this pointer, and the picker steps below use
  // it, not the second form.
  first->view()->removeFromSuperview();
  auto second = open(fresh());
  EXPECT_EQ(text(second, ScheduleNewView::kRecipientValueTag), "");
  EXPECT_EQ(second->form().entry().touser, "");

  // The recipient row opens the picker over the whole screen; twice, one.
  auto row = at<platform::Button>(first, ScheduleNewView::kRecipientButtonTag);
  // The second tap makes a new picker and drops the first, so two are made but one is left on the
  // form.
  row->simulateTap();
  row->simulateTap();
  ASSERT_EQ(pickers.size(), 2u);
  EXPECT_FALSE(pickers[0]->view()->superview());
  EXPECT_FALSE(pickers[0]->parentViewController());
  auto picker = pickers[1];
  EXPECT_EQ(first->browserView(), picker);
  EXPECT_EQ(picker->urlString, "nimbra:Browser:HRMRESOURCE:1:1");
  EXPECT_EQ(picker->view()->frame(), Rect(0, -20, 320, 568));
  EXPECT_EQ(picker->parentViewController(), first);

  // Back with people chosen: nothing changes, the picker goes.
  picker->delegate.lock()->selectedPerson({{"5", "王伟"}, {"9", "李娜"}}, 2);
  settle();
  EXPECT_EQ(first->form().entry().touser, "1");
  EXPECT_EQ(text(first, ScheduleNewView::kRecipientValueTag), "演示用户");
  EXPECT_FALSE(picker->view()->superview());
  EXPECT_FALSE(first->browserView());

  // OK with three people; an empty OK afterwards changes nothing.
  row->simulateTap();
  ASSERT_EQ(pickers.size(), 3u);
  pickers[2]->delegate.lock()->selectedPerson({{"5", "王伟"}, {"9", "李娜"}, {"14", "张伟"}}, 0);
  // The ids are joined in the order given; sorted as text, 14 would come first. The entry changes
  // within the call, before any time passes, whereas the picker's going is checked after settle().
  EXPECT_EQ(first->form().entry().touser, "5,9,14");
  EXPECT_EQ(text(first, ScheduleNewView::kRecipientValueTag), "王伟,李娜,张伟");
  settle();
  row->simulateTap();
  ASSERT_EQ(pickers.size(), 4u);
  // The last part of the address carries the present recipients, so the picker is opened with
  // them.
  EXPECT_EQ(pickers[3]->urlString, "nimbra:Browser:HRMRESOURCE:1:5,9,14");
  pickers[3]->delegate.lock()->selectedPerson({}, 0);
  settle();
  EXPECT_EQ(first->form().entry().touser, "5,9,14");
  EXPECT_FALSE(pickers[3]->view()->superview());
}

TEST_F(ScheduleNewViewTest, SavingChecksTheTitleAndDatesThenSavesReloadsAndClosesTwoSecondsLater) {
  auto form = open(fresh());
  // No title: the warning, nothing sent.
  at<platform::Button>(form, ScheduleNewView::kSaveTag)->simulateTap();
  EXPECT_EQ(bannerTitles(), std::vector<std::string>{tr("Please fill in the title!")});
  EXPECT_EQ(platform::Banner::visibleBanners()[0]->style(), platform::BannerStyle::Warning);
  settle(0.4);
  render("schedule-form-warning");
  platform::Banner::hideAll();
  // A start after the end.
  ScheduleData backwards = fresh();
  backwards.startdate = "2026-03-04 09:00:00";
  form->setScheduleData(backwards);
  form->showView();
  // The title is typed after showView(), which fills the field from the entry. The other way round
  // the empty title would replace it and the title warning would come up instead of the date one.
  form->titleField()->setText("周会");
  at<platform::Button>(form, ScheduleNewView::kSaveTag)->simulateTap();
  EXPECT_EQ(bannerTitles(), std::vector<std::string>{tr("Start date less than end date!")});
  platform::Banner::hideAll();
  EXPECT_TRUE(posts().empty());

  // Start equal to the end saves: one create, the page reloads, and the
  // form goes 2 s after the busy indicator.
  ScheduleData same = fresh();
  // Only a start later than the end is refused; equal dates pass.
  same.enddate = same.startdate;
  form->setScheduleData(same);
  form->showView();
  form->titleField()->setText("周会");
  at<platform::Button>(form, ScheduleNewView::kSaveTag)->simulateTap();
  EXPECT_TRUE(platform::ProgressHUD::HUDForView(form->view()));
  ASSERT_TRUE(answered(form));
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(posts()[0].paramOr("operation"), "create");
  EXPECT_EQ(posts()[0].paramOr("title"), "周会");
  // The answer is in, but the reload waits together with the closing. 1.9 s is still too early for
  // either to be due, and the further 0.2 s makes 2.1 s, past the 2 s mark.
  EXPECT_EQ(page->loads, 0);
  platform::Clock::advance(1.9);
  EXPECT_TRUE(form->view()->superview());
  platform::Clock::advance(0.2);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(page->loads, 1);
  EXPECT_FALSE(form->view()->superview());
}

// The schedule entry's row of the architecture's table of places and
// failures: a save the server refuses (in its words or without), answers
// with an error status, cuts short, does not answer in the settings' time,
// or that no network reaches says so and why, and keeps the form open with
// what was typed; the save button sends it once more, and that goes
// through once. A reply cut or late is no refusal: the server may have
// kept the entry, and the form says so (the server here kept nothing, or
// kept an entry its list does not show the user: the save goes again,
// under the same key).
TEST_F(ScheduleNewViewTest, ARefusedSaveSaysSoAndWhyAndKeepsTheFormOpen) {
  // script sets up the failure, and why is the reason the form must show. answerLost marks the
  // cases where the server may have acted all the same: they are told by an alert instead of a
  // banner.
  struct Case {
    const char* name;
    std::function<void()> script;
    std::string why;
    bool answerLost = false;
  };
  const Case cases[] = {
      {"refused without words",
       [this] { server.onMethod("postjson", [](const RecordedRequest&) { return Reply::json(Value{{"result", "0"}}); }); },
       tr("FailureServerStatus")},
      {"refused in the server's words",
       [this] {
         server.onMethod("postjson", [](const RecordedRequest&) {
           return Reply::json(Value{{"result", "0"}, {"error", "该时段已有日程"}});
         });
       },
       "该时段已有日程"},
      {"an HTTP error",
       [this] { server.onMethod("postjson", [](const RecordedRequest&) { return Reply::withStatus(500, "busy"); }); },
       tr("FailureServerStatus")},
      {"the reply cut",
       [this] {
         server.onMethod("postjson", [](const RecordedRequest&) {
           Reply cut = Reply::json(Value{{"result", "1"}});
           // The reply itself says success, but the connection closes before it is whole, so the
           // form cannot tell what the server did.
           cut.failure = Reply::Failure::CloseConnection;
           return cut;
         });
       },
       tr("FailureBadReply"), true},
      {"no answer in the settings' time",
       [this] {
         // The held method gives no answer until releaseHeld(), so it is the shortened time-out
         // that ends the wait.
         data().settings().setServerTimeOut("1");
         server.holdMethod("postjson");
       },
       tr("FailureTimedOut"), true},
      {"no answer", [this] { data().settings().setServerPort("1"); }, tr("CheckConnection")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearScripts();
    pointAt(data(), server);
    page->loads = 0;
    // Each round ends with one entry of this title saved, so the count is compared with the
    // round's own start and not with a fixed number.
    const size_t heldBefore = entriesTitled("周会");
    c.script();
    auto form = open(fresh());
    form->titleField()->setText("周会");
    form->formNoteFieldView()->setText("带上周报");
    at<platform::Button>(form, ScheduleNewView::kSaveTag)->simulateTap();
    ASSERT_TRUE(answered(form));
    if (c.answerLost) {
      // What the server may have done is more than a banner's line: an
      // alert says it until it is read.
      EXPECT_TRUE(bannerTitles().empty());
      const auto alerts = platform::AlertView::visibleAlerts();
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]->title, tr("AnswerLost"));
      EXPECT_EQ(alerts[0]->message, c.why + "\n" + tr("MayHaveKept"));
      // Dismissed without animation, so the next lost answer finds exactly one alert.
      alerts[0]->dismissWithClickedButtonIndex(0, false);
    } else {
      EXPECT_EQ(bannerTitles(), std::vector<std::string>{tr("Save failure")});
      ASSERT_EQ(platform::Banner::visibleBanners().size(), 1u);
      EXPECT_EQ(platform::Banner::visibleBanners()[0]->subtitle(), c.why);
    }
    settle(0.4);
    if (std::string(c.name) == "refused in the server's words") render("schedule-form-save-refused");
    // Longer than the 2 s after which a successful save closes the form, so a closing timer
    // started by mistake would have fired by now.
    settle(3);
    EXPECT_TRUE(form->view()->superview()) << "the form stays";
    EXPECT_EQ(page->loads, 0);
    EXPECT_EQ(form->titleField()->text(), "周会") << "what was typed stays";
    EXPECT_EQ(form->formNoteFieldView()->text(), "带上周报");
    platform::Banner::hideAll();

    // Saved again, the server answering: one more save, and it is taken.
    server.clearScripts();
    // The held request is let go and waited for before the log is cleared; otherwise it could be
    // counted with the second save. The qualified settle() is the base fixture's, which this
    // class's own settle() hides.
    server.releaseHeld();
    data().settings().setServerTimeOut("60");
    pointAt(data(), server);
    DemoServerFixture::settle();
    server.clearLog();
    at<platform::Button>(form, ScheduleNewView::kSaveTag)->simulateTap();
    ASSERT_TRUE(answered(form));
    EXPECT_EQ(posts().size(), 1u) << "sent once";
    EXPECT_EQ(entriesTitled("周会"), heldBefore + 1) << "the server holds it once";
    EXPECT_EQ(bannerTitles(), std::vector<std::string>{}) << "saved";
    settle(3);
    EXPECT_FALSE(form->view()->superview()) << "saved: the form closes";
    EXPECT_EQ(page->loads, 1);
    // Has no effect once the form has closed; if a check above failed, it keeps the form out of
    // the next round.
    form->view()->removeFromSuperview();
  }
}

TEST_F(ScheduleNewViewTest, DeleteAndEndAskFirstThenOperateReloadAndClose) {
  // reply is the result code the server is made to give: "1" and "2" both count as success, "0" as
  // refusal.
  struct Case {
    const char* name;
    int button;
    const char* question;
    const char* operation;
    const char* reply;
    bool ok;
  };
  const Case cases[] = {
      {"delete", ScheduleNewView::kDeleteTag, "Are you sure to delete the schedule?", "del", "1", true},
      {"finish", ScheduleNewView::kEndTag, "Are you sure to end the schedule?", "over", "2", true},
      {"delete refused", ScheduleNewView::kDeleteTag, "Are you sure to delete the schedule?", "del", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearLog();
    page->loads = 0;
    // The handler captures its own copy of the string, so it does not depend on the loop's case.
    const std::string reply = c.reply;
    server.onMethod("postjson", [reply](const RecordedRequest&) { return Reply::json(Value{{"result", reply}}); });
    ScheduleData e = storedEntry("1", "1");
    // Stored again each round, since a successful delete before it may have changed the local row.
    ASSERT_TRUE(ScheduleStore().updateScheduleData({e}));
    auto form = open(e);
    auto button = at<platform::Button>(form, c.button);
    // Cancel: nothing.
    button->simulateTap();
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "\n" + tr(c.question) + "\n\n");
    // OK stands out in the alert's button colour; Cancel is plain.
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), tr("OK"));
    EXPECT_EQ(alert->buttonStyleAtIndex(alert->firstOtherButtonIndex()), platform::AlertButtonStyle::Custom);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), tr("Cancel"));
    EXPECT_EQ(alert->buttonStyleAtIndex(alert->cancelButtonIndex()), platform::AlertButtonStyle::Default);
    if (c.button == ScheduleNewView::kEndTag) render("schedule-form-confirm-end");
    alert->pressButton(alert->cancelButtonIndex());
    settle();
    EXPECT_TRUE(posts().empty());
    EXPECT_TRUE(form->view()->superview());

    button->simulateTap();
    // The cancelled question is gone, so the new one has to be fetched before a button is pressed.
    alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    alert->pressButton(alert->firstOtherButtonIndex());
    ASSERT_TRUE(answered(form));
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].paramOr("operation"), c.operation);
    EXPECT_EQ(posts()[0].paramOr("detailid"), "88");
    EXPECT_EQ(bannerTitles(), std::vector<std::string>{tr(c.ok ? "Operation Success" : "Operation Failure")});
    // No clock is moved after the answer: unlike a save, delete and finish reload the page and
    // close the form without the 2 s wait. A refusal does neither.
    EXPECT_EQ(page->loads, c.ok ? 1 : 0);
    EXPECT_EQ(form->view()->superview() == nullptr, c.ok);
    form->view()->removeFromSuperview();
    platform::Banner::hideAll();
  }
}

TEST_F(ScheduleNewViewTest, AnEntryKnownNowhereButHereIsRemovedAndTheFormClosesAtOnce) {
  ScheduleData e = storedEntry("1", "1");
  // Without an EID the server does not know the entry, so there is nothing to ask it for and the
  // delete stays local.
  e.EID.clear();
  ASSERT_TRUE(ScheduleStore().updateScheduleData({e}));
  ScheduleQuery all;
  // Rows merely marked as deleted are listed too, so an empty result at the end proves the row is
  // really gone.
  all.includeDeleted = true;
  auto rows = ScheduleStore().getSchedules(all);
  ASSERT_EQ(rows.size(), 1u);
  // Opened with the row as read back from the store, so the form holds what the store knows it by.
  auto form = open(rows[0]);
  at<platform::Button>(form, ScheduleNewView::kDeleteTag)->simulateTap();
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  alert->pressButton(alert->firstOtherButtonIndex());
  ASSERT_TRUE(answered(form));
  EXPECT_TRUE(posts().empty());
  EXPECT_TRUE(ScheduleStore().getSchedules(all).empty());
  EXPECT_FALSE(form->view()->superview());
  EXPECT_EQ(page->loads, 1);
}

TEST_F(ScheduleNewViewTest, KeyboardsShortenTheFormAndGiveItBack) {
  auto form = open(storedEntry("1", "1"));
  // Kept whole, because the form must return to exactly this frame after each keyboard and not
  // just to its height.
  const Rect before = form->formView()->frame();
  // The title's keyboard.
  driver.tap(form->titleField());
  settle();
  EXPECT_TRUE(form->titleField()->isFirstResponder());
  EXPECT_EQ(form->formView()->frame().height(), before.height() - 251);
  render("schedule-form-title-keyboard");
  // A tap elsewhere on the form ends it; the form comes back.
  driver.tapAt(form->view()->convertPoint(platform::Point(160, 400), nullptr));
  settle();
  EXPECT_FALSE(form->titleField()->isFirstResponder());
  EXPECT_EQ(form->formView()->frame(), before);
  EXPECT_FALSE(form->keyboardVisible());

  // The notes: a deeper cut, "Completed" ends it.
  form->formNoteFieldView()->becomeFirstResponder();
  settle();
  EXPECT_TRUE(form->formNoteFieldView()->isEditing());
  // 30 points more than for the title (281 against 251), and the notes bar is showing at the same
  // time.
  EXPECT_EQ(form->formView()->frame().height(), before.height() - 281);
  auto bar = form->tagged(ScheduleNewView::kNotesBarTag);
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->isHidden());
  render("schedule-form-notes-keyboard");
  // Called directly in place of a tap on the bar's "Completed".
  form->btnClicked();
  settle();
  EXPECT_FALSE(form->formNoteFieldView()->isEditing());
  EXPECT_EQ(form->formView()->frame(), before);
  EXPECT_TRUE(bar->isHidden());
}

}  // namespace
}  // namespace nimbra::test
