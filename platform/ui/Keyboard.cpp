/*
 * Turns first responder changes into keyboard notifications. install registers onResponderChange,
 * which updates the shared KeyboardState and calls post; post sends the will- notifications at
 * once and leaves the did- one to the clock. Frames are computed from the current screen size on
 * request, and the static readers take them back out of a notification's userInfo.
 */
#include "platform/ui/Keyboard.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

struct KeyboardState {
  bool visible = false;
  uint64_t pending = 0;  // the did- notification waiting on the clock
};

KeyboardState& ks() {
  static KeyboardState s;
  return s;
}

Value rectValue(const Rect& r) {
  return Value{{"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
}

// Missing or non-numeric members read as 0, so a malformed value still gives a usable Rect.
Rect rectFrom(const Value& v) {
  if (!v.is_object()) return {};
  auto num = [&](const char* k) { return v.contains(k) && v[k].is_number() ? v[k].get<double>() : 0.0; };
  return Rect(num("x"), num("y"), num("width"), num("height"));
}

// Just below the bottom edge: on a screen 480 high the keyboard travels between y = 480 and y =
// 264.
Rect hiddenFrame() {
  Rect s = Screen::bounds();
  return Rect(0, s.size.height, s.size.width, Keyboard::kHeight);
}

void post(const char* will, const char* did, const Rect& begin, const Rect& end) {
  Value info{{"frameBegin", rectValue(begin)},
             {"frameEnd", rectValue(end)},
             {"duration", Keyboard::kAnimationDuration},
             {"curve", static_cast<int>(AnimationCurve::EaseInOut)}};
  auto& s = ks();
  // A hide that follows a show within the animation time drops the waiting did-show, so observers
  // get the did- of the latest change.
  if (s.pending) cancelDispatch(s.pending);
  NotificationCenter::defaultCenter().post(kKeyboardWillChangeFrameNotification, nullptr, info);
  NotificationCenter::defaultCenter().post(will, nullptr, info);
  // The closure outlives this call, so it holds its own copy of the name.
  std::string didName = did;
  s.pending = dispatchAfter(Animation::zeroDurationPolicy() ? 0 : Keyboard::kAnimationDuration, [didName, info] {
    // Cleared before posting: an observer may move the focus again, and the id stored by that
    // nested post must survive.
    ks().pending = 0;
    NotificationCenter::defaultCenter().post(didName, nullptr, info);
  });
}

// Only views that take typing bring the keyboard up; a view that becomes
// first responder for other reasons (to show the edit menu) does not.
bool isTextInput(View* v) {
  return v && (dynamic_cast<TextInput*>(v) || dynamic_cast<TextField*>(v) || dynamic_cast<TextView*>(v));
}

void onResponderChange(View* previous, View* current) {
  auto& s = ks();
  if (isTextInput(current)) {
    // Shown again when the focus moves between inputs, as screens expect.
    Rect begin = s.visible ? Keyboard::shownFrame() : hiddenFrame();
    // Set after begin is worked out, which needs the old state, and before posting, so that
    // observers asking Keyboard::frame() get the frame being moved to.
    s.visible = true;
    post(kKeyboardWillShowNotification, kKeyboardDidShowNotification, begin, Keyboard::shownFrame());
  } else if (s.visible) {
    s.visible = false;
    post(kKeyboardWillHideNotification, kKeyboardDidHideNotification, Keyboard::shownFrame(), hiddenFrame());
  }
}

}  // namespace

void Keyboard::install() {
  // The initializer of a local static runs once, so repeated calls add neither a second observer
  // nor a second reset hook.
  static bool installed = [] {
    View::addFirstResponderObserver(onResponderChange);
    registerResetHook([] { ks() = KeyboardState{}; });
    return true;
  }();
  (void)installed;
}

bool Keyboard::isVisible() { return ks().visible; }

Rect Keyboard::frame() { return ks().visible ? shownFrame() : hiddenFrame(); }

Rect Keyboard::shownFrame() {
  Rect s = Screen::bounds();
  return Rect(0, s.size.height - kHeight, s.size.width, kHeight);
}

Rect Keyboard::frameEnd(const Notification& n) {
  return n.userInfo.is_object() && n.userInfo.contains("frameEnd") ? rectFrom(n.userInfo["frameEnd"]) : Rect();
}

Rect Keyboard::frameBegin(const Notification& n) {
  return n.userInfo.is_object() && n.userInfo.contains("frameBegin") ? rectFrom(n.userInfo["frameBegin"]) : Rect();
}

double Keyboard::duration(const Notification& n) {
  if (n.userInfo.is_object() && n.userInfo.contains("duration") && n.userInfo["duration"].is_number()) {
    return n.userInfo["duration"].get<double>();
  }
  return 0;
}

}  // namespace platform
