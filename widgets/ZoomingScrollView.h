#pragma once
// One picture on a black background, fitted to the bounds, zoomable by
// pinching and by a double tap, and closed by a single tap: on a page of
// the paged picture viewer the tap toggles the viewer's controls after
// 0.2 s; elsewhere (the workflow screens lay one over the window) it posts
// "showhandWrittenViewIn" with {"style"} after 0.3 s, unless a double tap
// came meanwhile. Delayed taps do nothing once the page is gone.
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ScrollView.h"
#include "widgets/TapViews.h"

namespace nimbra {

namespace services {
class PicturesViewer;
}

class ZoomingScrollView : public platform::ScrollView,
                          public platform::ScrollViewDelegate,
                          public UIImageViewTapDelegate,
                          public UIViewTapDelegate {
 public:
  using Ptr = std::shared_ptr<ZoomingScrollView>;
  // The index of no page (the largest signed value).
  static constexpr size_t kNotFound = static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max());
  static constexpr double kToggleDelay = 0.2;
  static constexpr double kCloseDelay = 0.3;
  static constexpr double kGrowInSeconds = 0.5;

  static Ptr initWithFrame(const platform::Rect& frame);
  explicit ZoomingScrollView(const platform::Rect& frame);
  std::string className() const override { return "ZoomingScrollView"; }

  // Shows the picture of `index` taken from the viewer; the not-found index
  // empties the page and keeps the index it had.
  void setIndex(size_t index);
  size_t index() const { return index_; }
  void setPicturesVC(std::weak_ptr<services::PicturesViewer> viewer) { picturesVC_ = std::move(viewer); }
  std::shared_ptr<services::PicturesViewer> picturesVC() const { return picturesVC_.lock(); }
  void setStyle(std::optional<std::string> style) { style_ = std::move(style); }
  const std::optional<std::string>& style() const { return style_; }
  int selectIndex() const { return selectIndex_; }

  // Shows the viewer's picture of `index` unless a picture is shown.
  void displayImage();
  // Shows `image` with a grow-in animation and takes `style`, unless a
  // picture is already shown (then neither changes).
  void displayImage(const platform::Image::Ptr& image, const std::string& style);
  void displayImageFailure() {}
  void setMaxMinZoomScalesForCurrentBounds();
  void layoutSubviews() override;
  void shakeToShowOut(const platform::View::Ptr& view);

  void handleSingleTap(platform::Point point);
  void handleDoubleTap(platform::Point point);
  void hiddenZoomView();

  // ---- Delegates of its own views ----
  platform::View::Ptr viewForZooming(platform::ScrollView& s) override;
  void imageViewSingleTapDetected(UIImageViewTap& view, const platform::Touch& touch) override;
  void imageViewDoubleTapDetected(UIImageViewTap& view, const platform::Touch& touch) override;
  void viewSingleTapDetected(UIViewTap& view, const platform::Touch& touch) override;
  void viewDoubleTapDetected(UIViewTap& view, const platform::Touch& touch) override;

  std::shared_ptr<UIViewTap> tapView;
  std::shared_ptr<UIImageViewTap> photoImageView;

 private:
  void setUp();
  void show(const platform::Image::Ptr& image, bool growIn);

  size_t index_ = 0;
  int selectIndex_ = 0;
  std::optional<std::string> style_;
  std::weak_ptr<services::PicturesViewer> picturesVC_;
};

}  // namespace nimbra
