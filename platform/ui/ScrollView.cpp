/*
 * Moves the bounds origin over the content for drags, flings, paging, zooms and direct calls.
 * Offset changes go through setContentOffset, which cancels a pending move, changes the bounds and
 * then tells the subclass hook and the delegate. Animated moves do not step: a block queued for
 * kAnimationDuration jumps to the end, or runs at once under Animation::zeroDurationPolicy(). A
 * drag runs beginDragging, dragBy and endDragging in that order, the last two doing nothing unless
 * dragging_ is set. Delayed work holds a weak pointer, so the view must be owned by a shared_ptr.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gestures.h"

namespace platform {

namespace {
// Below this speed (points per second) a released drag just stops.
constexpr double kMinFlingSpeed = 20;
}

ScrollView::ScrollView() : ScrollView(Rect()) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

ScrollView::~ScrollView() {
  // Queued zoom ends need no cancelling here: their blocks find the weak pointer empty and return.
  if (animationToken_) cancelDispatch(animationToken_);
}

void ScrollView::setContentSize(Size size) {
  contentSize_ = size;
  unzoomedContentSize_ = Size(size.width / zoomScale_, size.height / zoomScale_);
}

Point ScrollView::minimumContentOffset() const { return Point(-contentInset_.left, -contentInset_.top); }

Point ScrollView::maximumContentOffset() const {
  // Content 1000 tall with a bottom inset of 49 in a view of 568 stops at 481. Content shorter
  // than the view gives a maximum equal to the minimum, which also keeps the range valid for
  // std::clamp.
  Point lo = minimumContentOffset();
  Size b = bounds().size;
  return Point(std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
               std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height));
}

Point ScrollView::clamped(Point p) const {
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  return Point(std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y));
}

void ScrollView::notifyDidScroll() {
  didScroll();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (animationToken_) {
    cancelDispatch(animationToken_);
    animationToken_ = 0;
  }
  // A scroll asked for during a glide ends the glide (its end was just
  // cancelled with the other pending moves): the content is no longer
  // gliding, and the delegate hears so now, as a pager reads its page when
  // a glide ends. Left set, the flag would outlive every later move.
  if (std::exchange(decelerating_, false)) {
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
  }
  auto apply = [this](Point p) {
    Rect b = bounds();
    if (b.origin == p) return;
    setBounds(Rect(p, b.size));
    setNeedsLayout();
    notifyDidScroll();
  };
  if (!animated || Animation::zeroDurationPolicy()) {
    apply(offset);
    return;
  }
  std::weak_ptr<View> weak = weak_from_this();
  animationToken_ = dispatchAfter(kAnimationDuration, [weak, offset, apply] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self) return;
    // Cleared before the callbacks, so an animated scroll started from one of them keeps its own
    // token.
    self->animationToken_ = 0;
    apply(offset);
    if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
  });
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
  Point off = contentOffset();
  Size b = bounds().size;
  if (r.minX() < off.x) off.x = r.minX();
  else if (r.maxX() > off.x + b.width) off.x = r.maxX() - b.width;
  // With 568 points shown from offset 0, a rect from 700 to 744 gives 744 - 568 = 176. A rect that
  // starts before the visible part lines up its near edge, even if it also runs past the far one.
  if (r.minY() < off.y) off.y = r.minY();
  else if (r.maxY() > off.y + b.height) off.y = r.maxY() - b.height;
  setContentOffset(clamped(off), animated);
}

void ScrollView::scrollToTop() {
  if (!scrollsToTop) return;
  auto d = delegate();
  if (d && !d->scrollViewShouldScrollToTop(*this)) return;
  setContentOffset(Point(contentOffset().x, minimumContentOffset().y), false);
  if (d) d->scrollViewDidScrollToTop(*this);
}

// ---- Zoom ----

void ScrollView::applyZoom(double scale) {
  auto d = delegate();
  View::Ptr v = d ? d->viewForZooming(*this) : nullptr;
  zoomScale_ = scale;
  if (!v) return;
  // base has to be the size before scaling, or scales would compound. Centring on half the scaled
  // size keeps the top left corner at 0, 0: a 200 × 100 view at scale 2 is centred on 200, 100.
  Size base = v->bounds().size;
  v->setTransform(AffineTransform::scale(scale, scale));
  v->setCenter(Point(base.width * scale / 2, base.height * scale / 2));
  contentSize_ = Size(base.width * scale, base.height * scale);
  if (d) d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
  // Limits given the wrong way round still bound the scale.
  double s = std::clamp(scale, std::min(minimumZoomScale, maximumZoomScale), std::max(minimumZoomScale, maximumZoomScale));
  // Read before the loop clears the tokens. zoomScale_ keeps its old value until a zoom lands, so
  // going back to 1 during a zoom from 1 to 2 looks like no change; without this flag zooming_
  // would stay set.
  bool pending = zoomToken_ != 0;
  for (uint64_t* token : {&zoomToken_, &zoomTargetToken_}) {
    if (*token) cancelDispatch(*token);
    *token = 0;
  }
  auto d = delegate();
  View::Ptr v = d ? d->viewForZooming(*this) : nullptr;
  // The new scale changes the content size, so the offset is clamped only after applyZoom;
  // zooming_ drops before the delegate hears of the end.
  auto finish = [this, s, v] {
    applyZoom(s);
    setContentOffset(clamped(contentOffset()), false);
    zooming_ = false;
    if (auto del = delegate()) del->scrollViewDidEndZooming(*this, v.get(), s);
  };
  // A zoom cut short still ends (the delegate was told it began).
  if (s == zoomScale_ && !animated && !pending) {
    zoomScale_ = s;
    return;
  }
  if (d) d->scrollViewWillBeginZooming(*this, v.get());
  zooming_ = true;
  if (!animated || Animation::zeroDurationPolicy()) {
    finish();
    return;
  }
  std::weak_ptr<View> weak = weak_from_this();
  zoomToken_ = dispatchAfter(kAnimationDuration, [weak, finish] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self) return;
    self->zoomToken_ = 0;
    finish();
  });
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
  Size b = bounds().size;
  if (rect.width() <= 0 || rect.height() <= 0 || b.width <= 0 || b.height <= 0) return;
  // The smaller ratio keeps the whole rect in view: 100 × 50 in a 320 × 568 view gives min(3.2,
  // 11.36) = 3.2, before the limits apply.
  double s = std::min(b.width / rect.width(), b.height / rect.height());
  double lo = std::min(minimumZoomScale, maximumZoomScale), hi = std::max(minimumZoomScale, maximumZoomScale);
  s = std::clamp(s, lo, hi);
  Point centre = rect.center();
  auto target = [this, s, centre, b] {
    Point off(centre.x * s - b.width / 2, centre.y * s - b.height / 2);
    setContentOffset(clamped(off), false);
  };
  // This has to run before the target is queued: it cancels zoomTargetToken_, and its finish sets
  // the content size that target clamps against.
  setZoomScale(s, animated);
  if (!animated || Animation::zeroDurationPolicy()) {
    target();
  } else {
    std::weak_ptr<View> weak = weak_from_this();
    zoomTargetToken_ = dispatchAfter(kAnimationDuration, [weak, target] {
      auto self = std::static_pointer_cast<ScrollView>(weak.lock());
      if (!self) return;
      self->zoomTargetToken_ = 0;
      target();
    });
  }
}

// ---- Dragging ----

std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer() {
  // Built once, with the weak pointer as it is at this call, so the view must already be owned by
  // a shared_ptr.
  if (!pan_) {
    pan_ = PanGestureRecognizer::make();
    std::weak_ptr<View> weak = weak_from_this();
    panAction_ = pan_->addTarget([weak](GestureRecognizer& r) {
      auto self = std::static_pointer_cast<ScrollView>(weak.lock());
      if (!self || !self->scrollEnabled) return;
      auto& pan = static_cast<PanGestureRecognizer&>(r);
      Point t = pan.translationInView(nullptr);
      switch (r.state()) {
        case GestureState::Began:
          self->beginDragging();
          self->dragBy(t);
          // Reset after each step so that t is the movement since the last event; dragBy would
          // otherwise apply the same distance again.
          pan.setTranslation(Point(), nullptr);
          break;
        case GestureState::Changed:
          self->dragBy(t);
          pan.setTranslation(Point(), nullptr);
          break;
        case GestureState::Ended:
          self->dragBy(t);
          self->endDragging(pan.velocityInView(nullptr));
          break;
        case GestureState::Cancelled:
          self->endDragging(Point());
          break;
        default:
          break;
      }
    });
    if (auto self = weak_from_this().lock()) addGestureRecognizer(self, pan_);
  }
  return pan_;
}

void ScrollView::didMoveToSuperview() {
  // The constructor would be too early for the recognizer, as weak_from_this() is still empty
  // there.
  if (!pan_ && superview()) panGestureRecognizer();
}

void ScrollView::beginDragging() {
  if (animationToken_) {
    cancelDispatch(animationToken_);
    animationToken_ = 0;
  }
  dragging_ = true;
  // Dropped without a did-end-decelerating; left set, the first dragBy would send one through
  // setContentOffset.
  decelerating_ = false;
  dragStart_ = contentOffset();
  if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragBy(Point delta) {
  if (!dragging_) return;
  Size b = bounds().size;
  bool canX = contentSize_.width + contentInset_.left + contentInset_.right > b.width || alwaysBounceHorizontal;
  bool canY = contentSize_.height + contentInset_.top + contentInset_.bottom > b.height || alwaysBounceVertical;
  Point off = contentOffset();
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  auto axis = [&](double v, double d, double mn, double mx, bool can) {
    if (!can) return v;
    // The finger's movement is subtracted, so dragging down lowers the offset. From 10 with a
    // minimum of 0, a step of 30 would reach -20; half the step is taken instead and the offset
    // becomes -5.
    double next = v - d;
    if (!bounces) return std::clamp(next, mn, mx);
    // Past an edge the content follows the finger at half speed.
    if (next < mn || next > mx) next = v - d / 2;
    return next;
  };
  off.x = axis(off.x, delta.x, lo.x, hi.x, canX);
  off.y = axis(off.y, delta.y, lo.y, hi.y, canY);
  setContentOffset(off, false);
}

void ScrollView::endDragging(Point velocity) {
  if (!dragging_) return;
  dragging_ = false;
  Point off = contentOffset();
  Point target = off;
  double speed = std::hypot(velocity.x, velocity.y);
  if (speed >= kMinFlingSpeed) {
    // The content keeps going the way the finger went.
    double glide = decelerationRate / (1 - decelerationRate) / 1000.0;
    // glide is the sum of a speed that shrinks by decelerationRate each millisecond: 0.998 gives
    // 0.499 s, so 1000 points per second carry the content 499 points. The rate must stay below 1.
    target = Point(off.x - velocity.x * glide, off.y - velocity.y * glide);
  }
  if (pagingEnabled) {
    Size b = bounds().size;
    // At most one page on from the page the drag started on.
    auto page = [](double start, double projected, double size) {
      if (size <= 0) return start;
      // A drag begun at offset 320 with pages of 320 and a projected end of 1500 wants page 5 but
      // is held to page 2, offset 640.
      double here = std::round(start / size);
      double want = std::round(projected / size);
      want = std::clamp(want, here - 1, here + 1);
      return want * size;
    };
    target = Point(page(dragStart_.x, target.x, b.width), page(dragStart_.y, target.y, b.height));
  }
  Point wanted = target;
  target = clamped(wanted);
  bool decelerate = !(target == off);
  if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
  // The delegate may have changed the insets (a refresh control that starts
  // loading keeps itself in view): settle within the new bounds.
  target = clamped(wanted);
  decelerate = !(target == contentOffset());
  if (!decelerate) return;
  decelerating_ = true;
  if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
  std::weak_ptr<View> weak = weak_from_this();
  auto finish = [weak, target] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    // A drag begun or a scroll made in the meantime has cleared decelerating_, and this landing no
    // longer applies.
    if (!self || !self->decelerating_) return;
    self->animationToken_ = 0;
    // Cleared before setContentOffset, which would otherwise send did-end-decelerating itself,
    // ahead of the move and in addition to the one below.
    self->decelerating_ = false;
    self->setContentOffset(target, false);
    if (auto d = self->delegate()) d->scrollViewDidEndDecelerating(*self);
  };
  if (Animation::zeroDurationPolicy()) {
    finish();
  } else {
    animationToken_ = dispatchAfter(kAnimationDuration, finish);
  }
}

void ScrollView::touchesBegan(const Touches& t) { View::touchesBegan(t); }
void ScrollView::touchesMoved(const Touches& t) { View::touchesMoved(t); }
void ScrollView::touchesEnded(const Touches& t) { View::touchesEnded(t); }
void ScrollView::touchesCancelled(const Touches& t) { View::touchesCancelled(t); }

}  // namespace platform
