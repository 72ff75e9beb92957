#include "platform/base/RunLoop.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/base/BackgroundWork.h"
#include "platform/base/StallProbe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

std::mutex gClockMutex;
bool gVirtual = false;
double gVirtualNow = 0;

double realNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

double Clock::now() {
  std::lock_guard lock(gClockMutex);
  return gVirtual ? gVirtualNow : realNow();
}

bool Clock::isVirtual() {
  std::lock_guard lock(gClockMutex);
  return gVirtual;
}

void Clock::useVirtual(double start) {
  std::lock_guard lock(gClockMutex);
  gVirtual = true;
  gVirtualNow = start;
}

void Clock::useReal() {
  std::lock_guard lock(gClockMutex);
  gVirtual = false;
}

static void setVirtualNow(double t) {
  std::lock_guard lock(gClockMutex);
  if (t > gVirtualNow) gVirtualNow = t;
}

void Clock::advance(double seconds) {
  if (!isVirtual()) return;
  MainLoop::shared().advanceTo(now() + seconds);
}

// ---------------------------------------------------------------------------

struct MainLoop::Impl {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  // Ordered by (time, sequence) so equal times fire in scheduling order.
  std::map<std::pair<double, uint64_t>, std::function<void()>> scheduled;
  std::unordered_map<uint64_t, double> timeOf;
  uint64_t nextId = 1;
  std::thread::id mainThread = std::this_thread::get_id();
  bool stopped = false;
  std::atomic<WakeHook> wakeHook{nullptr};

  void wakeHost() {
    if (WakeHook hook = wakeHook.load(std::memory_order_acquire)) hook();
  }

  // Pops one due item (queued work first, then due scheduled work). With
  // `unlessStopped`, none once stop() was called.
  bool popOne(std::function<void()>& out, double now, bool unlessStopped = false) {
    std::lock_guard lock(mutex);
    if (unlessStopped && stopped) return false;
    if (!queue.empty()) {
      out = std::move(queue.front());
      queue.pop_front();
      return true;
    }
    auto it = scheduled.begin();
    if (it != scheduled.end() && it->first.first <= now) {
      out = std::move(it->second);
      timeOf.erase(it->first.second);
      scheduled.erase(it);
      return true;
    }
    return false;
  }
};

MainLoop::MainLoop() : impl_(std::make_unique<Impl>()) {}

MainLoop& MainLoop::shared() {
  static MainLoop* loop = new MainLoop();
  return *loop;
}

void MainLoop::bindToCurrentThread() {
  std::lock_guard lock(impl_->mutex);
  impl_->mainThread = std::this_thread::get_id();
}

bool MainLoop::isMainThread() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->mainThread == std::this_thread::get_id();
}

void MainLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->queue.push_back(std::move(work));
  }
  impl_->wake.notify_all();
  impl_->wakeHost();
}

uint64_t MainLoop::schedule(double when, std::function<void()> work) {
  uint64_t id;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->nextId++;
    impl_->scheduled.emplace(std::make_pair(when, id), std::move(work));
    impl_->timeOf[id] = when;
  }
  impl_->wake.notify_all();
  impl_->wakeHost();
  return id;
}

void MainLoop::cancel(uint64_t id) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->timeOf.find(id);
  if (it == impl_->timeOf.end()) return;
  impl_->scheduled.erase(std::make_pair(it->second, id));
  impl_->timeOf.erase(it);
}

namespace {

void runItem(std::function<void()>& work) {
  {
    stallprobe::Scope probe("item", work.target_type());
    work();
  }
  work = nullptr;
}

}  // namespace

size_t MainLoop::drainMain() {
  size_t count = 0;
  std::function<void()> work;
  while (impl_->popOne(work, Clock::now())) {
    runItem(work);
    ++count;
  }
  return count;
}

size_t MainLoop::drainMainFor(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  size_t count = 0;
  std::function<void()> work;
  while (impl_->popOne(work, Clock::now())) {
    runItem(work);
    ++count;
    if (std::chrono::steady_clock::now() >= until) break;
  }
  return count;
}

double MainLoop::nextScheduledTime() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->scheduled.empty()) return kDistantFuture;
  return impl_->scheduled.begin()->first.first;
}

bool MainLoop::hasQueuedWork() const {
  std::lock_guard lock(impl_->mutex);
  return !impl_->queue.empty();
}

void MainLoop::setWakeHook(WakeHook hook) { impl_->wakeHook.store(hook, std::memory_order_release); }

void MainLoop::advanceTo(double target) {
  drainMain();
  for (;;) {
    double next = nextScheduledTime();
    if (next > target) break;
    setVirtualNow(next);
    // Work due now that does not run would turn this loop for ever; stop
    // with a message instead of hanging whatever waits on the clock.
    if (drainMain() == 0 && nextScheduledTime() == next) {
      std::fprintf(stderr, "MainLoop: work due at %.6f does not run at that time\n", next);
      std::abort();
    }
  }
  setVirtualNow(target);
  drainMain();
}

bool MainLoop::runUntil(const std::function<bool()>& done, double timeout) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  for (;;) {
    drainMain();
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return done();
    auto waitUntil = deadline;
    if (!Clock::isVirtual()) {
      double next = nextScheduledTime();
      if (next != kDistantFuture) {
        auto until = now + std::chrono::duration<double>(std::max(0.0, next - Clock::now()));
        if (until < waitUntil) waitUntil = std::chrono::time_point_cast<std::chrono::steady_clock::duration>(until);
      }
    }
    // Wake at least every 10 ms so conditions set by other threads without
    // posting to the loop are noticed.
    auto cap = now + std::chrono::milliseconds(10);
    if (cap < waitUntil) waitUntil = cap;
    std::unique_lock lock(impl_->mutex);
    impl_->wake.wait_until(lock, waitUntil, [&] { return !impl_->queue.empty(); });
  }
}

void MainLoop::run() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = false;
  }
  for (;;) {
    // Stop is looked at between items: every received stanza is an item,
    // and a stream that keeps delivering would otherwise keep the loop
    // from ever seeing it.
    std::function<void()> work;
    while (impl_->popOne(work, Clock::now(), /*unlessStopped=*/true)) runItem(work);
    std::unique_lock lock(impl_->mutex);
    if (impl_->stopped) return;
    double next = impl_->scheduled.empty() ? kDistantFuture : impl_->scheduled.begin()->first.first;
    if (next == kDistantFuture || Clock::isVirtual()) {
      impl_->wake.wait(lock, [&] { return !impl_->queue.empty() || impl_->stopped || !impl_->scheduled.empty(); });
    } else {
      double delay = next - realNow();
      if (delay > 0)
        impl_->wake.wait_for(lock, std::chrono::duration<double>(delay),
                             [&] { return !impl_->queue.empty() || impl_->stopped; });
    }
    if (impl_->stopped) return;
  }
}

void MainLoop::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = true;
  }
  impl_->wake.notify_all();
}

void MainLoop::reset() {
  // The closures are destroyed outside the lock: one may hold the last
  // reference to an object whose destructor posts or cancels work of its
  // own, which takes the lock again. What those destructors post is
  // dropped in the next round.
  for (;;) {
    std::deque<std::function<void()>> queue;
    std::map<std::pair<double, uint64_t>, std::function<void()>> scheduled;
    {
      std::lock_guard lock(impl_->mutex);
      impl_->timeOf.clear();
      if (impl_->queue.empty() && impl_->scheduled.empty()) return;
      queue.swap(impl_->queue);
      scheduled.swap(impl_->scheduled);
    }
  }
}

bool isMainThread() { return MainLoop::shared().isMainThread(); }

namespace {
bool threadChecksOn() {
#ifndef NDEBUG
  return true;
#else
  static const bool on = [] {
    const char* flag = std::getenv("NIMBRA_THREAD_CHECKS");
    return flag && std::string(flag) == "1";
  }();
  return on;
#endif
}
}  // namespace

void assertMainThread(const char* where) {
  if (!threadChecksOn() || isMainThread()) return;
  std::fprintf(stderr, "nimbra: %s called off the main thread\n", where ? where : "main-thread work");
  std::abort();
}

void dispatchMain(std::function<void()> work) { MainLoop::shared().post(std::move(work)); }

uint64_t dispatchAfter(double seconds, std::function<void()> work) {
  return MainLoop::shared().schedule(Clock::now() + std::max(0.0, seconds), std::move(work));
}

void cancelDispatch(uint64_t id) { MainLoop::shared().cancel(id); }

// ---------------------------------------------------------------------------
// Background work: a small pool of threads shared by the whole process, and
// serial queues with a thread each, started by the queue's first job.

// Named, not anonymous: SerialQueue::Impl, which has external linkage,
// holds a Worker.
namespace queues {

// Names the calling thread (as tools show it) and, for background work,
// lowers its priority to the least, so the main thread and the user's own
// work always come first.
void setUpThread(const std::string& name, QueuePriority priority) {
  if (!name.empty()) (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  if (priority == QueuePriority::Background)
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);  // nice 19; best effort
}

// Threads that take jobs from one queue. They start as jobs come, up to
// `threads`: one more whenever the waiting threads cannot take every job
// queued. Objects made at the start own queues the session may never use
// (a directory sync, an organisation download); such a queue costs no
// thread, and its end waits for none. Ending a thread means waking it, and
// a background thread runs at the least priority: on a busy machine waking
// it only to end it held the process's exit for hundreds of milliseconds.
class Worker {
 public:
  explicit Worker(size_t threads, std::string name = "", QueuePriority priority = QueuePriority::Normal)
      : state_(std::make_shared<State>()), most_(std::max<size_t>(1, threads)), name_(std::move(name)),
        priority_(priority) {
    Live& live = everyWorker();
    std::lock_guard lock(live.mutex);
    std::erase_if(live.states, [](const std::weak_ptr<State>& s) { return s.expired(); });
    live.states.push_back(state_);
  }
  ~Worker() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
      threads = std::move(threads_);
    }
    state_->wake.notify_all();
    for (auto& t : threads) {
      // A thread cannot join itself: it finishes the jobs left and ends alone.
      if (t.get_id() == std::this_thread::get_id()) t.detach();
      else t.join();
    }
  }
  void add(std::function<void()> job) {
    {
      std::lock_guard lock(state_->mutex);
      state_->jobs.push_back(std::move(job));
      ++state_->pending;
      if (state_->jobs.size() > state_->waiting && threads_.size() < most_ && !state_->stopping) {
        // Each thread holds the state: a worker may be destroyed from one
        // of its own jobs (the job held the last reference to the queue's
        // owner), and that thread goes on after the Worker object is gone.
        threads_.emplace_back([s = state_, name = name_, priority = priority_] {
          setUpThread(name, priority);
          loop(*s);
        });
      }
    }
    state_->wake.notify_one();
  }
  bool waitIdle(double timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, std::chrono::duration<double>(timeout),
                                 [&] { return state_->pending == 0; });
  }
  bool runsOnThisThread() const { return tServing == state_.get(); }

  // Waits until no queue of the process (the global pool included) has a
  // job queued or running, jobs that others queue meanwhile included.
  static bool waitAllIdle(double timeout) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
      std::vector<std::shared_ptr<State>> states;
      {
        Live& live = everyWorker();
        std::lock_guard lock(live.mutex);
        for (const auto& weak : live.states)
          if (auto state = weak.lock()) states.push_back(std::move(state));
      }
      // A pass that waited for nothing saw every queue idle at once.
      bool waited = false;
      for (const auto& state : states) {
        std::unique_lock lock(state->mutex);
        if (state->pending == 0) continue;
        waited = true;
        if (!state->idle.wait_until(lock, until, [&] { return state->pending == 0; })) return false;
      }
      if (!waited) return true;
    }
  }

 private:
  struct State;
  // Every queue's state while it lives, for the program's end. Never
  // destroyed: threads of process-long queues still run when the exit
  // handlers destroy static objects.
  struct Live {
    std::mutex mutex;
    std::vector<std::weak_ptr<State>> states;
  };
  static Live& everyWorker() {
    static Live* live = new Live;
    return *live;
  }

  struct State {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    size_t pending = 0;
    size_t waiting = 0;  // threads waiting for a job
    bool stopping = false;
  };

  // The queue the calling thread serves, if any.
  static thread_local const State* tServing;

  static void loop(State& s) {
    tServing = &s;
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(s.mutex);
        ++s.waiting;
        s.wake.wait(lock, [&] { return s.stopping || !s.jobs.empty(); });
        --s.waiting;
        if (s.jobs.empty()) return;
        job = std::move(s.jobs.front());
        s.jobs.pop_front();
      }
      job();
      job = nullptr;
      {
        std::lock_guard lock(s.mutex);
        --s.pending;
        if (s.pending == 0) s.idle.notify_all();
      }
    }
  }

  std::shared_ptr<State> state_;
  const size_t most_;
  const std::string name_;
  const QueuePriority priority_;
  std::vector<std::thread> threads_;  // under state_->mutex
};

thread_local const Worker::State* Worker::tServing = nullptr;

Worker& globalPool() {
  static Worker* pool = new Worker(std::max(4u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace queues

using queues::globalPool;
using queues::Worker;

void dispatchGlobal(std::function<void()> work) { globalPool().add(std::move(work)); }

bool waitGlobalIdle(double timeout) { return globalPool().waitIdle(timeout); }

bool waitForBackgroundWork(double timeout) {
  assertMainThread("waitForBackgroundWork");
  return Worker::waitAllIdle(timeout);
}

struct SerialQueue::Impl {
  std::string name;
  std::unique_ptr<Worker> worker;
};

SerialQueue::SerialQueue(std::string name, QueuePriority priority) : impl_(std::make_shared<Impl>()) {
  impl_->name = std::move(name);
  impl_->worker = std::make_unique<Worker>(1, impl_->name, priority);
}

SerialQueue::~SerialQueue() = default;

const std::string& SerialQueue::name() const { return impl_->name; }

void SerialQueue::async(std::function<void()> work) { impl_->worker->add(std::move(work)); }

void SerialQueue::sync(const std::function<void()>& work) {
  if (isCurrent()) {
    work();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  impl_->worker->add([&] {
    work();
    std::lock_guard lock(m);
    finished = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return finished; });
}

bool SerialQueue::isCurrent() const { return impl_->worker->runsOnThisThread(); }

bool SerialQueue::waitIdle(double timeout) { return impl_->worker->waitIdle(timeout); }

// ---------------------------------------------------------------------------

Timer::Timer(double interval, bool repeats, Action action)
    : interval_(interval), repeats_(repeats), action_(std::move(action)) {}

Timer::~Timer() {
  if (scheduledId_) MainLoop::shared().cancel(scheduledId_);
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Action action) {
  auto timer = std::shared_ptr<Timer>(new Timer(std::max(0.0, interval), repeats, std::move(action)));
  timer->fireDate_ = Clock::now() + timer->interval_;
  timer->arm();
  return timer;
}

void Timer::arm() {
  if (scheduledId_) {
    MainLoop::shared().cancel(scheduledId_);
    scheduledId_ = 0;
  }
  if (!valid_ || fireDate_ == kDistantFuture) return;
  // The loop holds the timer until it fires or is invalidated.
  auto self = shared_from_this();
  scheduledId_ = MainLoop::shared().schedule(fireDate_, [self] { self->onDue(); });
}

void Timer::onDue() {
  scheduledId_ = 0;
  if (!valid_) return;
  double due = fireDate_;
  if (repeats_) {
    // A repeating timer keeps its rhythm; firings missed while the loop was
    // busy are skipped, not delivered in a burst.
    double step = interval_ > 0 ? interval_ : 0.0001;
    double next = due + step;
    double now = Clock::now();
    while (next <= now) next += step;
    fireDate_ = next;
    arm();
  } else {
    valid_ = false;
    fireDate_ = kDistantFuture;
  }
  auto keep = shared_from_this();
  // A copy runs: invalidate() from inside the action clears action_, which
  // must not destroy the closure while it is still executing.
  Action action = action_;
  if (!action) return;
  stallprobe::Scope probe("timer", action.target_type());
  action(*this);
}

void Timer::invalidate() {
  valid_ = false;
  if (scheduledId_) {
    MainLoop::shared().cancel(scheduledId_);
    scheduledId_ = 0;
  }
  action_ = nullptr;
}

void Timer::setFireDate(double when) {
  if (!valid_) return;
  fireDate_ = when;
  arm();
}

void Timer::fire() {
  if (!valid_) return;
  auto keep = shared_from_this();
  Action action = action_;  // see onDue: the action may invalidate this timer
  if (action) action(*this);
  if (!repeats_) invalidate();
}

// ---------------------------------------------------------------------------

namespace {
std::mutex gResetMutex;
std::vector<std::function<void()>>& resetHooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}
}  // namespace

void registerResetHook(std::function<void()> hook) {
  std::lock_guard lock(gResetMutex);
  resetHooks().push_back(std::move(hook));
}

void runResetHooks() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(gResetMutex);
    hooks = resetHooks();
  }
  for (auto& hook : hooks) hook();
}

}  // namespace platform
