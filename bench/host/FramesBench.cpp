// The desktop window's frames while the chat hands over a flood of texts,
// in a virtual X server of its own, on Prosody.
//
//   held   a colleague writes 15,000 texts to the user while he is away;
//          the user logs in by mouse, and the server hands them all over
//          at once.
//   flood  the user is online with the chat home open, and the colleague
//          writes 15,000 texts to him, as fast as his stream takes them.
//
// The window's frame clock is kept running (as an animation keeps it) and
// every frame it gives is counted, from the first of the colleague's texts
// stored to the last. Printed for each: the texts, how long they took to
// be stored, the frames, the frames a second and the longest time between
// two frames, and the load average. Budget: at least 30 frames a second
// while texts are stored, in each.
//
//   build/bench/host/bench_frames [--gtest_filter=*Held*]
//   NIMBRA_FRAMES_TEXTS=<n> writes n texts in place of 15,000.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/host/ChatFloodWindow.h"

namespace nimbra::test {
namespace {

int texts() {
  static const int count = [] {
    const char* told = std::getenv("NIMBRA_FRAMES_TEXTS");
    return told ? std::max(1, std::atoi(told)) : 15'000;
  }();
  return count;
}
constexpr double kFramesBudget = 30;

double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

class FramesBench : public ChatFloodWindow {
 protected:
  ProsodyServer::Options prosodyOptions() const override {
    ProsodyServer::Options options;
    // Every text kept for the user while he is away, and while his client
    // falls behind.
    options.keptPerUser = std::max(options.keptPerUser, 2 * texts());
    return options;
  }

  // The frames from the first text stored to the last, against the budget.
  void report(const char* what) {
    const double seconds = std::chrono::duration<double>(lastStoredAt() - firstStoredAt()).count();
    std::vector<Frame> during;
    for (const Frame& f : frames())
      if (f.at >= firstStoredAt() && f.at <= lastStoredAt()) during.push_back(f);
    double longest = 0;
    auto previous = firstStoredAt();
    for (const Frame& f : during) {
      longest = std::max(longest, std::chrono::duration<double, std::milli>(f.at - previous).count());
      previous = f.at;
    }
    longest = std::max(longest, std::chrono::duration<double, std::milli>(lastStoredAt() - previous).count());
    const double perSecond = seconds > 0 ? double(during.size()) / seconds : 0;
    std::printf("%s: %zu texts stored in %.2f s; %zu frames, %.1f a second; the longest without a frame %.0f ms; "
                "%llu looks for changes in all; load %.1f\n",
                what, stored(), seconds, during.size(), perSecond, longest,
                static_cast<unsigned long long>(desktop->window().looksCompared()), loadAverage());
    std::printf("budget: at least %.0f frames a second while the texts are stored (%s): %s\n", kFramesBudget, what,
                perSecond >= kFramesBudget ? "met" : "NOT MET");
    std::fflush(stdout);
  }
};

TEST_F(FramesBench, HeldTextsHandedOverAtTheLogin) {
  colleagueStreamOnline();
  if (HasFatalFailure()) return;
  colleagueFloods(texts());
  if (HasFatalFailure()) return;
  countStoredAndFrames();
  logInWithChat(kColleague);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return stored() >= size_t(texts()); }, 900)) << stored() << " of " << texts();
  report("held");
}

TEST_F(FramesBench, AFloodWhileOnlineWithTheChatHomeOpen) {
  logInWithChat(kColleague);
  if (HasFatalFailure()) return;
  waitForStillScreen("the home coming in");
  openChatHomeByMenu();
  if (HasFatalFailure()) return;
  colleagueStreamOnline();
  if (HasFatalFailure()) return;
  countStoredAndFrames();
  colleagueFloods(texts());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return stored() >= size_t(texts()); }, 900)) << stored() << " of " << texts();
  report("flood");
}

}  // namespace

}  // namespace nimbra::test
