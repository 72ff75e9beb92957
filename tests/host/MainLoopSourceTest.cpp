// The platform's main loop run by GLib's: work from other threads wakes it,
// timers fire on the real clock at their time, and a waiting loop sleeps
// instead of turning.
#include <gdk/gdk.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "host/MainLoopSource.h"
#include "platform/base/RunLoop.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using Steady = std::chrono::steady_clock;

// The source on a context of its own: whatever else of GLib's an earlier
// test of this program left on the default context (the desktop's window,
// the web engine) neither wakes nor blocks these turns, so they count only
// this source's doing, in any order of the tests.
class MainLoopSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::useReal();
    context_ = g_main_context_new();
    host::MainLoopSource::attach(context_);
  }
  void TearDown() override {
    host::MainLoopSource::detach();
    g_main_context_unref(context_);
  }

  // Turns the loop until `done`; answers how many turns it took.
  int turnUntil(const std::function<bool()>& done, double timeout = 5.0) {
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout * 1000));
    g_source_set_callback(timer, [](gpointer f) -> gboolean {
      *static_cast<bool*>(f) = true;
      return G_SOURCE_REMOVE;
    }, &timedOut, nullptr);
    g_source_attach(timer, context_);
    int turns = 0;
    while (!done() && !timedOut) {
      g_main_context_iteration(context_, TRUE);
      ++turns;
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    EXPECT_TRUE(done()) << "timed out";
    return turns;
  }
  void turnOnce() { g_main_context_iteration(context_, FALSE); }
  GMainContext* context() const { return context_; }

 private:
  GMainContext* context_ = nullptr;
};

TEST_F(MainLoopSourceTest, WorkQueuedFromAnotherThreadWakesTheLoop) {
  std::atomic<bool> ran{false};
  bool onMain = false;
  // The work comes once the loop has gone to sleep in its poll.
  static std::atomic<bool> polling;
  polling = false;
  g_main_context_set_poll_func(context(), [](GPollFD* fds, guint count, gint timeout) {
    if (timeout != 0) polling = true;
    return g_poll(fds, count, timeout);
  });
  std::thread worker([&] {
    while (!polling) std::this_thread::yield();
    platform::dispatchMain([&] {
      onMain = platform::isMainThread();
      ran = true;
    });
  });
  // Nothing else is scheduled: without the wake-up the loop would sleep
  // for ever in its first turn.
  int turns = turnUntil([&] { return ran.load(); });
  worker.join();
  EXPECT_TRUE(onMain);
  EXPECT_LE(turns, 3);
}

TEST_F(MainLoopSourceTest, TimersAndDelayedCallsFireInOrderWhenDue) {
  std::vector<std::pair<std::string, double>> fired;
  auto start = Steady::now();
  auto at = [&] { return std::chrono::duration<double>(Steady::now() - start).count(); };
  // The last call is due well after the second tick: on a loaded machine a
  // turn can come late, and each tick is scheduled from the one before
  // (the more so the busier the machine: the wait scale).
  const double late = scaledWait(0.6);
  platform::dispatchAfter(late, [&] { fired.push_back({"late", at()}); });
  platform::dispatchAfter(0.05, [&] { fired.push_back({"early", at()}); });
  auto cancelled = platform::dispatchAfter(0.1, [&] { fired.push_back({"cancelled", at()}); });
  platform::cancelDispatch(cancelled);
  int ticks = 0;
  auto timer = platform::Timer::scheduled(0.08, true, [&](platform::Timer& t) {
    fired.push_back({"tick", at()});
    if (++ticks == 2) t.invalidate();
  });
  turnUntil([&] { return fired.size() == 4; });
  ASSERT_EQ(fired.size(), 4u);
  EXPECT_EQ(fired[0].first, "early");
  EXPECT_EQ(fired[1].first, "tick");
  EXPECT_EQ(fired[2].first, "tick");
  EXPECT_EQ(fired[3].first, "late");
  // Never before its time.
  EXPECT_GE(fired[0].second, 0.05);
  EXPECT_GE(fired[1].second, 0.08);
  EXPECT_GE(fired[2].second, 0.16);
  EXPECT_GE(fired[3].second, late);
}

TEST_F(MainLoopSourceTest, AWaitingLoopSleepsUntilTheNextTimer) {
  bool fired = false;
  platform::dispatchAfter(0.3, [&] { fired = true; });
  // A loop that polled would turn hundreds of times in 0.3 s.
  int turns = turnUntil([&] { return fired; });
  EXPECT_LE(turns, 5);
}

TEST_F(MainLoopSourceTest, HeldLoopRunsNoWorkUntilReleased) {
  int ran = 0;
  platform::dispatchMain([&] { ++ran; });
  {
    host::MainLoopSource::Hold hold;
    for (int i = 0; i < 20; ++i) turnOnce();
    EXPECT_EQ(ran, 0);
  }
  turnUntil([&] { return ran == 1; });
}

// A flood of work (a colleague's texts, each one an item) leaves GLib's
// sources of the default priority their turn: the signal that ends the
// program and the window's close come as such sources, and the program
// ends when they say so, not when the flood stops.
TEST_F(MainLoopSourceTest, WorkThatKeepsComingLeavesOtherSourcesTheirTurn) {
  std::atomic<long> ran{0};
  std::atomic<bool> giveUp{false};
  // A source at the default priority (as a signal's and the window's
  // events are) that is ready from the hundredth item of the flood on.
  static std::atomic<bool> ready, otherRan;
  ready = false;
  otherRan = false;
  // Each item queues the next, so the platform's queue is never empty.
  std::function<void()> item;
  item = [&] {
    if (++ran == 100) ready = true;
    if (!giveUp) platform::dispatchMain(item);
  };
  platform::dispatchMain(item);
  static GSourceFuncs funcs = {
      [](GSource*, gint* timeout) -> gboolean {
        *timeout = -1;
        return ready.load();
      },
      [](GSource*) -> gboolean { return ready.load(); },
      [](GSource*, GSourceFunc, gpointer) -> gboolean {
        otherRan = true;
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr, nullptr};
  GSource* other = g_source_new(&funcs, sizeof(GSource));
  g_source_set_priority(other, G_PRIORITY_DEFAULT);
  g_source_attach(other, context());
  // A guard against a hang, not a wait for the event: a turn that never
  // ends is let go by ending the flood.
  std::atomic<bool> finished{false};
  std::thread guard([&] {
    const auto until = Steady::now() + std::chrono::duration<double>(scaledWait(10));
    while (!finished && Steady::now() < until) std::this_thread::yield();
    if (!finished) giveUp = true;
  });
  while (!otherRan) g_main_context_iteration(context(), TRUE);
  const bool gaveUp = giveUp.load();
  finished = true;
  guard.join();
  g_source_destroy(other);
  g_source_unref(other);
  EXPECT_FALSE(gaveUp) << "the other source waited until the flood stopped";
  EXPECT_GE(ran.load(), 100);
  // The flood is ended and nothing of it is left for the next test.
  giveUp = true;
  platform::MainLoop::shared().drainMain();
}

// The same flood leaves GTK's redraw its frames: a source at the redraw's
// priority, due again whenever the work changed something since its last
// turn (as a frame is once the screens changed), gets its turns while the
// queue never empties, each after more of the work. (The source outranked
// the redraw: no frame came until the flood stopped.)
TEST_F(MainLoopSourceTest, WorkThatKeepsComingLeavesTheRedrawItsFrames) {
  std::atomic<long> ran{0};
  std::atomic<bool> giveUp{false};
  std::function<void()> item;
  item = [&] {
    ++ran;
    if (!giveUp) platform::dispatchMain(item);
  };
  platform::dispatchMain(item);
  static std::atomic<int> frames;
  static std::atomic<long>* work;
  static std::vector<long> workAtFrame;
  frames = 0;
  work = &ran;
  workAtFrame.clear();
  // Due while the work went on since the last frame.
  static auto due = [] { return workAtFrame.empty() ? work->load() > 0 : work->load() > workAtFrame.back(); };
  static GSourceFuncs funcs = {
      [](GSource*, gint* timeout) -> gboolean {
        *timeout = -1;
        return due();
      },
      [](GSource*) -> gboolean { return due(); },
      [](GSource*, GSourceFunc, gpointer) -> gboolean {
        workAtFrame.push_back(work->load());
        ++frames;
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr, nullptr};
  GSource* redraw = g_source_new(&funcs, sizeof(GSource));
  g_source_set_priority(redraw, GDK_PRIORITY_REDRAW);
  g_source_attach(redraw, context());
  // A guard against a hang, not a wait for the event: the flood is ended,
  // and the loop woken to see it.
  std::atomic<bool> finished{false};
  std::thread guard([&, loop = context()] {
    const auto until = Steady::now() + std::chrono::duration<double>(scaledWait(10));
    while (!finished && Steady::now() < until) std::this_thread::yield();
    if (finished) return;
    giveUp = true;
    g_main_context_wakeup(loop);
  });
  while (frames < 5 && !giveUp) g_main_context_iteration(context(), TRUE);
  const bool gaveUp = giveUp.load();
  finished = true;
  guard.join();
  g_source_destroy(redraw);
  g_source_unref(redraw);
  EXPECT_FALSE(gaveUp) << "no frames until the flood stopped";
  // The flood went on between the frames: each frame came after more of it.
  ASSERT_GE(workAtFrame.size(), 5u) << "frames while the flood went on";
  for (size_t i = 1; i < workAtFrame.size(); ++i) EXPECT_GT(workAtFrame[i], workAtFrame[i - 1]) << "frame " << i;
  giveUp = true;
  platform::MainLoop::shared().drainMain();
}

// Other threads keep queueing work while the window's host goes away (a
// worker's answer landing as the program closes): the source's wake-up must
// not read the context it is letting go of at the same time. That race
// itself shows only under the thread sanitizer, which runs this suite
// (scripts/test-sanitized thread): it saw the wake-up read the context
// unguarded. What an ordinary run sees is checked too: the context let go
// of is woken by nothing queued after, and no work queued around the
// detach is lost or run twice.
TEST_F(MainLoopSourceTest, WorkQueuedWhileTheSourceDetachesWakesNoContextBeingReleased) {
  // Counted without ordering (relaxed), so that waiting for the count
  // orders nothing else between the two threads: only what the source
  // itself guards keeps them apart.
  std::atomic<int> posted{0};
  std::atomic<bool> stop{false};
  int ran = 0;  // main thread only
  auto count = [&] { return posted.load(std::memory_order_relaxed); };
  auto post = [&] {
    platform::dispatchMain([&ran] { ++ran; });
    posted.fetch_add(1, std::memory_order_relaxed);
  };
  std::thread worker([&] {
    while (!stop.load(std::memory_order_relaxed)) post();
  });
  while (count() < 100) std::this_thread::yield();
  host::MainLoopSource::detach();
  const int atDetach = count();
  while (count() < atDetach + 100) std::this_thread::yield();
  stop.store(true, std::memory_order_relaxed);
  worker.join();

  // The wake-ups that came before the detach are taken (a turn without
  // the source acknowledges them and runs nothing of ours).
  static std::atomic<bool> woken;
  g_main_context_set_poll_func(context(), [](GPollFD* fds, guint count, gint timeout) {
    const gint ready = g_poll(fds, count, timeout);
    if (ready > 0) woken = true;
    return ready;
  });
  turnOnce();
  EXPECT_EQ(ran, 0) << "the detached source ran work";
  // An answer that lands after the detach wakes nothing.
  std::thread late([&] { post(); });
  late.join();
  woken = false;
  turnOnce();
  EXPECT_FALSE(woken) << "work queued after the detach woke the context let go of";
  EXPECT_EQ(ran, 0);

  // Everything queued runs once, at the next drain.
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(ran, count());
}

}  // namespace
}  // namespace nimbra::test
