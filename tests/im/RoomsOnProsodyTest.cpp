// Rooms reaching their people on Prosody: three demo users' chat engines
// on loopback. A group one of them makes reaches the members online at
// once (listed, joined, its first text stored), a member added later the
// same way, and a member offline at his next login. A rename ends with
// the room's echo or its refusal, a file deletion with its answer. The
// chat server decides who is in a room: a member taken out, or a group
// dissolved, is out of it at once in every engine, and in again when
// added back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "im/Conversation.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Localization.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/im/ProsodyColleague.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/RecordLog.h"
#include "tests/support/RoomFiles.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

class Creations : public im::MessageDelegate {
 public:
  void creatGroupChat(const std::string& jid, const std::string&, bool) override { created.push_back(jid); }
  void roomRequestFailed(const std::string& reason) override { failures.push_back(reason); }
  std::vector<std::string> created, failures;
};

// A screen of one room, as the engine tells it: why the room is gone, and
// how often its record changed.
class RoomScreen : public im::RoomWatcher {
 public:
  void roomChanged() override { ++changes; }
  void roomGone(const std::string& reason) override { gone.push_back(reason); }
  int changes = 0;
  std::vector<std::string> gone;
};

class RoomsOnProsody : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
  }
  void TearDown() override {
    if (HasFailure() && server) std::fprintf(stderr, "prosody's log:\n%s\n", server->log().c_str());
  }
  // Online, and in the demo group (all three are its members): its first
  // room list is taken.
  static bool settled(Colleague& c) {
    return waitFor([&] { return joined(c, "demogroup"); });
  }
  // Each of `people` online and in the demo group.
  static bool allSettled(std::initializer_list<Colleague*> people) {
    for (Colleague* c : people)
      if (!c->goOnline()) return false;
    for (Colleague* c : people)
      if (!settled(*c)) return false;
    return true;
  }
  // Every engine of `people` leaves the chat.
  static void allOff(std::initializer_list<Colleague*> people) {
    for (Colleague* c : people) c->chat->disconnect();
  }
  // `c` leaves the chat and logs in again, in the demo group once more.
  static void loginAgain(Colleague& c) {
    c.chat->disconnect();
    ASSERT_TRUE(waitFor([&] { return !c.chat->session().isLogined; }));
    c.received = {};
    ASSERT_TRUE(c.goOnline());
    ASSERT_TRUE(settled(c));
  }
  // `demo` makes a group named `name` with token and dynamic, and both
  // are in it: its id in `group`.
  static void groupOfThree(Colleague& demo, Colleague& token, Colleague& dynamic, const std::string& name,
                           std::string& group) {
    group = makeGroup(demo, {"token", "dynamic"}, name);
    ASSERT_FALSE(group.empty());
    ASSERT_TRUE(waitFor([&] { return joined(token, group) && joined(dynamic, group); }));
  }
  // `creator` dissolves `group`: the chat server says it is done.
  static void dissolve(Colleague& creator, const std::string& group) {
    bool dissolved = false;
    ASSERT_TRUE(creator.chat->destroyRoom(group, [&](platform::Result<void> outcome) { dissolved = outcome.ok(); }));
    ASSERT_TRUE(waitFor([&] { return dissolved; }));
  }
  static bool stored(const RecordLog& log, const std::string& room, const std::string& text) {
    return std::any_of(log.records().begin(), log.records().end(), [&](const im::MessageRecord& r) {
      return r.loginid == room && r.msg && *r.msg == text;
    });
  }
  void say(Colleague& who, const std::string& room, const std::string& text) {
    who.chat->sendWordContent({room + "@conference.localhost", im::kChatGroup}, text, im::getSendTime(), im::newMessageId());
  }
  // What the user writes in a room's conversation: its record first,
  // then, only while the conversation can send, the wire. The id.
  std::string post(Colleague& who, const std::string& room, const std::string& text) {
    auto conversation = im::MessageData::openConversation(who.chat, {room + "@conference.localhost", im::kChatGroup});
    const std::string id = im::newMessageId();
    const std::string time = im::getSendTime();
    EXPECT_TRUE(conversation->store(
        im::OutgoingMessage{.kind = im::MessageKind::Text, .text = text, .sendTime = time, .messageId = id}));
    if (conversation->online()) conversation->sendText(text, time, id);
    return id;
  }
  static const im::MessageRecord* own(const RecordLog& log, const std::string& id) {
    for (const im::MessageRecord& r : log.records())
      if (r.isfromme == "1" && r.detail == id) return &r;
    return nullptr;
  }
  static bool inRecents(Colleague& c, const std::string& room) {
    return std::any_of(c.chat->recents().latelyArr.begin(), c.chat->recents().latelyArr.end(),
                       [&](const im::LatelyRow& row) { return row.loginid == room; });
  }
  static std::vector<std::string> members(Colleague& c, const std::string& room) {
    auto facts = c.chat->rooms().facts(room);
    std::vector<std::string> out = facts ? facts->members : std::vector<std::string>{};
    std::sort(out.begin(), out.end());
    return out;
  }
  std::unique_ptr<ProsodyServer> server;
};

// A member taken out kept reading and writing the group: the chat server
// only edited its list. Now the room puts him out at once: his engine
// drops the group from its lists and recent chats, tells the room's screen
// why, receives nothing more and sends nothing there; the others' engines
// list the members left. Added back, he receives again, each text once.
TEST_F(RoomsOnProsody, AMemberTakenOutIsOutAtOnceAndInAgainWhenAddedBack) {
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_TRUE(allSettled({&demo, &token, &dynamic}));
  RecordLog tokenLog(*token.chat), dynamicLog(*dynamic.chat);
  std::string group;
  ASSERT_NO_FATAL_FAILURE(groupOfThree(demo, token, dynamic, "项目群", group));
  say(demo, group, "开会了");
  ASSERT_TRUE(waitFor([&] { return inRecents(dynamic, group) && stored(tokenLog, group, "开会了"); }));
  auto dynamicScreen = std::make_shared<RoomScreen>();
  auto tokenScreen = std::make_shared<RoomScreen>();
  auto dynamicWatch = dynamic.chat->watchRoom(group, dynamicScreen);
  auto tokenWatch = token.chat->watchRoom(group, tokenScreen);

  bool removed = false;
  ASSERT_TRUE(demo.chat->deleteGroupMemBer("dynamic", group, {"demo", "token"},
                                           [&](platform::Result<void> outcome) { removed = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return removed; }));
  EXPECT_TRUE(waitFor([&] { return !dynamicScreen->gone.empty(); })) << "his screen never heard he was out";
  EXPECT_EQ(dynamicScreen->gone, std::vector<std::string>{platform::localizedString("ChatRoomRemoved")});
  EXPECT_TRUE(waitFor([&] { return !inGroups(dynamic, group) && !inRecents(dynamic, group); }))
      << "the group stayed in his lists";
  EXPECT_FALSE(joined(dynamic, group));
  EXPECT_TRUE(dynamic.chat->rooms().lostReason(group));
  // The others' pages list the members left.
  EXPECT_TRUE(waitFor([&] { return members(token, group) == std::vector<std::string>{"demo", "token"}; }))
      << ::testing::PrintToString(members(token, group));
  EXPECT_TRUE(tokenScreen->gone.empty());
  EXPECT_GE(tokenScreen->changes, 1);

  // He tries to write: kept "not sent", nothing goes out; the next text
  // of the group reaches the others and not him.
  const std::string attempt = post(dynamic, group, "我还在吗");
  say(demo, group, "散会");
  ASSERT_TRUE(waitFor([&] { return stored(tokenLog, group, "散会"); }));
  EXPECT_FALSE(stored(tokenLog, group, "我还在吗")) << "the one taken out still wrote into the group";
  EXPECT_FALSE(stored(dynamicLog, group, "散会")) << "the one taken out still reads the group";
  ASSERT_TRUE(own(dynamicLog, attempt));
  EXPECT_EQ(own(dynamicLog, attempt)->didFinish, im::SendState::notSent());

  // Added back: the group is his again, and what is said reaches him once.
  bool added = false;
  ASSERT_TRUE(demo.chat->addGroupLeaguers({"demo", "token", "dynamic"}, group,
                                          [&](platform::Result<void> outcome) { added = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return added; }));
  EXPECT_TRUE(waitFor([&] { return inGroups(dynamic, group) && joined(dynamic, group); }))
      << "added back, he never had the group again";
  EXPECT_FALSE(dynamic.chat->rooms().lostReason(group));
  say(demo, group, "欢迎回来");
  ASSERT_TRUE(waitFor([&] { return stored(dynamicLog, group, "欢迎回来"); }));
  say(demo, group, "再来一句");
  ASSERT_TRUE(waitFor([&] { return stored(dynamicLog, group, "再来一句"); }));
  for (const char* text : {"开会了", "欢迎回来", "再来一句"})
    EXPECT_LE(std::count_if(dynamicLog.records().begin(), dynamicLog.records().end(),
                            [&](const im::MessageRecord& r) { return r.loginid == group && r.msg && *r.msg == text; }),
              1)
        << text;
  allOff({&demo, &token, &dynamic});
}

// A dissolved group stayed in every member's lists, now and at every
// later login. Now it goes from each member's and the creator's at once,
// the room's screens say why, and the next login lists it nowhere.
TEST_F(RoomsOnProsody, ADissolvedGroupGoesFromEveryListNowAndAtTheNextLogin) {
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_TRUE(allSettled({&demo, &token, &dynamic}));
  std::string group;
  ASSERT_NO_FATAL_FAILURE(groupOfThree(demo, token, dynamic, "临时群", group));
  say(token, group, "收到");
  ASSERT_TRUE(waitFor([&] { return inRecents(demo, group) && inRecents(dynamic, group); }));
  auto dynamicScreen = std::make_shared<RoomScreen>();
  auto dynamicWatch = dynamic.chat->watchRoom(group, dynamicScreen);

  ASSERT_NO_FATAL_FAILURE(dissolve(demo, group));
  EXPECT_TRUE(waitFor([&] { return !dynamicScreen->gone.empty(); }));
  EXPECT_EQ(dynamicScreen->gone, std::vector<std::string>{platform::localizedString("ChatRoomDissolved")});
  for (Colleague* c : {&demo, &token, &dynamic})
    EXPECT_TRUE(waitFor([&] { return !inGroups(*c, group) && !inRecents(*c, group); }))
        << c->login << " still lists the dissolved group";
  // What he writes there now is kept "not sent"; nothing goes out.
  RecordLog dynamicLog(*dynamic.chat);
  const std::string attempt = post(dynamic, group, "还在吗");
  ASSERT_TRUE(own(dynamicLog, attempt));
  EXPECT_EQ(own(dynamicLog, attempt)->didFinish, im::SendState::notSent());

  // The next login lists it nowhere either.
  ASSERT_NO_FATAL_FAILURE(loginAgain(dynamic));
  EXPECT_FALSE(inGroups(dynamic, group));
  EXPECT_FALSE(inRecents(dynamic, group));
  // Nobody brings it back by adding people to it.
  bool refused = false;
  ASSERT_TRUE(token.chat->addGroupLeaguers({"demo", "token", "dynamic"}, group,
                                           [&](platform::Result<void> outcome) { refused = !outcome.ok(); }));
  EXPECT_TRUE(waitFor([&] { return refused; }));
  allOff({&demo, &token, &dynamic});
}

// What a member wrote as he was taken out: the server has already put him
// out when his text comes, so it reaches nobody; it must not be shown
// sent. (His engine does not hear of the removal until his text is out:
// what the server sends him is held back meanwhile.)
TEST_F(RoomsOnProsody, WhatAMemberWroteAsHeWasTakenOutIsDeliveredOrShownFailed) {
  TcpProxy proxy(server->port());
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  im::EngineParts::session(*dynamic.chat).streamOptions.port = proxy.port();
  ASSERT_TRUE(allSettled({&demo, &token, &dynamic}));
  RecordLog tokenLog(*token.chat), dynamicLog(*dynamic.chat);
  std::string group;
  ASSERT_NO_FATAL_FAILURE(groupOfThree(demo, token, dynamic, "赶工群", group));

  proxy.stall(TcpProxy::Direction::ToClient);
  bool removed = false;
  ASSERT_TRUE(demo.chat->deleteGroupMemBer("dynamic", group, {"demo", "token"},
                                           [&](platform::Result<void> outcome) { removed = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return removed; }));
  const std::string late = post(dynamic, group, "最后一句");
  // Past his text: the others' next text has come round.
  say(demo, group, "之后");
  ASSERT_TRUE(waitFor([&] { return stored(tokenLog, group, "之后"); }));
  proxy.resume();
  ASSERT_TRUE(waitFor([&] { return dynamic.chat->rooms().lostReason(group).has_value(); }));
  // A round trip of his own: everything the server sent before it is read.
  bool answered = false;
  dynamic.chat->session().xmppStream->sendIq(platform::Stanza::parse("<iq type='get' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>").value(),
                                  [&](platform::Result<platform::Stanza>) { answered = true; });
  ASSERT_TRUE(waitFor([&] { return answered; }));
  const bool delivered = stored(tokenLog, group, "最后一句");
  const im::MessageRecord* record = own(dynamicLog, late);
  ASSERT_TRUE(record);
  EXPECT_TRUE(delivered || !record->didFinish.isSent())
      << "his text reached nobody and is shown sent";
  allOff({&demo, &token, &dynamic});
}

TEST_F(RoomsOnProsody, ANewGroupAndALaterAdditionReachTheOnlineMembersAtOnce) {
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_TRUE(allSettled({&demo, &token, &dynamic}));
  RecordLog tokenLog(*token.chat), dynamicLog(*dynamic.chat);

  // A group with both online: each has it, joined, with its first text,
  // without logging in again.
  const std::string group = makeGroup(demo, {"token", "dynamic"}, "周报");
  ASSERT_FALSE(group.empty());
  say(demo, group, "第一句");
  EXPECT_TRUE(waitFor([&] { return inGroups(token, group) && inGroups(dynamic, group); }))
      << "the new group never reached its online members";
  EXPECT_TRUE(waitFor([&] { return joined(token, group) && joined(dynamic, group); }));
  EXPECT_TRUE(waitFor([&] { return stored(tokenLog, group, "第一句") && stored(dynamicLog, group, "第一句"); }));

  // A group of demo and token, then dynamic added: he has it at once, with
  // what was said before he came.
  const std::string later = makeGroup(demo, {"token"}, "午餐");
  say(demo, later, "十二点");
  ASSERT_TRUE(waitFor([&] { return stored(tokenLog, later, "十二点"); }));
  EXPECT_FALSE(inGroups(dynamic, later));
  bool added = false;
  ASSERT_TRUE(demo.chat->addGroupLeaguers({"demo", "token", "dynamic"}, later,
                                          [&](platform::Result<void> outcome) { added = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return added; }));
  EXPECT_TRUE(waitFor([&] { return inGroups(dynamic, later) && joined(dynamic, later); }))
      << "the member added never heard of the group";
  EXPECT_TRUE(waitFor([&] { return stored(dynamicLog, later, "十二点"); }));
  allOff({&demo, &token, &dynamic});
}

TEST_F(RoomsOnProsody, AMemberOfflineFindsTheGroupAndItsTextsAtHisNextLogin) {
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_TRUE(allSettled({&demo, &token}));
  RecordLog dynamicLog(*dynamic.chat);
  std::vector<std::string> acknowledged;
  auto following = demo.chat->followRecords(
      {.finished = [&](const std::string& table, const std::string&) { acknowledged.push_back(table); }});

  const std::string group = makeGroup(demo, {"token", "dynamic"}, "月会");
  say(demo, group, "下周一");
  // The room has the text (the server acknowledged it) before he comes.
  ASSERT_TRUE(waitFor([&] {
    return std::find(acknowledged.begin(), acknowledged.end(), im::ChatStores::tableId(group, im::kChatGroup)) !=
           acknowledged.end();
  }));

  ASSERT_TRUE(dynamic.goOnline());
  EXPECT_TRUE(waitFor([&] { return inGroups(dynamic, group) && joined(dynamic, group); }));
  EXPECT_TRUE(waitFor([&] { return stored(dynamicLog, group, "下周一"); }));
  allOff({&demo, &token, &dynamic});
}

// A rename was done once sent, whatever the room said. The room's echo of
// the name ends it (and the room's record has the name); a group its
// creator dissolved meanwhile refuses a member's rename, which ends with
// the room's words.
TEST_F(RoomsOnProsody, ARenameEndsWithTheRoomsEchoOrItsRefusal) {
  Colleague demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(allSettled({&demo, &token}));
  const std::string group = makeGroup(demo, {"token"}, "周报");
  ASSERT_FALSE(group.empty());
  ASSERT_TRUE(waitFor([&] { return joined(token, group); }));

  std::vector<std::string> ends;
  auto ended = [&](const std::string& tag) {
    return [&ends, tag](platform::Result<void> outcome) {
      ends.push_back(tag + " " + (outcome ? std::string("done") : outcome.error().message()));
    };
  };
  ASSERT_TRUE(demo.chat->changeRoomName("新周报", group, ended("demo")));
  ASSERT_TRUE(waitFor([&] { return !ends.empty(); }));
  EXPECT_EQ(ends, std::vector<std::string>{"demo done"});
  EXPECT_EQ(demo.chat->rooms().facts(group)->groupName, "新周报");

  ASSERT_NO_FATAL_FAILURE(dissolve(demo, group));
  ends.clear();
  ASSERT_TRUE(token.chat->changeRoomName("旧群新名", group, ended("token")));
  ASSERT_TRUE(waitFor([&] { return !ends.empty(); }));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].rfind("token ", 0), 0u);
  EXPECT_NE(ends[0], "token done");
  EXPECT_NE(ends[0].find("gone"), std::string::npos) << ends[0];
  EXPECT_EQ(token.chat->rooms().changesInFlight(), 0u);
  allOff({&demo, &token});
}

// A file deletion was a notice: a refusal was never told. Two members
// delete the same file: the first is done, the second refused with the
// server's words, each on its own request.
TEST_F(RoomsOnProsody, ADeletionEndsWithItsOwnAnswerAndASecondOfTheSameFileIsRefused) {
  Colleague demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(allSettled({&demo, &token}));
  {
    std::ofstream files(roomFilesPath(), std::ios::trunc);
    files << R"({"files":[{"roomid":"demogroup","fileid":"F1","filename":"a.png","filesize":"1KB",)"
             R"("createtime":"2026-12-16 09:00","loginid":"demo","fileuploadername":"演示"}]})";
  }
  std::vector<std::string> ends;
  auto ended = [&](const std::string& tag) {
    return [&ends, tag](platform::Result<void> outcome) {
      ends.push_back(tag + " " + (outcome ? std::string("done") : outcome.error().message()));
    };
  };
  ASSERT_TRUE(demo.chat->deleteGroupFile("F1", "demogroup", ended("demo")));
  ASSERT_TRUE(waitFor([&] { return ends.size() == 1; }));
  ASSERT_TRUE(token.chat->deleteGroupFile("F1", "demogroup", ended("token")));
  ASSERT_TRUE(waitFor([&] { return ends.size() == 2; }));
  EXPECT_EQ(ends[0], "demo done");
  EXPECT_EQ(ends[1].rfind("token ", 0), 0u);
  EXPECT_NE(ends[1].find("item-not-found"), std::string::npos) << ends[1];
  EXPECT_EQ(token.chat->rooms().changesInFlight(), 0u);
  allOff({&demo, &token});
}


// How a room's own presences reached one engine's stream: its joins
// (status 110, available) and the status codes of its departures.
struct OwnPresences {
  OwnPresences(Colleague& who, const std::string& room) {
    heard = who.chat->session().xmppStream->addHandler([this, room](const platform::Stanza& s) {
      if (s.name() != "presence" || s.from().rfind(room + "@", 0) != 0) return false;
      xmlNodePtr x = s.child("x", platform::kNsMucUser);
      bool self = false;
      std::string codes;
      for (xmlNodePtr status : platform::Stanza::childrenOf(x, "status")) {
        const std::string code = platform::Stanza::attributeOf(status, "code");
        self = self || code == "110";
        codes += code + " ";
      }
      if (!self) return false;
      if (s.type() == "unavailable") departures.push_back(codes);
      else if (s.type().empty()) ++joins;
      return false;
    });
  }
  int joins = 0;
  std::vector<std::string> departures;
  platform::Subscription heard;
};

// A moderator's kick (status 307) keeps the member in the group: he may
// come straight back. It was read like a removal: the group left his
// lists and his recent chat for good, his screen said he was taken out.
// Now he is back in the room at once, the group stays in his lists and
// recent chats, and nothing asks for a room list. A ban (301) is a
// removal he cannot undo: the group is gone for him, his screen says he
// was banned, the room refuses him, and the others' lists and his next
// login's no longer have him in it.
TEST_F(RoomsOnProsody, AKickPutsAMemberOutForNowAndABanForGood) {
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_TRUE(allSettled({&demo, &token, &dynamic}));
  RecordLog dynamicLog(*dynamic.chat);
  std::string group;
  ASSERT_NO_FATAL_FAILURE(groupOfThree(demo, token, dynamic, "纪律群", group));
  say(demo, group, "第一句");
  ASSERT_TRUE(waitFor([&] { return inRecents(dynamic, group) && stored(dynamicLog, group, "第一句"); }));
  auto dynamicScreen = std::make_shared<RoomScreen>();
  auto dynamicWatch = dynamic.chat->watchRoom(group, dynamicScreen);
  OwnPresences presences(dynamic, group);
  const size_t lists[] = {demo.chat->rooms().roomListsAsked(), token.chat->rooms().roomListsAsked(),
                          dynamic.chat->rooms().roomListsAsked()};

  // The group's creator, its owner, moderates from a standard client.
  auto moderator = standardSession(*server, "demo");
  const auto roomJid = *platform::Jid::parse(group + "@" + server->conferenceDomain());
  platform::XmppRoom room(*moderator, roomJid);
  ASSERT_TRUE(room.join("demo on laptop"));
  ASSERT_TRUE(waitFor([&] { return room.isJoined(); }));
  auto admin = [&](const std::string& attribute, const std::string& value, const std::string& field,
                   const std::string& to) {
    platform::Stanza iq("iq");
    iq.setAttribute("type", "set");
    iq.setAttribute("to", roomJid.bare());
    xmlNodePtr item = iq.addChild("item", {}, iq.addChild("query", "http://jabber.org/protocol/muc#admin"));
    platform::Stanza::setAttributeOf(item, attribute, value);
    platform::Stanza::setAttributeOf(item, field, to);
    std::optional<platform::Result<platform::Stanza>> answer;
    moderator->sendIq(iq, [&](platform::Result<platform::Stanza> reply) { answer = std::move(reply); });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    return answer && answer->ok();
  };

  // The kick.
  ASSERT_TRUE(admin("nick", dynamic.chat->rooms().ownNick(), "role", "none"));
  EXPECT_TRUE(waitFor([&] { return presences.departures.size() == 1 && presences.joins >= 1; }))
      << "he was not put out and back: " << ::testing::PrintToString(presences.departures);
  ASSERT_FALSE(presences.departures.empty());
  EXPECT_NE(presences.departures[0].find("307"), std::string::npos) << presences.departures[0];
  EXPECT_TRUE(waitFor([&] { return joined(dynamic, group); }));
  EXPECT_TRUE(dynamicScreen->gone.empty()) << dynamicScreen->gone[0];
  EXPECT_TRUE(inGroups(dynamic, group));
  EXPECT_TRUE(inRecents(dynamic, group)) << "the kick took the group's recent chat";
  EXPECT_FALSE(dynamic.chat->rooms().lostReason(group));
  say(demo, group, "继续");
  EXPECT_TRUE(waitFor([&] { return stored(dynamicLog, group, "继续"); })) << "he did not hear the group again";

  // The ban.
  ASSERT_TRUE(admin("jid", "dynamic@localhost", "affiliation", "outcast"));
  EXPECT_TRUE(waitFor([&] { return presences.departures.size() == 2; }));
  EXPECT_TRUE(waitFor([&] { return !dynamicScreen->gone.empty(); })) << "his screen never heard he was banned";
  EXPECT_EQ(dynamicScreen->gone, std::vector<std::string>{platform::localizedString("ChatRoomBanned")});
  EXPECT_TRUE(waitFor([&] { return !inGroups(dynamic, group) && !inRecents(dynamic, group); }));
  EXPECT_FALSE(joined(dynamic, group));
  // The others' lists no longer have him.
  for (Colleague* c : {&demo, &token})
    EXPECT_TRUE(waitFor([&] { return members(*c, group) == std::vector<std::string>{"demo", "token"}; }))
        << c->login << ": " << ::testing::PrintToString(members(*c, group));
  // Neither asked for a room list for it.
  EXPECT_EQ(demo.chat->rooms().roomListsAsked(), lists[0]);
  EXPECT_EQ(token.chat->rooms().roomListsAsked(), lists[1]);
  EXPECT_EQ(dynamic.chat->rooms().roomListsAsked(), lists[2]);
  // Nor does his next login have it.
  ASSERT_NO_FATAL_FAILURE(loginAgain(dynamic));
  EXPECT_FALSE(inGroups(dynamic, group));
  moderator->disconnect();
  allOff({&demo, &token, &dynamic});
}

// Members taken out of a room reach the others as the room's own word
// (their departures, or for a member not in the room, its notice of his
// affiliation): every removal made every other online member's engine
// fetch the whole room list. Now the record follows the room's word and
// no list is asked for.
TEST_F(RoomsOnProsody, RemovalsReachTheOtherMembersWithoutARoomList) {
  Colleague demo(*server, "demo"), token(*server, "token"), dynamic(*server, "dynamic");
  ASSERT_TRUE(allSettled({&demo, &token, &dynamic}));
  std::vector<std::string> everyone = {"token", "dynamic"};
  for (int i = 1; i <= 8; ++i) everyone.push_back("member" + std::to_string(i));
  const std::string group = makeGroup(demo, everyone, "大群");
  ASSERT_FALSE(group.empty());
  ASSERT_TRUE(waitFor([&] { return joined(token, group) && joined(dynamic, group); }));
  ASSERT_TRUE(waitFor([&] { return members(token, group).size() == 11; }));
  const size_t tokenLists = token.chat->rooms().roomListsAsked();
  auto tokenScreen = std::make_shared<RoomScreen>();
  auto tokenWatch = token.chat->watchRoom(group, tokenScreen);

  std::vector<std::string> left = members(demo, group);
  // Four not in the room, then one who is.
  for (const char* gone : {"member1", "member2", "member3", "member4", "dynamic"}) {
    SCOPED_TRACE(gone);
    std::erase(left, std::string(gone));
    bool removed = false;
    ASSERT_TRUE(demo.chat->deleteGroupMemBer(gone, group, left,
                                             [&](platform::Result<void> outcome) { removed = outcome.ok(); }));
    ASSERT_TRUE(waitFor([&] { return removed; }));
    EXPECT_TRUE(waitFor([&] { return members(token, group) == left; }))
        << ::testing::PrintToString(members(token, group));
  }
  EXPECT_EQ(token.chat->rooms().roomListsAsked(), tokenLists);
  EXPECT_GE(tokenScreen->changes, 5);
  EXPECT_TRUE(tokenScreen->gone.empty());
  allOff({&demo, &token, &dynamic});
}

// A group its creator dissolved came back into his groups (listed, never
// joined: the room refuses every join), and into every member's: the chat
// server forgot the dissolution when it started again and listed the
// group from its rooms file anew. It stays gone, for its creator too, at
// every later list: those its engines ask on their own in the seconds
// after, and every login's after the chat server started again.
TEST_F(RoomsOnProsody, ADissolvedGroupStaysGoneFromEveryLaterListAlsoAfterTheServerStartsAgain) {
  Colleague demo(*server, "demo"), token(*server, "token");  // token made the demo group
  ASSERT_TRUE(allSettled({&demo, &token}));
  const std::string group = "demogroup";
  say(token, group, "收到");
  say(demo, group, "在吗");
  ASSERT_TRUE(waitFor([&] { return inRecents(demo, group) && inRecents(token, group); }));
  auto conversation = im::MessageData::openConversation(demo.chat, {group + "@conference.localhost", im::kChatGroup});
  auto demoScreen = std::make_shared<RoomScreen>();
  auto demoWatch = demo.chat->watchRoom(group, demoScreen);

  ASSERT_NO_FATAL_FAILURE(dissolve(token, group));
  ASSERT_TRUE(waitFor([&] { return !demoScreen->gone.empty(); }));
  // Whatever either engine does on its own in the seconds after (retries,
  // refreshes), each second's answers landed before the next.
  for (int second = 0; second < 6; ++second) {
    platform::Clock::advance(1);
    for (Colleague* c : {&demo, &token})
      ASSERT_TRUE(serverRoundTrip(*c->chat->session().xmppStream, server->domain()));
  }
  auto nextList = [&](Colleague& c) {
    c.chat->getGrouplistData();
    return waitFor([&] { return c.chat->rooms().roomListsTaken() >= c.chat->rooms().roomListsAsked(); });
  };
  for (Colleague* c : {&token, &demo}) {
    SCOPED_TRACE(c->login);
    ASSERT_TRUE(nextList(*c));
    EXPECT_FALSE(inGroups(*c, group)) << "the dissolved group came back";
    EXPECT_FALSE(inRecents(*c, group));
  }

  // The chat server stops and starts again; each logs in anew.
  allOff({&demo, &token});
  for (Colleague* c : {&demo, &token}) ASSERT_TRUE(waitFor([&] { return !c->chat->session().isLogined; }));
  server->stop();
  ASSERT_TRUE(server->start());
  for (Colleague* c : {&token, &demo}) {
    SCOPED_TRACE(c->login);
    c->received = {};
    ASSERT_TRUE(c->goOnline());
    ASSERT_TRUE(waitFor([&] { return joined(*c, "demoroom"); }));
    ASSERT_TRUE(nextList(*c));
    EXPECT_FALSE(inGroups(*c, group)) << "the dissolved group came back after the server started again";
    EXPECT_FALSE(c->chat->rooms().joinRefusal(group)) << *c->chat->rooms().joinRefusal(group);
  }
  allOff({&demo, &token});
}

}  // namespace
}  // namespace nimbra::test
