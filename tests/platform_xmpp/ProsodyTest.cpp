// The XMPP client against Prosody on loopback: two demo users, our module's
// answers, a room's life, and a server restart in the middle of a session.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "im/ChatNamespace.h"
#include "platform/base/RunLoop.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/platform_xmpp/XmppTestSupport.h"
#include "tests/support/ProsodyServer.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Stanza;
using platform::XmppClient;
using platform::XmppState;

// One demo user's stream, announcing itself (initial presence) each time it
// comes online, so the server delivers what waited for it.
struct User {
  explicit User(const ProsodyServer& server, const std::string& login) : config(server.config(login)) {
    client.setDelegate(delegate);
    presence = client.onConnect([this](bool resumed) {
      if (!resumed) client.send(Stanza("presence"));
    });
  }
  bool connect() { return client.connect(config).ok() && waitOnline(client); }
  size_t received(const std::string& body) const {
    return std::count_if(delegate->received.begin(), delegate->received.end(),
                         [&](const Stanza& s) { return s.name() == "message" && bodyOf(s) == body; });
  }

  platform::XmppConfig config;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  XmppClient client;
  platform::Subscription presence;
};

class ProsodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
    server = std::make_unique<ProsodyServer>();
    ASSERT_TRUE(server->running());
  }
  std::unique_ptr<ProsodyServer> server;
};

TEST_F(ProsodyTest, OneDemoUsersMessageReachesTheOther) {
  User demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.connect());
  ASSERT_TRUE(token.connect());
  EXPECT_EQ(demo.client.boundJid().full(), "demo@localhost/mobile");

  uint64_t id = demo.client.send(chatMessage("token@localhost", "明天开会 <9:00> & 带材料"));
  ASSERT_TRUE(waitFor([&] { return token.received("明天开会 <9:00> & 带材料") == 1; }));
  ASSERT_TRUE(waitFor([&] {
    return std::count(demo.delegate->acknowledged.begin(), demo.delegate->acknowledged.end(), id) == 1;
  }));
  const Stanza& got = token.delegate->received.back();
  EXPECT_EQ(got.from(), "demo@localhost/mobile");
  EXPECT_EQ(got.type(), "chat");
}

// Prosody forwards a colleague's one-to-one message as it is, past the
// client's stream bounds or not (6,000 empty children are 24 KB). Each such
// message used to end the user's stream; Prosody sent it again at every
// resumption, so eight of them kept the user offline for minutes and one
// more cost about a minute each. They are dropped alone: the user stays on
// the one stream, and the colleague's next text comes at once.
TEST_F(ProsodyTest, AColleaguesOversizedMessagesAreDroppedAloneAndTheUserStaysOnline) {
  struct Case {
    const char* name;
    std::string inside;
  } cases[] = {
      {"6,000 children", [] {
         std::string children;
         for (int i = 0; i < 6'000; ++i) children += "<a/>";
         return children;
       }()},
      // The message itself is the first level.
      {"100 levels", [] {
         std::string open, close;
         for (int i = 0; i < 99; ++i) open += "<a>", close += "</a>";
         return open + close;
       }()},
  };
  // Each case knows its own stanzas by their id and its last text by its
  // words: what the server still held from the case before (the earlier
  // stream ended without a goodbye, so the server hands its unacknowledged
  // stanzas to the next login of the same resource) must not end the wait
  // or be counted.
  int caseNumber = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "oversized-" + std::to_string(++caseNumber);
    const std::string after = "after " + std::to_string(caseNumber);
    User demo(*server, "demo"), token(*server, "token");
    ASSERT_TRUE(demo.connect());
    ASSERT_TRUE(token.connect());
    auto oversized = Stanza::parse("<message type='chat' to='demo@localhost' id='" + id +
                                   "'><body>oversized</body>" + c.inside + "</message>");
    ASSERT_TRUE(oversized.ok());
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 8; ++i) token.client.send(*oversized);
    token.client.send(chatMessage("demo@localhost", after));
    const bool came = waitFor([&] { return demo.received(after) == 1 || !demo.client.isOnline(); }, 120);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(came);
    EXPECT_TRUE(demo.client.isOnline());
    EXPECT_EQ(demo.delegate->calls, std::vector<std::string>{"connect"});
    EXPECT_EQ(demo.received("oversized"), 0u);
    const std::string line = "dropped a message from 'token@localhost/mobile' (id '" + id + "')";
    size_t dropped = 0;
    for (size_t at = 0; (at = log.find(line, at)) != std::string::npos; ++at) ++dropped;
    EXPECT_EQ(dropped, 8u) << log;
  }
}

// The port picked for the server can be taken by another program before
// Prosody binds it (tests run side by side). Prosody then runs on no port,
// and the other program's listener answered in its place: the users
// logged in to whatever that was and failed. The server takes another port.
TEST(ProsodyPortTest, APortTakenBeforeTheServerBindsItIsLeftForAnother) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 8), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int takenPort = ntohs(address.sin_port);

  ProsodyServer::Options options;
  options.port = takenPort;
  ProsodyServer server(options);
  ASSERT_TRUE(server.running());
  EXPECT_NE(server.port(), takenPort);
  User demo(server, "demo");
  EXPECT_TRUE(demo.connect()) << "logged in to the server the test started";
  ::close(taken);
}

TEST_F(ProsodyTest, AWrongPasswordIsRefusedByTheServer) {
  User demo(*server, "demo");
  demo.config.password = "not-demo";
  ASSERT_TRUE(demo.client.connect(demo.config).ok());
  ASSERT_TRUE(waitFor([&] { return demo.client.state() == XmppState::Offline; }));
  ASSERT_EQ(demo.delegate->failures.size(), 1u);
  EXPECT_EQ(demo.delegate->failures[0].kind, platform::XmppFailure::RefusedPassword);
}

TEST_F(ProsodyTest, OurModuleAnswersTheClientKeyAndRecordsTheToken) {
  User demo(*server, "demo");
  ASSERT_TRUE(demo.connect());

  Stanza key("iq");
  key.setAttribute("type", "get");
  key.addChild("query", im::chatNamespace("clientkey"));
  std::optional<platform::Result<Stanza>> keyReply;
  demo.client.sendIq(key, [&](platform::Result<Stanza> r) { keyReply.emplace(std::move(r)); });

  Stanza token("iq");
  token.setAttribute("type", "set").setAttribute("from", "demo@localhost/mobile").setAttribute("to", "localhost");
  token.setAttribute("id", "demo");
  xmlNodePtr query = token.addChild("query", im::chatNamespace("token"));
  token.addTextChild("token", "a1b2c3", {}, query);
  token.addTextChild("clienttype", "IOS", {}, query);
  std::optional<platform::Result<Stanza>> tokenReply;
  demo.client.sendIq(token, [&](platform::Result<Stanza> r) { tokenReply.emplace(std::move(r)); });

  ASSERT_TRUE(waitFor([&] { return keyReply && tokenReply; }));
  ASSERT_TRUE(keyReply->ok()) << keyReply->error().describe();
  EXPECT_EQ(Stanza::attributeOf((*keyReply)->child("clientkey"), "value").size(), 40u);
  ASSERT_TRUE(tokenReply->ok()) << tokenReply->error().describe();
  EXPECT_EQ(server->tokenRequests(),
            std::vector<std::string>{"demo@localhost/mobile\tlocalhost\tdemo\ta1b2c3\tIOS"});
}

struct RoomEvents : platform::XmppRoomDelegate {
  std::vector<std::string> calls;
  std::vector<std::string> messages;
  void xmppRoomDidCreate(platform::XmppRoom&) override { calls.push_back("create"); }
  void xmppRoomDidJoin(platform::XmppRoom&) override { calls.push_back("join"); }
  void xmppRoomDidLeave(platform::XmppRoom&) override { calls.push_back("leave"); }
  void xmppRoomDidFail(platform::XmppRoom&, const platform::Error& e) override { calls.push_back("fail " + e.message()); }
  void xmppRoomDidReceiveMessage(platform::XmppRoom&, const Stanza& m, const std::string& nick) override {
    messages.push_back(nick + ": " + bodyOf(m));
  }
};

TEST_F(ProsodyTest, ARoomIsCreatedConfiguredJoinedByAColleagueLeftAndDestroyed) {
  User demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.connect());
  ASSERT_TRUE(token.connect());
  auto roomJid = *platform::Jid::make("b7e1c0de", server->conferenceDomain());
  auto ownerEvents = std::make_shared<RoomEvents>();
  platform::XmppRoom owner(demo.client, roomJid);
  owner.setDelegate(ownerEvents);

  Stanza history("history");
  history.addTextChild("jointime", "2026-03-02 08:00:00");
  ASSERT_TRUE(owner.join("demo||mobile", history).ok());
  ASSERT_TRUE(waitFor([&] { return ownerEvents->calls.size() == 2; }));
  EXPECT_EQ(ownerEvents->calls, (std::vector<std::string>{"create", "join"}));

  std::optional<platform::Result<Stanza>> form;
  owner.fetchConfiguration([&](platform::Result<Stanza> r) { form.emplace(std::move(r)); });
  ASSERT_TRUE(waitFor([&] { return form.has_value(); }));
  ASSERT_TRUE(form->ok()) << form->error().describe();
  EXPECT_FALSE(Stanza::childrenOf((*form)->root(), "field").empty());

  Stanza submitted("x", platform::kNsDataForms);
  auto field = [&](const char* var, const char* value) {
    xmlNodePtr f = submitted.addChild("field");
    Stanza::setAttributeOf(f, "var", var);
    submitted.addTextChild("value", value, {}, f);
  };
  field("FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig");
  field("muc#roomconfig_roomname", "周会|||demo");
  field("muc#roomconfig_persistentroom", "1");
  std::optional<platform::Result<void>> configured;
  owner.configure(submitted, [&](platform::Result<void> r) { configured.emplace(std::move(r)); });
  ASSERT_TRUE(waitFor([&] { return configured.has_value(); }));
  ASSERT_TRUE(configured->ok()) << configured->error().describe();

  auto guestEvents = std::make_shared<RoomEvents>();
  platform::XmppRoom guest(token.client, roomJid);
  guest.setDelegate(guestEvents);
  ASSERT_TRUE(guest.join("token||mobile").ok());
  ASSERT_TRUE(waitFor([&] { return guest.isJoined(); }));
  EXPECT_EQ(guestEvents->calls, std::vector<std::string>{"join"});  // not created by this join

  Stanza text("message");
  text.addTextChild("body", "大家好");
  owner.sendMessage(text);
  ASSERT_TRUE(waitFor([&] {
    return std::count(guestEvents->messages.begin(), guestEvents->messages.end(), "demo||mobile: 大家好") == 1;
  }));

  guest.leave();
  ASSERT_TRUE(waitFor([&] { return !guest.isJoined(); }));
  EXPECT_EQ(guestEvents->calls.back(), "leave");

  std::optional<platform::Result<void>> destroyed;
  owner.destroy("dissolved", [&](platform::Result<void> r) { destroyed.emplace(std::move(r)); });
  ASSERT_TRUE(waitFor([&] { return destroyed.has_value() && !owner.isJoined(); }));
  ASSERT_TRUE(destroyed->ok()) << destroyed->error().describe();
  EXPECT_EQ(ownerEvents->calls.back(), "leave");
}

// The rooms the chat server lists are there before any member joins, open
// and kept when everybody has left: a join never creates one (a room
// created by a join stays locked until its creator configures it, and a
// second member joining meanwhile is turned away).
TEST_F(ProsodyTest, TheListedRoomsAreOpenBeforeAnyMemberJoinsAndStayWhenAllHaveLeft) {
  User demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.connect());
  ASSERT_TRUE(token.connect());
  auto roomJid = *platform::Jid::make("demoroom", server->conferenceDomain());
  auto demoEvents = std::make_shared<RoomEvents>(), tokenEvents = std::make_shared<RoomEvents>();
  platform::XmppRoom first(demo.client, roomJid), second(token.client, roomJid);
  first.setDelegate(demoEvents);
  second.setDelegate(tokenEvents);
  // Both at once, nobody configuring anything.
  ASSERT_TRUE(first.join("demo||mobile").ok());
  ASSERT_TRUE(second.join("token||mobile").ok());
  ASSERT_TRUE(waitFor([&] { return !demoEvents->calls.empty() && !tokenEvents->calls.empty(); }));
  EXPECT_EQ(demoEvents->calls, std::vector<std::string>{"join"});
  EXPECT_EQ(tokenEvents->calls, std::vector<std::string>{"join"});

  first.leave();
  second.leave();
  ASSERT_TRUE(waitFor([&] { return !first.isJoined() && !second.isJoined(); }));
  auto againEvents = std::make_shared<RoomEvents>();
  platform::XmppRoom again(token.client, roomJid);
  again.setDelegate(againEvents);
  ASSERT_TRUE(again.join("token||mobile").ok());
  ASSERT_TRUE(waitFor([&] { return !againEvents->calls.empty(); }));
  EXPECT_EQ(againEvents->calls, std::vector<std::string>{"join"});
}

TEST_F(ProsodyTest, ARestartedServerTakesBothBackOnlineAndAMessageQueuedMeanwhileArrivesOnce) {
  User demo(*server, "demo"), token(*server, "token");
  ASSERT_TRUE(demo.connect());
  ASSERT_TRUE(token.connect());

  server->stop();
  ASSERT_TRUE(waitFor([&] {
    return demo.client.state() == XmppState::Reconnecting && token.client.state() == XmppState::Reconnecting;
  }));
  uint64_t id = demo.client.send(chatMessage("token@localhost", "queued while down"));
  ASSERT_TRUE(server->start());

  Clock::advance(1);  // the first back-off
  ASSERT_TRUE(waitOnline(demo.client) && waitOnline(token.client));
  EXPECT_EQ(demo.delegate->calls.back(), "connect");  // the server forgot the session
  ASSERT_TRUE(waitFor([&] { return token.received("queued while down") == 1; }));
  ASSERT_TRUE(waitFor([&] {
    return std::count(demo.delegate->acknowledged.begin(), demo.delegate->acknowledged.end(), id) == 1;
  }));

  // A later message overtakes no copy of the first.
  demo.client.send(chatMessage("token@localhost", "after the restart"));
  ASSERT_TRUE(waitFor([&] { return token.received("after the restart") == 1; }));
  EXPECT_EQ(token.received("queued while down"), 1u);
}

}  // namespace
}  // namespace nimbra::test
