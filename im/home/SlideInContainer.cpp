#include "im/home/SlideInContainer.h"

#include "platform/ui/Animation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace nimbra::im {

using platform::Rect;

SlideInContainer::SlideInContainer(double width, double height)
    : view_(std::make_shared<platform::View>(Rect(width, 0, width, height))), width_(width), height_(height) {
  view_->setClipsToBounds(true);
  view_->setBackgroundColor(platform::Color::clear());
}

SlideInContainer::~SlideInContainer() { view_->removeFromSuperview(); }

void SlideInContainer::dropShown() {
  view_->removeAllSubviews();
  if (!shown_) return;
  shown_->view()->removeFromSuperview();
  shown_->removeFromParentViewController();
  shown_.reset();
}

void SlideInContainer::show(std::shared_ptr<platform::ViewController> screen, const std::string& style) {
  if (!screen) return;
  if (shown_) dropShown();
  shown_ = std::move(screen);
  ++*serial_;
  // A screen below the status bar ends where the container ends: as tall
  // as the container, its last 20 points would lie beyond the clipped
  // edge, drawn nowhere and out of reach of a click.
  const double top = style == "chatRegister" || style == "broadcast" ? 20 : 0;
  shown_->view()->setFrame(Rect(0, top, width_, height_ - top));
  view_->addSubview(shown_->view());
  if (auto window = platform::Window::keyWindow()) {
    if (view_->superview() != window) window->addSubview(view_);
    window->bringSubviewToFront(view_);
  }
  auto container = view_;
  const double W = width_, H = height_;
  platform::Animation::animate(kSlide, [container, W, H] { container->setFrame(Rect(0, 0, W, H)); });
}

void SlideInContainer::close(std::function<void()> closed) {
  auto container = view_;
  const double W = width_, H = height_;
  const uint64_t serial = *serial_;
  std::weak_ptr<uint64_t> alive = serial_;
  platform::Animation::animate(
      kSlide, [container, W, H] { container->setFrame(Rect(W, 0, W, H)); },
      [this, alive, serial, closed = std::move(closed)](bool) {
        auto current = alive.lock();
        // A screen shown meanwhile stays.
        if (!current || *current != serial) return;
        if (closed) closed();
        dropShown();
        view_->removeFromSuperview();
      });
}

}  // namespace nimbra::im
