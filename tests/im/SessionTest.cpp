// The chat session against the in-process scripted peer: the online
// sequence in its exact order, offline at logout, the refusals that end an
// attempt with their reasons, drops without a lost text, the chat setting,
// the own JID and the person card waiting for the session.
#include <gtest/gtest.h>

#include "platform/xmpp/XmppCapabilities.h"

#include <regex>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

#include "im/ChatNamespace.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Dates.h"
#include "platform/base/NotificationCenter.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"
#include "platform/base/NetworkReport.h"
#include "tests/support/ChatFixture.h"
#include "tests/support/RecordLog.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScriptedXmppPeer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Stanza;

// The listener's calls, in order.
class RecordingListener : public im::MessageDelegate {
 public:
  void changeLooginedName(const std::string& state) override { states.push_back(state); }
  std::vector<std::string> states;
};

std::string outline(const xmlNode* node) {
  std::string out = Stanza::nameOf(node);
  if (!Stanza::nsOf(node).empty() && Stanza::nsOf(node) != "jabber:client") out += "{" + Stanza::nsOf(node) + "}";
  std::string attributes;
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    const char* name = reinterpret_cast<const char*>(a->name);
    attributes += std::string(attributes.empty() ? "" : ",") + name + "=" + Stanza::attributeOf(node, name);
  }
  if (!attributes.empty()) out += "[" + attributes + "]";
  std::string children;
  for (const xmlNode* c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) children += (children.empty() ? "" : " ") + outline(c);
  if (!children.empty()) out += "(" + children + ")";
  else if (!Stanza::textOf(node).empty()) out += "\"" + Stanza::textOf(node) + "\"";
  return out;
}

class SessionTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    auto& data = Session::current();
    data.settings().setServerIP("localhost");
    data.login().setLoginID("demo");
    data.login().setLoginPassword("demo");
    data.config().setOrginOrlithServer("localhost|true");
    data.identity().setClientToken("0a1b2c");
    im::EngineParts::session(*chat).myJID.clear();
    listen(listener);
  }
  void TearDown() override {
    if (chat) chat->disconnect();
    ChatTest::TearDown();
  }
  void start(ScriptedPeerOptions options = {}) {
    peer = std::make_unique<ScriptedXmppPeer>(std::move(options));
    im::EngineParts::session(*chat).streamOptions.port = peer->port();
    im::EngineParts::session(*chat).streamOptions.caFile = peer->caFile();
  }
  bool online() { return waitFor([&] { return chat->session().isLogined; }); }
  // The peer's stanzas as outlines (connection 0: all), each request's
  // id (random, so that no one else on the stream can answer in its
  // place) as "id=?".
  std::vector<std::string> atPeer(int connection = 0) {
    static const std::regex fresh("id=nimbra_[0-9a-f]{24}");
    std::vector<std::string> out;
    for (const auto& r : peer->stanzas())
      if (connection == 0 || r.connection == connection)
        out.push_back(std::regex_replace(outline(r.stanza.root()), fresh, "id=?"));
    return out;
  }
  size_t countAtPeer(const std::string& start) {
    auto all = atPeer();
    return std::count_if(all.begin(), all.end(), [&](const std::string& s) { return s.rfind(start, 0) == 0; });
  }
  std::vector<std::string> onlineSequence() const {
    // The presence carries the client's capabilities.
    return {"iq[type=get,id=?](query{" + im::chatNamespace("clientkey") + "})",
            "presence[from=demo@localhost/mobile](priority\"50\" c{http://jabber.org/protocol/caps}[hash=sha-1,"
            "node=https://nimbra.example/chat,ver=" + platform::XmppCapabilities::verification(
                {{"client", "phone", "", "Nimbra"}},
                {"urn:xmpp:ping", "http://jabber.org/protocol/muc", "urn:xmpp:delay",
                 "http://jabber.org/protocol/disco#info", "http://jabber.org/protocol/caps"}) + "])",
            "iq[type=set,from=demo@localhost/mobile,to=localhost,id=?](query{" + im::chatNamespace("token") +
                "}(token{" + im::chatNamespace("token") + "}\"0a1b2c\" clienttype{" + im::chatNamespace("token") +
                "}\"IOS\"))",
            "iq[type=get,from=demo@localhost/mobile,to=localhost,id=?](query{http://jabber.org/protocol/muc/room})"};
  }
  // The rows of the open conversation: "text:didFinish".
  std::vector<std::string> stored(const std::string& login) {
    return rows(chat->messageSqlitePath(), "SELECT msg || ':' || didFinish FROM \"detail" + login + "\" ORDER BY id");
  }

  std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
  std::unique_ptr<ScriptedXmppPeer> peer;
};

TEST_F(SessionTest, GoesOnlineWithKeyPriorityTokenAndRoomListInThatOrder) {
  start();
  chat->loginMessgeServicer();
  EXPECT_TRUE(chat->session().isLogining);
  ASSERT_TRUE(online()) << ::testing::PrintToString(peer->events());
  EXPECT_FALSE(chat->session().isLogining);
  EXPECT_EQ(chat->session().myJID, "demo@localhost/mobile");
  EXPECT_EQ(listener->states, std::vector<std::string>{"on"});
  ASSERT_TRUE(waitFor([&] { return peer->stanzaCount() >= onlineSequence().size(); }));
  EXPECT_EQ(atPeer(), onlineSequence());

  // Connecting again while online changes nothing.
  EXPECT_TRUE(chat->connect());
  EXPECT_EQ(peer->connectionCount(), 1);
  EXPECT_TRUE(chat->session().isLogined);

  // Logout: the unavailable presence before the stream closes, then "off".
  chat->disconnect();
  EXPECT_FALSE(chat->session().isLogined);
  EXPECT_EQ(listener->states, (std::vector<std::string>{"on", "off"}));
  ASSERT_TRUE(waitFor([&] {
    auto events = peer->events();
    return std::find(events.begin(), events.end(), "close") != events.end();
  })) << ::testing::PrintToString(peer->events());
  EXPECT_EQ(atPeer().back(), "presence[type=unavailable]");
  auto events = peer->events();
  auto unavailable = std::find_if(events.begin(), events.end(),
                                  [](const std::string& e) { return e.find("unavailable") != std::string::npos; });
  EXPECT_LT(unavailable - events.begin(), std::find(events.begin(), events.end(), "close") - events.begin());

  // Connecting after the logout makes a new stream that reports again.
  EXPECT_TRUE(chat->connect());
  ASSERT_TRUE(online());
  EXPECT_EQ(listener->states, (std::vector<std::string>{"on", "off", "on"}));
}

// The server hears a received text counted as handled only once the
// store write it caused has landed: with the write held back, the count
// the client reports stays where it was; once it lands, it moves on.
// (The burst with random kills catches a barrier passed too early only
// most of the time.)
TEST_F(SessionTest, AReceivedTextIsReportedHandledOnlyOnceItsWriteLanded) {
  start();
  chat->loginMessgeServicer();
  ASSERT_TRUE(online());
  auto reported = [&] {
    const size_t before = peer->clientReports();
    peer->send("<r xmlns='urn:xmpp:sm:3'/>");
    EXPECT_TRUE(waitFor([&] { return peer->clientReports() > before; }));
    return peer->clientCount();
  };
  // Settled: the session's first stanzas are handled and landed.
  ASSERT_TRUE(
      waitFor([&] { return chat->flushStores(nimbra::test::scaledWait(60)) && peer->clientCount() == reported(); }));
  const long long settled = reported();

  // The writer is held: whatever is handed to it after waits.
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  std::atomic<bool> holding{false};
  platform::BackgroundWriter::shared().post([held, &holding] {
    holding = true;
    (void)held.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(120)));
    return platform::success();
  });
  ASSERT_TRUE(waitFor([&] { return holding.load(); }));
  Stanza text = im::messageStanza("chat", "demo@localhost/mobile",
                                  im::body::oneToOne(im::body::text("held back"), "2026-03-01 10:00:00"));
  text.setAttribute("from", "token@localhost/mobile");
  text.setAttribute("id", "held-1");
  peer->send(text.toString());
  // Received and shown from memory, its write waiting.
  ASSERT_TRUE(waitFor([&] { return !chat->recents().latelyArr.empty() && chat->recents().latelyArr[0].msg == "held back"; }));
  EXPECT_EQ(reported(), settled) << "counted before its write landed";

  release.set_value();
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  ASSERT_TRUE(waitFor([&] { return reported() == settled + 1; })) << peer->clientCount();
}

TEST_F(SessionTest, DisconnectWhileIdleOnlyTearsDown) {
  start();
  chat->disconnect();
  EXPECT_TRUE(listener->states.empty());
  EXPECT_EQ(peer->connectionCount(), 0);
  EXPECT_FALSE(chat->session().isLogining);
}

// A refused password, a server without STARTTLS and a certificate for
// another name each end the attempt with their reason: flags cleared, the
// listener hears "off", a waiting person card gets the reason, and the
// password never leaves without TLS. (The attempt stayed "logging in" and
// the card's spinner forever.)
TEST_F(SessionTest, RefusalsEndTheAttemptWithTheirReasons) {
  struct Case {
    const char* name;
    ScriptedPeerOptions options;
    const char* password;
    const char* reason;
    bool passwordSent;
  };
  ScriptedPeerOptions noTls;
  noTls.offerStartTls = false;
  ScriptedPeerOptions otherName;
  otherName.certificateNames = {"chat.example.org"};
  const Case cases[] = {{"refused password", {}, "wrong", "refused the login", true},
                        {"no STARTTLS", noTls, "demo", "no encryption", false},
                        {"certificate for another name", otherName, "demo", "localhost", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener->states.clear();
    std::vector<std::string> reasons;
    auto observing = platform::NotificationCenter::defaultCenter().observe(
        im::notification::kChatLoginFailed,
        [&](const platform::Notification& n) { reasons.push_back(platform::stringOf(n.userInfo, "reason")); });
    start(c.options);
    Session::current().login().setLoginPassword(c.password);
    chat->setCheckIsLogin(true);
    chat->setupStream();
    chat->connect();
    ASSERT_TRUE(waitFor([&] { return !chat->session().isLogining; }));
    platform::MainLoop::shared().drainMain();
    EXPECT_FALSE(chat->session().isLogined);
    EXPECT_FALSE(chat->session().checkIsLogin);
    EXPECT_EQ(listener->states, std::vector<std::string>{"off"});
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find(c.reason), std::string::npos) << reasons[0];
    EXPECT_EQ(chat->session().lastFailure, reasons[0]);
    EXPECT_EQ(peer->sawAuthentication(), c.passwordSent);
    chat->disconnect();
  }
}

// A first login that failed for a passing reason (the chat server
// restarting, the network not up) was never tried again until the user
// tapped the title. It is now tried after a back-off that doubles, until
// it is online; a final refusal is not tried again.
TEST_F(SessionTest, AFirstLoginThatFailedIsTriedAgainUntilOnline) {
  start();
  peer->setAcceptLogins(false);
  chat->loginMessgeServicer();
  ASSERT_TRUE(waitFor([&] { return !chat->session().isLogining && !chat->session().lastFailure.empty(); }));
  EXPECT_EQ(peer->connectionCount(), 1);

  // The first retry after 1 s, the next after 2 s more.
  Clock::advance(1);
  ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == 2; }));
  ASSERT_TRUE(waitFor([&] { return !chat->session().isLogining; }));
  Clock::advance(1.5);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(peer->connectionCount(), 2) << "the second wait is longer";

  // The server takes logins again: online at the next retry, no tap.
  peer->setAcceptLogins(true);
  Clock::advance(0.5);
  ASSERT_TRUE(online());
  EXPECT_EQ(peer->connectionCount(), 3);
  EXPECT_TRUE(chat->session().lastFailure.empty());
}

TEST_F(SessionTest, AFinalRefusalOrALogoutIsNotTriedAgain) {
  // A refused password.
  start();
  Session::current().login().setLoginPassword("wrong");
  chat->loginMessgeServicer();
  ASSERT_TRUE(waitFor([&] { return !chat->session().isLogining && !chat->session().lastFailure.empty(); }));
  Clock::advance(120);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(peer->connectionCount(), 1);
  EXPECT_FALSE(chat->session().isLogining);

  // A passing failure, then the user logs out before the retry.
  Session::current().login().setLoginPassword("demo");
  peer->setAcceptLogins(false);
  chat->loginMessgeServicer();
  ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == 2 && !chat->session().isLogining; }));
  chat->disconnect();
  peer->setAcceptLogins(true);
  Clock::advance(120);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(peer->connectionCount(), 2);
  EXPECT_FALSE(chat->session().isLogined);
}

// The platform reports a network change: what waits for its back-off
// (a first login's retry, a stream lost after login) tries at once, and a
// failure after that waits the first step again, not the grown one;
// online, connecting or logged out nothing is tried.
TEST_F(SessionTest, ANetworkChangeTriesAtOnceOnlyWhatWaitsForItsBackOff) {
  auto report = std::make_shared<RecordingNetworkReport>();
  platform::NetworkReport::install(report);
  struct Uninstall {
    ~Uninstall() { platform::NetworkReport::install(nullptr); }
  } uninstall;

  // Two failed first logins: the next retry would wait 2 s.
  auto loginWaiting = [&] {
    peer->setAcceptLogins(false);
    chat->loginMessgeServicer();
    ASSERT_TRUE(waitFor([&] { return !chat->session().isLogining && !chat->session().lastFailure.empty(); }));
    Clock::advance(1);
    ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == 2 && !chat->session().isLogining; }));
  };
  // Online, then dropped while the server refuses logins: the stream's
  // retries at 1 s and 2 s fail, the next would wait 4 s.
  auto streamWaiting = [&] {
    chat->loginMessgeServicer();
    ASSERT_TRUE(online());
    peer->setAcceptLogins(false);
    peer->dropConnection();
    ASSERT_TRUE(waitFor([&] { return !chat->session().isLogined; }));
    for (int wait : {1, 2}) {
      int before = peer->connectionCount();
      Clock::advance(wait);
      ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == before + 1; })) << wait;
      ASSERT_TRUE(waitFor([&] { return chat->session().xmppStream->state() == platform::XmppState::Reconnecting; }));
    }
  };
  struct Row {
    const char* state;
    std::function<void()> reach;
    ScriptedPeerOptions options;
    bool tries;
  };
  ScriptedPeerOptions silent;
  silent.silent = true;
  const Row rows[] = {
      {"a first login waiting for its retry", loginWaiting, {}, true},
      {"a stream waiting to come back", streamWaiting, {}, true},
      {"online",
       [&] {
         chat->loginMessgeServicer();
         ASSERT_TRUE(online());
       },
       {}, false},
      {"connecting",
       [&] {
         chat->loginMessgeServicer();
         ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == 1; }));
       },
       silent, false},
      {"logged out while a retry waited",
       [&] {
         loginWaiting();
         chat->disconnect();
       },
       {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    start(row.options);
    row.reach();
    if (::testing::Test::HasFatalFailure()) return;
    const int before = peer->connectionCount();
    const bool wasOnline = chat->session().isLogined;
    report->change();
    if (row.tries) {
      ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == before + 1; })) << "no clock moved";
      // It fails again (logins refused): the back-off starts from its
      // first step, 1 s, and the user is online without a tap.
      ASSERT_TRUE(waitFor([&] {
        return chat->session().xmppStream && chat->session().xmppStream->state() != platform::XmppState::Connecting;
      }));
      Clock::advance(0.5);
      platform::MainLoop::shared().drainMain();
      EXPECT_EQ(peer->connectionCount(), before + 1) << "waits the first step";
      peer->setAcceptLogins(true);
      Clock::advance(0.5);
      EXPECT_TRUE(online());
      EXPECT_EQ(peer->connectionCount(), before + 2);
    } else {
      platform::MainLoop::shared().drainMain();
      EXPECT_EQ(peer->connectionCount(), before);
      EXPECT_EQ(chat->session().isLogined, wasOnline);
    }
    chat->disconnect();
    EXPECT_EQ(report->observers(), 0u) << "a logged-out session stops observing";
  }
}

TEST_F(SessionTest, NoChatHostMeansNoAttemptAndTheReason) {
  start();
  Session::current().config().setOrginOrlithServer("");
  Session::current().config().setOrlithServer("");
  std::vector<std::string> reasons;
  auto observing = platform::NotificationCenter::defaultCenter().observe(
      im::notification::kChatLoginFailed,
      [&](const platform::Notification& n) { reasons.push_back(platform::stringOf(n.userInfo, "reason")); });
  chat->setCheckIsLogin(true);
  chat->setupStream();
  EXPECT_FALSE(chat->connect());
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(chat->session().isLogining);
  EXPECT_FALSE(chat->session().lastFailure.empty());
  EXPECT_EQ(reasons, std::vector<std::string>{chat->session().lastFailure});
  EXPECT_EQ(peer->connectionCount(), 0);
}

TEST_F(SessionTest, AnAttemptEndsAfterTheRequestTimeOut) {
  ScriptedPeerOptions silent;
  silent.silent = true;
  start(silent);
  Session::current().settings().setServerTimeOut("20");
  chat->loginMessgeServicer();
  ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == 1; }));
  Clock::advance(19);
  EXPECT_TRUE(chat->session().isLogining);
  Clock::advance(1);
  EXPECT_FALSE(chat->session().isLogining);
  EXPECT_FALSE(chat->session().lastFailure.empty());
}

// A drop takes the session offline until it is back; a text sent meanwhile
// waits, arrives once, and its record is finished only when the server has
// acknowledged it. (The session still read as online, and the text was
// marked sent and lost.)
TEST_F(SessionTest, ADropLosesNoTextAndRunsTheOnlineSequenceAgain) {
  for (bool resumable : {true, false}) {
    SCOPED_TRACE(resumable ? "resumed" : "resumption refused");
    start();
    listener->states.clear();
    chat->loginMessgeServicer();
    ASSERT_TRUE(online());
    ASSERT_TRUE(waitFor([&] { return peer->stanzaCount() >= 4; }));
    open("token");
    im::EngineParts::session(*chat).myJID = "demo@localhost/mobile";
    peer->setAllowResumption(resumable);

    peer->dropConnection();
    ASSERT_TRUE(waitFor([&] { return !chat->session().isLogined; }));
    EXPECT_EQ(listener->states, (std::vector<std::string>{"on", "off"}));
    sendText("while away", "2026-03-01 10:00:00");
    EXPECT_EQ(stored("token"), std::vector<std::string>{"while away:0"});

    Clock::advance(1);
    ASSERT_TRUE(online());
    ASSERT_TRUE(waitFor([&] { return stored("token") == std::vector<std::string>{"while away:1"}; }));
    ASSERT_FALSE(shown().empty());
    EXPECT_TRUE(waitFor([&] { return shown().back().didFinish.isSent(); }));
    EXPECT_EQ(listener->states, (std::vector<std::string>{"on", "off", "on"}));
    // The peer reads on its own thread: the second sequence's request may
    // still be on its way.
    EXPECT_TRUE(waitFor([&] { return countAtPeer("iq[type=get,id=?](query{" + im::chatNamespace("clientkey")) == 2u; }))
        << countAtPeer("iq[type=get,id=?](query{" + im::chatNamespace("clientkey"));
    size_t texts = 0;
    for (const auto& r : peer->stanzas()) texts += r.stanza.name() == "message";
    EXPECT_EQ(texts, 1u);
    chat->disconnect();
    chat = std::make_shared<im::MessageData>();
    listen(listener);
    ASSERT_TRUE(platform::fs::remove(platform::fs::join(platform::fs::documentsDir(), "messager")));
  }
}

// At the start of a new session the server hands over the texts it kept
// for the account when it takes the initial presence; a text routed to the
// new session before that (its sender came back first and resent it) was
// sent after them. The kept ones are stored first, whatever the order on
// the wire, and the session's own texts are not held up by it.
// A picture or voice clip is two stanzas, its data then its reference: it
// is sent once the server has the one that completes it, not when it has
// the data. The server here counts what it has only when told to.
TEST_F(SessionTest, APictureOrClipIsSentOnlyOnceItsLastStanzaIsAcknowledged) {
  ScriptedPeerOptions options;
  options.acknowledge = false;
  start(options);
  chat->loginMessgeServicer();
  ASSERT_TRUE(online());
  ASSERT_TRUE(waitFor([&] { return peer->stanzaCount() >= onlineSequence().size(); }));
  open("token");
  // Everything the client wrote before the peer's ping has reached the
  // peer, and the client read what the peer wrote before it.
  auto pinged = [&] {
    const size_t before = peer->stanzaCount();
    peer->send("<iq type='get' id='ping-" + std::to_string(before) + "' from='localhost'>"
               "<ping xmlns='urn:xmpp:ping'/></iq>");
    return waitFor([&] { return peer->stanzaCount() > before; });
  };
  auto counted = [&](size_t stanzas) {
    peer->send("<a xmlns='urn:xmpp:sm:3' h='" + std::to_string(stanzas) + "'/>");
    ASSERT_TRUE(pinged());
    landed();
  };
  struct Case {
    const char* name;
    im::MessageKind kind;
  };
  for (const Case& c : {Case{"picture", im::MessageKind::Picture}, Case{"clip", im::MessageKind::Voice}}) {
    SCOPED_TRACE(c.name);
    const std::string id = im::newMessageId(), time = "2026-03-01 10:00:00";
    const size_t before = peer->stanzaCount();
    auto message = own("", time, c.kind, id);
    message.bytes = "bytes of the " + std::string(c.name);
    ASSERT_TRUE(conversation->store(message));
    ASSERT_TRUE(c.kind == im::MessageKind::Picture ? conversation->sendPicture(message.bytes, "P.jpg", time, id)
                                                   : conversation->sendVoice(message.bytes, time, id));
    ASSERT_TRUE(waitFor([&] { return peer->stanzaCount() == before + 2; }));
    // The server has the data only.
    counted(before + 1);
    EXPECT_EQ(shown().back().didFinish.stored(), "0") << "sent with its data alone";
    EXPECT_EQ(rows(chat->messageSqlitePath(), "SELECT didFinish FROM detailtoken WHERE detail = '" + id + "'"),
              std::vector<std::string>{"0"});
    // Then the reference too (and the ping's answer).
    counted(peer->stanzaCount());
    EXPECT_EQ(shown().back().didFinish.stored(), "1");
    EXPECT_EQ(rows(chat->messageSqlitePath(), "SELECT didFinish FROM detailtoken WHERE detail = '" + id + "'"),
              std::vector<std::string>{"1"});
  }
}

TEST_F(SessionTest, ANewSessionStoresWhatTheServerKeptBeforeWhatArrivedLive) {
  start();
  auto text = [](const std::string& words, bool kept) {
    Stanza m = im::messageStanza("chat", "demo@localhost/mobile",
                                 im::body::oneToOne(im::body::text(words), "2026-03-01 10:00:00"));
    m.setAttribute("from", "token@localhost/mobile");
    if (kept) {
      xmlNodePtr delay = m.addChild("delay", "urn:xmpp:delay");
      Stanza::setAttributeOf(delay, "from", "localhost");
      Stanza::setAttributeOf(delay, "stamp", "2026-03-01T02:00:00Z");
    }
    return m.toString();
  };
  // The live text reaches the client as it asks for its key, before its
  // presence; the kept ones answer the presence.
  const std::string live = text("third", false), kept = text("first", true) + text("second", true);
  peer->setResponder([live, kept](const Stanza& s) -> std::string {
    if (s.name() == "iq" && s.child("query", im::chatNamespace("clientkey"))) return live;
    if (s.name() == "presence" && s.attribute("to").empty() && s.type().empty()) return kept;
    return "";
  });
  RecordLog log(*chat);
  chat->loginMessgeServicer();
  ASSERT_TRUE(online());
  ASSERT_TRUE(waitFor([&] { return log.records().size() == 3; })) << log.records().size();
  EXPECT_EQ(stored("token"), (std::vector<std::string>{"first:1", "second:1", "third:1"}));
}

TEST_F(SessionTest, TheChatSettingNamesTheHostAndTheOwnJidTheOaServer) {
  struct Case {
    const char *setting, *before, *host;
  };
  const Case cases[] = {{"chat.example.cn|true", "", "chat.example.cn"},
                        {"chat.example.cn|true|x", "", "chat.example.cn"},
                        {"chat.example.cn", "kept.example.cn", "kept.example.cn"},
                        {"chat.example.cn|false", "kept.example.cn", "kept.example.cn"}};
  auto& data = Session::current();
  data.settings().setServerIP("oa.example.cn");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    data.config().setOrginOrlithServer(c.setting);
    data.config().setOrlithServer(c.before);
    chat->setupStream();
    EXPECT_EQ(data.config().orlithServer(), c.host);
    ASSERT_TRUE(chat->connect());
    EXPECT_EQ(chat->session().xmppStream->config().host, c.host);
    EXPECT_EQ(chat->session().xmppStream->config().port, 5222);
    EXPECT_EQ(chat->session().myJID, "demo@oa.example.cn/mobile");
    chat->disconnect();
  }
}

TEST_F(SessionTest, TheOwnJidIsPreparedOrRefused) {
  struct Case {
    const char *login, *jid;
  };
  const Case cases[] = {{"Demo", "demo@localhost/mobile"}, {"王五", "王五@localhost/mobile"},
                        {"a@b", nullptr},                   {"a b", nullptr}};
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    Session::current().login().setLoginID(c.login);
    chat->setupStream();
    EXPECT_EQ(chat->connect(), c.jid != nullptr);
    if (c.jid) {
      EXPECT_EQ(chat->session().myJID, c.jid);
      EXPECT_EQ(chat->session().xmppStream->config().jid.resource(), "mobile");
    } else {
      EXPECT_FALSE(chat->session().lastFailure.empty());
    }
    chat->disconnect();
  }
}

TEST_F(SessionTest, AWaitingCardHearsTheSessionIsOnlineOnce) {
  start();
  int notices = 0;
  auto observing = platform::NotificationCenter::defaultCenter().observe(
      im::notification::kStartWeixinChat, [&](const platform::Notification&) { ++notices; });
  chat->setCheckIsLogin(true);
  chat->setupStream();
  chat->connect();
  ASSERT_TRUE(online());
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(chat->session().checkIsLogin);

  // A later login without a waiting card: no notice.
  chat->loginMessgeServicer();
  ASSERT_TRUE(online());
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(notices, 1);
}

// A person card asks for a chat through the engine's interface alone (it
// knows nothing of the chat module): it opens at once while the session is
// online, waits for a login otherwise, and hears why when there is none.
class WaitingCard {
 public:
  explicit WaitingCard(services::ChatEngine& engine) : engine_(engine) {
    auto& center = platform::NotificationCenter::defaultCenter();
    subscriptions_.push_back(center.observe(services::notification::kStartWeixinChat,
                                            [this](const platform::Notification&) { ++opened; }));
    subscriptions_.push_back(
        center.observe(services::notification::kChatLoginFailed, [this](const platform::Notification& n) {
          reasons.push_back(platform::stringOf(n.userInfo, "reason"));
        }));
  }
  void tapChat() {
    if (engine_.sessionIsOnline()) {
      ++opened;
      return;
    }
    engine_.setCheckIsLogin(true);
    engine_.setupStream();
    (void)engine_.connect();
  }
  int opened = 0;
  std::vector<std::string> reasons;

 private:
  services::ChatEngine& engine_;
  std::vector<platform::Subscription> subscriptions_;
};

TEST_F(SessionTest, APersonCardOpensTheChatOnceTheSessionIsOnlineOrHearsWhyNot) {
  start();
  services::ChatEngine& engine = *chat;
  {
    SCOPED_TRACE("offline: the card waits, the chat opens once after the login");
    WaitingCard card(engine);
    card.tapChat();
    EXPECT_EQ(card.opened, 0);
    ASSERT_TRUE(online());
    platform::MainLoop::shared().drainMain();
    EXPECT_EQ(card.opened, 1);
    EXPECT_TRUE(card.reasons.empty());
  }
  {
    SCOPED_TRACE("online: the chat opens at once, the stream untouched");
    WaitingCard card(engine);
    card.tapChat();
    platform::MainLoop::shared().drainMain();
    EXPECT_EQ(card.opened, 1);
    EXPECT_EQ(peer->connectionCount(), 1);
  }
  chat->disconnect();
  {
    SCOPED_TRACE("a refused password: the card hears the reason and nothing opens");
    Session::current().login().setLoginPassword("wrong");
    WaitingCard card(engine);
    card.tapChat();
    ASSERT_TRUE(waitFor([&] { return !card.reasons.empty(); }));
    platform::MainLoop::shared().drainMain();
    EXPECT_EQ(card.opened, 0);
    EXPECT_EQ(card.reasons, std::vector<std::string>{chat->session().lastFailure});
    EXPECT_FALSE(engine.sessionIsOnline());
  }
}

// ---------------------------------------------------------------------------
// Rooms over the scripted peer: which joins, leaves and requests reach the
// server, in which order, for each room list and after drops.

// The server's side of the rooms, answered on the peer's thread: the room
// list of the moment, joins answered with the own presence (status 201
// for a room that did not exist), configurations and member requests
// answered, and a configured new room announced as open.
class ScriptedRooms {
 public:
  void setRooms(std::vector<std::string> ids) {
    std::lock_guard lock(mutex_);
    rooms_ = std::move(ids);
  }
  // Joins of `id` are refused until allowed again.
  void refuse(const std::string& id, bool refused) {
    std::lock_guard lock(mutex_);
    if (refused) refused_.push_back(id);
    else refused_.erase(std::remove(refused_.begin(), refused_.end(), id), refused_.end());
  }
  int refusals() {
    std::lock_guard lock(mutex_);
    return refusals_;
  }
  // Room lists (as they stand when asked) and the answers to joins of
  // rooms not yet there are kept back while held, until taken to be sent.
  void hold(bool lists, bool newRoomJoins) {
    std::lock_guard lock(mutex_);
    holdLists_ = lists;
    holdJoins_ = newRoomJoins;
  }
  std::vector<std::string> heldLists() {
    std::lock_guard lock(mutex_);
    return heldLists_;
  }
  std::vector<std::string> heldJoins() {
    std::lock_guard lock(mutex_);
    return heldJoins_;
  }
  std::string respond(const Stanza& s) {
    std::lock_guard lock(mutex_);
    const std::string to = s.attribute("to");
    if (s.name() == "iq" && s.type() == "get" && s.child("query", "http://jabber.org/protocol/muc/room")) {
      std::string rooms;
      for (const std::string& id : rooms_)
        rooms += "<room id='" + id + "' name='" + id + "|||li' type='room' jointime='1765591200'>"
                 "<users><user loginid='li'/><user loginid='demo'/></users></room>";
      std::string answer = "<iq type='result' id='" + s.id() + "'><rooms>" + rooms + "</rooms></iq>";
      if (!holdLists_) return answer;
      heldLists_.push_back(std::move(answer));
      return "";
    }
    if (s.name() == "presence" && to.find("@conference.localhost/") != std::string::npos) {
      const std::string room = to.substr(0, to.find('/'));
      const std::string id = room.substr(0, room.find('@'));
      if (s.type() == "unavailable")
        return "<presence type='unavailable' from='" + to + "'><x xmlns='http://jabber.org/protocol/muc#user'>"
               "<item role='none'/><status code='110'/></x></presence>";
      if (std::find(refused_.begin(), refused_.end(), id) != refused_.end()) {
        ++refusals_;
        return "<presence type='error' from='" + to + "'><x xmlns='http://jabber.org/protocol/muc'/>"
               "<error type='auth'><registration-required xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>"
               "</presence>";
      }
      const bool isNew = std::find(rooms_.begin(), rooms_.end(), id) == rooms_.end() &&
                         std::find(created_.begin(), created_.end(), id) == created_.end();
      if (isNew) created_.push_back(id);
      std::string answer = "<presence from='" + to + "'><x xmlns='http://jabber.org/protocol/muc#user'>"
                           "<item affiliation='owner' role='moderator'/><status code='110'/>" +
                           std::string(isNew ? "<status code='201'/>" : "") + "</x></presence>";
      if (!isNew || !holdJoins_) return answer;
      heldJoins_.push_back(std::move(answer));
      return "";
    }
    if (s.name() == "iq" && s.type() == "set" && s.child("query", platform::kNsMucOwner))
      return "<iq type='result' id='" + s.id() + "' from='" + to + "'/>";
    if (xmlNodePtr add = s.child("query", "http://jabber.org/protocol/muc/room#adduser")) {
      const std::string id = Stanza::textOf(Stanza::childOf(add, "roomid"));
      rooms_.push_back(id);
      return "<iq type='result' id='" + s.id() + "'/>"
             "<message type='groupchat' from='" + id + "@conference.localhost'>"
             "<x xmlns='http://jabber.org/protocol/muc#user'><status code='104'>该房间现在已解锁</status></x>"
             "</message>";
    }
    return "";
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> rooms_, created_, refused_;
  int refusals_ = 0;
  bool holdLists_ = false, holdJoins_ = false;
  std::vector<std::string> heldLists_, heldJoins_;
};

class RoomListCalls : public RecordingListener {
 public:
  void reloadGroupListData() override { ++lists; }
  void creatGroupChat(const std::string& jid, const std::string& style, bool here) override {
    created.push_back(jid + " " + style + (here ? " YES" : " NO"));
  }
  void roomRequestFailed(const std::string& reason) override { failures.push_back(reason); }
  int lists = 0;
  std::vector<std::string> created, failures;
};

class RoomSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    listen(calls);
    start();
    peer->setResponder([r = rooms](const Stanza& s) { return r->respond(s); });
  }
  // The join presences that reached the peer, as "room connection".
  std::vector<std::string> joins() {
    std::vector<std::string> out;
    for (const auto& r : peer->stanzas()) {
      const Stanza& s = r.stanza;
      if (s.name() == "presence" && s.type().empty() && s.child("x", platform::kNsMuc))
        out.push_back(userPart(s.attribute("to")) + " " + std::to_string(r.connection));
    }
    return out;
  }
  std::vector<std::string> departures() {
    std::vector<std::string> out;
    for (const auto& r : peer->stanzas())
      if (r.stanza.name() == "presence" && r.stanza.type() == "unavailable" &&
          r.stanza.attribute("to").find("@conference.") != std::string::npos)
        out.push_back(userPart(r.stanza.attribute("to")));
    return out;
  }
  static std::string userPart(const std::string& jid) { return jid.substr(0, jid.find('@')); }
  // Asks for the room list and waits until it is taken; then lets
  // everything the client sent before a marker request reach the peer, so
  // a join that should not be there would be seen.
  void listAgain() {
    const int before = calls->lists;
    chat->getGrouplistData();
    ASSERT_TRUE(waitFor([&] { return calls->lists > before; }));
    settle();
  }
  void settle() {
    const size_t marker = peer->stanzaCount();
    chat->getBroadcastManage();
    ASSERT_TRUE(waitFor([&] {
      auto all = peer->stanzas();
      for (size_t i = marker; i < all.size(); ++i)
        if (all[i].stanza.child("query", im::chatNamespace("mobilesetting"))) return true;
      return false;
    }));
  }
  bool joined(const std::string& id) {
    auto it = chat->rooms().roomDict.find(id);
    return it != chat->rooms().roomDict.end() && it->second->isJoined();
  }
  std::shared_ptr<ScriptedRooms> rooms = std::make_shared<ScriptedRooms>();
  std::shared_ptr<RoomListCalls> calls = std::make_shared<RoomListCalls>();
};

// A listed room whose join the server refused used to be held as joined,
// so it was never asked again in that session and none of its messages
// came. It is now tried again after a back-off and at each room list, and
// says why it is not joined meanwhile.
TEST_F(RoomSessionTest, ARefusedJoinIsTriedAgainUntilTheRoomLetsTheUserIn) {
  rooms->setRooms({"r1", "r2"});
  rooms->refuse("r2", true);
  chat->loginMessgeServicer();
  ASSERT_TRUE(online());
  ASSERT_TRUE(waitFor([&] { return joined("r1") && chat->joinRefusal("r2").has_value(); }));
  EXPECT_EQ(chat->rooms().roomDict.count("r2"), 0u) << "a refused room is not held as joined";
  EXPECT_NE(chat->joinRefusal("r2")->find("registration-required"), std::string::npos) << *chat->joinRefusal("r2");
  EXPECT_FALSE(chat->joinRefusal("r1"));
  auto listRequests = [&] { return countAtPeer(onlineSequence().back()); };
  auto refusedAfter = [&](int before) {
    return waitFor([&] { return rooms->refusals() > before; }) &&
           waitFor([&] { return chat->joinRefusal("r2").has_value() && chat->rooms().roomDict.count("r2") == 0; });
  };

  // The back-off asks for the list again after 2 s, then after 4 s.
  size_t lists = listRequests();
  int refusals = rooms->refusals();
  Clock::advance(2);
  ASSERT_TRUE(waitFor([&] { return listRequests() == lists + 1; }));
  ASSERT_TRUE(refusedAfter(refusals));
  lists = listRequests();
  Clock::advance(3);
  settle();
  EXPECT_EQ(listRequests(), lists) << "the second wait is longer";

  // Any room list meanwhile asks again too; still refused, still not held.
  refusals = rooms->refusals();
  listAgain();
  ASSERT_TRUE(refusedAfter(refusals));

  // Let in: the back-off's own room list joins it without any tap.
  rooms->refuse("r2", false);
  Clock::advance(1);
  ASSERT_TRUE(waitFor([&] { return joined("r2"); }));
  EXPECT_FALSE(chat->joinRefusal("r2"));
  EXPECT_TRUE(joined("r1"));
}

// Every room list used to drop all room objects and join every room again;
// rooms kept stay joined, a gone one is left, a new one joined.
TEST_F(RoomSessionTest, EachListJoinsNewRoomsOnceAndLeavesGoneOnes) {
  rooms->setRooms({"r1", "r2"});
  chat->loginMessgeServicer();
  ASSERT_TRUE(online());
  ASSERT_TRUE(waitFor([&] { return joined("r1") && joined("r2"); }));
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(joins(), (std::vector<std::string>{"r1 1", "r2 1"}));
  // The join asks for the history since the user joined: in the device's
  // zone for the product's server, and as XEP-0045 says (UTC) for any
  // other (no post of the room is held yet).
  for (const auto& r : peer->stanzas()) {
    if (r.stanza.name() != "presence" || !r.stanza.child("x", platform::kNsMuc)) continue;
    EXPECT_EQ(outline(r.stanza.root()),
              "presence[to=" + userPart(r.stanza.attribute("to")) +
                  "@conference.localhost/demo||mobile](x{http://jabber.org/protocol/muc}(history{http://jabber.org/protocol/muc}"
                  "[since=2025-12-13T02:00:00Z](jointime{http://jabber.org/protocol/muc}\"" +
                  platform::dates::format(1765591200, "yyyy-MM-dd HH:mm:ss") + "\")))");
  }

  ASSERT_NO_FATAL_FAILURE(listAgain());
  EXPECT_EQ(joins(), (std::vector<std::string>{"r1 1", "r2 1"}));
  EXPECT_TRUE(departures().empty());

  rooms->setRooms({"r1", "r3"});
  ASSERT_NO_FATAL_FAILURE(listAgain());
  EXPECT_EQ(joins(), (std::vector<std::string>{"r1 1", "r2 1", "r3 1"}));
  EXPECT_EQ(departures(), std::vector<std::string>{"r2"});
  EXPECT_EQ(chat->rooms().roomDict.count("r2"), 0u);
  EXPECT_TRUE(waitFor([&] { return joined("r1") && joined("r3"); }));
  ASSERT_EQ(chat->rooms().allArr.size(), 2u);
  EXPECT_EQ(chat->rooms().allArr[1].id, "r3");
}

// A session the server resumed keeps its rooms; a new session has none, so
// every listed room is joined again (the rooms stayed "joined" and silent).
TEST_F(RoomSessionTest, ANewSessionJoinsEveryRoomAgainAResumedOneNone) {
  rooms->setRooms({"r1", "r2"});
  chat->loginMessgeServicer();
  ASSERT_TRUE(online());
  ASSERT_TRUE(waitFor([&] { return joined("r1") && joined("r2"); }));
  ASSERT_NO_FATAL_FAILURE(settle());

  struct Case {
    bool resumable;
    std::vector<std::string> joinsAfter;
  };
  const Case cases[] = {{true, {"r1 1", "r2 1"}}, {false, {"r1 1", "r2 1", "r1 3", "r2 3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resumable ? "resumed" : "not resumed");
    peer->setAllowResumption(c.resumable);
    const int lists = calls->lists;
    peer->dropConnection();
    ASSERT_TRUE(waitFor([&] { return !chat->session().isLogined; }));
    Clock::advance(1);
    ASSERT_TRUE(online());
    // The online sequence asks for the room list again either way.
    ASSERT_TRUE(waitFor([&] { return calls->lists > lists; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(joins(), c.joinsAfter);
    EXPECT_TRUE(waitFor([&] { return joined("r1") && joined("r2"); }));
    EXPECT_TRUE(departures().empty());
  }
}

// A creation: the join without history, on the server's "created" the
// six-field form in order, then the members with the own login added; the
// chat server's word on that room (asked for it alone) completes it, YES
// only for a discussion while the chat home is on screen.
TEST_F(RoomSessionTest, ACreationConfiguresAddsMembersAndIsAnnouncedByTheServersWordOnIt) {
  chat->loginMessgeServicer();
  ASSERT_TRUE(online());
  // The login's own room list is in: any later one would end the
  // creation's wait (as it may in use, too).
  ASSERT_TRUE(waitFor([&] { return calls->lists == 1; }));
  ASSERT_NO_FATAL_FAILURE(settle());
  struct Case {
    const char* style;
    bool chatHomeShowing;
    const char* answer;
  };
  const Case cases[] = {{"room", true, "YES"}, {"room", false, "NO"}, {"group", true, "NO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + (c.chatHomeShowing ? " showing" : " hidden"));
    calls->created.clear();
    chat->chatHomeShown(c.chatHomeShowing);
    const size_t from = peer->stanzaCount();
    (void)chat->creatChatRoom({"li"}, "新讨论", c.style);
    const std::string id = chat->rooms().teamId;
    const std::string jid = id + "@conference.localhost";
    ASSERT_TRUE(waitFor([&] { return !calls->created.empty() || !calls->failures.empty(); }));
    ASSERT_TRUE(calls->failures.empty()) << calls->failures[0];
    EXPECT_EQ(calls->created, std::vector<std::string>{jid + " " + c.style + " " + c.answer});
    EXPECT_TRUE(chat->rooms().roomStyle.empty());
    // The announced room is listed (and joined from the list).
    EXPECT_TRUE(chat->rooms().roomDict.count(id));
    ASSERT_NO_FATAL_FAILURE(settle());

    std::vector<std::string> sent;
    auto all = peer->stanzas();
    for (size_t i = from; i < all.size() && sent.size() < 4; ++i) {
      std::string line = outline(all[i].stanza.root());
      // iq ids are the stream's own.
      const std::string idAttribute = "id=" + all[i].stanza.id();
      if (all[i].stanza.name() == "iq" && all[i].stanza.id().rfind("nimbra_", 0) == 0)
        line.replace(line.find(idAttribute), idAttribute.size(), "id=*");
      sent.push_back(line);
    }
    // The form's fields, each "var" with its one value, in order.
    auto field = [](const std::string& var, const std::string& value) {
      return "field{jabber:x:data}[var=" + var + "](value{jabber:x:data}\"" + value + "\")";
    };
    const std::string add = "{http://jabber.org/protocol/muc/room#adduser}";
    EXPECT_EQ(sent,
              (std::vector<std::string>{
                  "presence[to=" + jid + "/demo||mobile](x{http://jabber.org/protocol/muc})",
                  "iq[type=set,to=" + jid + ",id=*](query{http://jabber.org/protocol/muc#owner}(x{jabber:x:data}[type=submit](" +
                      field("muc#roomconfig_roomname", "新讨论|||demo") + " " +
                      field("FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig") + " " +
                      field("muc#roomconfig_maxusers", "1000") + " " + field("muc#roomconfig_roomdesc", c.style) +
                      " " + field("muc#roominfo_subject", "新讨论") + " " +
                      field("muc#roomconfig_persistentroom", "1") + ")))",
                  "iq[type=set,id=*](query" + add + "(roomid" + add + "\"" + id + "\" users" + add + "(loginid" + add +
                      "\"li\" loginid" + add + "\"demo\")))",
                  "iq[type=get,from=demo@localhost/mobile,to=localhost,id=*](query{http://jabber.org/protocol/muc/room}("
                  "roomid{http://jabber.org/protocol/muc/room}\"" + id + "\"))"}));
  }
}

// A group made in the first moments after login, before the login's room
// list had come: that late list ended the creation as if it were done, and
// the room, configured only afterwards, was made without its kind and then
// listed as a discussion. A creation now ends only with a list that has
// its room, and the room is configured as what was asked.
TEST_F(RoomSessionTest, AGroupMadeBeforeTheLoginsRoomListCameIsMadeAsAGroup) {
  rooms->hold(true, true);
  chat->loginMessgeServicer();
  ASSERT_TRUE(online());
  ASSERT_TRUE(waitFor([&] { return rooms->heldLists().size() == 1; }));
  const int listsBefore = calls->lists;
  (void)chat->creatChatRoom({"li"}, "新群", im::kChatGroup);
  const std::string id = chat->rooms().teamId;
  ASSERT_TRUE(waitFor([&] { return rooms->heldJoins().size() == 1; }));

  // The login's list comes, without the new room: the creation goes on.
  rooms->hold(false, true);
  peer->send(rooms->heldLists()[0]);
  ASSERT_TRUE(waitFor([&] { return calls->lists > listsBefore; }));
  EXPECT_TRUE(calls->created.empty()) << "a list without the room ended its creation";
  EXPECT_TRUE(calls->failures.empty());
  EXPECT_EQ(chat->rooms().roomStyle, im::kChatGroup);

  // The room is made: configured as a group, and the list that has it ends
  // the creation.
  rooms->hold(false, false);
  peer->send(rooms->heldJoins()[0]);
  ASSERT_TRUE(waitFor([&] { return !calls->created.empty() || !calls->failures.empty(); }));
  EXPECT_TRUE(calls->failures.empty()) << calls->failures[0];
  EXPECT_EQ(calls->created, std::vector<std::string>{id + "@conference.localhost group NO"});
  std::string kind;
  for (const auto& r : peer->stanzas())
    if (xmlNodePtr owner = r.stanza.child("query", platform::kNsMucOwner))
      for (xmlNodePtr field : Stanza::childrenOf(Stanza::childOf(owner, "x", platform::kNsDataForms), "field"))
        if (Stanza::attributeOf(field, "var") == "muc#roomconfig_roomdesc")
          kind = Stanza::textOf(Stanza::childOf(field, "value"));
  EXPECT_EQ(kind, im::kChatGroup) << "the room was configured without its kind";
}

}  // namespace
}  // namespace nimbra::test
