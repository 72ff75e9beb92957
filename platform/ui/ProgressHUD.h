#pragma once
// A progress HUD: a rounded box centred on a host view with a spinner (or
// text only), a label and a detail label. Hiding can wait (hide after a
// delay on the clock) and can take the HUD out of its host.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform {

class Label;

enum class ProgressHUDMode { Indeterminate, Determinate, CustomView, Text };

class ProgressHUD : public View {
 public:
  using Ptr = std::shared_ptr<ProgressHUD>;
  // A HUD covering `host`, added to it and shown.
  static Ptr showHUDAddedTo(const View::Ptr& host, bool animated);
  // Hides the top-most HUD of `host`; false when there is none.
  static bool hideHUDForView(const View::Ptr& host, bool animated);
  static Ptr HUDForView(const View::Ptr& host);

  explicit ProgressHUD(const View::Ptr& host);
  std::string className() const override { return "ProgressHUD"; }

  ProgressHUDMode mode = ProgressHUDMode::Indeterminate;
  std::string labelText;
  std::string detailsLabelText;
  double margin = 20;
  double xOffset = 0;
  double yOffset = 0;
  double cornerRadius = 10;
  double opacity = 0.8;
  std::optional<Color> color;  // the box colour; black at `opacity` when unset
  double progress = 0;
  View::Ptr customView;
  bool removeFromSuperViewOnHide = false;
  bool dimBackground = false;
  double minShowTime = 0;
  std::function<void()> completion;  // runs when hidden

  void show(bool animated);
  void hide(bool animated);
  // Hides `delay` seconds from now (on the clock).
  void hide(bool animated, double delay);
  bool isShowing() const { return showing_; }
  // The box the HUD draws, in the HUD's coordinates (after layout).
  Rect boxFrame() const;
  void layoutSubviews() override;

 private:
  void finishHide();
  bool showing_ = false;
  uint64_t hideTimer_ = 0;
  double shownAt_ = 0;
  View::Ptr box_;
  View::Ptr spinner_;
  std::shared_ptr<Label> label_, details_;
};

}  // namespace platform
