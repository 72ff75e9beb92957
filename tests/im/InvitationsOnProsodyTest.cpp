// Invitations to rooms, against Prosody on loopback: a colleague on a
// standard XMPP client (this project's own stream, as such a client uses
// it) makes a room and invites the user's engines, directly (XEP-0249) or
// through the room (XEP-0045). Every invitee gets in, hears the room and
// keeps it listed; an invitation costs the engine one small step, never a
// whole room list; a stranger's is shown, not followed; a flood is
// followed up to a bound and the rest is counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Localization.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/im/ProsodyColleague.h"
#include "tests/support/DemoDirectory.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using platform::Stanza;

// A room as its standard client sees it.
class MadeRoom : public platform::XmppRoomDelegate {
 public:
  void xmppRoomDidCreate(platform::XmppRoom&) override { ++creates; }
  void xmppRoomDidFail(platform::XmppRoom&, const platform::Error& reason) override {
    refusals.push_back(reason.message());
  }
  int creates = 0;
  std::vector<std::string> refusals;
};

enum class Invite { Direct, ThroughTheRoom };

class Invitations : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
    directory = std::make_unique<DemoDirectory>();
  }
  void TearDown() override {
    for (auto& client : standard) client->disconnect();
    if (HasFailure() && server) std::fprintf(stderr, "prosody's log:\n%s\n", server->log().c_str());
  }
  // `login`'s session on a standard client (resource "laptop").
  platform::XmppClient& standardClient(const std::string& login) {
    auto config = server->config(login);
    config.jid = *platform::Jid::make(login, server->domain(), "laptop");
    auto& client = *standard.emplace_back(std::make_unique<platform::XmppClient>());
    EXPECT_TRUE(client.connect(config));
    EXPECT_TRUE(waitFor([&] { return client.isOnline(); }));
    (void)client.send(Stanza("presence"));
    return client;
  }
  // A room `client` makes, named `name` (members-only when asked): it is
  // its owner, in it.
  std::unique_ptr<platform::XmppRoom> makeRoom(platform::XmppClient& client, const std::string& id,
                                               const std::string& name, bool membersOnly) {
    auto events = std::make_shared<MadeRoom>();
    made.push_back(events);
    auto room = std::make_unique<platform::XmppRoom>(client, *platform::Jid::parse(id + "@" + server->conferenceDomain()));
    room->setDelegate(events);
    EXPECT_TRUE(room->join(client.boundJid().node() + " on laptop"));
    EXPECT_TRUE(waitFor([&] { return events->creates == 1 || !events->refusals.empty(); }));
    Stanza form("x", platform::kNsDataForms);
    const std::pair<const char*, std::string> fields[] = {{"FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig"},
                                                          {"muc#roomconfig_roomname", name},
                                                          {"muc#roomconfig_persistentroom", "1"},
                                                          {"muc#roomconfig_membersonly", membersOnly ? "1" : "0"}};
    for (const auto& [var, value] : fields) {
      xmlNodePtr field = form.addChild("field");
      Stanza::setAttributeOf(field, "var", var);
      form.addTextChild("value", value, {}, field);
    }
    bool configured = false;
    room->configure(form, [&](platform::Result<void> done) { configured = done.ok(); });
    EXPECT_TRUE(waitFor([&] { return configured && room->isJoined(); }));
    return room;
  }
  static void invite(platform::XmppClient& client, Invite how, const std::string& roomAddress,
                     const std::string& invitee) {
    Stanza message("message");
    message.setAttribute("id", client.makeId());
    if (how == Invite::Direct) {
      message.setAttribute("to", invitee);
      Stanza::setAttributeOf(message.addChild("x", "jabber:x:conference"), "jid", roomAddress);
    } else {
      message.setAttribute("to", roomAddress);
      xmlNodePtr x = message.addChild("x", platform::kNsMucUser);
      Stanza::setAttributeOf(message.addChild("invite", {}, x), "to", invitee);
    }
    (void)client.send(message);
  }
  static void say(platform::XmppClient& client, const std::string& to, const std::string& text,
                  const std::string& type = "chat") {
    Stanza message("message");
    message.setAttribute("type", type);
    message.setAttribute("to", to);
    message.setAttribute("id", client.makeId());
    message.addTextChild("body", text);
    (void)client.send(message);
  }
  static bool joined(Colleague& c, const std::string& room) {
    auto it = c.chat->rooms().roomDict.find(room);
    return it != c.chat->rooms().roomDict.end() && it->second->isJoined();
  }
  static bool listed(Colleague& c, const std::string& room) {
    return std::any_of(c.chat->rooms().allArr.begin(), c.chat->rooms().allArr.end(),
                       [&](const im::RoomRecord& r) { return r.id == room; });
  }
  static std::vector<std::string> listedIds(Colleague& c) {
    std::vector<std::string> ids;
    for (const im::RoomRecord& r : c.chat->rooms().allArr) ids.push_back(r.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static size_t storedWith(Colleague& c, const std::string& table, const std::string& words) {
    auto rows = storedRecords(*c.chat, table);
    return std::count_if(rows.begin(), rows.end(),
                         [&](const std::string& row) { return row.find(words) != std::string::npos; });
  }
  static bool relogin(Colleague& c) {
    c.chat->disconnect();
    if (!waitFor([&] { return !c.chat->session().isLogined; })) return false;
    c.received = {};
    return c.goOnline() && waitFor([&] { return joined(c, "demogroup"); });
  }

  std::unique_ptr<ProsodyServer> server;
  std::unique_ptr<DemoDirectory> directory;
  std::vector<std::unique_ptr<platform::XmppClient>> standard;
  std::vector<std::shared_ptr<MadeRoom>> made;
};

// A standard client's room with two colleagues invited: the first one's
// engine asked the chat server to add him, which made a listed room of him
// alone; the second's was refused ("Only the room's members add people")
// and the room's posts never reached him. Now each invitee joins the room
// he was invited to, a room that keeps strangers out counting him among
// its members by the invitation, and keeps it listed at his next login.
TEST_F(Invitations, EveryInviteeOfAStandardClientsRoomGetsInAndReceives) {
  Colleague demo(*server, "demo"), dynamic(*server, "dynamic");
  for (Colleague* c : {&demo, &dynamic}) {
    ASSERT_TRUE(c->goOnline());
    ASSERT_TRUE(waitFor([&] { return joined(*c, "demogroup"); }));
  }
  platform::XmppClient& token = standardClient("token");
  struct Case {
    const char* what;
    const char* id;
    Invite how;
    bool membersOnly;
  };
  const Case cases[] = {
      {"direct, an open room", "stdopendirect", Invite::Direct, false},
      {"direct, a members-only room", "stdcloseddirect", Invite::Direct, true},
      {"through an open room", "stdopenmediated", Invite::ThroughTheRoom, false},
      {"through a members-only room", "stdclosedmediated", Invite::ThroughTheRoom, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto room = makeRoom(token, c.id, std::string("标准房间 ") + c.id, c.membersOnly);
    for (const char* invitee : {"demo@localhost", "dynamic@localhost"}) invite(token, c.how, room->jid().bare(), invitee);
    for (Colleague* invitee : {&demo, &dynamic}) {
      EXPECT_TRUE(waitFor([&] { return joined(*invitee, c.id) && listed(*invitee, c.id); }))
          << invitee->login << " never got in";
    }
    const std::string post = std::string("欢迎 ") + c.id;
    say(token, room->jid().bare(), post, "groupchat");
    for (Colleague* invitee : {&demo, &dynamic})
      EXPECT_TRUE(waitFor([&] { return storedWith(*invitee, c.id, post) == 1; }))
          << invitee->login << " did not hear the room: " << ::testing::PrintToString(storedRecords(*invitee->chat, c.id));
  }
  // The rooms are his: the next login lists and joins them again.
  ASSERT_TRUE(relogin(dynamic));
  for (const Case& c : cases)
    EXPECT_TRUE(waitFor([&] { return listed(dynamic, c.id) && joined(dynamic, c.id); }))
        << c.what << ": gone from his lists at his next login";
  demo.chat->disconnect();
  dynamic.chat->disconnect();
}

// 900 invitations from a colleague, most to rooms that do not exist, made
// the chat server list a room for each (the user shown as its maker) and
// fetched the whole list each time: the list grew to 902 rooms and the
// engine read hundreds of megabytes. Ten from a stranger were followed
// alike. Now an invitation asks the chat server for that one room, the
// user gets into the rooms that count him, nothing is made for him, a
// stranger's invitation is shown as a notice and not followed, and past a
// bound a minute the rest is counted and said once.
TEST_F(Invitations, AFloodOfInvitationsCostsOneStepEachUpToABoundAndAStrangersAreShownNotFollowed) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_TRUE(waitFor([&] { return joined(demo, "demogroup") && joined(demo, "demoroom"); }));
  const std::vector<std::string> before = listedIds(demo);
  const size_t listsBefore = demo.chat->rooms().roomListsAsked();
  const size_t bytesBefore = demo.chat->rooms().roomListBytes();
  EXPECT_EQ(listsBefore, 1u) << "the login asks for its room list once";

  // A stranger (a chat account the directory does not know) invites the
  // user into a room he made and into nine more.
  platform::XmppClient& stranger = standardClient("disabled");
  auto strangersRoom = makeRoom(stranger, "strangersroom", "陌生人的房间", false);
  for (int i = 0; i < 10; ++i)
    invite(stranger, Invite::Direct, i == 0 ? strangersRoom->jid().bare() : "elsewhere" + std::to_string(i) + "@conference.localhost",
           "demo@localhost");
  say(stranger, "demo@localhost", "stranger done");
  ASSERT_TRUE(waitFor([&] { return storedWith(demo, "disabled", "stranger done") == 1; }));

  // A colleague: three real rooms first, then 897 addresses of none.
  platform::XmppClient& token = standardClient("token");
  std::vector<std::unique_ptr<platform::XmppRoom>> real;
  for (int i = 0; i < 3; ++i) real.push_back(makeRoom(token, "real" + std::to_string(i), "真房间", true));
  constexpr int kInvitations = 900;
  for (int i = 0; i < kInvitations; ++i)
    invite(token, Invite::Direct, i < 3 ? real[i]->jid().bare() : "spam" + std::to_string(i) + "@conference.localhost",
           "demo@localhost");
  say(token, "demo@localhost", "colleague done");
  ASSERT_TRUE(waitFor([&] { return storedWith(demo, "token", "colleague done") == 1; }));

  // Followed: the colleague's real rooms, joined and listed.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(waitFor([&] { return joined(demo, "real" + std::to_string(i)); })) << "real" << i;
  std::vector<std::string> expected = before;
  for (const char* id : {"real0", "real1", "real2"}) expected.push_back(id);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listedIds(demo), expected);
  EXPECT_FALSE(listed(demo, "strangersroom"));
  EXPECT_FALSE(joined(demo, "strangersroom"));
  // No whole list for any of them.
  EXPECT_EQ(demo.chat->rooms().roomListsAsked(), listsBefore);
  EXPECT_EQ(demo.chat->rooms().roomListBytes(), bytesBefore);

  // The stranger's ten are shown, each once, as notices.
  const std::string strangerWords = platform::localizedString("ChatInvitationStranger");
  EXPECT_TRUE(waitFor([&] { return storedWith(demo, im::kChatBroadcast, strangerWords) == 10; }))
      << ::testing::PrintToString(storedRecords(*demo.chat, im::kChatBroadcast));
  // Of the colleague's, those past the minute's bound are counted, and
  // said once when the minute is over.
  constexpr size_t kBound = 50;
  const size_t counted = kInvitations - (kBound - 10);
  // (Ten seconds at a time, each one's answers landed before the next:
  // the stream counts its acknowledgements on the same clock.)
  for (int i = 0; i < 7; ++i) {
    platform::Clock::advance(10);
    ASSERT_TRUE(serverRoundTrip(*demo.chat->session().xmppStream, server->domain()));
  }
  // The whole sentence: its count alone is also in a room's address
  // ("spam860"), whose own notice would pass for it.
  std::string countSaid = platform::localizedString("ChatInvitationsCounted");
  countSaid.replace(countSaid.find("{count}"), 7, std::to_string(counted));
  EXPECT_TRUE(waitFor([&] { return storedWith(demo, im::kChatBroadcast, countSaid) == 1; }))
      << ::testing::PrintToString(storedRecords(*demo.chat, im::kChatBroadcast));

  // The chat server made no room for him: the next login lists the same.
  ASSERT_TRUE(relogin(demo));
  EXPECT_EQ(listedIds(demo), expected);
  demo.chat->disconnect();
}

}  // namespace
}  // namespace nimbra::test
