#pragma once
// The reconnect the chat home starts from its offline title, without
// views: the chat host taken again from the cached server configuration
// when none is in use, the chat session started again, and the probe of
// the OA server (ChatHomeServer) that ends the title's wait a little after
// it failed. A session that comes online ends the wait too (the title then
// says so); a probe that is answered leaves it to the session.
//
// Owns its server object, its call and its timer: a reconnect started
// again replaces the one before, and nothing of it runs once this object
// is gone. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "im/home/ChatHomeServer.h"

namespace nimbra::services {
class ChatEngine;
}

namespace nimbra::im {

class ChatHomeReconnect {
 public:
  // The wait stays this long after the probe failed.
  static constexpr double kProbeGrace = 3.0;

  ChatHomeReconnect() = default;
  ~ChatHomeReconnect();
  ChatHomeReconnect(const ChatHomeReconnect&) = delete;
  ChatHomeReconnect& operator=(const ChatHomeReconnect&) = delete;

  // Starts again through `engine` (its loginMessgeServicer); `waitEnded`
  // runs once, kProbeGrace after the probe failed.
  void start(services::ChatEngine& engine, std::function<void()> waitEnded);
  // Whether a probe is out or its grace runs.
  bool waiting() const { return server_.pending() > 0 || graceTimer_ != 0; }
  // Why the last probe failed, in words ("" while none did).
  const std::string& probeFailure() const { return probeFailure_; }
  ChatHomeServer& server() { return server_; }

 private:
  void stop();

  ChatHomeServer server_;
  uint64_t graceTimer_ = 0;
  std::string probeFailure_;
};

}  // namespace nimbra::im
