// The calendar syncs in the home after a real login to the demo server,
// with the calendar granted and kept in its iCalendar file: the user
// switches both automatic syncs on by taps, the hub's own 60 s ticks fill
// the file with the user's entries and their reminders, an event added to
// the file reaches the server as a new entry, and the schedule's panel in
// the personal centre syncs by hand with one done message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/NetAccess.h"
#include "home/RightViewController.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "schedule/ScheduleAutoSynSettingViewController.h"
#include "schedule/ScheduleRight.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"
#include "shell/SettingView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;
using platform::CalendarStore;

std::string tr(const std::string& key) { return platform::localizedString(key); }

class CalendarEndToEnd : public HomeFixture {
 protected:
  void SetUp() override {
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
    HomeFixture::SetUp();
    if (HasFatalFailure()) return;
    // The hub's first checks: the hourly refresh is out and back.
    for (int i = 0; i < 2; ++i) {
      advance(0.5);
      ASSERT_TRUE(idle());
    }
    ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
    ASSERT_TRUE(idle());
  }
  std::shared_ptr<RightViewController> centrePanel() const {
    return drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
  }
  // Lets `seconds` pass on the clock as the hub's timers see it, with the
  // background work each tick started run to its end.
  void pass(double seconds) {
    for (double gone = 0; gone < seconds; gone += 10) {
      advance(std::min(10.0, seconds - gone));
      ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
      ASSERT_TRUE(platform::CalendarAccess::waitIdle(nimbra::test::scaledWait(10)));
      ASSERT_TRUE(idle());
    }
  }
  void render(const std::string& name) const {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  static std::string calendarText() {
    return platform::fs::readFile(CalendarStore::pathOf(CalendarStore::kDefaultCalendar)).value_or("");
  }
  std::shared_ptr<platform::View> findControl(const platform::View::Ptr& root, int tag) const {
    return root ? root->viewWithTag(tag) : nullptr;
  }
};

TEST_F(CalendarEndToEnd, SwitchedOnByTapsTheHubsTicksMirrorTheScheduleBothWays) {
  // The personal centre's settings, then the automatic sync's page (the
  // settings screen opens it for its tag 15).
  ASSERT_TRUE(tapBarButton(2));
  advance();
  auto centre = centrePanel();
  ASSERT_TRUE(centre);
  auto system = findControl(centre->view(), RightViewController::kSystemTag);
  ASSERT_TRUE(system);
  driver.tap(system);
  advance();
  auto settings = std::dynamic_pointer_cast<SettingView>(navigation->topViewController());
  ASSERT_TRUE(settings);
  auto sender = platform::Button::create();
  sender->setTag(SettingView::kTagScheduleSync);
  settings->btnClick(*sender);
  advance();
  auto page = std::dynamic_pointer_cast<ScheduleAutoSynSettingViewController>(navigation->topViewController());
  ASSERT_TRUE(page);
  driver.tap(page->synToMobileSwitch());
  driver.tap(page->synToServerSwitch());
  EXPECT_TRUE(page->synToMobileSwitch()->isOn());
  EXPECT_TRUE(page->synToServerSwitch()->isOn());
  render("calendar-e2e-switches");
  page->btnClick();
  advance();

  // The first ticks come a minute after the home loads; the server's then
  // waits 120 s. A run lists the server's entries before it writes.
  pass(90);
  const std::string text = calendarText();
  ScheduleQuery mine;
  mine.user = data().login().resultServerCurrentId();
  const auto entries = ScheduleStore().getSchedules(mine);
  ASSERT_FALSE(entries.empty());
  for (const ScheduleData& e : entries) {
    SCOPED_TRACE(e.title);
    EXPECT_NE(text.find(e.title), std::string::npos);
    EXPECT_FALSE(e.MID.empty());
  }
  // 部门例会 reminds on the phone 15 minutes before it starts.
  ScheduleData meeting;
  for (const ScheduleData& e : entries)
    if (e.EID == "5001") meeting = e;
  ASSERT_FALSE(meeting.MID.empty());
  auto event = CalendarStore().eventWithIdentifier(meeting.MID);
  ASSERT_TRUE(event);
  ASSERT_FALSE(event->alarms.empty());
  EXPECT_EQ(event->alarms[0], *ScheduleStore::parseDate(meeting.startdate) - 15 * 60);

  // The user adds an event in another calendar program: it lands in the
  // file, and the server direction, 120 s after its tick, sends it.
  const double tomorrow = dates::add(platform::Clock::now(), dates::Unit::Day, 1);
  const std::string stamp = dates::format(tomorrow, "yyyyMMdd'T'HHmmss'Z'", "UTC");
  const std::string stampEnd = dates::format(tomorrow + 3600, "yyyyMMdd'T'HHmmss'Z'", "UTC");
  std::string file = calendarText();
  const std::string added = "BEGIN:VEVENT\r\nUID:added-by-hand\r\nSUMMARY:牙医\r\nDTSTART:" + stamp +
                            "\r\nDTEND:" + stampEnd + "\r\nEND:VEVENT\r\n";
  file.insert(file.rfind("END:VCALENDAR"), added);
  ASSERT_TRUE(platform::fs::writeFileAtomic(CalendarStore::pathOf(CalendarStore::kDefaultCalendar), file));
  EXPECT_TRUE(server.requestsTo("client.do", "postjson").empty());
  pass(150);
  std::vector<std::string> creates;
  std::set<std::string> edits;
  for (const auto& r : server.requestsTo("client.do", "postjson")) {
    if (r.paramOr("operation") == "create") creates.push_back(r.paramOr("title"));
    else edits.insert(r.paramOr("detailid"));
  }
  EXPECT_EQ(creates, std::vector<std::string>{"牙医"});
  // The mirrored entries did not change: nothing of them goes back.
  EXPECT_TRUE(edits.empty());
}

TEST_F(CalendarEndToEnd, ThePanelInThePersonalCentreSyncsTheDeviceRowOnOK) {
  // The personal centre shows the schedule's panel while the schedule
  // module is open.
  auto centre = centrePanel();
  ASSERT_TRUE(centre);
  centre->displayFunctionViewWithModule(platform::Value{{"module", "4"}, {"scope", "5"}, {"component", "4"}}, {});
  ASSERT_TRUE(tapBarButton(2));
  advance();
  std::shared_ptr<ScheduleRight> panel;
  for (const auto& child : centre->childViewControllers())
    if (auto p = std::dynamic_pointer_cast<ScheduleRight>(child)) panel = p;
  ASSERT_TRUE(panel);
  auto row = panel->theTable()->cellForRow(platform::IndexPath::forRow(0, 0));
  ASSERT_TRUE(row);
  driver.tap(row);
  advance(0.1);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message, tr("Determine the synchronous to the phone"));
  alert->pressButton(1);
  EXPECT_TRUE(panel->isSyncToMobile());
  ASSERT_TRUE(waitFor([&] { return !panel->isSyncToMobile(); }));
  ASSERT_TRUE(idle());
  int huds = 0;
  for (const auto& v : panel->view()->subviews())
    if (auto hud = std::dynamic_pointer_cast<platform::ProgressHUD>(v))
      huds += hud->labelText == tr(ScheduleRight::kDoneMessage);
  EXPECT_EQ(huds, 1);
  render("calendar-e2e-panel-done");
  EXPECT_NE(calendarText().find("部门例会"), std::string::npos);
}

}  // namespace
}  // namespace nimbra::test
