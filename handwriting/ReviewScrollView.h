#pragma once
// The review's page area: a scroll view whose single zoomed view holds the
// page picture (`BGView`) and over it the page's stroke layer (`review`).
// The content is the page plus 150 points of empty room below it, so that
// the page's bottom can be scrolled above the 150-point writing pad.
//
// Zoom: 0.1 to 3.0 while pinching; a pinch that ends outside 0.5 to 3.5
// is brought back within it in 0.3 s (on the platform clock).
//
// Touches: in the read state (and while region handwriting holds the
// page) the finger scrolls the page; in the editing states it draws on the
// layer and the page stays (`setTouchRouting`).
//
// Dragging past the bottom: a drag that ends with the visible area more
// than 50 points past the end of the content and then decelerates posts
// kDragToBottomNotification (sender: this scroll view) once; the next
// needs a new drag.
//
// Main thread only.
#include <memory>

#include "handwriting/DYLiteView.h"
#include "platform/ui/ScrollView.h"

namespace nimbra::handwriting {

inline constexpr const char* kDragToBottomNotification = "ReviewScrollViewDragToBottom";

class ReviewScrollView : public platform::ScrollView, public platform::ScrollViewDelegate {
 public:
  static constexpr double kRoomBelow = 150;
  static constexpr double kMinZoom = 0.1, kMaxZoom = 3.0;
  static constexpr double kSnapMin = 0.5, kSnapMax = 3.5;
  static constexpr double kPastBottom = 50;

  static std::shared_ptr<ReviewScrollView> initWithFrame(const platform::Rect& frame);
  explicit ReviewScrollView(const platform::Rect& frame);  // use initWithFrame
  std::string className() const override { return "ReviewScrollView"; }

  // The page's stroke layer and the container of the page picture.
  std::shared_ptr<DYLiteView> review;
  std::shared_ptr<platform::View> BGView;
  const std::shared_ptr<platform::View>& zoomView() const { return zoomView_; }

  // The page picture's view (nothing for null): the content becomes its
  // size plus the room below, the page and its layer take its size.
  void setBGView(const std::shared_ptr<platform::View>& page);
  // The page's size (unzoomed).
  platform::Size pageSize() const { return page_; }
  // Brings the layer's text editor into view.
  void scrollToText();
  // Whether the layer takes the finger (and the page stays), and whether
  // the page may scroll at all.
  void setTouchRouting(bool layerTakesTouches, bool scrolls);

  // A pinch to `scale` that ends there (the limits hold while pinching).
  void pinch(double scale);

  // ---- ScrollViewDelegate (its own) ----
  std::shared_ptr<platform::View> viewForZooming(platform::ScrollView& s) override { return zoomView_; }
  void scrollViewDidEndZooming(platform::ScrollView& s, platform::View* view, double scale) override;
  void scrollViewWillBeginDragging(platform::ScrollView& s) override;
  void scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& s) override;

 private:
  void init();
  void layoutPage();
  std::shared_ptr<platform::View> zoomView_;
  platform::Size page_;
  bool isDragging_ = false;
  bool dragToBottom_ = false;
};

}  // namespace nimbra::handwriting
