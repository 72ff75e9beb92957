// The program's end while a colleague's flood of 15,000 texts arrives (the
// road of the program-end tests, tests/support/ColleagueFlood.h): the time
// from SIGTERM to its exit, for `nimbra --headless` and for nimbra-desktop
// in its window. Budget: within 2 s, whatever is still arriving. That the
// end comes while texts still arrive, cleanly, and that the next login has
// every text once, is the tests' to check (ProgramEndTest,
// ProgramEndOnDesktopTest); the time is measured here, on a machine at rest.
//
//   build/bench/programend/bench_programend [--gtest_filter=ProgramEnd.Headless]
//   NIMBRA_BENCH_ROUNDS=<n> ends each program n times (3 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/HostFixture.h"
#include "tests/support/ColleagueFlood.h"

namespace nimbra::test {
namespace {

constexpr double kBudgetSeconds = 2.0;
constexpr int kFlood = 15'000;

int rounds() {
  const char* asked = std::getenv("NIMBRA_BENCH_ROUNDS");
  return asked ? std::max(1, std::atoi(asked)) : 3;
}

// One end per round.
void measure(const char* what, const std::string& program, const std::vector<std::string>& args) {
  std::vector<double> took;
  for (int round = 0; round < rounds() && !::testing::Test::HasFailure(); ++round) {
    // A fresh chat server and home each round, in the case's sandbox.
    std::error_code ec;
    for (const char* dir : {"prosody", "program"}) std::filesystem::remove_all(sandboxRoot() + "/" + dir, ec);
    ColleagueFlood flood(kFlood);
    ASSERT_TRUE(flood.ready()) << flood.serverLog();
    const auto end = flood.endWhileFlooding(program, args);
    if (::testing::Test::HasFailure()) return;
    ASSERT_TRUE(end.ended) << end.output;
    std::printf("%s: ended %.2f s after SIGTERM, %zu of %d texts stored when asked, %zu at the end (%s)\n", what,
                end.seconds, end.storedWhenAsked, kFlood, end.storedAtTheEnd, end.status.c_str());
    took.push_back(end.seconds);
  }
  std::sort(took.begin(), took.end());
  const double median = took[took.size() / 2];
  std::printf("%s: the end took %.2f s (median of %zu, %.2f–%.2f; budget %.0f s): %s\n", what, median, took.size(),
              took.front(), took.back(), kBudgetSeconds, median <= kBudgetSeconds ? "met" : "NOT MET");
  EXPECT_LE(median, kBudgetSeconds) << what;
}

TEST(ProgramEnd, Headless) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  measure("nimbra --headless", NIMBRA_PROGRAM, {"--headless"});
}

TEST(ProgramEnd, InItsWindow) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  useVirtualDisplay();
  if (HasFatalFailure()) return;
  measure("nimbra-desktop", NIMBRA_DESKTOP_PROGRAM, {});
}

}  // namespace
}  // namespace nimbra::test
