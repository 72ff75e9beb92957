// The chat home's server object against the demo server on loopback,
// without a window: the probe as it goes out and each way it ends, and the
// reconnect model that owns it (the title's wait ended a little after a
// probe without an answer, on the virtual clock).
#include <gtest/gtest.h>

#include <optional>

#include "core/FailureWords.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "im/home/ChatHomeReconnect.h"
#include "im/home/ChatHomeServer.h"
#include "platform/base/RunLoop.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::im {
namespace {

using platform::Error;
using test::RecordedRequest;
using Reply = server::Reply;

class ChatHomeServerTest : public test::DemoServerFixture {
 protected:
  void SetUp() override {
    test::DemoServerFixture::SetUp();
    // A session to renew, were the probe to name one.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    server.clearLog();
  }
  // The probe's requests: GET client.do without a method.
  void answerProbe(server::Handler handler) {
    server.on("client.do", [handler = std::move(handler), this](const RecordedRequest& r) {
      return r.query.empty() ? handler(r) : server.demo().handle(r);
    });
  }
  // Sends a probe and waits until it ended.
  platform::Result<void> probe(ChatHomeServer& chatHome) {
    std::optional<platform::Result<void>> ended;
    int endings = 0;
    chatHome.probe([&](platform::Result<void> result) {
      ++endings;
      ended = std::move(result);
    });
    EXPECT_TRUE(test::waitFor([&] { return ended.has_value(); })) << "the probe never ended";
    settle();
    EXPECT_EQ(endings, 1) << "a call ends once";
    EXPECT_EQ(chatHome.pending(), 0u);
    return ended.value_or(Error(Error::Code::Cancelled, "never ended"));
  }
};

TEST_F(ChatHomeServerTest, TheProbeAsksForTheUploadAddressAndNothingElse) {
  answerProbe([](const RecordedRequest&) { return Reply::bytes("pong", "text/plain"); });
  ChatHomeServer chatHome;
  EXPECT_TRUE(probe(chatHome));
  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].path, "/client.do");
  EXPECT_TRUE(sent[0].query.empty()) << sent[0].target;
  EXPECT_FALSE(sent[0].param("sessionkey")) << "the probe names no session";
  EXPECT_TRUE(sent[0].header("Accept-Language")) << "it carries the screens' request settings";
  // As the server object builds it: the upload address of the session.
  const ServerRequest request = ChatHomeServer::probeRequest();
  EXPECT_EQ(request.http.method, "GET");
  EXPECT_EQ(request.http.timeout, data().requestTimeOut());
}

TEST_F(ChatHomeServerTest, EachEndingOfTheProbeIsAResultWithItsReasonInWords) {
  struct Case {
    const char* name;
    server::Handler reply;
    std::optional<Error::Code> failure;  // none: success
    const char* words;                   // the server's own words, when it gave some
  };
  const Case cases[] = {
      {"an answer", [](const RecordedRequest&) { return Reply::bytes("pong", "text/plain"); }, std::nullopt, ""},
      {"the server's refusal", [](const RecordedRequest&) { return Reply::error("系统维护中", "201"); },
       Error::Code::ServerError, "系统维护中"},
      {"an error status", [](const RecordedRequest&) { return Reply::withStatus(503); }, Error::Code::ServerError, ""},
      {"a reply cut short",
       [](const RecordedRequest&) {
         Reply cut = Reply::bytes(std::string(4096, 'x'), "application/octet-stream");
         cut.failure = Reply::Failure::CloseConnection;
         return cut;
       },
       Error::Code::BadReply, ""},
      // The probe names no session, so no new one can help it: "005" is a
      // refusal like any other, and no re-login is made for it.
      {"an expired session", [](const RecordedRequest&) { return Reply::error("会话已过期", "005"); },
       Error::Code::ServerError, "会话已过期"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearLog();
    answerProbe(c.reply);
    ChatHomeServer chatHome;
    const auto result = probe(chatHome);
    EXPECT_EQ(server.requestCount(), 1u) << "one request, not sent again";
    if (!c.failure) {
      EXPECT_TRUE(result);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), *c.failure) << result.error().describe();
    EXPECT_FALSE(result.error().message().empty()) << "a failure says why";
    if (*c.words) {
      EXPECT_NE(result.error().message().find(c.words), std::string::npos) << result.error().message();
    }
  }
}

TEST_F(ChatHomeServerTest, NoAnswerEndsTheProbeWithTheReason) {
  // In time: the configured time-out.
  data().settings().setServerTimeOut("1");
  answerProbe([](const RecordedRequest&) {
    Reply late = Reply::bytes("pong", "text/plain");
    late.delay = 3;
    return late;
  });
  {
    ChatHomeServer chatHome;
    const auto result = probe(chatHome);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), Error::Code::TimedOut);
    EXPECT_EQ(result.error().message(), failureWords(ServerFailure::TimedOut, "127.0.0.1", ""));
  }
  // Nobody at the address: a closed port on loopback refuses at once.
  data().settings().setServerPort("1");
  ChatHomeServer chatHome;
  const auto result = probe(chatHome);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), Error::Code::Network);
}

TEST_F(ChatHomeServerTest, AProbeCancelledOrLeftBehindEndsWithNothing) {
  answerProbe([](const RecordedRequest&) {
    Reply late = Reply::bytes("pong", "text/plain");
    late.delay = 0.5;
    return late;
  });
  int endings = 0;
  {
    ChatHomeServer chatHome;
    chatHome.probe([&](platform::Result<void>) { ++endings; });
    EXPECT_EQ(chatHome.pending(), 1u);
  }
  ChatHomeServer cancelled;
  cancelled.probe([&](platform::Result<void>) { ++endings; });
  cancelled.cancel();
  EXPECT_EQ(cancelled.pending(), 0u);
  ASSERT_TRUE(test::waitFor([] { return ServerCall::shared().pending() == 0; }));
  settle();
  EXPECT_EQ(endings, 0);
}

// ---------------------------------------------------------------------------
// The reconnect from the offline title

TEST_F(ChatHomeServerTest, AReconnectWaitsAGraceAfterAFailedProbeAndNotAfterAnAnswer) {
  struct Case {
    const char* name;
    server::Handler reply;
    bool waitEnds;
  };
  const Case cases[] = {
      {"no answer", [](const RecordedRequest&) { return Reply::withStatus(503); }, true},
      {"an answer", [](const RecordedRequest&) { return Reply::bytes("pong", "text/plain"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerProbe(c.reply);
    test::RecordingChatEngine engine;
    ChatHomeReconnect reconnect;
    int ended = 0;
    reconnect.start(engine, [&] { ++ended; });
    EXPECT_EQ(engine.logins, 1) << "the chat session is started again";
    EXPECT_TRUE(reconnect.waiting());
    ASSERT_TRUE(test::waitFor([&] { return reconnect.server().pending() == 0; }));
    settle();
    platform::Clock::advance(ChatHomeReconnect::kProbeGrace - 0.1);
    EXPECT_EQ(ended, 0);
    platform::Clock::advance(0.2);
    EXPECT_EQ(ended, c.waitEnds ? 1 : 0);
    EXPECT_EQ(reconnect.probeFailure().empty(), !c.waitEnds);
    EXPECT_FALSE(reconnect.waiting());
    platform::Clock::advance(10);
    EXPECT_EQ(ended, c.waitEnds ? 1 : 0) << "it ends once";
  }
}

TEST_F(ChatHomeServerTest, AReconnectTakesTheChatHostFromTheCachedConfigurationWhenNoneIsInUse) {
  answerProbe([](const RecordedRequest&) { return Reply::withStatus(503); });
  // The user's caches, as the home makes them after a login.
  NetAccess::sharedNetAccess().reset();
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  ASSERT_TRUE(cache);
  ASSERT_TRUE(cache->setString(R"({"config": {"orlithServer": "chat.example.cn|true"}})", NetAccess::kCacheServerConfig));
  test::RecordingChatEngine engine;

  // A host in use: the cache is not read.
  data().config().setOrlithServer("in-use.example.cn");
  data().config().setOrginOrlithServer("before|true");
  {
    ChatHomeReconnect reconnect;
    reconnect.start(engine, [] {});
    EXPECT_EQ(data().config().orginOrlithServer(), "before|true");
  }
  data().config().setOrlithServer("");
  ChatHomeReconnect reconnect;
  reconnect.start(engine, [] {});
  EXPECT_EQ(data().config().orginOrlithServer(), "chat.example.cn|true");
  EXPECT_EQ(engine.logins, 2);
  ASSERT_TRUE(test::waitFor([] { return ServerCall::shared().pending() == 0; }));
  settle();
}

// The table every server object has: the probe on each ending. It names no
// session, so an expired one is a refusal and is not renewed for it.
TEST_F(ChatHomeServerTest, TheProbeEndsOnceOnEachEndingOfTheTable) {
  using namespace test;
  ChatHomeServer chatHome;
  auto probe = [&chatHome](std::function<void(std::string)> record) {
    (void)chatHome.probe([record](platform::Result<void> r) { record(seen(r)); });
  };
  auto pong = [] { return Reply::bytes("pong", "text/plain"); };
  auto expired = [] { return server::DemoServer::sessionExpired(); };
  const std::vector<EndingCase> cases = {
      {"probe", "client.do", "", Ending::Success, probe, "ok", pong},
      {"probe", "client.do", "", Ending::Refusal, probe, "server error: 没有权限"},
      {"probe", "client.do", "", Ending::CutReply, probe, "bad reply: " + wordsOf("FailureBadReply")},
      {"probe, the session expired", "client.do", "", Ending::Success, probe, "server error: 会话已过期,请重新登录",
       expired},
      {"probe", "client.do", "", Ending::NoAnswer, probe, "network: " + wordsOf("CheckConnection")},
  };
  runEndings(server, cases);
  EXPECT_TRUE(server.requestsTo("client.do", "login").empty()) << "the probe renewed no session";
}

}  // namespace
}  // namespace nimbra::im
