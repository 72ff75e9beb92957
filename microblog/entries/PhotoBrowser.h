#pragma once
// The pictures of one micro-blog entry, full screen on black, one a page,
// paged sideways, each page zoomable from 1 to 2. The screens that show an
// entry's pictures open it on a tapped thumbnail: setPhotoList(),
// setCurrentIndex(), show(). The browser lies over everything on the key
// window with the status bar hidden; each picture grows out of its
// thumbnail, a double tap zooms in and out around the tapped point, and a
// single tap flies the picture back to the thumbnail (0.2 s to tell it
// from a double tap, then 1.0 s) and closes the browser, the status bar as
// it was before.
//
// At most the current page and its right neighbour are placed per scroll
// position; pages are recycled through a reuse set. Which pages, where a
// page settles and how a picture is fitted are functions below, tested
// without a window.
//
// Pictures load through the server-picture facility (widgets/ServerImage),
// decoded off the main thread at most to the size a page shows at full
// zoom, each load ending with its page or the page's next photo. A picture
// that arrives after its page was placed is fitted then (it would stay a
// zero-high strip otherwise). An empty list shows nothing.
//
// Main thread only; time on platform::Clock.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "microblog/models/Records.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class ActivityIndicator;
class ImageView;
}  // namespace platform

namespace nimbra::microblog {

// ---- Decisions, without views ----

// The pages to place for a scroll position: from the page under the left
// edge to its right neighbour, within the list. Empty for an empty list.
struct PageSpan {
  int first = 0;
  int last = -1;  // last < first: none
};
PageSpan pagesInView(double boundsX, double pageWidth, size_t count);

// The page a scroll settles on.
int settledPage(double offsetX, double pageWidth);

// Where a picture of `image` goes on a page of `page`: scaled down to the
// page's width when wider, else at its own height; centred vertically when
// shorter than the page, else at the top with the page scrolling
// (contentHeight set). A picture of no size is a zero-high strip.
struct PhotoFit {
  platform::Rect frame;
  std::optional<double> contentHeight;
};
PhotoFit fitPhoto(platform::Size page, platform::Size image);

// ---- The page ----

class PhotoView;

class PhotoViewDelegate {
 public:
  virtual ~PhotoViewDelegate() = default;
  // Inside the fly-back: the browser fades out.
  virtual void photoViewSingleTap(PhotoView& page) = 0;
  // When it has landed: the browser goes.
  virtual void photoViewZoomOut(PhotoView& page) = 0;
};

class PhotoView : public platform::ScrollView,
                  public platform::ScrollViewDelegate,
                  public platform::GestureRecognizerDelegate {
 public:
  static constexpr double kGrowSeconds = 0.3;
  static constexpr double kTapWait = 0.2;
  static constexpr double kFlyBackSeconds = 1.0;
  static constexpr double kMaximumZoom = 2.0;

  static std::shared_ptr<PhotoView> initWithFrame(const platform::Rect& frame);
  explicit PhotoView(const platform::Rect& frame);
  std::string className() const override { return "PhotoView"; }

  // Shows `photo`: its picture when it has one, else loads it (a waiting
  // indicator meanwhile) and keeps it in the photo when it comes.
  void setPhoto(std::shared_ptr<PhotoModel> photo);
  const std::shared_ptr<PhotoModel>& photo() const { return photo_; }
  void setPhotoDelegate(std::weak_ptr<PhotoViewDelegate> d) { photoDelegate_ = std::move(d); }

  // Fits the picture shown (fitPhoto), growing it out of the thumbnail on
  // the photo's first show; zoom 1 to 2.
  void adjustFrame();
  // A double tap at `point` (in the picture's coordinates): back to 1 when
  // at 2, else in to 2 around it.
  void doubleTap(platform::Point point);
  // A single tap: closes after kTapWait unless a double tap comes.
  void singleTap();
  void hideMe();

  std::shared_ptr<platform::ImageView> imageView;
  bool isDoubleTap = false;
  // Whether its picture is still on its way (the waiting indicator shows).
  bool isLoading() const { return waiting_ != nullptr; }

  platform::View::Ptr viewForZooming(platform::ScrollView& s) override;
  bool shouldRecognizeSimultaneously(platform::GestureRecognizer&, platform::GestureRecognizer&) override {
    return true;
  }

 private:
  void setUp();
  void showLoaded(const platform::Image::Ptr& image);
  void stopWaiting();

  std::shared_ptr<PhotoModel> photo_;
  std::weak_ptr<PhotoViewDelegate> photoDelegate_;
  std::shared_ptr<platform::TapGestureRecognizer> singleTap_, doubleTap_;
  std::vector<platform::Subscription> taps_;
  platform::Subscription load_;
  std::shared_ptr<platform::ActivityIndicator> waiting_;
};

// ---- The browser ----

class PhotoBowserViewController : public platform::ViewController,
                                  public platform::ScrollViewDelegate,
                                  public PhotoViewDelegate {
 public:
  static std::shared_ptr<PhotoBowserViewController> create();
  std::string className() const override { return "PhotoBowserViewController"; }

  // The pictures, in page order; builds the view (hiding the status bar,
  // as it was noted) when the list holds any.
  void setPhotoList(std::vector<std::shared_ptr<PhotoModel>> photos);
  const std::vector<std::shared_ptr<PhotoModel>>& photoList() const { return photoList_; }
  // Scrolls to the page of `index` (from 0) without animation.
  void setCurrentIndex(int64_t index);
  int64_t currentIndex() const { return currentIndex_; }
  // Over the key window (and a child of its root controller); nothing for
  // an empty list.
  void show();

  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& s) override;
  void photoViewSingleTap(PhotoView& page) override;
  void photoViewZoomOut(PhotoView& page) override;

  std::shared_ptr<platform::ScrollView> scroll;
  bool parentStatusBarHidden = false;
  std::set<std::shared_ptr<PhotoView>> reusablePhotoViewSet;
  std::map<int64_t, std::shared_ptr<PhotoView>> visiblePhotoViewDict;
  // Pages made so far (the rest were reused).
  int pagesMade() const { return pagesMade_; }

 private:
  void buildView();
  void showPhotos();

  std::vector<std::shared_ptr<PhotoModel>> photoList_;
  int64_t currentIndex_ = 0;
  int pagesMade_ = 0;
};

}  // namespace nimbra::microblog
