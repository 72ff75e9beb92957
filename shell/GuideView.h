#pragma once
// A half-transparent full-screen overlay with a hint text, a picture and a
// tap action, for first-use hints. The host sizes it, adds it, fades it in
// (reset() brings the alpha back), changes the hint and the picture through
// their tags and takes it away after its last hint. A tap anywhere on it,
// label and picture included, runs the action.
//
// Keys, while it is in front: Return, Space and Tab run the action as a
// tap does (the next hint); Escape runs the skip action the host gave it
// (all hints at once), or the action when it gave none.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/KeyLayer.h"
#include "platform/ui/View.h"

namespace nimbra {

class GuideView : public platform::View, public platform::KeyLayer {
 public:
  static constexpr int64_t kLabelTag = 1001;
  static constexpr int64_t kImageTag = 1002;
  static constexpr double kAlpha = 0.8;

  explicit GuideView(const platform::Rect& frame);
  std::string className() const override { return "GuideView"; }

  // An overlay with a zero frame.
  static std::shared_ptr<GuideView> cover();
  // An overlay with `action` on a tap, the hint `labelStr` in `labelFrame`
  // and the image resource `imageStr` in `imageFrame`.
  static std::shared_ptr<GuideView> coverWithTarget(std::function<void()> action, const std::string& labelStr,
                                                    const platform::Rect& labelFrame, const std::string& imageStr,
                                                    const platform::Rect& imageFrame);
  // The overlay's alpha back to 0.8.
  void reset();

  void setSkipAction(std::function<void()> skip) { skip_ = std::move(skip); }
  bool keyCommand(platform::KeyCommand command) override;

 private:
  std::function<void()> action_, skip_;
};

}  // namespace nimbra
