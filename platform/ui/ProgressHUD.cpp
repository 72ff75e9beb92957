/*
 * Covers a host view with a box of indicator and text until it is hidden at once, after a delay,
 * or when a minimum time is up. The public fields are read in layoutSubviews, so a change to them
 * shows only after another layout pass. Each completed hide ends in finishHide, while showing_ and
 * hideTimer_ settle what happens when show and hide overlap.
 */
#include "platform/ui/ProgressHUD.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/Controls.h"

namespace platform {

// The HUD is laid out before the caller gets it, so text or a mode set on the result needs a new
// layout.
ProgressHUD::Ptr ProgressHUD::showHUDAddedTo(const View::Ptr& host, bool animated) {
  if (!host) return nullptr;
  auto hud = std::make_shared<ProgressHUD>(host);
  host->addSubview(hud);
  hud->show(animated);
  return hud;
}

ProgressHUD::Ptr ProgressHUD::HUDForView(const View::Ptr& host) {
  if (!host) return nullptr;
  auto& subs = host->subviews();
  // Later subviews lie on top, hence the walk from the end. A hidden HUD that is still a subview
  // counts too.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it)) return hud;
  }
  return nullptr;
}

bool ProgressHUD::hideHUDForView(const View::Ptr& host, bool animated) {
  auto hud = HUDForView(host);
  if (!hud) return false;
  hud->removeFromSuperViewOnHide = true;
  hud->hide(animated);
  return true;
}

ProgressHUD::ProgressHUD(const View::Ptr& host) : View(host ? host->bounds() : Rect()) {
  setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  setHidden(true);
}

void ProgressHUD::show(bool animated) {
  // A hide still waiting from an earlier use must not take down the HUD now being shown.
  if (hideTimer_) cancelDispatch(hideTimer_);
  hideTimer_ = 0;
  showing_ = true;
  shownAt_ = Clock::now();
  if (!box_) {
    box_ = std::make_shared<View>();
    addSubview(box_);
    label_ = parts::label(Rect(), "", Font::boldSystemFont(16), Color::white());
    details_ = parts::label(Rect(), "", Font::boldSystemFont(12), Color::white(), TextAlignment::Center, 0);
    box_->addSubview(label_);
    box_->addSubview(details_);
  }
  setHidden(false);
  // A fade that was cut short by this call may have left the HUD almost transparent.
  setAlpha(1);
  setNeedsLayout();
  layoutIfNeeded();
}

Rect ProgressHUD::boxFrame() const { return box_ ? box_->frame() : Rect(); }

void ProgressHUD::layoutSubviews() {
  if (!box_) return;
  if (auto host = superview()) setFrame(host->bounds());
  if (dimBackground) setBackgroundColor(Color::black().withAlpha(0.3));
  // The indicator or custom view on top, then the label and the details.
  View::Ptr top;
  if (mode == ProgressHUDMode::Indeterminate || mode == ProgressHUDMode::Determinate) {
    if (!spinner_) {
      auto spin = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
      spin->startAnimating();
      spinner_ = spin;
    }
    top = spinner_;
  } else if (mode == ProgressHUDMode::CustomView) {
    top = customView;
  }
  // Clears what an earlier mode left in the box. The spinner itself is kept for reuse.
  if (spinner_ && top != spinner_) spinner_->removeFromSuperview();
  if (customView && top != customView) customView->removeFromSuperview();
  // Two margins inside the box and two outside it: a HUD 320 wide with margin 20 leaves 240 for
  // text.
  double maxText = bounds().width() - 4 * margin;
  Size ls = labelText.empty() ? Size() : measureText(labelText, label_->font());
  ls.width = std::min(ls.width, maxText);
  Size ds = detailsLabelText.empty() ? Size() : boundingSize(detailsLabelText, details_->font(), maxText);
  // Whole points, as a label sizes itself: a wrapped text measured at a
  // fraction of a point under its lines' height lost its last pixel row.
  ls = Size(std::ceil(ls.width), std::ceil(ls.height));
  ds = Size(std::ceil(ds.width), std::ceil(ds.height));
  Size ts = top ? top->frame().size : Size();
  // A 40 by 40 indicator over a 60 by 20 label with margin 20 gives w = 100 and h = 100 + 4 = 104,
  // so w becomes 104. The gaps of 4 must match those added to y below, or the bottom margin is
  // off.
  double w = std::max({ts.width, ls.width, ds.width}) + 2 * margin;
  double h = ts.height + ls.height + ds.height + 2 * margin;
  if (top && ls.height > 0) h += 4;
  if (ds.height > 0 && (ls.height > 0 || top)) h += 4;
  w = std::max(w, h);  // never taller than wide, as the platform's HUD
  Rect b = bounds();
  Rect box((b.width() - w) / 2 + xOffset, (b.height() - h) / 2 + yOffset, w, h);
  box_->setFrame(box.integral());
  box_->setBackgroundColor(color ? *color : Color::black().withAlpha(opacity));
  box_->layer().cornerRadius = cornerRadius;
  double y = margin;
  if (top) {
    top->setFrame(Rect((w - ts.width) / 2, y, ts.width, ts.height));
    if (top->superview() != box_) box_->addSubview(top);
    y += ts.height + (ls.height > 0 ? 4 : 0);
  }
  label_->setText(labelText);
  label_->setFrame(Rect((w - ls.width) / 2, y, ls.width, ls.height));
  y += ls.height + (ds.height > 0 ? 4 : 0);
  details_->setText(detailsLabelText);
  details_->setFrame(Rect((w - ds.width) / 2, y, ds.width, ds.height));
}

void ProgressHUD::hide(bool animated) {
  if (hideTimer_) cancelDispatch(hideTimer_);
  hideTimer_ = 0;
  if (!showing_) return;
  double shownFor = Clock::now() - shownAt_;
  if (minShowTime > 0 && shownFor < minShowTime) {
    // With minShowTime 1 and 0.3 seconds shown, this waits another 0.7 and then comes back through
    // hide.
    hide(animated, minShowTime - shownFor);
    return;
  }
  // Cleared before the fade, so a second hide does nothing and finishHide can tell whether show
  // was called meanwhile.
  showing_ = false;
  auto self = std::static_pointer_cast<ProgressHUD>(shared_from_this());
  if (animated) {
    // The callbacks hold the HUD by shared pointer, so it outlives the fade even if the host lets
    // it go.
    Animation::animate(0.3, 0, AnimationCurve::EaseInOut, [self] { self->setAlpha(0.02); },
                       [self](bool) { self->finishHide(); }, {self});
  } else {
    finishHide();
  }
}

void ProgressHUD::hide(bool animated, double delay) {
  if (hideTimer_) cancelDispatch(hideTimer_);
  // A waiting timer does not keep a discarded HUD alive.
  std::weak_ptr<View> weak = weak_from_this();
  hideTimer_ = dispatchAfter(delay, [weak, animated] {
    auto self = std::static_pointer_cast<ProgressHUD>(weak.lock());
    if (!self) return;
    // This timer has fired, so its id is dropped before hide would try to cancel it.
    self->hideTimer_ = 0;
    self->hide(animated);
  });
}

void ProgressHUD::finishHide() {
  // In that case the completion does not run either.
  if (showing_) return;  // shown again meanwhile
  setHidden(true);
  setAlpha(1);
  // The host may own the last reference, and completion is read after the removal.
  auto keep = shared_from_this();
  if (removeFromSuperViewOnHide) removeFromSuperview();
  if (completion) {
    // Runs a copy, so the callback may replace or clear completion while it is running.
    auto c = completion;
    c();
  }
}

}  // namespace platform
