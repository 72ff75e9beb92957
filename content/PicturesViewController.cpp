/*
 * Shows a list of photos as a sideways paging strip that holds views only for the pages in sight.
 * Scrolling drives it: the strip's offset decides which pages are laid out and which index is
 * current, and a change of index frees distant photos and loads the neighbours. Loading runs in
 * the background and comes back through the photo callbacks, which look up the page on show for
 * that photo. Layout and rotation move the strip too, so flags keep those movements from being
 * taken for the user's scrolling.
 */
#include "content/PicturesViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Point;
using platform::Rect;
using platform::Size;

PicturesViewController::Ptr PicturesViewController::initWithPhotos(std::vector<platform::Photo::Ptr> photos,
                                                                   size_t index) {
  // The controller has to be owned by a shared_ptr, because the delegate pointers it hands out
  // come from shared_from_this; for the same reason none can be made in the constructor.
  return std::make_shared<PicturesViewController>(std::move(photos), index);
}

PicturesViewController::PicturesViewController(std::vector<platform::Photo::Ptr> photos, size_t index)
    : photos_(std::move(photos)), currentPageIndex_(index) {
  wantsFullScreenLayout = true;
  hidesBottomBarWhenPushed = true;
  // An index past the end opens on the last picture.
  if (!photos_.empty()) currentPageIndex_ = std::min(currentPageIndex_, photos_.size() - 1);
  else currentPageIndex_ = 0;
}

std::shared_ptr<services::PicturesViewer> PicturesViewController::asViewer() {
  auto self = shared_from_this();
  // The aliasing constructor gives a pointer to the base part that shares the controller's
  // ownership, so whoever holds it keeps the whole controller alive.
  return std::shared_ptr<services::PicturesViewer>(self, static_cast<services::PicturesViewer*>(this));
}

std::shared_ptr<platform::PhotoDelegate> PicturesViewController::asPhotoDelegate() {
  auto self = shared_from_this();
  return std::shared_ptr<platform::PhotoDelegate>(self, static_cast<platform::PhotoDelegate*>(this));
}

// ---- Geometry ---------------------------------------------------------------

Rect PicturesViewController::frameForPagingScrollView() const {
  Rect b = const_cast<PicturesViewController*>(this)->view()->bounds();
  // The strip reaches kPadding past the view on both sides, which leaves a gap of twice that
  // between pictures, seen only while scrolling. If kPadding were 10 and the view 320 wide, the
  // strip would start at -10 and be 340 wide.
  return Rect(b.x() - kPadding, b.y(), b.width() + 2 * kPadding, b.height());
}

Rect PicturesViewController::frameForPageAtIndex(size_t index) const {
  Rect b = pagingScrollView->bounds();
  // Strides by the strip's width and insets by the padding. With the same numbers page 1 starts at
  // 350 and is 320 wide; at offset 340 it appears at 10 in the strip, which is 0 in the view.
  return Rect(static_cast<double>(index) * b.width() + kPadding, 0, b.width() - 2 * kPadding, b.height());
}

Size PicturesViewController::contentSizeForPagingScrollView() const {
  Rect b = pagingScrollView->bounds();
  return Size(b.width() * static_cast<double>(photos_.size()), b.height());
}

Point PicturesViewController::contentOffsetForPageAtIndex(size_t index) const {
  return Point(static_cast<double>(index) * pagingScrollView->bounds().width(), 0);
}

// ---- Screen -----------------------------------------------------------------

void PicturesViewController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(platform::Color::black());
  root->setClipsToBounds(true);

  pagingScrollView = std::make_shared<platform::ScrollView>(frameForPagingScrollView());
  pagingScrollView->setAutoresizingMask(platform::Autoresizing::FlexibleWidth |
                                        platform::Autoresizing::FlexibleHeight);
  pagingScrollView->pagingEnabled = true;
  pagingScrollView->setDelegate(
      std::shared_ptr<platform::ScrollViewDelegate>(shared_from_this(), static_cast<platform::ScrollViewDelegate*>(this)));
  pagingScrollView->showsHorizontalScrollIndicator = false;
  pagingScrollView->showsVerticalScrollIndicator = false;
  pagingScrollView->setBackgroundColor(platform::Color::black());
  // Sizes and offsets are computed from the strip's bounds, so the strip must exist with its frame
  // first. The offset follows the content size, and tilePages comes last because it reads the
  // offset to choose the pages.
  pagingScrollView->setContentSize(contentSizeForPagingScrollView());
  root->addSubview(pagingScrollView);
  pagingScrollView->setContentOffset(contentOffsetForPageAtIndex(currentPageIndex_));

  tilePages();

  const double w = root->bounds().width();
  navView = std::make_shared<NavigationBarView>(Rect(0, 0, w, 44));
  navView->delegate =
      std::shared_ptr<NavigationBarViewDelegate>(shared_from_this(), static_cast<NavigationBarViewDelegate*>(this));
  navView->backLabel->setText(platform::localizedString("Back"));
  navView->selectView->setHidden(true);
  navView->titleLabel->setFrame(Rect(47, 0, w - 94, 44));
  navView->titleLabel->setAutoresizingMask(platform::Autoresizing::FlexibleWidth);
  navView->setAutoresizingMask(platform::Autoresizing::FlexibleWidth);
  // The flag is read only here, so it must be set before the view loads. The bar moves down 20
  // points, and the strip at -20 in the bar's own coordinates fills the space above it.
  if (platform::Screen::systemMajorVersion() >= 7 && isFormWeiBoView_) {
    navView->setFrame(Rect(0, 20, w, 44));
    statusView = std::make_shared<platform::View>(Rect(0, -20, w, 20));
    statusView->setBackgroundColor(platform::Color::rgb255(1, 122, 253));
    statusView->setAutoresizingMask(platform::Autoresizing::FlexibleWidth);
    navView->addSubview(statusView);
  }
  root->addSubview(navView);
}

void PicturesViewController::viewWillAppear(bool) {
  performLayout();
  updateNavigation();
  // Opening a photo changes no index by scrolling, so the neighbours are requested here.
  didStartViewingPageAtIndex(currentPageIndex_);
}

void PicturesViewController::performLayout() {
  if (!pagingScrollView) return;
  // Changing the frame, content size or offset can report scrolling; the flag makes
  // scrollViewDidScroll ignore that, so a half-finished layout cannot pick another page.
  performingLayout_ = true;
  const size_t index = currentPageIndex_;
  pagingScrollView->setFrame(frameForPagingScrollView());
  pagingScrollView->setContentSize(contentSizeForPagingScrollView());
  for (const auto& page : visiblePages_) {
    page->setFrame(frameForPageAtIndex(page->index()));
    // The zoom limits depend on the page's bounds, so the new frame has to be set before them.
    page->setMaxMinZoomScalesForCurrentBounds();
  }
  pagingScrollView->setContentOffset(contentOffsetForPageAtIndex(index));
  currentPageIndex_ = index;
  performingLayout_ = false;
}

void PicturesViewController::updateNavigation() {
  if (!navView) return;
  char text[48] = "";
  if (!photos_.empty())
    std::snprintf(text, sizeof text, "%i/%i", static_cast<int>(currentPageIndex_ + 1), static_cast<int>(photos_.size()));
  navView->titleLabel->setText(text);
}

// ---- Pages ------------------------------------------------------------------

ZoomingScrollView::Ptr PicturesViewController::pageDisplayedAtIndex(size_t index) const {
  for (const auto& page : visiblePages_)
    if (page->index() == index) return page;
  return nullptr;
}

void PicturesViewController::configurePage(const ZoomingScrollView::Ptr& page, size_t index) {
  page->setFrame(frameForPageAtIndex(index));
  page->setIndex(index);
}

// Brings the page views in line with the strip's offset: pages out of range go to the recycle
// list, and missing ones are taken from there or made. Calling it again at the same offset changes
// nothing.
void PicturesViewController::tilePages() {
  if (!pagingScrollView || photos_.empty()) return;
  const Rect visible = pagingScrollView->bounds();
  const double width = visible.width();
  if (width <= 0) return;
  const long count = static_cast<long>(photos_.size());
  // The bounds' origin is the scroll offset. A page counts from the moment its picture, not its
  // padding, enters the view. With a padding of 10 and a width of 340, offset 340 gives first and
  // last 1 (360/340 and 659/340), while offset 400 gives 1 and 2 (420/340 and 719/340).
  long first = static_cast<long>(std::floor((visible.minX() + 2 * kPadding) / width));
  long last = static_cast<long>(std::floor((visible.maxX() - 2 * kPadding - 1) / width));
  // Pulling the strip past either end gives indexes outside the list, even negative ones, hence
  // the signed type and the clamp.
  first = std::clamp(first, 0L, count - 1);
  last = std::clamp(last, 0L, count - 1);

  // Pages that left the strip are kept for reuse, emptied.
  std::vector<ZoomingScrollView::Ptr> kept;
  for (const auto& page : visiblePages_) {
    const long index = static_cast<long>(page->index());
    if (index < first || index > last) {
      recycledPages_.push_back(page);
      page->setIndex(ZoomingScrollView::kNotFound);
      page->removeFromSuperview();
    } else {
      kept.push_back(page);
    }
  }
  visiblePages_ = std::move(kept);

  for (long index = first; index <= last; ++index) {
    if (pageDisplayedAtIndex(static_cast<size_t>(index))) continue;
    ZoomingScrollView::Ptr page;
    if (!recycledPages_.empty()) {
      page = recycledPages_.back();
      recycledPages_.pop_back();
    } else {
      // Only a new page gets the viewer and the drag rule; a recycled one still has both.
      page = ZoomingScrollView::initWithFrame(frameForPageAtIndex(static_cast<size_t>(index)));
      page->setPicturesVC(asViewer());
      // A page at rest leaves sideways drags to the strip, so the pictures
      // page; a zoomed picture that is wider than its page moves inside it.
      std::weak_ptr<platform::View> weakPage = page;
      // The page owns the recogniser and so this closure; a strong pointer to the page would make
      // a cycle that never frees it.
      page->panGestureRecognizer()->shouldBegin = [weakPage](platform::GestureRecognizer& r) {
        auto self = std::static_pointer_cast<ZoomingScrollView>(weakPage.lock());
        if (!self) return false;
        Point t = static_cast<platform::PanGestureRecognizer&>(r).translationInView(nullptr);
        const Size content = self->contentSize();
        const Size room = self->bounds().size;
        // An exact diagonal counts as sideways. The half point absorbs rounding: content 320 wide
        // in a page of 320 leaves the drag to the strip, content 640 wide takes it.
        if (std::abs(t.x) >= std::abs(t.y)) return content.width > room.width + 0.5;
        return content.height > room.height + 0.5;
      };
    }
    // New and reused pages both pass here, which moves a reused one from its old place.
    configurePage(page, static_cast<size_t>(index));
    visiblePages_.push_back(page);
    pagingScrollView->addSubview(page);
  }
}

// Keeps at most the current photo and its two neighbours in memory. At index 5 of 10 it releases 0
// to 3 and 7 to 9 and requests 4 and 6 if they have no image yet. The current photo is not
// requested here but by imageAtIndex.
void PicturesViewController::didStartViewingPageAtIndex(size_t index) {
  const size_t count = photos_.size();
  if (index >= count) return;
  auto delegate = asPhotoDelegate();
  auto preload = [&](size_t i) {
    if (!photos_[i]->underlyingImage()) photos_[i]->obtainImageInBackgroundAndNotify(delegate);
  };
  if (index > 0) {
    // Written as i + 1 < index because index - 1 is unsigned and would wrap at 0.
    for (size_t i = 0; i + 1 < index; ++i) photos_[i]->releasePhoto();
    preload(index - 1);
  }
  if (index + 1 < count) {
    for (size_t i = index + 2; i < count; ++i) photos_[i]->releasePhoto();
    preload(index + 1);
  }
}

std::shared_ptr<platform::Image> PicturesViewController::imageAtIndex(size_t index) {
  if (photos_.empty() || index >= photos_.size()) return nullptr;
  const auto& photo = photos_[index];
  if (auto image = photo->underlyingImage()) return image;
  // nullptr here means "not yet": the image arrives later through photoDidFinishLoading, or the
  // failure through photoDidFailToLoad.
  photo->obtainImageInBackgroundAndNotify(asPhotoDelegate());
  return nullptr;
}

void PicturesViewController::photoDidFinishLoading(platform::Photo& photo) {
  for (size_t i = 0; i < photos_.size(); ++i) {
    // Photos are matched by identity, since the callback brings the object and not its index.
    if (photos_[i].get() != &photo) continue;
    // A picture whose page is off screen waits in memory for its page.
    if (auto page = pageDisplayedAtIndex(i)) page->displayImage();
    return;
  }
}

void PicturesViewController::photoDidFailToLoad(platform::Photo& photo) {
  for (size_t i = 0; i < photos_.size(); ++i) {
    if (photos_[i].get() != &photo) continue;
    if (auto page = pageDisplayedAtIndex(i)) page->displayImageFailure();
    return;
  }
}

// ---- Controls ---------------------------------------------------------------

void PicturesViewController::toggleControls() {
  // The status bar's state serves as the record of whether the controls are hidden; the controller
  // has no flag of its own for it.
  setControlsHidden(!platform::Application::shared().isStatusBarHidden());
}

void PicturesViewController::setControlsHidden(bool hidden) {
  platform::Application::shared().setStatusBarHidden(hidden, true);
  const double alpha = hidden ? 0 : 1;
  auto status = statusView;
  auto bar = navView;
  // The closure holds its own shared pointers, so the views last as long as the animation does.
  platform::Animation::animate(kControlsFade, [status, bar, alpha] {
    if (status) status->setAlpha(alpha);
    if (bar) bar->setAlpha(alpha);
  });
}

void PicturesViewController::clickBackt() {
  if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped viewer itself
}

// ---- Strip ------------------------------------------------------------------

void PicturesViewController::scrollViewDidScroll(platform::ScrollView& s) {
  // Movements made by layout or rotation must not change the index, which those steps save and put
  // back.
  if (&s != pagingScrollView.get() || performingLayout_ || rotating_ || photos_.empty()) return;
  tilePages();
  const double width = pagingScrollView->bounds().width();
  if (width <= 0) return;
  // The page under the strip's middle is current, so the index turns halfway: at width 340, offset
  // 160 puts the middle at 330 and gives 0, offset 180 puts it at 350 and gives 1.
  long index = static_cast<long>(std::floor(pagingScrollView->bounds().midX() / width));
  index = std::clamp(index, 0L, static_cast<long>(photos_.size()) - 1);
  const size_t previous = currentPageIndex_;
  currentPageIndex_ = static_cast<size_t>(index);
  // Scroll events come many times per drag; releasing and preloading run only when the index
  // really changes.
  if (currentPageIndex_ != previous) didStartViewingPageAtIndex(currentPageIndex_);
}

void PicturesViewController::scrollViewDidEndDecelerating(platform::ScrollView& s) {
  // The title's count waits until the strip has come to rest, although the index already changes
  // during the scroll.
  if (&s == pagingScrollView.get()) updateNavigation();
}

// ---- Rotation ---------------------------------------------------------------

void PicturesViewController::willRotate(double) {
  // The index is saved before the bounds change, as the old offset would point at another page in
  // the new width. willAnimateRotation puts it back and lays out, and scroll events stay ignored
  // until didRotate.
  pageIndexBeforeRotation_ = currentPageIndex_;
  rotating_ = true;
}

void PicturesViewController::willAnimateRotation(double) {
  currentPageIndex_ = pageIndexBeforeRotation_;
  performLayout();
}

void PicturesViewController::didRotate() { rotating_ = false; }

}  // namespace nimbra
