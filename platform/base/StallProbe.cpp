/*
 * Times nested stretches of work on a thread and reports those that run past a bound in
 * milliseconds. A Scope links itself into a per-thread chain when built; its destructor unlinks
 * it, measures the elapsed time and either reports it or tells the enclosing scope that an inner
 * one already did. The bound is atomic, while one mutex guards the sink and the clock for all
 * threads.
 */
#include "platform/base/StallProbe.h"

#include <cxxabi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform::stallprobe {

namespace {

std::mutex gMutex;
Sink gSink;
std::function<double()> gClock;

std::atomic<double>& bound() {
  static std::atomic<double> ms = [] {
    const char* text = std::getenv("NIMBRA_STALL_PROBE");
    const double value = text ? std::strtod(text, nullptr) : 0;
    return value > 0 ? value : 0.0;
  }();
  return ms;
}

double now() {
  {
    std::lock_guard lock(gMutex);
    // A replaced clock runs with gMutex held, so it must not call setSink or setClockForTesting:
    // the mutex is not recursive.
    if (gClock) return gClock();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void report(const Stall& stall) {
  Sink sink;
  {
    // The sink is copied out and called after the lock is released, so it may itself call setSink
    // without deadlock.
    std::lock_guard lock(gMutex);
    sink = gSink;
  }
  if (sink) {
    sink(stall);
    return;
  }
  std::fprintf(stderr, "nimbra: stall %.1f ms (%s) %s\n", stall.ms, stall.kind.c_str(), stall.label.c_str());
}

// The scope being timed on this thread, innermost first.
thread_local Scope* tInnermost = nullptr;

}  // namespace

double boundMs() { return bound().load(std::memory_order_relaxed); }

void setBoundMs(double ms) { bound().store(ms > 0 ? ms : 0.0, std::memory_order_relaxed); }

void setSink(Sink sink) {
  std::lock_guard lock(gMutex);
  gSink = std::move(sink);
}

void setClockForTesting(std::function<double()> clock) {
  std::lock_guard lock(gMutex);
  gClock = std::move(clock);
}

std::string describe(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string text = status == 0 && name ? name.get() : type.name();
  // A closure's name starts with the function it was written in; what a
  // template around it adds (its arguments, the reply it carries) is kept,
  // up to a long line.
  constexpr size_t kLongest = 400;
  if (text.size() > kLongest) text = text.substr(0, kLongest) + "…";
  return text;
}

Scope::Scope(const char* kind, const std::type_info& origin) : kind_(kind), origin_(&origin) { begin(); }

Scope::Scope(const char* kind, std::function<std::string()> label) : kind_(kind), label_(std::move(label)) { begin(); }

void Scope::begin() {
  if (boundMs() <= 0) return;
  active_ = true;
  outer_ = tInnermost;
  tInnermost = this;
  start_ = now();
}

Scope::~Scope() {
  if (!active_) return;
  tInnermost = outer_;
  const double ms = (now() - start_) * 1000;
  const double limit = boundMs();
  // With a bound of 20, a 30 ms timer inside a 35 ms item is reported alone; the item stays silent
  // and passes the mark outward.
  if (innerReported_ || limit <= 0 || ms <= limit) {
    if (innerReported_ && outer_) outer_->innerReported_ = true;
    return;
  }
  if (outer_) outer_->innerReported_ = true;
  report(Stall{kind_, origin_ ? describe(*origin_) : label_ ? label_() : std::string("?"), ms});
}

}  // namespace platform::stallprobe
