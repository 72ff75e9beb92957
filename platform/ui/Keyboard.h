#pragma once
// The on-screen keyboard, headless: when a text input becomes first
// responder the keyboard "shows" at the bottom of the screen (216 points
// high) and the notifications below are posted; when no text input is
// first responder any more it hides. Did-show and did-hide follow the
// will- notifications after the animation duration on the clock.
//
// userInfo of every notification: "frameBegin" and "frameEnd" as
// {"x","y","width","height"} in screen points, "duration" (seconds) and
// "curve" (AnimationCurve as a number).
#include <string>

#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Geometry.h"

namespace platform {

inline constexpr const char* kKeyboardWillShowNotification = "platform.keyboard.WillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "platform.keyboard.DidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "platform.keyboard.WillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "platform.keyboard.DidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "platform.keyboard.WillChangeFrameNotification";

// What the keyboard types into. Text fields and text views implement it;
// the test driver and the host send keys through it.
class TextInput {
 public:
  virtual ~TextInput() = default;
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  // The return key; answers whether the input took it.
  virtual bool returnKeyPressed() = 0;
  virtual bool hasText() const = 0;
};

class Keyboard {
 public:
  static constexpr double kHeight = 216;
  static constexpr double kAnimationDuration = 0.25;

  // Starts following the first responder (idempotent; windows call it).
  static void install();
  static bool isVisible();
  // The frame the keyboard has (or will have) on screen.
  static Rect frame();
  // The shown frame for the current screen size.
  static Rect shownFrame();
  // Reads "frameEnd" / "frameBegin" from a keyboard notification.
  static Rect frameEnd(const Notification& n);
  static Rect frameBegin(const Notification& n);
  static double duration(const Notification& n);
};

}  // namespace platform
