/*
 * Hands named notifications to the observations that match their name and sender. Both kinds,
 * those held by a Subscription and those kept for an owner, sit in one Registrations list, which
 * post walks. The thread of the post and the observation's onMainThread flag decide whether a
 * handler runs inside post or is queued for the main thread.
 */
#include "platform/base/NotificationCenter.h"

#include "platform/base/RunLoop.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never deleted, so it can still be used while other statics are destroyed at exit.
  static NotificationCenter* center = [] {
    auto* c = new NotificationCenter();
    registerResetHook([c] { c->removeAll(); });
    return c;
  }();
  return *center;
}

Subscription NotificationCenter::observe(const std::string& name, Handler handler, const void* sender) {
  // Calling an empty std::function throws, so one is turned away here and not during a post.
  if (!handler) return {};
  return observations_.add({name, sender, std::move(handler)});
}

Subscription NotificationCenter::observeOnMainThread(const std::string& name, Handler handler,
                                                     const void* sender) {
  if (!handler) return {};
  return observations_.add({name, sender, std::move(handler), true});
}

void NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler,
                                     const void* sender) {
  if (!handler) return;
  observations_.addOwned(owner, {name, sender, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* owner) {
  observations_.removeOwnedIf([&](const void* o, const Observation&) { return o == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
  observations_.removeOwnedIf([&](const void* o, const Observation& e) { return o == owner && e.name == name; });
}

void NotificationCenter::post(const std::string& name, const void* sender, Value userInfo) {
  const Notification note{name, sender, std::move(userInfo)};
  const bool onMain = isMainThread();
  // For a post from a worker thread, a plain observer has run by the time post returns, while a
  // main-thread one may still be waiting, even if it was added first.
  observations_.deliver(
      [&](const Observation& e) { return e.name == name && (e.sender == nullptr || e.sender == sender); },
      [&](const Observation& e, Registrations<Observation>::Liveness live) {
        if (onMain || !e.onMainThread) {
          e.handler(note);
          return;
        }
        // Asked again on the main thread: an observation ended there in
        // the meantime is not called.
        dispatchMain([live = std::move(live), handler = e.handler, note] {
          if (live()) handler(note);
        });
      });
}

// Queues even when called on the main thread. Observers are matched when the queued post runs, so
// one added in between is reached. The center must still exist by then.
void NotificationCenter::postOnMain(const std::string& name, const void* sender, Value userInfo) {
  dispatchMain([this, name, sender, info = std::move(userInfo)]() mutable { post(name, sender, std::move(info)); });
}

// Counts by name alone, so observations limited to one sender are included.
size_t NotificationCenter::observerCount(const std::string& name) const {
  return observations_.count([&](const Observation& e) { return e.name == name; });
}

void NotificationCenter::removeAll() { observations_.clear(); }

}  // namespace platform
