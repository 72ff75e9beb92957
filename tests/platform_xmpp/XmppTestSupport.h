#pragma once
// What the XMPP client tests share: a delegate that records what the client
// told it, and waits that pump the main loop while the stream runs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/xmpp/XmppClient.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {

class RecordingDelegate : public platform::XmppClientDelegate {
 public:
  struct Failure {
    platform::XmppFailure kind;
    std::string message;
  };

  std::vector<std::string> calls;  // "connect", "connect resumed", "fail", "disconnect", "disconnect retry"
  std::vector<Failure> failures;   // of fail and disconnect, in order
  std::vector<platform::Stanza> received;
  std::vector<uint64_t> acknowledged;
  std::vector<uint64_t> notDelivered;

  void xmppDidConnect(platform::XmppClient&, bool resumed) override {
    calls.push_back(resumed ? "connect resumed" : "connect");
  }
  void xmppDidFail(platform::XmppClient&, platform::XmppFailure kind, const platform::Error& reason) override {
    calls.push_back("fail");
    failures.push_back({kind, reason.message()});
  }
  void xmppDidDisconnect(platform::XmppClient&, platform::XmppFailure kind, const platform::Error& reason,
                         bool willReconnect) override {
    calls.push_back(willReconnect ? "disconnect retry" : "disconnect");
    failures.push_back({kind, reason.message()});
  }
  void xmppDidReceive(platform::XmppClient&, const platform::Stanza& stanza) override { received.push_back(stanza); }
  void xmppDidAcknowledge(platform::XmppClient&, uint64_t id) override { acknowledged.push_back(id); }
  void xmppDidNotDeliver(platform::XmppClient&, uint64_t id) override { notDelivered.push_back(id); }

  size_t count(const std::string& call) const {
    size_t n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
};

// A chat message to `to` with `body`.
inline platform::Stanza chatMessage(const std::string& to, const std::string& body) {
  platform::Stanza message("message");
  message.setAttribute("type", "chat").setAttribute("to", to);
  message.addTextChild("body", body);
  return message;
}

inline std::string bodyOf(const platform::Stanza& message) {
  return platform::Stanza::textOf(message.child("body"));
}

// Waits (real time, the main loop pumped) until the client is online.
inline bool waitOnline(const platform::XmppClient& client, double timeout = 10) {
  return waitFor([&] { return client.isOnline(); }, timeout);
}

}  // namespace nimbra::test
