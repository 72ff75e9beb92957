/*
 * Delivers queued or resting samples to one weakly held delegate from a repeating timer. Setting a
 * delegate, changing the interval of a running sensor or injecting samples leads to reschedule(),
 * and tick() then calls deliverNext() until the delegate is gone or restLeft_ runs out.
 */
#include "platform/device/Accelerometer.h"

#include <cmath>

#include "platform/base/RunLoop.h"

namespace platform {

Accelerometer& Accelerometer::shared() {
  // Allocated and never deleted, so the this pointer held by the timer and the reset hook stays
  // valid.
  static Accelerometer* sensor = [] {
    auto* made = new Accelerometer;
    registerResetHook([made] { made->reset(); });
    return made;
  }();
  return *sensor;
}

void Accelerometer::setDelegate(std::weak_ptr<AccelerometerDelegate> delegate) {
  assertMainThread("Accelerometer::setDelegate");
  delegate_ = std::move(delegate);
  if (delegate_.expired()) {
    if (timer_) timer_->invalidate();
    timer_.reset();
  } else if (!isRunning()) {
    reschedule();
  }
}

void Accelerometer::resignDelegate(const AccelerometerDelegate* delegate) {
  assertMainThread("Accelerometer::resignDelegate");
  if (delegate && delegate_.lock().get() == delegate) setDelegate({});
}

void Accelerometer::setUpdateInterval(double seconds) {
  assertMainThread("Accelerometer::setUpdateInterval");
  // Written as a negation so that NaN takes the default too.
  if (!(seconds > 0)) seconds = kDefaultUpdateInterval;
  if (seconds < kMinimumUpdateInterval) seconds = kMinimumUpdateInterval;
  interval_ = seconds;
  if (isRunning()) reschedule();
}

bool Accelerometer::isRunning() const { return timer_ && timer_->isValid(); }

void Accelerometer::reschedule() {
  if (timer_) timer_->invalidate();
  // At 0.1 s this gives 10 samples, at 0.3 s it rounds 3.33 up to 4. The 1e-9 keeps a rounding
  // error in the division from adding one more.
  restLeft_ = static_cast<long>(std::ceil(kRestSeconds / interval_ - 1e-9));
  // The timer holds no reference to the sensor's owner: the sensor lives
  // for the process, and a delegate that goes stops the timer at its next
  // tick.
  timer_ = Timer::scheduled(interval_, true, [this](Timer&) { tick(); });
}

void Accelerometer::tick() {
  // At rest and told so long enough: quiet until something is injected.
  const bool resting = queue_.empty();
  // With restLeft_ at 10, ten resting ticks deliver and the eleventh stops the timer. The queue
  // was looked at before delivery, so the last injected sample still refills the count.
  if ((resting && restLeft_ <= 0) || !deliverNext()) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    return;
  }
  if (resting) --restLeft_;
  else restLeft_ = static_cast<long>(std::ceil(kRestSeconds / interval_ - 1e-9));
}

bool Accelerometer::deliverNext() {
  assertMainThread("Accelerometer::deliverNext");
  // The local shared pointer keeps the delegate alive during its callback.
  auto delegate = delegate_.lock();
  if (!delegate) return false;
  Acceleration sample = kAtRest;
  if (!queue_.empty()) {
    sample = queue_.front();
    queue_.pop_front();
  }
  sample.timestamp = Clock::now();
  ++delivered_;
  delegate->didAccelerate(*this, sample);
  return true;
}

void Accelerometer::inject(const std::vector<Acceleration>& samples) {
  assertMainThread("Accelerometer::inject");
  queue_.insert(queue_.end(), samples.begin(), samples.end());
  // Without a delegate the samples wait in the queue.
  if (!samples.empty() && !delegate_.expired() && !isRunning()) reschedule();
}

void Accelerometer::reset() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  delegate_.reset();
  interval_ = kDefaultUpdateInterval;
  queue_.clear();
  delivered_ = 0;
  restLeft_ = 0;
}

}  // namespace platform
