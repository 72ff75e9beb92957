/*
 * Works out where an item flies and hands out the tags of a sequence, one for each call of step().
 * setExpanding() has to start a sequence first; without one, step() reports finished at once.
 */
#include "contacts/picker/models/FanMenuSteps.h"

#include <cmath>
#include <numbers>

namespace nimbra::contacts {

FanItemPoints fanItemPoints(int count, int index, double screenHeight) {
  const platform::Point start(50, screenHeight - 50);
  // A single item would divide by zero: it flies straight up.
  const double step = count > 1 ? (std::numbers::pi / 2) / double(count - 1) : 0;
  const float angle = static_cast<float>(double(index) * step);
  const double s = std::sin(angle), c = std::cos(angle);
  // The angle is measured from straight up, and y grows downwards, hence the minus. Item 1 of 3
  // lies at 45 degrees and rests near (149, H - 149).
  auto at = [&](double radius) { return platform::Point(50 + radius * s, screenHeight - 50 - radius * c); };
  return {start, at(140), at(130), at(160)};
}

bool FanMenuSteps::setExpanding(bool expanding) {
  expanding_ = expanding;
  // A running sequence keeps its direction, so it may still be closing while isExpanding() is
  // already true.
  if (running_) return false;
  running_ = true;
  direction_ = expanding ? Direction::Expand : Direction::Close;
  flag_ = expanding ? 0 : kFanSlots - 1;
  return true;
}

FanMenuSteps::Step FanMenuSteps::step() {
  Step out;
  out.direction = direction_;
  if (!running_) {
    out.finished = true;
    return out;
  }
  if (direction_ == Direction::Expand) {
    if (flag_ == kFanSlots) {
      running_ = false;
      out.finished = true;
      return out;
    }
    out.tag = kFanItemTag + flag_++;
  } else {
    if (flag_ == -1) {
      running_ = false;
      out.finished = true;
      return out;
    }
    out.tag = kFanItemTag + flag_--;
  }
  return out;
}

}  // namespace nimbra::contacts
