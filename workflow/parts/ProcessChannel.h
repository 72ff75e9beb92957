#pragma once
// The notifications between one process screen, its tabs and its opinion
// panel ("showLoadingView", "downloadAnnex", "sendSpeech", …; the names are
// in WorkflowNotifications.h), on a channel the screen owns and hands to
// what it makes. A next-step screen over its parent has a channel of its
// own, so a post reaches the screen it was made for and no other, whoever
// else is open; nothing on the process-wide bus is heard here, and nothing
// posted here reaches the bus (what crosses subsystems, "refreshListByWeb"
// or "logout", is posted there).
//
// Delivery is synchronous, in the order observers were added; an
// observation is a Subscription held by its observer.
//
// Main thread only.
#include <functional>
#include <string>

#include "platform/base/NotificationCenter.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"

namespace nimbra::workflow {

class ProcessChannel {
 public:
  using Handler = std::function<void(const platform::Value& userInfo)>;

  ProcessChannel() = default;
  ProcessChannel(const ProcessChannel&) = delete;
  ProcessChannel& operator=(const ProcessChannel&) = delete;

  platform::Subscription observe(const std::string& name, Handler handler);
  void post(const std::string& name, platform::Value userInfo = nullptr);
  size_t observerCount(const std::string& name) const { return center_.observerCount(name); }

 private:
  platform::NotificationCenter center_;
};

}  // namespace nimbra::workflow
