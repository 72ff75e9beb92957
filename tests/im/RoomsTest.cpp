// Rooms: member changes, leave and dissolve with their completions, the
// waits that end with a reason on an error or without an answer, and the
// recent-chat rows of rooms. The stream is the recording sink; the clock
// is virtual.
#include <gtest/gtest.h>

#include "im/ChatNamespace.h"
#include "platform/base/RunLoop.h"
#include "tests/support/ChatFixture.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using platform::Stanza;

class RecordingRoomListener : public im::MessageDelegate {
 public:
  void reloadGroupListData() override { calls.push_back("reloadGroupListData"); }
  void creatGroupChat(const std::string& jid, const std::string& style, bool here) override {
    calls.push_back("creatGroupChat " + jid + " " + style + (here ? " YES" : " NO"));
  }
  void hideDeleteLoadingView() override { calls.push_back("hideDeleteLoadingView"); }
  void hideLeaveLoadingView() override { calls.push_back("hideLeaveLoadingView"); }
  void roomRequestFailed(const std::string& reason) override { calls.push_back("failed " + reason); }
  void getGroupFilesData(const std::vector<im::RoomFile>& files) override {
    calls.push_back("files " + std::to_string(files.size()));
  }
  void setBroadcastManage(const std::string& value) override { calls.push_back("broadcast " + value); }
  std::vector<std::string> calls;
};

class RoomsTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    platform::Clock::useVirtual(1765591200);
    Session::current().settings().setServerTimeOut("20");
    listen(listener);
    // Room actions are sent while the session is online.
    im::EngineParts::session(*chat).isLogined = true;
    // The room's recent chat, and the room list naming it.
    auto morning = received("r1", "早", "2026-12-13 09:00:00", im::kChatRoom, "li");
    morning.groupName = "项目组";
    morning.members = {"li", "zhao"};
    chat->receive(morning);
    list("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'>"
         "<users><user loginid='li'/><user loginid='zhao'/></users></room>");
    listener->calls.clear();
    sink->sent.clear();
  }
  void TearDown() override {
    ChatTest::TearDown();
    platform::Clock::useReal();
  }
  void list(const std::string& rooms) {
    auto reply = Stanza::parse("<iq type='result'><rooms>" + rooms + "</rooms></iq>");
    ASSERT_TRUE(reply);
    chat->xmppStreamDidReceiveIQ(*reply);
  }
  std::string latelyMembers() {
    auto r = rows(chat->latelySqlitePath(), "SELECT members FROM \"Lately\" WHERE loginid = 'r1'");
    return r.empty() ? "(none)" : r[0];
  }
  size_t roomListRequests() {
    size_t n = 0;
    for (const Stanza& s : sink->sent)
      if (s.child("query", "http://jabber.org/protocol/muc/room")) ++n;
    return n;
  }
  Stanza departure(const std::string& nickname, bool own) {
    Stanza p("presence");
    p.setAttribute("type", "unavailable");
    p.setAttribute("from", std::string("r1@conference.") + kHost + "/" + nickname);
    xmlNodePtr x = p.addChild("x", "http://jabber.org/protocol/muc#user");
    xmlNodePtr item = p.addChild("item", {}, x);
    Stanza::setAttributeOf(item, "role", "none");
    if (own) Stanza::setAttributeOf(p.addChild("status", {}, x), "code", "110");
    return p;
  }
  // A request's end as its caller hears it: "<tag> done" or "<tag> <reason>".
  im::MessageData::RoomChangeEnded ended(const std::string& tag) {
    return [this, tag](platform::Result<void> outcome) {
      ends.push_back(tag + " " + (outcome ? std::string("done") : outcome.error().message()));
    };
  }
  std::shared_ptr<RecordingRoomListener> listener = std::make_shared<RecordingRoomListener>();
  std::vector<std::string> ends;
};

// A logout or account switch left the earlier account's rooms in the
// lists until the new account's list came, and the groups tab showed them.
TEST_F(RoomsTest, ALogoutForgetsTheAccountsRoomsAtOnce) {
  ASSERT_EQ(chat->rooms().allArr.size(), 1u);
  ASSERT_TRUE(chat->addGroupLeaguers({"wang"}, "r1", ended("add")));
  listener->calls.clear();
  chat->disconnect();
  EXPECT_TRUE(chat->rooms().allArr.empty());
  EXPECT_TRUE(chat->rooms().teamArr.empty());
  EXPECT_TRUE(chat->rooms().idGroupNameDict.empty());
  EXPECT_EQ(listener->calls, std::vector<std::string>{"reloadGroupListData"});
  // The earlier account's pending change says nothing to the next one.
  platform::Clock::advance(60);
  EXPECT_EQ(listener->calls, std::vector<std::string>{"reloadGroupListData"});
  EXPECT_TRUE(ends.empty());
  EXPECT_EQ(chat->rooms().changesInFlight(), 0u);
}

TEST_F(RoomsTest, MemberChangesSendTheirRequestsAndTheNextListCompletesThem) {
  // Removing sends the one login id.
  ASSERT_TRUE(chat->deleteGroupMemBer("zhao", "r1", {"li"}, ended("remove")));
  ASSERT_EQ(sink->iqs.size(), 1u);
  xmlNodePtr query = sink->iqs[0].stanza.child("query", "http://jabber.org/protocol/muc/room#removeuser");
  ASSERT_TRUE(query);
  EXPECT_EQ(Stanza::textOf(Stanza::childOf(query, "roomid")), "r1");
  EXPECT_EQ(Stanza::childrenOf(query, "loginid").size(), 1u);
  EXPECT_EQ(Stanza::textOf(Stanza::childOf(query, "loginid")), "zhao");
  // Done on the server: the list is asked for, and its reply completes.
  sink->iqs[0].reply(Stanza("iq"));
  EXPECT_EQ(roomListRequests(), 1u);
  list("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'><users><user loginid='li'/></users></room>");
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"reloadGroupListData", "hideDeleteLoadingView"}));
  EXPECT_EQ(latelyMembers(), "li");
  EXPECT_EQ(ends, std::vector<std::string>{"remove done"});

  // Adding sends the whole list; the row takes the request's members,
  // emptied members reading "defaultmember".
  listener->calls.clear();
  ASSERT_TRUE(chat->addGroupLeaguers({"li", "zhao", "p.q-r"}, "r1", ended("add")));
  // After the removal and the room list it asked for.
  ASSERT_EQ(sink->iqs.size(), 3u);
  query = sink->iqs[2].stanza.child("query", "http://jabber.org/protocol/muc/room#adduser");
  ASSERT_TRUE(query);
  std::vector<std::string> logins;
  for (xmlNodePtr l : Stanza::childrenOf(Stanza::childOf(query, "users"), "loginid")) logins.push_back(Stanza::textOf(l));
  EXPECT_EQ(logins, (std::vector<std::string>{"li", "zhao", "p.q-r"}));
  sink->iqs[2].reply(Stanza("iq"));
  list("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'/>");
  EXPECT_EQ(latelyMembers(), "li,zhao,p.q-r");
  ASSERT_TRUE(chat->deleteGroupMemBer("li", "r1", {}, ended("empty")));
  sink->iqs.back().reply(Stanza("iq"));
  list("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'/>");
  EXPECT_EQ(latelyMembers(), "defaultmember");
  EXPECT_EQ(ends, (std::vector<std::string>{"remove done", "add done", "empty done"}));
}

TEST_F(RoomsTest, ARequestThatFailsOrIsNotAnsweredEndsItsWaitWithTheReason) {
  ASSERT_TRUE(chat->addGroupLeaguers({"li"}, "r1", ended("add")));
  ASSERT_EQ(sink->iqs.size(), 1u);
  sink->iqs[0].reply(platform::Error(platform::Error::Code::ServerError, "not-allowed"));
  EXPECT_EQ(ends, std::vector<std::string>{"add not-allowed"});
  // The chat home waits for creations only: a member change's refusal is
  // its own page's to tell.
  EXPECT_TRUE(listener->calls.empty());
  // A later list does not complete a change that already failed.
  list("");
  EXPECT_EQ(listener->calls, std::vector<std::string>{"reloadGroupListData"});
  EXPECT_EQ(ends, std::vector<std::string>{"add not-allowed"});

  // No answer within the request time-out.
  ends.clear();
  ASSERT_TRUE(chat->leaveRoom("r1", ended("leave")));
  platform::Clock::advance(19);
  EXPECT_TRUE(ends.empty());
  platform::Clock::advance(2);
  EXPECT_EQ(ends, std::vector<std::string>{"leave The chat server did not answer in time."});

  // Dissolving a room that is not joined ends at once.
  ends.clear();
  ASSERT_TRUE(chat->destroyRoom("r1", ended("dissolve")));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].rfind("dissolve ", 0), 0u);
  EXPECT_NE(ends[0], "dissolve done");
  EXPECT_EQ(chat->rooms().changesInFlight(), 0u);
}

// Every member change was matched to the engine's last edit: the first
// answer ended the second's wait, and a later refusal reached nobody. Each
// request now hears its own answer, whatever came between.
TEST_F(RoomsTest, ChangesInFlightEachHearTheirOwnAnswer) {
  list("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'>"
       "<users><user loginid='li'/><user loginid='zhao'/></users></room>"
       "<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
       "<users><user loginid='wang'/><user loginid='li'/></users></room>");
  auto g1 = received("g1", "早", "2026-12-13 09:00:00", im::kChatGroup, "li");
  g1.groupName = "周会";
  g1.members = {"wang", "li"};
  chat->receive(g1);
  sink->iqs.clear();
  // r1: add sun, then remove li before the add is answered; g1: add zhao.
  ASSERT_TRUE(chat->addGroupLeaguers({"li", "zhao", "sun"}, "r1", ended("r1 add")));
  ASSERT_TRUE(chat->deleteGroupMemBer("li", "r1", {"zhao", "sun"}, ended("r1 remove")));
  ASSERT_TRUE(chat->addGroupLeaguers({"wang", "li", "zhao"}, "g1", ended("g1 add")));
  ASSERT_EQ(sink->iqs.size(), 3u);
  auto add = sink->iqs[0], remove = sink->iqs[1], other = sink->iqs[2];
  EXPECT_EQ(chat->rooms().changesInFlight(), 3u);

  // The server answers the first add after the others were asked; the list
  // that follows completes it alone.
  add.reply(Stanza("iq"));
  list("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'>"
       "<users><user loginid='li'/><user loginid='zhao'/><user loginid='sun'/></users></room>"
       "<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
       "<users><user loginid='wang'/><user loginid='li'/></users></room>");
  EXPECT_EQ(ends, std::vector<std::string>{"r1 add done"});
  // Then refuses g1's add, and the removal: each hears its own refusal.
  other.reply(platform::Error(platform::Error::Code::ServerError, "g1 is full"));
  remove.reply(platform::Error(platform::Error::Code::ServerError, "li stays"));
  EXPECT_EQ(ends, (std::vector<std::string>{"r1 add done", "g1 add g1 is full", "r1 remove li stays"}));
  EXPECT_EQ(chat->rooms().changesInFlight(), 0u);
  // Only the change done wrote its members into its room's recent chat.
  auto members = [&](const std::string& id) {
    auto r = rows(chat->latelySqlitePath(), "SELECT members FROM \"Lately\" WHERE loginid = '" + id + "'");
    return r.empty() ? std::string("(none)") : r[0];
  };
  EXPECT_EQ(members("r1"), "li,zhao,sun");
  EXPECT_EQ(members("g1"), "wang,li");
  // Nothing is left to time out.
  platform::Clock::advance(60);
  EXPECT_EQ(ends.size(), 3u);
}

// Word of one room fetched the whole room list: the chat server's
// headline, an invitation (after asking the chat server to add the user),
// even a re-invitation to a listed room and a subject in an occupant's
// private message; a user in many rooms paid the whole list each time.
// Now word of a room asks the chat server for that room alone, and what
// changes nothing (a listed room, a stranger's invitation, an occupant's
// words) asks for nothing.
TEST_F(RoomsTest, WordOfARoomAsksForThatRoomAloneNeverTheWholeList) {
  const std::string host = kHost;
  auto room = [&](const std::string& id) { return id + "@conference." + host; };
  struct Case {
    const char* what;
    std::string xml;
    const char* asked;  // the room asked for; none: nothing asked
  };
  const Case cases[] = {
      {"the chat server's headline", "<message type='headline' from='" + room("g9") + "'><subject>新组</subject></message>",
       "g9"},
      {"a colleague's direct invitation",
       "<message from='li@" + host + "/mobile'><x xmlns='jabber:x:conference' jid='" + room("g10") + "'/></message>", "g10"},
      {"the room's invitation on a colleague's behalf",
       "<message from='" + room("g11") + "'><x xmlns='http://jabber.org/protocol/muc#user'><invite from='li@" + host +
           "/mobile'/></x><x xmlns='jabber:x:conference' jid='" + room("g11") + "'/></message>",
       "g11"},
      {"the same invitation again",
       "<message from='li@" + host + "/mobile'><x xmlns='jabber:x:conference' jid='" + room("g10") + "'/></message>",
       nullptr},
      {"an invitation to a room listed already",
       "<message from='li@" + host + "/mobile'><x xmlns='jabber:x:conference' jid='" + room("r1") + "'/></message>",
       nullptr},
      {"a stranger's invitation",
       "<message from='nobody@" + host + "/pc'><x xmlns='jabber:x:conference' jid='" + room("g12") + "'/></message>",
       nullptr},
      {"an invitation naming itself from a room it does not come from",
       "<message from='nobody@" + host + "/pc'><x xmlns='http://jabber.org/protocol/muc#user'><invite from='li@" + host +
           "'/></x><x xmlns='jabber:x:conference' jid='" + room("g13") + "'/></message>",
       nullptr},
      {"an empty subject", "<message type='headline' from='" + room("g9") + "'><subject/></message>", nullptr},
      {"a subject in an occupant's private message",
       "<message type='chat' from='" + room("r1") + "/li'><subject>新名</subject><body>hi</body></message>", nullptr},
      {"the room's new name", "<message type='groupchat' from='" + room("r1") + "/li'><subject>新名字</subject></message>",
       nullptr},
      {"a colleague's text", "<message type='chat' from='li@" + host + "/mobile'><body>hi</body></message>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink->sent.clear();
    auto stanza = Stanza::parse(c.xml);
    ASSERT_TRUE(stanza) << c.xml;
    chat->xmppStreamDidReceive(*stanza);
    std::vector<std::string> asked;
    size_t wholeLists = 0;
    for (const Stanza& sent : sink->sent) {
      xmlNodePtr query = sent.child("query", "http://jabber.org/protocol/muc/room");
      if (!query) continue;
      if (xmlNodePtr id = Stanza::childOf(query, "roomid")) asked.push_back(Stanza::textOf(id));
      else ++wholeLists;
    }
    EXPECT_EQ(wholeLists, 0u);
    EXPECT_EQ(asked, c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
    // Nothing asks the chat server to add the user anywhere.
    for (const Stanza& sent : sink->sent)
      EXPECT_FALSE(sent.child("query", "http://jabber.org/protocol/muc/room#adduser")) << sent.toString();
  }
  // The room's new name is its record's, and its recent chat's.
  ASSERT_TRUE(chat->rooms().facts("r1"));
  EXPECT_EQ(chat->rooms().facts("r1")->groupName, "新名字");
  // The stranger's invitations are shown as notices, the one that named
  // a colleague as his sender too (only a room names who invited).
  ASSERT_TRUE(chat->flushStores());
  auto shown = rows(chat->messageSqlitePath(), "SELECT msg FROM \"detail广播\"");
  ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
  EXPECT_NE(shown[0].find("g12"), std::string::npos) << shown[0];
  EXPECT_NE(shown[1].find("g13"), std::string::npos) << shown[1];
}

// A room's word on one room (its answer) adds or changes that room alone,
// joins it, and never touches another; an answer without it means it is
// gone for the user.
TEST_F(RoomsTest, TheAnswerForOneRoomChangesThatRoomAlone) {
  auto ask = [&](const std::string& id) {
    sink->iqs.clear();
    sink->sent.clear();
    auto headline = Stanza::parse("<message type='headline' from='" + id + "@conference." + std::string(kHost) +
                                  "'><subject>x</subject></message>");
    chat->xmppStreamDidReceive(*headline);
    EXPECT_EQ(sink->iqs.size(), 1u);
  };
  auto answer = [&](const std::string& rooms) {
    auto reply = Stanza::parse("<iq type='result'><rooms>" + rooms + "</rooms></iq>");
    ASSERT_TRUE(reply);
    ASSERT_FALSE(sink->iqs.empty());
    sink->iqs.back().reply(*reply);
  };
  ask("g2");
  answer("<room id='g2' name='新群|||zhao' type='group' jointime='1765591200'>"
         "<users><user loginid='zhao'/><user loginid='wang'/></users></room>");
  std::vector<std::string> ids;
  for (const im::RoomRecord& r : chat->rooms().allArr) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"r1", "g2"}));
  ASSERT_EQ(chat->rooms().groupArr.size(), 1u);
  ASSERT_TRUE(chat->rooms().facts("g2") && chat->rooms().facts("r1"));
  EXPECT_EQ(chat->rooms().facts("g2")->members, (std::vector<std::string>{"zhao", "wang"}));
  EXPECT_EQ(chat->rooms().facts("r1")->members, (std::vector<std::string>{"li", "zhao"}));
  // A server that answers every room for one: only the one asked for is read.
  const uint64_t r1Version = chat->rooms().membersVersion("r1");
  ask("g2");
  answer("<room id='r1' name='别的|||li' type='room' jointime='1'><users><user loginid='li'/></users></room>"
         "<room id='g2' name='新群|||zhao' type='group' jointime='1765591200'>"
         "<users><user loginid='zhao'/><user loginid='wang'/><user loginid='li'/></users></room>");
  ASSERT_TRUE(chat->rooms().facts("g2") && chat->rooms().facts("r1"));
  EXPECT_EQ(chat->rooms().facts("g2")->members, (std::vector<std::string>{"zhao", "wang", "li"}));
  EXPECT_EQ(chat->rooms().facts("r1")->groupName, "项目组");
  EXPECT_EQ(chat->rooms().membersVersion("r1"), r1Version);
  // An answer without it: gone for him.
  ask("g2");
  answer("");
  EXPECT_FALSE(chat->rooms().facts("g2"));
  EXPECT_TRUE(chat->rooms().lostReason("g2"));
  EXPECT_TRUE(chat->rooms().facts("r1"));
}

// Every ask for the whole list sent one, so a burst of them (one per
// member taken out of a large room) fetched it as often. Asks while one
// is on its way are joined: one more once it is answered, never two at
// once.
TEST_F(RoomsTest, AsksForTheWholeListWhileOneIsOnItsWayAreJoined) {
  auto wholeLists = [&] {
    size_t n = 0;
    for (const Stanza& s : sink->sent)
      if (xmlNodePtr q = s.child("query", "http://jabber.org/protocol/muc/room"); q && !Stanza::childOf(q, "roomid")) ++n;
    return n;
  };
  const size_t asked = chat->rooms().roomListsAsked();
  sink->iqs.clear();
  for (int i = 0; i < 5; ++i) chat->getGrouplistData();
  EXPECT_EQ(wholeLists(), 1u);
  ASSERT_EQ(sink->iqs.size(), 1u);
  auto list = Stanza::parse("<iq type='result'><rooms/></iq>");
  sink->iqs[0].reply(*list);
  // The asks that came meanwhile: once more.
  EXPECT_EQ(wholeLists(), 2u);
  ASSERT_EQ(sink->iqs.size(), 2u);
  sink->iqs[1].reply(*list);
  EXPECT_EQ(wholeLists(), 2u);
  EXPECT_EQ(chat->rooms().roomListsAsked(), asked + 2);
}

// The rename subject sent to `room` last (none: an empty stanza).
Stanza lastRename(const std::vector<Stanza>& sent, const std::string& room) {
  for (auto it = sent.rbegin(); it != sent.rend(); ++it)
    if (it->child("subject") && it->to().rfind(room + "@", 0) == 0) return *it;
  return Stanza("message");
}

// A rename ends only with the answer under its own id: the room refusing
// another message of the user's (a text, a file notice) while the rename
// waits ends nothing; the echo of the name then ends it.
TEST_F(RoomsTest, ARenameEndsOnlyWithTheAnswerUnderItsOwnId) {
  ASSERT_TRUE(chat->changeRoomName("新名字", "r1", ended("rename")));
  const Stanza rename = lastRename(sink->sent, "r1");
  ASSERT_FALSE(rename.id().empty());
  for (const std::string& other : {std::string("text-1"), std::string(""), rename.id() + "x"}) {
    SCOPED_TRACE("refused: '" + other + "'");
    auto refusal = Stanza::parse("<message type='error'" + (other.empty() ? std::string() : " id='" + other + "'") +
                                 " from='r1@conference." + kHost + "'><body>x</body><error type='modify'>"
                                 "<not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
    ASSERT_TRUE(refusal);
    chat->xmppStreamDidReceive(*refusal);
    EXPECT_TRUE(ends.empty()) << ends[0];
    EXPECT_EQ(chat->rooms().changesInFlight(), 1u);
  }
  auto echo = Stanza::parse("<message type='groupchat' from='r1@conference." + std::string(kHost) +
                            "/li||mobile'><subject>新名字</subject></message>");
  chat->xmppStreamDidReceive(*echo);
  EXPECT_EQ(ends, std::vector<std::string>{"rename done"});
  EXPECT_EQ(chat->rooms().facts("r1")->groupName, "新名字");
}

// A rename the room took after the time-out: the client stopped waiting
// (the name was put back, the typed one offered again), and then the
// room's echo of the name came. The room has the name: its record and its
// recent chat take it and whoever shows the room hears of it, though no
// room list came. A late echo of an older rename, once a newer one of the
// room was sent, is no answer to the newer one.
TEST_F(RoomsTest, ARenameTheRoomTookAfterTheTimeOutIsTakenWhenItsEchoComes) {
  class Screen : public im::RoomWatcher {
   public:
    void roomChanged() override { ++changes; }
    int changes = 0;
  };
  auto screen = std::make_shared<Screen>();
  auto watch = chat->watchRoom("r1", screen);
  auto echo = [&](const std::string& name) {
    auto m = Stanza::parse("<message type='groupchat' from='r1@conference." + std::string(kHost) +
                           "/li||mobile'><subject>" + name + "</subject></message>");
    chat->xmppStreamDidReceive(*m);
  };
  ASSERT_TRUE(chat->changeRoomName("迟到的名字", "r1", ended("rename")));
  platform::Clock::advance(21);
  EXPECT_EQ(ends, std::vector<std::string>{"rename The chat server did not answer in time."});
  EXPECT_EQ(chat->rooms().facts("r1")->groupName, "项目组");
  listener->calls.clear();
  echo("迟到的名字");
  EXPECT_EQ(chat->rooms().facts("r1")->groupName, "迟到的名字") << "the late echo was not taken";
  EXPECT_EQ(screen->changes, 1) << "the room's screens were not told";
  EXPECT_EQ(rows(chat->latelySqlitePath(), "SELECT groupName FROM \"Lately\" WHERE loginid = 'r1'"),
            std::vector<std::string>{"迟到的名字"});
  EXPECT_EQ(ends.size(), 1u) << "the rename ended once";
  EXPECT_EQ(chat->rooms().changesInFlight(), 0u);

  // Timed out again, then renamed anew: the first one's late echo is no
  // answer to the second, which its own echo ends.
  ends.clear();
  ASSERT_TRUE(chat->changeRoomName("第二个", "r1", ended("second")));
  platform::Clock::advance(21);
  ASSERT_TRUE(chat->changeRoomName("第三个", "r1", ended("third")));
  echo("第二个");
  // The room's subject is the room's name, whoever set it: the record
  // follows the room, and the rename still waited for goes on waiting.
  EXPECT_EQ(chat->rooms().facts("r1")->groupName, "第二个");
  EXPECT_EQ(chat->rooms().changesInFlight(), 1u);
  echo("第三个");
  EXPECT_EQ(chat->rooms().facts("r1")->groupName, "第三个");
  EXPECT_EQ(ends, (std::vector<std::string>{"second The chat server did not answer in time.", "third done"}));
}

// Two rooms renamed to one new name at once: each rename ends with its own
// room's echo, in whichever order the rooms answer, and each room's record
// takes the name only from its own echo.
TEST_F(RoomsTest, TwoRoomsRenamedToOneNameEachEndWithTheirOwnRoomsEcho) {
  list("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'>"
       "<users><user loginid='li'/><user loginid='zhao'/></users></room>"
       "<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
       "<users><user loginid='wang'/><user loginid='li'/></users></room>");
  ASSERT_TRUE(chat->changeRoomName("同一个名字", "r1", ended("r1")));
  ASSERT_TRUE(chat->changeRoomName("同一个名字", "g1", ended("g1")));
  auto echo = [&](const std::string& room) {
    auto m = Stanza::parse("<message type='groupchat' from='" + room + "@conference." + kHost +
                           "/li||mobile'><subject>同一个名字</subject></message>");
    chat->xmppStreamDidReceive(*m);
  };
  echo("g1");
  EXPECT_EQ(ends, std::vector<std::string>{"g1 done"});
  EXPECT_EQ(chat->rooms().facts("g1")->groupName, "同一个名字");
  EXPECT_EQ(chat->rooms().facts("r1")->groupName, "项目组") << "r1 took a name its room never gave";
  EXPECT_EQ(chat->rooms().changesInFlight(), 1u);
  echo("r1");
  EXPECT_EQ(ends, (std::vector<std::string>{"g1 done", "r1 done"}));
  EXPECT_EQ(chat->rooms().facts("r1")->groupName, "同一个名字");
  EXPECT_EQ(chat->rooms().changesInFlight(), 0u);
}

TEST_F(RoomsTest, OnlyTheOwnDepartureFromTheRoomBeingLeftCompletesTheLeave) {
  ASSERT_TRUE(chat->leaveRoom("r1", ended("leave")));
  ASSERT_EQ(sink->sent.size(), 1u);
  xmlNodePtr query = sink->sent[0].child("query", "http://jabber.org/protocol/muc/room#removeuser");
  ASSERT_TRUE(query);
  EXPECT_EQ(Stanza::textOf(Stanza::childOf(query, "loginid")), "wang");
  // An id no one else on the stream could have guessed (it was the login id).
  EXPECT_NE(sink->sent[0].attribute("id"), "wang");
  EXPECT_EQ(sink->sent[0].attribute("id").size(), std::string("nimbra_").size() + 24);

  // Another occupant leaving changes nothing.
  chat->xmppStreamDidReceivePresence(departure("li||mobile", false));
  EXPECT_TRUE(listener->calls.empty());
  EXPECT_EQ(roomListRequests(), 0u);
  EXPECT_EQ(latelyMembers(), "li,zhao");

  // The own departure: row deleted, wait ended, the list asked for.
  chat->xmppStreamDidReceivePresence(departure("wang||mobile", true));
  EXPECT_EQ(listener->calls, std::vector<std::string>{"hideLeaveLoadingView"});
  EXPECT_EQ(latelyMembers(), "(none)");
  EXPECT_EQ(roomListRequests(), 1u);
  EXPECT_EQ(ends, std::vector<std::string>{"leave done"});
  // Its time-out is gone with it.
  platform::Clock::advance(60);
  EXPECT_EQ(listener->calls, std::vector<std::string>{"hideLeaveLoadingView"});
  EXPECT_EQ(ends, std::vector<std::string>{"leave done"});
}

// A group the user lost (taken out by the room, status 321) takes nothing
// more from him, whichever road a message takes. Two checks stop it, each
// held here by a case of its own: the engine puts no stanza on the wire to
// the room, by any of its roads (a text, a picture, a clip, a position,
// from the engine or straight from a conversation); and the conversation's
// own send says it cannot send there, so what the user writes is stored
// "not sent", and so is what he sends again.
class LostGroupTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    open("r1", im::kChatRoom);
    Stanza out = departure("wang||mobile", true);
    Stanza::setAttributeOf(out.addChild("status", {}, out.child("x", "http://jabber.org/protocol/muc#user")), "code",
                           "321");
    chat->xmppStreamDidReceivePresence(out);
    ASSERT_TRUE(chat->rooms().lostReason("r1").has_value());
    sink->sent.clear();
  }
  // Message stanzas that went to the room.
  size_t toTheRoom() const {
    size_t n = 0;
    for (const Stanza& s : sink->sent)
      n += s.name() == "message" && s.attribute("to").rfind("r1@conference.", 0) == 0;
    return n;
  }
};

TEST_F(LostGroupTest, TheEngineSendsNothingToItByAnyRoad) {
  const im::ConversationAddress room = conversation->address();
  const std::string time = "2026-12-13 09:00:00", picture("\xFF\xD8\xFF\x00picture", 11), clip("ID3\x00clip", 8);
  platform::Value place = platform::Value::object();
  place["title"] = "外滩";
  place["latitude"] = "31.2";
  place["longitude"] = "121.4";
  chat->sendWordContent(room, "还在吗", time, im::newMessageId());
  EXPECT_TRUE(chat->sendPhotos(room, picture, "a.jpg", time, im::newMessageId()));
  EXPECT_TRUE(chat->sendSpeechData(room, clip, time, im::newMessageId()));
  chat->sendLocationData(room, place, time, im::newMessageId());
  conversation->sendText("还在吗", time, im::newMessageId());
  EXPECT_TRUE(conversation->sendPicture(picture, "b.jpg", time, im::newMessageId()));
  EXPECT_TRUE(conversation->sendVoice(clip, time, im::newMessageId()));
  conversation->sendPosition(place, time, im::newMessageId());
  EXPECT_EQ(toTheRoom(), 0u);
}

TEST_F(LostGroupTest, AConversationKeepsWhatHeWritesThereNotSent) {
  EXPECT_FALSE(conversation->online()) << "the conversation says it can send";
  const std::string time = "2026-12-13 09:00:00";
  const std::string id = im::newMessageId();
  auto reach = conversation->send(
      im::OutgoingMessage{.kind = im::MessageKind::Text, .text = "还在吗", .sendTime = time, .messageId = id},
      std::nullopt, im::WireForm{.text = "还在吗"});
  ASSERT_TRUE(reach);
  EXPECT_EQ(*reach, im::SendReach::Stored) << "handed to the stream";
  landed();
  ASSERT_FALSE(shown().empty());
  EXPECT_EQ(shown().back().didFinish.stored(), "0");
  // Sent again from its row: the same.
  const auto row = shown().back();
  reach = conversation->send(im::OutgoingMessage{.kind = im::MessageKind::Text,
                                                 .text = "还在吗",
                                                 .sendTime = row.receiveTime,
                                                 .resend = true,
                                                 .replacesRow = row.rowId,
                                                 .messageId = id},
                             std::nullopt, im::WireForm{.text = "还在吗"});
  ASSERT_TRUE(reach);
  EXPECT_EQ(*reach, im::SendReach::Stored);
  landed();
  EXPECT_EQ(rows(chat->messageSqlitePath(), "SELECT msg || '|' || didFinish FROM \"detail" +
                                                 im::ChatStores::tableId("r1", im::kChatRoom) +
                                                 "\" WHERE isfromme = '1'"),
            std::vector<std::string>{"还在吗|0"})
      << "one row, not sent";
  EXPECT_EQ(toTheRoom(), 0u);
}

// A file deletion was a notice whose answer no one read: a refusal was
// never told. Each deletion ends with the answer to its own request, a
// refusal or the time-out, whatever order they come in; the rooms' file
// notices go out as before.
TEST_F(RoomsTest, FileDeletionsInFlightEachEndWithTheirOwnAnswer) {
  ASSERT_TRUE(chat->deleteGroupFile("7", "r1", ended("7")));
  ASSERT_TRUE(chat->deleteGroupFile("8", "r1", ended("8")));
  ASSERT_TRUE(chat->deleteGroupFile("9", "g1", ended("9")));
  ASSERT_EQ(sink->iqs.size(), 3u);
  auto first = sink->iqs[0], second = sink->iqs[1];
  EXPECT_EQ(chat->rooms().changesInFlight(), 3u);
  second.reply(Stanza("iq"));
  EXPECT_EQ(ends, std::vector<std::string>{"8 done"});
  first.reply(platform::Error(platform::Error::Code::ServerError, "no such file"));
  EXPECT_EQ(ends, (std::vector<std::string>{"8 done", "7 no such file"}));
  platform::Clock::advance(21);
  EXPECT_EQ(ends, (std::vector<std::string>{"8 done", "7 no such file", "9 The chat server did not answer in time."}));
  EXPECT_EQ(chat->rooms().changesInFlight(), 0u);
  // Neither the chat home nor the room's recent chat was touched.
  EXPECT_TRUE(listener->calls.empty());
  EXPECT_EQ(latelyMembers(), "li,zhao");
}

TEST_F(RoomsTest, FilesSettingsAndClientKeyReplies) {
  auto files = Stanza::parse(
      "<iq type='result'><roomfile><files>"
      "<file loginid='li' fileid='7' filename='a.doc' filesize='12' createtime='2026-12-13 09:00:00' "
      "fileuploadername='李二'/><file fileid='8'/></files></roomfile></iq>");
  chat->xmppStreamDidReceiveIQ(*files);
  ASSERT_EQ(chat->rooms().groupFilesArr.size(), 2u);
  EXPECT_EQ(chat->rooms().groupFilesArr[0],
            (im::RoomFile{"li", "7", "a.doc", "12", "2026-12-13 09:00:00", "李二"}));
  auto settings = Stanza::parse("<iq type='result'><settings><functionnotice value='false'/></settings></iq>");
  chat->xmppStreamDidReceiveIQ(*settings);
  auto key = Stanza::parse("<iq type='result'><clientkey value='k-1'/></iq>");
  chat->xmppStreamDidReceiveIQ(*key);
  EXPECT_EQ(Session::current().identity().clientKeyValua(), "k-1");
  // Error replies are not examined.
  auto error = Stanza::parse("<iq type='error'><rooms/></iq>");
  chat->xmppStreamDidReceiveIQ(*error);
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"files 2", "broadcast false"}));

  // Deleting a file: the request, then the room's notice.
  sink->sent.clear();
  ASSERT_TRUE(chat->deleteGroupFile("7", "r1"));
  ASSERT_EQ(sink->sent.size(), 2u);
  EXPECT_EQ(Stanza::textOf(Stanza::childOf(sink->sent[0].child("query", im::chatNamespace("roominfo")), "fileid")),
            "7");
  EXPECT_EQ(sink->sent[1].to(), std::string("r1@conference.") + kHost);
  EXPECT_EQ(Stanza::textOf(sink->sent[1].child("body")), "<fileupdate/>");
  // Renaming: the subject to the room.
  ASSERT_TRUE(chat->changeRoomName("新名", "r1"));
  EXPECT_EQ(Stanza::textOf(sink->sent[2].child("subject")), "新名");
  EXPECT_FALSE(sink->sent[2].child("body"));
}

}  // namespace
}  // namespace nimbra::test
