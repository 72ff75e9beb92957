/*
 * Both views act when touches end: the tap count of the first touch picks a handler, and the
 * handler calls the delegate if it still exists. The delegate is held weakly, so a view does not
 * keep it alive, and a tap without one is dropped. Afterwards the touches go on to the base
 * responder, whatever the count was.
 */
#include "widgets/TapViews.h"

namespace nimbra {

// ---- Image view ----

UIImageViewTap::UIImageViewTap(const platform::Rect& frame) : platform::ImageView(frame) {
  setUserInteractionEnabled(true);
}

UIImageViewTap::UIImageViewTap(platform::Image::Ptr image, platform::Image::Ptr highlightedImage)
    : platform::ImageView(std::move(image)) {
  if (highlightedImage) setHighlightedImage(std::move(highlightedImage));
  setUserInteractionEnabled(true);
}

void UIImageViewTap::touchesEnded(const platform::Touches& touches) {
  // The delegate may take this view away; keep it for the call.
  auto keep = weak_from_this().lock();
  if (!touches.empty()) {
    const platform::Touch& touch = touches.front();
    switch (touch.tapCount) {
      // The count grows as each touch of a series ends, so a double tap reports a single tap first
      // and then the double. A delegate that must tell them apart has to delay its single-tap
      // action.
      case 1: handleSingleTap(touch); break;
      case 2: handleDoubleTap(touch); break;
      case 3: handleTripleTap(touch); break;
      default: break;
    }
  }
  platform::Responder::touchesEnded(touches);
}

void UIImageViewTap::handleSingleTap(const platform::Touch& touch) {
  if (auto d = tapDelegate.lock()) d->imageViewSingleTapDetected(*this, touch);
}
void UIImageViewTap::handleDoubleTap(const platform::Touch& touch) {
  if (auto d = tapDelegate.lock()) d->imageViewDoubleTapDetected(*this, touch);
}
void UIImageViewTap::handleTripleTap(const platform::Touch& touch) {
  if (auto d = tapDelegate.lock()) d->imageViewTripleTapDetected(*this, touch);
}

// ---- Plain view ----

UIViewTap::UIViewTap(const platform::Rect& frame) : platform::View(frame) { setUserInteractionEnabled(true); }

void UIViewTap::touchesEnded(const platform::Touches& touches) {
  // Needed up to the last line: the Responder call there still uses this view after the delegate
  // has returned.
  auto keep = weak_from_this().lock();
  if (!touches.empty()) {
    const platform::Touch& touch = touches.front();
    // The background reports single and triple taps only: a double tap on
    // it stays the single tap its first touch already was.
    switch (touch.tapCount) {
      case 1: handleSingleTap(touch); break;
      case 3: handleTripleTap(touch); break;
      default: break;
    }
  }
  platform::Responder::touchesEnded(touches);
}

void UIViewTap::handleSingleTap(const platform::Touch& touch) {
  if (auto d = tapDelegate.lock()) d->viewSingleTapDetected(*this, touch);
}
void UIViewTap::handleDoubleTap(const platform::Touch& touch) {
  if (auto d = tapDelegate.lock()) d->viewDoubleTapDetected(*this, touch);
}
void UIViewTap::handleTripleTap(const platform::Touch& touch) {
  if (auto d = tapDelegate.lock()) d->viewTripleTapDetected(*this, touch);
}

}  // namespace nimbra
