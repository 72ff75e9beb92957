#pragma once
// Named notifications between screens of different subsystems. Delivery is
// synchronous, on the posting thread, in the order observers were added.
// An observer that needs the main thread (a screen: its views and state
// live there) says so once, when it observes: a post from the main thread
// reaches it at once like any other, a post from another thread reaches it
// on the main thread at the loop's next turn, and not at all when its
// observation ended in between.
//
// Observing returns a Subscription: the observer keeps it (a screen, as a
// member) and the observation ends when it does. An observation ended
// before a post, or during one by an earlier observer of the same post, is
// not called.
#include <functional>
#include <string>

#include "platform/base/Registrations.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"

namespace platform {

struct Notification {
  std::string name;
  const void* sender = nullptr;  // the posting object, or null
  Value userInfo;                // null when the notification has none
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // Observes `name` until the returned subscription ends; with `sender`
  // set, only posts from that sender arrive.
  Subscription observe(const std::string& name, Handler handler, const void* sender = nullptr);
  // The same, delivered on the main thread (see above).
  Subscription observeOnMainThread(const std::string& name, Handler handler, const void* sender = nullptr);

  // The calls the product makes by name: an observation kept on behalf of
  // `owner` until removeObserver(owner). The owner must remove it before it
  // goes, as nothing else ends it; new code observes with observe().
  void addObserver(const void* owner, const std::string& name, Handler handler,
                   const void* sender = nullptr);
  // Ends every observation added for `owner` (or only those for `name`).
  // Observations held by subscriptions are never reached through an address.
  void removeObserver(const void* owner);
  void removeObserver(const void* owner, const std::string& name);

  void post(const std::string& name, const void* sender = nullptr, Value userInfo = nullptr);
  // Posts on the main thread at its next turn.
  void postOnMain(const std::string& name, const void* sender = nullptr, Value userInfo = nullptr);

  size_t observerCount(const std::string& name) const;
  void removeAll();

 private:
  struct Observation {
    std::string name;
    const void* sender;
    Handler handler;
    bool onMainThread = false;
  };
  Registrations<Observation> observations_;
};

}  // namespace platform
