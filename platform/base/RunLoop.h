#pragma once
// The main run loop, the clock every part of the client reads, timers,
// delayed calls and the background queues.
//
// All time comes from Clock. Under the virtual clock nothing moves until a
// test calls advance(); due timers and delayed calls then fire in time order
// with queued main-queue work drained after each, so no test sleeps.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

class Clock {
 public:
  // Seconds since 1970-01-01 UTC, real or virtual.
  static double now();
  static bool isVirtual();
  // Switches to a virtual clock standing at `start` (seconds since 1970).
  static void useVirtual(double start);
  static void useReal();
  // Virtual clock only: moves time forward by `seconds`, firing everything
  // due on the way in order and draining the main queue after each.
  static void advance(double seconds);
};

// A time that never comes; a timer whose fire date is this stays idle.
inline constexpr double kDistantFuture = std::numeric_limits<double>::infinity();

class MainLoop {
 public:
  static MainLoop& shared();

  // The calling thread becomes the main thread.
  void bindToCurrentThread();
  bool isMainThread() const;

  // Queues work for the main thread (any thread may call this).
  void post(std::function<void()> work);
  // Runs `work` on the main thread once the clock reaches `when`
  // (absolute seconds). Returns an id for cancel().
  uint64_t schedule(double when, std::function<void()> work);
  void cancel(uint64_t id);

  // Runs queued main work, and scheduled work already due, until none is
  // left. Returns how many items ran.
  size_t drainMain();
  // The same, but returns once `seconds` of real time have passed with work
  // still left (after the item running then): a host that turns this loop
  // inside its own gives its other sources (a signal, the window's events)
  // their turn while work keeps coming. Returns how many items ran.
  size_t drainMainFor(double seconds);
  // Pumps the loop until `done` answers true or `timeout` real seconds
  // pass; waits for work from other threads in between. Returns done().
  bool runUntil(const std::function<bool()>& done, double timeout = 10.0);
  // Runs until stop() (real clock: waits for the next timer). stop(), from
  // any thread, ends the run after the item running then, however much
  // work is still queued: what is left stays queued.
  void run();
  void stop();
  // Drops all queued and scheduled work (tests call this between cases).
  void reset();

  // Virtual clock support: fires scheduled work up to `target` in order.
  void advanceTo(double target);
  // Earliest scheduled time, or kDistantFuture.
  double nextScheduledTime() const;
  // Whether work is queued to run at the next turn (not counting
  // scheduled work).
  bool hasQueuedWork() const;

  // A host that runs this loop inside another event loop (the desktop's)
  // is told through `hook` whenever work is queued or scheduled, from
  // whichever thread did it, so it can wake and look again instead of
  // polling. The hook must be cheap and thread-safe; null removes it.
  using WakeHook = void (*)();
  void setWakeHook(WakeHook hook);

 private:
  MainLoop();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

bool isMainThread();
void dispatchMain(std::function<void()> work);
// Runs `work` on the main thread `seconds` from now.
uint64_t dispatchAfter(double seconds, std::function<void()> work);
void cancelDispatch(uint64_t id);
// Runs `work` on the global pool of background threads.
void dispatchGlobal(std::function<void()> work);
// Blocks (with a real time-out) until every global-pool job has finished;
// for tests.
bool waitGlobalIdle(double timeout = 10.0);

// How the thread of a queue is scheduled: Background runs at the least
// priority, for work nobody waits on (syncs, caches built ahead).
enum class QueuePriority { Normal, Background };

// A named queue that runs its jobs one at a time, in order, on its own
// thread (named after the queue).
class SerialQueue {
 public:
  explicit SerialQueue(std::string name, QueuePriority priority = QueuePriority::Normal);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& name() const;
  void async(std::function<void()> work);
  // Runs `work` on the queue and waits for it. Never call from the queue itself.
  void sync(const std::function<void()>& work);
  bool isCurrent() const;
  // Waits until every job queued so far has run.
  bool waitIdle(double timeout = 10.0);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// A repeating or one-shot timer on the main loop. The loop keeps a
// scheduled timer alive until it is invalidated (or, for a one-shot, fired).
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Action = std::function<void(Timer&)>;
  static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Action action);
  ~Timer();

  void invalidate();
  bool isValid() const { return valid_; }
  // Moves the next firing; kDistantFuture pauses the timer, Clock::now()
  // makes it fire at the next turn of the loop.
  void setFireDate(double when);
  double fireDate() const { return fireDate_; }
  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }
  // Runs the action now without changing the schedule (a one-shot is then
  // invalidated).
  void fire();

 private:
  Timer(double interval, bool repeats, Action action);
  void arm();
  void onDue();

  double interval_;
  bool repeats_;
  Action action_;
  double fireDate_ = kDistantFuture;
  bool valid_ = true;
  uint64_t scheduledId_ = 0;
};

// Hooks that shared objects register so tests can start each case afresh.
void registerResetHook(std::function<void()> hook);
void runResetHooks();

// ---------------------------------------------------------------------------
// One thread owns the state: background work and its reply
// ---------------------------------------------------------------------------

// Stops the process with a message when called off the main thread, in
// builds with checks (no NDEBUG) and whenever NIMBRA_THREAD_CHECKS=1 is set in
// the environment. What screens, delegates and shared objects call starts
// with it.
void assertMainThread(const char* where = nullptr);

template <typename T>
class WeakPtrFactory;

// A pointer that reads as null once its factory's owner is gone. Read it on
// the main thread only: the owner dies there, so the check cannot race.
template <typename T>
class WeakPtr {
 public:
  WeakPtr() = default;
  T* get() const {
    assertMainThread("WeakPtr::get");
    return alive_ && *alive_ ? owner_ : nullptr;
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  friend class WeakPtrFactory<T>;
  WeakPtr(T* owner, std::shared_ptr<const bool> alive) : owner_(owner), alive_(std::move(alive)) {}
  T* owner_ = nullptr;
  std::shared_ptr<const bool> alive_;
};

// Held as the owner's last member (so it is destroyed first): hands out
// weak pointers that go null when the owner is destroyed or calls
// invalidateWeakPtrs(). Replaces hand-made "alive" flags.
template <typename T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* owner) : owner_(owner), alive_(std::make_shared<bool>(true)) {}
  ~WeakPtrFactory() { *alive_ = false; }
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> weak() const { return WeakPtr<T>(owner_, alive_); }
  // Every pointer handed out so far goes null; new ones work again.
  void invalidateWeakPtrs() {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
  }
  bool hasWeakPtrs() const { return alive_.use_count() > 1; }

 private:
  T* owner_;
  std::shared_ptr<bool> alive_;
};

// Where background work runs: a serial queue of the caller's, or the
// global pool (nullptr).
namespace detail {
inline void runOn(SerialQueue* queue, std::function<void()> job) {
  if (queue) queue->async(std::move(job));
  else dispatchGlobal(std::move(job));
}
}  // namespace detail

// Runs `work` on `queue` (the global pool when null) and then `reply` with
// its result on the main thread. `work` must take its inputs by value:
// it may not touch the caller's state. A `work` returning void gives a
// `reply` without arguments.
template <typename Work, typename Reply>
void postTaskAndReply(SerialQueue* queue, Work work, Reply reply) {
  using R = std::invoke_result_t<Work&>;
  detail::runOn(queue, [work = std::move(work), reply = std::move(reply)]() mutable {
    if constexpr (std::is_void_v<R>) {
      work();
      dispatchMain([reply = std::move(reply)]() mutable { reply(); });
    } else {
      auto result = std::make_shared<R>(work());
      dispatchMain([reply = std::move(reply), result]() mutable { reply(std::move(*result)); });
    }
  });
}

// As above, with the reply going to `owner`: it is dropped when the owner
// is gone by the time the work ends. `reply` is called as reply(owner, result).
template <typename T, typename Work, typename Reply>
void postTaskAndReply(SerialQueue* queue, WeakPtr<T> owner, Work work, Reply reply) {
  using R = std::invoke_result_t<Work&>;
  if constexpr (std::is_void_v<R>) {
    postTaskAndReply(queue, std::move(work),
                     [owner, reply = std::move(reply)]() mutable {
                       if (T* self = owner.get()) reply(*self);
                     });
  } else {
    postTaskAndReply(queue, std::move(work),
                     [owner, reply = std::move(reply)](R result) mutable {
                       if (T* self = owner.get()) reply(*self, std::move(result));
                     });
  }
}

}  // namespace platform
