// A login as the application makes it: the demo user logged in, the home
// built by the login's hand-over with the hub created by class name inside
// the drawer, and what the hub then asks of the server: the configuration,
// the update service with its notes and, 2 s on, every module once. The
// user answers the update offer with a finger.
#include <algorithm>

#include "platform/base/ClassRegistry.h"
#include "platform/ui/TouchDriver.h"
#include "shell/HomeContainer.h"
#include "tests/home_hub/HubFixture.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Value;

// The drawer container as far as the hub needs it: it creates "MainView"
// by class name when its view loads and keeps it as a child, as the home's
// drawer does, with its panels set beforehand.
class HubDrawer : public platform::ViewController, public services::SideDrawer {
 public:
  void viewDidLoad() override {
    hub = platform::ClassRegistry::shared().create<platform::ViewController>(services::classname::kMainView);
    if (!hub) return;
    addChildViewController(hub);
    hub->view()->setFrame(view()->bounds());
    view()->addSubview(hub->view());
    hub->didMoveToParentViewController(this);
  }
  void setLeftVC(std::shared_ptr<platform::ViewController> c) override { left = std::move(c); }
  void setRightVC(std::shared_ptr<platform::ViewController> c) override { right = std::move(c); }
  std::shared_ptr<platform::ViewController> LeftVC() const override { return left; }
  std::shared_ptr<platform::ViewController> MainVC() const override { return hub; }
  bool isNavClick() const override { return false; }
  void leftItemClick() override {}
  void rightItemClick() override {}
  void closeSideBar() override {}
  void setLeftSContentOffset(float) override {}

  std::shared_ptr<platform::ViewController> hub, left, right;
};

class EndToEndTest : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    auto& classes = platform::ClassRegistry::shared();
    classes.registerClass<platform::ViewController, HubDrawer>(services::classname::kSliderViewController);
    classes.registerClass<platform::ViewController, platform::ViewController>(services::classname::kLeftViewController);
    classes.registerClass<platform::ViewController, platform::ViewController>(services::classname::kRightViewController);
  }
  void TearDown() override {
    auto& classes = platform::ClassRegistry::shared();
    for (const char* name : {services::classname::kSliderViewController, services::classname::kLeftViewController,
                             services::classname::kRightViewController})
      classes.unregister(name);
  }
};

TEST_F(EndToEndTest, ALoginWithPreloadAsksForTheConfigurationAnUpdateAndEveryModule) {
  data().settings().setClientCheckVersionPolicy("0");
  scriptConfig({{"preload", "1"}});
  loginToDemo();
  const size_t moduleCount = data().login().resultServerModules().size();
  ASSERT_GT(moduleCount, 0u);
  server.clearLog();

  shell::HomeContainer home = shell::buildHomeContainer();
  ASSERT_TRUE(home);
  nav = platform::NavigationController::withRoot(home.controller);
  window->setRootViewController(nav);
  platform::MainLoop::shared().drainMain();
  auto hub = std::dynamic_pointer_cast<MainView>(std::static_pointer_cast<HubDrawer>(home.controller)->hub);
  ASSERT_TRUE(hub) << "the drawer's \"MainView\" is the hub";
  ASSERT_TRUE(idle());

  EXPECT_EQ(server.requestsTo("client.do", "getconfig").size(), 1u);
  ASSERT_EQ(upgradeRequests().size(), 1u);
  EXPECT_EQ(server.requestsTo("changes.txt").size(), 1u);
  auto offers = alertsTagged(MainView::kUpdateAlertTag);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_NE(offers[0]->message.find("Nimbra 1.1 (移动办公客户端)"), std::string::npos) << offers[0]->message;
  EXPECT_NE(offers[0]->message.find("新增指纹解锁设置"), std::string::npos) << "the GB 18030 notes, readable";

  // Two seconds on, one request per module.
  Clock::advance(MainView::kPreloadDelay);
  ASSERT_TRUE(platform::waitGlobalIdle());
  ASSERT_TRUE(idle());
  std::vector<std::string> asked;
  for (auto& r : server.requestsTo("client.do"))
    if (r.paramOr("method") != "getconfig") asked.push_back(r.paramOr("module"));
  std::vector<std::string> modules;
  for (auto& m : data().login().resultServerModules()) modules.push_back(platform::stringOf(m, "module"));
  // (They go out together and reach the server in any order.)
  std::sort(asked.begin(), asked.end());
  std::sort(modules.begin(), modules.end());
  EXPECT_EQ(asked, modules);

  // "Never", tapped: saved with the client settings.
  platform::TouchDriver driver;
  auto never = offers[0]->viewWithTag(3);
  ASSERT_TRUE(never);
  EXPECT_EQ(driver.tap(never).get() != nullptr, true);
  EXPECT_FALSE(offers[0]->isVisible());
  EXPECT_EQ(data().settings().clientCheckVersionPolicy(), "1");
  EXPECT_EQ(platform::stringOf(MobileData::readClientData(), MobileData::kKeyCheckVersionPolicy), "1");
}

}  // namespace
}  // namespace nimbra::test
