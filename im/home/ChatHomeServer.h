#pragma once
// The chat home's calls to the OA server, one function per call, each
// ending once (on the main thread) with a Result: the value, or the
// failure with the reason in the words the user reads (core/FailureWords.h).
//
//   probe   GET  client.do (no fields, no session key): does the OA server
//                answer at all? Asked by the reconnect from the offline
//                title, whose wait ends a little after no answer came.
//
// Requests carry the screens' request settings (Accept-Language, the
// configured time-out, the certificate policy) and go through ServerCall on
// the session's request queue, so a logout cancels them. Calls still
// out when the object goes are cancelled and end with nothing.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/ServerCall.h"
#include "platform/base/Result.h"

namespace nimbra::im {

class ChatHomeServer {
 public:
  using Done = std::function<void(platform::Result<void>)>;

  ChatHomeServer() = default;
  ~ChatHomeServer();
  ChatHomeServer(const ChatHomeServer&) = delete;
  ChatHomeServer& operator=(const ChatHomeServer&) = delete;

  // The probe as it goes out.
  static ServerRequest probeRequest();
  // Succeeds when the server answered with a reply; otherwise the reason
  // (nobody at the address, no answer in time, the server's own words, a
  // reply cut short). The probe names no session, so an expired one is
  // not renewed for it: "005" is a failure like any refusal. Returns the
  // call's id.
  uint64_t probe(Done done);

  // Cancels every call still out; their completions do not run.
  void cancel();
  // Calls not yet ended.
  size_t pending() const { return calls_->size(); }

 private:
  // The calls out, each with the flag its completion reads: cleared by a
  // cancel. Shared with the completions, which may run after this object
  // is gone.
  using Calls = std::map<uint64_t, std::shared_ptr<bool>>;
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

// The reply as the chat home reads it: success, or the reason in words.
platform::Result<void> readProbeReply(const ServerReply& reply);

}  // namespace nimbra::im
