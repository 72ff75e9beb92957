// The home left alone after a login, on the virtual clock: how often the
// main loop has to wake with nothing asked of it. A phone that wakes ten
// times a second for a check whose answer changes once an hour drains its
// battery; the home's timers must sleep until something can change.
#include <cstdio>
#include <algorithm>
#include <string>

#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "core/Services.h"
#include "directory/BrowserData.h"
#include "home/hub/LoginHub.h"
#include "home/hub/LoginTimers.h"
#include "platform/base/RunLoop.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::MainLoop;

class IdleTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void TearDown() override {
    login.reset();
    HomeFixture::TearDown();
  }

  // Logged in on the screen; the directory and the user's organisation
  // synced and cached, the first schedule refresh done, the preload past.
  void loggedInAndSettled() {
    loginOnTheScreen();
    ASSERT_FALSE(HasFatalFailure());
    // The login's hub made at the hand-over; its timers run behind the
    // work centre.
    ASSERT_TRUE(drawer);
    login = drawer->loginHub();
    ASSERT_TRUE(login);
    ASSERT_TRUE(settledAfter(0)) << "the directory or the home's first refreshes did not end";
    advance(3);
    ASSERT_TRUE(waitUntilQuiet(30));
  }

  // Runs the clock half a second at a time, letting the network and the
  // directory's queue run dry in between, until a directory run and both
  // of the hub's refreshes ended after `after`, and nothing is under way.
  bool settledAfter(double after) {
    auto browser = BrowserData::sharedInstance();
    // A refresh under way is waited for in real time: its stores and lists
    // are made on background queues.
    auto quiet = [&] {
      return ServerCall::shared().pending() == 0 && browser->pendingCalls() == 0 && browser->waitForJobs(0) &&
             NetAccess::sharedNetAccess().waitForJobs(0) && !login->timers()->isUpdatingSyncData() &&
             !login->timers()->isUpdatingScheduleData();
    };
    auto ended = [&](const char* key) { return login->timers()->updatedHistory(key).value_or(0) > after; };
    auto settled = [&] {
      const auto& s = browser->syncState();
      return s.isCached && s.lastUpdatedData && *s.lastUpdatedData > after && ended(hub::LoginTimers::kLastUpdatedSyncDate) &&
             ended(hub::LoginTimers::kLastUpdatedScheduleDate) && quiet();
    };
    for (int i = 0; i < 240 && !settled(); ++i) {
      if (!waitFor(quiet, 60)) {
        ADD_FAILURE() << "still under way after 60 s: " << ServerCall::shared().pending() << " calls, "
                      << browser->pendingCalls() << " directory calls, organisation "
                      << login->timers()->isUpdatingSyncData() << ", schedules " << login->timers()->isUpdatingScheduleData();
        return false;
      }
      advance(0.5);
    }
    if (!settled())
      ADD_FAILURE() << "seconds since " << std::fixed << after << ": directory "
                    << browser->syncState().lastUpdatedData.value_or(0) - after << " cached "
                    << browser->syncState().isCached << ", organisation "
                    << login->timers()->updatedHistory(hub::LoginTimers::kLastUpdatedSyncDate).value_or(0) - after
                    << (login->timers()->isUpdatingSyncData() ? " (under way)" : "") << ", schedules "
                    << login->timers()->updatedHistory(hub::LoginTimers::kLastUpdatedScheduleDate).value_or(0) - after << ", now "
                    << Clock::now() - after;
    return settled();
  }

  // The distinct times within the next `seconds` at which the main loop
  // has scheduled work, run as they come: each is a wakeup of an idle
  // phone. Whatever they start on the network lands before the next.
  int wakeupsOver(double seconds) {
    auto& loop = MainLoop::shared();
    const double end = Clock::now() + seconds;
    int wakeups = 0;
    for (double next = loop.nextScheduledTime(); next <= end; next = loop.nextScheduledTime()) {
      Clock::advance(std::max(0.0, next - Clock::now()));
      ++wakeups;
      if (ServerCall::shared().pending() > 0) { EXPECT_TRUE(waitUntilQuiet(30)); }
    }
    Clock::advance(end - Clock::now());
    return wakeups;
  }

  std::shared_ptr<hub::LoginHub> login;
};

TEST_F(IdleTest, TheHomeLeftAloneWakesAtMostOnceASecond) {
  loggedInAndSettled();
  ASSERT_FALSE(HasFatalFailure());
  // Ten minutes: the minute's calendar syncs come round ten times.
  constexpr double kSeconds = 600;
  const int wakeups = wakeupsOver(kSeconds);
  std::printf("idle home: %d main-loop wakeups in %.0f s\n", wakeups, kSeconds);
  EXPECT_LE(wakeups, static_cast<int>(kSeconds)) << "more than one wakeup a second with nothing to do";

  // Asleep does not mean dead: past their hour the directory, the
  // organisation and the schedules are refreshed again.
  const double synced = *BrowserData::sharedInstance()->syncState().lastUpdatedData;
  const double organisation = *login->timers()->updatedHistory(hub::LoginTimers::kLastUpdatedSyncDate);
  const double schedules = *login->timers()->updatedHistory(hub::LoginTimers::kLastUpdatedScheduleDate);
  (void)wakeupsOver(std::min({synced, organisation, schedules}) + BrowserData::kRunInterval - Clock::now());
  EXPECT_TRUE(settledAfter(std::max({synced, organisation, schedules})))
      << "the directory, the organisation or the schedules were not refreshed after the hour";
}

}  // namespace
}  // namespace nimbra::test
