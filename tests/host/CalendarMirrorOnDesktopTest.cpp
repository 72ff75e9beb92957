// The calendar mirror in the desktop window, as a person meets it: the
// first use of the calendar asks in the window and "Allow" is clicked; the
// schedule's panel fills the calendar file; an event changed in that file
// by another calendar program (libical here) reaches the server with the
// panel's sync to the server, and an entry changed on the server (as the
// web would) reaches the file with its sync to the device.
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "core/Session.h"
#include "home/MainViewController.h"
#include "home/RightViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "platform/ui/AlertView.h"
#include "schedule/ScheduleRight.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleView.h"
#include "server/DemoSchedule.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

constexpr const char* kMeeting = "部门例会";  // the demo's entry 5001, today's

std::string calendarPath() {
  return platform::CalendarStore::pathOf(platform::CalendarStore::kDefaultCalendar);
}

// Another calendar program's edit: the file parsed and written back by
// libical with the event titled `from` retitled `to` (its SEQUENCE raised,
// as such programs do).
bool retitleInFile(const std::string& from, const std::string& to) {
  auto text = platform::fs::readFile(calendarPath());
  if (!text) return false;
  icalcomponent* calendar = icalparser_parse_string(text->c_str());
  if (!calendar) return false;
  bool found = false;
  for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
       event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    const char* summary = icalcomponent_get_summary(event);
    if (!summary || from != summary) continue;
    icalcomponent_set_summary(event, to.c_str());
    icalcomponent_set_sequence(event, icalcomponent_get_sequence(event) + 1);
    found = true;
  }
  const std::string written = icalcomponent_as_ical_string(calendar);
  icalcomponent_free(calendar);
  return found && platform::fs::writeFileAtomic(calendarPath(), written).ok();
}

class CalendarMirrorOnDesktop : public ClientOnDesktop {
 protected:
  void SetUp() override {
    ClientOnDesktop::SetUp();
    if (HasFatalFailure()) return;
    // A person who was never asked: the host's question shows.
    platform::CalendarAccess::forgetAnswer();
  }

  server::DemoServer& demoServer() {
    // The web's side of the demo in this process: its entries are changed
    // as another client's save would change them.
    return const_cast<server::DemoServer&>(app::demoServer(*demo));
  }

  std::string serverTitleOf(const std::string& id) {
    for (const auto& row : server::scheduleEntries(demoServer()))
      if (platform::stringOf(row, "id") == id) return platform::stringOf(row, "title");
    return "";
  }

  // The schedule page from the menu, then the personal centre beside it;
  // the centre's schedule panel.
  std::shared_ptr<ScheduleRight> openPanel() {
    const platform::Value modules = Session::current().login().resultServerModules();
    int entry = -1;
    for (size_t i = 0; i < modules.size(); ++i)
      if (platform::stringOf(modules[i], "module") == "4") entry = static_cast<int>(i);
    EXPECT_GE(entry, 0) << "the demo login lists no schedule module";
    if (entry < 0) return nullptr;
    clickMenuEntry(entry, "the schedule entry");
    if (HasFatalFailure()) return nullptr;
    auto drawer = top<SliderViewController>();
    EXPECT_TRUE(waitUntil([&] {
      auto container = std::dynamic_pointer_cast<MainViewController>(drawer->MainVC());
      auto page = container ? std::dynamic_pointer_cast<ScheduleView>(container->scheduleView()) : nullptr;
      return page && page->isViewLoaded() && ServerCall::shared().pending() == 0;
    })) << "the schedule entry showed no schedule page";
    waitForStillScreen("the drawer closing");
    std::shared_ptr<MyNavBar> bar;
    std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
      if (!v || v->isHidden() || bar) return;
      if ((bar = std::dynamic_pointer_cast<MyNavBar>(v))) return;
      for (const auto& sub : v->subviews()) find(sub);
    };
    find(drawer->MainVC()->view());
    EXPECT_TRUE(bar && bar->rightControl) << "the centre screen shows no personal-centre button";
    if (!bar || !bar->rightControl) return nullptr;
    clickWhenReachable(bar->rightControl, "the personal centre's button");
    if (HasFatalFailure()) return nullptr;
    auto centre = std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
    std::shared_ptr<ScheduleRight> panel;
    EXPECT_TRUE(waitUntil([&] {
      if (!centre) return false;
      for (const auto& child : centre->childViewControllers())
        if (auto p = std::dynamic_pointer_cast<ScheduleRight>(child)) panel = p;
      return panel && panel->isViewLoaded();
    })) << "the personal centre shows no schedule panel";
    waitForStillScreen("the personal centre opening");
    return panel;
  }

  // Button `index` of a shown alert (its tag is the index + 1).
  static platform::View::Ptr buttonOf(const platform::AlertView& alert, int index) {
    for (const auto& part : alert.subviews())
      if (auto found = part->viewWithTag(index + 1)) return found;
    return nullptr;
  }

  // The panel's row `row` (0 to the device, 1 to the server) clicked, "OK"
  // clicked in its question, and the sync waited for.
  void syncByPanel(const std::shared_ptr<ScheduleRight>& panel, int row) {
    clickWhenReachable(panel->theTable()->cellForRow(platform::IndexPath::forRow(row, 0)), "a panel row");
    if (HasFatalFailure()) return;
    std::shared_ptr<platform::AlertView> alert;
    ASSERT_TRUE(waitUntil([&] { return (alert = platform::AlertView::topAlert()) != nullptr; })) << "no question";
    waitForStillScreen("the question coming up");
    // The alert's buttons carry their index + 1 as their tag.
    // (The panel tags its questions by row, so the alert itself may carry
    // the tag: the button is looked for below it.)
    clickWhenReachable(buttonOf(*alert, 1), "the question's OK");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return !alert->isVisible(); })) << "the click on OK did not answer";
    ASSERT_TRUE(waitUntil([&] { return !(row == 0 ? panel->isSyncToMobile() : panel->isSyncToPC()); }))
        << "the sync never ended";
    ASSERT_TRUE(waitUntil([&] { return ScheduleServer::storeQueue()->waitIdle(0.01); }));
    waitForStillScreen("the question going");
  }
};

TEST_F(CalendarMirrorOnDesktop, AskedOnceThenEachSidesEditReachesTheOther) {
  ASSERT_EQ(platform::CalendarAccess::authorizationStatus(), platform::CalendarAuthorization::NotDetermined);
  logInByMouse();
  if (HasFatalFailure()) return;
  // The home's first refresh asks for the calendar: the question is in the
  // window, and a click on "Allow" answers it for good.
  std::shared_ptr<platform::AlertView> question;
  ASSERT_TRUE(waitUntil([&] {
    question = platform::AlertView::topAlert();
    return question && question->title == platform::localizedString("CalendarAccessPromptTitle");
  })) << "the calendar was never asked for";
  waitForStillScreen("the question coming up");
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
    screenshot()->writePng(std::string(dir) + "/desktop_calendar_question.png");
  clickWhenReachable(buttonOf(*question, question->firstOtherButtonIndex()), "the question's Allow");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    return platform::CalendarAccess::authorizationStatus() == platform::CalendarAuthorization::Authorized;
  })) << "Allow was not remembered";
  ASSERT_TRUE(waitUntil([&] { return ServerCall::shared().pending() == 0; }));

  auto panel = openPanel();
  if (HasFatalFailure() || !panel) return;
  syncByPanel(panel, 0);
  if (HasFatalFailure()) return;
  auto text = platform::fs::readFile(calendarPath()).value_or("");
  ASSERT_NE(text.find(kMeeting), std::string::npos) << "the calendar file lacks the demo entry";
  // Asked once only: the sync found the answer given.
  EXPECT_FALSE(platform::AlertView::topAlert());

  // Another calendar program retitles the event; the sync to the server
  // carries it.
  const std::string byCalendar = std::string(kMeeting) + "·日历改";
  ASSERT_TRUE(retitleInFile(kMeeting, byCalendar));
  syncByPanel(panel, 1);
  if (HasFatalFailure()) return;
  EXPECT_EQ(serverTitleOf("5001"), byCalendar);

  // The web retitles it again; the sync to the device writes it in the file.
  const std::string byWeb = std::string(kMeeting) + "·网页改";
  ASSERT_TRUE(server::editScheduleEntry(demoServer(), "5001", platform::Value{{"title", byWeb}}));
  syncByPanel(panel, 0);
  if (HasFatalFailure()) return;
  text = platform::fs::readFile(calendarPath()).value_or("");
  EXPECT_NE(text.find(byWeb), std::string::npos) << "the server's change is not in the file";
  EXPECT_EQ(text.find(byCalendar), std::string::npos) << "the file still holds the older title";
  EXPECT_EQ(serverTitleOf("5001"), byWeb);
}

}  // namespace
}  // namespace nimbra::test
