#pragma once
// A view that is no control and yet acts on a tap (a tab label of a tab
// bar, the back label of a title bar): a desktop host's Tab stops at it,
// as at a button, and Return or Space press it as the tap does (see
// KeyLayer.h for what the keys do to the layer in front).
namespace platform {

class KeyPressable {
 public:
  virtual ~KeyPressable() = default;
  virtual void keyPress() = 0;
};

}  // namespace platform
