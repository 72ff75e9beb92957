#pragma once
// A registration as an object: observing a notification, a control's target,
// a gesture's target or an image load. Destroying the subscription (or
// calling cancel()) ends the registration, so a screen keeps its
// subscriptions as members and they end with it. Nothing is keyed by an
// address: a new object at the address of a destroyed one can never receive
// what was meant for the old one.
#include <functional>
#include <utility>
#include <vector>

namespace platform {

class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Subscription() { cancel(); }

  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  // Ends the registration now; later calls do nothing.
  void cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// Several subscriptions that end together.
class SubscriptionSet {
 public:
  void add(Subscription subscription) { items_.push_back(std::move(subscription)); }
  SubscriptionSet& operator+=(Subscription subscription) {
    add(std::move(subscription));
    return *this;
  }
  void cancelAll() { items_.clear(); }
  size_t size() const { return items_.size(); }

 private:
  std::vector<Subscription> items_;
};

}  // namespace platform
