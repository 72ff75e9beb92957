// The home's server object against the demo server, without a window: each
// call's request as it goes out, and what the caller sees on each ending;
// and the hub's model that owns the preload and configuration calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/NetAccess.h"
#include "home/hub/CodeLogin.h"
#include "home/hub/HomeServer.h"
#include "home/hub/ConfigurationRefresh.h"
#include "home/hub/QuickCreate.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using platform::Result;
using platform::Value;


// Every test starts logged in to the demo server, because the requests read the login, settings
// and configuration from data(). The member is constructed before SetUp has logged in, so it must
// read that state when a request is made, not when it is built: the cache time set inside a test
// still shows in the next preload request.
class HomeServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A fatal failure inside a called helper only returns from that helper. This wrapper makes
    // SetUp stop as well, and GoogleTest then skips the test body instead of running it without a
    // session.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
  HomeServer home{data()};
};

// Reads a rendered address back into its query parameters, so that tests compare decoded values
// and not escaped text. An address without '?' gives an empty map, and of a repeated name the last
// value stays.
std::map<std::string, std::string> paramsOf(const platform::HttpRequest& sent) {
  std::map<std::string, std::string> params;
  const auto at = sent.url.find('?');
  if (at == std::string::npos) return params;
  for (const auto& [name, value] : server::parseQuery(sent.url.substr(at + 1))) params[name] = value;
  return params;
}

TEST_F(HomeServerTest, RequestsAskTheirPageAndMarkTheSessionKeyWhereTheyHaveOne) {
  // Set before the preload is built further down, whose time to cache comes from this text: "600"
  // becomes 600 seconds.
  data().config().setResultServerCachetime("600");
  struct Case {
    const char* what;
    ServerRequest request;
    const char* path;  // the address's path, after the base
    bool sessionKey;
    std::map<std::string, std::string> params;
  };
  // The first field of the address picks the method: "1" asks getdocpages, with a pageindex, and
  // "2" asks getpage. The second and third fields travel as module and scope.
  const Case cases[] = {
      {"a list module's preload", home.preloadRequest(ModuleAddress{"1", "3", "4", {}, {}, {}}), "client.do",
       true, {{"method", "getdocpages"}, {"module", "3"}, {"scope", "4"}, {"pageindex", "1"}}},
      {"a page module's preload", home.preloadRequest(ModuleAddress{"2", "5", "6", {}, {}, {}}), "client.do",
       true, {{"method", "getpage"}, {"module", "5"}, {"scope", "6"}}},
      {"the quick-create entries", home.quickCreateRequest(), "/Nimbra/App/Init.php", false,
       {{"m", "rightNewMenus_Create"}}},
      {"a code login", home.codeLoginRequest("ab&c"), HomeServer::kCodeLoginPage, false, {{"loginkey", "ab&c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.request.carriesSessionKey(), c.sessionKey);
    // The key holds an '&' on purpose. Sent unescaped, "K&1" would split into sessionkey=K and a
    // stray parameter 1, and the comparison below would fail. The login key "ab&c" tests the same
    // for an ordinary parameter.
    const platform::HttpRequest sent = c.request.render("K&1");
    EXPECT_NE(sent.url.find(server.baseUrl() + c.path), std::string::npos) << sent.url;
    auto params = paramsOf(sent);
    // Only the listed parameters are compared, so a request may carry more. One that is missing
    // reads as empty text through operator[] and fails against its expected value.
    for (const auto& [name, value] : c.params) EXPECT_EQ(params[name], value) << name;
    if (c.sessionKey) { EXPECT_EQ(params["sessionkey"], "K&1"); }
  }
  // The preload is kept for the cache time, across launches, and never
  // read; a code login never touches the cache.
  const ServerRequest preload = home.preloadRequest(ModuleAddress{"1", "3", "4", {}, {}, {}});
  EXPECT_EQ(preload.http.secondsToCache, 600);
  EXPECT_EQ(preload.http.cacheStorage, platform::CacheStorage::Lasting);
  EXPECT_EQ(preload.http.cachePolicy, platform::kCacheNeverRead);
  EXPECT_EQ(home.codeLoginRequest("k").http.cachePolicy, platform::kCacheOff);
  // The logout keeps the key its address was made with.
  const std::string logout = data().textOf(data().getLogoutURL());
  // Rendering with another key must leave the address exactly as it was made. Were "NEW" put in,
  // the logout would name a different session from the one being ended.
  EXPECT_EQ(home.logoutRequest(logout).render("NEW").url, logout);
}

// Each row gives a label, the page and method to answer, the kind of ending, the call to start and
// the words its caller must hear. A last, optional function supplies a reply of the row's own, as
// for the 503 page.
TEST_F(HomeServerTest, EachCallEndsOnceWithWhatTheServerSaidOrWhyNot) {
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  const std::string unreachable = "network: " + wordsOf("CheckConnection");
  // This and the three launchers below share one shape, so that the table can start any call
  // alike: start it, then hand its outcome on as words. They capture `record` by value because the
  // answer arrives after the launcher has returned.
  auto preload = [this](std::function<void(std::string)> record) {
    (void)home.preloadModule(ModuleAddress{"1", "3", "4", {}, {}, {}}, [record](Result<void> r) { record(seen(r)); });
  };
  auto entries = [this](std::function<void(std::string)> record) {
    (void)home.loadQuickCreateEntries([record](Result<std::vector<QuickCreateEntry>> r) {
      // A result with a value needs a second function that puts the value into words. Here the
      // list shrinks to its length, so six entries read "ok 6 entries".
      record(seen<std::vector<QuickCreateEntry>>(
          r, [](const std::vector<QuickCreateEntry>& list) { return std::to_string(list.size()) + " entries"; }));
    });
  };
  auto codeLogin = [this](std::function<void(std::string)> record) {
    (void)home.confirmCodeLogin("QR-1", [record](Result<void> r) { record(seen(r)); });
  };
  // The address is made when the row runs, so it carries the session key of that moment.
  auto logout = [this](std::function<void(std::string)> record) {
    (void)home.logOut(data().textOf(data().getLogoutURL()), [record](Result<void> r) { record(seen(r)); });
  };
  // The page answers in plain text, and the space and line break around the 1 must not spoil a
  // confirmation. A "0" arrives with a success status too, yet has to end as an error: the body
  // decides, not the status.
  auto confirmed = [] { return server::Reply::text(" 1\n"); };
  auto declined = [] { return server::Reply::text("0"); };
  auto expired = [] { return server::DemoServer::sessionExpired(); };
  const std::string notCompleted = "server error: the server did not complete the login";
  const std::vector<EndingCase> cases = {
      {"preload", "client.do", "getdocpages", Ending::Success, preload, "ok"},
      {"preload", "client.do", "getdocpages", Ending::Refusal, preload, "server error: 没有权限"},
      {"preload", "client.do", "getdocpages", Ending::CutReply, preload, cut},
      {"preload", "client.do", "getdocpages", Ending::SessionRenewed, preload, "ok"},
      {"preload", "client.do", "getdocpages", Ending::NoAnswer, preload, unreachable},
      {"preload, an error page", "client.do", "getdocpages", Ending::Success, preload,
       "server error: " + wordsOf("FailureServerStatus"), [] { return server::Reply::withStatus(503, "<html>busy</html>"); }},
      {"quick create", "Init.php", "", Ending::Success, entries, "ok 6 entries"},
      // A page with a success status that holds no list names no entries.
      {"quick create", "Init.php", "", Ending::Refusal, entries, "ok 0 entries"},
      {"quick create, an error status", "Init.php", "", Ending::Success, entries,
       "server error: " + wordsOf("FailureServerStatus"), [] { return server::Reply::withStatus(500, "broken"); }},
      {"quick create", "Init.php", "", Ending::CutReply, entries, cut},
      {"quick create", "Init.php", "", Ending::NoAnswer, entries, unreachable},
      {"code login", "QCLoginManagerOperation.jsp", "", Ending::Success, codeLogin, "ok", confirmed},
      {"code login, declined", "QCLoginManagerOperation.jsp", "", Ending::Success, codeLogin, notCompleted, declined},
      {"code login", "QCLoginManagerOperation.jsp", "", Ending::Refusal, codeLogin, notCompleted},
      {"code login", "QCLoginManagerOperation.jsp", "", Ending::CutReply, codeLogin, cut},
      {"code login", "QCLoginManagerOperation.jsp", "", Ending::NoAnswer, codeLogin, unreachable},
      {"logout", "client.do", "logout", Ending::Success, logout, "ok"},
      {"logout", "client.do", "logout", Ending::Refusal, logout, "server error: 没有权限"},
      // An expired session is what a logout wants: never renewed.
      {"logout, the session expired", "client.do", "logout", Ending::Success, logout,
       "server error: 会话已过期,请重新登录", expired},
      {"logout", "client.do", "logout", Ending::CutReply, logout, cut},
      {"logout", "client.do", "logout", Ending::NoAnswer, logout, unreachable},
  };
  runEndings(server, cases);
  EXPECT_TRUE(server.requestsTo("client.do", "login").empty()) << "no logout or code login renewed a session";
}

// ---------------------------------------------------------------------------
// The models that own the calls

// The bar lays a button for each element of the server's list, in order:
// an element it cannot read still takes its place, without caption.
TEST(QuickCreateEntries, EachElementOfTheListIsAnEntryInItsOrder) {
  // Whole lists are compared, so number and order count as well as content. In the second case
  // three elements give three entries: the first keeps its title with an empty url, while "x" and
  // null become blank ones. An object in place of a list gives no entries, the same as an empty
  // list.
  struct Case {
    const char* name;
    const char* json;
    std::vector<QuickCreateEntry> entries;
  } cases[] = {
      {"a list", R"([{"title": "新建日程", "url": "/a"}, {"title": "请假", "url": "/b", "id": 7}])",
       {{"新建日程", "/a"}, {"请假", "/b"}}},
      {"an element that is no object", R"([{"title": "请假"}, "x", null])", {{"请假", ""}, {}, {}}},
      {"no list", R"({"error": "x"})", {}},
      {"an empty list", "[]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HomeServer::readQuickCreateEntries(Value::parse(c.json)), c.entries);
  }
}

// A failed load and an answer without a list differ. After the 500 the six entries loaded before
// are still there; the {"error": "x"} page counts as answered, so its empty result replaces them.
TEST_F(HomeServerTest, QuickCreateKeepsItsEntriesWhenTheirLoadFails) {
  hub::QuickCreate model{data()};
  // Runs one load to its end and returns the outcome as words, so the steps below read in
  // sequence.
  auto load = [&] {
    std::optional<std::string> ended;
    model.load([&](Result<void> r) { ended = seen(r); });
    EXPECT_TRUE(waitFor([&] { return ended.has_value(); }));
    return ended.value_or("");
  };
  EXPECT_EQ(load(), "ok");
  ASSERT_EQ(model.entries().size(), 6u);
  server.on("Init.php", [](const RecordedRequest&) { return server::Reply::withStatus(500, "broken"); });
  EXPECT_EQ(load(), "server error: " + wordsOf("FailureServerStatus"));
  EXPECT_EQ(model.entries().size(), 6u);
  server.on("Init.php", [](const RecordedRequest&) { return server::Reply::json(Value{{"error", "x"}}); });
  EXPECT_EQ(load(), "ok");
  EXPECT_TRUE(model.entries().empty());
}

TEST_F(HomeServerTest, ACodeLoginIsConfirmedOnceAtATimeAndNotHeardOnceItsModelIsGone) {
  // The delay keeps the first confirmation unanswered while the second is tried and the model is
  // destroyed. With an instant reply neither situation would be certain to arise.
  server.on("QCLoginManagerOperation.jsp", [](const RecordedRequest&) {
    server::Reply reply = server::Reply::text("1");
    reply.delay = 0.3;
    return reply;
  });
  int heard = 0;
  {
    // The inner scope ends this model while QR-1 is still out. Its callback, and that of the
    // refused QR-2, share one counter, so a zero after settling shows that neither ran.
    hub::CodeLogin login{data()};
    EXPECT_TRUE(login.confirm("QR-1", [&](Result<void>) { ++heard; }));
    EXPECT_NE(login.call(), 0u);
    EXPECT_FALSE(login.confirm("QR-2", [&](Result<void>) { ++heard; })) << "one confirmation at a time";
  }
  settle();
  EXPECT_EQ(heard, 0);
  hub::CodeLogin login{data()};
  std::optional<std::string> ended;
  EXPECT_TRUE(login.confirm("QR-3", [&](Result<void> r) { ended = seen(r); }));
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
  EXPECT_EQ(*ended, "ok");
  // A call number of 0 means nothing is out: it was nonzero while QR-1 waited and must return to 0
  // once QR-3 has ended.
  EXPECT_EQ(login.call(), 0u);
  // The first, cancelled request may still reach the server after the third
  // (both wait there): what was asked is compared, not the order it came in.
  std::vector<std::string> keys;
  for (const auto& r : server.requestsTo("QCLoginManagerOperation.jsp")) keys.push_back(r.paramOr("loginkey"));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "QR-3"), 1);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "QR-2"), 0) << "refused before it was sent";
}

TEST_F(HomeServerTest, TheHubReadsAnAnsweredConfigurationAndNothingAfterItsLoginEnded) {
  struct Case {
    const char* name;
    bool stop;
    bool answer;
    bool heard;
  };
  const Case cases[] = {{"answered", false, true, true}, {"no answer", false, false, false}, {"stopped", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one configuration. Without this reset the footer stored by "answered" would
    // still be there in "no answer" and "stopped", and look as if they had stored it.
    data().config().setResultServerFootText("");
    if (c.answer)
      server.onMethod("getconfig", [this](const RecordedRequest& r) {
        // The demo server's own configuration is kept and only the footer replaced, which gives
        // the test a value it can recognise in the stored configuration.
        server::Reply reply = server.demo().handle(r);
        Value json = platform::parseJson(reply.body);
        json["config"]["footext"] = "新的页脚";
        return server::Reply::json(json);
      });
    const std::string port = data().settings().serverPort();
    // Nothing listens on this port, so the request fails without reaching a server. The real port
    // is saved above and put back after the wait, since the next case needs it.
    if (!c.answer) data().settings().setServerPort(std::to_string(nettest::closedPort()));
    // The login's refresh ends by going.
    auto model = std::make_unique<hub::ConfigurationRefresh>(data());
    bool heard = false;
    model->load([&] { heard = true; });
    // Destroying the model after load() has sent the request is what "stopped" means here. The
    // server still has an answer to give, but neither the callback nor the stored configuration
    // may see it.
    if (c.stop) model.reset();
    EXPECT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    settle();
    data().settings().setServerPort(port);
    EXPECT_EQ(heard, c.heard);
    // The footer must be stored exactly when the callback was heard. For "stopped" this catches an
    // answer that is written to the configuration although nobody is told.
    EXPECT_EQ(data().config().resultServerFootText() == "新的页脚", c.heard);
  }
}

}  // namespace
}  // namespace nimbra::test
