// The login road against the demo server on loopback, driven by taps and
// typing: the address taken apart, the configuration and the login
// request, the hand-over to the home, the failures and what a logout
// leaves behind.
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "platform/base/BackgroundWriter.h"
#include "platform/net/CertificatePins.h"
#include "platform/net/Charset.h"
#include "platform/net/HttpClient.h"

#include "tests/shell_login/LoginFixture.h"
#include "tests/support/MappedLibraries.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/ProgramAgain.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Value;

class LoginRoadTest : public LoginFixture {
 protected:
  // Id, password and address typed, then the login button tapped with the
  // keyboard still up.
  void typeAndLogin(const std::string& id, const std::string& password) {
    type(login->loginId(), id);
    type(login->password(), password);
    type(login->serverUrl(), address());
    driver.tap(login->loginBtn());
  }
};

// ---------------------------------------------------------------------------
// The typed address

TEST(ServerAddressTest, TypedAddressesTakenApart) {
  struct Row {
    const char* typed;
    ServerAddress want;
  };
  const Row rows[] = {
      {"HTTPS://H:8443/oa/", {"https", "H", "8443", "oa"}},
      {"H", {"http", "H", "", ""}},
      {"H/oa", {"http", "H", "", "oa"}},
      {"http://H:80/a/b", {"http", "H", "80/a", "b"}},
      {"H/ ", {"http", "H", "", ""}},
      {":8080", {"http", "", "8080", ""}},
      {"https://", {"https", "", "", ""}},
      // The trailing "/" goes before the blank, which leaves an empty path.
      {"H:80/ ", {"http", "H", "80", ""}},
      {"hTtPs://H", {"https", "H", "", ""}},
      // Another scheme is not one: it stays part of the text.
      {"ftp://H", {"http", "ftp", "/", "H"}},
      // A ":" inside the context path: host and port before the first "/".
      {"H/a:b", {"http", "H", "", "a:b"}},
      {"H:81/a:b/c:d", {"http", "H", "81", "a:b/c:d"}},
      // A blank before the address is not taken away, and hides the scheme.
      {" H:81", {"http", " H", "81", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(LoginView::parseServerAddress(row.typed), row.want);
  }
}

TEST_F(LoginRoadTest, AnEmptyAddressKeepsTheEarlierServer) {
  pointAt(data(), server);
  data().settings().setServerContext("oa");
  show();
  // The form shows the earlier server; the user clears it.
  EXPECT_EQ(login->serverUrl()->text(), "http://" + address() + "/oa");
  login->serverUrl()->setText("");
  login->doSave();
  EXPECT_FALSE(login->isNeedLoadServerConfig());
  EXPECT_EQ(data().settings().serverIP(), "127.0.0.1");
  EXPECT_EQ(data().settings().serverContext(), "oa");

  login->serverUrl()->setText("https://other:8443/x");
  login->doSave();
  EXPECT_TRUE(login->isNeedLoadServerConfig());
  EXPECT_EQ(data().settings().serverID(), "0");
  EXPECT_EQ(data().settings().serverName(), "custom");
  EXPECT_EQ(data().settings().serverAddress(), "https://other:8443/x");
}

// ---------------------------------------------------------------------------
// The whole road

TEST_F(LoginRoadTest, TypedAccountLogsInAndHandsOverToTheHome) {
  show();
  const auto observersBefore = platform::NotificationCenter::defaultCenter().observerCount(
      platform::kKeyboardWillShowNotification);
  typeAndLogin("demo", "demo");
  ASSERT_TRUE(idle());

  // One configuration, then one login with its fifteen parameters in order.
  ASSERT_EQ(configRequests().size(), 1u);
  const auto logins = loginRequests();
  ASSERT_EQ(logins.size(), 1u);
  std::vector<std::string> names;
  for (const auto& [name, value] : logins[0].query) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"method", "loginid", "password", "udid", "token", "language",
                                             "country", "isneedmoulds", "clienttype", "clientver", "clientos",
                                             "clientosver", "authcode", "dynapass", "tokenpass"}));
  EXPECT_EQ(logins[0].paramOr("loginid"), "demo");
  EXPECT_EQ(logins[0].paramOr("password"), "demo");
  const auto configAt = server.requests();
  size_t configIndex = 0, loginIndex = 0;
  for (size_t i = 0; i < configAt.size(); ++i) {
    if (configAt[i].paramOr("method") == "getconfig") configIndex = i;
    if (configAt[i].paramOr("method") == "login") loginIndex = i;
  }
  EXPECT_LT(configIndex, loginIndex);

  // The raw reply is kept, the server settings saved with the account.
  const auto stored = defaults().stringForKey(Session::kDefaultsJsonString);
  ASSERT_TRUE(stored);
  EXPECT_EQ(platform::parseJson(*stored)["sessionkey"], data().login().resultServerSessionKey());
  EXPECT_FALSE(data().login().resultServerSessionKey().empty());
  const auto saved = Session::savedServers();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].serverPort, std::to_string(server.port()));
  EXPECT_EQ(saved[0].loginID, "demo");
  EXPECT_EQ(saved[0].loginPassword, "demo");

  // The stack is [login screen, container]; the container is the session's
  // drawer and got both panels before its view loaded.
  ASSERT_TRUE(handedOver());
  EXPECT_EQ(nav->viewControllers()[0], login);
  auto slider = std::dynamic_pointer_cast<RecordingDrawer>(nav->viewControllers()[1]);
  ASSERT_TRUE(slider);
  EXPECT_EQ(services::Registry::get<services::SideDrawer>(), slider);
  EXPECT_TRUE(slider->left && slider->right);
  EXPECT_TRUE(slider->leftSetBeforeLoad);
  EXPECT_TRUE(slider->rightSetBeforeLoad);
  EXPECT_TRUE(NetAccess::sharedNetAccess().egoPrivateCache());

  // The screen hears nothing any more: the account list and the keyboard
  // go to the home now.
  auto& center = platform::NotificationCenter::defaultCenter();
  EXPECT_EQ(center.observerCount("updateLoginAccount"), 0u);
  EXPECT_EQ(center.observerCount("hideLoginAccount"), 0u);
  EXPECT_EQ(center.observerCount(platform::kKeyboardWillShowNotification), observersBefore - 1);
  EXPECT_FALSE(login->isLoadingShown());
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  // The screen has left the window: the flag is down for its next appearance.
  EXPECT_EQ(login->loginBtnActivedFlag(), "0");
}

// The home opens the session's databases in the item that takes the login's
// answer. SQLite, opened by the first database, is loaded aside while the
// login is on its way, so that item does not spend the load on the main
// thread. In a process of its own (the test program run again), so that
// earlier cases' databases do not count.
TEST_F(LoginRoadTest, SqliteIsLoadedAsideWhileTheLoginIsOnItsWay) {
  EXPECT_EQ(runInAProcessOfItsOwn("LoginRoadTest.DISABLED_SqliteWhileTheLoginIsHeld", {{"NIMBRA_LOGIN_CHILD", "1"}}),
            0);
}

TEST_F(LoginRoadTest, DISABLED_SqliteWhileTheLoginIsHeld) {
  if (!std::getenv("NIMBRA_LOGIN_CHILD")) GTEST_SKIP() << "run by SqliteIsLoadedAsideWhileTheLoginIsOnItsWay only";
  nettest::Gate answer(kHangGuard);
  server.onMethod("login", [&, wait = answer.waiter()](const RecordedRequest& request) {
    wait();
    return server.demo().handle(request);
  });
  show();
  ASSERT_FALSE(isLibraryMapped("libsqlite3")) << "loaded before the login";
  typeAndLogin("demo", "demo");
  // Held at the server: no answer has come, and SQLite is loaded.
  EXPECT_TRUE(waitFor([] { return isLibraryMapped("libsqlite3"); }));
  EXPECT_FALSE(handedOver());
  answer.open();
  ASSERT_TRUE(idle());
  EXPECT_TRUE(handedOver());
}

TEST_F(LoginRoadTest, FirstLaunchIsMarkedOnlyWhenTheHomeIsShown) {
  ASSERT_TRUE(defaults().setString("YES", "firstLaunched"));
  unregisterFakeHome();
  show();
  typeAndLogin("demo", "demo");
  ASSERT_TRUE(idle());
  // Without a home the session stays and so does the screen.
  EXPECT_FALSE(data().login().resultServerSessionKey().empty());
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_FALSE(defaults().stringForKey("everLaunched"));
  EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount("updateLoginAccount"), 1u);

  registerFakeHome();
  driver.tap(login->loginBtn());
  ASSERT_TRUE(idle());
  EXPECT_TRUE(handedOver());
  EXPECT_EQ(defaults().stringForKey("everLaunched").value_or(""), "YES");
}

// A server of a later generation is one of version 4 and up: "10.1" is no
// older server, whatever its text compares as.
TEST_F(LoginRoadTest, ServerTypeFollowsTheVersionNumber) {
  struct Row {
    const char* version;
    const char* type;
  };
  for (const Row& row : {Row{"10.1", "4"}, Row{"4.5", "4"}, Row{"3.9", "3"}}) {
    SCOPED_TRACE(row.version);
    unregisterFakeHome();  // stay on the form for the next row
    const std::string version = row.version;
    server.onMethod("getconfig", [version](const RecordedRequest&) {
      return Reply::json(Value{{"config", {{"version", version}, {"footext", "foot"}}}});
    });
    if (!login) show();
    if (login->serverUrl()->text().empty()) type(login->serverUrl(), address());
    login->loginId()->setText("demo");
    login->password()->setText("demo");
    driver.tap(login->loginBtn());
    ASSERT_TRUE(idle());
    EXPECT_EQ(defaults().stringForKey(Session::kDefaultsServerType).value_or(""), row.type);
    EXPECT_EQ(defaults().stringForKey(Session::kDefaultsServerVersion).value_or(""), version);
  }
}

// ---------------------------------------------------------------------------
// Failures: each says what went wrong, takes the overlay away and keeps the
// typed values and the screen.

TEST_F(LoginRoadTest, RefusedAndFailedLoginsSayWhy) {
  struct Row {
    const char* name;
    std::function<void(TestServer&)> script;
    std::string title;    // "" for no alert at all
    std::string message;  // of the alert
  };
  const std::vector<Row> rows = {
      {"wrong password", nullptr, tr("Login failure"), "登录名或密码错误"},
      {"refusal without text",
       [](TestServer& s) { s.onMethod("login", [](const RecordedRequest&) { return Reply::json(Value{{"errorno", "101"}}); }); },
       tr("Login failure"), tr("FailureLoginServer")},
      {"not JSON",
       [](TestServer& s) { s.onMethod("login", [](const RecordedRequest&) { return Reply::text("<html>busy</html>"); }); },
       tr("Login failure"), tr("FailureLoginServer")},
      {"a JSON list",
       [](TestServer& s) { s.onMethod("login", [](const RecordedRequest&) { return Reply::text("[1,2]"); }); },
       tr("Login failure"), tr("FailureLoginServer")},
      {"session key null",
       [](TestServer& s) {
         s.onMethod("login", [](const RecordedRequest&) { return Reply::json(Value{{"sessionkey", nullptr}}); });
       },
       tr("Login failure"), tr("FailureLoginServer")},
      // "005" means nothing to a login: an ordinary refusal.
      {"005", [](TestServer& s) { s.onMethod("login", [](const RecordedRequest&) { return Reply::error("expired", "005"); }); },
       tr("Login failure"), "expired"},
      {"no connection to the login",
       [](TestServer& s) {
         s.onMethod("login", [](const RecordedRequest&) {
           Reply r = Reply::json(Value::object());
           r.failure = Reply::Failure::CloseConnection;
           return r;
         });
       },
       // Cut short after its headers: a reply that could not be read.
       tr("Failedserver"), tr("FailureBadReply")},
  };
  unregisterFakeHome();
  show();
  type(login->serverUrl(), address());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server.clearScripts();
    if (row.script) row.script(server);
    login->loginId()->setText("demo");
    login->password()->setText(row.script ? "demo" : "wrong");
    const size_t alertsBefore = platform::AlertView::shownMessages().size();
    driver.tap(login->loginBtn());
    ASSERT_TRUE(idle());
    settle();
    EXPECT_FALSE(login->isLoadingShown());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(data().login().resultServerSessionKey().empty());
    EXPECT_EQ(login->loginId()->text(), "demo");
    EXPECT_EQ(login->serverUrl()->text(), "http://" + address());
    ASSERT_EQ(platform::AlertView::shownMessages().size(), alertsBefore + 1);
    EXPECT_EQ(topAlert(), std::make_pair(row.title, row.message));
    platform::AlertView::topAlert()->pressButton(0);
  }
}

TEST_F(LoginRoadTest, NoServerAtTheAddressSaysSo) {
  show();
  // A port nothing listens on any more.
  const std::string dead = "127.0.0.1:" + std::to_string(server.port());
  server.stop();
  type(login->loginId(), "demo");
  type(login->password(), "demo");
  type(login->serverUrl(), dead);
  driver.tap(login->loginBtn());
  ASSERT_TRUE(idle());
  settle();
  EXPECT_EQ(topAlert(), std::make_pair(tr("Failedserver"), tr("CheckConnection")));
  EXPECT_FALSE(login->isLoadingShown());
  EXPECT_EQ(login->loginBtnActivedFlag(), "1");
  EXPECT_EQ(login->password()->text(), "demo");
}

// A user who cannot log in is told why: nothing listens at the address,
// nothing answers in time, the certificate changed since the first contact,
// or what the server itself said. Four reasons, four messages.
TEST_F(LoginRoadTest, EachFailureOfTheLoginIsToldInItsOwnWords) {
  show();
  type(login->serverUrl(), address());
  std::vector<std::string> messages;
  auto tapLogin = [&](const std::string& typed, const std::string& password) {
    login->loginId()->setText("demo");
    login->password()->setText(password);
    login->serverUrl()->setText(typed);
    driver.tap(login->loginBtn());
    EXPECT_TRUE(idle());
    settle();
    EXPECT_FALSE(login->isLoadingShown());
    EXPECT_FALSE(handedOver());
    const auto alert = topAlert();
    if (auto top = platform::AlertView::topAlert()) top->pressButton(0);
    messages.push_back(alert.second);
    return alert;
  };

  // The server's own words for a refused login.
  EXPECT_EQ(tapLogin(address(), "wrong"), std::make_pair(tr("Login failure"), std::string("登录名或密码错误")));

  // A server that never answers: the request's time-out (one second here).
  server.onMethod("getconfig", [](const RecordedRequest&) {
    Reply r = Reply::json(Value::object());
    r.delay = 3;
    return r;
  });
  const std::string timeOut = data().settings().serverTimeOut();
  data().settings().setServerTimeOut("1");
  EXPECT_EQ(tapLogin(address(), "demo"), std::make_pair(tr("Failedserver"), tr("FailureTimedOut")));
  server.clearScripts();
  // The cases below must fail for their own reason, not for a TLS
  // handshake slower than a second on a loaded machine.
  data().settings().setServerTimeOut(timeOut);

  // A certificate other than the one met at the first contact.
  TestServerOptions tls;
  tls.tls = true;
  {
    TestServer first(tls);
    pointAt(data(), first);
    data().settings().setServerProtocol("https");  // the configured server is trusted at first contact
    std::optional<platform::HttpResponse> pinned;
    platform::HttpClient::shared().start(data().requestWithURL(data().getBaseServerURL() + "client.do?method=getconfig"),
                                         [&](const platform::HttpRequest&, const platform::HttpResponse& r) { pinned = r; });
    ASSERT_TRUE(waitFor([&] { return pinned.has_value(); }));
    ASSERT_TRUE(pinned->ok());
    tls.port = first.port();  // pins are kept per host and port
  }
  TestServer changed(tls);  // the same host and port, another certificate
  const auto certificate = tapLogin("https://127.0.0.1:" + std::to_string(changed.port()), "demo");
  EXPECT_EQ(certificate.first, tr("Failedserver"));
  EXPECT_NE(certificate.second.find("127.0.0.1"), std::string::npos) << certificate.second;
  (void)platform::cert_pins::forget("127.0.0.1", changed.port());

  // A port nothing listens on.
  const int dead = changed.port();
  changed.stop();
  EXPECT_EQ(tapLogin("127.0.0.1:" + std::to_string(dead), "demo"), std::make_pair(tr("Failedserver"), tr("CheckConnection")));

  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(std::unique(messages.begin(), messages.end()), messages.end()) << "four reasons, four messages";
}

TEST_F(LoginRoadTest, ACancelledLoginShowsNoAlert) {
  show();
  type(login->loginId(), "demo");
  type(login->password(), "demo");
  type(login->serverUrl(), address());
  server.onMethod("login", [](const RecordedRequest&) {
    Reply r = Reply::json(Value{{"sessionkey", "late"}});
    r.delay = 2;
    return r;
  });
  driver.tap(login->loginBtn());
  ASSERT_TRUE(waitFor([&] { return loginRequests().size() == 1; }));
  ASSERT_TRUE(login->isLoadingShown());
  data().stopOperation();
  ASSERT_TRUE(idle());
  settle();
  EXPECT_TRUE(platform::AlertView::shownMessages().empty());
  EXPECT_FALSE(login->isLoadingShown());
  EXPECT_FALSE(handedOver());
}

TEST_F(LoginRoadTest, MissingServerIdOrPasswordIsNamed) {
  struct Row {
    const char* protocol;
    const char* id;
    const char* password;
    const char* message;
  };
  show();
  for (const Row& row : {Row{"", "demo", "demo", "holdServer"}, Row{"http", "", "demo", "holdID"},
                         Row{"http", "demo", "", "holdPassword"}}) {
    SCOPED_TRACE(row.message);
    pointAt(data(), server);
    data().settings().setServerProtocol(row.protocol);
    data().login().setLoginID(row.id);
    data().login().setLoginPassword(row.password);
    // As the challenge dialogs and the configuration reply call it.
    login->doLogin();
    platform::MainLoop::shared().drainMain();
    EXPECT_EQ(topAlert(), std::make_pair(tr("Error"), tr(row.message)));
    EXPECT_FALSE(login->isLoadingShown());
    EXPECT_FALSE(login->isLoginBtnPressed());
    platform::AlertView::topAlert()->pressButton(0);
  }
  EXPECT_TRUE(loginRequests().empty());

  // Through the form: the configuration comes, the login is refused.
  type(login->serverUrl(), address());
  login->loginId()->setText("demo");
  login->password()->setText("");
  driver.tap(login->loginBtn());
  ASSERT_TRUE(idle());
  settle();
  EXPECT_EQ(configRequests().size(), 1u);
  EXPECT_TRUE(loginRequests().empty());
  EXPECT_EQ(topAlert(), std::make_pair(tr("Error"), tr("holdPassword")));
  EXPECT_EQ(login->loginId()->text(), "demo");
  EXPECT_EQ(login->serverUrl()->text(), "http://" + address());
}

TEST_F(LoginRoadTest, APressWithoutAnyServerStaysPendingUntilTheNextPress) {
  show();
  driver.tap(login->loginBtn());
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(topAlert(), std::make_pair(tr("Failedserver"), tr("CheckConnection")));
  EXPECT_FALSE(login->isLoadingShown());
  EXPECT_TRUE(login->isLoginBtnPressed());
  platform::AlertView::topAlert()->pressButton(0);

  // Typing an address and dismissing the keyboard fetches nothing while
  // the press is pending ...
  type(login->serverUrl(), address());
  login->serverUrl()->pressReturn();
  settle();
  EXPECT_TRUE(configRequests().empty());
  EXPECT_EQ(data().settings().serverIP(), "127.0.0.1");
  // ... the next press does, and logs in.
  type(login->loginId(), "demo");
  type(login->password(), "demo");
  driver.tap(login->loginBtn());
  ASSERT_TRUE(idle());
  EXPECT_EQ(configRequests().size(), 1u);
  EXPECT_TRUE(handedOver());
}

TEST_F(LoginRoadTest, NoticesOfTheServerAndOfANewClient) {
  server.onMethod("getconfig", [](const RecordedRequest&) {
    return Reply::json(Value{{"config", {{"version", "4.60"}, {"footext", "Foot"}}}, {"error", "Down at ten tonight"}});
  });
  data().updateCheck().setResultCheckedClientName("Nimbra");
  data().updateCheck().setResultCheckedClientVersion("2.0");
  data().updateCheck().setResultCheckedClientDescription("faster");
  // The offer names where its change notes are; the notice shows the notes.
  server.on("changes.txt", [](const RecordedRequest&) {
    return Reply::bytes(platform::charset::fromUtf8("修正：登录更快", "GB18030").value_or(""), "text/plain");
  });
  data().updateCheck().setResultCheckedClientLog(server.url("update/changes.txt"));
  data().updateCheck().setResultCheckedClientURL("http://example.invalid/nimbra");
  data().settings().setClientCheckVersionPolicy("0");
  show();
  ASSERT_TRUE(waitFor([] { return !platform::AlertView::visibleAlerts().empty(); }));
  auto alerts = platform::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title, tr("UpdateVersion"));
  EXPECT_EQ(alerts[0]->message, "Nimbra 2.0 (faster)\n" + tr("Content") + ":\n修正：登录更快");
  EXPECT_EQ(alerts[0]->numberOfButtons(), 3);
  // Shown once: what it showed is forgotten.
  EXPECT_TRUE(data().updateCheck().resultCheckedClientVersion().empty());
  alerts[0]->pressButton(2);  // Never
  EXPECT_EQ(data().settings().clientCheckVersionPolicy(), "1");
  EXPECT_EQ(platform::stringOf(Session::readClientData(), Session::kKeyCheckVersionPolicy), "1");

  // The server's message comes with its configuration.
  type(login->serverUrl(), address());
  driver.tapAt(platform::Point(160, 540));
  ASSERT_TRUE(idle());
  settle();
  EXPECT_EQ(topAlert(), std::make_pair(tr("ServerInfo"), std::string("Down at ten tonight")));
  EXPECT_EQ(login->footLabel()->text(), "Foot");
  EXPECT_TRUE(data().login().resultServerMessage().empty());
}

TEST_F(LoginRoadTest, UpdateOpensTheNewClientsPage) {
  data().updateCheck().setResultCheckedClientVersion("2.0");
  data().updateCheck().setResultCheckedClientURL("http://example.invalid/nimbra");
  // Notes that cannot be had do not hold the offer back.
  data().updateCheck().setResultCheckedClientLog("file:///etc/hostname");
  show();
  ASSERT_TRUE(waitFor([] { return platform::AlertView::topAlert() != nullptr; }));
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message.substr(alert->message.rfind('\n') + 1), tr("Change log unavailable"));
  alert->pressButton(1);
  EXPECT_EQ(platform::Application::shared().openedURLs(),
            std::vector<std::string>{"http://example.invalid/nimbra"});
  EXPECT_EQ(data().settings().clientCheckVersionPolicy(), "0");
}

// ---------------------------------------------------------------------------
// Auto-login and logout

// Saved entries of two login ids, with their passwords and auto-login on.
void saveAccounts(Session& data, const TestServer& server) {
  Value list = Value::array();
  for (const char* id : {"demo", "other", "demo"}) {
    ServerSettings entry;
    entry.serverID = "0";
    entry.serverName = "custom";
    entry.serverProtocol = "http";
    entry.serverIP = "127.0.0.1";
    entry.serverPort = std::to_string(server.port());
    entry.loginID = id;
    entry.loginPassword = std::string(id) == "demo" ? "demo" : "secret";
    entry.loginRememberMe = "1";
    entry.loginAutoLogin = "1";
    entry.lastSaved = "2026-3-1";
    list.push_back(entry.toValue());
  }
  Value file = Value::object();
  file[Session::kKeyConfig] = Value{{Session::kKeyServerList, list}};
  ASSERT_TRUE(data.saveClientData(file));
}

TEST_F(LoginRoadTest, AutoLoginFiresOncePerAppearance) {
  unregisterFakeHome();  // the screen stays, to be shown again
  pointAt(data(), server);
  data().login().setLoginID("demo");
  data().login().setLoginPassword("demo");
  data().login().setLoginAutoLogin("1");
  show();
  ASSERT_TRUE(idle());
  EXPECT_EQ(loginRequests().size(), 1u);
  EXPECT_EQ(login->loginBtnActivedFlag(), "1");

  // A later configuration reply fills the form again: no second login.
  login->serverUrl()->setText(address());
  driver.tap(login->serverUrl());
  login->serverUrl()->pressReturn();
  ASSERT_TRUE(idle());
  EXPECT_EQ(configRequests().size(), 2u);
  EXPECT_EQ(loginRequests().size(), 1u);

  // Shown again: once more.
  window->setRootViewController(std::make_shared<platform::ViewController>());
  EXPECT_EQ(login->loginBtnActivedFlag(), "0");
  window->setRootViewController(nav);
  ASSERT_TRUE(idle());
  EXPECT_EQ(loginRequests().size(), 2u);
}

// The saved accounts of a server that renews sessions by itself, "demo"
// logged in with auto-login on, and what the home's logout leaves.
void loggedOut(Session& data, const TestServer& server) {
  saveAccounts(data, server);
  pointAt(data, server);
  data.config().setResultServerVersion("4.60");
  data.login().setLoginID("demo");
  data.login().setLoginPassword("demo");
  data.login().setLoginAutoLogin("1");
  data.flow().setType(111);
  data.flow().setIsLogOut(true);
}

TEST_F(LoginRoadTest, AfterALogoutThePasswordOfThatIdIsForgotten) {
  loggedOut(data(), server);
  show();
  settle();

  EXPECT_TRUE(loginRequests().empty());  // no auto-login after a logout
  EXPECT_EQ(login->password()->text(), "");
  EXPECT_EQ(login->loginId()->text(), "demo");
  EXPECT_EQ(data().flow().type(), 0);
  EXPECT_FALSE(data().flow().isForgetPassword());
  const auto saved = Session::savedServers();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].loginPassword, "");
  EXPECT_EQ(saved[1].loginPassword, "secret");
  EXPECT_EQ(saved[2].loginPassword, "");
  // The settings are written by the background writer: on disk once it
  // has done what it was handed.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  struct stat info {};
  ASSERT_EQ(::stat(Session::settingsFilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The next screen of the process still does not log in by itself.
  show();
  settle();
  EXPECT_TRUE(loginRequests().empty());
}

// What a logout tells the login screens ends with the next session: once
// the user has logged in again, a login screen later in the process keeps
// the password in memory and logs in by itself as the account says.
TEST_F(LoginRoadTest, ALoginAfterALogoutEndsWhatTheLogoutToldTheLoginScreens) {
  loggedOut(data(), server);
  show();
  settle();
  ASSERT_TRUE(loginRequests().empty());
  ASSERT_EQ(login->password()->text(), "");

  type(login->password(), "demo");
  driver.tap(login->loginBtn());
  ASSERT_TRUE(idle());
  ASSERT_TRUE(handedOver());
  ASSERT_EQ(loginRequests().size(), 1u);
  EXPECT_FALSE(data().flow().isLogOut());

  // A later login screen of this process.
  data().login().setLoginAutoLogin("1");
  show();
  ASSERT_TRUE(idle());
  EXPECT_EQ(data().login().loginPassword(), "demo");
  EXPECT_EQ(loginRequests().size(), 2u);
  EXPECT_EQ(loginRequests().back().paramOr("password"), "demo");
}

}  // namespace
}  // namespace nimbra::test
