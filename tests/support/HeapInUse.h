#pragma once
// What the process's allocator holds for its callers, for tests that bound
// what a piece of work keeps.
#include <malloc.h>

namespace nimbra::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kHeapIsMeasurable = false;  // the sanitizers keep their own heap
#else
inline constexpr bool kHeapIsMeasurable = true;
#endif

// Bytes in use, every thread's.
inline long long heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

}  // namespace nimbra::test
