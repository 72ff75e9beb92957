#pragma once
// What a keyboard does to the layer in front: an alert, an action sheet, a
// pop-over list, a first-use guide, an open side drawer, a dialog a screen
// draws of its own views. On the phone they are touched and nothing behind
// them is; a desktop host hands them the keys the same way. The layer in
// front is the last drawn view that is a KeyLayer and takes keys now, and
// the keys stay within it: Tab (and the arrows) walk only its buttons and
// fields, Return or Space press the one reached, Escape is its way out.
//
// A layer answers the commands it handles itself (a list without buttons
// moves its highlight, a guide turns to its next hint); what it leaves, the
// host does for it as above.
namespace platform {

enum class KeyCommand {
  Next,      // Tab, Down
  Previous,  // Shift-Tab, Up
  Activate,  // Return or Space while none of the layer's buttons is reached
  Cancel,    // Escape
};

class KeyLayer {
 public:
  virtual ~KeyLayer() = default;
  // Whether the layer holds the keys now, while it is drawn (a drawer's
  // panel holds them while it is open, and lies under the screen it
  // uncovers otherwise).
  virtual bool takesKeys() const { return true; }
  // The layer's own handling of `command`; false leaves it to the host.
  virtual bool keyCommand(KeyCommand command) { return false; }
};

}  // namespace platform
