// A message is one by its writer and its id, against Prosody on loopback:
// this client's engines and standard XMPP clients (a session of their own,
// numbering their stanzas as such clients do). What two accounts of one
// home receive is each one's; ids a standard client reuses across sessions,
// or two room writers share, lose nothing; a true redelivery is one row; the
// server's "no" to a message reaches its row; an id of any length is kept
// to a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "im/ChatStores.h"
#include "im/Conversation.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "im/MessageReceiver.h"
#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/im/ProsodyColleague.h"
#include "tests/support/ChatPeerProcess.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/RecordLog.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Stanza;

class IdentityOnProsody : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>(options());
    ASSERT_TRUE(server->running());
  }
  virtual ProsodyServer::Options options() const { return {}; }
  void TearDown() override {
    for (auto& peer : peers) peer->disconnect();
  }

  // A standard client's session of `login`, resource "laptop", online and
  // available: it sends what such clients send (a plain body, its own
  // stanza ids, no origin id).
  platform::XmppClient& standardClient(const std::string& login) {
    auto config = server->config(login);
    config.jid = *platform::Jid::make(login, server->domain(), "laptop");
    peers.push_back(std::make_unique<platform::XmppClient>());
    platform::XmppClient& peer = *peers.back();
    EXPECT_TRUE(peer.connect(config));
    EXPECT_TRUE(waitFor([&] { return peer.isOnline(); }));
    (void)peer.send(Stanza("presence"));
    return peer;
  }
  static void say(platform::XmppClient& peer, const std::string& to, const std::string& id, const std::string& text,
                  const std::string& type = "chat", const std::string& extra = "") {
    auto message = Stanza::parse("<message type='" + type + "' to='" + to + "' id='" + id + "'><body>" + text +
                                 "</body>" + extra + "</message>");
    ASSERT_TRUE(message) << message.error().message();
    (void)peer.send(*message);
  }
  // A ping the server answers after everything `peer` sent before it.
  bool roundTrip(platform::XmppClient& peer) { return serverRoundTrip(peer, server->domain()); }
  // The same through an engine's own stream: everything the server sent to
  // it before its answer has reached the engine, and its writes landed.
  bool delivered(Colleague& who) {
    if (!roundTrip(*who.chat->session().xmppStream)) return false;
    if (!who.chat->flushStores(nimbra::test::scaledWait(60))) return false;
    platform::MainLoop::shared().drainMain();
    return true;
  }
  static bool joined(Colleague& c, const std::string& room) {
    auto it = c.chat->rooms().roomDict.find(room);
    return it != c.chat->rooms().roomDict.end() && it->second->isJoined();
  }
  static std::vector<std::string> records(im::MessageData& chat, const std::string& table,
                                          const std::string& columns = "msg") {
    return storedRecords(chat, table, columns);
  }
  static std::vector<std::string> texts(const std::vector<im::MessageRecord>& records, const std::string& loginId) {
    std::vector<std::string> out;
    for (const auto& r : records)
      if (r.loginid == loginId) out.push_back(r.msg.value_or(""));
    return out;
  }
  // The user's own text in `conversation`, as the conversation screen
  // sends it: its recent row, its record, then the send; its id.
  static std::string send(im::Conversation& conversation, const std::string& text) {
    const std::string id = im::newMessageId(), time = im::getSendTime();
    im::OwnRecentRow row;
    row.message = text;
    row.msgTime = time;
    row.messageId = id;
    if (conversation.address().chatType != im::kChatSingle) {
      row.room.emplace();
      row.room->writer = "demo";
    }
    conversation.recordRecent(row);
    im::OutgoingMessage message;
    message.text = text;
    message.sendTime = time;
    message.messageId = id;
    EXPECT_TRUE(conversation.store(message));
    conversation.sendText(text, time, id);
    return id;
  }
  // The send state of the user's message `id` in `conversation`'s rows.
  static std::string stateOf(const im::Conversation& conversation, const std::string& id) {
    for (const auto& r : conversation.rows())
      if (r.detail == id) return r.didFinish.stored();
    return "<no row>";
  }

  std::unique_ptr<ProsodyServer> server;
  std::vector<std::unique_ptr<platform::XmppClient>> peers;
};

// Two accounts on one home, one after the other, in one group. (The texts
// the first account had received were noted in memory for the whole run: the
// second account's group never showed them, though the server sent them.)
TEST_F(IdentityOnProsody, TheSecondAccountOfAHomeGetsEveryMessageOfItsGroup) {
  Colleague home(*server, "demo"), li(*server, "token");
  ASSERT_TRUE(home.goOnline() && li.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(home, "demogroup") && joined(li, "demogroup"); }));
  const im::ConversationAddress group{"demogroup@conference.localhost", im::kChatGroup};
  RecordLog first(*home.chat);
  for (auto* who : {&home, &li})
    for (const char* n : {"一", "二"})
      who->chat->sendWordContent(group, who->login + n, im::getSendTime(), im::newMessageId());
  ASSERT_TRUE(delivered(li));
  ASSERT_TRUE(waitFor([&] {
    return texts(first.records(), "demogroup") == std::vector<std::string>{"token一", "token二"};
  })) << "the first account never got the other's texts";

  // The first account logs out; the third logs in on the same home and
  // joins the group, whose history holds all four.
  home.chat->disconnect();
  RecordLog shown(*home.chat);
  home.login = "dynamic";
  ASSERT_TRUE(home.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(home, "demogroup"); }));
  const std::vector<std::string> all{"demo一", "demo二", "token一", "token二"};
  ASSERT_TRUE(waitFor([&] { return records(*home.chat, "demogroup").size() >= all.size(); }))
      << ::testing::PrintToString(records(*home.chat, "demogroup"));
  ASSERT_TRUE(delivered(home));
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(records(*home.chat, "demogroup")), all) << "stored";
  EXPECT_EQ(sorted(texts(shown.records(), "demogroup")), all) << "shown";
  auto conversation = im::MessageData::openConversation(home.chat, group);
  std::vector<std::string> rows;
  for (const auto& r : conversation->rows()) rows.push_back(r.msg.value_or(""));
  EXPECT_EQ(sorted(rows), all) << "shown when opened";
  home.chat->disconnect();
  li.chat->disconnect();
}

// A standard client numbers its stanza ids anew at each session, and two
// room writers' clients may pick the same one: each of their messages is
// kept. Short replies are the words that repeat: "好的" under id "2" on
// Monday's session and again on Tuesday's are two messages, the server's
// stamp (its archive's id) naming each, also while this client stays in one
// stream throughout. (A message without an origin id was named by its
// writer, stanza id and words for good: Tuesday's "好的" was taken for a
// redelivery and lost; before that, by its id alone, every number used
// before.)
TEST_F(IdentityOnProsody, IdsAndWordsAStandardClientRepeatsOnItsNextSessionLoseNothing) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(demo, "demogroup"); }));

  for (const char* day : {"Monday", "Tuesday"}) {
    SCOPED_TRACE(day);
    platform::XmppClient& session = standardClient("token");
    say(session, "demo@localhost", "1", "收到");
    say(session, "demo@localhost", "2", "好的");
    ASSERT_TRUE(roundTrip(session));
    session.disconnect();
  }
  ASSERT_TRUE(delivered(demo));
  EXPECT_EQ(records(*demo.chat, "token"), (std::vector<std::string>{"收到", "好的", "收到", "好的"}));
  EXPECT_EQ(im::EngineParts::recents(*demo.chat).idUnreadDict["token"], 4);

  // Two writers of one room, one stanza id.
  platform::XmppClient& token = standardClient("token");
  platform::XmppClient& dynamic = standardClient("dynamic");
  for (auto* writer : {&token, &dynamic}) {
    platform::XmppRoom room(*writer, *platform::Jid::parse("demogroup@" + server->conferenceDomain()));
    ASSERT_TRUE(room.join(writer == &token ? "token on laptop" : "dynamic on laptop"));
    ASSERT_TRUE(waitFor([&] { return room.isJoined(); }));
    say(*writer, room.jid().bare(), "same", writer == &token ? "甲说" : "乙说", "groupchat");
    ASSERT_TRUE(roundTrip(*writer));
  }
  ASSERT_TRUE(waitFor([&] { return records(*demo.chat, "demogroup").size() >= 2; }))
      << ::testing::PrintToString(records(*demo.chat, "demogroup"));
  ASSERT_TRUE(delivered(demo));
  EXPECT_EQ(records(*demo.chat, "demogroup", "msg,receiveResource"),
            (std::vector<std::string>{"甲说|token", "乙说|dynamic"}));
  demo.chat->disconnect();
}

// On a server that stamps nothing, the same words under the same id are
// the same stanza within the stream that brought them (a writer that sent
// it twice), and a message of its own on another: Tuesday's "好的" after
// this client's stream began anew is kept. A text the server hands over
// again, marking it so, is known as the one stored before: here the
// offline store's copy of a text whose session ended before it was counted
// handled, stored once.
// A server that neither stamps messages nor bounds ids, as other servers
// may be.
class IdentityOnABareServer : public IdentityOnProsody {
 protected:
  ProsodyServer::Options options() const override {
    ProsodyServer::Options o;
    o.userArchive = false;
    o.refuseLongIds = false;
    // A session whose connection is lost is soon given up: what it had not
    // counted handled goes to the offline store.
    o.hibernationSeconds = 1;
    return o;
  }
};

TEST_F(IdentityOnABareServer, WordsNameAMessageWithinTheStreamThatBroughtIt) {
  TcpProxy network(server->port());
  Colleague demo(*server, "demo");
  im::EngineParts::session(*demo.chat).streamOptions.port = network.port();
  ASSERT_TRUE(demo.goOnline());
  {
    platform::XmppClient& monday = standardClient("token");
    say(monday, "demo@localhost", "2", "好的");
    say(monday, "demo@localhost", "2", "好的");  // sent twice
    ASSERT_TRUE(roundTrip(monday));
    monday.disconnect();
  }
  ASSERT_TRUE(delivered(demo));
  EXPECT_EQ(records(*demo.chat, "token"), std::vector<std::string>{"好的"});

  // The next day: this client's stream begins anew, the writer's too.
  demo.chat->disconnect();
  ASSERT_TRUE(demo.goOnline());
  platform::XmppClient& tuesday = standardClient("token");
  say(tuesday, "demo@localhost", "2", "好的");
  ASSERT_TRUE(roundTrip(tuesday));
  ASSERT_TRUE(delivered(demo));
  EXPECT_EQ(records(*demo.chat, "token"), (std::vector<std::string>{"好的", "好的"}));
  EXPECT_EQ(im::EngineParts::recents(*demo.chat).idUnreadDict["token"], 2);

  // A text stored here whose count never reached the server: the
  // connection hangs on the way to the server, then dies, and the server
  // gives the session up before the client is back, so it cannot resume
  // (a resumption would tell the server the count). The offline store sends
  // the text again at the next session, marked as handed over before.
  network.stall(TcpProxy::Direction::ToServer);
  say(tuesday, "demo@localhost", "3", "明天见");
  ASSERT_TRUE(roundTrip(tuesday));
  ASSERT_TRUE(waitFor([&] { return records(*demo.chat, "token").size() == 3; }))
      << ::testing::PrintToString(records(*demo.chat, "token"));
  network.refuse();
  network.cut();
  network.resume();
  ASSERT_TRUE(waitFor([&] { return server->logCount("Destroying session for hibernating too long") > 0; }))
      << server->log();
  network.accept();
  // Back (the back-off run on the virtual clock) until the server's copy
  // has come.
  ASSERT_TRUE(waitFor([&] {
    if (!demo.chat->session().isLogined) platform::Clock::advance(1);
    return demo.chat->session().isLogined && demo.count("明天见") == 2;
  })) << network.describe();
  ASSERT_TRUE(delivered(demo));
  EXPECT_EQ(records(*demo.chat, "token"), (std::vector<std::string>{"好的", "好的", "明天见"}));
  EXPECT_EQ(im::EngineParts::recents(*demo.chat).idUnreadDict["token"], 3);
  demo.chat->disconnect();
}

// The server's "no" to a message reaches its row: a text to a login without
// a chat account (service-unavailable) and a text into a dissolved group
// (gone) are failed with the server's words, in the file, the conversation's
// rows and the recent row, and offered to be sent again; a text to a
// reachable colleague is sent once acknowledged. (The acknowledgement alone
// marked every one sent, and error stanzas were dropped unread.)
TEST_F(IdentityOnProsody, TheServersNoMarksAMessageFailedWithItsWords) {
  Colleague demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.goOnline() && token.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(demo, "demogroup") && joined(token, "demogroup"); }));

  auto nobody = im::MessageData::openConversation(demo.chat, {"nobody@localhost/mobile", im::kChatSingle});
  const std::string lost = send(*nobody, "有人吗");
  auto colleague = im::MessageData::openConversation(demo.chat, {"token@localhost/mobile", im::kChatSingle});
  const std::string reached = send(*colleague, "你好");

  // A group dissolved without this engine hearing of it (a member is told
  // at once and keeps what he writes there unsent, so the room's own "gone"
  // is met by an address the engine was never told about).
  const std::string dissolved = makeGroup(token, {"dynamic"}, "解散群");
  ASSERT_FALSE(dissolved.empty());
  bool destroyed = false;
  ASSERT_TRUE(token.chat->destroyRoom(dissolved, [&](platform::Result<void> done) { destroyed = done.ok(); }));
  ASSERT_TRUE(waitFor([&] { return destroyed; }));
  auto gone = im::MessageData::openConversation(demo.chat, {dissolved + "@conference.localhost", im::kChatGroup});
  const std::string intoGone = send(*gone, "还在吗");

  ASSERT_TRUE(waitFor([&] {
    return stateOf(*nobody, lost).rfind("failed: ", 0) == 0 && stateOf(*gone, intoGone).rfind("failed: ", 0) == 0 &&
           stateOf(*colleague, reached) == "1";
  })) << stateOf(*nobody, lost) << " / " << stateOf(*gone, intoGone) << " / " << stateOf(*colleague, reached);
  ASSERT_TRUE(delivered(demo));
  const std::string noAccount = stateOf(*nobody, lost), noGroup = stateOf(*gone, intoGone);
  EXPECT_NE(noAccount.find("service-unavailable"), std::string::npos) << noAccount;
  EXPECT_NE(noGroup.find("gone"), std::string::npos) << noGroup;
  // In the file as shown, and again when opened anew.
  EXPECT_EQ(records(*demo.chat, "nobody", "didFinish"), std::vector<std::string>{noAccount});
  EXPECT_EQ(records(*demo.chat, im::ChatStores::tableId(dissolved, im::kChatGroup), "didFinish"),
            std::vector<std::string>{noGroup});
  EXPECT_EQ(records(*demo.chat, "token", "didFinish"), std::vector<std::string>{"1"});
  nobody = im::MessageData::openConversation(demo.chat, {"nobody@localhost/mobile", im::kChatSingle});
  EXPECT_EQ(stateOf(*nobody, lost), noAccount);
  // The recent rows say so.
  auto recentOf = [&](const std::string& id) {
    for (const auto& row : demo.chat->recents().latelyArr)
      if (row.loginid == id) return row.msg;
    return std::string("<no row>");
  };
  EXPECT_NE(recentOf("nobody").find("service-unavailable"), std::string::npos) << recentOf("nobody");
  EXPECT_NE(recentOf(dissolved).find("gone"), std::string::npos) << recentOf(dissolved);
  EXPECT_EQ(recentOf("token"), "你好");

  // Offered again: sent again under its id, it takes its row's place, and
  // the server's next "no" marks it failed again.
  const auto failed = nobody->rows().back();
  ASSERT_EQ(failed.detail, lost);
  im::OutgoingMessage again;
  again.text = "有人吗";
  again.sendTime = failed.receiveTime;
  again.resend = true;
  again.replacesRow = failed.rowId;
  again.messageId = lost;
  ASSERT_TRUE(nobody->store(again));
  nobody->sendText("有人吗", failed.receiveTime, lost);
  ASSERT_TRUE(waitFor([&] { return delivered(demo) && records(*demo.chat, "nobody", "didFinish") ==
                                                           std::vector<std::string>{noAccount}; }))
      << ::testing::PrintToString(records(*demo.chat, "nobody", "didFinish"));
  EXPECT_EQ(records(*demo.chat, "nobody", "msg"), std::vector<std::string>{"有人吗"}) << "one row";
  demo.chat->disconnect();
  token.chat->disconnect();
}

// A user's posts are his on every device. Every copy of this client binds
// the same resource, so the room gives his posts of another phone under
// the very address of this one: shown as his (on his side, never unread)
// when this device comes back and the room's history brings them, as are
// those of a standard client of his under another resource, live or in the
// history; his post from this device is its own row once. A new home (a
// reinstall) shows all of them as his, and so does this device after a
// switch of users and back. (The room's history under this device's own
// address was taken for its echo and dropped: his posts from the other
// phone never showed here, nor any of his on a new home.)
TEST_F(IdentityOnProsody, TheUsersPostsFromAnyDeviceAreHisOnEveryHome) {
  ASSERT_TRUE(ChatPeerProcess::available()) << "nimbra_chat_peer is not built";
  const im::ConversationAddress group{"demogroup@conference.localhost", im::kChatGroup};
  Colleague here(*server, "demo");
  ASSERT_TRUE(here.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(here, "demogroup"); }));
  {
    auto conversation = im::MessageData::openConversation(here.chat, group);
    conversation->appeared();
    const std::string id = send(*conversation, "这台发的");
    ASSERT_TRUE(waitFor([&] { return stateOf(*conversation, id) == "1"; })) << stateOf(*conversation, id);
  }
  here.chat->disconnect();

  // His other phone, the same client: the same resource.
  auto phoneAt = [&](const std::string& home) {
    return std::make_unique<ChatPeerProcess>(ChatPeerProcess::Options{
        .home = sandboxRoot() + "/" + home, .port = server->port(), .caFile = server->caFile(), .login = "demo"});
  };
  auto settled = [](const ChatPeerProcess& peer, const std::vector<std::string>& texts) {
    const auto lines = peer.linesAfter("settled sent ");
    return std::all_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return std::count(lines.begin(), lines.end(), t) == 1; });
  };
  {
    auto phone = phoneAt("phone");
    ASSERT_TRUE(phone->start());
    ASSERT_TRUE(phone->waitForLine("joined demogroup"));
    phone->command("post demogroup 另一台一");
    phone->command("post demogroup 另一台二");
    ASSERT_TRUE(phone->waitFor([&](const ChatPeerProcess& p) { return settled(p, {"另一台一", "另一台二"}); }))
        << ::testing::PrintToString(phone->lines());
    ASSERT_TRUE(phone->quit());
  }
  // His standard client, another resource, while this device is away and
  // then while it is in the room.
  platform::XmppClient& laptop = standardClient("demo");
  platform::XmppRoom room(laptop, *platform::Jid::parse(group.jid));
  ASSERT_TRUE(room.join("demo on laptop"));
  ASSERT_TRUE(waitFor([&] { return room.isJoined(); }));
  say(laptop, group.jid, "1", "笔记本一", "groupchat");
  ASSERT_TRUE(roundTrip(laptop));

  const std::vector<std::string> his{"这台发的|1", "另一台一|1", "另一台二|1", "笔记本一|1", "笔记本二|1"};
  auto unread = [](Colleague& who) { return im::EngineParts::recents(*who.chat).idUnreadDict["demogroup"]; };
  ASSERT_TRUE(here.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(here, "demogroup"); }));
  say(laptop, group.jid, "2", "笔记本二", "groupchat");
  ASSERT_TRUE(roundTrip(laptop));
  ASSERT_TRUE(waitFor([&] { return records(*here.chat, "demogroup").size() >= his.size(); }))
      << ::testing::PrintToString(records(*here.chat, "demogroup", "msg,isfromme"));
  ASSERT_TRUE(delivered(here));
  EXPECT_EQ(records(*here.chat, "demogroup", "msg,isfromme"), his) << "this device";
  EXPECT_EQ(unread(here), 0) << "his own posts are not unread";
  for (const auto& row : here.chat->recents().latelyArr) {
    if (row.loginid == "demogroup") {
      EXPECT_EQ(row.msg, "笔记本二") << "the recent row";
    }
  }

  // A switch of users on this device and back: the room's history at each
  // join changes nothing.
  here.chat->disconnect();
  here.login = "token";
  ASSERT_TRUE(here.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(here, "demogroup"); }));
  ASSERT_TRUE(delivered(here));
  here.chat->disconnect();
  here.login = "demo";
  ASSERT_TRUE(here.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(here, "demogroup"); }));
  ASSERT_TRUE(delivered(here));
  EXPECT_EQ(records(*here.chat, "demogroup", "msg,isfromme"), his) << "after a switch and back";
  EXPECT_EQ(unread(here), 0);
  here.chat->disconnect();

  // A new home: every one of his posts, from wherever, is his.
  auto reinstalled = phoneAt("reinstalled");
  ASSERT_TRUE(reinstalled->start());
  ASSERT_TRUE(reinstalled->waitFor([&](const ChatPeerProcess& p) {
    return settled(p, {"这台发的", "另一台一", "另一台二", "笔记本一", "笔记本二"});
  })) << ::testing::PrintToString(reinstalled->lines());
  const std::string store = reinstalled->logStore();
  ASSERT_TRUE(reinstalled->quit());
  std::vector<std::string> stored;
  auto queue = platform::DatabaseQueue::open(store).valueOr(nullptr);
  ASSERT_TRUE(queue);
  queue->inDatabase([&](platform::Db& db) {
    for (const auto& row : db.query("SELECT msg, isfromme FROM \"detaildemogroup\" ORDER BY id"))
      stored.push_back(row.string("msg") + "|" + row.string("isfromme"));
  });
  EXPECT_EQ(stored, his) << "a new home";
}

// A message shows "sent" only once that state is in its file. The
// server's acknowledgement comes, but writing the state fails (here a
// trigger someone left on the table refuses it, as a full disk would): the
// row stays "not sent" in the open conversation, as in the file, and so it
// opens after a restart, to be sent again.
TEST_F(IdentityOnProsody, AStateThatDidNotReachTheFileIsNotShown) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  auto conversation = im::MessageData::openConversation(demo.chat, {"token@localhost/mobile", im::kChatSingle});
  conversation->appeared();
  const std::string first = send(*conversation, "一");
  ASSERT_TRUE(waitFor([&] { return stateOf(*conversation, first) == "1"; }));
  ASSERT_TRUE(demo.chat->flushStores());
  {
    auto queue = platform::DatabaseQueue::open(demo.chat->messageSqlitePath()).valueOr(nullptr);
    ASSERT_TRUE(queue);
    ASSERT_TRUE(queue->inTransaction([](platform::Db& db) {
      return db.execute(
          "CREATE TRIGGER refuse_states BEFORE UPDATE OF didFinish ON \"detailtoken\" "
          "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }));
  }
  const std::string second = send(*conversation, "二");
  // The acknowledgement came and its write failed.
  ASSERT_TRUE(waitFor([&] { return !demo.chat->lastStoreFailure().empty(); })) << "the state was never written";
  ASSERT_TRUE(delivered(demo));
  EXPECT_EQ(stateOf(*conversation, second), "0") << "shown sent";
  EXPECT_EQ(records(*demo.chat, "token", "msg,didFinish"), (std::vector<std::string>{"一|1", "二|0"}));
  // After a restart.
  demo.chat->disconnect();
  demo.chat = std::make_shared<im::MessageData>();
  conversation = im::MessageData::openConversation(demo.chat, {"token@localhost/mobile", im::kChatSingle});
  conversation->appeared();
  ASSERT_TRUE(waitFor([&] { return stateOf(*conversation, second) != "<no row>"; }));
  EXPECT_EQ(stateOf(*conversation, second), "0");
  EXPECT_EQ(stateOf(*conversation, first), "1");
}

// Only the room answers for the room. Every member sees every post's id; an
// error one of them sends privately through the room under another's post
// id (from his occupant's address) changes nothing: the post stays sent in
// the file, the open conversation and the recent row, and one whose
// acknowledgement comes after such an error is sent all the same. (Any
// error from the conference domain was taken for the room's refusal: a
// member could mark anyone's delivered post failed, for good.)
TEST_F(IdentityOnProsody, AnOccupantsErrorUnderAnotherMembersPostIdChangesNothing) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(demo, "demogroup"); }));
  // A member on a standard client, in the room, who hears every post.
  platform::XmppClient& dynamic = standardClient("dynamic");
  std::vector<std::string> heard;
  auto hearing = dynamic.addHandler([&](const Stanza& s) {
    if (s.name() == "message" && s.type() == "groupchat" && s.child("body") &&
        s.from().find("/demo||") != std::string::npos)
      heard.push_back(s.id());
    return false;
  });
  platform::XmppRoom room(dynamic, *platform::Jid::parse("demogroup@" + server->conferenceDomain()));
  ASSERT_TRUE(room.join("dynamic on laptop"));
  ASSERT_TRUE(waitFor([&] { return room.isJoined(); }));

  const im::ConversationAddress group{"demogroup@conference.localhost", im::kChatGroup};
  // On screen, as the conversation screen shows it.
  auto conversation = im::MessageData::openConversation(demo.chat, group);
  conversation->appeared();
  const std::string first = send(*conversation, "周报已发");
  ASSERT_TRUE(waitFor([&] { return stateOf(*conversation, first) == "1"; })) << stateOf(*conversation, first);
  ASSERT_TRUE(waitFor([&] { return std::count(heard.begin(), heard.end(), first) == 1; }));

  // The forged "no": an error under the post's id, to the writer's
  // nickname through the room (a condition the room passes on to him).
  auto forge = [&](const std::string& id) {
    say(dynamic, group.jid + "/demo||mobile", id, "", "error",
        "<error type='cancel'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>");
  };
  forge(first);
  ASSERT_TRUE(roundTrip(dynamic));
  ASSERT_TRUE(delivered(demo));
  EXPECT_EQ(stateOf(*conversation, first), "1") << "shown";
  EXPECT_EQ(records(*demo.chat, "demogroup", "msg,didFinish"), std::vector<std::string>{"周报已发|1"}) << "stored";

  // A second post, forged against at once (the error may reach the writer
  // before the server's acknowledgement does): it ends sent.
  const std::string second = send(*conversation, "会议改到三点");
  ASSERT_TRUE(waitFor([&] { return std::count(heard.begin(), heard.end(), second) == 1; }));
  forge(second);
  ASSERT_TRUE(roundTrip(dynamic));
  ASSERT_TRUE(delivered(demo));
  ASSERT_TRUE(waitFor([&] { return stateOf(*conversation, second) == "1"; })) << stateOf(*conversation, second);
  EXPECT_EQ(records(*demo.chat, "demogroup", "msg,didFinish"),
            (std::vector<std::string>{"周报已发|1", "会议改到三点|1"}));
  for (const auto& row : demo.chat->recents().latelyArr) {
    if (row.loginid == "demogroup") {
      EXPECT_EQ(row.msg, "会议改到三点") << "the recent row";
    }
  }
  // Reopened from the file, both are sent.
  conversation = im::MessageData::openConversation(demo.chat, group);
  EXPECT_EQ(stateOf(*conversation, first), "1");
  EXPECT_EQ(stateOf(*conversation, second), "1");
  demo.chat->disconnect();
}

// Ids are bounded: a colleague's id of more than 256 bytes is refused as
// hostile, and the message is kept under a digest of it (so nothing he
// wrote is lost, and a redelivery is still known); an id of 256 bytes is
// kept as it is. A thousand texts under ids of 120 KB keep the engine's
// heap and its store small, on a server that passes such ids on. (A
// 120,000-character id was kept whole in memory for the rest of the run and
// with every note of the store: 1,000 of them took the client from 114 MB
// to 417 MB and the store to 244 MB.)
TEST_F(IdentityOnABareServer, IdsAreKeptToABoundWhateverTheirLength) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  platform::XmppClient& token = standardClient("token");
  struct Case {
    size_t bytes;
    bool asItIs;  // noted under the id itself, else under its digest
  };
  const Case cases[] = {{256, true}, {10 * 1024, false}, {120 * 1024, false}};
  char fill = 'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string id(c.bytes, fill++);
    const std::string text = "id of " + std::to_string(c.bytes);
    // Delivered twice: the second is a redelivery.
    say(token, "demo@localhost", id, text);
    say(token, "demo@localhost", id, text);
    ASSERT_TRUE(roundTrip(token));
    ASSERT_TRUE(delivered(demo));
    const auto stored = records(*demo.chat, "token");
    EXPECT_EQ(std::count(stored.begin(), stored.end(), text), 1) << "kept once";
  }
  // What the notes keep of each: the 256-byte id itself, a digest of the others.
  std::vector<std::string> notes;
  auto queue = platform::DatabaseQueue::open(demo.chat->messageSqlitePath()).valueOr(nullptr);
  ASSERT_TRUE(queue);
  size_t longest = 0;
  bool whole = false;
  queue->inDatabase([&](platform::Db& db) {
    for (const auto& row : db.query("SELECT wireId FROM " + platform::quoteIdentifier(im::ChatStores::kWireIdTable))) {
      const std::string note = row.string("wireId");
      longest = std::max(longest, note.size());
      whole = whole || note.find(std::string(256, 'a')) != std::string::npos;
    }
  });
  EXPECT_TRUE(whole) << "the id of 256 bytes is noted as it is";
  EXPECT_LE(longest, im::MessageReceiver::kMaxWireName + 64u) << "a note (its table and the name) is bounded";

  // A thousand more under ids of 120 KB each.
  ASSERT_TRUE(demo.chat->flushStores(nimbra::test::scaledWait(60)));
  const long long before = heapInUse();
  constexpr int kTexts = 1000;
  for (int i = 0; i < kTexts; ++i) {
    std::string id(120 * 1024, 'x');
    const std::string n = std::to_string(i);
    id.replace(0, n.size(), n);
    say(token, "demo@localhost", id, "t" + n);
    if (i % 100 == 99) {
      ASSERT_TRUE(roundTrip(token));
    }
  }
  ASSERT_TRUE(roundTrip(token));
  ASSERT_TRUE(waitFor([&] { return im::EngineParts::recents(*demo.chat).idUnreadDict["token"] >= 3 + kTexts; }, 120))
      << im::EngineParts::recents(*demo.chat).idUnreadDict["token"];
  ASSERT_TRUE(delivered(demo));
  EXPECT_EQ(records(*demo.chat, "token").size(), 3u + kTexts);
  // The store: a row and a bounded note each (a few hundred bytes), not 120 KB.
  const auto size = platform::fs::fileSize(demo.chat->messageSqlitePath()).value_or(0);
  EXPECT_LT(size, 4 << 20) << "the conversation store holds " << size << " bytes";
  const long long kept = heapInUse() - before;
  if (kHeapIsMeasurable) {
    EXPECT_LT(kept, 16ll << 20) << "1,000 texts under ids of 120 KB kept " << kept << " bytes";
  }
  demo.chat->disconnect();
}

// A burst of texts under ids of 120 KB from a colleague: each is refused by
// the chat server as it is read, the colleague told why under its id and
// the server's log counting it, while the texts under ordinary ids in the
// same burst are all stored, in order. (The server read each such stanza at
// some 30 ms of its time, a few dozen a second: a sender that hung up after
// its burst lost the rest unread, and 86 to 155 of 1,000 reached the
// store.)
TEST_F(IdentityOnProsody, ABurstOfTextsUnderLongIdsIsStoredOrRefusedEachCounted) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  platform::XmppClient& token = standardClient("token");
  std::vector<std::string> refused;  // the digest of each id the server refused
  auto hearing = token.addHandler([&](const Stanza& s) {
    xmlNodePtr error = s.child("error");
    if (s.name() == "message" && s.type() == "error" &&
        Stanza::childOf(error, "policy-violation", "urn:ietf:params:xml:ns:xmpp-stanzas"))
      refused.push_back(platform::sha256Hex(s.id()));
    return false;
  });
  constexpr int kLong = 1000, kEvery = 10;
  std::vector<std::string> longIds, ordinary;
  for (int i = 0; i < kLong; ++i) {
    std::string id(120 * 1024, 'x');
    const std::string n = std::to_string(i);
    id.replace(0, n.size(), n);
    longIds.push_back(platform::sha256Hex(id));
    say(token, "demo@localhost", id, "long " + n);
    if (i % kEvery == 0) {
      ordinary.push_back("short " + n);
      say(token, "demo@localhost", "s" + n, ordinary.back());
    }
  }
  // The server answers a ping once it has read (and answered) all of it.
  Stanza ping("iq");
  ping.setAttribute("type", "get");
  ping.setAttribute("to", server->domain());
  ping.addChild("ping", "urn:xmpp:ping");
  bool answered = false;
  token.sendIq(ping, [&](platform::Result<Stanza> reply) { answered = reply.ok(); }, 600);
  ASSERT_TRUE(waitFor([&] { return answered; }, 600)) << refused.size() << " refused so far";
  ASSERT_TRUE(delivered(demo));
  std::sort(refused.begin(), refused.end());
  std::sort(longIds.begin(), longIds.end());
  EXPECT_EQ(refused, longIds) << "each refused once, under its own id";
  EXPECT_EQ(server->logCount("refused a message from token@localhost/laptop: its id has 122880 bytes"),
            static_cast<size_t>(kLong));
  EXPECT_EQ(records(*demo.chat, "token"), ordinary);
  EXPECT_EQ(im::EngineParts::recents(*demo.chat).idUnreadDict["token"], static_cast<int64_t>(ordinary.size()));
  demo.chat->disconnect();
}

}  // namespace
}  // namespace nimbra::test
