/*
 * Plays a user's touches and key presses into the interface from code. Each gesture is a touch
 * down, timed waits and moves, and a touch up, all passed to TouchDispatcher, after which the main
 * loop is drained so that queued reactions have run before the caller looks at the result. Key
 * presses skip the dispatcher and go straight to the current first responder, so a field has to be
 * focused first, for example by a tap.
 */
#include "platform/ui/TouchDriver.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

#include "platform/ui/TextField.h"

namespace platform {

TouchDriver::TouchDriver(View::Ptr window) : window_(std::move(window)) {}

// The centre is taken in the view's own bounds and then converted, so it holds for views nested at
// any depth.
Point TouchDriver::centerOf(const View::Ptr& view) {
  if (!view) return Point();
  Rect b = view->bounds();
  return view->convertPoint(Point(b.midX(), b.midY()), nullptr);
}

// Virtual time is moved forward by the given amount. With a real clock nothing sleeps here; the
// main loop is only drained.
void TouchDriver::wait(double seconds) {
  if (Clock::isVirtual() && seconds > 0) {
    Clock::advance(seconds);
  } else {
    MainLoop::shared().drainMain();
  }
}

namespace {
// The driver's own window wins, then the window holding the view, then the key window. A view
// whose topmost ancestor is not a Window falls through to the key window.
View::Ptr rootFor(const View::Ptr& window, const View::Ptr& view) {
  if (window) return window;
  if (view) {
    auto root = view->rootView();
    if (dynamic_cast<Window*>(root.get())) return root;
  }
  return Window::keyWindow();
}
}  // namespace

View::Ptr TouchDriver::tapAt(Point p) {
  // The view hit is recorded at touch down, before the touch up can set off changes to the view
  // tree.
  View::Ptr hit = TouchDispatcher::touchDown(p, rootFor(window_, nullptr));
  wait(0.05);
  TouchDispatcher::touchUp(p);
  MainLoop::shared().drainMain();
  return hit;
}

View::Ptr TouchDriver::tap(const View::Ptr& view) {
  Point p = centerOf(view);
  View::Ptr hit = TouchDispatcher::touchDown(p, rootFor(window_, view));
  wait(0.05);
  TouchDispatcher::touchUp(p);
  MainLoop::shared().drainMain();
  return hit;
}

View::Ptr TouchDriver::doubleTapAt(Point p) {
  View::Ptr hit = tapAt(p);
  wait(0.1);
  tapAt(p);
  return hit;
}

// The centre is worked out anew for the second tap, so a view that moved after the first is still
// hit. The version taking a point taps the same spot twice.
View::Ptr TouchDriver::doubleTap(const View::Ptr& view) {
  View::Ptr hit = tap(view);
  wait(0.1);
  tap(view);
  return hit;
}

View::Ptr TouchDriver::drag(Point from, Point to, double duration, int steps) {
  // At least one step, as the duration is divided by this count.
  if (steps < 1) steps = 1;
  View::Ptr hit = TouchDispatcher::touchDown(from, rootFor(window_, nullptr));
  for (int i = 1; i <= steps; ++i) {
    wait(duration / steps);
    // Goes from 1/steps to exactly 1, so the last move is already at the end point when the finger
    // lifts. From x = 0 to 100 in 4 steps, the moves land on 25, 50, 75 and 100.
    double f = double(i) / steps;
    TouchDispatcher::touchMove(Point(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
  }
  TouchDispatcher::touchUp(to);
  MainLoop::shared().drainMain();
  return hit;
}

View::Ptr TouchDriver::drag(const std::vector<Point>& path, double duration, int stepsPerLeg) {
  if (path.empty()) return nullptr;
  // A single point has no legs, so moves would be 0 and the wait below would divide by it; holding
  // the finger still takes its place.
  if (path.size() == 1) return longPress(path.front(), duration);
  if (stepsPerLeg < 1) stepsPerLeg = 1;
  // The duration covers the whole path: 3 points with 5 steps per leg make 10 moves, each waiting
  // a tenth of it. Legs take equal time whatever their length, so a longer leg is dragged faster.
  const int moves = stepsPerLeg * static_cast<int>(path.size() - 1);
  View::Ptr hit = TouchDispatcher::touchDown(path.front(), rootFor(window_, nullptr));
  for (size_t leg = 1; leg < path.size(); ++leg) {
    Point from = path[leg - 1], to = path[leg];
    for (int i = 1; i <= stepsPerLeg; ++i) {
      wait(duration / moves);
      double f = double(i) / stepsPerLeg;
      TouchDispatcher::touchMove(Point(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
    }
  }
  TouchDispatcher::touchUp(path.back());
  MainLoop::shared().drainMain();
  return hit;
}

View::Ptr TouchDriver::longPress(Point p, double duration) {
  View::Ptr hit = TouchDispatcher::touchDown(p, rootFor(window_, nullptr));
  wait(duration);
  TouchDispatcher::touchUp(p);
  MainLoop::shared().drainMain();
  return hit;
}

View::Ptr TouchDriver::longPress(const View::Ptr& view, double duration) {
  Point p = centerOf(view);
  View::Ptr hit = TouchDispatcher::touchDown(p, rootFor(window_, view));
  wait(duration);
  TouchDispatcher::touchUp(p);
  MainLoop::shared().drainMain();
  return hit;
}

View::Ptr TouchDriver::swipe(const View::Ptr& view, unsigned direction) {
  Point from = centerOf(view);
  Point delta;
  // The bits are tested in this order and the first match wins; a value with none of these three
  // swipes down. The 120 points are covered in 4 moves of 30.
  if (direction & SwipeDirection::Right) delta = Point(120, 0);
  else if (direction & SwipeDirection::Left) delta = Point(-120, 0);
  else if (direction & SwipeDirection::Up) delta = Point(0, -120);
  else delta = Point(0, 120);
  View::Ptr hit = TouchDispatcher::touchDown(from, rootFor(window_, view));
  for (int i = 1; i <= 4; ++i) {
    wait(0.025);
    TouchDispatcher::touchMove(Point(from.x + delta.x * i / 4, from.y + delta.y * i / 4));
  }
  TouchDispatcher::touchUp(from + delta);
  MainLoop::shared().drainMain();
  return hit;
}

// True means that the first responder is of a kind that takes text, not that the text changed: a
// delegate may still have refused it.
bool TouchDriver::typeText(const std::string& text) {
  View::Ptr fr = View::currentFirstResponder();
  if (!fr) return false;
  bool ok = false;
  if (auto* input = dynamic_cast<TextInput*>(fr.get())) {
    input->insertText(text);
    ok = true;
  }
  else if (auto* field = dynamic_cast<TextField*>(fr.get())) {
    field->insertText(text);
    ok = true;
  } else if (auto* tv = dynamic_cast<TextView*>(fr.get())) {
    tv->insertText(text);
    ok = true;
  }
  MainLoop::shared().drainMain();
  return ok;
}

bool TouchDriver::deleteBackward(int count) {
  View::Ptr fr = View::currentFirstResponder();
  if (!fr) return false;
  // The responder is looked up once, so all the deletions go to the same view even if focus moves
  // meanwhile.
  for (int i = 0; i < count; ++i) {
    if (auto* input = dynamic_cast<TextInput*>(fr.get())) {
      input->deleteBackward();
    }
    else if (auto* field = dynamic_cast<TextField*>(fr.get())) {
      field->deleteBackward();
    } else if (auto* tv = dynamic_cast<TextView*>(fr.get())) {
      tv->deleteBackward();
    }
    else {
      return false;
    }
  }
  return true;
}

bool TouchDriver::pressReturn() {
  View::Ptr fr = View::currentFirstResponder();
  if (!fr) return false;
  bool ok = false;
  if (auto* input = dynamic_cast<TextInput*>(fr.get())) {
    input->returnKeyPressed();
    ok = true;
  }
  else if (auto* field = dynamic_cast<TextField*>(fr.get())) {
    field->pressReturn();
    ok = true;
  } else if (auto* tv = dynamic_cast<TextView*>(fr.get())) {
    // A text view has no return action of its own, so the key types a line break.
    tv->insertText("\n");
    ok = true;
  }
  MainLoop::shared().drainMain();
  return ok;
}

bool TouchDriver::pressSend() {
  View::Ptr fr = View::currentFirstResponder();
  auto* tv = dynamic_cast<TextView*>(fr.get());
  // The cast of a null responder gives null, so having no focus also ends up in pressReturn, which
  // answers false.
  if (!tv) return pressReturn();
  const bool ok = tv->pressSend();
  MainLoop::shared().drainMain();
  return ok;
}

// Only a multi-line view can take a line break. Unlike typeText, the answer tells whether the text
// really changed.
bool TouchDriver::insertLineBreak() {
  View::Ptr fr = View::currentFirstResponder();
  auto* tv = dynamic_cast<TextView*>(fr.get());
  if (!tv) return false;
  const bool ok = tv->insertText("\n");
  MainLoop::shared().drainMain();
  return ok;
}

}  // namespace platform
