#pragma once
// The list behind every "call me when…" registration: notification
// observers, control targets, gesture targets.
//
// Each registration is a slot of its own with a live flag. Adding one
// returns a Subscription that ends it; delivery works on a snapshot of the
// slots and checks each one's flag right before calling it, so a
// registration ended before or during a delivery (even by an earlier
// handler of the same delivery) is never called afterwards. The
// subscription holds only weak references: it may outlive the list (a
// screen's member outliving a button) and ends nothing then.
//
// Registrations made through an owner address (the adapters for the calls
// the product names, addObserver(owner, …) / removeObserver(owner)) carry
// that address only so that the owner can remove them; a subscription's
// registration has no owner and no address can reach it.
//
// The "never called after it ended" promise holds on the thread that
// delivers (the main thread for everything on screen); a handler already
// running on another thread when its subscription ends finishes its call.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Subscription.h"

namespace platform {

template <typename Payload>
class Registrations {
  struct Slot;

 public:
  // Tells whether one registration is still live. A delivery hands it to
  // its call, which may keep it (and ask it later, on another thread) when
  // the call is to finish elsewhere. Holding it keeps the payload alive.
  class Liveness {
   public:
    bool operator()() const { return slot_ && slot_->alive; }

   private:
    friend class Registrations;
    explicit Liveness(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    std::shared_ptr<Slot> slot_;
  };

  Registrations() : state_(std::make_shared<State>()) {}
  ~Registrations() { clear(); }
  Registrations(const Registrations&) = delete;
  Registrations& operator=(const Registrations&) = delete;

  // A registration that lasts until the returned subscription ends.
  Subscription add(Payload payload) {
    auto slot = insert(false, nullptr, std::move(payload));
    std::weak_ptr<State> state = state_;
    std::weak_ptr<Slot> weakSlot = slot;
    return Subscription([state, weakSlot] {
      // Declared before the lock: the handler it holds (and whatever that
      // captured) is released only after the lock is.
      auto s = weakSlot.lock();
      if (!s) return;
      if (auto st = state.lock()) {
        std::lock_guard lock(st->mutex);
        end(*st, s);
      } else {
        s->alive = false;
      }
    });
  }

  // A registration kept until its owner removes it (removeIf). `owner` may
  // be null: the registration then belongs to the list itself.
  void addOwned(const void* owner, Payload payload) { insert(true, owner, std::move(payload)); }

  // Ends the owner-keyed registrations for which `match(owner, payload)`
  // holds. `match` may change the payload instead and answer false (a
  // control dropping some events of a target). Registrations made with
  // add() are never touched: only their subscription ends them.
  template <typename Match>
  void removeOwnedIf(Match match) {
    std::vector<std::shared_ptr<Slot>> ended;  // released after the lock
    std::lock_guard lock(state_->mutex);
    auto& slots = state_->slots;
    for (auto& slot : slots)
      if (slot->owned && match(slot->owner, slot->payload)) slot->alive = false;
    for (auto& slot : slots)
      if (!slot->alive) ended.push_back(slot);
    std::erase_if(slots, [](const std::shared_ptr<Slot>& s) { return !s->alive; });
  }

  // Calls `call(payload)` (or `call(payload, liveness)`) for every live
  // registration for which `filter(payload)` holds, in the order they were
  // added. Both are checked again right before each call, so a
  // registration ended or changed by an earlier call is skipped. `call`
  // runs without the list's lock and may add or end registrations.
  template <typename Filter, typename Call>
  void deliver(Filter filter, Call call) const {
    std::vector<std::shared_ptr<Slot>> snapshot;
    {
      std::lock_guard lock(state_->mutex);
      for (const auto& slot : state_->slots)
        if (slot->alive && filter(std::as_const(slot->payload))) snapshot.push_back(slot);
    }
    for (const auto& slot : snapshot) {
      {
        std::lock_guard lock(state_->mutex);
        if (!slot->alive || !filter(std::as_const(slot->payload))) continue;
      }
      if constexpr (std::is_invocable_v<Call&, const Payload&, Liveness>) {
        call(std::as_const(slot->payload), Liveness(slot));
      } else {
        call(std::as_const(slot->payload));
      }
    }
  }

  template <typename Filter>
  size_t count(Filter filter) const {
    std::lock_guard lock(state_->mutex);
    size_t n = 0;
    for (const auto& slot : state_->slots)
      if (slot->alive && filter(std::as_const(slot->payload))) ++n;
    return n;
  }

  // Ends every registration; their subscriptions end nothing afterwards.
  void clear() {
    std::vector<std::shared_ptr<Slot>> ended;  // released after the lock
    std::lock_guard lock(state_->mutex);
    for (auto& slot : state_->slots) slot->alive = false;
    ended.swap(state_->slots);
  }

 private:
  struct Slot {
    Slot(bool owned, const void* owner, Payload payload)
        : owned(owned), owner(owner), payload(std::move(payload)) {}
    std::atomic<bool> alive{true};
    const bool owned;
    const void* const owner;
    Payload payload;
  };
  struct State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots;
  };

  std::shared_ptr<Slot> insert(bool owned, const void* owner, Payload payload) {
    auto slot = std::make_shared<Slot>(owned, owner, std::move(payload));
    std::lock_guard lock(state_->mutex);
    state_->slots.push_back(slot);
    return slot;
  }
  static void end(State& state, const std::shared_ptr<Slot>& slot) {
    slot->alive = false;
    std::erase(state.slots, slot);
  }

  std::shared_ptr<State> state_;
};

}  // namespace platform
