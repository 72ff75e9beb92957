/*
 * Chooses between a still image, a highlighted one and a list of frames, and draws the choice
 * inside the view. The setters here store state and ask for a redraw; displayedImage decides when
 * called, from the flags and the clock, and both draw and sizeThatFits rely on it. No frame
 * counter is kept: the frame follows from the time since startAnimating.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"

namespace platform {

ImageView::ImageView() : ImageView(Rect()) {}

ImageView::ImageView(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
}

// The delegated constructor reads the size before the body moves the pointer away.
ImageView::ImageView(Image::Ptr image) : ImageView(Rect(Point(), image ? image->size() : Size())) {
  image_ = std::move(image);
}

void ImageView::setImage(Image::Ptr image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(Image::Ptr image) {
  highlightedImage_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlighted(bool on) {
  highlighted_ = on;
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<Image::Ptr> images) {
  animationImages_ = std::move(images);
  if (animationImages_.empty()) animating_ = false;
  setNeedsDisplay();
}

double ImageView::totalDuration() const {
  if (animationDuration_ > 0) return animationDuration_;
  return static_cast<double>(animationImages_.size()) / 30.0;
}

void ImageView::startAnimating() {
  if (animationImages_.empty()) return;
  animating_ = true;
  animationStart_ = Clock::now();
  setNeedsDisplay();
}

void ImageView::stopAnimating() {
  animating_ = false;
  setNeedsDisplay();
}

bool ImageView::isAnimating() const {
  if (!animating_ || animationImages_.empty()) return false;
  if (repeatCount_ <= 0) return true;
  // With 15 frames, no set duration and a repeat count of 3, this holds for 0.5 * 3 = 1.5 seconds.
  // The animating_ flag stays set afterwards, so ask this method rather than the flag.
  return Clock::now() - animationStart_ < totalDuration() * repeatCount_;
}

Image::Ptr ImageView::displayedImage() const {
  if (isAnimating()) {
    double total = totalDuration();
    double t = total > 0 ? std::fmod(Clock::now() - animationStart_, total) : 0;
    size_t n = animationImages_.size();
    // With 4 frames over 2 seconds, t = 1.2 gives 0.6 * 4 = 2.4, so frame 2. The min keeps a
    // product rounded up to n inside the list.
    size_t index = std::min(n - 1, static_cast<size_t>(t / total * n));
    return animationImages_[index];
  }
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Size ImageView::sizeThatFits(Size) const {
  auto img = displayedImage();
  return img ? img->size() : Size();
}

Rect ImageView::imageRect(ContentMode mode, const Rect& b, Size s) {
  if (s.width <= 0 || s.height <= 0) return b;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      double fx = b.width() / s.width, fy = b.height() / s.height;
      // A 200x100 image in 100x100 bounds has fx 0.5 and fy 1: fit lands at 100x50, 25 down; fill
      // stays 200x100 and overhangs by 50 at the left and right.
      double f = mode == ContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
      double w = s.width * f, h = s.height * f;
      return Rect(b.minX() + (b.width() - w) / 2, b.minY() + (b.height() - h) / 2, w, h);
    }
    default: break;
  }
  // The remaining modes keep the image's own size: centred first, then moved to an edge on the
  // axes the mode names.
  double x = b.minX() + (b.width() - s.width) / 2, y = b.minY() + (b.height() - s.height) / 2;
  if (mode == ContentMode::Left || mode == ContentMode::TopLeft || mode == ContentMode::BottomLeft) x = b.minX();
  if (mode == ContentMode::Right || mode == ContentMode::TopRight || mode == ContentMode::BottomRight)
    x = b.maxX() - s.width;
  if (mode == ContentMode::Top || mode == ContentMode::TopLeft || mode == ContentMode::TopRight) y = b.minY();
  if (mode == ContentMode::Bottom || mode == ContentMode::BottomLeft || mode == ContentMode::BottomRight)
    y = b.maxY() - s.height;
  return Rect(x, y, s.width, s.height);
}

void ImageView::draw(Context& context, const Rect&) {
  auto img = displayedImage();
  if (!img) return;
  // Resizable images always fill the view; their caps keep the corners.
  Rect r = img->isResizable() ? bounds() : imageRect(contentMode(), bounds(), img->size());
  img->draw(context, r);
}

}  // namespace platform
