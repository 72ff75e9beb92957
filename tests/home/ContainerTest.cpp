// The module container: which child screens live and which are made anew,
// and where the chat home and the schedule sit.
#include <gtest/gtest.h>

#include "core/NetAccess.h"
#include "home/MainViewController.h"
#include "home/RightViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "tests/home/HomeTestFixture.h"
#include "widgets/MyNavBar.h"
#include "tests/support/LoginPages.h"

namespace nimbra::test {
namespace {

using platform::Value;

class ContainerTest : public SubsystemsTest {
 protected:
  std::shared_ptr<MainViewController> container() const {
    auto it = drawer->controllersDict().find("MainViewController");
    return std::dynamic_pointer_cast<MainViewController>(it->second);
  }
  // A press on the entry as the menu makes it: the container in the
  // centre, then the entry.
  void open(const Value& entry) {
    drawer->showContentControllerWithModel("MainViewController");
    container()->moduleClick(entry);
    advance();
  }
  size_t pageLoads(const std::string& module) const {
    size_t n = 0;
    for (const auto& r : server.requestsTo("client.do", "getpage")) n += r.paramOr("module") == module;
    return n;
  }
};

TEST_F(ContainerTest, AServerPageModuleOpenedTwiceBuildsTwoPages) {
  const Value portal = data().login().resultServerModules()[9];  // component 13
  ASSERT_EQ(platform::stringOf(portal, "component"), "13");
  open(portal);
  auto first = container()->wvc();
  ASSERT_TRUE(first);
  ASSERT_TRUE(waitFor([&] { return pageLoads("13") == 1; }));
  // Its address: the module's page, with the session key.
  const auto asked = server.requestsTo("client.do", "getpage").back();
  EXPECT_EQ(asked.paramOr("scope"), "10");
  EXPECT_EQ(asked.paramOr("detailid"), "0");
  EXPECT_EQ(asked.paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_EQ(first->myNavBar()->titleLabel->text(), "企业门户");
  EXPECT_EQ(first->myNavBar()->superview(), first->viewController()->view());

  open(data().login().resultServerModules()[0]);  // elsewhere (the hub's module finds no screen here)
  open(portal);
  auto second = container()->wvc();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_TRUE(waitFor([&] { return pageLoads("13") == 2; }));
  // The first page has left the container; pages are never kept.
  EXPECT_EQ(first->viewController()->parentViewController(), nullptr);
  EXPECT_FALSE(first->viewController()->view()->superview());
  EXPECT_EQ(container()->currentController(), second->viewController());
  EXPECT_EQ(container()->view()->subviews().size(), 1u);
  for (const auto& [key, kept] : container()->controllersDict()) EXPECT_NE(kept, second->viewController()) << key;
}

TEST_F(ContainerTest, TheMicroBlogIsMadeOnceAndKept) {
  auto module = std::make_shared<RecordingMicroBlogModule>();
  services::Registry::set<services::MicroBlogModule>(module);
  const Value blog = data().login().resultServerModules()[6];  // component 11
  open(blog);
  auto first = container()->currentController();
  ASSERT_TRUE(std::dynamic_pointer_cast<RecordingMicroBlog>(first));
  open(data().login().resultServerModules()[9]);
  open(blog);
  EXPECT_EQ(container()->currentController(), first);
  EXPECT_EQ(container()->controllersDict().at(platform::stringOf(blog, "group") + "_11_7"), first);
  // The micro-blog's requests read the entry it was opened with.
  EXPECT_EQ(module->moduleconfig(), blog);
  EXPECT_EQ(right()->log->calls.back(), "display:11");
}

// A page's load that ends after the person has moved to another module
// leaves the right panel to the module on screen: the panel keeps the
// functions of what is shown, not of the page that has left.
TEST_F(ContainerTest, APageLoadEndingAfterThePersonMovedOnLeavesTheRightPanelAlone) {
  services::Registry::set<services::MicroBlogModule>(std::make_shared<RecordingMicroBlogModule>());
  const Value portal = data().login().resultServerModules()[9];  // component 13
  const Value blog = data().login().resultServerModules()[6];    // component 11
  server.holdMethod("getpage");
  open(portal);
  auto page = container()->wvc();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitFor([&] { return pageLoads("13") == 1; }));  // asked, its answer held
  open(blog);
  ASSERT_EQ(right()->log->calls.back(), "display:11");
  server.releaseHeld();
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading(); }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(right()->log->calls.back(), "display:11");
  EXPECT_EQ(right()->log->count("display:13"), 0u);
}

TEST_F(ContainerTest, TwoChatEntriesShareOneChatHome) {
  useModules(Value::array({
      Value{{"module", "12"}, {"scope", "1"}, {"component", "12"}, {"label", "聊天"}},
      Value{{"module", "12"}, {"scope", "2"}, {"component", "12"}, {"label", "聊天二"}},
  }));
  ASSERT_EQ(chatHomes.size(), 1u);
  auto home = chatHomes[0];
  EXPECT_EQ(loginChatHome(), home);
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(container()->controllersDict().at("12"));
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->viewControllers().front(), home);
  for (const Value& entry : data().login().resultServerModules()) {
    open(entry);
    EXPECT_EQ(container()->currentController(), nav);
    EXPECT_EQ(right()->lastArgument.controller, home);
  }
  // Below the status bar, with the blue strip behind it.
  EXPECT_EQ(nav->view()->frame(), platform::Rect(0, 20, 320, 548));
  const auto& strip = nav->view()->subviews().front();
  EXPECT_EQ(strip->frame(), platform::Rect(0, -20, 320, 20));
  EXPECT_EQ(strip->backgroundColor(), platform::Color::rgb255(1, 122, 253));
  EXPECT_EQ(home->view()->frame(), nav->view()->bounds());
}

TEST_F(ContainerTest, ThePersonalCentresChatEntryOpensTheChatHomeOnItsContactsTab) {
  const Value chatModule{{"module", "12"}, {"scope", "1"}, {"component", "12"}, {"label", "聊天"}};
  const Value portal{{"module", "13"}, {"scope", "2"}, {"component", "13"}, {"label", "门户"}};
  useModules(Value::array({portal, chatModule}));
  ASSERT_EQ(chatHomes.size(), 1u);
  auto home = chatHomes[0];
  auto centre = std::make_shared<RightViewController>();

  // Chat switched off by the configuration: nothing opens.
  data().config().setOrginOrlithServer("127.0.0.1|false");
  centre->openChatContacts();
  advance();
  EXPECT_TRUE(home->tabs.empty());
  EXPECT_NE(drawer->MainVC(), container());

  data().config().setOrginOrlithServer("127.0.0.1|true");
  centre->openChatContacts();
  advance();
  EXPECT_EQ(drawer->MainVC(), container());
  auto nav = container()->controllersDict().at("12");
  EXPECT_EQ(container()->currentController(), nav);
  EXPECT_EQ(home->tabs, (std::vector<std::string>{"1/1"}));

  // A login without a chat module, or a build without the chat home.
  useModules(Value::array({portal}));
  centre->openChatContacts();
  EXPECT_TRUE(chatHomes.empty());
  useModules(Value::array({portal, chatModule}));
  home = chatHomes.at(0);
  platform::ClassRegistry::shared().unregister(services::classname::kPersonListViewController);
  centre->openChatContacts();
  advance();
  EXPECT_TRUE(home->tabs.empty());
}

TEST_F(ContainerTest, AScheduleComponentWithoutAScheduleModuleFindsNothing) {
  useModules(Value::array({
      Value{{"module", "40"}, {"scope", "1"}, {"component", "4"}, {"label", "不是日程"}},
      Value{{"module", "13"}, {"scope", "2"}, {"component", "13"}, {"label", "门户"}},
  }));
  EXPECT_TRUE(schedules.empty());
  EXPECT_FALSE(loginSchedulePage());
  open(data().login().resultServerModules()[1]);
  auto shown = container()->currentController();
  ASSERT_TRUE(shown);
  right()->log->calls.clear();
  open(data().login().resultServerModules()[0]);
  EXPECT_EQ(container()->currentController(), shown);
  EXPECT_EQ(container()->view()->subviews().front(), shown->view());
  EXPECT_TRUE(right()->log->calls.empty());
}

// The container loads inside the login's hand-over: its chat home and
// schedule are made by the main loop's next item, once, or at once by a
// module's tap that comes first.
TEST_F(ContainerTest, TheLongLivedScreensAreMadeOnceRightAfterTheLoad) {
  const Value chat = data().login().resultServerModules()[8];
  ASSERT_EQ(platform::stringOf(chat, "module"), "12");
  chatHomes.clear();
  schedules.clear();
  auto later = std::make_shared<MainViewController>();
  (void)later->view();
  EXPECT_TRUE(chatHomes.empty());
  EXPECT_TRUE(later->controllersDict().empty());
  platform::MainLoop::shared().drainMain();
  ASSERT_EQ(chatHomes.size(), 1u);
  EXPECT_EQ(schedules.size(), 1u);
  EXPECT_EQ(later->perListVC(), chatHomes[0]);
  EXPECT_EQ(later->controllersDict().size(), 2u);

  chatHomes.clear();
  schedules.clear();
  auto tapped = std::make_shared<MainViewController>();
  (void)tapped->view();
  tapped->moduleClick(chat);
  ASSERT_EQ(chatHomes.size(), 1u);
  EXPECT_EQ(tapped->currentController(), tapped->controllersDict().at("12"));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(chatHomes.size(), 1u);
  EXPECT_EQ(schedules.size(), 1u);
  EXPECT_EQ(tapped->perListVC(), chatHomes[0]);
}

TEST_F(ContainerTest, SubsystemsThatAreNotThereLeaveTheirModulesWithoutAScreen) {
  platform::ClassRegistry::shared().unregister(services::classname::kPersonListViewController);
  platform::ClassRegistry::shared().unregister(services::classname::kScheduleView);
  platform::ClassRegistry::shared().unregister(services::classname::kWeiboViewController);
  buildHome();
  EXPECT_TRUE(container()->controllersDict().empty());
  for (int i : {4, 6, 8}) {  // schedule, micro-blog, chat
    open(data().login().resultServerModules()[static_cast<size_t>(i)]);
    EXPECT_FALSE(container()->currentController()) << i;
  }
}

}  // namespace
}  // namespace nimbra::test
