#pragma once
// The home after login with recording stand-ins for the personal centre
// (right panel) and the screen of the module pages, which later subsystems
// build, and without the login's running work (its hub).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NetAccess.h"
#include "core/Registry.h"
#include "home/WorkCenterViewController.h"
#include "home/hub/LoginHub.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/base/RunLoop.h"
#include "tests/home/Recorders.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {

class HomeTest : public HomeFixture {
 protected:
  void registerScreens() override {
    registerFake<platform::ViewController>(services::classname::kRightViewController,
                                           [] { return std::make_shared<RecordingPersonalCentre>(); });
    registerFake<platform::ViewController>(services::classname::kMainView,
                                           [] { return std::make_shared<RecordingHub>(); });
    // Nothing of the login's running work: the drawer alone is under test.
    registerFake<hub::LoginHub>(hub::LoginHub::kClassName, [] { return nullptr; });
  }

  std::shared_ptr<RecordingPersonalCentre> right() const {
    return std::dynamic_pointer_cast<RecordingPersonalCentre>(drawer->RightVC());
  }
  std::shared_ptr<RecordingHub> hub() const {
    auto it = drawer->controllersDict().find(services::classname::kMainView);
    return it == drawer->controllersDict().end() ? nullptr : std::dynamic_pointer_cast<RecordingHub>(it->second);
  }
  // The content's horizontal translation (the visible shift).
  double shift() const { return drawer->mainContentView()->transform().tx; }
  bool isClosed() const { return drawer->mainContentView()->transform().isIdentity() && !drawer->isNavClick(); }
  // Where a finger lands on the centre content when the drawer is open to
  // the left (the content lies right of the menu).
  static platform::Point onOpenContent() { return platform::Point(260, 300); }

  // Opens the menu by the centre's title-bar button.
  void openLeft() {
    ASSERT_TRUE(tapBarButton(1));
    advance();
  }
  // Opens the menu whatever the centre shows (some centres here are
  // stand-ins without a title bar).
  void openMenu() {
    drawer->leftItemClick();
    advance();
  }
  // Waits (real time) for the count replies of the last opening.
  void waitForCounts(size_t requests) {
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("client.do", "getcount").size() >= requests; }));
    ASSERT_TRUE(waitUntilQuiet());
  }
  // The menu's Home button.
  std::shared_ptr<platform::View> homeButton() const {
    return menu->bottomView()->viewWithTag(menu->moduleCount() + LeftViewController::kFirstEntryTag);
  }
  size_t homePageLoads() const { return server.requestsTo("Init.php").size(); }
};

// The home with recording stand-ins for the chat, the schedule and the
// micro-blog screens and the chat engine as well.
class SubsystemsTest : public HomeTest {
 protected:
  void registerScreens() override {
    HomeTest::registerScreens();
    registerFake<services::ChatHome>(services::classname::kPersonListViewController, [this] {
      auto home = std::make_shared<RecordingChatHome>();
      chatHomes.push_back(home);
      return home;
    });
    registerFake<services::ScheduleScreen>(services::classname::kScheduleView, [this] {
      auto schedule = std::make_shared<RecordingSchedule>();
      schedules.push_back(schedule);
      return schedule;
    });
    registerFake<services::MicroBlogScreen>(services::classname::kWeiboViewController,
                                            [] { return std::make_shared<RecordingMicroBlog>(); });
    chat = std::make_shared<RecordingChatEngine>();
    services::Registry::set<services::ChatEngine>(chat);
  }

  // The badge text an entry shows ("" when hidden).
  std::string badgeOf(int index) const {
    auto button = menu->entryButton(LeftViewController::kFirstEntryTag + index);
    if (!button) return "<no entry>";
    auto badge = button->viewWithTag(LeftViewController::kBadgeTag);
    if (!badge || badge->isHidden()) return "";
    if (auto pill = std::dynamic_pointer_cast<platform::BadgeView>(badge)) return pill->text();
    return std::static_pointer_cast<platform::Label>(badge)->text();
  }
  std::shared_ptr<platform::Button> entry(int index) const {
    return menu->entryButton(LeftViewController::kFirstEntryTag + index);
  }
  void useModules(platform::Value modules) {
    data().login().setResultServerModules(std::move(modules));
    chatHomes.clear();
    schedules.clear();
    buildHome();
  }
  void useLayout(const char* layout) {
    ASSERT_TRUE(NetAccess::sharedNetAccess().egoPrivateCache()->setString(layout, "leftnavmenutype"));
  }
  static platform::Value entries(int n) {
    platform::Value list = platform::Value::array();
    for (int i = 0; i < n; ++i)
      list.push_back(platform::Value{{"module", std::to_string(100 + i)}, {"scope", "1"}, {"component", "1"},
                           {"label", "模块" + std::to_string(i)}, {"group", std::to_string(i / 4)}});
    return list;
  }
  void press(int index) {
    openMenu();
    driver.tap(entry(index));
    advance();
  }

  std::shared_ptr<RecordingChatEngine> chat;
  std::vector<std::shared_ptr<RecordingChatHome>> chatHomes;
  std::vector<std::shared_ptr<RecordingSchedule>> schedules;
};

}  // namespace nimbra::test
