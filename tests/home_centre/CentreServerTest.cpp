// The personal centre's server object against the demo server, without a
// window: each call's request as it goes out and what the caller sees on
// each ending; then the model that owns the calls, driven the same way.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/PersonLists.h"
#include "directory/QuelorPersonMode.h"
#include "home/centre/CentreModel.h"
#include "home/centre/CentreServer.h"
#include "server/DemoServer.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using centre::CentreModel;
using centre::CentreServer;
using centre::Position;
using centre::SignAction;
using centre::SignAnswer;
using centre::SignState;
using centre::User;
using platform::Result;
using platform::Value;

// Latitude, longitude and address are all strings, so the digits go out as written. The demo
// server repeats the address in its answer, as in "Signed in at 中关村".
const Position kZhongguancun{"39.984100", "116.307500", "中关村"};

// Runs the calls against a logged-in demo session. The static helpers build the texts that a
// failed Result is expected to read as: the kind of failure, a colon, then the words for the user.
class CentreServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A failed login ends SetUp here, before the databases are opened for a session that does not
    // exist.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    // The directory the user's record lives in, wired as at start.
    data().initDB();
    app::wireServices();
    NetAccess::sharedNetAccess().reset();
  }
  void TearDown() override {
    // Jobs still running are waited for while the base fixture stands, since its tear-down takes
    // away what they work with.
    NetAccess::sharedNetAccess().waitForJobs();
    DemoServerFixture::TearDown();
  }
  static std::string cut() { return "bad reply: " + wordsOf("FailureBadReply"); }
  static std::string unreachable() { return "network: " + wordsOf("CheckConnection"); }
  static std::string refused() { return "server error: 没有权限"; }
  // No count reads "none" and so stays apart from a number: an empty reply gives "ok none" where a
  // counted module gives "ok 120".
  static std::string count(const std::optional<long long>& n) { return n ? std::to_string(*n) : "none"; }
  CentreServer centre;
};

// ---------------------------------------------------------------------------
// Requests

TEST_F(CentreServerTest, EveryRequestGoesOutExactlyAsBeforeWithoutTheScreensHeaders) {
  // The address holds the characters that would break a query: a bare & would start a new
  // parameter and a bare # would end the query. They must go out as %26 and %23, and the space as
  // %20.
  const Position awkward{"31.2", "121.5", "A&B #1"};
  struct Case {
    const char* what;
    ServerRequest request;
    std::string target;  // after the server's address
    bool sessionKey;
  };
  // Targets are compared as whole strings, so the order of the parameters counts too: the module
  // count has its session key second, the sign and category requests have it last. Only the comma
  // inside latlng stays unescaped.
  const Case cases[] = {
      {"user", CentreServer::userRequest(), "client.do?method=getuser&sessionkey=K%261", true},
      {"sign state", CentreServer::signStateRequest(), "Nimbra/App/Init.php?m=showSign_Sign", false},
      {"sign in", CentreServer::signRequest(SignAction::In, awkward),
       "Nimbra/App/Init.php?m=signIn_Sign&latlng=31.2,121.5&addr=A%26B%20%231&sessionkey=K%261", true},
      {"sign out", CentreServer::signRequest(SignAction::Out, awkward),
       "Nimbra/App/Init.php?m=signOut_Sign&latlng=31.2,121.5&addr=A%26B%20%231&sessionkey=K%261", true},
      {"module count", CentreServer::moduleCountRequest("1", "a&b"),
       "client.do?method=getcount&sessionkey=K%261&module=1&scope=a%26b", true},
      {"own category", CentreServer::categoryCountRequest("3"),
       "client.do?method=getworkcenter&func=getCount&categoryid=3&sessionkey=K%261", true},
      {"colleague's category", CentreServer::categoryCountRequest("4", "u9"),
       "client.do?method=getworkcenter&func=getCount&categoryid=4&userid=u9&sessionkey=K%261", true},
      // The plug-in's path brings its own slash after the base's.
      {"blog count", CentreServer::blogCountRequest("u9"),
       "/mobile/plugin/11/BlogOperation.jsp?userid=u9&method=getpage&operation=getBlogCount&sessionkey=K%261", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sign state is the one request here without a key. Its target shows that render leaves
    // the key out even when it is handed one.
    EXPECT_EQ(c.request.carriesSessionKey(), c.sessionKey);
    // The key contains an & on purpose, so the key's own escaping is checked along with the other
    // values: K&1 must arrive as K%261.
    const platform::HttpRequest sent = c.request.render("K&1");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.url, server.baseUrl() + c.target);
    for (const auto& [name, value] : sent.headers) EXPECT_NE(name, "Accept-Language");
  }
}

// ---------------------------------------------------------------------------
// Endings

TEST_F(CentreServerTest, EachCallEndsOnceWithWhatTheServerSaidOrWhyNot) {
  // Each starter below begins one call and hands its ending to record as a single line of text,
  // which is what the table compares. A second ending would call record a second time.
  auto user = [this](std::function<void(std::string)> record) {
    (void)centre.loadUser([record](Result<User> r) {
      // The fields are joined by single spaces, so a missing picture leaves a space at the end, as
      // in "ok 7 王五 ".
      record(seen<User>(r, [](const User& u) { return u.id + " " + u.name + " " + u.headerpic; }));
    });
  };
  auto signState = [this](std::function<void(std::string)> record) {
    (void)centre.loadSignState([record](Result<SignState> r) {
      record(seen<SignState>(r, [](const SignState& s) {
        return std::string(s.offered ? "offered " : "not offered ") + s.signName;
      }));
    });
  };
  // The action is bound first and a starter comes back, so one lambda serves the rows for signing
  // in and for signing out.
  auto sign = [this](SignAction action) {
    return [this, action](std::function<void(std::string)> record) {
      (void)centre.sign(action, kZhongguancun, [record](Result<SignAnswer> r) {
        // The name after the slash belongs to the next sign, not to the one just made: signing in
        // answers "Sign out".
        record(seen<SignAnswer>(r, [](const SignAnswer& a) { return a.message + " / " + a.signName; }));
      });
    };
  };
  // Module 2 with scope 3 is a pair for which the demo server answers 120.
  auto moduleCount = [this](std::function<void(std::string)> record) {
    (void)centre.loadModuleCount("2", "3", [record](Result<std::optional<long long>> r) {
      record(seen<std::optional<long long>>(r, count));
    });
  };
  // An empty user id asks for the user's own count, 12 in the demo data, and "2" asks for that
  // colleague's, 7. The two numbers differ, so a lost userid would show.
  auto categoryCount = [this](std::string userId) {
    return [this, userId](std::function<void(std::string)> record) {
      (void)centre.loadCategoryCount("1", userId, [record](Result<std::string> r) {
        // The brackets make an empty text visible: a count the server does not keep reads "ok []".
        record(seen<std::string>(r, [](const std::string& t) { return "[" + t + "]"; }));
      });
    };
  };
  auto blogCount = [this](std::function<void(std::string)> record) {
    (void)centre.loadBlogCount("1", [record](Result<std::string> r) {
      record(seen<std::string>(r, [](const std::string& t) { return "[" + t + "]"; }));
    });
  };
  // The value is copied into the returned function, because the reply is built only when the
  // server is asked, long after this expression has ended.
  auto json = [](Value v) { return [v] { return server::Reply::json(v); }; };
  auto expired = [] { return server::DemoServer::sessionExpired(); };
  const std::string unreadable = cut();
  // A row names the call, its path and method, the ending to stage, the starter and the expected
  // line; a last element replaces the demo server's own reply. The order of the sign rows matters,
  // as they share the server's state: the first sign-in succeeds, the renewed session signs in
  // afresh, and only then can "sign in again" be refused as already done.
  const std::vector<EndingCase> cases = {
      {"user", "client.do", "getuser", Ending::Success, user, "ok 1 张三 /avatars/1.png"},
      {"user", "client.do", "getuser", Ending::Refusal, user, refused()},
      {"user", "client.do", "getuser", Ending::CutReply, user, cut()},
      {"user", "client.do", "getuser", Ending::SessionRenewed, user, "ok 1 张三 /avatars/1.png"},
      {"user", "client.do", "getuser", Ending::NoAnswer, user, unreachable()},
      // The id names the user's folders: an answer without one is no answer.
      {"user without an id", "client.do", "getuser", Ending::Success, user, unreadable, json(Value{{"name", "赵六"}})},
      {"user, a list", "client.do", "getuser", Ending::Success, user, unreadable,
       json(Value::array({Value{{"id", "9"}}}))},
      {"user, a whole number id", "client.do", "getuser", Ending::Success, user, "ok 7 王五 ",
       json(Value{{"id", 7}, {"name", "王五"}})},

      {"sign state", "Init.php", "", Ending::Success, signState, "ok offered Sign in"},
      {"sign state", "Init.php", "", Ending::Refusal, signState, refused()},
      {"sign state", "Init.php", "", Ending::CutReply, signState, cut()},
      {"sign state", "Init.php", "", Ending::NoAnswer, signState, unreachable()},
      {"sign state, a number", "Init.php", "", Ending::Success, signState, "ok offered 签退",
       json(Value{{"isEnableCheckin", 1}, {"signName", "签退"}})},
      {"sign state, not offered", "Init.php", "", Ending::Success, signState, "ok not offered 上班打卡",
       json(Value{{"signName", "上班打卡"}})},
      // The page carries no session key: a new key cannot help it.
      {"sign state, expired", "Init.php", "", Ending::Success, signState,
       "server error: 会话已过期,请重新登录", expired},

      {"sign in", "Init.php", "", Ending::Success, sign(SignAction::In), "ok Signed in at 中关村 / Sign out"},
      {"sign", "Init.php", "", Ending::Refusal, sign(SignAction::Out), refused()},
      {"sign", "Init.php", "", Ending::CutReply, sign(SignAction::Out), cut()},
      // The renewed session has not signed in yet.
      {"sign in", "Init.php", "", Ending::SessionRenewed, sign(SignAction::In), "ok Signed in at 中关村 / Sign out"},
      {"sign", "Init.php", "", Ending::NoAnswer, sign(SignAction::Out), unreachable()},
      // The server's refusal in its own words, or in ours when it gave none.
      {"sign in again", "Init.php", "", Ending::Success, sign(SignAction::In),
       "server error: You have signed in already"},
      {"sign refused without words", "Init.php", "", Ending::Success, sign(SignAction::In),
       "server error: " + wordsOf("FailureServerStatus"), json(Value{{"result", "fail"}})},
      {"sign, a list", "Init.php", "", Ending::Success, sign(SignAction::In), unreadable,
       json(Value::array({Value{{"result", "success"}}}))},

      {"module count", "client.do", "getcount", Ending::Success, moduleCount, "ok 120"},
      {"module count", "client.do", "getcount", Ending::Refusal, moduleCount, refused()},
      {"module count", "client.do", "getcount", Ending::CutReply, moduleCount, cut()},
      {"module count", "client.do", "getcount", Ending::SessionRenewed, moduleCount, "ok 120"},
      {"module count", "client.do", "getcount", Ending::NoAnswer, moduleCount, unreachable()},
      {"module count, none", "client.do", "getcount", Ending::Success, moduleCount, "ok none",
       json(Value::object())},

      {"own count", "client.do", "getworkcenter", Ending::Success, categoryCount(""), "ok [12]"},
      {"colleague's count", "client.do", "getworkcenter", Ending::Success, categoryCount("2"), "ok [7]"},
      {"count", "client.do", "getworkcenter", Ending::Refusal, categoryCount(""), refused()},
      {"count", "client.do", "getworkcenter", Ending::CutReply, categoryCount("2"), cut()},
      {"count", "client.do", "getworkcenter", Ending::SessionRenewed, categoryCount("2"), "ok [7]"},
      {"count", "client.do", "getworkcenter", Ending::NoAnswer, categoryCount(""), unreachable()},
      {"a colleague's count the server does not keep", "client.do", "getworkcenter", Ending::Success,
       categoryCount("2"), "ok []", json(Value::object())},

      {"blog count", "BlogOperation.jsp", "getpage", Ending::Success, blogCount, "ok [3]"},
      {"blog count", "BlogOperation.jsp", "getpage", Ending::Refusal, blogCount, refused()},
      {"blog count", "BlogOperation.jsp", "getpage", Ending::CutReply, blogCount, cut()},
      {"blog count", "BlogOperation.jsp", "getpage", Ending::SessionRenewed, blogCount, "ok [3]"},
      {"blog count", "BlogOperation.jsp", "getpage", Ending::NoAnswer, blogCount, unreachable()},
      // The micro-blog count reads its own key.
      {"blog count, another key", "BlogOperation.jsp", "getpage", Ending::Success, blogCount, "ok []",
       json(Value{{"count", "9"}})},
  };
  runEndings(server, cases);
}

// An input the call refuses still ends through the callback, so a caller has one place to handle
// every ending.
TEST_F(CentreServerTest, AnEmptyCategoryIsRefusedWithoutARequest) {
  server.clearLog();
  std::optional<std::string> ended;
  // The return value is 0 because no request was started for it to stand for.
  EXPECT_EQ(centre.loadCategoryCount("", "u9",
                                     [&](Result<std::string> r) {
                                       ended = seen<std::string>(r, [](const std::string& t) { return t; });
                                     }),
            0u);
  // The callback must come later from the main loop. A caller may still be storing the returned
  // value or setting up its own state when the call returns.
  EXPECT_FALSE(ended) << "ended inside the call";
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
  EXPECT_EQ(*ended, "refused input: no work-centre category to count");
  EXPECT_TRUE(server.requestsTo("client.do", "getworkcenter").empty());
}

// Servers send the count as text or as a number, and both are accepted. Anything that is not
// entirely a whole number of at least 1 gives no count, so a zero shows nothing rather than "0".
TEST_F(CentreServerTest, AModulesUnreadCountIsAWholeNumberFromOne) {
  struct Case {
    Value unread;
    std::optional<long long> count;
  };
  // 4294967297 is one more than 32 bits can hold times one, so a narrower type would turn it into
  // 1. 3.0 passes as whole while 2.5 does not. 18446744073709551615 is beyond long long and would
  // become -1 in a plain cast. "5 new" fails although it starts with a digit, and true does not
  // count as 1.
  const Case cases[] = {{"120", 120}, {"99", 99}, {5, 5}, {3.0, 3}, {4294967297LL, 4294967297LL},
                        {"0", std::nullopt}, {"", std::nullopt}, {nullptr, std::nullopt}, {"abc", std::nullopt},
                        {1e300, std::nullopt}, {"1e300", std::nullopt},
                        {Value(18446744073709551615ULL), std::nullopt}, {-3, std::nullopt}, {"-3", std::nullopt},
                        {2.5, std::nullopt}, {"5 new", std::nullopt}, {true, std::nullopt},
                        {Value{{"n", 5}}, std::nullopt}, {Value::array({5}), std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(CentreServer::unreadOf(c.unread), c.count) << c.unread.dump();
}

// Several calls meet an expired session at once: one re-login, each call
// replayed once with the new key and ended once, and the server's push
// badge cleared once for the recovery.
TEST_F(CentreServerTest, CallsThatMeetAnExpiredSessionShareOneReloginAndClearThePushBadgeOnce) {
  // The key is read before the server closes the session, since the re-login puts a new one in its
  // place.
  const std::string oldKey = data().login().resultServerSessionKey();
  ASSERT_TRUE(server.demo().closeSession(oldKey));
  // The real answer is kept and only a re-login is held back by 0.3 seconds. That gives all three
  // calls time to meet the expired session while the one re-login is still out.
  server.onMethod("login", [this](const RecordedRequest& r) {
    server::Reply reply = server.demo().handle(r);
    if (r.paramOr("relogin") == "1") reply.delay = 0.3;  // the calls wait for it
    return reply;
  });
  // Counting starts before the calls do, so a badge clear that comes early is not missed.
  const auto clears = countPushBadgeClears(server);
  server.clearLog();
  std::vector<std::string> ended;
  (void)centre.loadUser([&](Result<User> r) { ended.push_back("user " + seen<User>(r, [](const User& u) { return u.id; })); });
  (void)centre.loadCategoryCount("1", "", [&](Result<std::string> r) {
    ended.push_back("count " + seen<std::string>(r, [](const std::string& t) { return t; }));
  });
  (void)centre.loadModuleCount("1", "1", [&](Result<std::optional<long long>> r) {
    ended.push_back("module " + seen<std::optional<long long>>(r, count));
  });
  // Three endings alone would not show that the work is over; a replay could still be out, so the
  // pending count must reach zero as well.
  ASSERT_TRUE(waitFor([&] { return ended.size() == 3 && ServerCall::shared().pending() == 0; }));
  // The badge clear is a request of its own and may arrive after the calls have ended. Settling
  // afterwards leaves time for a wrong second one to be counted.
  ASSERT_TRUE(waitFor([&] { return *clears > 0; }));
  settle();
  // The three answers may come back in any order, so they are sorted before the comparison.
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<std::string>{"count ok 12", "module ok 3", "user ok 1"}));
  EXPECT_EQ(server.requestsTo("client.do", "login").size(), 1u);
  EXPECT_EQ(*clears, 1);
  const std::string newKey = data().login().resultServerSessionKey();
  // Were both keys the same, the checks below could not tell a replay with the new key from one
  // with the old.
  ASSERT_NE(newKey, oldKey);
  for (const char* method : {"getuser", "getworkcenter", "getcount"}) {
    SCOPED_TRACE(method);
    const auto asked = server.requestsTo("client.do", method);
    // Exactly two requests for each method: the first was turned away with the old key, the second
    // is its replay with the new one.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].paramOr("sessionkey"), oldKey);
    EXPECT_EQ(asked[1].paramOr("sessionkey"), newKey);
  }
}

// ---------------------------------------------------------------------------
// The model

class CentreModelTest : public CentreServerTest {
 protected:
  // Every callback of the model appends one line to heard, so a test compares what reached the
  // screen's side, and how often, as a plain list of strings.
  void SetUp() override {
    CentreServerTest::SetUp();
    model = std::make_unique<CentreModel>();
    model->onUser = [this](const Result<void>& r) { heard.push_back("user " + seen(r)); };
    model->onSignState = [this] {
      // The callback brings no value, so the state is read from the model, which must have stored
      // it before calling.
      const auto& s = model->signState();
      heard.push_back(std::string("state ") + (s->offered ? "offered " : "not offered ") + s->signName);
    };
    model->onSigned = [this](const Result<SignAnswer>& r) {
      heard.push_back("signed " + seen<SignAnswer>(r, [](const SignAnswer& a) { return a.signName; }));
    };
    model->onCount = [this](const std::string& category, const Result<std::string>& text) {
      // The category is part of the line because several counts are out at once, for example
      // "count 1=ok 12".
      heard.push_back("count " + category + "=" + seen<std::string>(text, [](const std::string& t) { return t; }));
    };
    // A badge is told apart by the module entry it was asked for, which the model hands back with
    // the count.
    model->onBadge = [this](const Value& module, const Result<std::optional<long long>>& unread) {
      heard.push_back("badge " + platform::stringOf(module, "module") + "=" +
                      seen<std::optional<long long>>(unread, count));
    };
  }
  bool quiet() {
    // No pending call comes first and a quiet server second; if the first wait times out, the
    // second is skipped and the result is false.
    return waitFor([] { return ServerCall::shared().pending() == 0; }) && waitUntilQuiet();
  }
  // Held by pointer so that a test can destroy the model while its calls are still out.
  std::unique_ptr<CentreModel> model;
  std::vector<std::string> heard;
};

TEST_F(CentreModelTest, TheUsersDetailsBecomeTheClientsUserAndAFailureKeepsItAndSaysWhy) {
  // The login has already filled these in. Emptying them means that the id and name checked at the
  // end can only have come from loadUser.
  data().login().setResultServerCurrentId("");
  data().login().setResultServerCurrentName("");
  auto load = [this](std::function<void(std::string)> record) {
    // Each row puts its own record in place of the callback from SetUp, so an ending is credited
    // to the row that caused it.
    model->onUser = [record](const Result<void>& r) { record(seen(r)); };
    model->loadUser();
  };
  runEndings(server, {
                         {"user", "client.do", "getuser", Ending::Success, load, "ok"},
                         {"user", "client.do", "getuser", Ending::Refusal, load, refused()},
                         {"user", "client.do", "getuser", Ending::CutReply, load, cut()},
                         {"user", "client.do", "getuser", Ending::SessionRenewed, load, "ok"},
                         {"user", "client.do", "getuser", Ending::NoAnswer, load, unreachable()},
                     });
  // Refusal, cut reply and no answer all came after a success, so finding the values here shows
  // that those failures did not clear them.
  EXPECT_EQ(data().login().resultServerCurrentId(), "1");
  EXPECT_EQ(data().login().resultServerCurrentName(), "张三");
  // The server gave only the path /avatars/1.png; the model turns it into a full download address
  // on the same server.
  EXPECT_EQ(data().login().resultServerHeaderUrl(), server.baseUrl() + "downloadpic.do?url=/avatars/1.png");
  // The directory's record of the user took the id.
  auto me = nimbra::PersonLists::sharedInstance()->myPersonMode();
  ASSERT_TRUE(me);
  EXPECT_EQ(me->uId(), "1");
  // A reply without a usable id is a failure and changes nobody.
  server.onMethod("getuser", [](const RecordedRequest&) { return server::Reply::json(Value{{"id", "../1"}}); });
  std::optional<std::string> ended;
  model->onUser = [&](const Result<void>& r) { ended = seen(r); };
  model->loadUser();
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
  // An id of "../1" would lead out of the user's folder if used as a folder name, so it ends in
  // the same way as an unreadable reply.
  EXPECT_EQ(*ended, cut());
  EXPECT_EQ(data().login().resultServerCurrentId(), "1");
  EXPECT_EQ(data().login().resultServerCurrentName(), "张三");
}

// Two loads of the user, or of the sign state, close together: the second
// replaces the first, which is heard by nobody.
TEST_F(CentreModelTest, ASecondLoadReplacesTheFirstWhichIsNotHeard) {
  // The delay keeps the first request out while the second is asked for; with an instant answer
  // there might be nothing left to replace.
  server.setDelay(0.2);
  model->loadUser();
  model->loadUser();
  model->loadSignState();
  model->loadSignState();
  // Dropping the first load must not clear the flag, as the second is still on its way.
  EXPECT_TRUE(model->loadingUser());
  ASSERT_TRUE(quiet());
  // Each is heard once; the two loads are independent requests, and which
  // answer comes first is the server's and the machine's affair.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"state offered Sign in", "user ok"}));
  EXPECT_FALSE(model->loadingUser());
}

// A sign is one at a time; a sign made names the next one, and a refusal
// leaves the state as it was.
TEST_F(CentreModelTest, OneSignAtATimeAndTheNextSignsNameComesWithTheAnswer) {
  // The state is loaded first so that there is an offered sign whose name the answer can change.
  model->loadSignState();
  ASSERT_TRUE(quiet());
  server.setDelay(0.2);
  // The result says whether the sign was taken up. It is true here and false for the second tap,
  // which is turned away at once and leaves no line in heard.
  EXPECT_TRUE(model->sign(SignAction::In, kZhongguancun));
  EXPECT_FALSE(model->sign(SignAction::In, kZhongguancun)) << "a second tap while the first is out";
  EXPECT_TRUE(model->signing());
  ASSERT_TRUE(quiet());
  server.setDelay(0);
  EXPECT_EQ(server.requestsTo("Init.php").size(), 2u) << "the state, then one sign";
  // Only the name changes, from "Sign in" to "Sign out"; the sign stays offered.
  EXPECT_EQ(model->signState(), (SignState{true, "Sign out"}));
  // The model sends the action it is given even though the state now names a sign-out. The server
  // is the one to refuse, which gives the failure needed to see that the state is kept.
  EXPECT_TRUE(model->sign(SignAction::In, kZhongguancun));
  ASSERT_TRUE(quiet());
  EXPECT_EQ(model->signState(), (SignState{true, "Sign out"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"state offered Sign in", "signed ok Sign out",
                                             "signed server error: You have signed in already"}));
}

// Counts asked for one area and answered after another was asked, or after
// the area went, reach nothing.
TEST_F(CentreModelTest, CountsOfAnAreaThatWentAreHeardByNobody) {
  // With a user id the micro-blog count is asked for as well and is heard under the category
  // "weibo". Four categories with one empty therefore give three work-centre requests and four
  // lines.
  model->loadCounts({"1", "", "2", "6"}, "1");
  ASSERT_TRUE(quiet());
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"count 1=ok 12", "count 2=ok 3", "count 6=ok 0", "count weibo=ok 3"}));
  EXPECT_EQ(server.requestsTo("client.do", "getworkcenter").size(), 3u) << "no request for an empty category";

  heard.clear();
  server.setDelay(0.2);
  // Both ways of losing an area are tried in a row: {"3"} replaces {"1","2"}, then dropCounts ends
  // {"3"}. Only {"4"} is still wanted when the answers arrive, and the empty user id keeps the
  // micro-blog count out of the list.
  model->loadCounts({"1", "2"}, "");
  model->loadCounts({"3"}, "");
  model->dropCounts();
  model->loadCounts({"4"}, "");
  ASSERT_TRUE(quiet());
  EXPECT_EQ(heard, (std::vector<std::string>{"count 4=ok 5"}));
  heard.clear();
  // This time a user id is given, so the drop has to silence the micro-blog count along with the
  // category's.
  model->loadCounts({"5"}, "1");
  model->dropCounts();
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(heard.empty());
}

TEST_F(CentreModelTest, ARoundOfModuleCountsReplacesTheRoundBefore) {
  const Value modules = Value::parse(
      R"([{"module":"1","scope":"2"},{"module":"2","scope":"3"},{"module":"7","scope":"0"}])");
  // Module 7 is made to fail while the others get the demo server's answers, which shows that one
  // failed count does not hold back the rest of its round.
  server.onMethod("getcount", [this](const RecordedRequest& r) {
    if (r.paramOr("module") == "7") return server::Reply::error("busy", "001");
    return server.demo().handle(r);
  });
  server.setDelay(0.2);
  model->loadBadges(modules);
  // The same modules are asked for again while the first round is delayed. If that round were
  // still heard, each badge would appear twice in the list.
  model->loadBadges(modules);
  ASSERT_TRUE(quiet());
  std::sort(heard.begin(), heard.end());
  // The first round was heard by nobody; a count of the second that
  // failed says why.
  EXPECT_EQ(heard, (std::vector<std::string>{"badge 1=ok 3", "badge 2=ok 120", "badge 7=server error: busy"}));
}

TEST_F(CentreModelTest, EveryCountAndBadgeEndsOnceWithItsCountOrWhyNot) {
  auto countOf = [this](std::function<void(std::string)> record) {
    model->onCount = [record](const std::string& category, const Result<std::string>& text) {
      record(category + " " + seen<std::string>(text, [](const std::string& t) { return t; }));
    };
    // One category and no user id give exactly one ending. With an id the micro-blog count would
    // reach the same record and look like a second one.
    model->loadCounts({"1"}, "");
  };
  auto badgeOf = [this](std::function<void(std::string)> record) {
    model->onBadge = [record](const Value& module, const Result<std::optional<long long>>& unread) {
      record(platform::stringOf(module, "module") + " " + seen<std::optional<long long>>(unread, count));
    };
    // A single module keeps the round to one badge, so record is called once for each row.
    model->loadBadges(Value::parse(R"([{"module":"2","scope":"3"}])"));
  };
  runEndings(server, {
                         {"count", "client.do", "getworkcenter", Ending::Success, countOf, "1 ok 12"},
                         {"count", "client.do", "getworkcenter", Ending::Refusal, countOf, "1 " + refused()},
                         {"count", "client.do", "getworkcenter", Ending::CutReply, countOf, "1 " + cut()},
                         {"count", "client.do", "getworkcenter", Ending::SessionRenewed, countOf, "1 ok 12"},
                         {"count", "client.do", "getworkcenter", Ending::NoAnswer, countOf, "1 " + unreachable()},
                         {"badge", "client.do", "getcount", Ending::Success, badgeOf, "2 ok 120"},
                         {"badge", "client.do", "getcount", Ending::Refusal, badgeOf, "2 " + refused()},
                         {"badge", "client.do", "getcount", Ending::CutReply, badgeOf, "2 " + cut()},
                         {"badge", "client.do", "getcount", Ending::SessionRenewed, badgeOf, "2 ok 120"},
                         {"badge", "client.do", "getcount", Ending::NoAnswer, badgeOf, "2 " + unreachable()},
                     });
}

TEST_F(CentreModelTest, ASignEndsOnceWithTheServersAnswerOrWhyNot) {
  auto sign = [this](SignAction action) {
    return [this, action](std::function<void(std::string)> record) {
      model->onSigned = [record](const Result<SignAnswer>& r) {
        record(seen<SignAnswer>(r, [](const SignAnswer& a) { return a.message; }));
      };
      // This also checks the row before: a sign that had not been released after its ending would
      // make the model answer false here.
      EXPECT_TRUE(model->sign(action, kZhongguancun));
    };
  };
  runEndings(server, {
                         {"sign in", "Init.php", "", Ending::Success, sign(SignAction::In), "ok Signed in at 中关村"},
                         {"sign", "Init.php", "", Ending::Refusal, sign(SignAction::Out), refused()},
                         {"sign", "Init.php", "", Ending::CutReply, sign(SignAction::Out), cut()},
                         // The renewed session has not signed in yet.
                         {"sign in", "Init.php", "", Ending::SessionRenewed, sign(SignAction::In),
                          "ok Signed in at 中关村"},
                         {"sign", "Init.php", "", Ending::NoAnswer, sign(SignAction::Out), unreachable()},
                     });
  // The last row ended without any answer, so a network failure must free the model for the next
  // sign too.
  EXPECT_FALSE(model->signing());
}

// The model goes with its screen while its calls are out: nothing of them
// is heard.
TEST_F(CentreModelTest, AModelThatGoesHearsNothingOfItsCalls) {
  // The delay keeps every call below unanswered until after the model has been destroyed.
  server.setDelay(0.3);
  model->loadUser();
  model->loadSignState();
  // A sign is accepted although the sign state has not arrived yet; the model does not wait for
  // one before sending.
  EXPECT_TRUE(model->sign(SignAction::In, kZhongguancun));
  model->loadCounts({"1", "2"}, "1");
  model->loadBadges(Value::parse(R"([{"module":"1","scope":"2"}])"));
  // One call of every kind is out at this point. An answer that still reached the destroyed model
  // would touch freed memory or add a line to heard.
  model.reset();
  ASSERT_TRUE(quiet());
  // Quiet requests do not rule out a callback still waiting in a queue, so the loop gets time to
  // run before the list is checked.
  settle();
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace nimbra::test
