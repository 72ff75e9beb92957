// Requests whose session expired: kept, the data object logs in again
// silently against the demo server, and the kept requests go out again with
// the new key; each screen hears exactly once.
#include <algorithm>
#include <map>
#include <memory>

#include "server/DemoServer.h"
#include "tests/core_netaccess/NetAccessFixture.h"

namespace netaccesstest {
namespace {

using nimbra::server::DemoServer;

class ReloginTest : public NetAccessFixture {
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
    oldKey = data().resultServerSessionKey;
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

  // Requests the helper itself sent (the data object's own replay carries
  // a language header; the helper's requests never do).
  std::vector<RecordedRequest> fromHelper(const std::string& method) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", method))
      if (!r.header("Accept-Language")) out.push_back(r);
    return out;
  }

  std::shared_ptr<Recorder> right = std::make_shared<Recorder>();
  std::shared_ptr<Recorder> workflow = std::make_shared<Recorder>();
  std::string oldKey;
};

TEST_F(ReloginTest, ExpiredSessionIsKeptThenResentWithTheNewKey) {
  // A reply with an empty body earlier in the session is delivered once
  // and is not sent again after the re-login.
  server.onMethod("getworkcenter", [](const RecordedRequest&) { return Reply::text(""); });
  net().getCategoryNumberWithCateid("3", "");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= 1; }));
  EXPECT_TRUE(net().failureRequestArray().empty());

  slowRelogin();
  server.demo().closeSession(oldKey);
  server.clearLog();
  right->clear();
  net().loadUserInfo();

  // "005": kept, no screen called, the re-login under way.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !net().failureRequestArray().empty(); }));
  const auto kept = net().failureRequestArray();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].tag, NetAccess::kTagUserInfo);
  EXPECT_NE(kept[0].url.find("sessionkey=" + oldKey), std::string::npos);
  EXPECT_EQ(right->count(), 0u);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return relogins().size() == 1; }));

  // After the re-login: sent again by the helper with the new key and its
  // own tag, and the personal centre hears once, with the new reply.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= 1; }));
  settle();
  const std::string newKey = data().resultServerSessionKey;
  ASSERT_NE(newKey, oldKey);
  ASSERT_EQ(right->calls().size(), 1u);
  EXPECT_EQ(right->calls()[0].name, "deliverUserinfoParam");
  EXPECT_EQ(right->calls()[0].arg, (Value{{"id", "7"}, {"key", newKey}}));
  EXPECT_TRUE(net().failureRequestArray().empty());
  EXPECT_EQ(relogins().size(), 1u);

  // The first try, then the data object's replay with the new key; the
  // helper does not send it a third time.
  const auto sent = server.requestsTo("client.do", "getuser");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].paramOr("sessionkey"), oldKey);
  EXPECT_EQ(sent[1].paramOr("sessionkey"), newKey);
  EXPECT_EQ(sent[1].target.find(oldKey), std::string::npos);
  EXPECT_TRUE(server.requestsTo("client.do", "getworkcenter").empty());
}

TEST_F(ReloginTest, SeveralExpiredRequestsShareOneReloginAndAreAllResent) {
  slowRelogin();
  server.demo().closeSession(oldKey);
  server.clearLog();
  net().loadUserInfo();              // tag 2
  net().loadBlackWorkFlow();         // tag 3
  net().setWorkFlowWithString("5");  // tag 4, a form post

  ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= 1 && workflow->count() >= 2; }));
  settle();
  const std::string newKey = data().resultServerSessionKey;
  EXPECT_EQ(relogins().size(), 1u);
  EXPECT_EQ(right->names(), std::vector<std::string>{"deliverUserinfoParam"});
  std::vector<std::string> flow = workflow->names();
  std::sort(flow.begin(), flow.end());
  EXPECT_EQ(flow, (std::vector<std::string>{"getBlackWorkFlow", "setBlackWorkFlow"}));
  for (const auto& call : workflow->calls()) EXPECT_EQ(call.arg["key"], newKey) << call.name;
  EXPECT_TRUE(net().failureRequestArray().empty());

  // The form post went out again whole: its fields, with the new key.
  std::optional<RecordedRequest> resentPost;
  for (const auto& r : fromHelper("syncData"))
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

TEST_F(ReloginTest, RefusedReloginReportsTheKeptRequestsFailed) {
  server.onMethod("login", [this](const RecordedRequest& r) {
    if (r.paramOr("relogin") == "1") return Reply::error("account disabled", "131");
    return server.demo().handle(r);
  });
  server.demo().closeSession(oldKey);
  server.clearLog();
  net().loadBlackWorkFlow();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return workflow->count() >= 1; }));
  settle();
  EXPECT_EQ(workflow->names(), std::vector<std::string>{"getBlackWorkFlowFailed"});
  EXPECT_TRUE(net().failureRequestArray().empty());
  EXPECT_EQ(fromHelper("syncData").size(), 1u);  // not sent again
}

TEST_F(ReloginTest, ARequestExpiredAgainAfterItsResendIsAFailureNotAnotherRelogin) {
  // The server refuses this method whatever the key.
  server.onMethod("getuser", [](const RecordedRequest&) { return DemoServer::sessionExpired(); });
  server.clearLog();
  net().loadUserInfo();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= 1; }));
  settle(0.6);
  EXPECT_EQ(right->names(), std::vector<std::string>{"deliverUserinfoParamFailed"});
  EXPECT_EQ(relogins().size(), 1u);
  EXPECT_EQ(server.requestsTo("client.do", "getuser").size(), 2u);  // the first try and one replay
  EXPECT_TRUE(net().failureRequestArray().empty());
}

TEST_F(ReloginTest, ARequestWithoutSessionKeyIsNotKept) {
  server.on("Init.php", [](const RecordedRequest&) { return DemoServer::sessionExpired(); });
  server.clearLog();
  net().getSignStatus();  // tag 5 names no session key
  ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= 1; }));
  settle();
  EXPECT_EQ(right->names(), std::vector<std::string>{"checkSignStatusFailed"});
  EXPECT_TRUE(net().failureRequestArray().empty());
  EXPECT_TRUE(relogins().empty());
}


// The call the data object makes when its recovery has ended, driven
// directly while a request is kept.
TEST_F(ReloginTest, RecoveryOutcomesDecideWhatHappensToTheKeptRequests) {
  slowRelogin(1.5);
  server.demo().closeSession(oldKey);
  net().loadBlackWorkFlow();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !net().failureRequestArray().empty(); }));

  auto outcome = [](Value info) {
    HttpRequest replayed;
    replayed.tag = MobileData::kReplayTag;
    replayed.userInfo = std::move(info);
    net().isReconnectSuccess(replayed, HttpResponse{});
  };
  // "YES" without the new key: nothing can be renewed, the list stays.
  outcome(Value{{"reconnectSuccess", "YES"}, {"oldsession", oldKey}});
  EXPECT_EQ(net().failureRequestArray().size(), 1u);
  EXPECT_EQ(workflow->count(), 0u);
  // "NO": every kept request is reported failed, and the list is emptied.
  outcome(Value{{"reconnectSuccess", "NO"}, {"oldsession", oldKey}, {"newsession", ""}});
  EXPECT_TRUE(net().failureRequestArray().empty());
  EXPECT_EQ(workflow->names(), std::vector<std::string>{"getBlackWorkFlowFailed"});

  // The data object's own call arrives later and finds nothing left to send.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !data().isErrorLock; }, 5.0));
  settle();
  EXPECT_EQ(workflow->count(), 1u);
  EXPECT_EQ(fromHelper("syncData").size(), 1u);
}

}  // namespace
}  // namespace netaccesstest
