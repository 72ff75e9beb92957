#pragma once
// Creates objects (screens, mostly) from a class name given at run time.
// Factories are registered with the base type they return; create<Base>()
// answers null for an unknown name or one registered under another base.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace platform {

class ClassRegistry {
 public:
  static ClassRegistry& shared();

  template <class Base>
  void registerFactory(const std::string& name, std::function<std::shared_ptr<Base>()> factory) {
    add(name, std::type_index(typeid(Base)),
        [f = std::move(factory)]() -> std::shared_ptr<void> { return f(); });
  }
  // Registers `T` (default-constructible, derived from Base) under `name`.
  template <class Base, class T>
  void registerClass(const std::string& name) {
    registerFactory<Base>(name, [] { return std::static_pointer_cast<Base>(std::make_shared<T>()); });
  }

  template <class Base>
  std::shared_ptr<Base> create(const std::string& name) const {
    return std::static_pointer_cast<Base>(createRaw(name, std::type_index(typeid(Base))));
  }
  // Untyped: whatever the factory made, or null.
  std::shared_ptr<void> createAny(const std::string& name) const;

  bool has(const std::string& name) const;
  std::vector<std::string> names() const;
  void unregister(const std::string& name);

 private:
  struct Entry {
    std::type_index base;
    std::function<std::shared_ptr<void>()> make;
  };
  void add(const std::string& name, std::type_index base, std::function<std::shared_ptr<void>()> make);
  std::shared_ptr<void> createRaw(const std::string& name, std::type_index base) const;

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

// Registers at start-up: static ClassRegistrar<Base, T> reg("LoginView");
template <class Base, class T>
struct ClassRegistrar {
  explicit ClassRegistrar(const std::string& name) { ClassRegistry::shared().registerClass<Base, T>(name); }
};

}  // namespace platform
