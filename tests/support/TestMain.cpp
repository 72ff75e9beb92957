#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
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
    platform::waitGlobalIdle(5.0);
    platform::MainLoop::shared().reset();
    platform::runResetHooks();
    // What the test handed to the background writer lands in its own
    // sandbox, before that goes (the reset hooks may have added writes).
    (void)platform::BackgroundWriter::shared().flush();
    std::error_code ec;
    if (!std::getenv("NIMBRA_KEEP_SANDBOX") && !std::getenv(kKillHomeVariable)) std::filesystem::remove_all(gRoot, ec);
  }
};

}  // namespace nimbra::test

int main(int argc, char** argv) {
  // Every test program checks that what must run on the main thread does
  // (platform::assertMainThread stops the process otherwise), also in the
  // optimised builds CI makes.
  ::setenv("NIMBRA_THREAD_CHECKS", "1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new nimbra::test::FreshSandbox);
  return RUN_ALL_TESTS();
}
