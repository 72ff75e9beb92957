/*
 * Shows a list of photos full screen as the pages of one scroll view. Callers use setPhotoList,
 * setCurrentIndex and show in that order, as the first builds the scroll view the others need.
 * Scrolling runs showPhotos, which fills the pages in view, taking them from reusablePhotoViewSet
 * where it can; the page left behind goes there once the scroll settles. A loaded picture is kept
 * in its PhotoModel, so a later page needs no load. A single tap waits for a possible double tap,
 * then hideMe flies the picture back and has the browser taken down.
 */
#include "microblog/entries/PhotoBrowser.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "widgets/ServerImage.h"

namespace nimbra::microblog {

using platform::Point;
using platform::Rect;
using platform::Size;

// ---------------------------------------------------------------------------
// Decisions

PageSpan pagesInView(double boundsX, double pageWidth, size_t count) {
  if (count == 0 || pageWidth <= 0) return {};
  const int first = static_cast<int>(boundsX / pageWidth);
  // The next page counts as in view even at rest, so it is loaded ahead: with pages 320 wide and
  // five photos, an offset of 320 gives 1 to 2. At 1280 both ends are 4, the last photo.
  const int last = std::min(first + 1, static_cast<int>(count) - 1);
  // Pulled past the left end, -400 / 320 is cut to -1 and raised to 0 here. Past the right end, at
  // 1600, first is 5 and last 4, so the caller's loop does nothing.
  return {std::max(first, 0), last};
}

int settledPage(double offsetX, double pageWidth) {
  return pageWidth > 0 ? static_cast<int>(offsetX / pageWidth) : 0;
}

PhotoFit fitPhoto(Size page, Size image) {
  const double W = page.width, H = page.height;
  double h = 0;
  if (image.width > 0 && image.height > 0) {
    const double r = W / image.width;
    // Scaled down but not up: 640 by 480 on a page 320 wide has r = 0.5 and h = 240, while 200 by
    // 100 keeps h = 100 and the aspect fit centres it in the full width.
    h = r < 1 ? r * image.height : image.height;
  }
  PhotoFit fit;
  if (h < H) {
    // On a page 568 high, h = 240 starts at 164. Without a picture h is 0, a flat line in the
    // middle.
    fit.frame = Rect(0, (H - h) / 2, W, h);
  } else {
    fit.frame = Rect(0, 0, W, h);
    fit.contentHeight = h;
  }
  return fit;
}

// ---------------------------------------------------------------------------
// The page

std::shared_ptr<PhotoView> PhotoView::initWithFrame(const Rect& frame) {
  auto page = std::make_shared<PhotoView>(frame);
  page->setUp();
  return page;
}

PhotoView::PhotoView(const Rect& frame) : ScrollView(frame) {}

void PhotoView::setUp() {
  imageView = std::make_shared<platform::ImageView>(frame());
  imageView->setContentMode(platform::ContentMode::ScaleAspectFit);
  addSubview(imageView);
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
  auto self = std::static_pointer_cast<PhotoView>(shared_from_this());
  setDelegate(self);
  std::weak_ptr<PhotoView> weak = self;
  // The single tap comes first in the list: on the second tap of a double
  // tap it is offered the touch before the double tap recognises.
  singleTap_ = platform::TapGestureRecognizer::make(nullptr, 1);
  doubleTap_ = platform::TapGestureRecognizer::make(nullptr, 2);
  taps_.push_back(singleTap_->addTarget([weak](platform::GestureRecognizer&) {
    auto page = weak.lock();
    // The second tap of a double tap is no single tap.
    if (page && page->doubleTap_->state() != platform::kGestureRecognized) page->singleTap();
  }));
  taps_.push_back(doubleTap_->addTarget([weak](platform::GestureRecognizer& r) {
    // The point is taken in the image view's coordinates, because that is the view being zoomed
    // and zoomToRect reads its rectangle there.
    if (auto page = weak.lock()) page->doubleTap(r.locationInView(page->imageView.get()));
  }));
  for (const auto& r : {singleTap_, doubleTap_}) {
    r->setDelegate(self);
    platform::addGestureRecognizer(self, r);
  }
  // A page takes a drag only where its picture has room to move that way
  // (zoomed in, or taller than the page); any other drag pages the browser.
  panGestureRecognizer()->shouldBegin = [weak](platform::GestureRecognizer& r) {
    auto page = weak.lock();
    if (!page) return false;
    const Point t = static_cast<platform::PanGestureRecognizer&>(r).translationInView(nullptr);
    const Point at = page->contentOffset();
    if (std::abs(t.x) >= std::abs(t.y)) {
      // A drag to the left raises the offset, so it needs room below the maximum; one to the right
      // needs room above the minimum. The half point keeps a rounding remainder from counting as
      // room.
      return t.x < 0 ? at.x < page->maximumContentOffset().x - 0.5 : at.x > page->minimumContentOffset().x + 0.5;
    }
    return page->contentSize().height > page->bounds().height() + 0.5;
  };
}

platform::View::Ptr PhotoView::viewForZooming(platform::ScrollView&) { return imageView; }

void PhotoView::setPhoto(std::shared_ptr<PhotoModel> photo) {
  photo_ = std::move(photo);
  load_.cancel();
  stopWaiting();
  // Pages are reused, so the last photo's zoom must go before adjustFrame, which works out frames
  // for a zoom of 1.
  setZoomScale(1.0);
  if (!photo_) {
    imageView->setImage(nullptr);
    return;
  }
  if (photo_->image) {
    imageView->setImage(photo_->image);
    adjustFrame();
    return;
  }
  if (photo_->imageUrl.empty()) {
    // Nowhere to ask: the default picture, as for one that cannot be had.
    imageView->setImage(platform::Image::named(kDefaultAvatarImage));
    adjustFrame();
    return;
  }
  imageView->setImage(nullptr);
  waiting_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::WhiteLarge);
  waiting_->setCenter(Point(bounds().width() / 2, bounds().height() / 2));
  addSubview(waiting_);
  waiting_->startAnimating();
  // Decoded for the page at full zoom, no larger.
  const double scale = platform::Screen::scale() * kMaximumZoom;
  Size fit(std::ceil(bounds().width() * scale), std::ceil(bounds().height() * scale));
  if (fit.width <= 0 || fit.height <= 0) fit = Size();
  const ServerImageAddress address = serverImageAddress(photo_->imageUrl);
  std::weak_ptr<PhotoView> weak = std::static_pointer_cast<PhotoView>(shared_from_this());
  // The answer may come inside load or after this call has returned, so the flag is shared with
  // the callback. It spares a second adjustFrame, which would start the growth again on a first
  // show.
  auto answered = std::make_shared<bool>(false);
  auto photoAsked = photo_;
  load_ = ServerImageManager::shared().load(address.request, address.cacheKey, fit,
                                            [weak, photoAsked, answered](const platform::Image::Ptr& image) {
                                              *answered = true;
                                              auto page = weak.lock();
                                              // The page may show another photo by now. showLoaded
                                              // writes into photo_, so a late answer would give
                                              // that photo the wrong picture.
                                              if (!page || page->photo_ != photoAsked) return;
                                              page->showLoaded(image);
                                            });
  // No answer at once: fitted to nothing for now, and again when it comes.
  if (!*answered) adjustFrame();
}

void PhotoView::showLoaded(const platform::Image::Ptr& image) {
  stopWaiting();
  if (image) {
    photo_->image = image;
    imageView->setImage(image);
  } else {
    // Not kept: a later visit asks again.
    imageView->setImage(platform::Image::named(kDefaultAvatarImage));
  }
  adjustFrame();
}

void PhotoView::stopWaiting() {
  if (!waiting_) return;
  waiting_->stopAnimating();
  waiting_->removeFromSuperview();
  waiting_.reset();
}

void PhotoView::adjustFrame() {
  const auto& image = imageView->image();
  const PhotoFit fit = fitPhoto(bounds().size, image ? image->size() : Size());
  setContentSize(Size(bounds().width(), fit.contentHeight.value_or(bounds().height())));
  // While firstShow is set, each call starts again from srcFrame, so a picture that arrives late
  // also grows from its thumbnail.
  if (photo_ && photo_->firstShow) {
    imageView->setFrame(photo_->srcFrame);
    const Rect to = fit.frame;
    auto view = imageView;
    platform::Animation::animate(kGrowSeconds, 0, platform::AnimationCurve::EaseInOut, [view, to] { view->setFrame(to); },
                                 nullptr, {view});
  } else {
    imageView->setFrame(fit.frame);
  }
  minimumZoomScale = 1.0;
  maximumZoomScale = kMaximumZoom;
}

void PhotoView::doubleTap(Point point) {
  // Stops the hideMe that the first tap of the pair has already scheduled.
  isDoubleTap = true;
  if (zoomScale() >= maximumZoomScale) setZoomScale(1.0, true);
  else zoomToRect(Rect(point.x, point.y, 1, 1), true);
}

void PhotoView::singleTap() {
  // Clears the mark of an earlier double tap, or hideMe would return at once. A double tap within
  // kTapWait sets it again.
  isDoubleTap = false;
  std::weak_ptr<PhotoView> weak = std::static_pointer_cast<PhotoView>(shared_from_this());
  platform::dispatchAfter(kTapWait, [weak] {
    if (auto page = weak.lock()) page->hideMe();
  });
}

void PhotoView::hideMe() {
  if (isDoubleTap) return;
  std::weak_ptr<PhotoView> weak = std::static_pointer_cast<PhotoView>(shared_from_this());
  const Rect back = photo_ ? photo_->srcFrame : Rect();
  auto view = imageView;
  // The browser hears of the tap inside the animation, so its background clears along with the
  // flight, and of the end in the completion, when the view can be removed.
  platform::Animation::animate(
      kFlyBackSeconds, 0, platform::AnimationCurve::EaseInOut,
      [weak, view, back] {
        view->setFrame(back);
        auto page = weak.lock();
        if (auto d = page ? page->photoDelegate_.lock() : nullptr) d->photoViewSingleTap(*page);
      },
      [weak](bool) {
        auto page = weak.lock();
        if (auto d = page ? page->photoDelegate_.lock() : nullptr) d->photoViewZoomOut(*page);
      },
      {view});
}

// ---------------------------------------------------------------------------
// The browser

std::shared_ptr<PhotoBowserViewController> PhotoBowserViewController::create() {
  return std::make_shared<PhotoBowserViewController>();
}

void PhotoBowserViewController::buildView() {
  auto& app = platform::Application::shared();
  // Read before the bar is hidden, as photoViewSingleTap restores this value. setPhotoList calls
  // buildView only while there is no scroll view; a second run would read the hidden state.
  parentStatusBarHidden = app.isStatusBarHidden();
  app.setStatusBarHidden(true, true);
  scroll = std::make_shared<platform::ScrollView>(platform::Screen::bounds());
  scroll->setBackgroundColor(platform::Color::black());
  scroll->showsHorizontalScrollIndicator = false;
  scroll->showsVerticalScrollIndicator = false;
  scroll->pagingEnabled = true;
  scroll->setDelegate(std::static_pointer_cast<PhotoBowserViewController>(shared_from_this()));
  setView(scroll);
}

void PhotoBowserViewController::setPhotoList(std::vector<std::shared_ptr<PhotoModel>> photos) {
  photoList_ = std::move(photos);
  // Nulls go first, so indexes count the photos left: from a, null, b, the photo b is page 1. A
  // list left empty builds no view, and show then does nothing.
  std::erase(photoList_, nullptr);
  if (photoList_.empty()) return;
  if (!scroll) buildView();
  const Rect b = scroll->bounds();
  scroll->setContentSize(Size(static_cast<double>(photoList_.size()) * b.width(), b.height()));
  for (const auto& [index, page] : visiblePhotoViewDict) page->removeFromSuperview();
  reusablePhotoViewSet.clear();
  visiblePhotoViewDict.clear();
}

void PhotoBowserViewController::setCurrentIndex(int64_t index) {
  currentIndex_ = index;
  if (scroll) scroll->setContentOffset(Point(static_cast<double>(index) * scroll->bounds().width(), 0), false);
}

void PhotoBowserViewController::show() {
  if (photoList_.empty() || !scroll) return;
  auto window = platform::Window::keyWindow();
  if (!window) return;
  window->addSubview(scroll);
  // The pages know the browser weakly, so it is the root, as its parent, that keeps it alive while
  // it is on screen.
  if (auto root = window->rootViewController())
    root->addChildViewController(std::static_pointer_cast<platform::ViewController>(shared_from_this()));
  showPhotos();
}

void PhotoBowserViewController::showPhotos() {
  if (!scroll) return;
  const Rect b = scroll->bounds();
  const PageSpan span = pagesInView(b.minX(), b.width(), photoList_.size());
  for (int index = span.first; index <= span.last; ++index) {
    // A page already up is left alone: another setPhoto would reset its zoom and cancel its load.
    if (visiblePhotoViewDict.count(index)) continue;
    std::shared_ptr<PhotoView> page;
    if (!reusablePhotoViewSet.empty()) {
      page = *reusablePhotoViewSet.begin();
      reusablePhotoViewSet.erase(reusablePhotoViewSet.begin());
    } else {
      page = PhotoView::initWithFrame(Rect());
      page->setPhotoDelegate(std::static_pointer_cast<PhotoBowserViewController>(shared_from_this()));
      ++pagesMade_;
    }
    // The frame comes before the photo, as setPhoto takes the spinner's place, the decode size and
    // the fit from the page's bounds.
    page->setFrame(Rect(index * b.width(), 0, b.width(), b.height()));
    page->setPhoto(photoList_[static_cast<size_t>(index)]);
    scroll->addSubview(page);
    visiblePhotoViewDict[index] = page;
  }
}

void PhotoBowserViewController::scrollViewDidScroll(platform::ScrollView&) { showPhotos(); }

void PhotoBowserViewController::scrollViewDidEndDecelerating(platform::ScrollView& s) {
  const int settled = settledPage(s.contentOffset().x, s.bounds().width());
  if (settled == currentIndex_) return;
  // The page left behind is the one recycled. Going back from 3 to 2 that is page 3, and the next
  // scroll event fills its place again from the set.
  if (auto it = visiblePhotoViewDict.find(currentIndex_); it != visiblePhotoViewDict.end()) {
    auto page = it->second;
    visiblePhotoViewDict.erase(it);
    page->removeFromSuperview();
    reusablePhotoViewSet.insert(page);
  }
  currentIndex_ = settled;
}

void PhotoBowserViewController::photoViewSingleTap(PhotoView&) {
  platform::Application::shared().setStatusBarHidden(parentStatusBarHidden, true);
  if (scroll) scroll->setBackgroundColor(platform::Color::clear());
}

void PhotoBowserViewController::photoViewZoomOut(PhotoView&) {
  if (scroll) scroll->removeFromSuperview();
  if (parentViewController()) {
    willMoveToParentViewController(nullptr);
    removeFromParentViewController();
  }
}

}  // namespace nimbra::microblog
