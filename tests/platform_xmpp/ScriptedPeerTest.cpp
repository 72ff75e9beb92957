// The XMPP client against the in-process scripted peer: the login's exact
// order, the refusals that must never leak the password, drops, the
// back-off, the outbox across drops and the stream-management counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/base/RunLoop.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/platform_xmpp/XmppTestSupport.h"
#include "tests/support/ScriptedXmppPeer.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::XmppClient;
using platform::XmppFailure;
using platform::XmppState;

class ScriptedPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { client.setDelegate(delegate); }

  void start(ScriptedPeerOptions options = {}) {
    peer = std::make_unique<ScriptedXmppPeer>(std::move(options));
    config = peer->config("demo", "demo");
  }
  // Online with stream management enabled: a first stanza's
  // acknowledgement comes only after the server's <enabled/>, so a drop
  // from here on can be resumed.
  void connectOnline() {
    ASSERT_TRUE(client.connect(config).ok());
    ASSERT_TRUE(waitOnline(client)) << "events: " << ::testing::PrintToString(peer->events());
    uint64_t first = client.send(platform::Stanza("presence"));
    ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
    ASSERT_EQ(delegate->acknowledged, std::vector<uint64_t>{first});
    delegate->acknowledged.clear();
  }
  // Waits until the peer has `count` stanzas.
  bool peerHas(size_t count) {
    return waitFor([&] { return peer->stanzaCount() >= count; });
  }
  // The bodies of the messages the peer received on `connection` (0: all).
  std::vector<std::string> bodiesAtPeer(int connection = 0) {
    std::vector<std::string> bodies;
    for (const auto& r : peer->stanzas())
      if (r.stanza.name() == "message" && (connection == 0 || r.connection == connection))
        bodies.push_back(bodyOf(r.stanza));
    return bodies;
  }
  void dropAndWaitOffline() {
    peer->dropConnection();
    ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; }));
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::unique_ptr<ScriptedXmppPeer> peer;
  platform::XmppConfig config;
  XmppClient client;
};

TEST_F(ScriptedPeerTest, LogsInWithTlsFirstThenThePasswordThenBindsAndEnablesStreamManagement) {
  start();
  ASSERT_TRUE(client.connect(config).ok());
  ASSERT_TRUE(waitOnline(client));
  ASSERT_TRUE(waitFor([&] { return peer->events().size() >= 5; }));
  EXPECT_EQ(peer->events(),
            (std::vector<std::string>{"connect", "starttls", "auth PLAIN demo", "bind mobile", "enable"}));
  EXPECT_EQ(client.boundJid().full(), "demo@localhost/mobile");
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"connect"});

  uint64_t id = client.send(chatMessage("token@localhost", "你好 & <hi>"));
  ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  EXPECT_EQ(delegate->acknowledged, std::vector<uint64_t>{id});
  EXPECT_EQ(bodiesAtPeer(), std::vector<std::string>{"你好 & <hi>"});
}

struct Refusal {
  const char* name;
  ScriptedPeerOptions options;
  const char* password;
  XmppFailure kind;
  const char* reasonMentions;
  bool passwordLeavesTheClient;  // only ever inside TLS
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RefusedLogin : public ScriptedPeerTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedLogin, EndsTheAttemptWithItsReasonAndNeverRetries) {
  const Refusal& c = GetParam();
  start(c.options);
  config.password = c.password;
  ASSERT_TRUE(client.connect(config).ok());
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Offline; }));
  ASSERT_EQ(delegate->calls, std::vector<std::string>{"fail"});
  EXPECT_EQ(delegate->failures[0].kind, c.kind);
  EXPECT_NE(delegate->failures[0].message.find(c.reasonMentions), std::string::npos) << delegate->failures[0].message;
  EXPECT_EQ(peer->sawAuthentication(), c.passwordLeavesTheClient);
  for (const auto& event : peer->events()) EXPECT_EQ(event.find("in clear"), std::string::npos);

  Clock::advance(600);  // no back-off brings it back
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(peer->connectionCount(), 1);
  EXPECT_EQ(client.state(), XmppState::Offline);
}

ScriptedPeerOptions withoutStartTls() {
  ScriptedPeerOptions o;
  o.offerStartTls = false;
  return o;
}
ScriptedPeerOptions scram(ScramSignature signature, ScramSuccess success = ScramSuccess::AfterProof,
                          const char* mechanism = "SCRAM-SHA-1") {
  ScriptedPeerOptions o;
  o.mechanisms = {mechanism};
  o.scramSignature = signature;
  o.scramSuccess = success;
  return o;
}
ScriptedPeerOptions certificateFor(std::string name) {
  ScriptedPeerOptions o;
  o.certificateNames = {std::move(name)};
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLogin,
    ::testing::Values(Refusal{"RefusedPassword", {}, "wrong", XmppFailure::RefusedPassword, "refused the login", true},
                      Refusal{"NoStartTls", withoutStartTls(), "demo", XmppFailure::NoEncryption, "no encryption", false},
                      Refusal{"CertificateForAnotherName", certificateFor("chat.example.org"), "demo",
                              XmppFailure::UnverifiedCertificate, "localhost", false},
                      Refusal{"ScramWrongPassword", scram(ScramSignature::Right), "wrong",
                              XmppFailure::RefusedPassword, "refused the login", true},
                      // The server claims success without proving it knows
                      // the password: an impostor, however it answers.
                      Refusal{"ScramWrongServerSignature", scram(ScramSignature::Wrong), "demo",
                              XmppFailure::StreamError, "could not prove it knows the password", true},
                      Refusal{"ScramWithoutServerSignature", scram(ScramSignature::Missing), "demo",
                              XmppFailure::StreamError, "could not prove it knows the password", true},
                      Refusal{"ScramEmptyServerSignature", scram(ScramSignature::Empty), "demo",
                              XmppFailure::StreamError, "could not prove it knows the password", true},
                      Refusal{"ScramUndecodableServerSignature", scram(ScramSignature::Undecodable), "demo",
                              XmppFailure::StreamError, "could not prove it knows the password", true},
                      // A server that answers success without ever seeing
                      // the client's proof has proved nothing either,
                      // whatever its success carries.
                      Refusal{"ScramSuccessWithoutChallenge",
                              scram(ScramSignature::Missing, ScramSuccess::InsteadOfChallenge, "SCRAM-SHA-256"), "demo",
                              XmppFailure::StreamError, "could not prove it knows the password", true},
                      Refusal{"ScramSuccessWithoutChallengeEmptySignature",
                              scram(ScramSignature::Empty, ScramSuccess::InsteadOfChallenge, "SCRAM-SHA-256"), "demo",
                              XmppFailure::StreamError, "could not prove it knows the password", true},
                      Refusal{"ScramSuccessBeforeTheProof", scram(ScramSignature::Missing, ScramSuccess::BeforeProof),
                              "demo", XmppFailure::StreamError, "could not prove it knows the password", true},
                      Refusal{"ScramSuccessBeforeTheProofEmptySignature",
                              scram(ScramSignature::Empty, ScramSuccess::BeforeProof), "demo", XmppFailure::StreamError,
                              "could not prove it knows the password", true}),
    [](const auto& info) { return std::string(info.param.name); });

// SCRAM is taken over PLAIN whenever offered, and a server that proves it
// knows the password (its signature checks) takes the client online.
TEST_F(ScriptedPeerTest, ScramIsPreferredAndARightServerSignatureLogsIn) {
  for (const char* mechanism : {"SCRAM-SHA-1", "SCRAM-SHA-256"}) {
    SCOPED_TRACE(mechanism);
    ScriptedPeerOptions o;
    o.mechanisms = {"PLAIN", mechanism};
    start(o);
    ASSERT_TRUE(client.connect(config).ok());
    ASSERT_TRUE(waitOnline(client)) << ::testing::PrintToString(peer->events());
    ASSERT_TRUE(waitFor([&] { return peer->events().size() >= 6; }));
    EXPECT_EQ(peer->events(), (std::vector<std::string>{"connect", "starttls", std::string("auth ") + mechanism + " demo",
                                                        "scram proof", "bind mobile", "enable"}));
    client.disconnect();
  }
}

// The account's domain is the OA server's address, the chat host another
// name (as the demo run has it: 127.0.0.1 and "localhost"): a certificate
// for the chat host is the one to verify. (Such a login was always refused
// as a name mismatch.)
TEST_F(ScriptedPeerTest, ACertificateForTheChatHostVerifiesWhenTheAccountsDomainDiffers) {
  ScriptedPeerOptions o;
  o.domain = "127.0.0.1";
  o.certificateNames = {"localhost"};
  start(o);
  ASSERT_EQ(config.host, "localhost");
  ASSERT_TRUE(client.connect(config).ok());
  ASSERT_TRUE(waitOnline(client)) << ::testing::PrintToString(delegate->calls) << " "
                                  << (delegate->failures.empty() ? "" : delegate->failures[0].message);
  EXPECT_EQ(client.boundJid().full(), "demo@127.0.0.1/mobile");
}

TEST_F(ScriptedPeerTest, ACertificateFromAnUntrustedAuthorityIsRefusedBeforeThePassword) {
  start();
  ScriptedXmppPeer other;  // its own CA
  config.caFile = other.caFile();
  ASSERT_TRUE(client.connect(config).ok());
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Offline; }));
  ASSERT_EQ(delegate->failures.size(), 1u);
  EXPECT_EQ(delegate->failures[0].kind, XmppFailure::UnverifiedCertificate);
  EXPECT_FALSE(peer->sawAuthentication());
}

TEST_F(ScriptedPeerTest, ConnectWhileConnectingOrOnlineChangesNothing) {
  start();
  ASSERT_TRUE(client.connect(config).ok());
  EXPECT_EQ(client.state(), XmppState::Connecting);
  platform::XmppConfig other = config;
  other.password = "wrong";
  EXPECT_TRUE(client.connect(other).ok());
  ASSERT_TRUE(waitOnline(client));
  EXPECT_TRUE(client.connect(other).ok());
  EXPECT_EQ(peer->connectionCount(), 1);
  EXPECT_EQ(client.config().password, "demo");
}

TEST_F(ScriptedPeerTest, AConfigurationWithoutHostOrAddressIsRefusedWithoutAnAttempt) {
  start();
  platform::XmppConfig noHost = config;
  noHost.host.clear();
  auto refused = client.connect(noHost);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message().find("No chat host"), std::string::npos);
  platform::XmppConfig noPassword = config;
  noPassword.password.clear();
  EXPECT_FALSE(client.connect(noPassword).ok());
  EXPECT_EQ(client.state(), XmppState::Offline);
  EXPECT_EQ(peer->connectionCount(), 0);
}

TEST_F(ScriptedPeerTest, AnAttemptTheServerNeverAnswersEndsAfterTheTimeOut) {
  ScriptedPeerOptions silent;
  silent.silent = true;
  start(silent);
  config.connectTimeout = 20;
  ASSERT_TRUE(client.connect(config).ok());
  ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == 1; }));
  Clock::advance(19);
  EXPECT_EQ(client.state(), XmppState::Connecting);
  Clock::advance(1);
  EXPECT_EQ(client.state(), XmppState::Offline);
  ASSERT_EQ(delegate->failures.size(), 1u);
  EXPECT_EQ(delegate->failures[0].kind, XmppFailure::TimedOut);
}

TEST_F(ScriptedPeerTest, AHostWithNothingListeningIsUnreachable) {
  start();
  int port = peer->port();
  peer.reset();  // the port is free again
  config.port = port;
  ASSERT_TRUE(client.connect(config).ok());
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Offline; }));
  ASSERT_EQ(delegate->failures.size(), 1u);
  EXPECT_EQ(delegate->failures[0].kind, XmppFailure::Unreachable);
}

TEST_F(ScriptedPeerTest, ADropGoesOfflineAndComesBackWithAGrowingBackOff) {
  start();
  connectOnline();
  peer->setAcceptLogins(false);
  dropAndWaitOffline();
  EXPECT_EQ(delegate->calls.back(), "disconnect retry");
  EXPECT_EQ(delegate->failures.back().kind, XmppFailure::Dropped);
  EXPECT_FALSE(client.isOnline());

  // Attempts at 1, then 2, then 4 seconds after each failure.
  for (int wait : {1, 2, 4}) {
    int before = peer->connectionCount();
    Clock::advance(wait - 0.5);
    EXPECT_EQ(client.state(), XmppState::Reconnecting) << wait;
    EXPECT_EQ(peer->connectionCount(), before) << wait;
    Clock::advance(0.5);
    ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == before + 1; })) << wait;
    ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; })) << wait;
  }
  peer->setAcceptLogins(true);
  Clock::advance(8);
  ASSERT_TRUE(waitOnline(client));
  EXPECT_EQ(delegate->calls.back(), "connect resumed");
  EXPECT_EQ(delegate->count("disconnect retry"), 1u);  // failed retries are not news
}

// The network changed (the session asks the stream to try now): a stream
// waiting for its back-off tries at once and its back-off starts again;
// a stream online, connecting or closed does nothing.
TEST_F(ScriptedPeerTest, RetryNowTriesAtOnceOnlyWhileWaitingAndStartsTheBackOffAgain) {
  start();
  connectOnline();
  client.retryNow();
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(peer->connectionCount(), 1) << "online";
  EXPECT_TRUE(client.isOnline());

  peer->setAcceptLogins(false);
  dropAndWaitOffline();
  // Two failed attempts: the next wait would be 4 s.
  for (int wait : {1, 2}) {
    int before = peer->connectionCount();
    Clock::advance(wait);
    ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == before + 1; })) << wait;
    ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; })) << wait;
  }
  int before = peer->connectionCount();
  client.retryNow();
  EXPECT_EQ(client.state(), XmppState::Connecting);
  client.retryNow();  // a second word while the attempt runs starts no other
  ASSERT_TRUE(waitFor([&] { return peer->connectionCount() == before + 1; })) << "no clock moved";
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; }));
  EXPECT_EQ(peer->connectionCount(), before + 1);

  // The failed attempt waits the first step again, not 4 s.
  Clock::advance(0.5);
  EXPECT_EQ(peer->connectionCount(), before + 1);
  peer->setAcceptLogins(true);
  Clock::advance(0.5);
  ASSERT_TRUE(waitOnline(client));
  EXPECT_EQ(peer->connectionCount(), before + 2);

  client.disconnect();
  client.retryNow();
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(client.state(), XmppState::Offline);
  EXPECT_EQ(peer->connectionCount(), before + 2) << "closed";
}

TEST_F(ScriptedPeerTest, AStanzaSentWhileDownGoesOutOnceWhenBackAndIsAcknowledged) {
  start();
  connectOnline();
  dropAndWaitOffline();
  uint64_t id = client.send(chatMessage("token@localhost", "while down"));
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(bodiesAtPeer().empty());
  EXPECT_TRUE(delegate->acknowledged.empty());

  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  EXPECT_EQ(delegate->acknowledged, std::vector<uint64_t>{id});
  EXPECT_EQ(bodiesAtPeer(), std::vector<std::string>{"while down"});
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"connect", "disconnect retry", "connect resumed"}));
  // Nothing more arrives later.
  client.send(chatMessage("token@localhost", "after"));
  ASSERT_TRUE(waitFor([&] { return delegate->acknowledged.size() == 2; }));
  EXPECT_EQ(bodiesAtPeer(), (std::vector<std::string>{"while down", "after"}));
}

TEST_F(ScriptedPeerTest, AResumedSessionSendsAgainOnlyWhatTheServerHadNotCounted) {
  start();
  connectOnline();
  peer->setAcknowledge(false);
  uint64_t id = client.send(chatMessage("token@localhost", "in flight"));
  ASSERT_TRUE(peerHas(2));  // the first presence, then this
  dropAndWaitOffline();
  EXPECT_TRUE(delegate->acknowledged.empty());
  peer->setAcknowledge(true);
  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  // The resumption's count settles it; it is not written again.
  ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  EXPECT_EQ(delegate->acknowledged, std::vector<uint64_t>{id});
  EXPECT_EQ(bodiesAtPeer(), std::vector<std::string>{"in flight"});
}

// The server counts every stanza it sent, whatever its kind, and resends
// on resumption whatever the client's count leaves out: a count of the
// messages alone would have it hand presences and requests (and, shifted,
// messages) over again.
TEST_F(ScriptedPeerTest, TheHandledCountCoversEveryKindOfStanzaTheServerSent) {
  start();
  connectOnline();
  peer->send("<presence from='token@localhost/mobile'/>");
  peer->send("<message from='token@localhost/mobile' to='demo@localhost/mobile' type='chat' id='m1'>"
             "<body>hi</body></message>");
  // A request nobody here serves, and an answer to nothing the client
  // asked, which no handler sees: both were sent, so both count.
  peer->send("<iq from='localhost' to='demo@localhost/mobile' type='get' id='q1'>"
             "<query xmlns='jabber:iq:version'/></iq>");
  peer->send("<iq from='localhost' to='demo@localhost/mobile' type='result' id='nobody-asked'/>");
  peer->send("<r xmlns='urn:xmpp:sm:3'/>");
  ASSERT_TRUE(waitFor([&] { return peer->clientCount() >= 4; }))
      << "the client counted " << peer->clientCount() << " of the 4 stanzas it received";
  EXPECT_EQ(peer->clientCount(), 4);
}

TEST_F(ScriptedPeerTest, RefusedResumptionSendsTheUnacknowledgedStanzaAgainAfterTheNewLoginOnce) {
  start();
  connectOnline();
  peer->setAcknowledge(false);
  uint64_t first = client.send(chatMessage("token@localhost", "unacknowledged"));
  ASSERT_TRUE(peerHas(2));  // the first presence, then this
  dropAndWaitOffline();
  uint64_t second = client.send(chatMessage("token@localhost", "queued"));
  peer->setAllowResumption(false);
  peer->setAcknowledge(true);
  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  EXPECT_EQ(delegate->calls.back(), "connect");  // a new session
  ASSERT_TRUE(waitFor([&] { return delegate->acknowledged.size() == 2; }));
  EXPECT_EQ(delegate->acknowledged, (std::vector<uint64_t>{first, second}));
  EXPECT_EQ(bodiesAtPeer(2), (std::vector<std::string>{"unacknowledged", "queued"}));

  std::vector<std::string> events = peer->events();
  auto resume = std::find(events.begin(), events.end(), "resume refused");
  ASSERT_NE(resume, events.end());
  EXPECT_EQ(*(resume + 1), "bind mobile");  // resent only after binding anew
}

// The client asks for stream management in the same write as the binding.
// A server that takes that request only once the binding is done refuses
// it; the client asks again after the binding's answer, and the refusal
// settles nothing: what the session before had not acknowledged still goes
// out on the new one.
TEST_F(ScriptedPeerTest, StreamManagementRefusedBeforeTheBindingIsAskedAgainAndSettlesNothing) {
  ScriptedPeerOptions options;
  options.bindingAnsweredAfterRead = true;
  start(options);
  connectOnline();
  const std::vector<std::string> login = peer->events();
  EXPECT_EQ(std::vector<std::string>(login.begin(), login.begin() + std::min<size_t>(6, login.size())),
            (std::vector<std::string>{"connect", "starttls", "auth PLAIN demo", "bind mobile", "enable refused",
                                      "enable"}));
  peer->setAcknowledge(false);
  uint64_t first = client.send(chatMessage("token@localhost", "unacknowledged"));
  ASSERT_TRUE(peerHas(2));  // the first presence, then this
  dropAndWaitOffline();
  peer->setAllowResumption(false);
  peer->setAcknowledge(true);
  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  EXPECT_EQ(delegate->calls.back(), "connect");  // a new session
  ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  EXPECT_EQ(delegate->acknowledged, std::vector<uint64_t>{first});
  EXPECT_EQ(bodiesAtPeer(2), std::vector<std::string>{"unacknowledged"});
  std::vector<std::string> events = peer->events();
  auto resume = std::find(events.begin(), events.end(), "resume refused");
  ASSERT_NE(resume, events.end());
  EXPECT_EQ(std::vector<std::string>(resume + 1, std::min(resume + 4, events.end())),
            (std::vector<std::string>{"bind mobile", "enable refused", "enable"}));
}

// A server's acknowledgement count says how many of the client's stanzas
// it has; one beyond what the client sent is no count of anything: taken,
// it would mark texts still in flight as delivered, and every true count
// after it would be read against a base that was never reached. The client
// ends the stream with the stream-management error that says so, marks
// nothing, and resumes; the resumption's count then settles what the
// server really has, and counts after it are read as they come.
TEST_F(ScriptedPeerTest, ACountBeyondWhatWasSentEndsTheStreamMarksNothingAndItResumes) {
  start();
  connectOnline();  // the first presence: sent and counted
  peer->setAcknowledge(false);
  uint64_t inFlight = client.send(chatMessage("token@localhost", "in flight"));
  ASSERT_TRUE(peerHas(2));
  peer->send("<a xmlns='urn:xmpp:sm:3' h='5'/>");
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; }))
      << ::testing::PrintToString(delegate->calls) << " acknowledged " << delegate->acknowledged.size();
  EXPECT_TRUE(delegate->acknowledged.empty()) << "a count beyond what was sent marked a stanza as delivered";
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"connect", "disconnect retry"}));
  ASSERT_EQ(delegate->failures.size(), 1u);
  EXPECT_EQ(delegate->failures[0].kind, XmppFailure::StreamError);
  EXPECT_NE(delegate->failures[0].message.find("5"), std::string::npos) << delegate->failures[0].message;
  ASSERT_TRUE(waitFor([&] {
    auto events = peer->events();
    return std::find(events.begin(), events.end(), "disconnect") != events.end();
  }));
  const auto events = peer->events();
  EXPECT_NE(std::find(events.begin(), events.end(),
                      "stream error undefined-condition handled-count-too-high h=5 send-count=2"),
            events.end())
      << ::testing::PrintToString(events);

  peer->setAcknowledge(true);
  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  EXPECT_EQ(delegate->calls.back(), "connect resumed");
  // The server had it: the resumption's count settles it, once, and it is
  // not written again.
  ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  EXPECT_EQ(delegate->acknowledged, std::vector<uint64_t>{inFlight});
  // A true count after it marks what it counts, and only that.
  peer->setAcknowledge(false);
  uint64_t next = client.send(chatMessage("token@localhost", "next"));
  uint64_t last = client.send(chatMessage("token@localhost", "last"));
  ASSERT_TRUE(peerHas(4));
  peer->send("<a xmlns='urn:xmpp:sm:3' h='3'/>");
  ASSERT_TRUE(waitFor([&] { return delegate->acknowledged.size() == 2; }));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(delegate->acknowledged, (std::vector<uint64_t>{inFlight, next}));
  EXPECT_EQ(client.state(), XmppState::Online);
  peer->setAcknowledge(true);
  peer->send("<a xmlns='urn:xmpp:sm:3' h='4'/>");
  ASSERT_TRUE(waitFor([&] { return delegate->acknowledged.size() == 3; }));
  EXPECT_EQ(delegate->acknowledged.back(), last);
  EXPECT_EQ(bodiesAtPeer(), (std::vector<std::string>{"in flight", "next", "last"}));
}

// The same count in the server's answer to a resumption: the session's
// count cannot be trusted any more, so the client ends the stream, marks
// nothing, and makes a new session next, on which what the server had not
// really counted goes out again, once.
TEST_F(ScriptedPeerTest, AResumptionCountingBeyondWhatWasSentIsFollowedByANewSession) {
  start();
  connectOnline();
  peer->setAcknowledge(false);
  uint64_t inFlight = client.send(chatMessage("token@localhost", "in flight"));
  ASSERT_TRUE(peerHas(2));
  dropAndWaitOffline();
  peer->setAcknowledge(true);
  peer->setResumedCountAhead(3);
  Clock::advance(1);
  ASSERT_TRUE(waitFor([&] {
    auto events = peer->events();
    return std::find(events.begin(), events.end(), "disconnect") != events.end();
  })) << ::testing::PrintToString(peer->events());
  // An attempt that did not come online: the client waits for its back-off.
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; }));
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"connect", "disconnect retry"}));
  EXPECT_TRUE(delegate->acknowledged.empty()) << "a count beyond what was sent marked a stanza as delivered";
  const auto events = peer->events();
  EXPECT_NE(std::find(events.begin(), events.end(),
                      "stream error undefined-condition handled-count-too-high h=5 send-count=2"),
            events.end())
      << ::testing::PrintToString(events);

  peer->setResumedCountAhead(0);
  Clock::advance(2);  // the back-off, grown after the failed attempt
  ASSERT_TRUE(waitOnline(client));
  EXPECT_EQ(delegate->calls.back(), "connect");  // a new session, no resumption
  ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(delegate->acknowledged, std::vector<uint64_t>{inFlight});
  EXPECT_EQ(bodiesAtPeer(3), std::vector<std::string>{"in flight"});
}

// A stream that dies without a word (a network that drops everything, a
// server that no longer reads) is noticed by its unanswered acknowledgement
// requests: answered ones keep it, one unanswered for the bound ends it.
TEST_F(ScriptedPeerTest, AnAcknowledgementRequestUnansweredForTheBoundEndsTheStreamAndItResumes) {
  start();
  config.ackTimeout = 30;
  connectOnline();
  // Answered at once: time passing leaves the stream alone.
  client.send(chatMessage("token@localhost", "answered"));
  ASSERT_TRUE(waitFor([&] { return delegate->acknowledged.size() == 1; }));
  Clock::advance(120);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(client.state(), XmppState::Online);

  peer->setAcknowledge(false);
  uint64_t id = client.send(chatMessage("token@localhost", "unanswered"));
  ASSERT_TRUE(waitFor([&] {
    auto events = peer->events();
    return std::count(events.begin(), events.end(), "ack-request") >= 3;
  }));
  platform::MainLoop::shared().drainMain();
  Clock::advance(29);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(client.state(), XmppState::Online) << "ended before the bound";
  Clock::advance(1);
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; }));
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"connect", "disconnect retry"}));
  ASSERT_EQ(delegate->failures.size(), 1u);
  EXPECT_EQ(delegate->failures[0].kind, XmppFailure::Dropped);
  EXPECT_NE(delegate->failures[0].message.find("did not answer for 30 seconds"), std::string::npos)
      << delegate->failures[0].message;

  peer->setAcknowledge(true);
  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  EXPECT_EQ(delegate->calls.back(), "connect resumed");
  // The resumption's count settles it: written once.
  ASSERT_TRUE(waitFor([&] { return delegate->acknowledged.size() == 2; }));
  EXPECT_EQ(delegate->acknowledged.back(), id);
  EXPECT_EQ(bodiesAtPeer(), (std::vector<std::string>{"answered", "unanswered"}));
}

// A server can resume the session and then read nothing of the new
// connection (one that parses it with the dead connection's reader): the
// resumed stream never answers. The client asks at once after
// <resumed/>, with nothing to write again, and takes a first request
// unanswered for the shorter bound as that fault. Resuming again would be
// swallowed the same way, so the next attempt makes a new session and
// sends again what the server never acknowledged, once.
TEST_F(ScriptedPeerTest, AResumedStreamThatDoesNotAnswerAtOnceIsFollowedByANewSession) {
  start();
  config.ackTimeout = 30;
  config.resumedAnswerTimeout = 10;
  connectOnline();
  dropAndWaitOffline();
  peer->setAcknowledge(false);
  const auto requests = [&] {
    auto events = peer->events();
    return std::count(events.begin(), events.end(), "ack-request");
  };
  const auto before = requests();
  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  ASSERT_EQ(delegate->calls.back(), "connect resumed");
  ASSERT_TRUE(waitFor([&] { return requests() == before + 1; })) << "asked at once, with nothing to resend";
  platform::MainLoop::shared().drainMain();
  uint64_t id = client.send(chatMessage("token@localhost", "swallowed"));
  ASSERT_TRUE(waitFor([&] { return requests() == before + 2; }));
  platform::MainLoop::shared().drainMain();
  Clock::advance(9.5);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(client.state(), XmppState::Online) << "ended before the bound";
  Clock::advance(0.5);
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; }));
  ASSERT_FALSE(delegate->failures.empty());
  EXPECT_NE(delegate->failures.back().message.find("did not answer for 10 seconds"), std::string::npos)
      << delegate->failures.back().message;

  peer->setAcknowledge(true);
  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  std::string ends;
  for (const auto& f : delegate->failures) ends += f.message + "; ";
  EXPECT_EQ(delegate->calls.back(), "connect")
      << "resumed again; calls " << ::testing::PrintToString(delegate->calls) << "; ends: " << ends
      << "; peer: " << ::testing::PrintToString(peer->events());
  ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  EXPECT_EQ(delegate->acknowledged, std::vector<uint64_t>{id});
  EXPECT_EQ(bodiesAtPeer(3), std::vector<std::string>{"swallowed"});
  std::vector<std::string> events = peer->events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "bind mobile"), 2);
}

// No false alarm: a resumed stream that answered, and a new session whose
// first request waits, are held to the ordinary bound.
TEST_F(ScriptedPeerTest, OnlyTheFirstRequestOfAResumedStreamHasTheShorterBound) {
  start();
  config.ackTimeout = 30;
  config.resumedAnswerTimeout = 10;
  connectOnline();
  dropAndWaitOffline();
  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  ASSERT_EQ(delegate->calls.back(), "connect resumed");
  // Its answers come (the client hears the answer before the count it
  // carries): the stream has proved itself.
  uint64_t id = client.send(chatMessage("token@localhost", "answered"));
  ASSERT_TRUE(waitFor([&] { return !delegate->acknowledged.empty(); }));
  EXPECT_EQ(delegate->acknowledged, std::vector<uint64_t>{id});
  Clock::advance(60);
  platform::MainLoop::shared().drainMain();
  ASSERT_EQ(client.state(), XmppState::Online);

  // Then a request the server leaves waiting has the whole 30 s.
  peer->setAcknowledge(false);
  const auto requests = [&] {
    auto events = peer->events();
    return std::count(events.begin(), events.end(), "ack-request");
  };
  const auto before = requests();
  client.send(chatMessage("token@localhost", "slow"));
  ASSERT_TRUE(waitFor([&] { return requests() == before + 1; }));
  platform::MainLoop::shared().drainMain();
  Clock::advance(29);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(client.state(), XmppState::Online) << "the shorter bound held after an answer";
  Clock::advance(1);
  ASSERT_TRUE(waitFor([&] { return client.state() == XmppState::Reconnecting; }));
}

TEST_F(ScriptedPeerTest, DisconnectWritesWhatWasHandedOverBeforeClosingAndReportsTheUnacknowledged) {
  start();
  connectOnline();
  peer->setAcknowledge(false);
  platform::Stanza unavailable("presence");
  unavailable.setAttribute("type", "unavailable");
  uint64_t id = client.send(unavailable);
  client.disconnect();
  EXPECT_EQ(client.state(), XmppState::Offline);
  ASSERT_TRUE(waitFor([&] { return !peer->connected(); }));
  std::vector<std::string> events = peer->events();
  auto presence = std::find_if(events.begin(), events.end(),
                               [](const std::string& e) { return e.find("unavailable") != std::string::npos; });
  auto close = std::find(events.begin(), events.end(), "close");
  ASSERT_NE(presence, events.end());
  ASSERT_NE(close, events.end());
  EXPECT_LT(presence - events.begin(), close - events.begin());
  ASSERT_TRUE(waitFor([&] { return !delegate->notDelivered.empty(); }));
  EXPECT_EQ(delegate->notDelivered, std::vector<uint64_t>{id});
  // Nothing follows a disconnect the caller asked for.
  Clock::advance(120);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"connect"});
  EXPECT_EQ(peer->connectionCount(), 1);
}

TEST_F(ScriptedPeerTest, ReceivedStanzasReachHandlersFirstThenTheDelegate) {
  start();
  connectOnline();
  std::vector<std::string> seenByHandler;
  auto handler = client.addHandler([&](const platform::Stanza& s) {
    seenByHandler.push_back(s.name());
    return s.name() == "presence";
  });
  peer->send("<presence from='token@localhost/mobile'/>");
  peer->send("<message from='token@localhost/mobile' type='chat'><body>早上好</body></message>");
  ASSERT_TRUE(waitFor([&] { return delegate->received.size() == 1; }));
  EXPECT_EQ(seenByHandler, (std::vector<std::string>{"presence", "message"}));
  EXPECT_EQ(bodyOf(delegate->received[0]), "早上好");
  EXPECT_EQ(delegate->received[0].from(), "token@localhost/mobile");
}

// The stream's preparation runs on the stream's thread, once per stanza,
// and what it made arrives with the stanza it was made of, in order; a
// copy of the stanza is a new element without it.
TEST_F(ScriptedPeerTest, WhatThePreparationMakesOffTheMainThreadArrivesWithItsStanza) {
  start();
  auto onMain = std::make_shared<std::atomic<int>>(0);
  auto prepared = std::make_shared<std::atomic<int>>(0);
  config.prepare = [onMain, prepared](const platform::Stanza& s) -> std::shared_ptr<const void> {
    if (platform::isMainThread()) ++*onMain;
    ++*prepared;
    if (s.name() != "message") return nullptr;
    return std::make_shared<const std::string>("read: " + bodyOf(s));
  };
  connectOnline();
  std::vector<std::string> seen;
  auto handler = client.addHandler([&](const platform::Stanza& s) {
    const auto* made = static_cast<const std::string*>(s.prepared().get());
    seen.push_back(s.name() + " " + (made ? *made : "-"));
    const platform::Stanza copy = s;
    EXPECT_EQ(copy.prepared(), nullptr);
    return false;
  });
  peer->send("<presence from='token@localhost/mobile'/>");
  for (const char* text : {"一", "two", "三"})
    peer->send(std::string("<message from='token@localhost/mobile' type='chat'><body>") + text + "</body></message>");
  ASSERT_TRUE(waitFor([&] { return delegate->received.size() == 4; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"presence -", "message read: 一", "message read: two",
                                            "message read: 三"}));
  EXPECT_EQ(onMain->load(), 0);
  EXPECT_GE(prepared->load(), 4);
}

TEST_F(ScriptedPeerTest, AnIqIsSettledByItsResultErrorOrTimeOut) {
  start();
  peer->setResponder([](const platform::Stanza& s) -> std::string {
    if (s.name() != "iq") return "";
    std::string query = platform::Stanza::nsOf(s.child("query"));
    if (query == "jabber:iq:version")
      return "<iq type='result' id='" + s.id() + "'><query xmlns='jabber:iq:version'><name>peer</name></query></iq>";
    if (query == "jabber:iq:private")
      return "<iq type='error' id='" + s.id() +
             "'><error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
    return "";
  });
  connectOnline();
  auto ask = [&](const char* ns) {
    platform::Stanza iq("iq");
    iq.setAttribute("type", "get");
    iq.addChild("query", ns);
    auto answer = std::make_shared<std::optional<platform::Result<platform::Stanza>>>();
    client.sendIq(iq, [answer](platform::Result<platform::Stanza> r) { answer->emplace(std::move(r)); }, 10);
    return answer;
  };
  auto version = ask("jabber:iq:version");
  auto missing = ask("jabber:iq:private");
  auto unanswered = ask("jabber:iq:last");
  ASSERT_TRUE(waitFor([&] { return version->has_value() && missing->has_value(); }));
  ASSERT_TRUE(version->value().ok());
  EXPECT_EQ(platform::Stanza::textOf(platform::Stanza::childOf(version->value()->child("query"), "name")), "peer");
  ASSERT_FALSE(missing->value().ok());
  EXPECT_NE(missing->value().error().message().find("item-not-found"), std::string::npos);
  EXPECT_FALSE(unanswered->has_value());
  Clock::advance(10);
  ASSERT_TRUE(unanswered->has_value());
  EXPECT_TRUE(unanswered->value().error().is(platform::Error::Code::TimedOut));
}

// A request handed over before the session is online goes out once it is,
// and its answer is taken: the chat home asks for its settings at once, and
// the first session used to end that request as lost, then drop the
// server's answer as unasked. Across a new session the same holds for a
// request the server never acknowledged (it goes out again); only one the
// forgotten session had received ends as lost.
TEST_F(ScriptedPeerTest, ARequestIsAnsweredUnlessTheSessionThatReceivedItWasForgotten) {
  start();
  auto answering = std::make_shared<std::atomic<bool>>(true);
  peer->setResponder([answering](const platform::Stanza& s) -> std::string {
    if (s.name() != "iq" || s.type() != "get" || !*answering) return "";
    return "<iq type='result' id='" + s.id() + "'/>";
  });
  auto ask = [&] {
    platform::Stanza iq("iq");
    iq.setAttribute("type", "get");
    iq.addChild("ping", "urn:xmpp:ping");
    auto answer = std::make_shared<std::optional<platform::Result<platform::Stanza>>>();
    client.sendIq(iq, [answer](platform::Result<platform::Stanza> r) { answer->emplace(std::move(r)); });
    return answer;
  };
  ASSERT_TRUE(client.connect(config).ok());
  auto early = ask();
  ASSERT_TRUE(waitOnline(client));
  ASSERT_TRUE(waitFor([&] { return early->has_value(); }));
  EXPECT_TRUE(early->value().ok()) << early->value().error().message();
  EXPECT_EQ(client.ignoredAnswers(), 0u);

  client.send(platform::Stanza("presence"));
  ASSERT_TRUE(waitFor([&] { return delegate->acknowledged.size() == 2; }));  // the request and the presence
  *answering = false;
  auto received = ask();
  ASSERT_TRUE(waitFor([&] { return delegate->acknowledged.size() == 3; }));
  peer->setAcknowledge(false);
  auto unacknowledged = ask();
  ASSERT_TRUE(peerHas(4));
  dropAndWaitOffline();
  peer->setAllowResumption(false);
  peer->setAcknowledge(true);
  *answering = true;
  Clock::advance(1);
  ASSERT_TRUE(waitOnline(client));
  EXPECT_EQ(delegate->calls.back(), "connect");  // a new session
  ASSERT_TRUE(waitFor([&] { return received->has_value() && unacknowledged->has_value(); }));
  ASSERT_FALSE(received->value().ok());
  EXPECT_NE(received->value().error().message().find("lost before the server answered"), std::string::npos);
  EXPECT_TRUE(unacknowledged->value().ok()) << unacknowledged->value().error().message();
}

// Only the addressee answers a request, under its id: a result or error
// from anyone else, or under an id no request has, is dropped before any
// handler or the delegate sees it, and the request waits on for its real
// answer. The ids are not guessable from one another.
TEST_F(ScriptedPeerTest, OnlyTheAddresseeAnswersARequestAndNothingUnaskedGetsThrough) {
  start();
  connectOnline();
  std::vector<std::string> handled;
  auto seen = client.addHandler([&](const platform::Stanza& s) {
    if (s.name() == "iq") handled.push_back(s.id());
    return false;
  });
  auto ask = [&](const std::string& to) {
    platform::Stanza iq("iq");
    iq.setAttribute("type", "get");
    if (!to.empty()) iq.setAttribute("to", to);
    iq.addChild("query", "jabber:iq:version");
    auto answer = std::make_shared<std::optional<platform::Result<platform::Stanza>>>();
    client.sendIq(iq, [answer](platform::Result<platform::Stanza> r) { answer->emplace(std::move(r)); });
    return answer;
  };
  auto toRoom = ask("r1@conference.localhost");
  auto toServer = ask("");
  ASSERT_TRUE(peerHas(3));
  const std::string roomId = peer->stanzas()[1].stanza.id();
  const std::string serverId = peer->stanzas()[2].stanza.id();
  ASSERT_NE(roomId, serverId);
  EXPECT_EQ(roomId.rfind("nimbra_", 0), 0u);
  EXPECT_GE(roomId.size(), std::string("nimbra_").size() + 24) << roomId;

  struct Case {
    const char* name;
    std::string from, id, type;
  };
  const Case ignored[] = {
      {"the room's id, from a colleague", "li@localhost/mobile", roomId, "result"},
      {"the room's id, from another room", "r2@conference.localhost", roomId, "result"},
      {"the room's id, from an occupant of the room", "r1@conference.localhost/li", roomId, "error"},
      {"the room's id, from nobody (the server)", "", roomId, "result"},
      {"the server's id, from a colleague", "li@localhost", serverId, "result"},
      {"the server's id, from another server", "elsewhere.example", serverId, "result"},
      {"an id never sent", "localhost", "nimbra_1", "result"},
      {"an error under an id never sent", "", "wang", "error"},
  };
  for (const Case& c : ignored) {
    peer->send("<iq type='" + c.type + "' id='" + c.id + "'" + (c.from.empty() ? "" : " from='" + c.from + "'") +
               "><query xmlns='jabber:iq:version'><name>" + c.name + "</name></query></iq>");
  }
  // Answered: from the room itself, and from the own server. Each request
  // is settled by that answer, not by one of the wrong senders' before it
  // under the same id.
  peer->send("<iq type='result' id='" + roomId + "' from='r1@conference.localhost'/>");
  peer->send("<iq type='result' id='" + serverId + "' from='localhost'/>");
  ASSERT_TRUE(waitFor([&] { return toRoom->has_value() && toServer->has_value(); }));
  ASSERT_TRUE(toRoom->value().ok());
  ASSERT_TRUE(toServer->value().ok());
  EXPECT_EQ(toRoom->value()->from(), "r1@conference.localhost");
  EXPECT_EQ(toRoom->value()->child("query"), nullptr);
  EXPECT_EQ(toServer->value()->from(), "localhost");
  EXPECT_EQ(toServer->value()->child("query"), nullptr);
  EXPECT_EQ(client.ignoredAnswers(), std::size(ignored));
  EXPECT_EQ(handled, std::vector<std::string>{});
  EXPECT_TRUE(delegate->received.empty());
}

}  // namespace
}  // namespace nimbra::test
