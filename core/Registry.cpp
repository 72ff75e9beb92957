#include "core/Registry.h"

#include <mutex>
#include <unordered_map>

#include "platform/base/RunLoop.h"

namespace nimbra::services {

namespace {

struct Slots {
  std::mutex mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services;
};

// Made once and never destroyed: services may still be asked for by
// background work while the process exits.
Slots& slots() {
  static Slots* s = [] {
    auto* made = new Slots;
    // Every test case starts with nothing registered.
    platform::registerResetHook([] { Registry::reset(); });
    return made;
  }();
  return *s;
}

}  // namespace

void Registry::store(std::type_index type, std::shared_ptr<void> service) {
  Slots& s = slots();
  std::shared_ptr<void> old;  // released outside the lock
  std::lock_guard<std::mutex> lock(s.mutex);
  auto& slot = s.services[type];
  old = std::move(slot);
  slot = std::move(service);
}

std::shared_ptr<void> Registry::load(std::type_index type) {
  Slots& s = slots();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.services.find(type);
  return found == s.services.end() ? nullptr : found->second;
}

void Registry::reset() {
  Slots& s = slots();
  std::unordered_map<std::type_index, std::shared_ptr<void>> old;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old.swap(s.services);
  }
  // The services are destroyed here, outside the lock: one may ask the
  // registry for another while it goes.
}

}  // namespace nimbra::services
