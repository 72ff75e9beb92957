#pragma once
// The device's accelerometer, standing in for the phone's motion sensor.
//
// One shared sensor hands samples (in units of gravity) to one delegate at
// its update interval, on a timer of the main loop, so samples follow
// platform::Clock: under the virtual clock, advancing one second delivers
// one second's worth of samples and nothing moves in between.
//
// Headless there is no sensor: the device lies at rest, face up, and every
// sample reads 1 g straight down (0, 0, -1). Tests (and the host) inject
// samples: each queued sample is delivered at one tick, in order, and the
// resting sample follows once the queue has run dry. A device at rest says
// so for a second (kRestSeconds) after a delegate came or the last injected
// sample, at the update interval, then falls quiet until samples are
// injected: the delegate has heard it rest (a count of movements has run
// down), and an idle client is not woken sixty times a second to hear the
// same sample again.
//
// Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace platform {

class Timer;

struct Acceleration {
  double x = 0;
  double y = 0;
  double z = 0;
  // Clock seconds when the sample was taken.
  double timestamp = 0;
};

class Accelerometer;

class AccelerometerDelegate {
 public:
  virtual ~AccelerometerDelegate() = default;
  virtual void didAccelerate(Accelerometer& accelerometer, const Acceleration& acceleration) = 0;
};

class Accelerometer {
 public:
  // The device at rest, face up.
  static constexpr Acceleration kAtRest{0, 0, -1, 0};
  // The phone's default of ten samples a second.
  static constexpr double kDefaultUpdateInterval = 0.1;
  // The phone's sensor runs at most at 100 samples a second.
  static constexpr double kMinimumUpdateInterval = 0.01;
  // How long the resting device is told before the sensor falls quiet.
  static constexpr double kRestSeconds = 1.0;

  static Accelerometer& shared();

  // Samples flow while a delegate is set; a null one (or one that has
  // gone) stops them. Setting another delegate keeps the schedule.
  void setDelegate(std::weak_ptr<AccelerometerDelegate> delegate);
  // Stops the samples when `delegate` is the one they go to (a screen that
  // uses the sensor calls this when it leaves the screen: a sensor runs
  // only while something shown listens to it); another delegate keeps them.
  void resignDelegate(const AccelerometerDelegate* delegate);
  std::shared_ptr<AccelerometerDelegate> delegate() const { return delegate_.lock(); }
  // Seconds between samples; shorter than the sensor allows is taken as
  // its minimum, zero or less as the default. A new interval starts a new
  // schedule from now.
  void setUpdateInterval(double seconds);
  double updateInterval() const { return interval_; }
  // Whether samples are flowing now (a delegate is set and the device has
  // not fallen quiet).
  bool isRunning() const;

  // ---- Headless source ----
  // Samples to deliver at the next ticks, one per tick, after those queued
  // before (the samples flow again if the device had fallen quiet). Their
  // timestamps are set when they are delivered.
  void inject(const std::vector<Acceleration>& samples);
  size_t pendingSamples() const { return queue_.size(); }
  // Delivers one sample now, outside the schedule (the next queued one, or
  // the resting one). False when there is no delegate.
  bool deliverNext();
  // Samples delivered since the last reset (tests).
  uint64_t deliveredCount() const { return delivered_; }

  // Back to the start state: no delegate, default interval, empty queue.
  void reset();

 private:
  Accelerometer() = default;
  void reschedule();
  void tick();

  std::weak_ptr<AccelerometerDelegate> delegate_;
  double interval_ = kDefaultUpdateInterval;
  std::shared_ptr<Timer> timer_;
  std::deque<Acceleration> queue_;
  uint64_t delivered_ = 0;
  // Resting samples still to tell before the sensor falls quiet.
  long restLeft_ = 0;
};

}  // namespace platform
