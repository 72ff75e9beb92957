/*
 * Interposes fsync and fdatasync: each call first passes note(), which stores a backtrace if a
 * counter is alive and the caller is the main thread, then holdIfAsked(), which blocks other
 * threads while a hold is on, and last the real function. The test objects carry no state of their
 * own; they switch and read the globals here, each group under its own mutex.
 */
#include "tests/support/FsyncCounter.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"

namespace {

std::atomic<int> gCounting{0};
std::mutex gWhereMutex;
std::vector<std::string> gWhere;  // a backtrace per flush

// The next definition in the search order (the C library's, or a
// sanitizer's that passes the call on).
template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// Held flushes (HeldFsyncs).
std::mutex gHoldMutex;
std::condition_variable gHoldChanged;
bool gHolding = false;
int gWaiting = 0;

void holdIfAsked() {
  // The main thread is never held, since a test that calls release() from it would otherwise wait
  // for itself.
  if (platform::isMainThread()) return;
  std::unique_lock lock(gHoldMutex);
  if (!gHolding) return;
  ++gWaiting;
  gHoldChanged.notify_all();
  // The wait gives up gHoldMutex, so waiting() and release() can still take it.
  gHoldChanged.wait(lock, [] { return !gHolding; });
  --gWaiting;
}

void note() {
  if (gCounting.load() == 0 || !platform::isMainThread()) return;
  void* frames[16];
  const int depth = ::backtrace(frames, 16);
  // The names come in one malloc'd block, so a single free releases them all.
  std::unique_ptr<char*, void (*)(void*)> names(::backtrace_symbols(frames, depth), ::free);
  std::string trace = "--- a flush on the main thread:\n";
  // Starts at 1 to skip this function's own frame: a depth of 3 prints frames 1 and 2. Without
  // names the trace keeps only its heading but still counts.
  for (int i = 1; names && i < depth; ++i) trace += std::string("  ") + names.get()[i] + "\n";
  std::lock_guard lock(gWhereMutex);
  gWhere.push_back(std::move(trace));
}

}  // namespace

// The program's own fsync and fdatasync come first in the search order, for
// its libraries too.
extern "C" int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  note();
  holdIfAsked();
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  note();
  holdIfAsked();
  return real(fd);
}

namespace nimbra::test {

MainThreadFsyncs::MainThreadFsyncs() {
  {
    std::lock_guard lock(gWhereMutex);
    // Clearing is global: a second counter also resets the count of one still alive.
    gWhere.clear();
  }
  ++gCounting;
}

MainThreadFsyncs::~MainThreadFsyncs() { --gCounting; }

int MainThreadFsyncs::count() const {
  std::lock_guard lock(gWhereMutex);
  return static_cast<int>(gWhere.size());
}

HeldFsyncs::HeldFsyncs() {
  std::lock_guard lock(gHoldMutex);
  gHolding = true;
}

HeldFsyncs::~HeldFsyncs() { release(); }

int HeldFsyncs::waiting() const {
  std::lock_guard lock(gHoldMutex);
  return gWaiting;
}

void HeldFsyncs::release() {
  std::lock_guard lock(gHoldMutex);
  gHolding = false;
  gHoldChanged.notify_all();
}

bool HeldFsyncs::waitReleased(double seconds) const {
  std::unique_lock lock(gHoldMutex);
  return gHoldChanged.wait_for(lock, std::chrono::duration<double>(seconds), [] { return !gHolding; });
}

std::string MainThreadFsyncs::where() const {
  std::lock_guard lock(gWhereMutex);
  std::string all;
  for (const auto& trace : gWhere) all += trace;
  return all;
}

}  // namespace nimbra::test
