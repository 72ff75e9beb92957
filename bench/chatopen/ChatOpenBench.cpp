// A conversation opened over a text of a megabyte in the store (the reader
// keeps texts up to that), between two short ones: the time from the
// screen's push to its rows laid out and shown, as the chat home opens it.
// Budget: within a second. (Its bubble was once laid out whole, 1,053,846
// points tall, and took 2.5 s to open.) What the screen shows of such a
// text, and that its work is bounded, is the chat's tests' to check
// (MessageCells); the time is measured here, on a machine at rest.
//
//   build/bench/chatopen/bench_chatopen [--gtest_filter=...]
//   NIMBRA_BENCH_ROUNDS=<n> opens it n times (5 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ChatScreenFixture.h"

namespace nimbra::test {
namespace {

constexpr double kBudgetSeconds = 1.0;

im::MessageRecord text(const std::string& id, const std::string& side, std::string msg, const std::string& time) {
  im::MessageRecord r;
  r.id = id;
  r.msgType = "text";
  r.isfromme = side;
  r.msg = std::move(msg);
  r.receiveTime = time;
  return r;
}

class MegabyteText : public ChatScreenFixture {};

TEST_F(MegabyteText, OpensWithinItsBudget) {
  // Characters of one to four bytes, and one of two code points.
  const std::string unit = "a中é👍e\u0301";
  std::string big;
  while (big.size() < (size_t{1} << 20) - unit.size()) big += unit;
  storeOnly(singleAddress("li"), {text("1", "1", "before", "2026-12-10 09:14:00"),
                                  text("2", "0", big, "2026-12-10 09:14:30"),
                                  text("3", "1", "after", "2026-12-10 09:15:00")});
  const char* asked = std::getenv("NIMBRA_BENCH_ROUNDS");
  const int rounds = asked ? std::max(1, std::atoi(asked)) : 5;
  std::vector<double> took;
  for (int round = 0; round < rounds; ++round) {
    const auto started = std::chrono::steady_clock::now();
    auto s = openSingle("li");
    took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    ASSERT_EQ(s->theTable()->numberOfRows(0), 3);
    stack->popViewController(false);
    settle();
  }
  std::sort(took.begin(), took.end());
  const double median = took[took.size() / 2];
  std::printf("a conversation with a text of a megabyte opened in %.3f s (median of %d, %.3f–%.3f; budget %.1f s): %s\n",
              median, rounds, took.front(), took.back(), kBudgetSeconds, median <= kBudgetSeconds ? "met" : "NOT MET");
  EXPECT_LE(median, kBudgetSeconds);
}

}  // namespace
}  // namespace nimbra::test
