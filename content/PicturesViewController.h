#pragma once
// Pictures full screen, one per page: a horizontal paging strip of zoomable
// pages (a black gap of 20 points between neighbours), a title bar with
// "Back" and the counter "n/m", and bars that fade out and in on a single
// tap. The chat conversation and the micro-blog editor push it on their
// navigation controllers.
//
// At most three pictures stay decoded: the page shown and its two
// neighbours, which are loaded ahead; pictures two or more pages away are
// released. Pages are recycled, so only the pages the strip shows exist.
//
// Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "platform/ui/Photo.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"
#include "widgets/ZoomingScrollView.h"

namespace nimbra {

class PicturesViewController : public platform::ViewController,
                               public services::PicturesViewer,
                               public platform::PhotoDelegate,
                               public platform::ScrollViewDelegate,
                               public NavigationBarViewDelegate {
 public:
  using Ptr = std::shared_ptr<PicturesViewController>;
  // Space on each side of a picture.
  static constexpr double kPadding = 10;
  static constexpr double kControlsFade = 0.35;

  // The viewer of `photos` (copied), opened on page `index`.
  static Ptr initWithPhotos(std::vector<platform::Photo::Ptr> photos, size_t index);
  PicturesViewController(std::vector<platform::Photo::Ptr> photos, size_t index);
  std::string className() const override { return "PicturesViewController"; }

  // Set by the micro-blog editor before the view loads: the bar then sits
  // under a coloured status strip.
  bool isFormWeiBoView() const { return isFormWeiBoView_; }
  void setIsFormWeiBoView(bool on) { isFormWeiBoView_ = on; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- The pages ask ----
  // The picture of page `index` when it is in memory; otherwise its load
  // starts (the viewer hears its end) and null comes back.
  std::shared_ptr<platform::Image> imageAtIndex(size_t index) override;
  // The opposite of the status bar's current state.
  void toggleControls() override;
  void setControlsHidden(bool hidden);

  // ---- Photo records ----
  void photoDidFinishLoading(platform::Photo& photo) override;
  void photoDidFailToLoad(platform::Photo& photo) override;

  // ---- Title bar ----
  void clickBackt() override;
  void clickSelect() override {}
  void changeSelectViewColorHighLight() override {}
  void changeSelectViewColorNomal() override {}

  // ---- Paging strip ----
  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& s) override;
  void scrollViewWillBeginDragging(platform::ScrollView& s) override {}

  // ---- Rotation (the host calls these around a turn of the device, with
  // the screen already at its new size by the second) ----
  bool shouldAutorotate() const { return true; }
  void willRotate(double duration);
  void willAnimateRotation(double duration);
  void didRotate();

  // ---- State (hosts and tests read it) ----
  const std::vector<platform::Photo::Ptr>& photos() const { return photos_; }
  size_t currentPageIndex() const { return currentPageIndex_; }
  const std::vector<ZoomingScrollView::Ptr>& visiblePages() const { return visiblePages_; }
  const std::vector<ZoomingScrollView::Ptr>& recycledPages() const { return recycledPages_; }
  // The visible page showing `index`, or null.
  ZoomingScrollView::Ptr pageDisplayedAtIndex(size_t index) const;
  std::shared_ptr<platform::ScrollView> pagingScrollView;
  std::shared_ptr<NavigationBarView> navView;
  platform::View::Ptr statusView;  // null unless opened from the micro-blog editor

 private:
  platform::Rect frameForPagingScrollView() const;
  platform::Rect frameForPageAtIndex(size_t index) const;
  platform::Size contentSizeForPagingScrollView() const;
  platform::Point contentOffsetForPageAtIndex(size_t index) const;
  void performLayout();
  void tilePages();
  void updateNavigation();
  void didStartViewingPageAtIndex(size_t index);
  void configurePage(const ZoomingScrollView::Ptr& page, size_t index);
  std::shared_ptr<services::PicturesViewer> asViewer();
  std::shared_ptr<platform::PhotoDelegate> asPhotoDelegate();

  std::vector<platform::Photo::Ptr> photos_;
  std::vector<ZoomingScrollView::Ptr> visiblePages_, recycledPages_;
  size_t currentPageIndex_;
  size_t pageIndexBeforeRotation_ = 0;
  bool performingLayout_ = false;
  bool rotating_ = false;
  bool isFormWeiBoView_ = false;
};

}  // namespace nimbra
