#pragma once
// Named notifications between screens of different subsystems. Delivery is
// synchronous, on the posting thread, in the order observers were added.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

  // Observes `name` on behalf of `owner`; with `sender` set, only posts from
  // that sender arrive. Returns a token for removeObserver(token).
  uint64_t addObserver(const void* owner, const std::string& name, Handler handler,
                       const void* sender = nullptr);
  void removeObserver(uint64_t token);
  // Removes every observation of `owner` (or only those for `name`).
  void removeObserver(const void* owner);
  void removeObserver(const void* owner, const std::string& name);

  void post(const std::string& name, const void* sender = nullptr, Value userInfo = nullptr);
  // Posts on the main thread at its next turn.
  void postOnMain(const std::string& name, const void* sender = nullptr, Value userInfo = nullptr);

  size_t observerCount(const std::string& name) const;
  void removeAll();

 private:
  struct Entry {
    uint64_t token;
    const void* owner;
    std::string name;
    const void* sender;
    std::shared_ptr<Handler> handler;
  };
  mutable std::recursive_mutex mutex_;
  std::vector<Entry> entries_;
  uint64_t nextToken_ = 1;
};

}  // namespace platform
