// The schedule in the desktop window, as a person meets it with a mouse:
// the menu's schedule entry shows the month with the demo user's entries
// marked, a drag sideways brings the next month, a pull reloads the month
// from the server and a click on a row opens the entry's form; the
// automatic calendar sync is switched on by clicks, and the schedule's
// panel in the personal centre fills the calendar file after its "OK".
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "home/MainViewController.h"
#include "home/RightViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressHUD.h"
#include "schedule/ScheduleAutoSynSettingViewController.h"
#include "schedule/ScheduleNewView.h"
#include "schedule/ScheduleRight.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleView.h"
#include "shell/SettingView.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/RecordingScheduleForm.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;

class ScheduleOnDesktop : public ClientOnDesktop {
 protected:
  void SetUp() override {
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
    ClientOnDesktop::SetUp();
    if (HasFatalFailure()) return;
    // The entry form is not what these runs look at: a recorder stands in
    // for it and keeps what it was handed.
    RecordingScheduleForm::registerAs();
  }
  void TearDown() override {
    ClientOnDesktop::TearDown();
    RecordingScheduleForm::unregister();
  }

  // Logs in and waits until the hub's first refresh has stored the demo
  // user's entries.
  void logInAndWaitForEntries() {
    logInByMouse();
    if (HasFatalFailure()) return;
    waitForTheHubsSchedules();
    if (HasFatalFailure()) return;
    waitForStillScreen("the home coming in");
  }

  // The menu's schedule entry, clicked; the page it shows.
  std::shared_ptr<ScheduleView> openSchedulePage() {
    const platform::Value modules = Session::current().login().resultServerModules();
    int entry = -1;
    for (size_t i = 0; i < modules.size(); ++i)
      if (platform::stringOf(modules[i], "module") == "4") entry = static_cast<int>(i);
    EXPECT_GE(entry, 0) << "the demo login lists no schedule module";
    if (entry < 0) return nullptr;
    clickMenuEntry(entry, "the schedule entry");
    if (HasFatalFailure()) return nullptr;
    auto drawer = top<SliderViewController>();
    std::shared_ptr<ScheduleView> page;
    EXPECT_TRUE(waitUntil([&] {
      auto container = std::dynamic_pointer_cast<MainViewController>(drawer->MainVC());
      page = container ? std::dynamic_pointer_cast<ScheduleView>(container->scheduleView()) : nullptr;
      return page && page->isViewLoaded() && ServerCall::shared().pending() == 0 && page->readsUnderWay() == 0;
    })) << "the schedule entry showed no schedule page";
    waitForStillScreen("the drawer closing");
    return page;
  }

  // Whether the page marks `day` as having entries.
  static bool marked(const ScheduleView& page, double day) {
    for (int n = 0; n < ScheduleMonth::kGridDays; ++n)
      if (dates::isSameDay(page.month().gridDay(n), day)) {
        auto mark = page.dayCell(n)->viewWithTag(ScheduleView::kMarkTag);
        return mark && !mark->isHidden();
      }
    return false;
  }

  static std::string calendarText() {
    return platform::fs::readFile(platform::CalendarStore::pathOf(platform::CalendarStore::kDefaultCalendar))
        .value_or("");
  }
};

TEST_F(ScheduleOnDesktop, TheMonthIsDraggedPulledAndARowClickedOpensItsEntry) {
  logInAndWaitForEntries();
  if (HasFatalFailure()) return;
  auto page = openSchedulePage();
  if (HasFatalFailure() || !page) return;
  // 部门例会 is today's (the demo dates its entries from the day it answers).
  ASSERT_TRUE(waitUntil([&] { return marked(*page, platform::Clock::now()); }))
      << "today carries no mark in the window";

  // A drag to the left over the grid: the next month; to the right: back.
  const auto thisMonth = page->month().monthFirst();
  const Point from = page->calendarView()->convertPoint(Point(260, 60), nullptr);
  drag(from, Point(from.x - 200, from.y), 12);
  ASSERT_TRUE(waitUntil([&] { return page->month().selectedDate() == dates::add(thisMonth, dates::Unit::Month, 1); }))
      << "the drag did not bring the next month";
  waitForStillScreen("the month moving");
  const Point back = page->calendarView()->convertPoint(Point(60, 60), nullptr);
  drag(back, Point(back.x + 200, back.y), 12);
  ASSERT_TRUE(waitUntil([&] { return page->month().monthFirst() == thisMonth && page->readsUnderWay() == 0; }))
      << "the drag back did not return";
  waitForStillScreen("the month moving back");

  // Up to the list's top by the wheel, then a pull: the month goes to the
  // server and the page ends its loading.
  const auto localIds = [&] {
    std::set<std::string> ids;
    for (const ScheduleData& e : page->datas())
      if (!e.EID.empty()) ids.insert(e.ID);
    return ids;
  };
  const std::set<std::string> stored = localIds();
  ASSERT_FALSE(stored.empty()) << "the month shows no server entries";
  auto table = page->theTable();
  const Point listTop = table->superview()->convertPoint(Point(160, table->frame().minY() + 20), nullptr);
  for (int i = 0; i < 6 && table->contentOffset().y > 0; ++i) {
    wheel(listTop, -5);
    // The wheel's drag ends when its notches pause; the next turn sees where it stopped.
    ASSERT_TRUE(waitUntil([&] { return !table->isDragging() && !table->isDecelerating(); })) << "the list kept moving";
  }
  ASSERT_TRUE(waitUntil([&] { return table->contentOffset().y <= 0; }))
      << "the list never reached its top: offset " << table->contentOffset().y;
  const uint64_t pullsBefore = page->monthReload().started();
  press(listTop);
  for (int i = 1; i <= 15; ++i) {
    moveTo(Point(listTop.x, listTop.y + 10 * i));
    pump(0.03);
  }
  release(Point(listTop.x, listTop.y + 150));
  // The loopback answer may come before anyone looks at the header: the
  // reload's own count says it went to the server and ended. Nothing changed
  // there, so the month keeps every row it showed.
  ASSERT_TRUE(waitUntil([&] {
    return page->monthReload().started() > pullsBefore && page->monthReload().running() == 0 && !page->isLoading();
  })) << "the pull asked nothing of the server";
  EXPECT_EQ(localIds(), stored) << "an unchanged month lost or rewrote rows";
  // The header goes back up (the list then shows the chosen day's week).
  EXPECT_TRUE(waitUntil([&] { return table->contentOffset().y >= 0 && table->contentInset().top == 0; }))
      << "the list stayed pulled down: offset " << table->contentOffset().y;
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/desktop_schedule_pulled.png");
  waitForStillScreen("the header going up");

  // Today's cell clicked, and today's 部门例会 row clicked: the form gets
  // that entry.
  int todayCell = -1;
  for (int n = 0; n < ScheduleMonth::kGridDays; ++n)
    if (dates::isSameDay(page->month().gridDay(n), platform::Clock::now())) todayCell = n;
  ASSERT_GE(todayCell, 0);
  clickWhenReachable(page->dayCell(todayCell)->viewWithTag(ScheduleView::kDayButtonTag), "today's cell");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return page->readsUnderWay() == 0; })) << "the page's read never answered";
  waitForStillScreen("the list going to today");
  int today = 0;
  for (int s = 0; s < 7; ++s)
    if (dates::isSameDay(page->month().weekDay(s), platform::Clock::now())) today = s;
  const auto todays = ScheduleMonth::entriesOfDay(page->month().weekDay(today), page->datas());
  int meeting = -1;
  for (size_t i = 0; i < todays.size(); ++i)
    if (todays[i].title == "部门例会") meeting = static_cast<int>(i);
  ASSERT_GE(meeting, 0);
  table->scrollToRow(platform::IndexPath(meeting, today), platform::TableViewScrollPosition::Top, false);
  platform::TableViewCell::Ptr meetingRow;
  ASSERT_TRUE(waitUntil([&] { return (meetingRow = table->cellForRow(platform::IndexPath(meeting, today))) != nullptr; }))
      << "today's meeting never came into view";
  clickWhenReachable(meetingRow, "today's meeting row");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !RecordingScheduleForm::made().empty(); })) << "the row opened no form";
  EXPECT_EQ(RecordingScheduleForm::made().size(), 1u);
  EXPECT_EQ(RecordingScheduleForm::made()[0]->entry.title, "部门例会");
  EXPECT_EQ(RecordingScheduleForm::made()[0]->address.module, "4");
}

TEST_F(ScheduleOnDesktop, TheSyncIsSwitchedOnByClicksAndTheCentresPanelFillsTheCalendar) {
  logInAndWaitForEntries();
  if (HasFatalFailure()) return;
  auto drawer = top<SliderViewController>();
  auto nav = stack();

  // The schedule open, then the personal centre by the title bar's right
  // button: it shows the schedule's panel and its settings row.
  auto page = openSchedulePage();
  if (HasFatalFailure() || !page) return;
  std::shared_ptr<MyNavBar> bar;
  std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
    if (!v || v->isHidden() || bar) return;
    if ((bar = std::dynamic_pointer_cast<MyNavBar>(v))) return;
    for (const auto& sub : v->subviews()) find(sub);
  };
  find(drawer->MainVC()->view());
  ASSERT_TRUE(bar && bar->rightControl) << "the centre screen shows no personal-centre button";
  clickWhenReachable(bar->rightControl, "the personal centre's button");
  if (HasFatalFailure()) return;
  auto centre = std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
  ASSERT_TRUE(centre);
  waitForStillScreen("the personal centre opening");

  // Its settings, and the automatic sync's page.
  clickWhenReachable(centre->view()->viewWithTag(RightViewController::kSystemTag), "the settings row");
  if (HasFatalFailure()) return;
  std::shared_ptr<SettingView> settings;
  ASSERT_TRUE(waitUntil([&] { return (settings = std::dynamic_pointer_cast<SettingView>(nav->topViewController())) != nullptr; }))
      << "no settings screen";
  waitForStillScreen("the settings coming in");
  // The automatic sync's row, clicked as a user clicks it.
  clickWhenReachable(settings->rowWithTag(SettingView::kTagScheduleSync), "the automatic sync's row");
  if (HasFatalFailure()) return;
  std::shared_ptr<ScheduleAutoSynSettingViewController> switches;
  ASSERT_TRUE(waitUntil([&] {
    return (switches = std::dynamic_pointer_cast<ScheduleAutoSynSettingViewController>(nav->topViewController())) != nullptr;
  })) << "the automatic sync's page did not open";
  waitForStillScreen("the sync page coming in");
  for (const auto& control : {switches->synToMobileSwitch(), switches->synToServerSwitch()}) {
    if (control->isOn()) continue;
    clickWhenReachable(control, "a sync switch");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return control->isOn(); })) << "the click left the switch off";
    waitForStillScreen("the switch moving");
  }
  ASSERT_TRUE(waitUntil([&] { return switches->synToMobileSwitch()->isOn() && switches->synToServerSwitch()->isOn(); }))
      << "the clicks did not turn both switches on";
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  EXPECT_EQ(cache->stringForKey(NetAccess::kCacheSynToMobileAutomatic), "YES");
  EXPECT_EQ(cache->stringForKey(NetAccess::kCacheSynToServerAutomatic), "YES");

  // Back to the settings and the home by their visible back buttons: the
  // personal centre is still open beside the schedule.
  clickWhenReachable(switches->navBar()->leftControl, "the sync page's back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == settings; }));
  waitForStillScreen("the sync page going");
  ASSERT_TRUE(settings->navBar() && settings->navBar()->leftControl);
  clickWhenReachable(settings->navBar()->leftControl, "the settings' back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == drawer; }));
  waitForStillScreen("the settings going");

  // The schedule's panel: its device row, and "OK" in the question.
  std::shared_ptr<ScheduleRight> panel;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& child : centre->childViewControllers())
      if (auto p = std::dynamic_pointer_cast<ScheduleRight>(child)) panel = p;
    return panel && panel->isViewLoaded();
  })) << "the personal centre shows no schedule panel";
  waitForStillScreen("the panel coming in");
  clickWhenReachable(panel->theTable()->cellForRow(platform::IndexPath::forRow(0, 0)), "the panel's device row");
  if (HasFatalFailure()) return;
  std::shared_ptr<platform::AlertView> alert;
  ASSERT_TRUE(waitUntil([&] { return (alert = platform::AlertView::topAlert()) != nullptr; })) << "no question";
  waitForStillScreen("the question coming up");
  ASSERT_GE(alert->numberOfButtons(), 2);
  // The alert's buttons carry their index + 1 as their tag.
  clickWhenReachable(alert->viewWithTag(2), "the question's OK");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !panel->isSyncToMobile(); })) << "the sync never ended";
  int huds = 0;
  for (const auto& v : panel->view()->subviews())
    if (auto hud = std::dynamic_pointer_cast<platform::ProgressHUD>(v))
      huds += hud->labelText == platform::localizedString(ScheduleRight::kDoneMessage);
  EXPECT_EQ(huds, 1);
  EXPECT_NE(calendarText().find("部门例会"), std::string::npos) << "the calendar file lacks the demo entry";
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/desktop_schedule_sync.png");
}

// The form itself in the window: the centre's new entry, a title typed by
// keys, the save clicked; the entry is on the page once the form has gone.
TEST_F(ScheduleOnDesktop, TheCentresNewEntryIsTypedAndSavedInTheForm) {
  platform::ClassRegistry::shared().registerClass<services::ScheduleEntryForm, ScheduleNewView>(
      services::classname::kScheduleNewView);
  logInAndWaitForEntries();
  if (HasFatalFailure()) return;
  auto page = openSchedulePage();
  if (HasFatalFailure() || !page) return;
  auto drawer = top<SliderViewController>();
  auto centre = std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
  ASSERT_TRUE(centre);
  centre->btnClick(RightViewController::kNewScheduleTag);
  auto form = std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC());
  ASSERT_TRUE(form);
  waitForStillScreen("the push of the form");
  EXPECT_EQ(form->form().entry().touser, Session::current().login().resultServerCurrentId());
  clickField(form->titleField());
  if (HasFatalFailure()) return;
  typeText("桌面日程");
  ASSERT_TRUE(waitUntil([&] { return form->titleField()->text() == "桌面日程"; }))
      << "the title reads \"" << form->titleField()->text() << "\"";
  waitForStillScreen("the typing");
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/desktop_schedule_form.png");
  clickWhenReachable(form->tagged(ScheduleNewView::kSaveTag), "the save button");
  if (HasFatalFailure()) return;
  EXPECT_EQ(form->form().entry().title, "桌面日程");
  // Saved, then closed 2 s later; the page has read it back.
  ASSERT_TRUE(waitUntil([&] { return !form->view()->superview(); })) << "the form stayed open";
  // The page reads the store aside.
  ASSERT_TRUE(waitUntil([&] { return page->readsUnderWay() == 0; })) << "the page's read never answered";
  bool listed = false;
  for (const auto& e : page->datas()) listed = listed || e.title == "桌面日程";
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace nimbra::test
