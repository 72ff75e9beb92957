#pragma once
// The main screen's busy indicator: a dark rounded box in the middle of the
// screen with a spinner, a text and a progress bar, over a clear cover that
// keeps taps off the screen below while work runs. Hidden until shown.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace nimbra {

class LoadingIndicator : public platform::View {
 public:
  static constexpr double kBoxWidth = 220;
  static constexpr double kBoxHeight = 90;

  // Covers `frame` (the main screen's view bounds).
  explicit LoadingIndicator(const platform::Rect& frame);
  std::string className() const override { return "LoadingIndicator"; }

  // Brought to the front of its superview and shown with the progress bar
  // hidden; a non-empty `label` becomes the text (an empty one keeps the
  // text shown last).
  void show(const std::string& label);
  // Hides the indicator and its progress bar.
  void hide();
  bool isShowing() const { return !isHidden(); }

  std::shared_ptr<platform::View> box;
  std::shared_ptr<platform::Label> label;
  std::shared_ptr<platform::ProgressView> progressBar;
  std::shared_ptr<platform::ActivityIndicator> spinner;

  void layoutSubviews() override;
};

}  // namespace nimbra
