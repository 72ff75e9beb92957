#include "platform/base/NotificationCenter.h"

#include <algorithm>

#include "platform/base/RunLoop.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = [] {
    auto* c = new NotificationCenter();
    registerResetHook([c] { c->removeAll(); });
    return c;
  }();
  return *center;
}

uint64_t NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler,
                                         const void* sender) {
  std::lock_guard lock(mutex_);
  uint64_t token = nextToken_++;
  entries_.push_back({token, owner, name, sender, std::make_shared<Handler>(std::move(handler))});
  return token;
}

void NotificationCenter::removeObserver(uint64_t token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void* owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::post(const std::string& name, const void* sender, Value userInfo) {
  // Collect first: an observer may add or remove observers while handling.
  std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_)
      if (e.name == name && (e.sender == nullptr || e.sender == sender)) targets.emplace_back(e.token, e.handler);
  }
  Notification note{name, sender, std::move(userInfo)};
  for (auto& [token, handler] : targets) {
    bool stillThere;
    {
      std::lock_guard lock(mutex_);
      stillThere = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; });
    }
    if (stillThere) (*handler)(note);
  }
}

void NotificationCenter::postOnMain(const std::string& name, const void* sender, Value userInfo) {
  dispatchMain([this, name, sender, info = std::move(userInfo)]() mutable { post(name, sender, std::move(info)); });
}

size_t NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

void NotificationCenter::removeAll() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace platform
