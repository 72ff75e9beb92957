// A colleague on a standard XMPP client, against Prosody on loopback: his
// session sends what such clients send (a plain body, no document of ours),
// and the client keeps it, one to one and in a room, whole and in order,
// also what the server stored while the client was offline. The chat
// server's word on who is in a group holds for such a client too.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "core/Session.h"
#include "im/ChatNamespace.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/im/ProsodyColleague.h"
#include "tests/support/DemoDirectory.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/RoomFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Stanza;

class StandardPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
  }
  void TearDown() override {
    if (peer) peer->disconnect();
  }
  // The colleague's own session, resource "laptop", as a standard client.
  void peerOnline(const std::string& login = "token") {
    auto config = server->config(login);
    config.jid = *platform::Jid::make(login, server->domain(), "laptop");
    peer = std::make_unique<platform::XmppClient>();
    ASSERT_TRUE(peer->connect(config));
    ASSERT_TRUE(waitFor([&] { return peer->isOnline(); }));
    Stanza presence("presence");
    (void)peer->send(presence);
  }
  void say(const std::string& to, const std::string& text, const std::string& type = "chat") {
    Stanza message("message");
    message.setAttribute("type", type);
    message.setAttribute("to", to);
    message.setAttribute("id", peer->makeId());
    message.addTextChild("body", text);
    (void)peer->send(message);
  }
  // A ping the server answers after everything the peer sent before it.
  bool roundTrip() { return serverRoundTrip(*peer, server->domain()); }
  static std::vector<std::string> records(im::MessageData& chat, const std::string& table,
                                          const std::string& columns = "msg") {
    return storedRecords(chat, table, columns);
  }

  std::unique_ptr<ProsodyServer> server;
  std::unique_ptr<platform::XmppClient> peer;
};

TEST_F(StandardPeer, PlainTextsAreStoredOnceWholeAndInOrderAlsoWhileOffline) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_NO_FATAL_FAILURE(peerOnline());
  const std::vector<std::string> live = {"plain words", "好的，明天见 👍🏽🎉", "a < b && c > d\nline two",
                                         "<b>not markup</b> &amp; \"quotes\" 'too'"};
  for (const std::string& text : live) say("demo@localhost", text);
  ASSERT_TRUE(waitFor([&] { return records(*demo.chat, "token").size() >= live.size(); }))
      << ::testing::PrintToString(records(*demo.chat, "token"));
  EXPECT_EQ(records(*demo.chat, "token"), live);
  ASSERT_FALSE(demo.chat->recents().latelyArr.empty());
  EXPECT_EQ(demo.chat->recents().latelyArr[0].loginid, "token");
  EXPECT_EQ(demo.chat->recents().latelyArr[0].msg, live.back());

  // Offline: the server keeps them, and hands them over at the next login
  // with their delay stamps, in the order they were written.
  demo.chat->disconnect();
  ASSERT_TRUE(waitFor([&] { return !demo.chat->session().isLogined; }));
  const std::vector<std::string> offline = {"while you were away\nsecond line", "还有一条"};
  for (const std::string& text : offline) say("demo@localhost", text);
  // The server has them before the user returns.
  ASSERT_TRUE(roundTrip());
  ASSERT_TRUE(demo.goOnline());
  std::vector<std::string> all = live;
  all.insert(all.end(), offline.begin(), offline.end());
  ASSERT_TRUE(waitFor([&] { return records(*demo.chat, "token").size() >= all.size(); }))
      << ::testing::PrintToString(records(*demo.chat, "token"));
  EXPECT_EQ(records(*demo.chat, "token"), all);
  EXPECT_EQ(demo.chat->checkAllunreadCount(), std::to_string(all.size()));
  for (const std::string& row : records(*demo.chat, "token", "receiveTime"))
    EXPECT_EQ(row.size(), std::string("2026-03-01 10:00:00").size()) << row;
  demo.chat->disconnect();
}

TEST_F(StandardPeer, APlainRoomPostIsStoredWithItsWriter) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  auto joined = [&](const std::string& room) {
    auto it = demo.chat->rooms().roomDict.find(room);
    return it != demo.chat->rooms().roomDict.end() && it->second->isJoined();
  };
  ASSERT_TRUE(waitFor([&] { return joined("demoroom"); }));
  ASSERT_NO_FATAL_FAILURE(peerOnline());
  platform::XmppRoom room(*peer, *platform::Jid::parse("demoroom@" + server->conferenceDomain()));
  ASSERT_TRUE(room.join("token on laptop"));
  ASSERT_TRUE(waitFor([&] { return room.isJoined(); }));
  const std::vector<std::string> posts = {"大家好 👋", "x < y & z\nsecond line"};
  for (const std::string& text : posts) say(room.jid().bare(), text, "groupchat");
  ASSERT_TRUE(waitFor([&] { return records(*demo.chat, "demoroom").size() >= posts.size(); }))
      << server->log();
  EXPECT_EQ(records(*demo.chat, "demoroom", "msg,receiveResource"),
            (std::vector<std::string>{posts[0] + "|token", posts[1] + "|token"}));
  EXPECT_EQ(im::EngineParts::recents(*demo.chat).idUnreadDict["demoroom"], 2);
  demo.chat->disconnect();
}

// Requests to the client are answered as every XMPP entity must: one
// answer each, of the right type. (None was answered at all.)
TEST_F(StandardPeer, EveryRequestGetsOneAnswerOfItsType) {
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_NO_FATAL_FAILURE(peerOnline());
  struct Case {
    const char* name;
    const char* type;
    std::string payload;
    const char* answer;     // "result" or the error's condition
    const char* carrying;   // a child the result carries ("" none)
  };
  const Case cases[] = {
      {"service discovery", "get", "<query xmlns='http://jabber.org/protocol/disco#info'/>", "result", "query"},
      {"ping", "get", "<ping xmlns='urn:xmpp:ping'/>", "result", ""},
      {"software version", "get", "<query xmlns='jabber:iq:version'/>", "service-unavailable", ""},
      {"an unknown get", "get", "<what xmlns='urn:example:unknown'/>", "service-unavailable", ""},
      {"an unknown set", "set", "<what xmlns='urn:example:unknown'><x>1</x></what>", "service-unavailable", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto iq = Stanza::parse(std::string("<iq type='") + c.type + "' to='demo@localhost/mobile'>" + c.payload + "</iq>");
    ASSERT_TRUE(iq);
    std::vector<platform::Result<Stanza>> answers;
    peer->sendIq(*iq, [&](platform::Result<Stanza> answer) { answers.push_back(std::move(answer)); }, 30);
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    if (std::string(c.answer) == "result") {
      ASSERT_TRUE(answers[0].ok()) << answers[0].error().message();
      if (*c.carrying) { EXPECT_NE(answers[0]->child(c.carrying), nullptr); }
    } else {
      ASSERT_FALSE(answers[0].ok());
      EXPECT_NE(answers[0].error().message().find(c.answer), std::string::npos) << answers[0].error().message();
    }
  }
  // What the client does is what discovery says.
  auto disco = Stanza::parse("<iq type='get' to='demo@localhost/mobile'>"
                             "<query xmlns='http://jabber.org/protocol/disco#info'/></iq>");
  std::optional<platform::Result<Stanza>> info;
  peer->sendIq(*disco, [&](platform::Result<Stanza> answer) { info.emplace(std::move(answer)); }, 30);
  ASSERT_TRUE(waitFor([&] { return info.has_value(); }));
  ASSERT_TRUE(info->ok());
  std::vector<std::string> features;
  for (xmlNodePtr f : Stanza::childrenOf((*info)->child("query"), "feature"))
    features.push_back(Stanza::attributeOf(f, "var"));
  for (const char* feature : {"urn:xmpp:ping", "http://jabber.org/protocol/disco#info"})
    EXPECT_NE(std::find(features.begin(), features.end(), feature), features.end()) << feature;

  // A subscription request from someone not among the contacts is declined.
  // (The server tells the answer to the resources that asked for their
  // roster, as a standard client does at login.)
  bool rosterAsked = false;
  auto rosterGet = Stanza::parse("<iq type='get'><query xmlns='jabber:iq:roster'/></iq>");
  peer->sendIq(*rosterGet, [&](platform::Result<Stanza>) { rosterAsked = true; }, 30);
  ASSERT_TRUE(waitFor([&] { return rosterAsked; }));
  std::vector<std::string> presences;
  auto heard = peer->addHandler([&](const Stanza& stanza) {
    if (stanza.name() == "presence" && platform::Jid::parse(stanza.from()).valueOr(platform::Jid()).bare() ==
                                           "demo@localhost")
      presences.push_back(stanza.type());
    return false;
  });
  Stanza subscribe("presence");
  subscribe.setAttribute("to", "demo@localhost");
  subscribe.setAttribute("type", "subscribe");
  (void)peer->send(subscribe);
  ASSERT_TRUE(waitFor([&] {
    return std::find(presences.begin(), presences.end(), "unsubscribed") != presences.end();
  }));
  demo.chat->disconnect();
}

// A room replays its recent history at every join: a restart of the
// client joins again and hears the same posts. The count follows the
// messages, not their deliveries. (Each start counted the history again:
// 2, then 4.)
TEST_F(StandardPeer, ARoomsHistoryAtEveryJoinDoesNotGrowTheCountAcrossRestarts) {
  ASSERT_NO_FATAL_FAILURE(peerOnline());
  platform::XmppRoom room(*peer, *platform::Jid::parse("demoroom@" + server->conferenceDomain()));
  ASSERT_TRUE(room.join("token on laptop"));
  ASSERT_TRUE(waitFor([&] { return room.isJoined(); }));
  for (const char* text : {"before you came", "第二条"}) say(room.jid().bare(), text, "groupchat");
  ASSERT_TRUE(roundTrip());
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    Colleague demo(*server, "demo");
    ASSERT_TRUE(demo.goOnline());
    // What a join replays has come once the room answers a request sent
    // after the join.
    ASSERT_TRUE(waitFor([&] {
      auto it = demo.chat->rooms().roomDict.find("demoroom");
      return it != demo.chat->rooms().roomDict.end() && it->second->isJoined();
    })) << server->log();
    bool answered = false;
    Stanza ping("iq");
    ping.setAttribute("type", "get");
    ping.setAttribute("to", "demoroom@" + server->conferenceDomain());
    ping.addChild("ping", "urn:xmpp:ping");
    demo.chat->session().xmppStream->sendIq(ping, [&](platform::Result<Stanza>) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(demo.chat->flushStores(nimbra::test::scaledWait(60)));
    EXPECT_EQ(records(*demo.chat, "demoroom"), (std::vector<std::string>{"before you came", "第二条"}));
    EXPECT_EQ(demo.chat->unreadTotal(), 2);
    demo.chat->disconnect();
  }
}

// A room as a standard client sees it: how its joins ended and whether
// the room put it out.
class RoomEvents : public platform::XmppRoomDelegate {
 public:
  void xmppRoomDidCreate(platform::XmppRoom&) override { ++creates; }
  void xmppRoomDidJoin(platform::XmppRoom&) override { ++joins; }
  void xmppRoomDidLeave(platform::XmppRoom&) override { ++leaves; }
  void xmppRoomDidFail(platform::XmppRoom&, const platform::Error& reason) override {
    refusals.push_back(reason.message());
  }
  int creates = 0, joins = 0, leaves = 0;
  std::vector<std::string> refusals;
};

// An invitation from a standard client was only a reason to fetch the room
// list, which never has a room made elsewhere: the room was never joined
// nor listed, and its posts reached nobody here. Followed now, direct
// (XEP-0249) and through the room (XEP-0045): the room is joined, listed
// under its name, and its next post arrives.
TEST_F(StandardPeer, AStandardInvitationIsFollowedDirectOrThroughTheRoom) {
  DemoDirectory directory;  // the inviter is a colleague
  Colleague demo(*server, "demo");
  ASSERT_TRUE(demo.goOnline());
  ASSERT_TRUE(waitFor([&] {
    auto it = demo.chat->rooms().roomDict.find("demogroup");
    return it != demo.chat->rooms().roomDict.end() && it->second->isJoined();
  }));
  ASSERT_NO_FATAL_FAILURE(peerOnline());
  struct Case {
    const char* how;
    const char* room;
    const char* name;
    std::function<void(const std::string& roomAddress)> invite;
  };
  const Case cases[] = {
      {"direct", "stdroom1", "标准讨论",
       [&](const std::string& room) {
         Stanza message("message");
         message.setAttribute("to", "demo@localhost");
         message.setAttribute("id", peer->makeId());
         Stanza::setAttributeOf(message.addChild("x", "jabber:x:conference"), "jid", room);
         (void)peer->send(message);
       }},
      {"through the room", "stdroom2", "第二个房间",
       [&](const std::string& room) {
         Stanza message("message");
         message.setAttribute("to", room);
         message.setAttribute("id", peer->makeId());
         xmlNodePtr invite = message.addChild("invite", {}, message.addChild("x", platform::kNsMucUser));
         Stanza::setAttributeOf(invite, "to", "demo@localhost");
         (void)peer->send(message);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Made on the standard client: created, then named.
    auto events = std::make_shared<RoomEvents>();
    platform::XmppRoom room(*peer, *platform::Jid::parse(std::string(c.room) + "@" + server->conferenceDomain()));
    room.setDelegate(events);
    ASSERT_TRUE(room.join("token on laptop"));
    ASSERT_TRUE(waitFor([&] { return events->creates == 1; })) << server->log();
    Stanza form("x", platform::kNsDataForms);
    const std::pair<const char*, const char*> fields[] = {
        {"FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig"}, {"muc#roomconfig_roomname", c.name}};
    for (const auto& [var, value] : fields) {
      xmlNodePtr field = form.addChild("field");
      Stanza::setAttributeOf(field, "var", var);
      form.addTextChild("value", value, {}, field);
    }
    bool configured = false;
    room.configure(form, [&](platform::Result<void> done) { configured = done.ok(); });
    ASSERT_TRUE(waitFor([&] { return configured && room.isJoined(); }));

    c.invite(room.jid().bare());
    EXPECT_TRUE(waitFor([&] {
      auto it = demo.chat->rooms().roomDict.find(c.room);
      return it != demo.chat->rooms().roomDict.end() && it->second->isJoined();
    })) << "the invitation was not followed";
    EXPECT_TRUE(std::any_of(demo.chat->rooms().allArr.begin(), demo.chat->rooms().allArr.end(),
                            [&](const im::RoomRecord& r) { return r.id == c.room; }))
        << "the room is not listed";
    auto facts = demo.chat->rooms().facts(c.room);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->groupName, c.name);
    const std::string post = std::string("来自") + c.how;
    say(room.jid().bare(), post, "groupchat");
    EXPECT_TRUE(waitFor([&] { return records(*demo.chat, c.room) == std::vector<std::string>{post}; }))
        << ::testing::PrintToString(records(*demo.chat, c.room));
  }
  demo.chat->disconnect();
}

// A member taken out of a group stayed in its room and could join it again
// by its address: the chat server only edited its list. A group is now
// its members' alone: a stranger's join is refused, and a member taken out
// on a standard client is put out by the room (status 321) and refused
// when he joins again.
TEST_F(StandardPeer, AMemberTakenOutOfAGroupIsPutOutAndCannotJoinAgain) {
  Colleague token(*server, "token");  // the demo group's creator
  ASSERT_TRUE(token.goOnline());
  ASSERT_TRUE(waitFor([&] {
    auto it = token.chat->rooms().roomDict.find("demogroup");
    return it != token.chat->rooms().roomDict.end() && it->second->isJoined();
  }));
  const auto group = *platform::Jid::parse("demogroup@" + server->conferenceDomain());

  // A stranger: refused.
  auto strangerConfig = server->config("captcha");
  strangerConfig.jid = *platform::Jid::make("captcha", server->domain(), "laptop");
  platform::XmppClient stranger;
  ASSERT_TRUE(stranger.connect(strangerConfig));
  ASSERT_TRUE(waitFor([&] { return stranger.isOnline(); }));
  auto strangerEvents = std::make_shared<RoomEvents>();
  platform::XmppRoom strangerRoom(stranger, group);
  strangerRoom.setDelegate(strangerEvents);
  ASSERT_TRUE(strangerRoom.join("路人"));
  EXPECT_TRUE(waitFor([&] { return !strangerEvents->refusals.empty(); })) << "a stranger joined the group";
  EXPECT_EQ(strangerEvents->joins, 0);
  stranger.disconnect();

  // A member on a standard client: in, then put out.
  ASSERT_NO_FATAL_FAILURE(peerOnline("dynamic"));
  std::vector<std::string> statuses;
  auto heard = peer->addHandler([&](const Stanza& stanza) {
    if (stanza.name() != "presence" || stanza.type() != "unavailable") return false;
    for (xmlNodePtr status : Stanza::childrenOf(stanza.child("x", platform::kNsMucUser), "status"))
      statuses.push_back(Stanza::attributeOf(status, "code"));
    return false;
  });
  auto events = std::make_shared<RoomEvents>();
  platform::XmppRoom room(*peer, group);
  room.setDelegate(events);
  ASSERT_TRUE(room.join("王五"));
  ASSERT_TRUE(waitFor([&] { return room.isJoined(); })) << server->log();

  bool removed = false;
  ASSERT_TRUE(token.chat->deleteGroupMemBer("dynamic", "demogroup", {"demo", "token"},
                                            [&](platform::Result<void> outcome) { removed = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return removed; }));
  EXPECT_TRUE(waitFor([&] { return events->leaves == 1 && !room.isJoined(); })) << "the room kept him";
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "321"), statuses.end())
      << ::testing::PrintToString(statuses);

  // By its address again: refused.
  ASSERT_TRUE(room.join("王五"));
  EXPECT_TRUE(waitFor([&] { return !events->refusals.empty(); })) << "he joined the group again";
  EXPECT_FALSE(room.isJoined());
  EXPECT_EQ(events->joins, 1);
  token.chat->disconnect();
}


// A discussion let in anyone who knew its address: an account that was no
// member joined one on a standard client, read its history and posted,
// and a member stored the post; a member who left could come back the
// same way. Only groups kept strangers out. Now a discussion is its
// members' alone as a group is.
TEST_F(StandardPeer, ADiscussionIsItsMembersAloneAsAGroupIs) {
  Colleague demo(*server, "demo"), token(*server, "token");
  for (Colleague* c : {&demo, &token}) {
    ASSERT_TRUE(c->goOnline());
    ASSERT_TRUE(waitFor([&] {
      auto it = c->chat->rooms().roomDict.find("demoroom");
      return it != c->chat->rooms().roomDict.end() && it->second->isJoined();
    }));
  }
  const auto discussion = *platform::Jid::parse("demoroom@" + server->conferenceDomain());
  // token, a member, leaves it.
  bool left = false;
  ASSERT_TRUE(token.chat->leaveRoom("demoroom", [&](platform::Result<void> outcome) { left = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return left; }));
  ASSERT_TRUE(serverRoundTrip(*token.chat->session().xmppStream, server->domain()));
  token.chat->disconnect();

  struct Case {
    const char* who;
    const char* login;
  };
  for (const Case& c : {Case{"a stranger", "captcha"}, Case{"a member who left", "token"}}) {
    SCOPED_TRACE(c.who);
    auto client = standardSession(*server, c.login);
    auto events = std::make_shared<RoomEvents>();
    platform::XmppRoom room(*client, discussion);
    room.setDelegate(events);
    ASSERT_TRUE(room.join(std::string(c.login) + " on laptop"));
    EXPECT_TRUE(waitFor([&] { return !events->refusals.empty() || events->joins > 0; }));
    EXPECT_EQ(events->joins, 0) << "he joined the discussion";
    EXPECT_FALSE(room.isJoined());
    // What he posts by its address reaches nobody.
    Stanza post("message");
    post.setAttribute("type", "groupchat");
    post.setAttribute("to", discussion.bare());
    post.setAttribute("id", client->makeId());
    post.addTextChild("body", std::string("我是") + c.login);
    (void)client->send(post);
    ASSERT_TRUE(serverRoundTrip(*client, server->domain()));
    client->disconnect();
  }
  // Whatever the room passed on of theirs reached demo before the answer
  // to his own request sent after it, and is stored once that is flushed.
  ASSERT_TRUE(serverRoundTrip(*demo.chat->session().xmppStream, server->domain()));
  ASSERT_TRUE(demo.chat->flushStores());
  EXPECT_EQ(records(*demo.chat, "demoroom"), std::vector<std::string>{});
  demo.chat->disconnect();
}

// A room's shared files were the whole chat server's: any account listed
// any room's files and deleted any file by its id. Now a room's files are
// listed to its members only, and a file is deleted only by whoever
// uploaded it or the room's owner; a refusal says why.
TEST_F(StandardPeer, ARoomsFilesAreItsMembersAndAFileItsUploadersOrTheOwners) {
  {
    std::ofstream files(roomFilesPath(), std::ios::trunc);
    files << R"({"files":[)"
             R"({"roomid":"demogroup","fileid":"F1","filename":"a.png","filesize":"1KB","createtime":"2026-12-16 09:00","loginid":"demo","fileuploadername":"演示"},)"
             R"({"roomid":"demogroup","fileid":"F2","filename":"b.png","filesize":"1KB","createtime":"2026-12-16 09:01","loginid":"demo","fileuploadername":"演示"}]})";
  }
  auto stillThere = [](const std::string& fileId) {
    std::ifstream in(roomFilesPath());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("\"" + fileId + "\"") != std::string::npos;
  };
  enum class Ask { List, Delete };
  struct Case {
    const char* what;
    const char* login;
    Ask ask;
    const char* fileId;
    const char* refusedFor;  // words of the refusal; none: done
  };
  // demogroup: token made it; demo and dynamic are members; captcha is not.
  const Case cases[] = {
      {"a stranger lists them", "captcha", Ask::List, "", "members"},
      {"a stranger deletes one", "captcha", Ask::Delete, "F1", "uploader"},
      {"a member lists them", "dynamic", Ask::List, "", nullptr},
      {"a member who did not upload it deletes one", "dynamic", Ask::Delete, "F1", "uploader"},
      {"its uploader deletes it", "demo", Ask::Delete, "F1", nullptr},
      {"the room's owner deletes another's", "token", Ask::Delete, "F2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = standardSession(*server, c.login);
    Stanza iq("iq");
    iq.setAttribute("type", c.ask == Ask::List ? "get" : "set");
    iq.setAttribute("to", server->domain());
    xmlNodePtr query = iq.addChild("query", im::chatNamespace(c.ask == Ask::List ? "roominfo1" : "roominfo"));
    if (c.ask == Ask::List) iq.addTextChild("roomid", "demogroup", {}, query);
    else iq.addTextChild("fileid", c.fileId, {}, query);
    std::optional<platform::Result<Stanza>> answer;
    client->sendIq(iq, [&](platform::Result<Stanza> reply) { answer = std::move(reply); });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    if (c.refusedFor) {
      ASSERT_FALSE(answer->ok()) << "not refused";
      EXPECT_NE(answer->error().message().find("forbidden"), std::string::npos) << answer->error().message();
      EXPECT_NE(answer->error().message().find(c.refusedFor), std::string::npos) << answer->error().message();
    } else {
      ASSERT_TRUE(answer->ok()) << answer->error().message();
    }
    if (c.ask == Ask::List && answer->ok()) {
      xmlNodePtr files = Stanza::childOf((*answer)->child("roomfile"), "files");
      EXPECT_EQ(Stanza::childrenOf(files, "file").size(), 2u);
    }
    if (c.ask == Ask::Delete) {
      EXPECT_EQ(stillThere(c.fileId), c.refusedFor != nullptr);
    }
    client->disconnect();
  }

  // This client says the server's reason where the user deleted.
  {
    std::ofstream files(roomFilesPath(), std::ios::trunc);
    files << R"({"files":[{"roomid":"demogroup","fileid":"F3","filename":"c.png","filesize":"1KB","createtime":"2026-12-16 09:02","loginid":"demo","fileuploadername":"演示"}]})";
  }
  Colleague dynamic(*server, "dynamic");
  ASSERT_TRUE(dynamic.goOnline());
  std::optional<platform::Result<void>> ended;
  ASSERT_TRUE(dynamic.chat->deleteGroupFile("F3", "demogroup", [&](platform::Result<void> outcome) { ended = outcome; }));
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
  ASSERT_FALSE(ended->ok());
  EXPECT_NE(ended->error().message().find("uploader"), std::string::npos) << ended->error().message();
  EXPECT_TRUE(stillThere("F3"));
  dynamic.chat->disconnect();
}

}  // namespace
}  // namespace nimbra::test
