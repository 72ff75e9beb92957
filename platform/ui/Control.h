#pragma once
// Controls: views that turn touches into target-action events. A touch
// driver (the host or a test) delivers touches through the Responder
// methods; Control tracks them and calls sendActions() with the events of
// the gesture. Code that simulates a tap directly can call sendActions()
// itself.
#include <functional>

#include "platform/base/Registrations.h"
#include "platform/base/Subscription.h"
#include "platform/ui/View.h"

namespace platform {

namespace ControlEvent {
enum : unsigned {
  TouchDown = 1 << 0,
  TouchDownRepeat = 1 << 1,
  TouchDragInside = 1 << 2,
  TouchDragOutside = 1 << 3,
  TouchDragEnter = 1 << 4,
  TouchDragExit = 1 << 5,
  TouchUpInside = 1 << 6,
  TouchUpOutside = 1 << 7,
  TouchCancel = 1 << 8,
  ValueChanged = 1 << 12,
  EditingDidBegin = 1 << 16,
  EditingChanged = 1 << 17,
  EditingDidEnd = 1 << 18,
  EditingDidEndOnExit = 1 << 19,
  AllTouchEvents = 0x00000FFF,
  AllEditingEvents = 0x000F0000,
  AllEvents = 0xFFFFFFFF,
};
}

namespace ControlState {
enum : unsigned {
  Normal = 0,
  Highlighted = 1 << 0,
  Disabled = 1 << 1,
  Selected = 1 << 2,
};
}

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  using View::View;
  std::string className() const override { return "Control"; }

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  // Normal, or the Highlighted/Disabled/Selected flags that apply.
  unsigned state() const;

  ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; }
  ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; }

  // Calls `action` for `events` until the returned subscription ends; the
  // holder of the subscription (a screen, as a member) is the target.
  Subscription addTarget(Action action, unsigned events);
  // The calls the product makes by name: `target` identifies the
  // registration for removeTarget (may be null) and the control keeps it
  // until then, so a target must remove itself before it goes.
  void addTarget(const void* target, Action action, unsigned events);
  // Removes the target's actions for `events` (all of them by default); a
  // null target removes every action so added for those events. Actions
  // held by subscriptions end only with their subscription.
  void removeTarget(const void* target, unsigned events = ControlEvent::AllEvents);
  bool hasActions(unsigned events) const;
  // Calls every action registered for any of `events`, in registration
  // order; an action removed by an earlier one is not called. Disabled
  // controls send nothing.
  virtual void sendActions(unsigned events);

  // Touch tracking: TouchDown on begin, drag inside/outside on moves,
  // TouchUpInside or TouchUpOutside on the end (inside = within the bounds
  // grown by 70 points, as fingers wander), TouchCancel on cancel.
  void touchesBegan(const Touches& touches) override;
  void touchesMoved(const Touches& touches) override;
  void touchesEnded(const Touches& touches) override;
  void touchesCancelled(const Touches& touches) override;
  bool isTracking() const { return tracking_; }

  // Taps the control as a finger would: highlight, TouchDown, TouchUpInside.
  void simulateTap();

 protected:
  // Subclasses react to the end of a tap (a switch flips, a segment picks).
  virtual void didTapInside(Point location) {}
  bool touchIsInside(Point location) const;

 private:
  struct Registration {
    Action action;
    unsigned events;
  };
  Registrations<Registration> actions_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool lastInside_ = false;
  ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace platform
