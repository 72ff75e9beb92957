// The accelerometer: samples on the clock's timer, the resting device and
// injected samples, and the delegate that stops the flow when it goes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/device/Accelerometer.h"

namespace platform {
namespace {

struct Recorder : AccelerometerDelegate {
  std::vector<Acceleration> samples;
  void didAccelerate(Accelerometer&, const Acceleration& a) override { samples.push_back(a); }
};

TEST(AccelerometerTest, SamplesFollowTheClockAtTheUpdateInterval) {
  auto& sensor = Accelerometer::shared();
  auto recorder = std::make_shared<Recorder>();
  sensor.setUpdateInterval(1.0 / 60);
  sensor.setDelegate(recorder);
  EXPECT_TRUE(recorder->samples.empty());  // nothing before the clock moves

  const double start = Clock::now();
  Clock::advance(1.0);
  // Sixty a second, give or take the tick that lands on the second itself.
  EXPECT_GE(recorder->samples.size(), 59u);
  EXPECT_LE(recorder->samples.size(), 61u);
  // At rest: 1 g straight down, stamped with the clock's time in order.
  const Acceleration& first = recorder->samples.front();
  EXPECT_DOUBLE_EQ(first.z, -1);
  EXPECT_DOUBLE_EQ(std::sqrt(first.x * first.x + first.y * first.y + first.z * first.z), 1.0);
  EXPECT_NEAR(first.timestamp - start, 1.0 / 60, 1e-6);
  for (size_t i = 1; i < recorder->samples.size(); ++i)
    EXPECT_GT(recorder->samples[i].timestamp, recorder->samples[i - 1].timestamp);
}

TEST(AccelerometerTest, InjectedSamplesComeOnePerTickThenTheDeviceRestsAgain) {
  auto& sensor = Accelerometer::shared();
  auto recorder = std::make_shared<Recorder>();
  sensor.setUpdateInterval(0.1);
  sensor.setDelegate(recorder);
  sensor.inject({{2, 0, 0, 0}, {0, 3, 0, 0}});
  sensor.inject({{0, 0, 4, 0}});
  Clock::advance(0.45);
  ASSERT_EQ(recorder->samples.size(), 4u);
  EXPECT_DOUBLE_EQ(recorder->samples[0].x, 2);
  EXPECT_DOUBLE_EQ(recorder->samples[1].y, 3);
  EXPECT_DOUBLE_EQ(recorder->samples[2].z, 4);
  EXPECT_DOUBLE_EQ(recorder->samples[3].z, -1);
  EXPECT_EQ(sensor.pendingSamples(), 0u);
}

// A device at rest is told for a second, then the sensor falls quiet (an
// idle client's loop sleeps); injected samples start it again, and the
// rest after them is told for a second too, so a delegate's count of
// movements runs down as it would on a phone.
TEST(AccelerometerTest, AtRestTheSensorFallsQuietAfterASecondUntilItMoves) {
  auto& sensor = Accelerometer::shared();
  auto recorder = std::make_shared<Recorder>();
  sensor.setUpdateInterval(1.0 / 60);
  sensor.setDelegate(recorder);
  Clock::advance(1.5);
  EXPECT_GE(recorder->samples.size(), 59u);
  EXPECT_LE(recorder->samples.size(), 61u);
  EXPECT_FALSE(sensor.isRunning());
  EXPECT_EQ(MainLoop::shared().nextScheduledTime(), kDistantFuture) << "nothing wakes the loop";
  Clock::advance(10);
  const size_t quiet = recorder->samples.size();
  EXPECT_LE(quiet, 61u);

  sensor.inject({{2, 0, 0, 0}, {0, 2, 0, 0}});
  EXPECT_TRUE(sensor.isRunning());
  Clock::advance(2);
  ASSERT_GE(recorder->samples.size(), quiet + 2 + 59);
  EXPECT_LE(recorder->samples.size(), quiet + 2 + 61);
  EXPECT_DOUBLE_EQ(recorder->samples[quiet].x, 2);
  EXPECT_DOUBLE_EQ(recorder->samples[quiet + 1].y, 2);
  EXPECT_DOUBLE_EQ(recorder->samples.back().z, -1);
  EXPECT_FALSE(sensor.isRunning());
}

TEST(AccelerometerTest, ADelegateThatGoesOrIsClearedStopsTheSamples) {
  auto& sensor = Accelerometer::shared();
  sensor.setUpdateInterval(0.1);
  {
    auto gone = std::make_shared<Recorder>();
    sensor.setDelegate(gone);
    Clock::advance(0.25);
    EXPECT_EQ(gone->samples.size(), 2u);
  }
  Clock::advance(0.25);
  EXPECT_FALSE(sensor.isRunning());
  EXPECT_EQ(sensor.deliveredCount(), 2u);

  auto recorder = std::make_shared<Recorder>();
  sensor.setDelegate(recorder);
  EXPECT_TRUE(sensor.isRunning());
  sensor.setDelegate(std::weak_ptr<AccelerometerDelegate>());
  EXPECT_FALSE(sensor.isRunning());
  Clock::advance(1);
  EXPECT_TRUE(recorder->samples.empty());
  EXPECT_FALSE(sensor.deliverNext());
}

TEST(AccelerometerTest, AScreenThatLeavesStopsItsSamplesButNotAnothers) {
  auto& sensor = Accelerometer::shared();
  auto leaving = std::make_shared<Recorder>(), other = std::make_shared<Recorder>();
  sensor.setDelegate(leaving);
  sensor.resignDelegate(other.get());
  EXPECT_TRUE(sensor.isRunning()) << "not the delegate: nothing changes";
  sensor.resignDelegate(leaving.get());
  EXPECT_FALSE(sensor.isRunning());
  Clock::advance(1);
  EXPECT_TRUE(leaving->samples.empty()) << "no sample after the screen left, though it lives on";

  // A screen that came after it keeps its samples when the first one leaves.
  sensor.setDelegate(other);
  sensor.resignDelegate(leaving.get());
  Clock::advance(0.25);
  EXPECT_FALSE(other->samples.empty());
}

TEST(AccelerometerTest, IntervalsOutsideTheSensorsRangeAreBounded) {
  auto& sensor = Accelerometer::shared();
  sensor.setUpdateInterval(0);
  EXPECT_DOUBLE_EQ(sensor.updateInterval(), Accelerometer::kDefaultUpdateInterval);
  sensor.setUpdateInterval(0.0001);
  EXPECT_DOUBLE_EQ(sensor.updateInterval(), Accelerometer::kMinimumUpdateInterval);
}

}  // namespace
}  // namespace platform
