/*
 * Builds a scroll view that is its own delegate and stacks the page picture and the stroke layer
 * inside one zoomed container, so that both scale together. The content size is worked out from
 * the unzoomed `page_` and the current zoom, so `page_` has to be set before layoutPage() runs.
 * The drag callbacks form a chain: the start sets one flag, the end of the drag may set a second,
 * and the end of the deceleration posts the notification when both are set.
 */
#include "handwriting/ReviewScrollView.h"

#include <algorithm>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Gestures.h"

namespace nimbra::handwriting {

using platform::Rect;
using platform::Size;

// init() uses shared_from_this(), which needs a shared_ptr that already owns the view, so it
// cannot run from the constructor.
std::shared_ptr<ReviewScrollView> ReviewScrollView::initWithFrame(const Rect& frame) {
  auto view = std::make_shared<ReviewScrollView>(frame);
  view->init();
  return view;
}

ReviewScrollView::ReviewScrollView(const Rect& frame) : ScrollView(frame) {}

void ReviewScrollView::init() {
  minimumZoomScale = kMinZoom;
  maximumZoomScale = kMaxZoom;
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
  delaysContentTouches = false;
  canCancelContentTouches = false;
  // A page shorter than the area can still be pulled up past its end (the
  // way to the next page of a document).
  alwaysBounceVertical = true;
  setBackgroundColor(platform::Color::white());
  setDelegate(std::static_pointer_cast<ReviewScrollView>(shared_from_this()));
  page_ = bounds().size;
  zoomView_ = std::make_shared<platform::View>(Rect(platform::Point(), page_));
  BGView = std::make_shared<platform::View>(Rect(platform::Point(), page_));
  review = DYLiteView::initWithFrame(Rect(platform::Point(), page_));
  zoomView_->addSubview(BGView);
  zoomView_->addSubview(review);
  addSubview(zoomView_);
}

void ReviewScrollView::setBGView(const std::shared_ptr<platform::View>& page) {
  if (!page) return;
  page_ = page->frame().size;
  for (const auto& sub : BGView->subviews()) sub->removeFromSuperview();
  BGView->addSubview(page);
  layoutPage();
}

// Frames are set with the transform at identity, so they hold unzoomed sizes. The zoom then goes
// back on with the centre at half the zoomed size, which keeps the top left corner at the origin:
// a 600 × 800 page at zoom 2 gets the centre (600, 800) and a content of 1200 × 1750.
void ReviewScrollView::layoutPage() {
  const double zoom = zoomScale();
  const Rect unzoomed(platform::Point(), page_);
  zoomView_->setTransform(platform::AffineTransform::identity());
  zoomView_->setFrame(unzoomed);
  BGView->setFrame(unzoomed);
  review->setFrame(unzoomed);
  if (zoom != 1) {
    zoomView_->setTransform(platform::AffineTransform::scale(zoom, zoom));
    zoomView_->setCenter(platform::Point(page_.width * zoom / 2, page_.height * zoom / 2));
  }
  setContentSize(Size(page_.width * zoom, page_.height * zoom + kRoomBelow));
  review->setNeedsDisplay();
  setNeedsDisplay();
}

void ReviewScrollView::scrollToText() {
  const auto& field = review->textField();
  if (!field) return;
  scrollRectToVisible(review->convertRect(field->frame(), this), true);
}

void ReviewScrollView::setTouchRouting(bool layerTakesTouches, bool scrolls) {
  review->setUserInteractionEnabled(layerTakesTouches);
  // A finger on the layer draws: the page under it stays.
  scrollEnabled = scrolls && !layerTakesTouches;
  // A pan that may not scroll must not take the finger from the layer.
  panGestureRecognizer()->setEnabled(scrollEnabled);
}

void ReviewScrollView::pinch(double scale) { setZoomScale(scale, false); }

void ReviewScrollView::scrollViewDidEndZooming(platform::ScrollView&, platform::View*, double) {
  // The zoom changed the content to the page alone: the room below comes
  // back.
  setContentSize(Size(page_.width * zoomScale(), page_.height * zoomScale() + kRoomBelow));
  // A pinch that ends at 0.3 settles at 0.5; one that ends at 2 stays where it is.
  const double settled = std::clamp(zoomScale(), kSnapMin, kSnapMax);
  if (settled != zoomScale()) setZoomScale(settled, true);
}

void ReviewScrollView::scrollViewWillBeginDragging(platform::ScrollView&) { isDragging_ = true; }

// With a content 950 high in a frame 700 high, the resting end is at offset 250, so the drag has
// to end beyond 300.
void ReviewScrollView::scrollViewDidEndDragging(platform::ScrollView&, bool) {
  if (isDragging_ && contentOffset().y > contentSize().height - frame().height() + kPastBottom)
    dragToBottom_ = true;
}

void ReviewScrollView::scrollViewDidEndDecelerating(platform::ScrollView&) {
  if (!isDragging_ || !dragToBottom_) return;
  // Both flags are cleared before posting, so an observer that loads a page at once finds the
  // chain at its start.
  isDragging_ = false;
  dragToBottom_ = false;
  platform::NotificationCenter::defaultCenter().post(kDragToBottomNotification, this);
}

}  // namespace nimbra::handwriting
