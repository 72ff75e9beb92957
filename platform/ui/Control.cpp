/*
 * Follows one touch from begin to end or cancel and turns it into event bits, which sendActions()
 * matches against the registered actions. touchesBegan() starts tracking, and the later touch
 * methods do nothing without it. Flags and highlight are updated before the actions run, so an
 * action sees the new state.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace platform {

void Control::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) highlighted_ = false;
  setNeedsDisplay();
}

void Control::setSelected(bool selected) {
  selected_ = selected;
  setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

unsigned Control::state() const {
  unsigned s = ControlState::Normal;
  if (highlighted_) s |= ControlState::Highlighted;
  if (!enabled_) s |= ControlState::Disabled;
  if (selected_) s |= ControlState::Selected;
  return s;
}

Subscription Control::addTarget(Action action, unsigned events) {
  if (!action || events == 0) return {};
  return actions_.add({std::move(action), events});
}

void Control::addTarget(const void* target, Action action, unsigned events) {
  if (!action || events == 0) return;
  actions_.addOwned(target, {std::move(action), events});
}

void Control::removeTarget(const void* target, unsigned events) {
  // Takes the given bits out of a matching registration and drops it when none are left: TouchDown
  // with TouchUpInside is 65, and removing 64 leaves 1.
  actions_.removeOwnedIf([&](const void* owner, Registration& r) {
    if (target && owner != target) return false;
    r.events &= ~events;
    return r.events == 0;
  });
}

bool Control::hasActions(unsigned events) const {
  return actions_.count([&](const Registration& r) { return (r.events & events) != 0; }) > 0;
}

void Control::sendActions(unsigned events) {
  if (!enabled_) return;
  // An action may end other registrations or release the control: keep the
  // control alive until the loop ends.
  auto keep = weak_from_this().lock();
  // One shared bit is enough, and an action gets one call even when several of its events are sent
  // together.
  actions_.deliver([&](const Registration& r) { return (r.events & events) != 0; },
                   [&](const Registration& r) { r.action(*this); });
}

// Negative insets grow the bounds: a control 100 wide accepts x from -70 to 170.
bool Control::touchIsInside(Point p) const { return bounds().insetBy(-70, -70).contains(p); }

void Control::touchesBegan(const Touches& touches) {
  if (!enabled_ || touches.empty()) return;
  tracking_ = true;
  // Starting as inside makes a first move beyond the margin report TouchDragExit.
  lastInside_ = true;
  setHighlighted(true);
  unsigned events = ControlEvent::TouchDown;
  if (touches.front().tapCount > 1) events |= ControlEvent::TouchDownRepeat;
  sendActions(events);
}

void Control::touchesMoved(const Touches& touches) {
  if (!tracking_ || touches.empty()) return;
  bool inside = touchIsInside(touches.front().locationIn(this));
  setHighlighted(inside);
  unsigned events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
  if (inside != lastInside_) events |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
  lastInside_ = inside;
  sendActions(events);
}

void Control::touchesEnded(const Touches& touches) {
  if (!tracking_ || touches.empty()) return;
  tracking_ = false;
  setHighlighted(false);
  Point p = touches.front().locationIn(this);
  if (touchIsInside(p)) {
    // Comes before TouchUpInside, so a ValueChanged sent by a subclass arrives first.
    didTapInside(p);
    sendActions(ControlEvent::TouchUpInside);
  } else {
    sendActions(ControlEvent::TouchUpOutside);
  }
}

void Control::touchesCancelled(const Touches&) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActions(ControlEvent::TouchCancel);
}

void Control::simulateTap() {
  Touch t;
  t.view = weak_from_this();
  Rect b = bounds();
  // Given in window coordinates, since the touch methods convert it back with locationIn().
  t.windowLocation = convertPoint(Point(b.midX(), b.midY()), nullptr);
  t.previousWindowLocation = t.windowLocation;
  touchesBegan({t});
  t.phase = Touch::Phase::Ended;
  touchesEnded({t});
}

}  // namespace platform
