// The chat loses nothing on the roads where networks fail: two clients of
// Prosody, each through a relay that cuts, stalls and refuses while the
// server keeps running (or restarts), or whose login goes dark right as the
// server binds it, exchange texts; afterwards each side's
// store holds every text of the other exactly once and in send order, and
// every text of its own exactly once, sent, and marked sent only once the
// server had acknowledged it.
//
// The client under test ("demo") is this process's chat engine on the
// virtual clock; the other ("token") is nimbra_chat_peer, a process of its
// own with its own home.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "core/Session.h"
#include "im/MessageData.h"
#include "platform/base/NotificationCenter.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/support/RecordLog.h"
#include "tests/support/ChatPeerProcess.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using Direction = TcpProxy::Direction;

constexpr int kTexts = 50;
// Generous: a loaded machine is slow, and no test waits for a time.
constexpr double kPatience = 60;

enum class Fault {
  CutWhileIdle,
  CutMidBurstOutbound,
  CutMidBurstInbound,
  Stalled30s,
  CutThenRestart,
  RefusedResumption,
  LostAfterBinding
};

std::string nameOf(Fault fault) {
  switch (fault) {
    case Fault::CutWhileIdle: return "CutWhileIdle";
    case Fault::CutMidBurstOutbound: return "CutMidBurstOutbound";
    case Fault::CutMidBurstInbound: return "CutMidBurstInbound";
    case Fault::Stalled30s: return "Stalled30s";
    case Fault::CutThenRestart: return "CutThenRestart";
    case Fault::RefusedResumption: return "RefusedResumption";
    case Fault::LostAfterBinding: return "LostAfterBinding";
  }
  return "";
}

// The texts of a conversation table, in row order: "<isfromme>|<didFinish>|<msg>".
std::vector<std::string> conversation(const std::string& path, const std::string& table) {
  std::vector<std::string> out;
  auto queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
  if (!queue) return out;
  queue->inDatabase([&](platform::Db& db) {
    if (!db.tableExists(table)) return;
    for (const auto& row : db.query("SELECT isfromme, didFinish, msg FROM \"" + table + "\" ORDER BY id"))
      out.push_back(row.string("isfromme") + "|" + row.string("didFinish") + "|" + row.string("msg"));
  });
  return out;
}

// The texts "<prefix>1" … "<prefix><n>" as a table lists them from one
// side ("1" own, sent; "0" received).
std::vector<std::string> expected(const std::string& isFromMe, const std::string& prefix) {
  std::vector<std::string> out;
  for (int i = 1; i <= kTexts; ++i) out.push_back(isFromMe + "|1|" + prefix + std::to_string(i));
  return out;
}

std::vector<std::string> withPrefix(const std::vector<std::string>& rows, const std::string& isFromMe,
                                    const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& row : rows)
    if (row.rfind(isFromMe + "|", 0) == 0 && row.find("|" + prefix) != std::string::npos) out.push_back(row);
  return out;
}

// How the peer's sessions went ("online new", "offline", …), for a failure.
std::string sessionsOf(const ChatPeerProcess& peer) {
  std::string out;
  for (const std::string& line : peer.lines())
    if (line.rfind("online", 0) == 0 || line == "offline") out += (out.empty() ? "" : ", ") + line;
  return out;
}

class ChatDelivery : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    ASSERT_TRUE(ChatPeerProcess::available()) << "nimbra_chat_peer is not built";
    ProsodyServer::Options options;
    // A lost session the server forgets at once, for the refused resumption.
    if (GetParam() == Fault::RefusedResumption) options.hibernationSeconds = 1;
    // Demo's first login goes dark on its way back right as the server
    // binds it: demo does not come online until that attempt is given up.
    if (GetParam() == Fault::LostAfterBinding) options.loseAfterBinding = "demo";
    server = std::make_unique<ProsodyServer>(options);
    ASSERT_TRUE(server->running());
    proxy = std::make_unique<TcpProxy>(server->port());

    auto& data = Session::current();
    data.settings().setServerProtocol("http");
    data.settings().setServerIP("localhost");
    data.login().setLoginID("demo");
    data.login().setLoginPassword("demo");
    data.config().setOrginOrlithServer("localhost|true");
    im::EngineParts::session(*chat).streamOptions.port = proxy->port();
    im::EngineParts::session(*chat).streamOptions.caFile = server->caFile();
    chat->loginMessgeServicer();

    peer = std::make_unique<ChatPeerProcess>(ChatPeerProcess::Options{
        .home = sandboxRoot() + "/token", .port = proxy->port(), .caFile = server->caFile(), .login = "token"});
    ASSERT_TRUE(peer->start());
    if (GetParam() != Fault::LostAfterBinding) {
      ASSERT_TRUE(pump([&] { return chat->session().isLogined; })) << chat->session().lastFailure;
    }
    ASSERT_TRUE(peer->waitForLine("online")) << server->log();
  }
  void TearDown() override {
    if (peer) (void)peer->quit();
    if (chat) chat->disconnect();
  }

  // Pumps the main loop until `done`; while the client waits for its
  // back-off (the stream's, or the session's after a failed login), the
  // virtual clock moves on to the next attempt. An attempt under way is
  // never hurried into its time-out.
  bool pump(const std::function<bool()>& done, double patience = kPatience) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(patience));
    while (std::chrono::steady_clock::now() < until) {
      if (waitFor(done, 0.1)) return true;
      if (!chat->session().xmppStream) continue;
      const auto state = chat->session().xmppStream->state();
      if (state == platform::XmppState::Reconnecting ||
          (state == platform::XmppState::Offline && !chat->session().isLogining && !chat->session().isLogined))
        Clock::advance(1);
    }
    return done();
  }

  // The user's own text to token, as the conversation screen sends it.
  void sendToToken(const std::string& text) {
    const im::ConversationAddress token{"token@localhost/mobile", im::kChatSingle};
    const std::string time = im::getSendTime();
    const std::string id = im::newMessageId();
    chat->recordRecentChat({.loginId = "token", .chatType = im::kChatSingle, .message = text, .msgTime = time});
    ASSERT_TRUE(chat->changeToShowText(
        {.kind = im::MessageKind::Text, .text = text, .to = token, .sendTime = time, .messageId = id}));
    chat->sendWordContent(token, text, time, id);
  }
  void burstToToken() {
    for (int i = 1; i <= kTexts; ++i) sendToToken("d2t-" + std::to_string(i));
  }
  void burstFromToken() { peer->command("burst demo " + std::to_string(kTexts) + " t2d-"); }

  size_t receivedFromToken() const {
    size_t n = 0;
    for (const im::MessageRecord& r : log.records()) n += r.isfromme == "0" && r.loginid == "token";
    return n;
  }
  // The user's own texts to token whose records are finished (sent).
  size_t ownFinished() const {
    size_t n = 0;
    for (const im::MessageRecord& r : log.records())
      n += r.isfromme == "1" && r.loginid == "token" && r.didFinish.isSent();
    return n;
  }

  // Both sides done: each has every text of the other and has its own acknowledged.
  bool allThrough() {
    std::set<std::string> tokenGot;
    for (const std::string& line : peer->linesAfter("received demo ")) tokenGot.insert(line);
    std::set<std::string> tokenSent;
    for (const std::string& line : peer->linesAfter("settled sent ")) tokenSent.insert(line);
    std::set<std::string> demoGot;
    for (const im::MessageRecord& r : log.records())
      if (r.isfromme == "0" && r.loginid == "token") demoGot.insert(r.msg.value_or(""));
    return tokenGot.size() == kTexts && tokenSent.size() == kTexts && demoGot.size() == kTexts &&
           ownFinished() == kTexts;
  }

  std::unique_ptr<ProsodyServer> server;
  std::unique_ptr<TcpProxy> proxy;
  std::unique_ptr<ChatPeerProcess> peer;
  std::shared_ptr<im::MessageData> chat = std::make_shared<im::MessageData>();
  RecordLog log{*chat};
};

TEST_P(ChatDelivery, EveryTextArrivesOnceInOrderAndIsSentOnlyWhenAcknowledged) {
  const Fault fault = GetParam();
  switch (fault) {
    case Fault::CutWhileIdle:
      proxy->cut();
      ASSERT_TRUE(pump([&] { return proxy->cuts() == 1 && !chat->session().isLogined; }));
      burstToToken();
      burstFromToken();
      break;
    case Fault::CutMidBurstOutbound:
      // A few texts reach the server, one is cut in half, the rest wait.
      proxy->cutAfter(Direction::ToServer, 2500);
      burstToToken();
      ASSERT_TRUE(pump([&] { return proxy->cuts() == 1; }));
      burstFromToken();
      break;
    case Fault::CutMidBurstInbound:
      // Token's texts reach demo for a while (each some 400 bytes), then
      // the network dies under the burst. Counted in bytes, not time.
      proxy->cutAfter(Direction::ToClient, 6000);
      burstFromToken();
      ASSERT_TRUE(pump([&] { return proxy->cuts() == 1; }));
      EXPECT_LT(receivedFromToken(), static_cast<size_t>(kTexts)) << "the cut came after the burst";
      burstToToken();
      break;
    case Fault::Stalled30s: {
      proxy->stall();
      burstToToken();
      burstFromToken();
      // Nothing the network holds is sent: no acknowledgement came.
      for (int second = 0; second < 30; ++second) {
        Clock::advance(1);
        (void)waitFor([] { return false; }, 0.02);
      }
      EXPECT_EQ(ownFinished(), 0u);
      proxy->resume();
      break;
    }
    case Fault::CutThenRestart:
      burstToToken();
      burstFromToken();
      proxy->cutAfter(Direction::Both, 6000);
      ASSERT_TRUE(pump([&] { return proxy->cuts() == 1; }));
      server->stop();
      ASSERT_TRUE(server->start());
      break;
    case Fault::RefusedResumption: {
      burstToToken();
      burstFromToken();
      proxy->refuse();
      proxy->cutAfter(Direction::Both, 6000);
      ASSERT_TRUE(pump([&] { return proxy->cuts() == 1; }));
      // Both lost sessions expire on the server before anyone comes back.
      ASSERT_TRUE(pump([&] { return server->logCount("Destroying session for hibernating too long") >= 2; }))
          << server->log();
      proxy->accept();
      break;
    }
    case Fault::LostAfterBinding: {
      // The server has bound demo's address (and goes on reading demo's
      // stream) while nothing it sends reaches demo: token's texts go to
      // that binding and the server acknowledges them to token.
      ASSERT_TRUE(pump([&] { return server->logCount(ProsodyServer::kLostAfterBinding) == 1; })) << server->log();
      burstFromToken();
      ASSERT_TRUE(pump([&] { return peer->linesAfter("settled sent ").size() == kTexts; })) << server->log();
      burstToToken();
      // Demo gives the silent attempt up when its time is over, and logs in
      // again with a new session on the same address.
      ASSERT_TRUE(pump([&] {
        if (!chat->session().xmppStream || chat->session().xmppStream->state() != platform::XmppState::Connecting) return true;
        Clock::advance(1);
        return false;
      }));
      break;
    }
  }

  ASSERT_TRUE(pump([&] { return allThrough(); }, 120))
      << "demo got " << receivedFromToken() << ", demo's acknowledged " << ownFinished() << ", token got "
      << peer->linesAfter("received demo ").size() << ", token's acknowledged " << peer->linesAfter("settled sent ").size()
      << "; demo's stream " << static_cast<int>(chat->session().xmppStream->state()) << " (" << chat->session().lastFailure << ")"
      << "; relay: " << proxy->connectionsOpened() << " opened, " << proxy->connectionsOpen() << " open, "
      << proxy->cuts() << " cuts " << proxy->describe() << "; token's sessions: " << sessionsOf(*peer);
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  ASSERT_TRUE(peer->quit());

  // Demo's store: token's texts once each in order; its own once each, sent.
  const auto demoRows = conversation(chat->messageSqlitePath(), "detailtoken");
  EXPECT_EQ(withPrefix(demoRows, "0", "t2d-"), expected("0", "t2d-"));
  EXPECT_EQ(withPrefix(demoRows, "1", "d2t-"), expected("1", "d2t-"));
  // Token's store, the same seen from the other side.
  const auto tokenRows = conversation(peer->logStore(), "detaildemo");
  EXPECT_EQ(withPrefix(tokenRows, "0", "d2t-"), expected("0", "d2t-"));
  EXPECT_EQ(withPrefix(tokenRows, "1", "t2d-"), expected("1", "t2d-"));
}

INSTANTIATE_TEST_SUITE_P(Faults, ChatDelivery,
                         ::testing::Values(Fault::CutWhileIdle, Fault::CutMidBurstOutbound, Fault::CutMidBurstInbound,
                                           Fault::Stalled30s, Fault::CutThenRestart, Fault::RefusedResumption,
                                           Fault::LostAfterBinding),
                         [](const ::testing::TestParamInfo<Fault>& info) { return nameOf(info.param); });

}  // namespace
}  // namespace nimbra::test
