/*
 * Feeds one finger's down, move and up through the recognisers found on the touched view and its
 * ancestors, and decides whether the view itself still gets the touch. Each recogniser is a small
 * state machine: its touch handlers or a timer ask for a new state through setState, which applies
 * vetoes and failure requirements, runs the actions and wakes recognisers waiting on the outcome.
 * A finished recogniser keeps its last state until the next touchDown resets it. The attachments
 * and the current touch live in two process-wide objects without a lock, so all calls must come
 * from one thread.
 */
#include "platform/ui/Gestures.h"

#include <algorithm>
#include <map>

#include "platform/base/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// The raw view pointer is only the map key; this weak pointer tells whether the view behind it
// still exists. The recognisers are owned here until they are removed or the dead entry is purged.
struct Attached {
  std::weak_ptr<View> view;
  std::vector<GestureRecognizer::Ptr> recognizers;
};

std::map<const View*, Attached>& registry() {
  // Never destroyed: a view or controller ended by the exit handlers (or
  // never, kept by a leaked singleton) may still use it.
  static auto* m = new std::map<const View*, Attached>();
  return *m;
}

// Drops entries whose view has died. Run before each attachment, so a new view allocated at a dead
// one's address does not inherit its recognisers.
void purge() {
  auto& m = registry();
  for (auto it = m.begin(); it != m.end();) it = it->second.view.expired() ? m.erase(it) : std::next(it);
}

// A vector in window space expressed in `view`'s space (no translation).
Point vectorToView(const View* view, Point w) {
  if (!view) return w;
  Point a = view->convertPointFrom(Point(0, 0), nullptr);
  Point b = view->convertPointFrom(w, nullptr);
  return b - a;
}

Point vectorFromView(const View* view, Point v) {
  if (!view) return v;
  Point a = view->convertPoint(Point(0, 0), nullptr);
  Point b = view->convertPoint(v, nullptr);
  return b - a;
}

}  // namespace

void addGestureRecognizer(const View::Ptr& view, const GestureRecognizer::Ptr& r) {
  if (!view || !r) return;
  purge();
  // A recogniser belongs to one view at a time. Adding it again to the same view moves it to the
  // end of the list instead of listing it twice. This must come before the entry is looked up,
  // because the removal can erase that entry.
  if (auto old = r->view()) removeGestureRecognizer(old, r);
  auto& entry = registry()[view.get()];
  entry.view = view;
  entry.recognizers.push_back(r);
  r->view_ = view;
}

void removeGestureRecognizer(const View::Ptr& view, const GestureRecognizer::Ptr& r) {
  if (!view || !r) return;
  auto it = registry().find(view.get());
  if (it == registry().end()) return;
  auto& list = it->second.recognizers;
  list.erase(std::remove(list.begin(), list.end(), r), list.end());
  if (r->view().get() == view.get()) r->view_.reset();
  // Erasing the entry invalidates `list`, so this has to stay the last step.
  if (list.empty()) registry().erase(it);
}

std::vector<GestureRecognizer::Ptr> gestureRecognizers(const View* view) {
  auto it = registry().find(view);
  // A dead view's entry may still be in the map until the next purge, and its key may equal the
  // address of a newer view, so it counts as empty.
  if (it == registry().end() || it->second.view.expired()) return {};
  return it->second.recognizers;
}

// ---- GestureRecognizer ----

Subscription GestureRecognizer::addTarget(Action action) {
  if (!action) return {};
  return targets_.add(std::move(action));
}

void GestureRecognizer::addTarget(const void* target, Action action) {
  if (action) targets_.addOwned(target, std::move(action));
}

void GestureRecognizer::removeTarget(const void* target) {
  // A non-null target leaves actions stored under a null owner alone, such as those given to the
  // make() functions; only a null target matches them.
  targets_.removeOwnedIf([&](const void* owner, const Action&) { return !target || owner == target; });
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled) {
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
      // enabled_ is already false here; setState still lets Cancelled through, so the actions hear
      // that the gesture stopped. A recogniser that is still Possible stays so and reports
      // nothing.
      setState(GestureState::Cancelled);
    }
    touching_ = false;
    waiting_ = false;
  }
}

void GestureRecognizer::requireGestureRecognizerToFail(const Ptr& other) {
  if (!other || other.get() == this) return;
  // Both links are weak, so neither recogniser keeps the other alive. The link back is what lets
  // `other` wake this one when its own outcome is known.
  mustFail_.push_back(other);
  other->waiters_.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const {
  return view ? view->convertPointFrom(location_, nullptr) : location_;
}

// A delegate has the whole say: the shouldBegin closure is asked only when no delegate is set or
// it has died.
bool GestureRecognizer::allowedToBegin() {
  if (auto d = delegate()) return d->gestureRecognizerShouldBegin(*this);
  if (shouldBegin) return shouldBegin(*this);
  return true;
}

void GestureRecognizer::fireActions() {
  // An action may end other registrations or drop the recogniser.
  auto keep = shared_from_this();
  targets_.deliver([](const Action&) { return true; }, [&](const Action& action) { action(*this); });
}

// The gate for state changes. A recognition may be turned into Failed by a veto or by a required
// recogniser that has itself recognised, or be put on hold with the state left at Possible.
void GestureRecognizer::setState(GestureState s) {
  if (!enabled_ && s != GestureState::Cancelled && s != GestureState::Failed) return;
  // Only leaving Possible counts as a recognition. A drag going from Changed to Ended is not asked
  // for permission again.
  bool recognizing = (s == GestureState::Began || s == GestureState::Ended) &&
                     (state_ == GestureState::Possible);
  if (recognizing && !allowedToBegin()) s = GestureState::Failed;
  if (recognizing && s != GestureState::Failed) {
    // Held back while a recogniser this one depends on may still succeed.
    for (auto& w : mustFail_) {
      auto other = w.lock();
      // A required recogniser that no longer exists does not block.
      if (other && other->state_ != GestureState::Failed) {
        if (other->state_ == GestureState::Began || other->state_ == GestureState::Changed ||
            other->state_ == GestureState::Ended) {
          s = GestureState::Failed;
          break;
        }
        if (s == GestureState::Ended) {
          // The state stays Possible and no action runs; checkWaiting finishes the recognition
          // later. With a single tap that requires a double tap to fail, the first lift stops
          // here.
          waiting_ = true;
          return;
        }
      }
    }
  }
  state_ = s;
  if (s != GestureState::Possible && s != GestureState::Failed) fireActions();
  auto keep = shared_from_this();
  // Failed may release a held recogniser, while Began or Ended makes it fail.
  if (s == GestureState::Failed || s == GestureState::Began || s == GestureState::Ended) {
    for (auto& w : waiters_) {
      if (auto waiter = w.lock()) waiter->checkWaiting();
    }
  }
}

// Settles a recognition that setState held back. One required recogniser that has recognised fails
// it; once all of them have failed or are gone, it becomes Ended and its actions run.
void GestureRecognizer::checkWaiting() {
  if (!waiting_) return;
  bool allFailed = true;
  for (auto& w : mustFail_) {
    auto other = w.lock();
    if (!other) continue;
    if (other->state_ == GestureState::Began || other->state_ == GestureState::Changed ||
        other->state_ == GestureState::Ended) {
      waiting_ = false;
      state_ = GestureState::Failed;
      return;
    }
    // The scan goes on after finding an undecided one, since a later one may have recognised
    // already and settle the matter.
    if (other->state_ != GestureState::Failed) allFailed = false;
  }
  if (allFailed) {
    waiting_ = false;
    // Set directly rather than through setState, because allowedToBegin has already agreed before
    // the recognition was held.
    state_ = GestureState::Ended;
    fireActions();
  }
}

void GestureRecognizer::touchBegan(const Touch& t) {
  location_ = t.windowLocation;
  touching_ = true;
}
void GestureRecognizer::touchMoved(const Touch& t) { location_ = t.windowLocation; }
void GestureRecognizer::touchEnded(const Touch& t) {
  location_ = t.windowLocation;
  touching_ = false;
}
void GestureRecognizer::touchCancelled(const Touch&) {
  touching_ = false;
  if (state_ == GestureState::Began || state_ == GestureState::Changed) {
    setState(GestureState::Cancelled);
  } else if (state_ == GestureState::Possible) {
    // A touch cancelled before anything was recognised counts as a failure, which the actions do
    // not hear but waiting recognisers do.
    setState(GestureState::Failed);
  }
}

// Sets the state silently: no action runs and no waiting recogniser is told.
void GestureRecognizer::reset() {
  state_ = GestureState::Possible;
  waiting_ = false;
}

// ---- Tap ----

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::make(Action action, int taps) {
  auto r = std::make_shared<TapGestureRecognizer>();
  r->numberOfTapsRequired = taps;
  if (action) r->addTarget(nullptr, std::move(action));
  return r;
}

void TapGestureRecognizer::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  // The next tap has started in time, so the timer that would fail the sequence is stopped. taps_
  // is kept, so the count carries on.
  if (gapTimer_) cancelDispatch(gapTimer_);
  gapTimer_ = 0;
  start_ = t.windowLocation;
}

void TapGestureRecognizer::touchMoved(const Touch& t) {
  GestureRecognizer::touchMoved(t);
  if (state() == GestureState::Possible && t.windowLocation.distanceTo(start_) > kMaxMovement) {
    setState(GestureState::Failed);
  }
}

void TapGestureRecognizer::touchEnded(const Touch& t) {
  GestureRecognizer::touchEnded(t);
  // A tap already held back for another recogniser is not counted again when a further touch
  // lifts.
  if (state() != GestureState::Possible || waiting_) return;
  ++taps_;
  // With two taps required, the first lift makes taps_ 1 and starts the gap timer; the second
  // makes it 2 and recognises. A single tap recognises at once without a timer.
  if (taps_ >= numberOfTapsRequired) {
    setState(kGestureRecognized);
    return;
  }
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  // The weak pointer keeps a pending timer from prolonging the recogniser's life.
  gapTimer_ = dispatchAfter(kMaxTapGap, [weak] {
    auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
    if (!self) return;
    self->gapTimer_ = 0;
    // This failure is also what releases a single tap waiting on a double tap, so the single tap's
    // action runs about 0.35 s after the lift.
    if (self->state() == GestureState::Possible && !self->touching_) self->setState(GestureState::Failed);
  });
}

void TapGestureRecognizer::reset() {
  GestureRecognizer::reset();
  taps_ = 0;
  if (gapTimer_) cancelDispatch(gapTimer_);
  gapTimer_ = 0;
}

// ---- Long press ----

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::make(Action action, double duration) {
  auto r = std::make_shared<LongPressGestureRecognizer>();
  r->minimumPressDuration = duration;
  if (action) r->addTarget(nullptr, std::move(action));
  return r;
}

void LongPressGestureRecognizer::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  start_ = t.windowLocation;
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  // Began comes from this timer, not from a touch event, so it arrives even while the finger is
  // perfectly still. The view's own touch is cancelled at the following move or lift, when the
  // dispatcher sees the state.
  timer_ = dispatchAfter(minimumPressDuration, [weak] {
    auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
    if (!self) return;
    self->timer_ = 0;
    // A cancelled touch leaves the timer running; these checks make it do nothing then.
    if (self->touching_ && self->state() == GestureState::Possible) self->setState(GestureState::Began);
  });
}

void LongPressGestureRecognizer::touchMoved(const Touch& t) {
  GestureRecognizer::touchMoved(t);
  if (state() == GestureState::Possible) {
    // The limit applies only while waiting for the press to be long enough. After Began the finger
    // may travel any distance and each move reports Changed.
    if (t.windowLocation.distanceTo(start_) > allowableMovement) {
      if (timer_) cancelDispatch(timer_);
      timer_ = 0;
      setState(GestureState::Failed);
    }
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void LongPressGestureRecognizer::touchEnded(const Touch& t) {
  GestureRecognizer::touchEnded(t);
  if (timer_) cancelDispatch(timer_);
  timer_ = 0;
  if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Ended);
  } else if (state() == GestureState::Possible) {
    setState(GestureState::Failed);
  }
}

void LongPressGestureRecognizer::reset() {
  GestureRecognizer::reset();
  if (timer_) cancelDispatch(timer_);
  timer_ = 0;
}

// ---- Pan ----

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::make(Action action) {
  auto r = std::make_shared<PanGestureRecognizer>();
  if (action) r->addTarget(nullptr, std::move(action));
  return r;
}

void PanGestureRecognizer::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  // start_ stays put to measure the 10-point threshold, while origin_ moves with setTranslation.
  // Without such a call, the translation at Began already includes the distance covered to reach
  // the threshold.
  start_ = origin_ = t.windowLocation;
  offset_ = Point();
  samples_ = {{Clock::now(), t.windowLocation}};
}

void PanGestureRecognizer::touchMoved(const Touch& t) {
  GestureRecognizer::touchMoved(t);
  samples_.push_back({Clock::now(), t.windowLocation});
  // Bounds the memory of a long drag by dropping the oldest sample; the velocity looks back only
  // 0.1 s.
  if (samples_.size() > 64) samples_.erase(samples_.begin());
  if (state() == GestureState::Possible) {
    if (t.windowLocation.distanceTo(start_) >= kHysteresis) setState(GestureState::Began);
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void PanGestureRecognizer::touchEnded(const Touch& t) {
  GestureRecognizer::touchEnded(t);
  if (state() == GestureState::Began || state() == GestureState::Changed) {
    // The lift is a sample too: a finger that rested before lifting has
    // no speed left.
    samples_.push_back({Clock::now(), t.windowLocation});
    setState(GestureState::Ended);
  } else if (state() == GestureState::Possible) {
    setState(GestureState::Failed);
  }
}

void PanGestureRecognizer::reset() {
  GestureRecognizer::reset();
  samples_.clear();
  offset_ = Point();
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  // With the origin at x = 100 and the finger at 130 this gives 30. After setTranslation to zero
  // there, a move to 135 gives 5, which lets an action consume the movement in steps.
  Point w = location_ - origin_ + offset_;
  return vectorToView(view, w);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  origin_ = location_;
  // Kept in window space, so a later translationInView may ask for a different view.
  offset_ = vectorFromView(view, translation);
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  if (samples_.size() < 2) return Point();
  const Sample& last = samples_.back();
  // A finger resting on the glass sends no moves, so the age of the last sample shows that it
  // stopped. After the lift this is skipped, and an Ended action can still read the final speed
  // however late it asks.
  if (touching_ && Clock::now() - last.time > 0.1) return Point();
  const Sample* first = &samples_.back();
  // Walks back to the oldest sample within 0.1 s of the last. With samples at 0, 0.05 and 0.12 s
  // and x = 0, 10 and 24, it stops at 0.05 s, giving 14 points over 0.07 s, or 200 points per
  // second.
  for (auto it = samples_.rbegin(); it != samples_.rend(); ++it) {
    if (last.time - it->time > 0.1) break;
    first = &*it;
  }
  if (first == &last) {
    // Only one sample in the window: use the one before it.
    first = &samples_[samples_.size() - 2];
  }
  double dt = last.time - first->time;
  // Samples taken at the same clock reading would divide by zero.
  if (dt <= 0) return Point();
  Point d = last.p - first->p;
  return vectorToView(view, Point(d.x / dt, d.y / dt));
}

// ---- Swipe ----

std::shared_ptr<SwipeGestureRecognizer> SwipeGestureRecognizer::make(unsigned direction, Action action) {
  auto r = std::make_shared<SwipeGestureRecognizer>();
  r->direction = direction;
  if (action) r->addTarget(nullptr, std::move(action));
  return r;
}

// Needs 50 points along an allowed axis and strictly less than half of that travel across it: (60,
// 25) is a swipe to the right, (60, 30) is not. Down is positive y. Several direction bits may be
// set, and any one that fits is enough.
bool SwipeGestureRecognizer::matches(Point d) const {
  double ax = std::abs(d.x), ay = std::abs(d.y);
  if ((direction & SwipeDirection::Right) && d.x >= kMinDistance && ay < ax / 2) return true;
  if ((direction & SwipeDirection::Left) && -d.x >= kMinDistance && ay < ax / 2) return true;
  if ((direction & SwipeDirection::Down) && d.y >= kMinDistance && ax < ay / 2) return true;
  if ((direction & SwipeDirection::Up) && -d.y >= kMinDistance && ax < ay / 2) return true;
  return false;
}

void SwipeGestureRecognizer::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  start_ = t.windowLocation;
  startTime_ = Clock::now();
}

void SwipeGestureRecognizer::touchMoved(const Touch& t) {
  GestureRecognizer::touchMoved(t);
  if (state() != GestureState::Possible) return;
  // Distance and time are both measured from the touch down, and a fitting stroke is recognised in
  // mid-movement without waiting for the lift.
  if (Clock::now() - startTime_ > kMaxDuration) {
    setState(GestureState::Failed);
  } else if (matches(t.windowLocation - start_)) {
    setState(kGestureRecognized);
  }
}

void SwipeGestureRecognizer::touchEnded(const Touch& t) {
  GestureRecognizer::touchEnded(t);
  if (state() != GestureState::Possible) return;
  bool quick = Clock::now() - startTime_ <= kMaxDuration;
  // The lift point gets a last check, for a stroke whose final distance arrives only with the
  // lift.
  setState(quick && matches(t.windowLocation - start_) ? kGestureRecognized : GestureState::Failed);
}

// ---- Dispatcher ----

namespace {

// The one touch in progress, plus what is remembered of the previous lift to count taps.
// viewCancelled means the hit view has been sent its cancellation and gets nothing more from this
// touch.
struct Dispatch {
  bool touching = false;
  Touch touch;
  View::Ptr hit;
  std::vector<GestureRecognizer::Ptr> participants;
  bool viewCancelled = false;
  // Far enough in the past that the first touch does not count as a repeat tap.
  double lastUpTime = -1e9;
  Point lastUpPoint;
  int lastTapCount = 0;
};

Dispatch& ds() {
  static Dispatch d;
  // The static flag registers the hook once, on first use; the hook puts the dispatcher back to
  // its initial state.
  static bool reg = [] {
    registerResetHook([] { ds() = Dispatch{}; });
    return true;
  }();
  (void)reg;
  return d;
}

// One consenting delegate is enough, and each is asked with its own recogniser first.
bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
  if (auto d = a.delegate(); d && d->shouldRecognizeSimultaneously(a, b)) return true;
  if (auto d = b.delegate(); d && d->shouldRecognizeSimultaneously(b, a)) return true;
  return false;
}

bool recognizedState(GestureState s) {
  return s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended;
}

}  // namespace

// Runs one step of input through the recognisers, then lets the first to
// recognise exclude the others and cancel the view's touch.
struct DispatchStep {
  template <class Fn>
  static void run(Fn step) {
    Dispatch& d = ds();
    // Innermost first: when two would recognise on the same step, the one
    // nearer the touched view wins.
    auto participants = d.participants;
    // Works on a copy of the list, since an action run by a step may start or cancel a touch and
    // so change d.participants.
    for (auto& r : participants) {
      GestureState before = r->state();
      step(*r);
      // Only a recognition made in this very step excludes others; a drag that is already running
      // does not do so again.
      if (!recognizedState(r->state()) || recognizedState(before)) continue;
      for (auto& o : participants) {
        if (o == r || o->state() != GestureState::Possible) continue;
        // When nested views both have a pan and the finger passes 10 points, the inner one begins
        // and the outer one is failed before its own turn. It still gets the step, but from Failed
        // it can no longer begin.
        if (!simultaneous(*r, *o)) o->setState(GestureState::Failed);
      }
    }
  }
};

View::Ptr TouchDispatcher::touchDown(Point p, View::Ptr root) {
  Dispatch& d = ds();
  // A second press without a lift in between cancels the touch in progress.
  if (d.touching) touchCancel();
  if (!root) root = Window::keyWindow();
  if (!root) return nullptr;
  View::Ptr hit = root->hitTest(root->convertPointFrom(p, nullptr));
  if (!hit) return nullptr;
  double now = Clock::now();
  int count = 1;
  // The time runs from the last lift to this press. The count keeps growing, so three quick taps
  // report 1, 2 and 3.
  if (now - d.lastUpTime <= kMultiTapInterval && p.distanceTo(d.lastUpPoint) <= kMultiTapDistance) {
    count = d.lastTapCount + 1;
  }
  d.touching = true;
  d.hit = hit;
  d.viewCancelled = false;
  d.touch = Touch{};
  d.touch.view = hit;
  d.touch.windowLocation = d.touch.previousWindowLocation = p;
  d.touch.phase = Touch::Phase::Began;
  d.touch.tapCount = count;
  d.touch.timestamp = now;

  d.participants.clear();
  // Buttons and other controls keep their taps from recognisers above
  // them; text fields do not (a tap-to-dismiss recogniser sees them).
  auto* control = dynamic_cast<Control*>(hit.get());
  bool controlTakesTaps = control && control->isEnabled() && !dynamic_cast<TextField*>(control);
  // Walking upwards from the hit view gives the innermost-first order that DispatchStep relies on.
  for (View::Ptr v = hit; v; v = v->superview()) {
    for (auto& r : gestureRecognizers(v.get())) {
      if (!r->isEnabled()) continue;
      // Only tap recognisers on ancestors are skipped; those on the control itself and other
      // kinds, such as a pan around a button, still take part.
      if (controlTakesTaps && v != hit && dynamic_cast<TapGestureRecognizer*>(r.get())) continue;
      bool receive = true;
      if (auto del = r->delegate()) {
        receive = del->shouldReceiveTouch(*r, d.touch);
      } else if (r->shouldReceiveTouch) {
        receive = r->shouldReceiveTouch(*r, d.touch);
      }
      if (!receive) continue;
      // A recogniser still at Possible is deliberately left as it is: it may be a double tap
      // between its two taps, and a reset would lose its count.
      if (r->state() != GestureState::Possible) r->reset();
      d.participants.push_back(r);
    }
  }
  DispatchStep::run([&](GestureRecognizer& r) { r.touchBegan(d.touch); });
  hit->touchesBegan({d.touch});
  return hit;
}

void TouchDispatcher::touchMove(Point p) {
  Dispatch& d = ds();
  if (!d.touching) return;
  d.touch.previousWindowLocation = d.touch.windowLocation;
  d.touch.windowLocation = p;
  d.touch.phase = Touch::Phase::Moved;
  d.touch.timestamp = Clock::now();
  DispatchStep::run([&](GestureRecognizer& r) { r.touchMoved(d.touch); });
  bool cancel = false;
  for (auto& r : d.participants) {
    if (r->cancelsTouchesInView && recognizedState(r->state())) cancel = true;
  }
  // The view hears of the cancellation once, on a copy of the touch so that the stored phase stays
  // as it was.
  if (cancel && !d.viewCancelled) {
    d.viewCancelled = true;
    Touch t = d.touch;
    t.phase = Touch::Phase::Cancelled;
    d.hit->touchesCancelled({t});
  } else if (!d.viewCancelled) {
    d.hit->touchesMoved({d.touch});
  }
}

void TouchDispatcher::touchUp(Point p) {
  Dispatch& d = ds();
  if (!d.touching) return;
  d.touch.previousWindowLocation = d.touch.windowLocation;
  d.touch.windowLocation = p;
  d.touch.phase = Touch::Phase::Ended;
  d.touch.timestamp = Clock::now();
  DispatchStep::run([&](GestureRecognizer& r) { r.touchEnded(d.touch); });
  // A tap that recognises on this lift turns the view's touch into a cancellation. One that is
  // only held back is still Possible, so the view sees a normal end.
  bool cancel = false;
  for (auto& r : d.participants) {
    if (r->cancelsTouchesInView && recognizedState(r->state())) cancel = true;
  }
  View::Ptr hit = d.hit;
  Touch t = d.touch;
  // Cleared before the view is told, so a handler that asks isTouching() gets false and a
  // touchCancel() from it does nothing.
  d.touching = false;
  d.lastUpTime = t.timestamp;
  d.lastUpPoint = p;
  d.lastTapCount = t.tapCount;
  if (!d.viewCancelled) {
    if (cancel) {
      t.phase = Touch::Phase::Cancelled;
      hit->touchesCancelled({t});
    } else {
      hit->touchesEnded({t});
    }
  }
  d.hit.reset();
  d.participants.clear();
}

void TouchDispatcher::touchCancel() {
  Dispatch& d = ds();
  if (!d.touching) return;
  d.touch.phase = Touch::Phase::Cancelled;
  // Runs without DispatchStep, as a cancellation recognises nothing that could exclude others. The
  // last lift is left unchanged, so a cancelled touch does not add to the tap count.
  for (auto& r : d.participants) r->touchCancelled(d.touch);
  if (!d.viewCancelled) d.hit->touchesCancelled({d.touch});
  d.touching = false;
  d.hit.reset();
  d.participants.clear();
}

View::Ptr TouchDispatcher::touchedView() { return ds().hit; }
bool TouchDispatcher::isTouching() { return ds().touching; }

}  // namespace platform
