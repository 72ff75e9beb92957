#pragma once
// Animations on the platform clock.
//
// Block animations: the block sets the end state of views; the views of every
// visible window and the views passed as `extra` are compared before and
// after the block, and every changed property (frame, transform, alpha,
// background colour) is put back to its start value until the clock reaches
// the end of the animation, when the end value and the completion apply. A
// property set again by other code meanwhile keeps that newer value.
// Under the zero-duration policy (and for a duration of 0) the end state
// applies at once and the completion runs at the next turn of the main loop.
//
// Layer animations (key-frame, basic, group, transition) change no view
// property: they are recorded on the view under a key, and their delegate
// hears did-start at once and did-stop when the clock reaches their end (or
// did-stop with finished = false when removed early).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/graphics/Path.h"
#include "platform/ui/View.h"

namespace platform {

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

namespace AnimationOption {
enum : unsigned {
  None = 0,
  AllowUserInteraction = 1 << 1,
  BeginFromCurrentState = 1 << 2,
  CurveEaseInOut = 0 << 16,
  CurveEaseIn = 1 << 16,
  CurveEaseOut = 2 << 16,
  CurveLinear = 3 << 16,
};
}

class Animation {
 public:
  // The default duration of an animation block without one (0.2 s).
  static constexpr double kDefaultDuration = 0.2;

  using Block = std::function<void()>;
  using Completion = std::function<void(bool finished)>;

  static void animate(double duration, Block animations, Completion completion = nullptr);
  static void animate(double duration, double delay, AnimationCurve curve, Block animations,
                      Completion completion = nullptr, std::vector<View::Ptr> extra = {});
  static void animate(double duration, double delay, unsigned options, Block animations,
                      Completion completion = nullptr);
  // Runs `changes` without animation even inside an animation block.
  static void performWithoutAnimation(const Block& changes);

  // The zero-duration policy: every animation applies its end state at once.
  static void setZeroDurationPolicy(bool on);
  static bool zeroDurationPolicy();

  // Block animations not yet ended.
  static size_t runningCount();
  // Whether `view` has a pending end state from a block animation.
  static bool isAnimating(const View* view);
  // Applies every pending end state now and runs the completions (finished
  // = true), as if the clock had reached their ends.
  static void finishAll();
};

// ---- Layer animations ----

enum class MediaTiming { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };
enum class FillMode { Removed, Forwards, Backwards, Both };

using AnimationValue = std::variant<double, Point, Size, Rect, AffineTransform, Color>;

class LayerAnimation;
class LayerAnimationDelegate {
 public:
  virtual ~LayerAnimationDelegate() = default;
  virtual void animationDidStart(LayerAnimation& animation) {}
  virtual void animationDidStop(LayerAnimation& animation, bool finished) {}
};

class LayerAnimation {
 public:
  using Ptr = std::shared_ptr<LayerAnimation>;
  virtual ~LayerAnimation() = default;
  virtual std::string kind() const = 0;

  double duration = 0.25;
  double beginTime = 0;  // seconds after adding
  double speed = 1;
  float repeatCount = 0;
  bool autoreverses = false;
  bool removedOnCompletion = true;
  FillMode fillMode = FillMode::Removed;
  MediaTiming timing = MediaTiming::Default;
  // Held strongly, as the platform did: the animation keeps its delegate
  // alive until it stops.
  std::shared_ptr<LayerAnimationDelegate> delegate;
  // Closures in place of a delegate class.
  std::function<void(LayerAnimation&)> onStart;
  std::function<void(LayerAnimation&, bool finished)> onStop;
  // A name the owner can tell its animations apart by in did-stop.
  std::string name;

  // Total time from start to stop, repeats and reversal included.
  double activeDuration() const;
};

class PropertyAnimation : public LayerAnimation {
 public:
  std::string keyPath;  // "transform", "opacity", "position", "bounds", ...
  bool additive = false;
  bool cumulative = false;
};

class BasicAnimation : public PropertyAnimation {
 public:
  static std::shared_ptr<BasicAnimation> make(std::string keyPath);
  std::string kind() const override { return "basic"; }
  std::optional<AnimationValue> fromValue, toValue, byValue;
};

class KeyframeAnimation : public PropertyAnimation {
 public:
  static std::shared_ptr<KeyframeAnimation> make(std::string keyPath);
  std::string kind() const override { return "keyframe"; }
  std::vector<AnimationValue> values;
  std::vector<double> keyTimes;           // 0…1, one per value
  std::vector<MediaTiming> timingFunctions;  // one per segment
  std::string calculationMode = "linear";
  // A "position" animation may follow a path instead of `values`: the
  // path's points are passed in order over the duration (when set, the
  // values are not used).
  std::optional<Path> path;

  // The points a position animation passes through: the path's element
  // points (line ends, curve control and end points) in order, else the
  // point values.
  std::vector<Point> pathPoints() const;
};

class AnimationGroup : public LayerAnimation {
 public:
  static std::shared_ptr<AnimationGroup> make();
  std::string kind() const override { return "group"; }
  std::vector<Ptr> animations;
};

enum class TransitionType { Fade, MoveIn, Push, Reveal };
enum class TransitionSubtype { None, FromRight, FromLeft, FromTop, FromBottom };

class Transition : public LayerAnimation {
 public:
  static std::shared_ptr<Transition> make(TransitionType type, TransitionSubtype subtype = TransitionSubtype::None);
  std::string kind() const override { return "transition"; }
  TransitionType type = TransitionType::Fade;
  TransitionSubtype subtype = TransitionSubtype::None;
};

class LayerAnimations {
 public:
  // Adds `animation` to `view` under `key` (an empty key gets a unique
  // one); an animation already under that key is removed first (its delegate
  // hears did-stop with finished = false). A copy is not made: do not
  // change the animation after adding it.
  static void add(const View::Ptr& view, LayerAnimation::Ptr animation, std::string key = "");
  static LayerAnimation::Ptr get(const View* view, const std::string& key);
  static std::vector<std::string> keys(const View* view);
  static void remove(const View* view, const std::string& key);
  static void removeAll(const View* view);
  // Every animation running on any view.
  static size_t runningCount();

  // What a running basic animation of `keyPath` on `view` shows at the
  // clock's current time (numeric from/to values only; by, when given,
  // counts from the from value), with its timing, repeats and reversal
  // applied. A stopped animation kept with a forwards fill shows its end
  // value. Nullopt when no such animation runs on the view. The renderer
  // draws "transform.rotation" and a shape layer's "strokeEnd" with it.
  static std::optional<double> presentationValue(const View* view, const std::string& keyPath);
};

}  // namespace platform
