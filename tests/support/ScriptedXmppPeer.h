#pragma once
// An XMPP server in the test process for exact stanza order and faults: it
// listens on 127.0.0.1, speaks STARTTLS (with a certificate from a test CA
// made for it), SASL (PLAIN, SCRAM-SHA-1 and SCRAM-SHA-256, each checked
// for real against the account's password), resource binding and stream
// management with
// resumption, and records everything a client sent. A test scripts faults
// (no STARTTLS, a certificate for another name, a closed socket, refused
// resumption, withheld acknowledgements) and sends stanzas to the client.
//
// One client at a time: a new connection replaces the previous one. The
// peer runs on a thread of its own; its accessors may be called from the
// test's thread at any time.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/xmpp/Stanza.h"
#include "platform/xmpp/XmppClient.h"

namespace nimbra::test {

// What the peer puts in its SCRAM success: the signature that proves it
// knows the password, one computed from another password, none at all (a
// server that only claims success), "v=" with nothing after it, or a "v="
// whose value is not Base64.
enum class ScramSignature { Right, Wrong, Missing, Empty, Undecodable };
// Where the peer answers a SCRAM login with success: after checking the
// client's proof (a genuine exchange), at once instead of a challenge, or
// right behind its challenge without waiting for the client's proof. The
// last two carry the scripted signature as a Wrong, Missing, Empty or
// Undecodable one (a peer that skips the exchange cannot compute a right one).
enum class ScramSuccess { AfterProof, InsteadOfChallenge, BeforeProof };

struct ScriptedPeerOptions {
  std::string domain = "localhost";
  bool offerStartTls = true;
  // The names the presented certificate carries.
  std::vector<std::string> certificateNames = {"localhost"};
  // Accounts: login -> password.
  std::map<std::string, std::string> accounts = {{"demo", "demo"}, {"token", "demo"}};
  // The SASL mechanisms offered, in this order.
  std::vector<std::string> mechanisms = {"PLAIN"};
  ScramSignature scramSignature = ScramSignature::Right;
  ScramSuccess scramSuccess = ScramSuccess::AfterProof;
  bool offerStreamManagement = true;
  bool allowResumption = true;
  // Answer the client's acknowledgement requests.
  bool acknowledge = true;
  // false: every connection is closed as soon as it is accepted.
  bool acceptLogins = true;
  // true: connections are accepted and never answered.
  bool silent = false;
  // true: the binding is answered only once everything read with it is
  // handled, as a server whose binding completes later: an <enable/> the
  // client wrote right behind the binding is refused ("enable refused")
  // as coming before it.
  bool bindingAnsweredAfterRead = false;
};

class ScriptedXmppPeer {
 public:
  explicit ScriptedXmppPeer(ScriptedPeerOptions options = {});
  ~ScriptedXmppPeer();
  ScriptedXmppPeer(const ScriptedXmppPeer&) = delete;
  ScriptedXmppPeer& operator=(const ScriptedXmppPeer&) = delete;

  int port() const;
  const std::string& caFile() const;
  // A client configuration for `login` at this peer: host "localhost",
  // resource "mobile", the test CA trusted.
  platform::XmppConfig config(const std::string& login, const std::string& password) const;

  // What happened, in order: "connect", "starttls", "auth PLAIN demo"
  // (or "auth SCRAM-SHA-1 demo"), "scram proof" (a SCRAM client proved its
  // password), "auth refused", "bind mobile", "enable", "enable refused", "resume sm-1", "resume refused",
  // "stanza <text>" (client stanzas), "ack-request", "stream error
  // <condition> <element h=… send-count=…>" (the client ended the stream
  // with an error), "close", "disconnect".
  std::vector<std::string> events() const;
  // The client's stanzas (message, presence, iq) after binding, in order,
  // each with the number of the connection it came on (1 for the first).
  struct Received {
    int connection;
    platform::Stanza stanza;
  };
  std::vector<Received> stanzas() const;
  size_t stanzaCount() const;
  // The last count of the peer's stanzas the client reported handled (in
  // an <a/> or a <resume/>); -1 before any.
  long long clientCount() const;
  // How many counts the client reported (its <a/> answers and <resume/>s).
  size_t clientReports() const;
  // Whether any SASL element reached the peer (the password left the client).
  bool sawAuthentication() const;
  // Connections accepted, refused ones included.
  int connectionCount() const;
  bool connected() const;

  // Sends raw XML to the connected client.
  void send(const std::string& xml);
  // Closes the client's socket at once, as a dying network would.
  void dropConnection();
  void setAllowResumption(bool allow);
  void setAcknowledge(bool acknowledge);
  void setAcceptLogins(bool accept);
  // The count a <resumed/> reports: the peer's own plus `ahead` (a server
  // whose count runs ahead of what the client sent it).
  void setResumedCountAhead(int ahead);
  // Answers the client's stanzas: return the XML to send back, or "".
  // Called on the peer's thread.
  void setResponder(std::function<std::string(const platform::Stanza&)> responder);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbra::test
