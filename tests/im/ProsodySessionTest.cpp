// The chat session against Prosody on loopback: two demo users' chat
// managers, one's text reaching the other, a server restart in the middle
// of a session, and the whole road from the login screen to online and
// back offline at logout.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Session.h"
#include "core/Registry.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "server/ServerTypes.h"
#include "im/MessageBody.h"
#include "tests/im/MenuBadge.h"
#include "tests/im/ProsodyColleague.h"
#include "tests/support/RecordLog.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Stanza;

class ProsodySession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
  }
  std::unique_ptr<ProsodyServer> server;
};

TEST_F(ProsodySession, OnesChatReachesTheOtherAndSurvivesARestart) {
  Colleague demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_TRUE(token.goOnline());
  EXPECT_TRUE(waitFor([&] { return server->tokenRequests().size() == 2; }));

  demo.chat->sendWordContent({"token@localhost/mobile", im::kChatSingle}, "你好", "2026-03-01 10:00:00", im::newMessageId());
  ASSERT_TRUE(waitFor([&] { return token.bodies.size() == 1; }));
  EXPECT_NE(token.bodies[0].find("|[|(time)|]|2026-03-01 10:00:00"), std::string::npos);

  server->stop();
  ASSERT_TRUE(waitFor([&] { return !demo.chat->session().isLogined && !token.chat->session().isLogined; }));
  demo.chat->sendWordContent({"token@localhost/mobile", im::kChatSingle}, "while down", "2026-03-01 10:01:00", im::newMessageId());
  ASSERT_TRUE(server->start());
  for (int i = 0; i < 30 && !(demo.chat->session().isLogined && token.chat->session().isLogined); ++i) {
    Clock::advance(1);
    (void)waitFor([&] { return demo.chat->session().isLogined && token.chat->session().isLogined; }, 1);
  }
  ASSERT_TRUE(demo.chat->session().isLogined && token.chat->session().isLogined);
  auto whileDown = [&] {
    size_t n = 0;
    for (const auto& b : token.bodies) n += b.find("|2026-03-01 10:01:00") != std::string::npos;
    return n;
  };
  ASSERT_TRUE(waitFor([&] { return whileDown() >= 1; }));
  // A copy arriving late would show within this time.
  (void)waitFor([&] { return whileDown() > 1; }, 1);
  EXPECT_EQ(whileDown(), 1u);
  demo.chat->disconnect();
  token.chat->disconnect();
}

// Every message this client sends has its own id, and the receiver knows a
// repeat by that id alone. Without ids, a colleague's "ok", "ok", "end" of
// one second were stored as "ok", "end" for good, two equal broadcast
// notices of one second as one; a resend of a message that had arrived
// must still be one.
TEST_F(ProsodySession, EqualMessagesOfOneSecondAreAllKeptAndAResendIsOne) {
  Colleague demo(*server, "demo"), token(*server, "token");
  RecordLog demoLog(*demo.chat), tokenLog(*token.chat);
  ASSERT_TRUE(demo.goOnline());
  ASSERT_TRUE(token.goOnline());
  // The virtual clock stands still: every message below is of one second.
  const std::string second = im::getSendTime();
  const im::ConversationAddress toDemo{"demo@localhost/mobile", im::kChatSingle};
  const im::ConversationAddress toToken{"token@localhost/mobile", im::kChatSingle};
  // As a conversation screen sends: the record under a new id, then the wire.
  auto send = [&](Colleague& from, const im::ConversationAddress& to, const std::string& text,
                  const std::string& id) {
    ASSERT_TRUE(from.chat->changeToShowText(
        {.kind = im::MessageKind::Text, .text = text, .to = to, .sendTime = second, .messageId = id}));
    from.chat->sendWordContent(to, text, second, id);
  };
  // The texts a log holds of a conversation ("广播" for notices), received or own.
  auto texts = [](const RecordLog& log, const std::string& conversation, const std::string& isFromMe) {
    std::vector<std::string> out;
    for (const im::MessageRecord& r : log.records())
      if (r.loginid == conversation && r.isfromme == isFromMe) out.push_back(r.msg.value_or(""));
    return out;
  };
  auto has = [](const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
  };

  for (const char* text : {"ok", "ok", "end"}) send(token, toDemo, text, im::newMessageId());
  // The stream keeps the order: once "end" is stored, all before it came.
  ASSERT_TRUE(waitFor([&] { return has(texts(demoLog, "token", "0"), "end"); })) << server->log();
  EXPECT_EQ(texts(demoLog, "token", "0"), (std::vector<std::string>{"ok", "ok", "end"}));
  // Each of token's own is finished by the server's acknowledgement of its id.
  ASSERT_TRUE(waitFor([&] {
    size_t finished = 0;
    for (const im::MessageRecord& r : tokenLog.records()) finished += r.isfromme == "1" && r.didFinish.isSent();
    return finished == 3;
  }));

  // Two equal broadcast notices of one second reach the colleague and come
  // back to the sender as two.
  std::vector<std::string> recipients{"token"};
  demo.chat->sendNotice(recipients, "停电");
  demo.chat->sendNotice(recipients, "停电");
  demo.chat->sendNotice(recipients, "notices end");
  ASSERT_TRUE(waitFor([&] {
    return has(texts(tokenLog, im::kChatBroadcast, "0"), "notices end") &&
           has(texts(demoLog, im::kChatBroadcast, "1"), "notices end");
  })) << server->log();
  EXPECT_EQ(texts(tokenLog, im::kChatBroadcast, "0"), (std::vector<std::string>{"停电", "停电", "notices end"}));
  EXPECT_EQ(texts(demoLog, im::kChatBroadcast, "1"), (std::vector<std::string>{"停电", "停电", "notices end"}));

  // A resend of a message that arrived: the same id again, one copy.
  const std::string again = im::newMessageId();
  send(demo, toToken, "again", again);
  demo.chat->sendWordContent(toToken, "again", second, again);
  send(demo, toToken, "after", im::newMessageId());
  ASSERT_TRUE(waitFor([&] { return has(texts(tokenLog, "demo", "0"), "after"); })) << server->log();
  EXPECT_EQ(texts(tokenLog, "demo", "0"), (std::vector<std::string>{"again", "after"}));
  demo.chat->disconnect();
  token.chat->disconnect();
}

// The first chat login while the chat server is down (restarting, not up
// yet) is tried again by itself: started ten seconds later, the server
// sees the session come online without the user tapping anything.
TEST_F(ProsodySession, AFirstLoginWhileTheServerIsDownComesOnlineOnceItIsUp) {
  server->stop();
  Colleague demo(*server, "demo");
  auto& data = Session::current();
  data.settings().setServerIP("localhost");
  data.login().setLoginID("demo");
  data.login().setLoginPassword("demo");
  data.config().setOrginOrlithServer("localhost|true");
  demo.chat->loginMessgeServicer();
  ASSERT_TRUE(waitFor([&] { return !demo.chat->session().isLogining && !demo.chat->session().lastFailure.empty(); }))
      << "the first attempt never ended";
  // Waiting between attempts: the session is neither online nor trying.
  auto waitingForBackOff = [&] { return !demo.chat->session().isLogining && !demo.chat->session().isLogined; };
  for (int second = 0; second < 10; ++second) {
    Clock::advance(1);
    // An attempt started by the back-off ends (refused) before time goes on.
    (void)waitFor(waitingForBackOff);
  }
  EXPECT_FALSE(demo.chat->session().isLogined);
  ASSERT_TRUE(server->start());
  // Time moves only while the session waits for its next attempt, never
  // while one runs.
  for (int step = 0; step < 600 && !demo.chat->session().isLogined; ++step) {
    if (waitFor([&] { return demo.chat->session().isLogined || waitingForBackOff(); }, 30) && !demo.chat->session().isLogined)
      Clock::advance(1);
  }
  ASSERT_TRUE(demo.chat->session().isLogined) << demo.chat->session().lastFailure;
  EXPECT_TRUE(waitFor([&] { return server->tokenRequests().size() == 1; }));
  demo.chat->disconnect();
}

// Two clients of one user bind the same resource: the second login ends
// the first, once, and the first stays offline saying why rather than
// coming back to push the second off. (They pushed each other off 36
// times in 45 s.)
TEST_F(ProsodySession, ASecondLoginOfTheUserEndsTheFirstOnceAndItSaysWhy) {
  Colleague first(*server, "demo"), second(*server, "demo");
  ASSERT_TRUE(first.goOnline());
  ASSERT_TRUE(second.goOnline());
  ASSERT_TRUE(waitFor([&] { return !first.chat->session().isLogined && !first.chat->session().isLogining; })) << server->log();
  EXPECT_NE(first.chat->session().lastFailure.find("signed in elsewhere"), std::string::npos) << first.chat->session().lastFailure;
  // Time for many back-offs and login retries passes: nobody comes back.
  for (int second = 0; second < 120; ++second) {
    Clock::advance(1);
    platform::MainLoop::shared().drainMain();
  }
  (void)waitFor([&] { return first.chat->session().isLogining || first.chat->session().isLogined; }, 1);
  EXPECT_FALSE(first.chat->session().isLogined || first.chat->session().isLogining);
  EXPECT_EQ(first.chat->session().xmppStream->state(), platform::XmppState::Offline);
  EXPECT_TRUE(second.chat->session().isLogined);
  second.chat->disconnect();
}

// The texts of the labels a user sees under `view` (hidden views and what
// they hold left out).
std::vector<std::string> shownTexts(const platform::View::Ptr& view) {
  std::vector<std::string> texts;
  if (!view || view->isHidden()) return texts;
  if (auto label = std::dynamic_pointer_cast<platform::Label>(view); label && !label->text().empty())
    texts.push_back(label->text());
  for (const auto& child : view->subviews())
    for (auto& text : shownTexts(child)) texts.push_back(std::move(text));
  return texts;
}
bool shows(const platform::View::Ptr& view, const std::string& words) {
  for (const auto& text : shownTexts(view))
    if (text.find(words) != std::string::npos) return true;
  return false;
}

// The chat home of the login that was taken over says why chat is offline,
// in the session's words, for as long as that stands, and no longer once
// its user signs in here again.
TEST_F(ProsodySession, TheChatHomeOfALoginTakenOverSaysWhyUntilItIsOnlineAgain) {
  Colleague first(*server, "demo"), second(*server, "demo");
  ASSERT_TRUE(first.goOnline());
  auto home = std::make_shared<im::PersonListViewController>();
  home->setChatManager(first.chat);
  auto view = home->view();
  EXPECT_TRUE(shows(view, platform::localizedString("Chat(Online)")));
  EXPECT_FALSE(shows(view, "signed in elsewhere"));

  ASSERT_TRUE(second.goOnline());
  ASSERT_TRUE(waitFor([&] { return !first.chat->session().isLogined && !first.chat->session().isLogining; })) << server->log();
  EXPECT_TRUE(shows(view, "signed in elsewhere")) << testing::PrintToString(shownTexts(view));
  EXPECT_TRUE(shows(view, "Sign in again to chat here."));
  EXPECT_TRUE(shows(view, platform::localizedString("Chat(Offline)")));
  // A chat home made only now (the user opens chat after it happened)
  // says the same.
  home = std::make_shared<im::PersonListViewController>();
  home->setChatManager(first.chat);
  view = home->view();
  EXPECT_TRUE(shows(view, "signed in elsewhere"));

  // Signed in here again: online, and the words are gone (the other login
  // is the one taken over now).
  ASSERT_TRUE(first.goOnline());
  EXPECT_TRUE(waitFor([&] { return !shows(view, "signed in elsewhere"); })) << testing::PrintToString(shownTexts(view));
  EXPECT_TRUE(shows(view, platform::localizedString("Chat(Online)")));
  EXPECT_TRUE(waitFor([&] { return !second.chat->session().isLogined && !second.chat->session().isLogining; }))
      << second.chat->session().isLogined << second.chat->session().isLogining << " " << second.chat->session().lastFailure << "\n"
      << server->log();
  first.chat->disconnect();
}

TEST_F(ProsodySession, OnesTextLandsInTheOthersStore) {
  Colleague demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_TRUE(token.goOnline());
  // The stores are the receiving user's.
  Session::current().login().setLoginID("token");
  demo.chat->sendWordContent({"token@localhost/mobile", im::kChatSingle}, "你好 /tp", "2026-03-01 10:00:00", im::newMessageId());
  ASSERT_TRUE(waitFor([&] { return !token.chat->recents().latelyArr.empty(); }));
  EXPECT_EQ(token.chat->recents().latelyArr[0].loginid, "demo");
  EXPECT_EQ(token.chat->recents().latelyArr[0].msg, "你好 [微笑]");
  EXPECT_EQ(token.chat->recents().latelyArr[0].msgtime, "2026-03-01 10:00:00");
  EXPECT_EQ(token.chat->checkAllunreadCount(), "1");
  demo.chat->disconnect();
  token.chat->disconnect();
}

// The demo colleague of the chat server's module answers a text with one
// of his own in the body format, which lands in the sender's store under
// the colleague's name.
TEST_F(ProsodySession, TheDemoColleagueAnswersAText) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  demo.chat->sendWordContent({"weisi@localhost/mobile", im::kChatSingle}, "下午开会", "2026-03-01 10:00:00", im::newMessageId());
  // No conversation is shown: the answer counts as unread.
  ASSERT_TRUE(waitFor([&] {
    return !demo.chat->recents().latelyArr.empty() && demo.chat->recents().latelyArr[0].loginid == "weisi";
  })) << server->log();
  EXPECT_EQ(demo.chat->recents().latelyArr[0].msg, "收到：下午开会");
  EXPECT_EQ(demo.chat->checkAllunreadCount(), "1");
  // In the body format: the document's Base64, the separator, a send time.
  ASSERT_EQ(demo.bodies.size(), 1u);
  EXPECT_NE(demo.bodies[0].find("|[|(time)|]|"), std::string::npos) << demo.bodies[0];
  EXPECT_EQ(demo.chat->recents().latelyArr[0].msgtime.size(), std::string("2026-03-01 10:00:00").size());
  demo.chat->disconnect();
}

class RoomCreations : public im::MessageDelegate {
 public:
  void creatGroupChat(const std::string& jid, const std::string& style, bool) override {
    created.push_back(jid + " " + style);
  }
  void roomRequestFailed(const std::string& reason) override { failures.push_back(reason); }
  std::vector<std::string> created, failures;
};

TEST_F(ProsodySession, TheDemoRoomsAreJoinedTheirMessagesStoredAndANewRoomListed) {
  Colleague demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_TRUE(token.goOnline());
  auto joined = [](Colleague& c, const std::string& room) {
    auto it = c.chat->rooms().roomDict.find(room);
    return it != c.chat->rooms().roomDict.end() && it->second->isJoined();
  };
  ASSERT_TRUE(waitFor([&] { return joined(demo, "demoroom") && joined(demo, "demogroup"); }));
  ASSERT_TRUE(waitFor([&] { return joined(token, "demoroom"); }));
  ASSERT_EQ(demo.chat->rooms().teamArr.size(), 1u);
  ASSERT_EQ(demo.chat->rooms().groupArr.size(), 1u);
  EXPECT_EQ(im::EngineParts::rooms(*demo.chat).idGroupMemberDict["demogroup"], (std::vector<std::string>{"demo", "token", "dynamic"}));

  // One's room text lands in the other's store, with a read marker.
  Session::current().login().setLoginID("demo");
  token.chat->sendWordContent({"demoroom@conference.localhost", im::kChatRoom}, "大家好", "2026-03-01 10:00:00", im::newMessageId());
  ASSERT_TRUE(waitFor([&] {
    return !demo.chat->recents().latelyArr.empty() && demo.chat->recents().latelyArr[0].loginid == "demoroom";
  })) << (demo.chat->recents().latelyArr.empty() ? "" : demo.chat->recents().latelyArr[0].loginid + ":" + demo.chat->recents().latelyArr[0].msg);
  EXPECT_EQ(demo.chat->recents().latelyArr[0].msg, "大家好");
  EXPECT_EQ(demo.chat->recents().latelyArr[0].groupName, "演示讨论");
  ASSERT_TRUE(waitFor([&] { return !server->readMarkers().empty(); }));
  EXPECT_EQ(server->readMarkers()[0].rfind("demo@localhost/mobile\tdemoroom\t", 0), 0u) << server->readMarkers()[0];
  // Every answer the server sent (to the login's requests, the push token,
  // the read marker) answers a request the client knows. (The token's and
  // every read marker's answers were "ignored": sent without being awaited.)
  {
    bool answered = false;
    Stanza ping("iq");
    ping.setAttribute("type", "get").setAttribute("to", "localhost");
    ping.addChild("ping", "urn:xmpp:ping");
    demo.chat->session().xmppStream->sendIq(ping, [&](platform::Result<Stanza>) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
  }
  EXPECT_EQ(demo.chat->session().xmppStream->ignoredAnswers(), 0u);
  EXPECT_EQ(token.chat->session().xmppStream->ignoredAnswers(), 0u);

  // A room the engine creates is configured, announced and listed.
  auto creations = std::make_shared<RoomCreations>();
  auto listening = demo.chat->listen(creations);
  (void)demo.chat->creatChatRoom({"token"}, "新讨论", im::kChatRoom);
  ASSERT_TRUE(waitFor([&] { return !creations->created.empty() || !creations->failures.empty(); }));
  ASSERT_TRUE(creations->failures.empty()) << creations->failures[0];
  EXPECT_EQ(creations->created[0], demo.chat->rooms().teamId + "@conference.localhost room");
  ASSERT_EQ(demo.chat->rooms().teamArr.size(), 2u);
  listening.cancel();
  demo.chat->disconnect();
  token.chat->disconnect();
}

// A colleague answering requests the client never sent him: room lists
// that would make it leave its rooms and join his, a client key, a
// setting. None is taken, whatever id it carries (the old guessable ones
// included); the client's own request still brings its room list.
TEST_F(ProsodySession, AnswersFromAColleagueStearNothing) {
  Colleague token(*server, "token");
  ASSERT_TRUE(token.goOnline());
  auto joined = [&](const std::string& room) {
    auto it = token.chat->rooms().roomDict.find(room);
    return it != token.chat->rooms().roomDict.end() && it->second->isJoined();
  };
  ASSERT_TRUE(waitFor([&] { return joined("demoroom") && joined("demogroup"); }));
  // The key's answer came before the room list's (asked for first).
  const std::string key = Session::current().identity().clientKeyValua();
  const std::string notices = token.chat->rooms().broadcastManage;

  platform::XmppClient colleague;
  ASSERT_TRUE(colleague.connect(server->config("demo")));
  ASSERT_TRUE(waitFor([&] { return colleague.isOnline(); }));
  const std::string to = "token@localhost/mobile";
  const std::string payloads[] = {
      "<rooms><room id='hisroom' name='his|||demo' subject='' type='room' jointime='1765500000'>"
      "<users><user loginid='token'/></users></room></rooms>",
      "<clientkey value='chosen-by-a-colleague'/>",
      "<settings><functionnotice value='false'/></settings>",
  };
  size_t sent = 0;
  for (const char* id : {"token", "nimbra_1", "nimbra_2", "nimbra_3", "nimbra_4"}) {
    for (const std::string& payload : payloads) {
      auto spoof = Stanza::parse("<iq type='result' to='" + to + "' id='" + id + "'" +
                                 ">" + payload + "</iq>");
      ASSERT_TRUE(spoof);
      (void)colleague.send(*spoof);
      ++sent;
    }
  }
  // A text after them: once it is in, so are they.
  (void)colleague.send(im::messageStanza("chat", to, "after"));
  ASSERT_TRUE(waitFor([&] { return token.count("after") == 1; }));
  // (The results of its own fire-and-forget requests, the push token's, are
  // dropped as well.)
  EXPECT_GE(token.chat->session().xmppStream->ignoredAnswers(), sent);
  EXPECT_TRUE(joined("demoroom") && joined("demogroup"));
  EXPECT_EQ(token.chat->rooms().roomDict.count("hisroom"), 0u);
  EXPECT_EQ(Session::current().identity().clientKeyValua(), key);
  EXPECT_EQ(token.chat->rooms().broadcastManage, notices);

  // The client's own request is answered and taken.
  im::EngineParts::rooms(*token.chat).allArr.clear();
  token.chat->getGrouplistData();
  ASSERT_TRUE(waitFor([&] { return token.chat->rooms().allArr.size() == 2; }));
  EXPECT_TRUE(joined("demoroom") && joined("demogroup"));
  colleague.disconnect();
  token.chat->disconnect();
}

// Another client of a demo account in a demo room, under a nickname of its
// choice, from a resource of its own.
struct RoomOccupant {
  RoomOccupant(const ProsodyServer& server, const std::string& login, const std::string& resource) {
    platform::XmppConfig config = server.config(login);
    config.jid = *platform::Jid::parse(login + "@" + server.domain() + "/" + resource);
    EXPECT_TRUE(client.connect(config));
  }
  bool enter(const std::string& room, const std::string& nickname) {
    if (!waitFor([&] { return client.isOnline(); })) return false;
    this->room = std::make_shared<platform::XmppRoom>(client, *platform::Jid::parse(room));
    if (!this->room->join(nickname)) return false;
    return waitFor([&] { return this->room->isJoined(); }, 20);
  }
  void say(const std::string& text) {
    Stanza message("message");
    message.addTextChild("body", im::body::room(im::body::text(text)));
    (void)room->sendMessage(std::move(message));
  }
  platform::XmppClient client;
  std::shared_ptr<platform::XmppRoom> room;
};

// A demo room's messages as the user's store holds them:
// "msg|receiveResource|isfromme", in the order stored.
std::vector<std::string> roomRecords(im::MessageData& chat, const std::string& room) {
  std::vector<std::string> out;
  auto queue = platform::DatabaseQueue::open(chat.messageSqlitePath()).valueOr(nullptr);
  if (!queue) return out;
  queue->inDatabase([&](platform::Db& db) {
    if (!db.tableExists("detail" + room)) return;
    for (const auto& row : db.query("SELECT msg, receiveResource, isfromme FROM \"detail" + room + "\" ORDER BY id"))
      out.push_back(row.at(0).toText() + "|" + (row.at(1).isNull() ? "NULL" : row.at(1).toText()) + "|" +
                    row.at(2).toText());
  });
  return out;
}

// The demo rooms show every occupant's real address: a message is its
// writer's whatever nickname he took, live and in the history a later
// joiner gets; the user's own echo (known by the id he sent) is not
// stored again; what he wrote on another device is his.
TEST_F(ProsodySession, RoomWritersAreKnownByAddressNotByNickname) {
  const std::string room = "demogroup@conference." + server->domain();
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_TRUE(waitFor([&] {
    auto it = demo.chat->rooms().roomDict.find("demogroup");
    return it != demo.chat->rooms().roomDict.end() && it->second->isJoined();
  }));

  // A member under another member's nickname; a member under a nickname
  // read as the user's; the user on his computer. (Only members get in:
  // the group keeps strangers out.)
  RoomOccupant stranger(*server, "dynamic", "pc"), mimic(*server, "token", "pc"), computer(*server, "demo", "pc");
  ASSERT_TRUE(stranger.enter(room, "token||mobile"));
  ASSERT_TRUE(mimic.enter(room, "demo||mobile-too"));
  ASSERT_TRUE(computer.enter(room, "demo||pc"));
  // The room's echo of the user's own text reaches his stream.
  size_t echoes = 0;
  auto echo = demo.chat->session().xmppStream->addHandler([&](const Stanza& s) {
    echoes += s.name() == "message" && s.type() == "groupchat" && s.from() == room + "/demo||mobile";
    return false;
  });
  stranger.say("冒名");
  mimic.say("仿冒");
  computer.say("另一台");
  demo.chat->sendWordContent({room, im::kChatGroup}, "自己", "2026-03-01 10:00:00", im::newMessageId());
  // The occupants' messages race each other to the room: compared in order.
  auto sorted = [](std::vector<std::string> records) {
    std::sort(records.begin(), records.end());
    return records;
  };
  ASSERT_TRUE(waitFor([&] { return echoes == 1 && roomRecords(*demo.chat, "demogroup").size() >= 3; }))
      << ::testing::PrintToString(roomRecords(*demo.chat, "demogroup"));
  EXPECT_EQ(sorted(roomRecords(*demo.chat, "demogroup")),
            sorted({"冒名|dynamic|0", "仿冒|token|0", "另一台|demo|1"}));

  // The member whose nickname was taken joins later: the history says who
  // wrote what, though the nickname is his own now.
  stranger.room->leave();
  ASSERT_TRUE(waitFor([&] { return !stranger.room->isJoined(); }));
  Colleague token(*server, "token");
  ASSERT_TRUE(token.goOnline());
  ASSERT_TRUE(waitFor([&] { return roomRecords(*token.chat, "demogroup").size() >= 4; }))
      << ::testing::PrintToString(roomRecords(*token.chat, "demogroup"));
  EXPECT_EQ(sorted(roomRecords(*token.chat, "demogroup")),
            sorted({"冒名|dynamic|0", "仿冒|token|1", "另一台|demo|0", "自己|demo|0"}));
  for (RoomOccupant* o : {&stranger, &mimic, &computer}) o->client.disconnect();
  demo.chat->disconnect();
  token.chat->disconnect();
}

// ---------------------------------------------------------------------------
// From the login screen: the configuration enables chat, the hub logs in to
// the chat host, and the logout ends the session.

class ChatSessionEndToEnd : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    prosody = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(prosody->running());
    HomeFixture::SetUp();
    // The demo configuration with chat enabled on the chat host.
    server.onMethod("getconfig", [](const RecordedRequest&) {
      auto config = platform::Value::parse(R"({"config": {"version": "4.60", "orlithServer": "localhost|true",
        "showrememberme": "1", "showautologin": "1", "pagesize": "10"}})");
      return server::Reply::json(config);
    });
    auto chat = im::MessageData::sharedInstance();
    im::EngineParts::session(*chat).streamOptions.port = prosody->port();
    im::EngineParts::session(*chat).streamOptions.caFile = prosody->caFile();
  }
  // The login screen with the demo server typed as "localhost", so the own
  // JID's domain is the chat host's.
  void loginAtLocalhost() { loginOnTheScreen("demo", "demo", "localhost"); }
  std::unique_ptr<ProsodyServer> prosody;
};

TEST_F(ChatSessionEndToEnd, TheLoginBringsTheChatOnlineAndTheLogoutTakesItOffline) {
  ASSERT_NO_FATAL_FAILURE(loginAtLocalhost());
  auto chat = im::MessageData::sharedInstance();
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined; })) << chat->session().lastFailure;
  EXPECT_EQ(chat->session().myJID, "demo@localhost/mobile");
  EXPECT_EQ(Session::current().config().orlithServer(), "localhost");
  ASSERT_TRUE(waitFor([&] { return prosody->tokenRequests().size() == 1; }));

  // A person card waiting while the session is online opens at once; one
  // waiting for a new login hears it once.
  int opened = 0;
  auto observing = platform::NotificationCenter::defaultCenter().observe(
      im::notification::kStartWeixinChat, [&](const platform::Notification&) { ++opened; });
  chat->setCheckIsLogin(true);
  chat->loginMessgeServicer();
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined && opened == 1; }));

  platform::NotificationCenter::defaultCenter().post(services::notification::kLogout);
  ASSERT_TRUE(waitFor([&] { return !chat->session().isLogined && !chat->session().isLogining; }));
  EXPECT_EQ(chat->session().xmppStream->state(), platform::XmppState::Offline);
  EXPECT_EQ(opened, 1);
}

// After the login the demo rooms are joined, and a colleague's text
// arriving over the chat server counts on the module menu's chat entry.
TEST_F(ChatSessionEndToEnd, TheDemoRoomsAreJoinedAndAnArrivingTextCountsOnTheMenu) {
  ASSERT_NO_FATAL_FAILURE(loginAtLocalhost());
  // The drawer the login pushed on its stack.
  drawer = std::dynamic_pointer_cast<SliderViewController>(loginStack->viewControllers().back());
  ASSERT_TRUE(drawer);
  menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
  auto chat = im::MessageData::sharedInstance();
  ASSERT_TRUE(waitFor([&] { return chat->session().isLogined; })) << chat->session().lastFailure;
  auto joined = [&](const std::string& room) {
    auto it = chat->rooms().roomDict.find(room);
    return it != chat->rooms().roomDict.end() && it->second->isJoined();
  };
  ASSERT_TRUE(waitFor([&] { return joined("demoroom") && joined("demogroup"); })) << prosody->log();
  EXPECT_EQ(chat->rooms().allArr.size(), 2u);
  EXPECT_EQ(chatBadgeOf(menu), "");

  // Another demo user's client, written to the chat server directly.
  platform::XmppClient token;
  ASSERT_TRUE(token.connect(prosody->config("token")));
  ASSERT_TRUE(waitFor([&] { return token.isOnline(); }));
  (void)token.send(im::messageStanza("chat", "demo@localhost/mobile",
                                     im::body::oneToOne(im::body::text("开会了"), "2026-03-01 10:00:00")));
  ASSERT_TRUE(waitFor([&] { return chatBadgeOf(menu) == "1"; })) << chatBadgeOf(menu);
  ASSERT_FALSE(chat->recents().latelyArr.empty());
  EXPECT_EQ(chat->recents().latelyArr[0].loginid, "token");
  EXPECT_EQ(chat->recents().latelyArr[0].msg, "开会了");
  token.disconnect();
}

}  // namespace
}  // namespace nimbra::test
