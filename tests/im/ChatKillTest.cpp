// A burst of texts through Prosody to a client killed with SIGKILL at
// random instants while it stores them, started again each time over the
// same files: once the sender's server has them all, every text is in the
// receiver's store exactly once. The server resends only what the client
// has not counted as handled, so a client that counts a text before its
// store write lands loses it for good.
//
// A kill falls right after the child has read its k-th text of the run,
// while the writes of the texts before are on their way to the disk; k is
// random (seeded; the seed is printed with a failure and NIMBRA_KILL_SEED
// runs the same kills again). Counting texts rather than seconds keeps the
// kills inside the burst however busy the machine is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Session.h"
#include "im/Conversation.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "im/StoreWriter.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/support/KillTest.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

constexpr const char* kChildTest = "ChatKill.DISABLED_Child";
constexpr const char* kPort = "NIMBRA_KILL_XMPP_PORT";
constexpr const char* kCaFile = "NIMBRA_KILL_XMPP_CA";
constexpr const char* kKillAt = "NIMBRA_KILL_AT_TEXT";
// "quit": at its stop point the child logs out and ends as a quitting
// client does (the stream closed, the writes landed), instead of a kill.
constexpr const char* kStopBy = "NIMBRA_KILL_STOP_BY";
constexpr const char* kReceiver = "token";
constexpr const char* kSender = "demo";
constexpr const char* kSendTime = "2026-03-01 10:00:00";
constexpr int kKills = 5;

std::string text(int i) { return "burst " + std::to_string(i); }

// ---- The child: the receiving user's client ---------------------------------

class ChatKill : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kill::childJob()) GTEST_SKIP() << "run by the kill burst only";
  }

  // The texts of the sender's conversation, as stored.
  static std::vector<std::string> stored(im::MessageData& chat) {
    std::vector<std::string> out;
    auto queue = platform::DatabaseQueue::open(chat.messageSqlitePath()).valueOr(nullptr);
    if (!queue) return out;
    queue->inDatabase([&](platform::Db& db) {
      auto result = db.query("SELECT msg FROM \"detail" + std::string(kSender) + "\"");
      for (const auto& row : result) out.push_back(row.at(0).toText());
    });
    return out;
  }
};

TEST_F(ChatKill, DISABLED_Child) {
  auto& data = Session::current();
  data.settings().setServerIP("localhost");
  data.login().setLoginID(kReceiver);
  data.login().setLoginPassword("demo");
  data.config().setOrginOrlithServer("localhost|true");
  auto chat = std::make_shared<im::MessageData>();
  im::EngineParts::session(*chat).streamOptions.port = std::atoi(kill::childValue(kPort).c_str());
  im::EngineParts::session(*chat).streamOptions.caFile = kill::childValue(kCaFile);
  chat->loginMessgeServicer();
  // Seen before the stores get the text.
  const long killAt = std::strtol(kill::childValue(kKillAt).c_str(), nullptr, 10);
  long seen = 0;
  const bool quits = kill::childValue(kStopBy) == "quit";
  auto counting = chat->session().xmppStream->addHandler([&](const platform::Stanza& stanza) {
    if (stanza.name() != "message" || !stanza.child("body") || ++seen != killAt) return false;
    if (quits) {
      // Right after this text's handlers, as the user's quit would come.
      platform::dispatchMain([chat] {
        chat->disconnect();
        (void)im::StoreWriter().flush();
        kill::mark("stop:quit");
        std::_Exit(0);
      });
      return false;
    }
    kill::mark("stop:at text");
    return false;
  });
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined; }, 60));
  kill::mark("online");
  const std::string job = *kill::childJob();
  if (job == "first") {
    // The burst is sent now; works until killed.
    (void)waitFor([] { return false; }, 600);
    return;
  }
  // The server writes what it kept for this user (the texts of the killed
  // sessions, stored for later) before it answers a request sent after the
  // presence that asks for them; the answer comes after those texts were
  // handled, and the writes they caused then land.
  platform::Stanza ping("iq");
  ping.setAttribute("type", "get").setAttribute("to", "localhost");
  ping.addChild("ping", "urn:xmpp:ping");
  bool answered = false;
  chat->session().xmppStream->sendIq(ping, [&](platform::Result<platform::Stanza>) { answered = true; });
  ASSERT_TRUE(waitFor([&] { return answered; }, 60));
  ASSERT_TRUE(im::StoreWriter().flush());
  if (job == "again") {
    // Fewer texts were left than the kill point: killed with all stored.
    kill::mark("stop:idle");
    (void)waitFor([] { return false; }, 600);
    return;
  }
  const auto texts = stored(*chat);
  kill::mark("rows:" + std::to_string(texts.size()));
  kill::mark("unread:" + chat->checkAllunreadCount());
  kill::mark("distinct:" + std::to_string(std::set<std::string>(texts.begin(), texts.end()).size()));
  chat->disconnect();
}

// ---- The parent: the sender and the kills -----------------------------------

class Counter : public platform::XmppClientDelegate {
 public:
  void xmppDidAcknowledge(platform::XmppClient&, uint64_t) override { ++acknowledged; }
  size_t acknowledged = 0;
};

struct Burst {
  int texts;
  const char* stopBy;  // "kill" or "quit"
};

class ChatKillBurst : public ::testing::TestWithParam<Burst> {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
  }
  std::unique_ptr<kill::Child> child(const std::string& job, const std::string& home, long killAt = 0) {
    return std::make_unique<kill::Child>(kChildTest, job, home,
                                         std::map<std::string, std::string>{
                                             {kPort, std::to_string(server->port())},
                                             {kCaFile, server->caFile()},
                                             {kKillAt, std::to_string(killAt)},
                                             {kStopBy, GetParam().stopBy},
                                         });
  }
  std::unique_ptr<ProsodyServer> server;
};

TEST_P(ChatKillBurst, EveryTextSentIsStoredOnceWhereverTheKillsFall) {
  const int count = GetParam().texts;
  const unsigned seed = kill::seed();
  SCOPED_TRACE("NIMBRA_KILL_SEED=" + std::to_string(seed));
  const std::string home = platform::fs::join(sandboxRoot(), "receiver");
  ASSERT_TRUE(platform::fs::makeDir(home));

  auto counter = std::make_shared<Counter>();
  platform::XmppClient sender;
  sender.setDelegate(counter);
  ASSERT_TRUE(sender.connect(server->config(kSender)));
  ASSERT_TRUE(waitFor([&] { return sender.isOnline(); }, 60)) << server->log();

  // The first kill within the first half of the burst, the others within
  // what is left after it.
  const auto points = kill::instants(seed, kKills, count / 2.0);
  for (int k = 0; k < kKills; ++k) {
    const long at = 1 + static_cast<long>(k == 0 ? points[k] : points[k] / kKills);
    SCOPED_TRACE("kill " + std::to_string(k + 1) + " at text " + std::to_string(at));
    auto receiver = child(k == 0 ? "first" : "again", home, at);
    ASSERT_TRUE(receiver->waitForMark("online")) << server->log();
    // The burst goes out while the first child is online; the others
    // find what the server kept for them.
    if (k == 0) {
      for (int i = 0; i < count; ++i) {
        const std::string to = std::string(kReceiver) + "@" + server->domain();
        // Each under an id of its own, as this client sends: the server's
        // redeliveries after a kill carry it again.
        (void)sender.send(
            im::messageStanza("chat", to, im::body::oneToOne(im::body::text(text(i)), kSendTime), im::newMessageId()));
      }
    }
    ASSERT_TRUE(receiver->waitForMarkStartingWith("stop:"));
    receiver->killAfter(0);
  }
  ASSERT_TRUE(waitFor([&] { return counter->acknowledged == static_cast<size_t>(count); }, 120));

  auto last = child("drain", home);
  EXPECT_EQ(last->finish(180), 0);
  const auto rows = last->marked("rows:");
  const auto distinct = last->marked("distinct:");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(distinct.size(), 1u);
  EXPECT_EQ(distinct[0], std::to_string(count)) << "texts lost";
  EXPECT_EQ(rows[0], std::to_string(count)) << "texts stored twice";
  // The count follows the stored texts, whatever the server delivered
  // again. (It counted redeliveries: 1,444 unread for 1,000 texts.)
  EXPECT_EQ(last->marked("unread:"), std::vector<std::string>{std::to_string(count)});
  EXPECT_EQ(kill::damagedFiles(home), std::vector<std::string>{});
  sender.disconnect();
}

// ---- Sending: the acknowledged mark is durable --------------------------------
//
// The user's client sends a burst of texts to a colleague through Prosody
// and is killed with SIGKILL at random moments of it, started again over
// the same files each time: every text the client had shown as sent (its
// acknowledgement heard) is sent after the restart, and none is stored
// twice. (The mark was shown before its write landed: after a kill, texts
// the server had acknowledged showed "not sent", inviting a resend.)
//
// A kill falls right after the child has heard the k-th acknowledgement of
// its burst, k random (seeded as above).

constexpr const char* kSenderChildTest = "ChatSendKill.DISABLED_Child";
constexpr const char* kRound = "NIMBRA_KILL_ROUND";

class ChatSendKill : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kill::childJob()) return;
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
  }
  std::unique_ptr<ProsodyServer> server;
};

TEST_F(ChatSendKill, DISABLED_Child) {
  if (!kill::childJob()) GTEST_SKIP() << "run by the send kills only";
  auto& data = Session::current();
  data.settings().setServerIP("localhost");
  data.login().setLoginID(kSender);
  data.login().setLoginPassword("demo");
  data.config().setOrginOrlithServer("localhost|true");
  auto chat = std::make_shared<im::MessageData>();
  const std::string job = *kill::childJob();
  if (job == "check") {
    // What the files hold, read without going online.
    auto queue = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
    ASSERT_TRUE(queue);
    queue->inDatabase([&](platform::Db& db) {
      for (const auto& row : db.query("SELECT detail, didFinish FROM \"detail" + std::string(kReceiver) + "\""))
        kill::mark("row:" + row.string("detail") + "|" + row.string("didFinish"));
    });
    kill::mark("checked");
    return;
  }
  im::EngineParts::session(*chat).streamOptions.port = std::atoi(kill::childValue(kPort).c_str());
  im::EngineParts::session(*chat).streamOptions.caFile = kill::childValue(kCaFile);
  chat->loginMessgeServicer();
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined; }, 60));
  auto conversation = im::MessageData::openConversation(
      chat, {std::string(kReceiver) + "@localhost/mobile", im::kChatSingle});
  const long killAt = std::strtol(kill::childValue(kKillAt).c_str(), nullptr, 10);
  long heard = 0;
  // Shown as sent: what the child marks is what the user saw.
  im::MessageData::RecordFollower follower;
  follower.finished = [&](const std::string&, const std::string& id) {
    kill::mark("sent:" + id);
    if (++heard == killAt) kill::mark("stop:at acknowledgement");
  };
  auto following = chat->followRecords(std::move(follower));
  kill::mark("online");
  const std::string round = kill::childValue(kRound);
  for (int i = 0; i < 1000; ++i) {
    const std::string id = im::newMessageId();
    im::OutgoingMessage text;
    text.text = "round " + round + " text " + std::to_string(i);
    text.sendTime = kSendTime;
    text.messageId = id;
    ASSERT_TRUE(conversation->store(text));
    conversation->sendText(text.text, kSendTime, id);
  }
  // Works until killed.
  (void)waitFor([] { return false; }, 600);
}

TEST_F(ChatSendKill, EveryTextShownSentIsSentAfterAKillAndNoneIsDoubled) {
  const unsigned seed = kill::seed();
  SCOPED_TRACE("NIMBRA_KILL_SEED=" + std::to_string(seed));
  const std::string home = platform::fs::join(sandboxRoot(), "sender");
  ASSERT_TRUE(platform::fs::makeDir(home));
  const auto points = kill::instants(seed, kKills, 1000);
  std::vector<std::string> shownSent;
  for (int k = 0; k < kKills; ++k) {
    const long at = 1 + static_cast<long>(points[k]);
    SCOPED_TRACE("kill " + std::to_string(k + 1) + " at acknowledgement " + std::to_string(at));
    kill::Child sender(kSenderChildTest, "burst", home,
                       {{kPort, std::to_string(server->port())},
                        {kCaFile, server->caFile()},
                        {kKillAt, std::to_string(at)},
                        {kRound, std::to_string(k)}});
    ASSERT_TRUE(sender.waitForMark("online")) << server->log();
    ASSERT_TRUE(sender.waitForMarkStartingWith("stop:"));
    sender.killAfter(0);
    const auto sent = sender.marked("sent:");
    shownSent.insert(shownSent.end(), sent.begin(), sent.end());
  }
  kill::Child check(kSenderChildTest, "check", home);
  EXPECT_EQ(check.finish(120), 0);
  std::map<std::string, std::vector<std::string>> rows;
  for (const std::string& row : check.marked("row:")) {
    const size_t bar = row.rfind('|');
    rows[row.substr(0, bar)].push_back(row.substr(bar + 1));
  }
  size_t doubled = 0, unsent = 0;
  for (const auto& [id, states] : rows) doubled += states.size() > 1;
  for (const std::string& id : shownSent) {
    auto it = rows.find(id);
    if (it == rows.end() || it->second != std::vector<std::string>{"1"}) ++unsent;
  }
  EXPECT_GE(shownSent.size(), static_cast<size_t>(kKills));
  EXPECT_EQ(unsent, 0u) << "of " << shownSent.size() << " texts shown sent, " << unsent
                        << " are not sent after the restart";
  EXPECT_EQ(doubled, 0u) << "texts stored twice";
  EXPECT_EQ(kill::damagedFiles(home), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Bursts, ChatKillBurst,
                         ::testing::Values(Burst{1000, "kill"}, Burst{3000, "kill"}, Burst{1000, "quit"}),
                         [](const ::testing::TestParamInfo<Burst>& info) {
                           return std::to_string(info.param.texts) + (info.param.stopBy == std::string("quit") ? "Quits" : "");
                         });

}  // namespace
}  // namespace nimbra::test
