/*
 * Wraps a notification center of its own so that handlers receive just a post's userInfo, and
 * asserts that posting happens on the main thread.
 */
#include "workflow/parts/ProcessChannel.h"

#include "platform/base/RunLoop.h"

namespace nimbra::workflow {

platform::Subscription ProcessChannel::observe(const std::string& name, Handler handler) {
  return center_.observe(name, [handler = std::move(handler)](const platform::Notification& n) { handler(n.userInfo); });
}

void ProcessChannel::post(const std::string& name, platform::Value userInfo) {
  platform::assertMainThread("ProcessChannel::post");
  center_.post(name, this, std::move(userInfo));
}

}  // namespace nimbra::workflow
