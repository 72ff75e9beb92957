#pragma once
// A view that shows part of a larger content area. The content offset is
// the bounds origin; dragging (touches or a pan) moves it, bounded by the
// content size and inset (bouncing lets a drag go past the edges and
// springs back at the end). Animated changes end when the clock passes
// 0.3 s. Zooming scales the view for zooming within the scale limits.
#include <memory>

#include "platform/base/Subscription.h"
#include "platform/ui/View.h"

namespace platform {

class ScrollView;
class PanGestureRecognizer;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& s) {}
  virtual void scrollViewWillBeginDragging(ScrollView& s) {}
  virtual void scrollViewDidEndDragging(ScrollView& s, bool willDecelerate) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView& s) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& s) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& s) {}
  virtual View::Ptr viewForZooming(ScrollView& s) { return nullptr; }
  virtual void scrollViewWillBeginZooming(ScrollView& s, View* view) {}
  virtual void scrollViewDidZoom(ScrollView& s) {}
  virtual void scrollViewDidEndZooming(ScrollView& s, View* view, double scale) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView& s) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView& s) {}
};

enum class ScrollIndicatorStyle { Default, Black, White };

class ScrollView : public View {
 public:
  static constexpr double kAnimationDuration = 0.3;
  ScrollView();
  explicit ScrollView(const Rect& frame);
  ~ScrollView() override;
  std::string className() const override { return "ScrollView"; }

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  Point contentOffset() const { return bounds().origin; }
  // Any offset is taken as given (bounds are applied only to drags and
  // paging); delegates hear did-scroll when it changes.
  void setContentOffset(Point offset, bool animated = false);
  const EdgeInsets& contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& inset) { contentInset_ = inset; }
  EdgeInsets scrollIndicatorInsets;
  // The offsets a drag may reach without bouncing.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

  bool scrollEnabled = true;
  bool pagingEnabled = false;
  bool bounces = true;
  bool alwaysBounceVertical = false;
  bool alwaysBounceHorizontal = false;
  bool showsHorizontalScrollIndicator = true;
  bool showsVerticalScrollIndicator = true;
  bool scrollsToTop = true;
  bool directionalLockEnabled = false;
  bool delaysContentTouches = true;
  bool canCancelContentTouches = true;
  ScrollIndicatorStyle indicatorStyle = ScrollIndicatorStyle::Default;
  double decelerationRate = 0.998;  // 0.99 is "fast"

  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isTracking() const { return dragging_; }
  // An animated scroll (setContentOffset(…, true)) has yet to land: the
  // content will still move by itself.
  bool isScrollAnimating() const { return animationToken_ != 0 && !decelerating_; }

  // Scrolls the least needed so that `rect` (content coordinates) is visible.
  void scrollRectToVisible(const Rect& rect, bool animated);
  // The status-bar tap.
  void scrollToTop();

  // ---- Zoom ----
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale, bool animated = false);
  double minimumZoomScale = 1;
  double maximumZoomScale = 1;
  bool bouncesZoom = true;
  bool isZooming() const { return zooming_; }
  // Zooms so that `rect` (in the zoomed view's coordinates) fills the view.
  void zoomToRect(const Rect& rect, bool animated);

  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  std::shared_ptr<PanGestureRecognizer> panGestureRecognizer();

  // ---- Dragging, as touches or a pan drive it ----
  void beginDragging();
  // Moves the content by the finger's movement `delta` (window points).
  void dragBy(Point delta);
  // Ends the drag with the finger's velocity (points per second): with a
  // speed it decelerates (did-end-decelerating after the clock passed 0.3
  // s); past the edges it springs back.
  void endDragging(Point velocity);

  void touchesBegan(const Touches& touches) override;
  void touchesMoved(const Touches& touches) override;
  void touchesEnded(const Touches& touches) override;
  void touchesCancelled(const Touches& touches) override;
  void didMoveToSuperview() override;

 protected:
  // Subclasses (tables) react to scrolling.
  virtual void didScroll() {}
  void notifyDidScroll();

 private:
  Point clamped(Point offset) const;
  void applyZoom(double scale);
  Size contentSize_;
  EdgeInsets contentInset_;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool zooming_ = false;
  // The end of an animated zoom (and the offset a zoom to a rectangle
  // settles on) still to come; a newer zoom cancels both.
  uint64_t zoomToken_ = 0, zoomTargetToken_ = 0;
  double zoomScale_ = 1;
  Size unzoomedContentSize_;
  bool touchTracking_ = false;
  Point lastTouch_;
  double lastTouchTime_ = 0;
  Point touchVelocity_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  Subscription panAction_;
  uint64_t animationToken_ = 0;
  Point dragStart_;
};

}  // namespace platform
