// The position stand-in: a started manager hears the configured position on
// a later turn of the loop, moves by its distance filter and failures while
// it runs, a refusal or services that are off as a failure, and nothing at
// all once it was stopped or released.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/device/Location.h"

namespace platform {
namespace {

// Sets up LocationSimulator, starts location managers against it and checks what their delegates
// are told. A test sets the position, starts a manager, drains the main loop and then reads the
// Heard of its Recorder, since reports arrive on a later turn and not inside the call that caused
// them. The fixes and previous lists grow together, so one index in both belongs to one report.
// The returned manager has to be kept in a local variable for as long as reports are wanted,
// because releasing it ends them.
struct Heard {
  std::vector<Location> fixes;
  std::vector<std::optional<Location>> previous;
  std::vector<std::string> failures;
  std::vector<AuthorizationStatus> statuses;
};

class Recorder : public LocationManagerDelegate {
 public:
  void didUpdateToLocation(LocationManager&, const Location& fix, const std::optional<Location>& old) override {
    heard.fixes.push_back(fix);
    heard.previous.push_back(old);
  }
  void didFailWithError(LocationManager&, const Error& error) override { heard.failures.push_back(error.message()); }
  void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status) override {
    heard.statuses.push_back(status);
  }
  Heard heard;
};

constexpr LocationCoordinate kBeijing{39.9087, 116.3975};

class LocationTest : public ::testing::Test {
 protected:
  // The delegate, filter and authorization request come before the start, so they are in place for
  // the first reports. The recorder is read at the time of the call: a test that wants a fresh one
  // must replace it first.
  LocationManager::Ptr started(double filter = kDistanceFilterNone) {
    auto manager = LocationManager::make();
    manager->setDelegate(recorder);
    manager->distanceFilter = filter;
    manager->desiredAccuracy = kLocationAccuracyBest;
    manager->requestAlwaysAuthorization();
    manager->startUpdatingLocation();
    return manager;
  }
  // The fixture holds its own reference, so what was heard can still be read after a manager is
  // gone.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(LocationTest, StartedManagerHearsTheConfiguredPositionOnALaterTurn) {
  LocationSimulator::setPosition(kBeijing);
  auto manager = started();
  EXPECT_TRUE(recorder->heard.fixes.empty()) << "never inside the start call";
  MainLoop::shared().drainMain();
  ASSERT_EQ(recorder->heard.fixes.size(), 1u);
  EXPECT_EQ(recorder->heard.fixes[0].coordinate, kBeijing);
  EXPECT_FALSE(recorder->heard.previous[0].has_value());
  // Comparing whole vectors pins the count as well: one status report, for the request made in
  // started().
  EXPECT_EQ(recorder->heard.statuses, std::vector{AuthorizationStatus::AuthorizedAlways});
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::AuthorizedAlways);
  ASSERT_TRUE(manager->location());
  EXPECT_EQ(manager->location()->coordinate, kBeijing);
}

TEST_F(LocationTest, WithoutAFixTheManagerWaitsUntilTheDeviceHasOne) {
  LocationSimulator::setPosition(std::nullopt);
  // A screen can tell before it starts waiting that nothing will come.
  EXPECT_FALSE(LocationManager::canDeterminePosition());
  auto manager = started();
  MainLoop::shared().drainMain();
  EXPECT_TRUE(recorder->heard.fixes.empty());
  EXPECT_TRUE(recorder->heard.failures.empty());
  // The manager is not started again. A position that turns up while it runs is enough, and is
  // reported on the next drain.
  LocationSimulator::setPosition(kBeijing);
  EXPECT_TRUE(LocationManager::canDeterminePosition());
  MainLoop::shared().drainMain();
  ASSERT_EQ(recorder->heard.fixes.size(), 1u);
}

TEST_F(LocationTest, MovesShorterThanTheDistanceFilterAreNotReported) {
  LocationSimulator::setPosition(kBeijing);
  auto manager = started(5.0);
  MainLoop::shared().drainMain();
  // About 1 m north, then about 11 m north of the first fix.
  LocationSimulator::setPosition(LocationCoordinate{kBeijing.latitude + 0.00001, kBeijing.longitude});
  MainLoop::shared().drainMain();
  EXPECT_EQ(recorder->heard.fixes.size(), 1u);
  LocationSimulator::setPosition(LocationCoordinate{kBeijing.latitude + 0.0001, kBeijing.longitude});
  MainLoop::shared().drainMain();
  ASSERT_EQ(recorder->heard.fixes.size(), 2u);
  ASSERT_TRUE(recorder->heard.previous[1]);
  EXPECT_EQ(recorder->heard.previous[1]->coordinate, kBeijing);
  // The old fix handed over is the last one reported, not the skipped step. A degree of latitude
  // is about 111 km, so 0.0001 degrees from kBeijing is about 11.1 m, while from the skipped step
  // it would be about 10 m, outside the tolerance of 0.2.
  EXPECT_NEAR(recorder->heard.fixes[1].distanceFromLocation(*recorder->heard.previous[1]), 11.1, 0.2);
}

TEST_F(LocationTest, RefusalsAndServicesOffFailTheStart) {
  struct Case {
    const char* name;
    bool servicesOn;
    AuthorizationStatus answer;
  };
  // Each case has a single reason to fail: with services off the answer would still allow updates,
  // and with a refusing answer the services are on.
  const Case cases[] = {
      {"services off", false, AuthorizationStatus::AuthorizedAlways},
      {"refused", true, AuthorizationStatus::Denied},
      {"restricted", true, AuthorizationStatus::Restricted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder each round keeps earlier failures out of the one-element comparison below.
    // The simulator's settings carry over between rounds, so both are set again each time.
    recorder = std::make_shared<Recorder>();
    LocationSimulator::setServicesEnabled(c.servicesOn);
    LocationSimulator::setAuthorizationAnswer(c.answer);
    LocationSimulator::setPosition(kBeijing);
    EXPECT_EQ(LocationManager::locationServicesEnabled(), c.servicesOn);
    auto manager = started();
    MainLoop::shared().drainMain();
    EXPECT_TRUE(recorder->heard.fixes.empty());
    EXPECT_EQ(recorder->heard.failures, std::vector<std::string>{LocationError::kDenied});
    EXPECT_FALSE(manager->isUpdatingLocation()) << "a refused manager stops";
  }
}

TEST_F(LocationTest, AFailureReachesRunningManagersOnlyAndTheNextMoveIsHeardAgain) {
  LocationSimulator::setPosition(kBeijing);
  auto running = started();
  // This one is not made with started(), which would attach the fixture's recorder and mix the
  // reports of the two managers. It is stopped before the loop turns, while its first fix is still
  // due.
  auto stopped = LocationManager::make();
  auto stoppedRecorder = std::make_shared<Recorder>();
  stopped->setDelegate(stoppedRecorder);
  stopped->startUpdatingLocation();
  stopped->stopUpdatingLocation();
  MainLoop::shared().drainMain();
  EXPECT_EQ(LocationSimulator::runningManagers(), 1);

  LocationSimulator::failUpdates();
  MainLoop::shared().drainMain();
  EXPECT_EQ(recorder->heard.failures, std::vector<std::string>{LocationError::kLocationUnknown});
  EXPECT_TRUE(running->isUpdatingLocation()) << "a passing failure keeps the manager running";
  EXPECT_TRUE(stoppedRecorder->heard.fixes.empty()) << "the fix queued before the stop is dropped";
  EXPECT_TRUE(stoppedRecorder->heard.failures.empty());

  LocationSimulator::setPosition(LocationCoordinate{31.2304, 121.4737});
  MainLoop::shared().drainMain();
  // One fix from before the failure and one for the move after it.
  EXPECT_EQ(recorder->heard.fixes.size(), 2u);
}

TEST_F(LocationTest, AReleasedManagerHearsNothingAndDoesNotCount) {
  LocationSimulator::setPosition(kBeijing);
  {
    auto manager = started();
    EXPECT_EQ(LocationSimulator::runningManagers(), 1);
  }
  MainLoop::shared().drainMain();
  EXPECT_TRUE(recorder->heard.fixes.empty());
  EXPECT_EQ(LocationSimulator::runningManagers(), 0);
}

TEST(LocationParseTest, ReadsLatitudeCommaLongitudeAndRefusesTheRest) {
  EXPECT_EQ(LocationSimulator::parse("39.9,116.4"), (LocationCoordinate{39.9, 116.4}));
  EXPECT_EQ(LocationSimulator::parse("-33.86,151.21"), (LocationCoordinate{-33.86, 151.21}));
  // Each string breaks one rule: a missing half, text that is no number, latitude beyond 90,
  // longitude beyond 180, or characters left over after the second number. The nan case matters
  // because comparisons with NaN are false, so a check written only as "greater than 90" would let
  // it through.
  for (const char* bad : {"", "39.9", "39.9,", ",116.4", "abc,def", "91,0", "0,181", "39.9,116.4x", "nan,1"}) {
    EXPECT_FALSE(LocationSimulator::parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace platform
