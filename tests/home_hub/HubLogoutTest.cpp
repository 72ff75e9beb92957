// Logout and pushes as the real home meets them: the demo user logged in,
// the drawer container with its hub, the notifications posted as the shell
// and the core post them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "core/Services.h"
#include "home/MainView.h"
#include "home/hub/LoginHub.h"
#include "home/hub/PendingMessages.h"
#include "home/PushMessages.h"
#include "home/services/Workflow.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/DrawerController.h"
#include "shell/LoginView.h"
#include "shell/SelectView.h"
#include "tests/support/Fakes.h"
#include "widgets/ServerImage.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

class HubLogoutTest : public HomeFixture {
 protected:
  void registerScreens() override {
    registerFake<services::ProcessScreen>(services::classname::kParentViewController, [this] {
      process = std::make_shared<RecordingProcessScreen>();
      return process;
    });
  }
  std::shared_ptr<MainView> hub() const {
    auto it = drawer->controllersDict().find("MainView");
    return it == drawer->controllersDict().end() ? nullptr : std::dynamic_pointer_cast<MainView>(it->second);
  }
  // Nothing out on the server road, the pictures the home asked for
  // included: a picture is read from disk in the background before it is
  // downloaded, so on a busy machine its request may go out much later.
  static bool idle() {
    platform::MainLoop::shared().drainMain();
    return ServerCall::shared().pending() == 0 && ServerImageManager::shared().loadingCount() == 0;
  }
  void postLogout() { platform::NotificationCenter::defaultCenter().post(services::notification::kLogout); }

  std::shared_ptr<RecordingProcessScreen> process;
};

TEST_F(HubLogoutTest, LogoutPutsTheLoginScreenOnTopTellsTheServerAndLeavesNothingOfTheSession) {
  auto mainView = hub();
  ASSERT_TRUE(mainView);
  ASSERT_TRUE(waitFor(idle));
  // What the session left: its defaults, the global cache, a cookie.
  for (const char* key : {"userid", "newschedule", "preload"}) ASSERT_TRUE(defaults().setString("1", key));
  ASSERT_TRUE(NetAccess::globalCache()->setString("2026-03-02 08:00:00.0000", "preloadModuleCachedDict"));
  platform::HttpClient::shared().setCookie(platform::Cookie{"127.0.0.1", "/", "JSESSIONID", "abc"});
  data().settings().setServerContext("oa");
  const std::string key = data().login().resultServerSessionKey();
  ASSERT_TRUE(server.demo().session(key));
  server.clearLog();

  postLogout();

  // The login screen at once, over the drawer container, which stays under it.
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_EQ(navigation->viewControllers().front(), drawer);
  EXPECT_TRUE(std::dynamic_pointer_cast<LoginView>(navigation->topViewController()));
  EXPECT_TRUE(data().flow().isLogOut());
  EXPECT_FALSE(drawer->loginHub()) << "the login's hub ended and the drawer let it go";
  EXPECT_TRUE(mainView->view()->subviews().empty());
  // Cleared before the server had a word.
  for (const char* k : {"userid", "newschedule", "preload"}) EXPECT_FALSE(defaults().objectForKey(k)) << k;
  EXPECT_FALSE(NetAccess::globalCache()->hasObjectForKey("preloadModuleCachedDict"));
  EXPECT_TRUE(platform::HttpClient::shared().cookies().empty());
  EXPECT_FALSE(data().flow().loadConfig());
  EXPECT_EQ(data().login().loginAutoLogin(), "0");

  // The request goes out at the next turn, under the context path.
  ASSERT_TRUE(waitFor([&] { return idle() && !server.requestsTo("client.do", "logout").empty(); }));
  const auto sent = server.requestsTo("client.do", "logout");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/oa/client.do");
  EXPECT_EQ(sent[0].paramOr("sessionkey"), key);
  EXPECT_FALSE(server.demo().session(key));

  // Once the slide has ended the screen of the module pages has left the
  // container.
  advance(0.5);
  EXPECT_FALSE(mainView->parentViewController());
  EXPECT_FALSE(mainView->view()->superview());

  // The hub's timers have stopped: hours later it has asked nothing more.
  server.clearLog();
  for (int i = 0; i < 8; ++i) advance(600);
  ASSERT_TRUE(waitFor(idle));
  for (const auto& r : server.requests()) ADD_FAILURE() << "asked after logout: " << r.path << " " << r.paramOr("method");
}

// Auto-login belongs to a fresh start: after a logout the login screen
// waits for the user however it comes to show and whatever account is picked.
TEST_F(HubLogoutTest, AfterALogoutTheLoginScreenNeverLogsInByItself) {
  ASSERT_TRUE(waitFor(idle));
  // The account logs in by itself at a start of the client.
  data().login().setLoginAutoLogin("1");
  server.clearLog();

  postLogout();
  advance(0.5);
  ASSERT_TRUE(waitFor(idle));
  auto login = std::dynamic_pointer_cast<LoginView>(navigation->topViewController());
  ASSERT_TRUE(login);
  ASSERT_TRUE(login->isViewLoaded() && login->view()->superview());
  auto logins = [&] { return server.requestsTo("client.do", "login").size(); };
  EXPECT_EQ(logins(), 0u);

  // The user picks a saved account that says auto-login.
  const auto& settings = data().settings();
  platform::NotificationCenter::defaultCenter().post(
      SelectView::kUpdateLoginAccount, nullptr,
      Value{{SelectView::kServerID, settings.serverID()},
            {SelectView::kServerName, settings.serverName()},
            {SelectView::kServerProtocol, settings.serverProtocol()},
            {SelectView::kServerIP, settings.serverIP()},
            {SelectView::kServerPort, settings.serverPort()},
            {SelectView::kServerContext, settings.serverContext()},
            {SelectView::kLoginID, "demo"},
            {SelectView::kLoginPassword, "demo"},
            {SelectView::kLoginRememberMe, "1"},
            {SelectView::kLoginAutoLogin, "1"}});
  advance(0.5);
  ASSERT_TRUE(waitFor(idle));
  EXPECT_EQ(data().login().loginAutoLogin(), "1");
  EXPECT_EQ(logins(), 0u);

  // Shown again after another screen: still the user's tap only.
  navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
  advance(0.5);
  navigation->popViewController(false);
  advance(0.5);
  ASSERT_TRUE(waitFor(idle));
  EXPECT_EQ(navigation->topViewController(), login);
  EXPECT_EQ(logins(), 0u);
}

// The login screen after a logout gives the reason of that logout and
// nothing else: not words an earlier reply of the session left behind, and
// nothing after the user's own logout. A failure the session lived through
// leaves no words for later.
TEST_F(HubLogoutTest, TheLoginScreenAfterALogoutGivesOnlyThatLogoutsReason) {
  enum class Ending { Own, ReloginRefused, OwnAfterAReloginWithoutKey };
  struct Case {
    const char* name;
    const char* pending;  // words an earlier reply left ("" none)
    Ending ending;
    std::vector<std::string> shown;  // what the login screen says
  };
  const Case cases[] = {
      {"the user's own, older words pending", "会话已过期，请重新登录", Ending::Own, {}},
      {"a refused re-login, older words pending", "发送失败", Ending::ReloginRefused, {"密码已修改,请重新登录"}},
      {"the user's own after a re-login that brought no key", "", Ending::OwnAfterAReloginWithoutKey, {}},
  };
  const auto login = server.demo().methodHandler("login");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loginAndBuildHome();
    ASSERT_TRUE(defaults().setString("4.60", Session::kDefaultsServerVersion));
    advance();
    ASSERT_TRUE(waitFor(idle));
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    data().login().setResultServerMessage(c.pending);

    if (c.ending != Ending::Own) {
      // The server lost the session; the silent re-login is answered as
      // the case says, and the request that met the loss fails.
      const bool refused = c.ending == Ending::ReloginRefused;
      server.onMethod("login", [this, login, refused](const RecordedRequest& r) {
        if (r.paramOr("relogin") != "1") return login(server.demo(), r);
        return refused ? Reply::error("密码已修改,请重新登录", "131") : Reply::error("会话已过期，请重新登录", "005");
      });
      server.demo().closeSession(data().login().resultServerSessionKey());
      std::optional<ServerReply> failed;
      (void)data().addOperation(
          data().requestWith(ServerUrl(data().getBaseServerURL() + "client.do")
                                 .add("method", "getlist")
                                 .addSessionKey()
                                 .add("module", "1")
                                 .add("pageindex", "1")),
          [&](const ServerReply& reply) { failed = reply; });
      ASSERT_TRUE(waitFor([&] { return failed.has_value(); }));
      EXPECT_FALSE(failed->ok());
      server.clearScripts();
      if (c.ending == Ending::OwnAfterAReloginWithoutKey) {
        EXPECT_EQ(data().login().resultServerMessage(), c.pending) << "the failure left words behind";
      }
    }
    if (c.ending != Ending::ReloginRefused) postLogout();

    advance();
    ASSERT_TRUE(waitFor(idle));
    ASSERT_TRUE(std::dynamic_pointer_cast<LoginView>(navigation->topViewController()));
    std::vector<std::string> shown;
    for (const auto& alert : platform::AlertView::visibleAlerts()) {
      if (alert->title == platform::localizedString("ServerInfo")) shown.push_back(alert->message);
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(data().login().resultServerMessage(), "");
    EXPECT_EQ(data().login().sessionEndReason(), "");
    server.clearScripts();
  }
}

TEST_F(HubLogoutTest, ALogoutPostedOffTheMainThreadIsHandledOnceOnIt) {
  auto mainView = hub();
  ASSERT_TRUE(mainView);
  ASSERT_TRUE(waitFor(idle));
  server.clearLog();
  std::thread poster([this] {
    postLogout();
    postLogout();
  });
  poster.join();
  ASSERT_TRUE(waitFor([&] { return idle() && !server.requestsTo("client.do", "logout").empty(); }));
  advance(0.5);
  ASSERT_TRUE(waitFor(idle));
  EXPECT_EQ(server.requestsTo("client.do", "logout").size(), 1u);
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<LoginView>(navigation->topViewController()));
}

// The schedule's side panel sits on the window's root drawer; it goes only
// when the screen of the module pages is the centre shown at logout.
TEST_F(HubLogoutTest, TheRootDrawersRightPanelGoesOnlyWhileTheHubIsTheShownCentre) {
  struct Case {
    const char* centre;
    bool panelGoes;
  };
  const Case cases[] = {{"WorkCenterViewController", false}, {"MainView", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centre);
    loginAndBuildHome();
    // The application's root: the drawer of the launch with the
    // navigation stack as its centre.
    window->setRootViewController(nullptr);
    auto panel = std::make_shared<platform::ViewController>();
    auto root = platform::DrawerController::make(navigation, nullptr, panel);
    window->setRootViewController(root);
    (void)panel->view();
    ASSERT_EQ(drawer->view()->rootView(), window);
    drawer->showContentControllerWithModel(c.centre);
    advance(0.5);
    ASSERT_TRUE(waitFor(idle));

    postLogout();

    EXPECT_EQ(root->rightDrawerViewController() == nullptr, c.panelGoes);
    EXPECT_EQ(panel->parentViewController() == nullptr, c.panelGoes);
    EXPECT_TRUE(std::dynamic_pointer_cast<LoginView>(navigation->topViewController()));
    ASSERT_TRUE(waitFor([&] { return idle() && !server.requestsTo("client.do", "logout").empty(); }));
    advance(0.5);
    server.clearLog();
  }
}

TEST_F(HubLogoutTest, APushOnTheHubRaisesItsAlertAndGoOpensThePushedItem) {
  auto mainView = hub();
  ASSERT_TRUE(mainView);
  ASSERT_TRUE(drawer->loginHub());
  auto& messages = *drawer->loginHub()->messages();
  ASSERT_TRUE(waitFor(idle));
  Value modules = data().login().resultServerModules();
  ASSERT_TRUE(modules.is_array() && !modules.empty());
  const std::string module = platform::stringOf(modules[0], "module");
  const std::string group = platform::stringOf(modules[0], "group");
  auto& push = data().push();
  push.setResultPushMessage("新的待办：差旅申请");
  push.setResultPushMessageModule(module);
  push.setResultPushMessageScope("2");
  push.setResultPushMessageDetail("5035");
  server.clearLog();

  platform::NotificationCenter::defaultCenter().post(services::notification::kShowPushMessage, nullptr,
                                                     Value{{"fromid", "9"}});
  platform::MainLoop::shared().drainMain();

  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->tag(), hub::PendingMessages::kPushAlertTag);
  EXPECT_EQ(alert->title, platform::localizedString("Push Message"));
  EXPECT_EQ(alert->message, "新的待办：差旅申请");
  // Consumed: the next page shown does not raise it again.
  EXPECT_EQ(push.resultPushMessage(), "");
  // The module counts were asked again.
  ASSERT_TRUE(waitFor(idle));
  EXPECT_EQ(server.requestsTo("client.do", "getcount").size(), modules.size());

  alert->pressButton(1);
  ASSERT_TRUE(process);
  EXPECT_EQ(process->dictionary, (Value{{"fromid", "9"},
                                        {"group", group},
                                        {"type", "2"},
                                        {"scope", "2"},
                                        {"module", module},
                                        {"detail", "5035"}}));
  EXPECT_EQ(messages.pushDict(), process->dictionary);
  EXPECT_EQ(window->subviews().back(), process->view());
}

}  // namespace
}  // namespace nimbra::test
