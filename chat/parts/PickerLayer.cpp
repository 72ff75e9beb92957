#include "chat/parts/PickerLayer.h"

#include "directory/BrowserData.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

using platform::Rect;

PickerLayer::PickerLayer(platform::ViewController& owner, std::function<void(bool)> covering)
    : owner_(owner), covering_(std::move(covering)) {}

Rect PickerLayer::frame(bool in) const {
  const double width = owner_.isViewLoaded() ? owner_.view()->bounds().width() : platform::Screen::width();
  return Rect(in ? 0 : width, -kAbove, width, platform::Screen::height());
}

void PickerLayer::install(const platform::View::Ptr& parent) {
  container_ = std::make_shared<platform::View>(frame(false));
  container_->setClipsToBounds(true);
  container_->setBackgroundColor(platform::Color::clear());
  parent->addSubview(container_);
  parent->bringSubviewToFront(container_);
}

void PickerLayer::resized() {
  if (container_) container_->setFrame(frame(hosted_ != nullptr && container_->frame().x() < frame(false).x()));
}

void PickerLayer::drop() {
  if (!hosted_) return;
  container_->removeAllSubviews();
  hosted_->willMoveToParentViewController(nullptr);
  hosted_->view()->removeFromSuperview();
  hosted_->removeFromParentViewController();
  hosted_.reset();
}

void PickerLayer::addPopover(const std::shared_ptr<platform::ViewController>& screen) {
  if (!container_ || !screen) return;
  if (covering_) covering_(true);
  drop();
  ++hosting_;
  hosted_ = screen;
  screen->view()->setFrame(container_->bounds());
  owner_.addChildViewController(screen);
  container_->addSubview(screen->view());
  container_->setClipsToBounds(true);
  owner_.view()->bringSubviewToFront(container_);
  // From the right edge, also when a slide-out is still under way.
  container_->setFrame(frame(false));
  auto container = container_;
  const Rect in = frame(true);
  platform::Animation::animate(kSlideSeconds, [container, in] { container->setFrame(in); });
}

void PickerLayer::removePopoveController(bool animated) {
  if (!container_) return;
  if (covering_) covering_(false);
  const Rect out = frame(false);
  auto finish = [this, hosting = hosting_] {
    // Another screen hosted while this one slid out stays.
    if (hosting != hosting_) return;
    BrowserData::sharedInstance()->clearSelect();
    drop();
  };
  // Still sliding in: the container reads where it started (outside)
  // until the slide ends, so the slide-out would change nothing and the
  // slide-in would then leave the empty layer over the screen, taking its
  // touches. It takes its place inside first, which ends the slide-in.
  if (platform::Animation::isAnimating(container_.get())) container_->setFrame(frame(true));
  if (!animated) {
    container_->setFrame(out);
    finish();
    return;
  }
  auto container = container_;
  std::weak_ptr<platform::ViewController> owner = owner_.weak_from_this();
  platform::Animation::animate(kSlideSeconds, [container, out] { container->setFrame(out); },
                               [owner, finish](bool) {
                                 if (owner.lock()) finish();
                               });
}

}  // namespace nimbra::chat
