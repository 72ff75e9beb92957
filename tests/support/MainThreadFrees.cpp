/*
 * Replaces the global allocation operators with ones over malloc and free, so that frees can be
 * counted. The delete operators end in release(), which passes the block to noteFree() before
 * freeing it. A MainThreadFrees object only switches the counting on and off; the figures live in
 * the three globals, so just one may exist at a time.
 */
#include "tests/support/MainThreadFrees.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gFrees{0};
std::atomic<std::thread::id> gMain;

void noteFree(void* block) {
  // Deleting null frees nothing and is not counted. The relaxed add is enough because only the one
  // thread gets this far.
  if (block && gCounting.load(std::memory_order_acquire) && std::this_thread::get_id() == gMain.load())
    gFrees.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  // malloc(0) may return null, which would look like a lack of memory, so an empty request asks
  // for one byte.
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
  // The size is rounded up: 20 bytes at alignment 16 become 32, and 0 bytes become 16 through the
  // max.
  const auto a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment.
  if (void* block = std::aligned_alloc(a, std::max(a, (size + a - 1) / a * a))) return block;
  throw std::bad_alloc();
}

void release(void* block) noexcept {
  noteFree(block);
  std::free(block);
}

}  // namespace

namespace nimbra::test {

MainThreadFrees::MainThreadFrees() {
  // "Main" is whichever thread constructs the counter. The switch goes on last, so a thread that
  // sees it on also sees this id and the zeroed count.
  gMain = std::this_thread::get_id();
  gFrees = 0;
  gCounting = true;
}

MainThreadFrees::~MainThreadFrees() { gCounting = false; }

std::size_t MainThreadFrees::count() const { return gFrees.load(); }

}  // namespace nimbra::test

// The program's own operators come first, for its libraries too.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms report a lack of memory as null, so they skip allocate(), which throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
// allocateAligned() throws, and an exception leaving a noexcept function would end the program; it
// is turned into null here.
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, align);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, align);
  } catch (...) {
    return nullptr;
  }
}
// The forms of delete are replaced together with those of new, because a block from malloc or
// aligned_alloc must go back through free. free needs neither size nor alignment, so those
// arguments are ignored.
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
