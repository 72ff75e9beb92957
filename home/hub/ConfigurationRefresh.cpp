#include "home/hub/ConfigurationRefresh.h"

#include <algorithm>
#include <utility>

#include "core/Session.h"

namespace nimbra::hub {

using platform::Result;

ConfigurationRefresh::~ConfigurationRefresh() {
  if (retry_) platform::MainLoop::shared().cancel(retry_);
}

void ConfigurationRefresh::load(std::function<void()> answered) {
  answered_ = std::move(answered);
  delay_ = 0;
  fetch();
}

void ConfigurationRefresh::fetch() {
  auto weak = weakFactory_.weak();
  (void)server_.loadConfiguration([weak](Result<ServerReply> reply) {
    ConfigurationRefresh* refresh = weak.get();
    if (!refresh) return;
    if (!reply) {
      // No reply (the network not up yet, the server restarting, a reply
      // cut short): asked again after a back-off, as the chat login and
      // the update check wait for it.
      const platform::Error& why = reply.error();
      if (why.is(platform::Error::Code::Network) || why.is(platform::Error::Code::TimedOut) ||
          why.is(platform::Error::Code::BadReply))
        refresh->scheduleRetry();
      return;
    }
    refresh->session_.analysisWithConfigReply(*reply);
    if (refresh->answered_) refresh->answered_();
  });
}

void ConfigurationRefresh::scheduleRetry() {
  delay_ = delay_ == 0 ? kFirstConfigurationRetry : std::min(delay_ * 2, kLongestConfigurationRetry);
  auto weak = weakFactory_.weak();
  retry_ = platform::MainLoop::shared().schedule(platform::Clock::now() + delay_, [weak] {
    ConfigurationRefresh* refresh = weak.get();
    if (!refresh) return;
    refresh->retry_ = 0;
    refresh->fetch();
  });
}

}  // namespace nimbra::hub
