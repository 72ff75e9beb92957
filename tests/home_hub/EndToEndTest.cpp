// A login as the application makes it: the demo user logged in and the
// home built by the login's hand-over, whose drawer makes the login's hub
// and the screen of the module pages by class name and shows the work
// centre; then what the hub asks of the server: the configuration, the
// update page with its notes and, 2 s on, every module once. The user
// answers the update offer with a finger.
#include <algorithm>
#include <set>

#include "core/ServerCall.h"
#include "home/MainView.h"
#include "home/hub/LoginHub.h"
#include "home/hub/ModulePreload.h"
#include "home/hub/UpdateAlert.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Value;

class EndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }

  // Pumps until nothing is out on the server road and the main queue is
  // drained.
  static bool idle() {
    const bool done = waitFor([] { return ServerCall::shared().pending() == 0; });
    platform::MainLoop::shared().drainMain();
    return done;
  }

  std::shared_ptr<MainView> hub() const {
    if (!drawer) return nullptr;
    auto it = drawer->controllersDict().find(services::classname::kMainView);
    return it == drawer->controllersDict().end() ? nullptr : std::dynamic_pointer_cast<MainView>(it->second);
  }
};

TEST_F(EndToEndTest, ALoginWithPreloadAsksForTheConfigurationAnUpdateAndEveryModule) {
  // The update page is the demo server's; its newest client is not this one.
  ASSERT_TRUE(defaults().setString("127.0.0.1:" + std::to_string(server.port()),
                                   Session::kDefaultsCheckVersionHost));
  data().identity().setClientVersion("1.0");
  data().settings().setClientCheckVersionPolicy("0");
  // The server's configuration with preload on, as the hub fetches it again.
  server.onMethod("getconfig", [this](const RecordedRequest&) {
    Value config = server.demo().data("config");
    config["config"]["preload"] = "1";
    return Reply::json(config);
  });

  loginToDemo();
  server.clearLog();  // the login screen's own configuration request
  buildHome();
  ASSERT_TRUE(idle());
  auto mainView = hub();
  ASSERT_TRUE(mainView) << "the drawer made its \"MainView\"";
  ASSERT_TRUE(drawer->loginHub()) << "the drawer made the login's hub";
  EXPECT_TRUE(centre<WorkCenterViewController>()) << "the work centre is shown";

  EXPECT_EQ(server.requestsTo("client.do", "getconfig").size(), 1u);
  ASSERT_EQ(server.requestsTo("clientupgrade.do").size(), 1u);
  EXPECT_EQ(server.requestsTo("changes.txt").size(), 1u);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  ASSERT_EQ(alert->tag(), hub::UpdateAlert::kUpdateAlertTag);
  EXPECT_NE(alert->message.find("Nimbra 1.1 (移动办公客户端)"), std::string::npos) << alert->message;
  EXPECT_NE(alert->message.find("新增指纹解锁设置"), std::string::npos) << "the GB 18030 notes, readable";

  // Two seconds on, one request per module of the login.
  server.clearLog();
  Clock::advance(hub::ModulePreload::kPreloadDelay);
  ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10)));
  ASSERT_TRUE(idle());
  const std::set<std::string> preloadMethods = {"getlist", "getwfpages", "getdocpages", "getadrpages", "getpage"};
  std::vector<std::string> asked;
  for (auto& r : server.requestsTo("client.do"))
    if (preloadMethods.count(r.paramOr("method"))) asked.push_back(r.paramOr("module"));
  std::vector<std::string> modules;
  for (auto& m : data().login().resultServerModules()) modules.push_back(platform::stringOf(m, "module"));
  ASSERT_FALSE(modules.empty());
  // (They go out together and reach the server in any order.)
  std::sort(asked.begin(), asked.end());
  std::sort(modules.begin(), modules.end());
  EXPECT_EQ(asked, modules);

  // "Never", tapped: saved with the client settings.
  auto never = alert->viewWithTag(3);
  ASSERT_TRUE(never);
  EXPECT_TRUE(driver.tap(never));
  EXPECT_FALSE(alert->isVisible());
  EXPECT_EQ(data().settings().clientCheckVersionPolicy(), "1");
  EXPECT_EQ(platform::stringOf(Session::readClientData(), Session::kKeyCheckVersionPolicy), "1");
}

}  // namespace
}  // namespace nimbra::test
