// The sync panel and the automatic-sync switches, driven by taps on a
// 320 × 568 window against the demo server, with the device calendar in
// memory; each is rendered to a PNG.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/FailureWords.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/CalendarAccess.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "schedule/DeviceCalendar.h"
#include "schedule/ScheduleAutoSynSettingViewController.h"
#include "schedule/ScheduleLoadsService.h"
#include "schedule/ScheduleRight.h"
#include "tests/support/MemoryEventStore.h"
#include "tests/support/ScriptedCalendarPrompt.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using platform::CalendarEvent;
using Direction = CalendarSyncModel::Direction;

// Looks the text up when called, so expectations follow the active localization instead of fixed
// wording. Strings written out in full, such as the event title, bypass it.
std::string tr(const std::string& key) { return platform::localizedString(key); }

// Drives the panel and the settings page against state that each test resets: a new in-memory
// calendar, a calendar answer of Grant and a server that records requests. A typical test calls
// showPanel(), confirm() on a row, waits for isSyncToPC() to turn false, calls settle(), and then
// reads saves() and hudsShown(). Tests that need another calendar answer change it after SetUp has
// run.
class SyncPagesTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so this check keeps the
    // data calls below from running on a half-built fixture.
    if (HasFatalFailure()) return;
    data().initDB();
    ASSERT_TRUE(data().createData());
    NetAccess::sharedNetAccess().reset();
    data().login().setResultServerCurrentId("1");
    // The store goes in by its interface type, the key under which TearDown clears it. The fixture
    // keeps its own pointer, so tests can add events and read the log of the store that is
    // registered.
    services::Registry::set<platform::EventStore>(events);
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
  }
  void TearDown() override {
    // Taken out before the base teardown, so the registry does not carry this test's calendar into
    // the next one.
    services::Registry::set<platform::EventStore>(nullptr);
    ScreenFixture::TearDown();
  }

  void showPanel() {
    // Each call builds a new panel under a new root controller and replaces `panel`. A test may
    // therefore call this a second time, after which row(), confirm() and hudsShown() all refer to
    // the new panel, whose HUD count starts afresh.
    panel = std::make_shared<ScheduleRight>();
    // As the personal centre places it, under its 190-point header.
    auto host = std::make_shared<platform::ViewController>();
    window->setRootViewController(host);
    host->view()->setBackgroundColor(platform::Color::rgb255(236, 236, 236));
    host->addChildViewController(panel);
    // The panel gets what is left of the window below the header: 568 - 190 = 378 points.
    panel->view()->setFrame(platform::Rect(0, 190, 320, 568 - 190));
    host->view()->addSubview(panel->view());
    driver.wait(0.1);
  }
  // The cell is fetched from the table on each call, so a check made after a sync looks at the
  // cell the table holds then, not at one kept from before.
  platform::TableViewCell::Ptr row(int r) { return panel->theTable()->cellForRow(platform::IndexPath::forRow(r, 0)); }
  // Taps a row, then the alert's button `button` (1 "OK", 0 "Cancel").
  void confirm(int r, int button = 1) {
    // Fatal assertions here leave only confirm(), not the test that called it. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that they stop too.
    ASSERT_TRUE(row(r));
    driver.tap(row(r));
    driver.wait(0.1);
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "");
    // Row 0 syncs to the phone and row 1 to the server, and each asks its own question. The row 1
    // key is itself Chinese text, so it must match the localization key exactly.
    EXPECT_EQ(alert->message, tr(r == 0 ? "Determine the synchronous to the phone" : "确定同步到Nimbra"));
    // Nothing is waited for after the press, so a caller can check the state the button sets at
    // once, before the sync has had time to finish.
    alert->pressButton(button);
  }
  // The HUDs on the panel saying `text` (by default, that the sync is done).
  int hudsShown(const std::string& text = tr(ScheduleRight::kDoneMessage)) const {
    // A count rather than a yes or no, so that a message shown twice fails a test expecting 1.
    // Only direct subviews of the panel are looked at, and the text must match in full.
    int n = 0;
    for (const auto& v : panel->view()->subviews())
      if (auto hud = std::dynamic_pointer_cast<platform::ProgressHUD>(v); hud && hud->labelText == text) ++n;
    return n;
  }
  void render(const std::string& name) {
    // Without the variable the PNG lands in the test's sandbox. At scale 2 the 320 × 568 window
    // gives a picture of 640 × 1136 pixels.
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  bool spinning(int r) {
    auto busy = row(r)->contentView()->viewWithTag(ScheduleRight::kBusyTag);
    auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicator>(
        row(r)->contentView()->viewWithTag(ScheduleRight::kSpinnerTag));
    // A row counts as spinning only if the busy view exists and is visible and the spinner inside
    // the cell is animating. A visible but stopped spinner gives false, as does a missing view.
    return busy && !busy->isHidden() && spinner && spinner->isAnimating();
  }
  // Counts the save requests that reached the server, whatever it answered, so a refused save
  // counts as well.
  size_t saves() const { return server.requestsTo("client.do", "postjson").size(); }
  // An event of the client's calendar, tomorrow.
  static CalendarEvent upcoming() {
    CalendarEvent e;
    e.identifier = "A";
    e.title = "周会";
    // Times are in seconds from the test clock: the start is 86400 s (one day) ahead and the end
    // one hour after that.
    e.start = platform::Clock::now() + 86400;
    e.end = e.start + 3600;
    e.calendar = "default";
    return e;
  }

  std::shared_ptr<MemoryEventStore> events = std::make_shared<MemoryEventStore>();
  std::shared_ptr<ScheduleRight> panel;
};

TEST_F(SyncPagesTest, ThePanelShowsItsTwoRowsAndSpinsWhileARowSyncs) {
  showPanel();
  // The table keeps the full width of 320 but starts at x = 40, so it runs to x = 360, 40 points
  // past the window's right edge.
  EXPECT_EQ(panel->theTable()->frame(), platform::Rect(40, 0, 320, 568 - 190));
  for (int r : {0, 1}) {
    SCOPED_TRACE(r);
    auto label = std::dynamic_pointer_cast<platform::Label>(row(r)->contentView()->viewWithTag(ScheduleRight::kLabelTag));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), tr(r == 0 ? "Nimbra synchronize to Mobile" : "Mobile synchronize to Nimbra"));
    EXPECT_EQ(row(r)->frame().size.height, 45);
    EXPECT_FALSE(spinning(r));
  }
  events->add(upcoming());
  // Cancel starts nothing.
  ASSERT_NO_FATAL_FAILURE(confirm(1, 0));
  EXPECT_FALSE(panel->isSyncToPC());
  ASSERT_NO_FATAL_FAILURE(confirm(1));
  // The flag is already up when the alert's button returns, and only the confirmed row spins.
  EXPECT_TRUE(panel->isSyncToPC());
  EXPECT_TRUE(spinning(1));
  EXPECT_FALSE(spinning(0));
  render("schedule-panel-syncing");
  ASSERT_TRUE(waitFor([&] { return !panel->isSyncToPC(); }));
  settle();
  EXPECT_FALSE(spinning(1));
  // One event in the calendar makes one save. The cancelled attempt before it added none.
  EXPECT_EQ(saves(), 1u);
  EXPECT_EQ(hudsShown(), 1);
  render("schedule-panel-done");
}

TEST_F(SyncPagesTest, TwoConfirmedTapsStartOneSyncAndTheDoneMessageShowsOnce) {
  showPanel();
  // The server takes a second over the save, so the second tap comes while
  // the first sync runs.
  events->add(upcoming());
  // The reply is a success carrying an id, held back for 1 second.
  server.onMethod("postjson", [](const RecordedRequest&) {
    Reply reply = Reply::json(platform::Value{{"result", "1"}, {"data", platform::Value{{"id", "900"}}}});
    reply.delay = 1.0;
    return reply;
  });
  // The to-server row, twice, before the calendar has answered.
  ASSERT_NO_FATAL_FAILURE(confirm(1));
  ASSERT_NO_FATAL_FAILURE(confirm(1));
  const int asked = platform::CalendarAccess::requestCount();
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(waitFor([&] { return !panel->isSyncToPC(); }));
  settle();
  // Checked again after everything has settled, since a second sync that was merely queued would
  // ask for the calendar or save only now.
  EXPECT_EQ(platform::CalendarAccess::requestCount(), 1);
  EXPECT_EQ(saves(), 1u);
  EXPECT_EQ(hudsShown(), 1);
}

TEST_F(SyncPagesTest, AManualSyncRunsBesideAnAutomaticOne) {
  showPanel();
  ScheduleLoadsService loads;
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  ASSERT_TRUE(cache->setString("YES", NetAccess::kCacheSynToServerAutomatic));
  // With the switch on and the last run in the distant past, the automatic sync has what it needs
  // to start. The busy check below confirms that it did.
  ASSERT_TRUE(cache->setObject(platform::Value(services::kDistantPast), NetAccess::kCacheSynToServerLastDate));
  loads.synCalendarToServer();
  ASSERT_TRUE(loads.automatic()->isBusy(Direction::ToServer));  // waiting its 120 s
  ASSERT_NO_FATAL_FAILURE(confirm(1));
  EXPECT_TRUE(panel->isSyncToPC());
  ASSERT_TRUE(waitFor([&] { return !panel->isSyncToPC(); }));
  // No event was added in this test, so a sync with nothing to send still ends with the done
  // message.
  EXPECT_EQ(hudsShown(), 1);
  // The manual run has ended while the automatic one is still waiting, which shows that the two
  // keep separate busy states.
  EXPECT_TRUE(loads.automatic()->isBusy(Direction::ToServer));
  // Moving the clock forward ends the wait without the test spending two real minutes.
  platform::Clock::advance(120);
  ASSERT_TRUE(waitFor([&] { return !loads.automatic()->isBusy(Direction::ToServer); }));
  settle();
  // One request from the manual run and one from the automatic run.
  EXPECT_EQ(platform::CalendarAccess::requestCount(), 2);
}

TEST_F(SyncPagesTest, ARefusedCalendarEndsTheRowAndShowsTheRefusal) {
  // Replaces the Grant from SetUp, and has to come before the row is confirmed, because the sync
  // reads the answer when it runs.
  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Deny);
  showPanel();
  ASSERT_NO_FATAL_FAILURE(confirm(1));
  ASSERT_TRUE(waitFor([&] { return !panel->isSyncToPC(); }));
  settle();
  EXPECT_FALSE(spinning(1));
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr(CalendarSync::kRefusedTitle));
  // The refusal is not reported as a finished sync.
  EXPECT_EQ(hudsShown(), 0);
  render("schedule-calendar-refused");
  alert->pressButton(0);
  EXPECT_FALSE(platform::AlertView::topAlert());
}

TEST_F(SyncPagesTest, AFailedSaveIsToldAsSuchNotAsADoneSync) {
  events->add(upcoming());
  // The request itself succeeds here; it is the result of "0" in the body that makes the save a
  // failure.
  server.onMethod("postjson", [](const RecordedRequest&) { return Reply::json(platform::Value{{"result", "0"}}); });
  showPanel();
  ASSERT_NO_FATAL_FAILURE(confirm(1));
  ASSERT_TRUE(waitFor([&] { return !panel->isSyncToPC(); }));
  settle();
  EXPECT_EQ(hudsShown(), 0);
  // The words name the event the server refused, and why.
  EXPECT_EQ(hudsShown("周会: " + failureWords(ServerFailure::ServerStatus, "", "")), 1);
}

TEST_F(SyncPagesTest, TheSwitchesStoreTheirStateAndStartNothing) {
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  // Only the to-server key is stored, so the page must show that switch on and the to-mobile one
  // off, its state when nothing is stored.
  ASSERT_TRUE(cache->setString("YES", NetAccess::kCacheSynToServerAutomatic));
  auto nav = platform::NavigationController::withRoot(std::make_shared<platform::ViewController>());
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  auto page = std::make_shared<ScheduleAutoSynSettingViewController>();
  nav->pushViewController(page, false);
  driver.wait(0.5);
  ASSERT_TRUE(page->synToMobileSwitch());
  ASSERT_TRUE(page->synToServerSwitch());
  EXPECT_FALSE(page->synToMobileSwitch()->isOn());
  EXPECT_TRUE(page->synToServerSwitch()->isOn());
  EXPECT_EQ(page->synToMobileSwitch()->frame().origin, platform::Point(260, 5.5));
  EXPECT_EQ(page->navBar()->frame(), platform::Rect(0, 20, 320, 44));
  render("schedule-autosync-settings");

  struct Step {
    const std::shared_ptr<platform::Switch>& control;
    const char* key;
    const char* after;
  };
  // The steps build on each other: to-mobile goes from off to YES and, in the last step, back to
  // NO, while to-server goes from its stored YES to NO. Reordering the two to-mobile steps would
  // break the expected values.
  const Step steps[] = {
      {page->synToMobileSwitch(), NetAccess::kCacheSynToMobileAutomatic, "YES"},
      {page->synToServerSwitch(), NetAccess::kCacheSynToServerAutomatic, "NO"},
      {page->synToMobileSwitch(), NetAccess::kCacheSynToMobileAutomatic, "NO"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    driver.tap(s.control);
    EXPECT_EQ(cache->stringForKey(s.key), s.after);
  }
  // The access answer: on from the fixture's grant, off by a tap, which is
  // remembered and asks nothing.
  ASSERT_TRUE(page->accessSwitch());
  EXPECT_TRUE(page->accessSwitch()->isOn());
  driver.tap(page->accessSwitch());
  EXPECT_EQ(platform::CalendarAccess::authorizationStatus(), platform::CalendarAuthorization::Denied);
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey(platform::CalendarAccess::kSettingKey),
            "deny");
  EXPECT_EQ(platform::CalendarAccess::requestCount(), 0);
  // The empty log shows that none of the taps touched the calendar, even those that turned a sync
  // on.
  EXPECT_TRUE(events->log.empty());
  // Back pops the page.
  page->btnClick();
  driver.wait(0.5);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(SyncPagesTest, TheFirstSyncAsksOnceARefusalNamesTheSwitchAndTheSwitchLetsTheNextRunSync) {
  // Drops the Grant from SetUp, so access is undecided and the first sync has to ask.
  platform::CalendarAccess::forgetAnswer();
  auto prompt = ScriptedCalendarPrompt::install();
  events->add(upcoming());
  showPanel();
  ASSERT_NO_FATAL_FAILURE(confirm(1));
  // The sync waits for the question, asked once.
  ASSERT_TRUE(waitFor([&] { return prompt->isOpen(); }));
  // The sync counts as running for as long as the question is open, so the row stays busy until an
  // answer comes.
  EXPECT_TRUE(panel->isSyncToPC());
  prompt->answer(false);
  ASSERT_TRUE(waitFor([&] { return !panel->isSyncToPC(); }));
  settle();
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr(CalendarSync::kRefusedTitle));
  // The words send the user to this client's switch, not to a system
  // setting or a variable of the environment.
  EXPECT_NE(alert->message.find(tr("Use the calendar")), std::string::npos) << alert->message;
  EXPECT_NE(alert->message.find(tr("Schedule autosynchronization")), std::string::npos) << alert->message;
  EXPECT_EQ(alert->message.find("NIMBRA_CALENDAR_ACCESS"), std::string::npos) << alert->message;
  alert->pressButton(0);
  EXPECT_EQ(saves(), 0u);
  EXPECT_EQ(platform::CalendarAccess::authorizationStatus(), platform::CalendarAuthorization::Denied);

  // An automatic run neither asks again nor tells the refusal again.
  ScheduleLoadsService loads;
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  ASSERT_TRUE(cache->setString("YES", NetAccess::kCacheSynToServerAutomatic));
  ASSERT_TRUE(cache->setObject(platform::Value(services::kDistantPast), NetAccess::kCacheSynToServerLastDate));
  loads.synCalendarToServer();
  // Skips the delay before an automatic to-server run, so the run reaches the calendar check where
  // the stored refusal applies.
  platform::Clock::advance(CalendarSyncModel::kServerWait);
  ASSERT_TRUE(waitFor([&] { return !loads.automatic()->isBusy(Direction::ToServer); }));
  settle();
  EXPECT_FALSE(platform::AlertView::topAlert());
  EXPECT_EQ(saves(), 0u);

  // The switch the alert named turns the calendar on; the next run syncs.
  auto settings = std::make_shared<ScheduleAutoSynSettingViewController>();
  // The settings page is the root here, as this part needs only its access switch and never goes
  // back.
  auto nav = platform::NavigationController::withRoot(settings);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.wait(0.5);
  ASSERT_TRUE(settings->accessSwitch());
  EXPECT_FALSE(settings->accessSwitch()->isOn());
  driver.tap(settings->accessSwitch());
  EXPECT_EQ(platform::CalendarAccess::authorizationStatus(), platform::CalendarAuthorization::Authorized);
  // The settings page took over the window, so the panel is built again before its row can be
  // tapped.
  showPanel();
  ASSERT_NO_FATAL_FAILURE(confirm(1));
  ASSERT_TRUE(waitFor([&] { return !panel->isSyncToPC(); }));
  settle();
  // The event added at the start is still in the calendar, and this total covers the whole test:
  // the two refused runs sent nothing and the last sent one save.
  EXPECT_EQ(saves(), 1u);
  EXPECT_EQ(hudsShown(), 1);
  // One question across all three runs: the first asked it, the second kept to the refusal, and
  // the third used the answer given by the switch.
  EXPECT_EQ(prompt->shown, 1);
}

TEST_F(SyncPagesTest, TheQuestionIsAnAlertInTheWindowWhoseAllowLetsTheSyncRun) {
  platform::CalendarAccess::forgetAnswer();
  // Installs the real alert as the prompt in place of a scripted one, so the question can be found
  // and answered through the window's alerts.
  platform::CalendarAccess::installPrompt(platform::CalendarAccess::alertPrompt());
  events->add(upcoming());
  showPanel();
  ASSERT_NO_FATAL_FAILURE(confirm(1));
  // Waiting for the title, not just for an alert, keeps another alert on top from being taken for
  // the question.
  ASSERT_TRUE(waitFor([&] {
    auto top = platform::AlertView::topAlert();
    return top && top->title == tr("CalendarAccessPromptTitle");
  }));
  auto question = platform::AlertView::topAlert();
  EXPECT_EQ(question->buttonTitleAtIndex(question->cancelButtonIndex()), tr("Don't Allow"));
  EXPECT_EQ(question->buttonTitleAtIndex(question->firstOtherButtonIndex()), tr("Allow"));
  driver.wait(0.5);
  render("schedule-calendar-question");
  // Pressing Allow both stores the authorization, checked at the end, and lets the waiting sync go
  // on without a second tap on the row.
  question->pressButton(question->firstOtherButtonIndex());
  ASSERT_TRUE(waitFor([&] { return !panel->isSyncToPC(); }));
  settle();
  EXPECT_EQ(saves(), 1u);
  EXPECT_EQ(platform::CalendarAccess::authorizationStatus(), platform::CalendarAuthorization::Authorized);
}

}  // namespace
}  // namespace nimbra::test
