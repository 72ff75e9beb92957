#include "im/home/ChatHomeReconnect.h"

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Services.h"
#include "platform/base/RunLoop.h"

namespace nimbra::im {

ChatHomeReconnect::~ChatHomeReconnect() { stop(); }

void ChatHomeReconnect::stop() {
  server_.cancel();
  if (graceTimer_) platform::MainLoop::shared().cancel(graceTimer_);
  graceTimer_ = 0;
}

void ChatHomeReconnect::start(services::ChatEngine& engine, std::function<void()> waitEnded) {
  stop();
  probeFailure_.clear();
  // The chat host in use is set by a session set-up; without one, the
  // configuration the server last sent names it.
  auto& data = Session::current();
  if (data.config().orlithServer().empty()) {
    if (auto cache = NetAccess::sharedNetAccess().egoPrivateCache())
      if (auto config = cache->stringForKey(Session::kCacheServerConfig)) data.analysisWithConfigJsonString(*config);
  }
  engine.loginMessgeServicer();
  // Whether the OA server answers at all: when it does not, the wait ends
  // a little later and the title can be tapped again.
  server_.probe([this, waitEnded = std::move(waitEnded)](platform::Result<void> answered) {
    if (answered) return;
    probeFailure_ = answered.error().message();
    graceTimer_ = platform::MainLoop::shared().schedule(platform::Clock::now() + kProbeGrace, [this, waitEnded] {
      graceTimer_ = 0;
      waitEnded();
    });
  });
}

}  // namespace nimbra::im
