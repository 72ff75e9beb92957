#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/BackgroundWork.h"
#include "platform/base/RunLoop.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

using namespace platform;

TEST(RunLoop, TimersAndDelayedCallsFireInTimeOrderOnlyWhenTheClockAdvances) {
  std::vector<std::string> fired;
  dispatchAfter(2.0, [&] { fired.push_back("after 2"); });
  auto once = Timer::scheduled(1.0, false, [&](Timer&) { fired.push_back("timer 1"); });
  dispatchAfter(0.5, [&] { fired.push_back("after 0.5"); });
  dispatchMain([&] { fired.push_back("main"); });

  EXPECT_TRUE(fired.empty()) << "nothing runs before the loop turns";
  MainLoop::shared().drainMain();
  EXPECT_EQ(fired, (std::vector<std::string>{"main"}));

  Clock::advance(1.0);
  EXPECT_EQ(fired, (std::vector<std::string>{"main", "after 0.5", "timer 1"}));
  EXPECT_FALSE(once->isValid()) << "a one-shot timer is spent after firing";
  EXPECT_DOUBLE_EQ(Clock::now(), nimbra::test::kTestEpoch + 1.0);

  Clock::advance(5.0);
  EXPECT_EQ(fired.back(), "after 2");
  EXPECT_EQ(fired.size(), 4u);
}

TEST(RunLoop, RepeatingTimerKeepsItsRhythmAndStopsWhenInvalidated) {
  std::vector<double> at;
  auto timer = Timer::scheduled(0.1, true, [&](Timer& t) {
    at.push_back(Clock::now() - nimbra::test::kTestEpoch);
    if (at.size() == 3) t.invalidate();
  });
  Clock::advance(1.0);
  ASSERT_EQ(at.size(), 3u);
  EXPECT_NEAR(at[0], 0.1, 1e-6);
  EXPECT_NEAR(at[1], 0.2, 1e-6);
  EXPECT_NEAR(at[2], 0.3, 1e-6);
  EXPECT_FALSE(timer->isValid());
}

TEST(RunLoop, RepeatingTimerHeldUpForSeveralPeriodsFiresOnceAndKeepsItsRhythm) {
  // The loop is held up (the clock jumps without the loop turning) for a
  // number of periods, whole or not; the firings missed meanwhile are
  // skipped, and the next ones stay on the timer's own beat.
  for (double held : {3.0, 3.5, 1.0}) {
    const double start = Clock::now();
    std::vector<double> at;
    auto timer = Timer::scheduled(1.0, true, [&](Timer&) { at.push_back(Clock::now() - start); });
    Clock::useVirtual(start + held);
    MainLoop::shared().drainMain();
    EXPECT_EQ(at.size(), 1u) << "held " << held << " periods";
    EXPECT_DOUBLE_EQ(timer->fireDate() - start, std::floor(held) + 1) << "held " << held;
    Clock::advance(std::floor(held) + 3 - held);
    EXPECT_EQ(at, (std::vector<double>{held, std::floor(held) + 1, std::floor(held) + 2,
                                       std::floor(held) + 3}))
        << "held " << held;
    timer->invalidate();
  }
}

TEST(RunLoop, WorkDueExactlyNowRunsAtTheNextTurn) {
  // Only turns of the loop here, never an advance: a loop that does not run
  // what is due at the current time fails these checks at once.
  std::vector<std::string> ran;
  MainLoop::shared().schedule(Clock::now(), [&] { ran.push_back("scheduled now"); });
  dispatchAfter(0, [&] { ran.push_back("after 0"); });
  auto timer = Timer::scheduled(0, false, [&](Timer&) { ran.push_back("timer 0"); });
  MainLoop::shared().drainMain();
  EXPECT_EQ(ran, (std::vector<std::string>{"scheduled now", "after 0", "timer 0"}));

  // Due exactly when the clock gets there.
  ran.clear();
  dispatchAfter(2.0, [&] { ran.push_back("at 2"); });
  Clock::useVirtual(Clock::now() + 2.0);
  MainLoop::shared().drainMain();
  EXPECT_EQ(ran, (std::vector<std::string>{"at 2"}));
}

TEST(RunLoop, TimerThatReschedulesItselfAndFireDateControl) {
  int count = 0;
  std::shared_ptr<Timer> timer;
  timer = Timer::scheduled(10.0, true, [&](Timer& t) {
    ++count;
    // Like a check that pauses itself and is resumed from outside.
    t.setFireDate(kDistantFuture);
  });
  Clock::advance(10.0);
  EXPECT_EQ(count, 1);
  Clock::advance(100.0);
  EXPECT_EQ(count, 1) << "paused timer stays idle";
  timer->setFireDate(Clock::now());
  MainLoop::shared().drainMain();
  EXPECT_EQ(count, 2) << "fire date 'now' fires at the next turn";
  timer->setFireDate(Clock::now() + 3);
  Clock::advance(2.9);
  EXPECT_EQ(count, 2);
  Clock::advance(0.1);
  EXPECT_EQ(count, 3);
  timer->invalidate();
}

TEST(RunLoop, WorkScheduledFromFiringWorkRunsInTheSameAdvance) {
  std::vector<int> order;
  dispatchAfter(1.0, [&] {
    order.push_back(1);
    dispatchAfter(1.0, [&] { order.push_back(3); });
    dispatchMain([&] { order.push_back(2); });
  });
  Clock::advance(2.0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, CancelledDelayedCallNeverRuns) {
  bool ran = false;
  auto id = dispatchAfter(1.0, [&] { ran = true; });
  cancelDispatch(id);
  Clock::advance(2.0);
  EXPECT_FALSE(ran);
}

TEST(RunLoop, BackgroundWorkReturnsToTheMainThread) {
  std::atomic<bool> onMain{false};
  bool done = false;
  dispatchGlobal([&] {
    bool background = !isMainThread();
    dispatchMain([&, background] {
      onMain = isMainThread() && background;
      done = true;
    });
  });
  ASSERT_TRUE(nimbra::test::waitFor([&] { return done; }));
  EXPECT_TRUE(onMain);
}

TEST(RunLoop, SerialQueueRunsJobsInOrderOneAtATime) {
  SerialQueue queue("serial");
  std::vector<int> seen;
  std::atomic<int> running{0};
  std::atomic<bool> overlap{false};
  for (int i = 0; i < 50; ++i)
    queue.async([&, i] {
      if (++running > 1) overlap = true;
      seen.push_back(i);
      --running;
    });
  int last = -1;
  queue.sync([&] { last = seen.back(); });
  EXPECT_EQ(last, 49);
  EXPECT_FALSE(overlap);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
}

TEST(RunLoop, ABackgroundQueueRunsOnANamedThreadAtTheLeastPriority) {
  struct Seen {
    int nice = 0;
    std::string name;
  };
  auto look = [](SerialQueue& queue) {
    Seen seen;
    queue.sync([&] {
      errno = 0;
      seen.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      seen.name = name;
    });
    return seen;
  };
  SerialQueue background("directory.sync.queue", QueuePriority::Background);
  SerialQueue normal("plain");
  const Seen low = look(background), usual = look(normal);
  EXPECT_EQ(low.name, "directory.sync.") << "names are cut to what the system keeps";
  EXPECT_EQ(usual.name, "plain");
  EXPECT_EQ(low.nice, 19);
  EXPECT_EQ(usual.nice, getpriority(PRIO_PROCESS, 0)) << "a normal queue keeps the process's priority";
}

namespace {
// How many threads of this process bear `name` now.
int threadsNamed(const std::string& name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string shown;
    if (std::getline(comm, shown) && shown == name) ++count;
  }
  return count;
}
}  // namespace

// Objects made at the start own queues a session may never use; a queue
// starts its thread with its first job, and one never used leaves nothing
// to wake and join when it ends.
TEST(RunLoop, AQueueStartsItsThreadWithItsFirstJob) {
  for (QueuePriority priority : {QueuePriority::Normal, QueuePriority::Background}) {
    const std::string name = priority == QueuePriority::Normal ? "unused normal" : "unused low";
    SCOPED_TRACE(name);
    {
      SerialQueue unused(name, priority);
      EXPECT_EQ(threadsNamed(name), 0) << "a queue with no job yet started a thread";
    }
    {
      SerialQueue used(name, priority);
      bool ran = false;
      used.sync([&] { ran = used.isCurrent(); });
      EXPECT_TRUE(ran);
      EXPECT_FALSE(used.isCurrent());
      EXPECT_EQ(threadsNamed(name), 1);
      used.sync([] {});
      EXPECT_EQ(threadsNamed(name), 1) << "a serial queue has one thread";
    }
    EXPECT_EQ(threadsNamed(name), 0) << "the queue's thread outlived it";
  }
}

// The shared pool starts threads as jobs come; jobs that wait for one
// another all run at once, as many as the pool's least size.
TEST(RunLoop, ThePoolRunsAsManyJobsAtOnceAsItHasThreads) {
  constexpr int kJobs = 4;
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  std::atomic<int> metAll{0};
  for (int i = 0; i < kJobs; ++i)
    dispatchGlobal([&] {
      std::unique_lock lock(m);
      ++arrived;
      cv.notify_all();
      if (cv.wait_for(lock, std::chrono::duration<double>(nimbra::test::scaledWait(10)),
                      [&] { return arrived == kJobs; }))
        ++metAll;
    });
  ASSERT_TRUE(waitGlobalIdle(nimbra::test::scaledWait(30.0)));
  EXPECT_EQ(metAll.load(), kJobs) << "the pool ran the jobs one after another";
}

namespace {
bool gProbeDestroyed = false;
bool gProbeDestroyedInAction = false;
struct Probe {
  ~Probe() { gProbeDestroyed = true; }
};
}  // namespace

TEST(RunLoop, TimerActionThatInvalidatesItsTimerKeepsItsCapturesUntilItReturns) {
  // A screen's timer is often stopped from inside its own action; what the
  // action captured must outlive the call that stops it.
  for (bool viaFire : {false, true}) {
    SCOPED_TRACE(viaFire ? "fire()" : "clock");
    gProbeDestroyed = false;
    gProbeDestroyedInAction = false;
    auto probe = std::make_shared<Probe>();
    auto timer = Timer::scheduled(1.0, false, [probe](Timer& t) {
      t.invalidate();
      gProbeDestroyedInAction = gProbeDestroyed;  // globals only: the closure may be gone
    });
    probe.reset();
    if (viaFire) timer->fire();
    else Clock::advance(1.0);
    EXPECT_FALSE(gProbeDestroyedInAction) << "the running action was destroyed by invalidate()";
    EXPECT_TRUE(gProbeDestroyed) << "an invalidated timer still holds its action";
  }
}

TEST(RunLoop, SerialQueueOwnerReleasedByItsOwnJobIsDestroyedCleanly) {
  // A job that captures its owner may drop the last reference on the
  // queue's own thread: the queue then ends there without joining itself,
  // and jobs still waiting run first.
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool destroyed = false;
    int laterJobs = 0;
  };
  auto done = std::make_shared<Done>();
  struct Owner {
    std::shared_ptr<Done> done;
    SerialQueue queue{"owner"};
    ~Owner() {
      std::lock_guard lock(done->m);
      done->destroyed = true;
      done->cv.notify_all();
    }
  };
  auto owner = std::make_shared<Owner>();
  owner->done = done;
  std::promise<void> released;
  std::shared_future<void> ready = released.get_future().share();
  owner->queue.async([owner, ready] { ready.wait(); });
  owner->queue.async([done] {
    std::lock_guard lock(done->m);
    ++done->laterJobs;
    done->cv.notify_all();
  });
  owner.reset();
  released.set_value();
  std::unique_lock lock(done->m);
  EXPECT_TRUE(done->cv.wait_for(lock, std::chrono::duration<double>(nimbra::test::scaledWait(10)),
                                [&] { return done->destroyed; }));
  EXPECT_TRUE(done->cv.wait_for(lock, std::chrono::duration<double>(nimbra::test::scaledWait(10)),
                                [&] { return done->laterJobs == 1; }));
}

// Between tests the loop drops what is left. A dropped closure may hold
// the last reference to an object whose destructor posts or cancels work
// of its own (a screen leaving cancels its timers): dropping it under the
// loop's lock hung the test process at its end. Checked in a thread of
// its own so that a hang fails the case instead of stopping the suite.
TEST(RunLoop, DroppingWorkWhoseCapturesPostAndCancelOnTheirWayOutDoesNotHang) {
  struct PostsWhenGone {
    ~PostsWhenGone() {
      MainLoop::shared().post([] {});
      MainLoop::shared().cancel(MainLoop::shared().schedule(1.0, [] {}));
    }
  };
  auto queued = std::make_shared<PostsWhenGone>();
  auto scheduled = std::make_shared<PostsWhenGone>();
  MainLoop::shared().post([queued] {});
  MainLoop::shared().schedule(5.0, [scheduled] {});
  queued.reset();
  scheduled.reset();
  auto done = std::make_shared<std::promise<void>>();
  auto dropped = done->get_future();
  std::thread([done] {
    MainLoop::shared().reset();
    done->set_value();
  }).detach();
  ASSERT_EQ(dropped.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(20))), std::future_status::ready)
      << "reset hung";
  EXPECT_EQ(MainLoop::shared().drainMain(), 0u) << "work posted by the dropped closures outlived the reset";
}

// The program's end waits for the jobs of the queues made for the whole run
// (never destroyed, their threads live on into the exit handlers) and of
// the pool, and for the jobs those queue in turn on a queue already looked
// at; a job that does not end costs only the time-out.
TEST(RunLoop, TheEndWaitsForEveryQueuesJobsAndForThoseTheyQueue) {
  // Made in this order so that the follow-up lands on a queue the wait has
  // already found idle.
  static auto* later = new SerialQueue("end follow-up", QueuePriority::Background);
  static auto* kept = new SerialQueue("end store");
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> stored{false}, followed{false}, pooled{false};
  kept->async([opened, &stored, &followed] {
    opened.wait();
    stored = true;
    later->async([&followed] { followed = true; });
  });
  dispatchGlobal([&pooled] { pooled = true; });

  EXPECT_FALSE(waitForBackgroundWork(0.2)) << "the end said idle while a job was still running";
  EXPECT_FALSE(stored.load());
  gate.set_value();
  ASSERT_TRUE(waitForBackgroundWork(nimbra::test::scaledWait(60.0)));
  EXPECT_TRUE(stored.load());
  EXPECT_TRUE(followed.load()) << "a job queued by a job was left running";
  EXPECT_TRUE(pooled.load());
}

namespace {

// The scheduler's state of thread `tid` of this process ('R' running, 'S'
// asleep in a wait, ...), '?' when it cannot be read.
char threadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name, in parentheses, may hold spaces: the state follows its end.
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

}  // namespace

// The job a job queues after the end's wait has begun, on a queue the wait
// has already found idle, is waited for too: the end says idle only when
// every queue is idle at once. The follow-up is held until the wait has
// returned, so a wait that looked at each queue once returns while it is
// still there, every time; one that looks again runs out of time instead.
TEST(RunLoop, TheEndWaitsForAJobQueuedAfterItsWaitBegan) {
  // Made in this order so that the wait looks at the follow-up's queue
  // (idle then) before the one whose job queues it.
  static auto* later = new SerialQueue("held follow-up", QueuePriority::Background);
  static auto* kept = new SerialQueue("queues a follow-up");
  const pid_t mainThread = static_cast<pid_t>(::syscall(SYS_gettid));
  std::atomic<bool> waiting{false}, queued{false}, followed{false};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  kept->async([&, released, mainThread] {
    // The follow-up is queued once the main thread sleeps in the end's
    // wait: by then the wait has passed the follow-up's queue and waits
    // for this job.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::duration<double>(nimbra::test::scaledWait(30));
    while (!waiting || threadState(mainThread) != 'S') {
      if (std::chrono::steady_clock::now() > guard) break;
      std::this_thread::yield();
    }
    later->async([released, &followed] {
      released.wait();
      followed = true;
    });
    queued = true;
  });

  waiting = true;
  const bool idle = waitForBackgroundWork(nimbra::test::scaledWait(2.0));
  const bool heldStill = !followed.load();
  release.set_value();
  EXPECT_TRUE(queued.load()) << "the follow-up was not queued while the end waited";
  EXPECT_FALSE(idle) << "the end said idle while a job queued after its wait began was still there";
  EXPECT_TRUE(heldStill);
  ASSERT_TRUE(waitForBackgroundWork(nimbra::test::scaledWait(60.0)));
  EXPECT_TRUE(followed.load());
}

// A loop stopped from another thread ends after the item it is running,
// however much work keeps coming: the program's end under a flood of work
// (a colleague's texts, each one an item) does not wait for the flood to
// stop. What is left stays queued.
TEST(RunLoop, StopEndsTheRunBetweenItemsWhileWorkKeepsComing) {
  auto& loop = MainLoop::shared();
  std::atomic<long> ran{0};
  std::atomic<bool> giveUp{false}, returned{false};
  // Each item queues the next, so the queue is never empty.
  std::function<void()> item;
  item = [&] {
    ++ran;
    if (!giveUp) loop.post(item);
  };
  loop.post(item);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    while (ran < 100) std::this_thread::yield();
    loop.stop();
    stopped = true;
    // A guard against a hang, not a wait for the event: a run that does
    // not end is let go by ending the flood.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::duration<double>(nimbra::test::scaledWait(10));
    while (!returned && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
    if (!returned) giveUp = true;
  });
  loop.run();
  returned = true;
  const bool gaveUp = giveUp.load();
  const long atReturn = ran.load();
  stopper.join();
  EXPECT_TRUE(stopped.load());
  EXPECT_FALSE(gaveUp) << "the run went on until the flood stopped";
  // The item that was next is still queued: nothing was dropped.
  EXPECT_TRUE(loop.hasQueuedWork());
  giveUp = true;
  loop.drainMain();
  EXPECT_EQ(ran.load(), atReturn + 1);
}
