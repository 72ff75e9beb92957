// The stall probe on the main loop: work over the bound is reported once,
// under the name of the code that posted it. The probe's own clock is a
// fake one here that the work moves forward, so nothing really waits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"

using namespace platform;

namespace {

class StallProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stallprobe::setClockForTesting([this] { return probeNow; });
    stallprobe::setSink([this](const stallprobe::Stall& s) { stalls.push_back(s); });
    stallprobe::setBoundMs(16);
  }
  void TearDown() override {
    stallprobe::setBoundMs(0);
    stallprobe::setSink(nullptr);
    stallprobe::setClockForTesting(nullptr);
  }
  // Main-thread work that holds the thread `ms` milliseconds.
  void hold(double ms) { probeNow += ms / 1000; }

  double probeNow = 100;
  std::vector<stallprobe::Stall> stalls;
};

// Named so the report can be checked to point here.
void postSlowWorkFromHere(std::function<void()> work) {
  dispatchMain([work = std::move(work)] { work(); });
}

TEST_F(StallProbeTest, QueuedWorkOverTheBoundIsReportedWithWhereItWasPosted) {
  struct Case {
    const char* what;
    double boundMs;
    double holdMs;
    bool reported;
  };
  const Case cases[] = {
      {"over the bound", 16, 40, true},
      {"just under", 16, 15, false},
      {"probe off", 0, 500, false},
      {"a tighter bound", 4, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stalls.clear();
    stallprobe::setBoundMs(c.boundMs);
    postSlowWorkFromHere([this, ms = c.holdMs] { hold(ms); });
    MainLoop::shared().drainMain();
    ASSERT_EQ(stalls.size(), c.reported ? 1u : 0u);
    if (!c.reported) continue;
    EXPECT_EQ(stalls[0].kind, "item");
    EXPECT_NEAR(stalls[0].ms, c.holdMs, 1e-6);
    EXPECT_NE(stalls[0].label.find("postSlowWorkFromHere"), std::string::npos) << stalls[0].label;
  }
}

TEST_F(StallProbeTest, ATimerOrALabelledPartIsReportedInsteadOfTheItemAroundIt) {
  auto timer = Timer::scheduled(0.5, false, [this](Timer&) { hold(30); });
  Clock::advance(1);
  ASSERT_EQ(stalls.size(), 1u) << "the timer, not also the loop's item that fired it";
  EXPECT_EQ(stalls[0].kind, "timer");
  EXPECT_NE(stalls[0].label.find("StallProbeTest"), std::string::npos) << stalls[0].label;

  // A request's completion labels itself; the item holding two of them is
  // not reported on top, even though together they took longer.
  stalls.clear();
  dispatchMain([this] {
    for (const char* url : {"http://a/1", "http://a/2"}) {
      stallprobe::Scope part("request", [url] { return std::string("GET ") + url; });
      hold(20);
    }
    hold(10);
  });
  MainLoop::shared().drainMain();
  ASSERT_EQ(stalls.size(), 2u);
  EXPECT_EQ(stalls[0].label, "GET http://a/1");
  EXPECT_EQ(stalls[1].label, "GET http://a/2");

  // Quick parts do not hide a slow item.
  stalls.clear();
  dispatchMain([this] {
    { stallprobe::Scope part("request", [] { return std::string("GET quick"); }); }
    hold(50);
  });
  MainLoop::shared().drainMain();
  ASSERT_EQ(stalls.size(), 1u);
  EXPECT_EQ(stalls[0].kind, "item");
}

}  // namespace
