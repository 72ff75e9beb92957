#include "im/home/ItemBarLabel.h"

namespace nimbra::im {

itemBarlable::itemBarlable(const platform::Rect& frame) : platform::Label(frame) {
  setUserInteractionEnabled(true);
}

// Taken here so that the tap does not reach the tab bar or the screen.
void itemBarlable::touchesBegan(const platform::Touches&) {}

void itemBarlable::touchesEnded(const platform::Touches& touches) {
  if (touches.empty()) return;
  const platform::Point at = touches.front().locationIn(this);
  const platform::Size size = bounds().size;
  // Edges count as inside: a finger lifted on the border still chose the tab.
  if (at.x < 0 || at.y < 0 || at.x > size.width || at.y > size.height) return;
  keyPress();
}

void itemBarlable::keyPress() {
  if (auto delegate = itemBardelegate())
    delegate->itemBarlable(std::static_pointer_cast<itemBarlable>(shared_from_this()), static_cast<int>(tag()));
}

}  // namespace nimbra::im
