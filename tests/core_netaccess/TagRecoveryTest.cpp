// Tagged requests whose session expired: the server road renews the
// session once, each request goes out again with the new key and its
// screen hears exactly once, by the request's own tag.
#include <algorithm>
#include <map>
#include <memory>

#include "server/DemoServer.h"
#include "tests/core_netaccess/NetAccessFixture.h"

namespace netaccesstest {
namespace {

using nimbra::server::DemoServer;

class TagRecoveryTest : public NetAccessFixture {
 protected:
  void SetUp() override {
    NetAccessFixture::SetUp();
    // Methods that need a live session, like the server's own.
    server.onMethod("getuser", [this](const RecordedRequest& r) {
      if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
      return Reply::json(Value{{"id", "7"}, {"key", r.paramOr("sessionkey")}});
    });
    server.onMethod("syncData", [this](const RecordedRequest& r) {
      if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
      return Reply::json(Value{{"type", r.paramOr("type")}, {"key", r.paramOr("sessionkey")}});
    });
    loginToDemo();
    oldKey = data().login().resultServerSessionKey();
    net().reset();
    net().setRightViewController(right);
    net().setWorkFlowSettingViewController(workflow);
  }

  // The re-login answers a little late, so the kept state can be seen.
  void slowRelogin(double seconds = 0.4) {
    server.onMethod("login", [this, seconds](const RecordedRequest& r) {
      Reply reply = server.demo().handle(r);
      if (r.paramOr("relogin") == "1") reply.delay = seconds;
      return reply;
    });
  }

  std::vector<RecordedRequest> relogins() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", "login"))
      if (r.paramOr("relogin") == "1") out.push_back(r);
    return out;
  }

  std::shared_ptr<Recorder> right = std::make_shared<Recorder>();
  std::shared_ptr<Recorder> workflow = std::make_shared<Recorder>();
  std::string oldKey;
};

TEST_F(TagRecoveryTest, ExpiredSessionIsKeptThenResentWithTheNewKey) {
  // A reply with an empty body earlier in the session is no count: it
  // fails without a word and is not sent again after the re-login.
  server.onMethod("getworkcenter", [](const RecordedRequest&) { return Reply::text(""); });
  net().getCategoryNumberWithCateid("3", "");
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    return !server.requestsTo("client.do", "getworkcenter").empty() && nimbra::ServerCall::shared().pending() == 0;
  }));
  settle();
  EXPECT_EQ(right->count(), 0u);
  EXPECT_TRUE(net().failureRequestArray().empty());

  slowRelogin();
  server.demo().closeSession(oldKey);
  server.clearLog();
  right->clear();
  int clears = 0;
  server.onMethod("clearPush", [&clears](const RecordedRequest&) {
    ++clears;
    return Reply::json(Value::object());
  });
  net().loadUserInfo();

  // "005": kept, no screen called, the re-login under way.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !net().failureRequestArray().empty(); }));
  const auto kept = net().failureRequestArray();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].tag, NetAccess::kTagUserInfo);
  EXPECT_NE(kept[0].url.find("sessionkey=" + oldKey), std::string::npos);
  EXPECT_EQ(right->count(), 0u);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return relogins().size() == 1; }));

  // After the re-login: sent again with the new key, and the personal
  // centre hears once, with the new reply.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= 1; }));
  settle();
  const std::string newKey = data().login().resultServerSessionKey();
  ASSERT_NE(newKey, oldKey);
  ASSERT_EQ(right->calls().size(), 1u);
  EXPECT_EQ(right->calls()[0].name, "deliverUserinfoParam");
  EXPECT_EQ(right->calls()[0].arg, (Value{{"id", "7"}, {"key", newKey}}));
  EXPECT_TRUE(net().failureRequestArray().empty());
  EXPECT_EQ(relogins().size(), 1u);

  // The first try, then one replay with the new key.
  const auto sent = server.requestsTo("client.do", "getuser");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].paramOr("sessionkey"), oldKey);
  EXPECT_EQ(sent[1].paramOr("sessionkey"), newKey);
  EXPECT_EQ(sent[1].target.find(oldKey), std::string::npos);
  EXPECT_TRUE(server.requestsTo("client.do", "getworkcenter").empty());
  // The push badge is cleared after the recovery.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return clears > 0; }));
  settle();
  EXPECT_EQ(clears, 1);
}

TEST_F(TagRecoveryTest, SeveralExpiredRequestsShareOneReloginAndAreAllResent) {
  slowRelogin();
  server.demo().closeSession(oldKey);
  server.clearLog();
  int clears = 0;
  server.onMethod("clearPush", [&clears](const RecordedRequest&) {
    ++clears;
    return Reply::json(Value::object());
  });
  net().loadUserInfo();              // tag 2
  net().loadBlackWorkFlow();         // tag 3
  net().setWorkFlowWithString("5");  // tag 4, a form post

  ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= 1 && workflow->count() >= 2; }));
  settle();
  const std::string newKey = data().login().resultServerSessionKey();
  EXPECT_EQ(relogins().size(), 1u);
  EXPECT_EQ(right->names(), std::vector<std::string>{"deliverUserinfoParam"});
  std::vector<std::string> flow = workflow->names();
  std::sort(flow.begin(), flow.end());
  EXPECT_EQ(flow, (std::vector<std::string>{"getBlackWorkFlow", "setBlackWorkFlow"}));
  for (const auto& call : workflow->calls()) EXPECT_EQ(call.arg["key"], newKey) << call.name;
  EXPECT_TRUE(net().failureRequestArray().empty());
  // One recovery, one clearing of the badge.
  EXPECT_EQ(clears, 1);

  // The form post went out again whole: its fields, with the new key.
  std::optional<RecordedRequest> resentPost;
  for (const auto& r : server.requestsTo("client.do", "syncData"))
    if (r.method == "POST" && r.paramOr("sessionkey") == newKey) resentPost = r;
  ASSERT_TRUE(resentPost);
  EXPECT_EQ(resentPost->paramOr("type"), "setBlackWorkFlow");
  EXPECT_EQ(resentPost->paramOr("workflow"), "5");

  // Each kept request reaches the server once more, with the new key: a
  // post must not be made twice.
  std::map<std::string, int> withNewKey;
  for (const auto& method : {"getuser", "syncData"})
    for (const auto& r : server.requestsTo("client.do", method))
      if (r.paramOr("sessionkey") == newKey) ++withNewKey[std::string(method) + ":" + r.paramOr("type")];
  EXPECT_EQ(withNewKey, (std::map<std::string, int>{{"getuser:", 1},
                                                     {"syncData:getBlackWorkFlow", 1},
                                                     {"syncData:setBlackWorkFlow", 1}}));
}

TEST_F(TagRecoveryTest, FailedRecoveriesReachTheTagsFailureOperation) {
  struct Case {
    const char* name;
    std::function<void()> script;
    std::function<void()> send;
    std::shared_ptr<Recorder> screen;
    std::string failure;
    size_t relogins;
  };
  const Case cases[] = {
      {"refused re-login",
       [this] {
         server.onMethod("login", [this](const RecordedRequest& r) {
           if (r.paramOr("relogin") == "1") return Reply::error("account disabled", "131");
           return server.demo().handle(r);
         });
       },
       [] { net().loadBlackWorkFlow(); }, workflow, "getBlackWorkFlowFailed", 1},
      {"expired again after the resend",
       [this] {
         server.onMethod("getuser", [](const RecordedRequest&) { return DemoServer::sessionExpired(); });
       },
       [] { net().loadUserInfo(); }, right, "deliverUserinfoParamFailed", 1},
      {"no session key to renew",
       [this] {
         server.on("Init.php", [](const RecordedRequest&) { return DemoServer::sessionExpired(); });
       },
       [] { net().getSignStatus(); }, right, "checkSignStatusFailed", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    server.demo().closeSession(data().login().resultServerSessionKey());
    server.clearLog();
    right->clear();
    workflow->clear();
    c.send();
    ASSERT_TRUE(nimbra::test::waitFor([&] { return c.screen->count() >= 1; }));
    settle();
    EXPECT_EQ(c.screen->names(), std::vector<std::string>{c.failure});
    EXPECT_EQ(right->count() + workflow->count(), 1u);
    EXPECT_TRUE(net().failureRequestArray().empty());
    EXPECT_EQ(relogins().size(), c.relogins);
    server.clearScripts();
    SetUp();
  }
}

// A new work-centre list cancels the one before it, also while that one
// waits for the re-login: it is not replayed and its screen hears once.
TEST_F(TagRecoveryTest, ANewListCancelsTheOneWaitingForTheRelogin) {
  auto work = std::make_shared<Recorder>();
  net().setWorkViewController(work);
  server.on("worklist.do", [this](const RecordedRequest& r) {
    if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
    return Reply::json(Value{{"page", r.paramOr("page")}});
  });
  slowRelogin();
  server.demo().closeSession(oldKey);
  server.clearLog();
  auto listURL = [this](const char* page) {
    return server.url("worklist.do") + "?page=" + page + "&sessionkey=" + oldKey;
  };
  net().getWorkCenterListWithURL(listURL("1"));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !net().failureRequestArray().empty(); }));
  net().getWorkCenterListWithURL(listURL("2"));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return work->count() >= 2; }));
  settle();
  EXPECT_EQ(work->names(), (std::vector<std::string>{"getWorkCenterListFailed", "getWorkCenterList"}));
  EXPECT_EQ(work->calls()[1].arg, (Value{{"page", "2"}}));
  EXPECT_EQ(relogins().size(), 1u);
  // The first list's try; the second, asked for while the re-login ran,
  // went out once, with the new key.
  const auto lists = server.requestsTo("worklist.do");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].paramOr("page"), "1");
  EXPECT_EQ(lists[1].paramOr("page"), "2");
  EXPECT_EQ(lists[1].paramOr("sessionkey"), data().login().resultServerSessionKey());
}

TEST_F(TagRecoveryTest, AReplayedRequestIsDeliveredByItsOutcome) {
  // What the helper does with a request replayed after a re-login.
  HttpRequest replayed = HttpRequest::get("http://h/client.do");
  replayed.tag = NetAccess::kTagGetBlackWorkFlow;
  HttpResponse answered;
  answered.status = 200;
  answered.body = R"({"type":"getBlackWorkFlow"})";
  replayed.userInfo = Value{{"reconnectSuccess", "YES"}, {"oldsession", "A"}, {"newsession", "B"}};
  net().isReconnectSuccess(replayed, answered);
  replayed.userInfo["reconnectSuccess"] = "NO";
  net().isReconnectSuccess(replayed, HttpResponse{});
  EXPECT_EQ(workflow->names(), (std::vector<std::string>{"getBlackWorkFlow", "getBlackWorkFlowFailed"}));
  EXPECT_EQ(workflow->calls()[0].arg, (Value{{"type", "getBlackWorkFlow"}}));
}

}  // namespace
}  // namespace netaccesstest
