#pragma once
// Gesture recognisers and the delivery of touches.
//
// Recognisers are attached to views (addGestureRecognizer); the touch
// dispatcher (TouchDispatcher, used by the host and the test driver) hit
// tests the window, offers the touch to the recognisers of the touched view
// and its ancestors (innermost first, each filtered by its delegate's
// shouldReceiveTouch), and delivers it to the touched view's responder
// chain. A recogniser that recognises with cancelsTouchesInView cancels the
// view's touch. A tap recogniser on an ancestor leaves taps on an enabled
// control alone, so buttons inside a tappable area still work.
// Timing (double taps, long presses, velocities) reads platform::Clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Registrations.h"
#include "platform/base/Subscription.h"
#include "platform/ui/View.h"

namespace platform {

class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
// A discrete gesture's recognised state is Ended.
inline constexpr GestureState kGestureRecognized = GestureState::Ended;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& r) { return true; }
  // `touch.view` is the view the touch landed on.
  virtual bool shouldReceiveTouch(GestureRecognizer& r, const Touch& touch) { return true; }
  virtual bool shouldRecognizeSimultaneously(GestureRecognizer& r, GestureRecognizer& other) { return false; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Ptr = std::shared_ptr<GestureRecognizer>;
  using Action = std::function<void(GestureRecognizer&)>;
  virtual ~GestureRecognizer() = default;
  virtual std::string className() const = 0;

  // Several actions may be added; each runs at every state change that the
  // gesture reports (Began/Changed/Ended/Cancelled, or Ended for taps),
  // until the returned subscription ends.
  Subscription addTarget(Action action);
  // The calls the product makes by name: the recogniser keeps the action
  // until removeTarget(target) (a null target removes every action so
  // added, the one given to make() included). Actions held by
  // subscriptions end only with their subscription.
  void addTarget(const void* target, Action action);
  void removeTarget(const void* target);

  GestureState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  // Disabling cancels a gesture in progress.
  void setEnabled(bool enabled);
  View::Ptr view() const { return view_.lock(); }
  bool cancelsTouchesInView = true;
  bool delaysTouchesBegan = false;
  bool delaysTouchesEnded = true;
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  // Closures in place of a delegate (used when no delegate is set).
  std::function<bool(GestureRecognizer&, const Touch&)> shouldReceiveTouch;
  std::function<bool(GestureRecognizer&)> shouldBegin;

  // This recogniser recognises only once `other` has failed.
  void requireGestureRecognizerToFail(const Ptr& other);

  // The touch's location in `view` (the window when null).
  Point locationInView(const View* view) const;
  size_t numberOfTouches() const { return touching_ ? 1 : 0; }

  // ---- Touch input (the dispatcher calls these) ----
  virtual void touchBegan(const Touch& touch);
  virtual void touchMoved(const Touch& touch);
  virtual void touchEnded(const Touch& touch);
  virtual void touchCancelled(const Touch& touch);
  // Back to Possible between gestures.
  virtual void reset();

 protected:
  friend class TouchDispatcher;
  friend struct DispatchStep;
  friend void addGestureRecognizer(const View::Ptr&, const Ptr&);
  friend void removeGestureRecognizer(const View::Ptr&, const Ptr&);
  // Moves to `state` and runs the actions (when it is one they hear);
  // a recognition waits for required failures first.
  void setState(GestureState state);
  bool allowedToBegin();
  void fireActions();
  void checkWaiting();
  bool isFinished() const {
    return state_ == GestureState::Ended || state_ == GestureState::Cancelled || state_ == GestureState::Failed;
  }
  Point location_;  // window coordinates
  bool touching_ = false;
  bool waiting_ = false;  // recognised, held back for a required failure
  std::weak_ptr<View> view_;

 private:
  Registrations<Action> targets_;
  GestureState state_ = GestureState::Possible;
  bool enabled_ = true;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;
  std::vector<std::weak_ptr<GestureRecognizer>> waiters_;
};

// Taps: numberOfTapsRequired taps, each ending within 10 points of where it
// began, the next starting within 0.35 s of the previous one's end.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<TapGestureRecognizer> make(Action action = nullptr, int taps = 1);
  std::string className() const override { return "TapGestureRecognizer"; }
  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;
  static constexpr double kMaxTapGap = 0.35;
  static constexpr double kMaxMovement = 10;

  void touchBegan(const Touch& touch) override;
  void touchMoved(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
  void reset() override;

 private:
  int taps_ = 0;
  Point start_;
  uint64_t gapTimer_ = 0;
};

// A press held minimumPressDuration without moving more than
// allowableMovement: Began at that moment, Changed on moves, Ended on lift.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<LongPressGestureRecognizer> make(Action action = nullptr, double minimumPressDuration = 0.5);
  std::string className() const override { return "LongPressGestureRecognizer"; }
  double minimumPressDuration = 0.5;
  double allowableMovement = 10;

  void touchBegan(const Touch& touch) override;
  void touchMoved(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
  void reset() override;

 private:
  Point start_;
  uint64_t timer_ = 0;
};

// A drag: Began once the finger moved 10 points, Changed on each move,
// Ended on lift.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<PanGestureRecognizer> make(Action action = nullptr);
  std::string className() const override { return "PanGestureRecognizer"; }
  static constexpr double kHysteresis = 10;

  // Movement since the start (or the last setTranslation) in `view`'s
  // coordinate space (the window's when null).
  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);
  // Points per second in `view`'s space, from the last movements (over
  // up to 0.1 s of clock time); zero once the finger stopped for 0.1 s.
  Point velocityInView(const View* view) const;

  void touchBegan(const Touch& touch) override;
  void touchMoved(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
  void reset() override;

 private:
  Point windowDelta(const View* view, Point w) const;
  Point start_;     // window coordinates
  Point origin_;    // reference for the translation, window coordinates
  Point offset_;    // translation set by setTranslation, in the window
  struct Sample {
    double time;
    Point p;
  };
  std::vector<Sample> samples_;
};

namespace SwipeDirection {
enum : unsigned { Right = 1 << 0, Left = 1 << 1, Up = 1 << 2, Down = 1 << 3 };
}

// A quick stroke: at least 50 points along an allowed direction, within
// 0.5 s, drifting less than half that across it.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<SwipeGestureRecognizer> make(unsigned direction, Action action = nullptr);
  std::string className() const override { return "SwipeGestureRecognizer"; }
  unsigned direction = SwipeDirection::Right;
  static constexpr double kMinDistance = 50;
  static constexpr double kMaxDuration = 0.5;

  void touchBegan(const Touch& touch) override;
  void touchMoved(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;

 private:
  bool matches(Point delta) const;
  Point start_;
  double startTime_ = 0;
};

// Recognisers of a view (the view holds them while it lives).
void addGestureRecognizer(const View::Ptr& view, const GestureRecognizer::Ptr& recognizer);
void removeGestureRecognizer(const View::Ptr& view, const GestureRecognizer::Ptr& recognizer);
std::vector<GestureRecognizer::Ptr> gestureRecognizers(const View* view);

// Delivers touches to a window: hit testing, recognisers, responder chain.
// One finger at a time.
class TouchDispatcher {
 public:
  // Finger down at `windowPoint` in `root` (the key window when null).
  // Answers the view hit (null when none).
  static View::Ptr touchDown(Point windowPoint, View::Ptr root = nullptr);
  static void touchMove(Point windowPoint);
  static void touchUp(Point windowPoint);
  static void touchCancel();
  // The view the current touch landed on.
  static View::Ptr touchedView();
  static bool isTouching();
  // Taps within 0.35 s and 40 points of the previous one count up.
  static constexpr double kMultiTapInterval = 0.35;
  static constexpr double kMultiTapDistance = 40;
};

}  // namespace platform
