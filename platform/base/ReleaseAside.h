#pragma once
// Lets go of a large value on the background pool instead of the calling
// thread. Freeing is work that grows with what is freed: a conversation's
// 100,000 rows or an all-staff room's 100,000 records take a main-loop item
// of several frames to free, though nobody waits for it.
//
// The value is moved into a job of the global pool, which drops it; the
// caller keeps a moved-from (empty) value. Only for values that own what
// they hold (containers of strings and records): nothing of it may be
// shared with the main thread's state.
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/base/RunLoop.h"

namespace platform {

template <typename T>
void releaseAside(T&& value) {
  static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
  auto held = std::make_shared<std::decay_t<T>>(std::move(value));
  dispatchGlobal([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace platform
