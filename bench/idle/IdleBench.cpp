// The client with nothing to do: logged in on the in-process demo server
// by the login screen, the home shown, the directory synced; then the loop
// runs on the real clock for a measured while with no input. Measured: the
// CPU time of the whole process as a share of one core, and how often each
// thread woke (context switches, from /proc), with the main thread's
// loop turns.
//
//   headless  the main loop as `nimbra --headless` runs it;
//   desktop   the same home in the desktop host's window (a virtual X
//             server of this process), GLib's loop as nimbra-desktop runs
//             it.
//
// Budget: at most 1 % of a core and at most one wake-up a second.
//
//   build/bench/idle/bench_idle [--gtest_filter=*Desktop*]
//   NIMBRA_IDLE_SECONDS=<s> measures longer than 10 s.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/BrowserData.h"
#include "host/DesktopHost.h"
#include "platform/base/RunLoop.h"
#include "tests/host/HostFixture.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

constexpr double kBudgetCpuShare = 0.01;
constexpr double kBudgetWakeups = 1.0;

double measuredSeconds() {
  const char* s = std::getenv("NIMBRA_IDLE_SECONDS");
  return s && std::atof(s) > 0 ? std::atof(s) : 10.0;
}

double monotonic() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double processCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// Thread id -> (name, context switches so far).
std::map<long, std::pair<std::string, long>> threadSwitches() {
  std::map<long, std::pair<std::string, long>> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const long tid = std::atol(entry.path().filename().c_str());
    std::string name;
    std::ifstream(entry.path() / "comm") >> name;
    std::ifstream status(entry.path() / "status");
    long switches = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        switches += std::atol(line.substr(line.find(':') + 1).c_str());
    }
    out[tid] = {name, switches};
  }
  return out;
}

struct Idle {
  double seconds = 0, cpu = 0;
  long wakeups = 0;
};

// Runs `loop` for the measured while and prints what every thread did.
Idle measure(const char* what, const std::function<void(double)>& loop) {
  const double seconds = measuredSeconds();
  const long mainTid = static_cast<long>(syscall(SYS_gettid));
  const auto before = threadSwitches();
  const double cpu0 = processCpu(), t0 = monotonic();
  loop(seconds);
  const double cpu1 = processCpu(), t1 = monotonic();
  const auto after = threadSwitches();
  Idle idle;
  idle.seconds = t1 - t0;
  idle.cpu = cpu1 - cpu0;
  std::printf("\n[%s] %.1f s with nothing to do\n", what, idle.seconds);
  std::printf("  %-22s %8s %10s\n", "thread", "wakeups", "per second");
  for (const auto& [tid, end] : after) {
    auto start = before.find(tid);
    const long woke = end.second - (start == before.end() ? 0 : start->second.second);
    idle.wakeups += woke;
    if (woke == 0) continue;
    std::printf("  %-22s %8ld %10.2f%s\n", end.first.c_str(), woke, woke / idle.seconds,
                tid == mainTid ? "   (the main thread)" : "");
  }
  const double share = idle.cpu / idle.seconds, rate = idle.wakeups / idle.seconds;
  std::printf("  whole process: %.2f %% of a core, %.2f wakeups a second\n", share * 100, rate);
  double load[1] = {-1};
  getloadavg(load, 1);
  std::printf("  load average (1 min): %.2f on %ld cores\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("summary: idle %s home: %.2f %% of a core (budget %.0f %%), %.2f wakeups/s (budget %.0f): %s\n", what,
              share * 100, kBudgetCpuShare * 100, rate, kBudgetWakeups,
              share <= kBudgetCpuShare && rate <= kBudgetWakeups ? "meets" : "misses");
  return idle;
}

class IdleBench : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void SetUp() override {
    HomeFixture::SetUp();
    // The virtual clock runs from now, so that the real clock takes over
    // where it stands.
    platform::Clock::useVirtual(realNow());
  }
  void TearDown() override {
    platform::Clock::useVirtual(kTestEpoch);
    HomeFixture::TearDown();
  }
  static double realNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
  }
  // Logged in on the screen, and the home's first minutes run (the
  // directory and the user's organisation synced, the first schedule
  // refresh asked), on the virtual clock from now.
  void loggedInAndSettled() {
    loginOnTheScreen();
    ASSERT_FALSE(HasFatalFailure());
    auto browser = BrowserData::sharedInstance();
    auto quiet = [&] {
      return ServerCall::shared().pending() == 0 && browser->pendingCalls() == 0 && browser->waitForJobs(0) &&
             NetAccess::sharedNetAccess().waitForJobs(0);
    };
    for (int i = 0; i < 120 && !(browser->syncState().isCached && quiet()); ++i) {
      ASSERT_TRUE(waitFor(quiet, 60));
      advance(0.5);
    }
    ASSERT_TRUE(browser->syncState().isCached) << "the directory was not synced";
    // Past the home's one-shot preload.
    advance(3);
    ASSERT_TRUE(waitUntilQuiet(30));
  }
};

TEST_F(IdleBench, Headless) {
  loggedInAndSettled();
  ASSERT_FALSE(HasFatalFailure());
  platform::Clock::useReal();
  auto& loop = platform::MainLoop::shared();
  // Whatever the switch of clocks made due runs first.
  loop.runUntil([] { return false; }, 1.0);
  measure("headless", [&](double seconds) {
    platform::dispatchAfter(seconds, [&loop] { loop.stop(); });
    loop.run();
  });
}

TEST_F(IdleBench, Desktop) {
  loggedInAndSettled();
  ASSERT_FALSE(HasFatalFailure());
  useVirtualDisplay();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(host::DesktopHost::displayAvailable());
  host::DesktopHost desktop(host::HostOptions{1, "Nimbra idle"});
  ASSERT_TRUE(desktop.start().ok());  // the real clock from here
  desktop.show();
  ASSERT_TRUE(desktop.runUntil([&] { return desktop.window().redrawCount() > 0; }, 20)) << "the window never showed";
  // The window's first pictures and whatever the switch of clocks made due.
  desktop.runUntil([] { return false; }, 2.0);
  measure("desktop", [&](double seconds) {
    GMainLoop* glib = g_main_loop_new(nullptr, false);
    g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer l) {
      g_main_loop_quit(static_cast<GMainLoop*>(l));
      return G_SOURCE_REMOVE;
    }, glib);
    g_main_loop_run(glib);
    g_main_loop_unref(glib);
  });
  std::printf("  redraws of the window: %llu\n", static_cast<unsigned long long>(desktop.window().redrawCount()));
}

}  // namespace
}  // namespace nimbra::test
