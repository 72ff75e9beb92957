/*
 * Maps names to factories under one mutex; lookups copy the factory out, so a concurrent
 * unregister() cannot destroy it while it runs.
 */
#include "platform/base/ClassRegistry.h"

namespace platform {

ClassRegistry& ClassRegistry::shared() {
  // Made on first use, so static registrars may run in any order; never deleted, so code running
  // at exit can still use it.
  static ClassRegistry* registry = new ClassRegistry;
  return *registry;
}

void ClassRegistry::add(const std::string& name, std::type_index base,
                        std::function<std::shared_ptr<void>()> make) {
  std::lock_guard lock(mutex_);
  // A repeated name replaces both the base and the factory.
  entries_.insert_or_assign(name, Entry{base, std::move(make)});
}

std::shared_ptr<void> ClassRegistry::createRaw(const std::string& name, std::type_index base) const {
  std::function<std::shared_ptr<void>()> make;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    // The base must match exactly, since create() casts the void pointer straight back to Base.
    if (it == entries_.end() || it->second.base != base) return nullptr;
    make = it->second.make;
  }
  // Outside the lock: a constructor may itself create registered objects.
  return make ? make() : nullptr;
}

std::shared_ptr<void> ClassRegistry::createAny(const std::string& name) const {
  std::function<std::shared_ptr<void>()> make;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return nullptr;
    make = it->second.make;
  }
  // The result points to the registered base, so callers must cast it to that type first.
  return make ? make() : nullptr;
}

bool ClassRegistry::has(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return entries_.count(name) > 0;
}

std::vector<std::string> ClassRegistry::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

void ClassRegistry::unregister(const std::string& name) {
  std::lock_guard lock(mutex_);
  entries_.erase(name);
}

}  // namespace platform
