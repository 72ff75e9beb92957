/*
 * Shows one picture in a scroll view, over a black view that takes the taps beside it. Either the
 * page asks its viewer for the picture of its index, or a caller hands one over; both ways go
 * through show(), which resets the zoom, sizes the image view and computes the zoom limits, after
 * which layout centres it. Taps on the picture and on the background end in the same two handlers.
 * A double tap leaves a mark in selectIndex_, which the delayed close reads to tell whether it
 * still applies.
 */
#include "widgets/ZoomingScrollView.h"

#include <cmath>

#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Point;
using platform::Rect;
using platform::Size;

ZoomingScrollView::ZoomingScrollView(const Rect& frame) : platform::ScrollView(frame) {}

// Construction takes two steps because shared_from_this() works only once a shared_ptr owns the
// page, which is not yet so in the constructor. A page made by the constructor alone has no
// subviews, and setIndex() and the display methods need them.
ZoomingScrollView::Ptr ZoomingScrollView::initWithFrame(const Rect& frame) {
  auto page = std::make_shared<ZoomingScrollView>(frame);
  page->setUp();
  return page;
}

void ZoomingScrollView::setUp() {
  auto self = std::static_pointer_cast<ZoomingScrollView>(shared_from_this());
  selectIndex_ = 0;

  tapView = std::make_shared<UIViewTap>(bounds());
  // This pointer shares ownership with the page's existing pointers and is only typed as the
  // delegate; a shared_ptr built from the bare pointer would start a second owner and delete the
  // page twice.
  tapView->tapDelegate = std::shared_ptr<UIViewTapDelegate>(self, self.get());
  tapView->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  tapView->setBackgroundColor(platform::Color::black());
  addSubview(tapView);

  photoImageView = std::make_shared<UIImageViewTap>(Rect());
  photoImageView->tapDelegate = std::shared_ptr<UIImageViewTapDelegate>(self, self.get());
  photoImageView->setContentMode(platform::ContentMode::Center);
  photoImageView->setBackgroundColor(platform::Color::black());
  addSubview(photoImageView);

  setBackgroundColor(platform::Color::black());
  setDelegate(std::shared_ptr<platform::ScrollViewDelegate>(self, self.get()));
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
  decelerationRate = 0.99;
  setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
}

void ZoomingScrollView::setIndex(size_t index) {
  if (index == kNotFound) {
    // The viewer clears a page this way before reusing it.
    photoImageView->setImage(nullptr);
    return;
  }
  index_ = index;
  displayImage();
}

// A picture already shown stays. Going from index 3 to 4 changes index_ but not the picture,
// unless setIndex(kNotFound) emptied the page in between.
void ZoomingScrollView::displayImage() {
  if (index_ == kNotFound || photoImageView->image()) return;
  auto viewer = picturesVC();
  // Null while the viewer still loads it: the viewer calls again.
  show(viewer ? viewer->imageAtIndex(index_) : nullptr, false);
}

void ZoomingScrollView::displayImage(const platform::Image::Ptr& image, const std::string& style) {
  if (photoImageView->image()) return;
  style_ = style;
  show(image, true);
}

// The zoom returns to 1 before the frame is set, so the frame holds the picture's natural size,
// which the limits are computed from. Without an image the view is hidden and the limits stay at
// 1.
void ZoomingScrollView::show(const platform::Image::Ptr& image, bool growIn) {
  maximumZoomScale = 1;
  minimumZoomScale = 1;
  setZoomScale(1);
  setContentSize(Size(0, 0));
  if (image) {
    photoImageView->setImage(image);
    photoImageView->setHidden(false);
    Size size = image->size();
    photoImageView->setFrame(Rect(0, 0, size.width, size.height));
    setContentSize(size);
    if (growIn) shakeToShowOut(photoImageView);
    setMaxMinZoomScalesForCurrentBounds();
  } else {
    photoImageView->setHidden(true);
  }
  setNeedsLayout();
}

void ZoomingScrollView::setMaxMinZoomScalesForCurrentBounds() {
  maximumZoomScale = 1;
  minimumZoomScale = 1;
  // The scales below divide by the picture's frame, so it has to be read unzoomed: a picture 640
  // wide read at zoom 0.5 would count as 320.
  setZoomScale(1);
  if (!photoImageView->image()) return;
  Size boundsSize = bounds().size;
  Size imageSize = photoImageView->frame().size;
  if (imageSize.width <= 0 || imageSize.height <= 0) return;
  // Bounds of 320 by 480 and a picture of 640 by 480 give 0.5 and 1; the smaller, 0.5, fits the
  // whole picture as 320 by 240. A picture of 100 by 100 gives 3.2 and 4.8 and is held at 1.
  double xScale = boundsSize.width / imageSize.width;
  double yScale = boundsSize.height / imageSize.height;
  double minScale = std::min(xScale, yScale);
  // A picture smaller than the view is not enlarged.
  if (xScale > 1 && yScale > 1) minScale = 1;
  // Both limits go to the scroll view as computed, even a maximum below the
  // minimum (a small picture on a screen of scale 3).
  double maxScale = 2.0 / platform::Screen::scale();
  maximumZoomScale = maxScale;
  minimumZoomScale = minScale;
  setZoomScale(minScale);
  Rect f = photoImageView->frame();
  photoImageView->setFrame(Rect(0, 0, f.width(), f.height()));
  setNeedsLayout();
}

// Centres the picture on each axis where it is smaller than the bounds: 320 in 375 leaves 55, and
// half of that, 27.5, is floored to 27. An axis that fills or exceeds the bounds starts at 0, so
// scrolling reaches its edge.
void ZoomingScrollView::layoutSubviews() {
  tapView->setFrame(bounds());
  platform::ScrollView::layoutSubviews();
  Size boundsSize = bounds().size;
  Rect frameToCenter = photoImageView->frame();
  // Halves floored in single precision, as the pages were always placed.
  auto half = [](double room) { return static_cast<double>(std::floor(static_cast<float>(room) / 2.0f)); };
  frameToCenter.origin.x = frameToCenter.width() < boundsSize.width ? half(boundsSize.width - frameToCenter.width()) : 0;
  frameToCenter.origin.y =
      frameToCenter.height() < boundsSize.height ? half(boundsSize.height - frameToCenter.height()) : 0;
  if (photoImageView->frame() != frameToCenter) photoImageView->setFrame(frameToCenter);
}

// Grows the view from a tenth of its size to its untransformed state. Only the layer animates; the
// frame is already final, so the zoom limits can be computed right after.
void ZoomingScrollView::shakeToShowOut(const platform::View::Ptr& view) {
  if (!view) return;
  auto anim = platform::KeyframeAnimation::make("transform");
  anim->duration = kGrowInSeconds;
  anim->values = {platform::AffineTransform::scale(0.1, 0.1), platform::AffineTransform()};
  platform::LayerAnimations::add(view, anim);
}

platform::View::Ptr ZoomingScrollView::viewForZooming(platform::ScrollView&) { return photoImageView; }

// Whether the tap toggles or closes is settled now, by whether the viewer is alive. Both delayed
// blocks hold weak pointers, so a waiting tap keeps neither the page nor the viewer alive.
void ZoomingScrollView::handleSingleTap(Point) {
  std::weak_ptr<platform::View> weak = weak_from_this();
  if (auto viewer = picturesVC()) {
    std::weak_ptr<services::PicturesViewer> weakViewer = viewer;
    platform::dispatchAfter(kToggleDelay, [weak, weakViewer] {
      if (weak.expired()) return;
      if (auto v = weakViewer.lock()) v->toggleControls();
    });
  } else {
    platform::dispatchAfter(kCloseDelay, [weak] {
      if (auto self = std::static_pointer_cast<ZoomingScrollView>(weak.lock())) self->hiddenZoomView();
    });
  }
}

// The mark is set before zooming so that a close still waiting from the first tap finds it in
// hiddenZoomView().
void ZoomingScrollView::handleDoubleTap(Point point) {
  selectIndex_ = 2;
  // At the maximum the picture goes back to its fitted size. From any other zoom a one-point
  // rectangle is asked for; filling a view 320 wide with it would take a zoom of 320, so the
  // maximum is what decides.
  if (zoomScale() == maximumZoomScale) {
    setZoomScale(minimumZoomScale, true);
  } else {
    zoomToRect(Rect(point.x, point.y, 1, 1), true);
  }
}

void ZoomingScrollView::hiddenZoomView() {
  if (selectIndex_ == 2) {
    // The second tap of a double tap: the close its first tap scheduled is
    // called off.
    selectIndex_ = 0;
    return;
  }
  // The notification goes out even when no style was ever set; its info then has no "style"
  // member.
  platform::Value info = platform::Value::object();
  if (style_) info["style"] = *style_;
  // The hosts read the style dictionary as the user info.
  platform::NotificationCenter::defaultCenter().post(services::notification::kShowHandWrittenViewIn, this,
                                                     std::move(info));
}

void ZoomingScrollView::imageViewSingleTapDetected(UIImageViewTap& view, const platform::Touch& touch) {
  handleSingleTap(touch.locationIn(&view));
}

void ZoomingScrollView::imageViewDoubleTapDetected(UIImageViewTap& view, const platform::Touch& touch) {
  handleDoubleTap(touch.locationIn(&view));
}

void ZoomingScrollView::viewSingleTapDetected(UIViewTap& view, const platform::Touch& touch) {
  handleSingleTap(touch.locationIn(&view));
}

void ZoomingScrollView::viewDoubleTapDetected(UIViewTap& view, const platform::Touch& touch) {
  handleDoubleTap(touch.locationIn(&view));
}

}  // namespace nimbra
