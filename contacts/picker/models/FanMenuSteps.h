#pragma once
// The fan menu's geometry and its step sequence, without views.
//
// Opening and closing run over six slots (tags 1000 to 1005), one a step of
// the menu's timer, whatever the number of items: with three items an
// opening flies tags 1000, 1001 and 1002 on its first three steps, finds
// nothing on the next three and ends on the seventh; a closing finds
// nothing on its first three steps, then flies 1002, 1001 and 1000 home.
// A new open or close while a sequence runs only changes `expanding`.
#include <optional>

#include "platform/graphics/Geometry.h"

namespace nimbra::contacts {

inline constexpr int kFanItemTag = 1000;
inline constexpr int kFanSlots = 6;

// Where item `index` of `count` rests and flies: it starts at (50, H - 50)
// and ends on a quarter circle of radius 140 (near 130, far 160), item 0
// straight up, the last straight right. H is the screen's height.
struct FanItemPoints {
  platform::Point start, end, near, far;
};
FanItemPoints fanItemPoints(int count, int index, double screenHeight);

class FanMenuSteps {
 public:
  enum class Direction { Expand, Close };
  struct Step {
    bool finished = false;    // the sequence ended: the timer stops
    std::optional<int> tag;   // the item that starts its flight now (it may not exist)
    Direction direction = Direction::Expand;
  };

  bool isExpanding() const { return expanding_; }
  bool isRunning() const { return running_; }
  int flag() const { return flag_; }

  // Stores the value; starts a sequence (true: start the timer) unless one
  // runs.
  bool setExpanding(bool expanding);
  // A tap on an item folds the menu at once: no close sequence.
  void foldAtOnce() { expanding_ = false; }
  // One step of the running sequence.
  Step step();

 private:
  bool expanding_ = false;
  bool running_ = false;
  Direction direction_ = Direction::Expand;
  int flag_ = 0;
};

}  // namespace nimbra::contacts
