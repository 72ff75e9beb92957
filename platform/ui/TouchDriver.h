#pragma once
// Drives the UI the way a finger and a keyboard would, for tests and the
// headless run. Touches go through TouchDispatcher (hit testing from the
// window, so hidden or covered views are not reached); time between steps
// passes on the virtual clock (Clock::advance) when it is virtual.
#include <string>
#include <vector>

#include "platform/ui/Gestures.h"

namespace platform {

class TouchDriver {
 public:
  // The window touched (the key window when null).
  explicit TouchDriver(View::Ptr window = nullptr);

  // Taps the centre of `view` (as placed in the window). Answers the view
  // that received the touch, which may be another one lying on top, or null.
  View::Ptr tap(const View::Ptr& view);
  View::Ptr tapAt(Point windowPoint);
  // Two taps 0.1 s apart.
  View::Ptr doubleTap(const View::Ptr& view);
  View::Ptr doubleTapAt(Point windowPoint);
  // Finger down at `from`, `steps` moves to `to` spread over `duration`
  // seconds, lift.
  View::Ptr drag(Point from, Point to, double duration = 0.3, int steps = 10);
  // Finger down at the first point, then through every further point in
  // turn (`stepsPerLeg` moves from one to the next, `duration` seconds for
  // the whole path), lift at the last: a stroke that turns corners, as a
  // lock pattern does.
  View::Ptr drag(const std::vector<Point>& path, double duration = 0.3, int stepsPerLeg = 10);
  // Down, held `duration` seconds, up.
  View::Ptr longPress(Point windowPoint, double duration = 0.8);
  View::Ptr longPress(const View::Ptr& view, double duration = 0.8);
  // A quick stroke of 120 points from the centre of `view` in `direction`
  // (one SwipeDirection flag).
  View::Ptr swipe(const View::Ptr& view, unsigned direction);

  // Text into the first responder (a TextInput); false when there is none.
  bool typeText(const std::string& text);
  bool deleteBackward(int count = 1);
  // The return key on the first responder.
  bool pressReturn();
  // A keyboard with a key of its own for line breaks (a desktop's): its
  // Return sends where the input's owner sends (a text view's
  // textViewShouldSend) and is the return key elsewhere; its Shift+Return
  // breaks the line of a text view and does nothing in a one-line field.
  bool pressSend();
  bool insertLineBreak();

  // Lets `seconds` pass (virtual clock) or drains the main queue.
  void wait(double seconds);

  // The centre of `view` in window coordinates.
  static Point centerOf(const View::Ptr& view);

 private:
  View::Ptr window_;
};

}  // namespace platform
