#pragma once
// Where the core and every subsystem find the implementations of the
// interfaces that later subsystems (and the shell) provide.
//
// One slot per interface type: the application fills the slots once at
// start (app/Wiring.cpp, wireServices()), the test fixtures call the same
// function, and one reset() empties every slot (the tests' reset hooks run
// it between cases). An empty slot means the feature is absent: callers get
// null and leave the feature out, nothing stands in for it.
//
// Slots are set on the main thread at start; they may be read from any
// thread (directory queries run on background queues), hence the lock
// inside.
#include <memory>
#include <type_traits>
#include <typeindex>

namespace nimbra::services {

class Registry {
 public:
  Registry() = delete;

  // Fills (or, with null, empties) the slot of interface T.
  template <typename T>
  static void set(std::shared_ptr<T> service) {
    static_assert(std::is_class_v<T>, "a slot is keyed by an interface type");
    store(typeid(T), std::static_pointer_cast<void>(std::move(service)));
  }

  // The implementation of T, or null when none is registered.
  template <typename T>
  static std::shared_ptr<T> get() {
    static_assert(std::is_class_v<T>, "a slot is keyed by an interface type");
    return std::static_pointer_cast<T>(load(typeid(T)));
  }

  // Empties every slot.
  static void reset();

 private:
  static void store(std::type_index type, std::shared_ptr<void> service);
  static std::shared_ptr<void> load(std::type_index type);
};

}  // namespace nimbra::services
