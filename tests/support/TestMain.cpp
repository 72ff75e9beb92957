#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {

namespace {
std::string gRoot;
}

const std::string& sandboxRoot() { return gRoot; }

bool waitFor(const std::function<bool()>& done, double timeout) {
  return platform::MainLoop::shared().runUntil(done, scaledWait(timeout));
}

bool waitUntilQuiet(double timeout) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(timeout));
  auto left = [&] { return std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count(); };
  auto& loop = platform::MainLoop::shared();
  // Twice quiet in a row: a reply handled in the first round may have
  // started more work.
  for (int quietRounds = 0; quietRounds < 2;) {
    if (left() <= 0) return false;
    const bool idle = platform::waitGlobalIdle(left()) &&
                      loop.runUntil([] { return platform::HttpClient::shared().activeCount() == 0; }, left());
    loop.drainMain();
    const bool quiet = idle && platform::HttpClient::shared().activeCount() == 0 && !loop.hasQueuedWork();
    quietRounds = quiet ? quietRounds + 1 : 0;
  }
  return true;
}

class FreshSandbox : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    char pattern[] = "/tmp/nimbra-test-XXXXXX";
    // A kill test's child works in its parent's home, which outlives it
    // (tests/support/KillTest.h).
    const char* home = std::getenv(kKillHomeVariable);
    gRoot = home && *home ? std::string(home) : std::string(mkdtemp(pattern));
    ::setenv("NIMBRA_HOME", gRoot.c_str(), 1);
    platform::fs::setHome(gRoot);
    platform::MainLoop::shared().bindToCurrentThread();
    platform::MainLoop::shared().reset();
    platform::Clock::useVirtual(kTestEpoch);
    platform::runResetHooks();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    platform::waitGlobalIdle(nimbra::test::scaledWait(5.0));
    platform::MainLoop::shared().reset();
    platform::runResetHooks();
    // What the test handed to the background writer lands in its own
    // sandbox, before that goes (the reset hooks may have added writes).
    (void)platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60));
    forgetEndedChildren();
    removeSandbox();
  }

 public:
  static void removeSandbox() {
    std::error_code ec;
    if (!std::getenv("NIMBRA_KEEP_SANDBOX") && !std::getenv(kKillHomeVariable)) std::filesystem::remove_all(gRoot, ec);
  }
};

// ctest runs a whole test suite in one process (cmake/TestSuites.cmake):
// its own time-out would stop a hung case only after the whole suite's
// time, naming only the suite. This limit is each case's, from the
// program's start to the end of each case and from there to the next:
// NIMBRA_CASE_TIMEOUT seconds (times the wait scale; unset: no limit, as
// for benchmarks and a developer's runs). Past it the program says which
// case hung, ends every process the case started that still runs
// (ChildProcesses.h: a chat server, the client's program, a virtual X
// server, and what those started) and its sandbox, as the end of a case
// would, and aborts. The watching thread sleeps until the deadline or the
// next case: it adds no wake-ups of its own to what tests measure.
class CaseTimeout : public ::testing::EmptyTestEventListener {
 public:
  explicit CaseTimeout(double seconds) : watch_(new Watch{seconds}) {
    arm("the program's start");
    // The watch outlives the listener (GoogleTest deletes its listeners at
    // exit) and is never destroyed: its thread may still wait on it then.
    std::thread([watch = watch_] { watch->run(); }).detach();
  }
  void OnTestStart(const ::testing::TestInfo& info) override { arm(nameOf(info)); }
  void OnTestEnd(const ::testing::TestInfo& info) override { arm("what followed " + nameOf(info)); }

 private:
  struct Watch {
    const double seconds{};
    std::mutex mutex{};
    std::condition_variable changed{};
    std::chrono::steady_clock::time_point deadline{};
    std::string what{};

    void run() {
      std::unique_lock<std::mutex> lock(mutex);
      for (;;) {
        const auto due = deadline;
        if (changed.wait_until(lock, due) == std::cv_status::timeout && deadline == due &&
            std::chrono::steady_clock::now() >= due)
          break;
      }
      std::fflush(stdout);
      std::fprintf(stderr, "\n[ TIMEOUT  ] %s ran longer than %.0f s: stopped\n", what.c_str(), seconds);
      std::fflush(stderr);
      // A stopped case's servers and programs would otherwise run on for
      // good: nothing of the test is left to end them. The grace lets them
      // end as a shutdown ends them (a server's files, an X server's lock).
      const size_t ended = endChildren(scaledWait(5));
      if (ended) std::fprintf(stderr, "[ TIMEOUT  ] ended %zu processes it had started\n", ended);
      FreshSandbox::removeSandbox();
      std::fflush(stderr);
      std::abort();
    }
  };
  static std::string nameOf(const ::testing::TestInfo& info) {
    return std::string(info.test_suite_name()) + "." + info.name();
  }
  void arm(std::string what) {
    std::lock_guard<std::mutex> lock(watch_->mutex);
    watch_->what = std::move(what);
    watch_->deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(watch_->seconds));
    watch_->changed.notify_one();
  }

  Watch* const watch_;
};

}  // namespace nimbra::test

int main(int argc, char** argv) {
  // Every test program checks that what must run on the main thread does
  // (platform::assertMainThread stops the process otherwise), also in the
  // optimised builds CI makes.
  ::setenv("NIMBRA_THREAD_CHECKS", "1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new nimbra::test::FreshSandbox);
  if (const char* limit = std::getenv("NIMBRA_CASE_TIMEOUT"); limit && std::atof(limit) > 0)
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new nimbra::test::CaseTimeout(std::atof(limit) * nimbra::test::waitScale()));
  const int status = RUN_ALL_TESTS();
  // A run whose every case skipped itself (a server that is not installed)
  // ran nothing: ctest shows it as skipped by this exit code (its
  // SKIP_RETURN_CODE), where a run with one case passing or failing counts.
  const auto& run = *::testing::UnitTest::GetInstance();
  if (status == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count()) return 77;
  return status;
}
