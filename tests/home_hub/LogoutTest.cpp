// The end of a session: what is cleared at once, what the server hears, and
// that a login begun right after keeps what it starts.
#include <gtest/gtest.h>

#include <optional>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/PersonLists.h"
#include "home/hub/SessionEnd.h"
#include "platform/base/Strings.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/DrawerController.h"
#include "platform/ui/Window.h"
#include "server/ServerTypes.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"

namespace logouttest {

using nimbra::Session;
using nimbra::NetAccess;
using nimbra::SessionEnd;
using nimbra::test::Reply;
using platform::Value;

// Runs the end of a session without its screens, against the demo server. SetUp logs in and
// prepares the database, leaveTraces puts something into each store that a logout touches, logOut
// takes the steps in order, and expectCleared looks at the same stores again. Clearing is local
// and comes before the request is sent, so it can be checked before any answer arrives. Tests that
// look at the server's side must first wait on done. The panel test at the end needs neither login
// nor server and builds its own windows.
class LogoutTest : public nimbra::test::DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    nimbra::app::wireServices();
    loginToDemo();
    data().initDB();
    ASSERT_TRUE(data().createData());
    NetAccess::sharedNetAccess().reset();
  }

  // What a session leaves behind.
  void leaveTraces() {
    for (const char* key : {"userid", "newschedule", "preload"}) ASSERT_TRUE(defaults().setString("1", key));
    ASSERT_TRUE(NetAccess::globalCache()->setObject(Value::array({"张三"}), NetAccess::kGlobalAllPerson));
    ASSERT_TRUE(NetAccess::globalCache()->setString("2026-03-02 08:00:00.0000", "preloadModuleCachedDict"));
    ASSERT_TRUE(insertSchedule("s1"));
    platform::HttpClient::shared().setCookie(platform::Cookie{"127.0.0.1", "/", "JSESSIONID", "abc"});
    platform::HttpResponse reply;
    reply.status = 200;
    reply.body = "x";
    // The same reply is stored twice and only the storage kind differs: the PerRun entry must go
    // at logout, the Lasting one must stay.
    ASSERT_TRUE(platform::DownloadCache::shared().store(server.url("run.json"), reply, 3600, platform::CacheStorage::PerRun));
    ASSERT_TRUE(platform::DownloadCache::shared().store(server.url("kept.json"), reply, 3600, platform::CacheStorage::Lasting));
    // This flag and the auto-login below are set to the opposite of what expectCleared wants, so
    // the check proves that the logout changed them.
    data().flow().setLoadConfig(true);
    data().login().setLoginAutoLogin("1");
  }
  bool insertSchedule(const std::string& mid) {
    bool ok = false;
    data().dbQueue()->inDatabase(
        [&](platform::Db& db) { ok = db.execute("INSERT INTO SCHEDULEDATA(mid,title) VALUES(?,?)", {mid, "周会"}); });
    return ok;
  }
  // Starts at -1 so that a failed query cannot pass for an empty table, which gives 0.
  long long schedules() {
    long long n = -1;
    data().dbQueue()->inDatabase([&](platform::Db& db) {
      if (auto v = db.scalar("SELECT count(*) FROM SCHEDULEDATA")) n = platform::intValue(v->toText());
    });
    return n;
  }
  void expectCleared() {
    for (const char* key : {"userid", "newschedule", "preload"}) EXPECT_FALSE(defaults().objectForKey(key)) << key;
    EXPECT_FALSE(NetAccess::globalCache()->hasObjectForKey(NetAccess::kGlobalAllPerson));
    EXPECT_FALSE(NetAccess::globalCache()->hasObjectForKey("preloadModuleCachedDict"));
    EXPECT_EQ(schedules(), 0);
    EXPECT_TRUE(platform::HttpClient::shared().cookies().empty());
    EXPECT_FALSE(platform::DownloadCache::shared().hasCachedResponse(server.url("run.json")));
    EXPECT_TRUE(platform::DownloadCache::shared().hasCachedResponse(server.url("kept.json")));
    EXPECT_EQ(data().flow().type(), SessionEnd::kLoggedOutType);
    EXPECT_FALSE(data().flow().loadConfig());
    EXPECT_EQ(data().login().loginAutoLogin(), "0");
  }
  // The main screen's road, without the screens.
  std::string logOut() {
    // Built first because it carries the key of the session being ended; the request then no
    // longer depends on what the login data holds when it is sent.
    const std::string url = SessionEnd::logoutURL(data());
    SessionEnd::beginLogout(data());
    EXPECT_TRUE(SessionEnd::clearSession(data()));
    SessionEnd::sendLogoutRequest(url);
    return url;
  }
  // The main loop is drained before counting, since work still queued there may be what starts a
  // request; counting first could report 0 too early.
  static bool done() {
    platform::MainLoop::shared().drainMain();
    return nimbra::ServerCall::shared().pending() == 0;
  }
};

TEST_F(LogoutTest, EverythingTheSessionLeftIsClearedAtOnceWhateverTheServerDoes) {
  struct Case {
    const char* name;
    std::optional<Reply> reply;  // none: the demo's own answer
    bool stopServer;
  };
  Reply closed = Reply::json(Value::object());
  closed.failure = Reply::Failure::CloseConnection;
  // The stopped server has to be the last case: the loop breaks after it, as there is nothing left
  // to log in to for another pass.
  const Case cases[] = {{"answers", std::nullopt, false},
                        {"answers with an error", Reply::error("会话已过期", "005"), false},
                        {"drops the connection", closed, false},
                        {"is gone", std::nullopt, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the reply scripted by the pass before, so that a case without one gets the demo's own
    // answer.
    server.clearScripts();
    if (c.reply) server.onMethod("logout", [r = *c.reply](const nimbra::server::Request&) { return r; });
    leaveTraces();
    // The previous pass ended with the logged-out type, so it is reset to let the check see this
    // pass set it.
    data().flow().setType(0);
    logOut();
    // Cleared before the server had a word.
    expectCleared();
    if (c.stopServer) server.stop();
    ASSERT_TRUE(nimbra::test::waitFor(done));
    // Checked a second time because the answer, or the failure to get one, must not bring anything
    // back.
    expectCleared();
    if (c.stopServer) break;
    loginToDemo();
  }
}

TEST_F(LogoutTest, ALoginStartedRightAfterKeepsItsRequestsAndCaches) {
  // The delay holds the logout's answer back while the next login sends its request and fills its
  // stores.
  server.onMethod("logout", [](const nimbra::server::Request&) {
    Reply r = Reply::json(Value{{"result", "1"}});
    r.delay = 0.5;
    return r;
  });
  logOut();
  // The next login begins before the server answered the logout.
  std::optional<platform::HttpResponse> config;
  data().addOperation(data().requestWith(data().getServerConfigURL()),
                      [&](const nimbra::ServerReply& r) { config = r.response; });
  // This entry, the schedule row and the default below are all things a logout clears. If any
  // clearing waited for the server's answer, they would be lost.
  ASSERT_TRUE(NetAccess::globalCache()->setString("kept", "preloadModuleCachedDict"));
  ASSERT_TRUE(insertSchedule("new"));
  ASSERT_TRUE(defaults().setString("9", "userid"));
  // An empty pending count alone could mean that the logout was not sent yet, so the server must
  // also have logged it.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return done() && !server.requestsTo("client.do", "logout").empty(); }));
  // The logout's late reply has come and changed nothing of the new login.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return server.inFlight() == 0; }));
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->ok());
  EXPECT_EQ(NetAccess::globalCache()->stringForKey("preloadModuleCachedDict"), "kept");
  EXPECT_EQ(schedules(), 1);
  EXPECT_EQ(defaults().stringForKey("userid"), "9");
}

TEST_F(LogoutTest, LogoutReachesTheSessionUnderTheContextPath) {
  data().settings().setServerContext("oa");
  const std::string key = data().login().resultServerSessionKey();
  // Makes sure the session exists beforehand; otherwise finding it gone at the end would prove
  // nothing.
  ASSERT_TRUE(server.demo().session(key));
  const std::string url = logOut();
  EXPECT_EQ(url, server.baseUrl() + "oa/client.do?method=logout&sessionkey=" + key);
  ASSERT_TRUE(nimbra::test::waitFor(done));
  const auto sent = server.requestsTo("client.do", "logout");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/oa/client.do");
  EXPECT_EQ(sent[0].paramOr("sessionkey"), key);
  EXPECT_FALSE(server.demo().session(key));
}

TEST_F(LogoutTest, TheRequestNamesTheSessionThatEndedNeverANewOne) {
  const std::string old = data().login().resultServerSessionKey();
  const std::string url = SessionEnd::logoutURL(data());
  loginToDemo();
  // With equal keys the test could not tell which session the request names.
  ASSERT_NE(data().login().resultServerSessionKey(), old);
  server.clearLog();
  SessionEnd::sendLogoutRequest(url);
  ASSERT_TRUE(nimbra::test::waitFor(done));
  const auto sent = server.requestsTo("client.do", "logout");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].paramOr("sessionkey"), old);
  EXPECT_TRUE(server.demo().session(data().login().resultServerSessionKey()));
}

TEST_F(LogoutTest, AnExpiredSessionIsNotRenewedJustToEndIt) {
  const std::string key = data().login().resultServerSessionKey();
  // Only the server forgets the session; the client still holds its key and sends it. A refused
  // logout must not set off a silent re-login, so one logout and no login are expected.
  ASSERT_TRUE(server.demo().closeSession(key));
  // Removes the login made in SetUp from the log, which would otherwise be counted below.
  server.clearLog();
  logOut();
  ASSERT_TRUE(nimbra::test::waitFor(done));
  EXPECT_EQ(server.requestsTo("client.do", "logout").size(), 1u);
  EXPECT_TRUE(server.requestsTo("client.do", "login").empty());
}

TEST_F(LogoutTest, TheRequestHelperStartsAfreshForTheLoginScreen) {
  int heard = 0;
  auto listening = nimbra::PersonLists::sharedInstance()->observeListChanges([&heard](nimbra::PersonLists::ListChange) { ++heard; });
  const auto before = NetAccess::sharedNetAccess().egoPrivateCache();
  SessionEnd::beginLogout(data());
  // A screen of the session that ended hears nothing of the lists after it.
  nimbra::PersonLists::sharedInstance()->getOrgArraAndPersonArrayFromCache(false);
  // The count of 0 means something only once the background jobs have finished, as a late one
  // could still report a change.
  ASSERT_TRUE(NetAccess::sharedNetAccess().waitForJobs());
  EXPECT_EQ(heard, 0);
  EXPECT_NE(NetAccess::sharedNetAccess().egoPrivateCache(), before);
  EXPECT_EQ(data().flow().type(), SessionEnd::kLoggedOutType);
}

// ---------------------------------------------------------------------------
// The schedule's side panel on the window's root drawer

TEST(LogoutPanelTest, RootDrawersRightPanelGoesOnlyWhileTheMainScreenIsShown) {
  auto centre = std::make_shared<platform::ViewController>();
  auto panel = std::make_shared<platform::ViewController>();
  auto drawer = platform::DrawerController::make(centre, nullptr, panel);
  auto window = platform::Window::make();
  window->setRootViewController(drawer);
  window->makeKeyAndVisible();
  (void)panel->view();

  // The main screen's view in another centre, not in the window.
  auto hub = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568));
  // The drawer is looked for through the window that the given view sits in; this view is in none
  // yet, so the panel stays.
  SessionEnd::detachRootRightPanel(*hub);
  EXPECT_EQ(drawer->rightDrawerViewController(), panel);

  // Shown: the panel goes.
  centre->view()->addSubview(hub);
  SessionEnd::detachRootRightPanel(*hub);
  // All three links must be gone: the drawer's hold on the panel, the panel's parent and its
  // view's place in the hierarchy.
  EXPECT_FALSE(drawer->rightDrawerViewController());
  EXPECT_FALSE(panel->parentViewController());
  EXPECT_FALSE(panel->view()->superview());
  // Nothing left to take: nothing happens.
  SessionEnd::detachRootRightPanel(*hub);

  // A window whose root is no drawer.
  auto plain = platform::Window::make();
  plain->setRootViewController(std::make_shared<platform::ViewController>());
  plain->rootViewController()->view()->addSubview(hub);
  // There is no drawer to take a panel from here, and the call only has to return without failing.
  SessionEnd::detachRootRightPanel(*hub);
}

}  // namespace logouttest
