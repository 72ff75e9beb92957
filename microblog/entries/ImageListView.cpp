/*
 * Shows an entry's pictures as a grid of thumbnails that are made once and reused for each new
 * list. addressesForIds turns the comma-separated ids into addresses, setImageUrls places the
 * thumbnails and starts their loads, and a tap goes through tapClick to the delegate. Place is
 * what ties it together: an id, its address, its thumbnail and the thumbnail's tag share one
 * position, so an unusable id leaves a gap instead of being dropped.
 */
#include "microblog/entries/ImageListView.h"

#include "microblog/entries/models/EntryGeometry.h"

#include <cmath>

#include "core/Session.h"
#include "core/ServerUrl.h"
#include "microblog/models/HttpTool.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "widgets/ServerImage.h"

namespace nimbra::microblog {

using platform::Rect;

namespace {

constexpr const char* kPicturePath = "/quelor/quelor.file.FileDownload";

// A text a picture can be asked at: a scheme and a host.
bool loadable(const std::string& url) {
  const auto parsed = platform::url::parse(url);
  return parsed && !parsed->host.empty();
}

}  // namespace

std::shared_ptr<ImageListView> ImageListView::initWithFrame(const Rect& frame) {
  auto grid = std::make_shared<ImageListView>(frame);
  // Kept out of the constructor because shared_from_this works only once a shared pointer owns the
  // grid. setImageUrls indexes the thumbnails made here, so a grid must be created through
  // initWithFrame.
  grid->setUp();
  return grid;
}

ImageListView::ImageListView(const Rect& frame) : View(frame) {}

void ImageListView::setUp() {
  std::weak_ptr<ImageListView> weak = std::static_pointer_cast<ImageListView>(shared_from_this());
  for (int i = 0; i < kThumbnails; ++i) {
    auto thumbnail = std::make_shared<platform::ImageView>(Rect());
    thumbnail->setUserInteractionEnabled(true);
    std::weak_ptr<platform::ImageView> weakThumbnail = thumbnail;
    auto tap = platform::TapGestureRecognizer::make();
    // Both pointers are weak because the grid itself holds the thumbnails and these subscriptions;
    // a strong one could keep the grid alive through its own tap handler.
    taps_.push_back(tap->addTarget([weak, weakThumbnail](platform::GestureRecognizer&) {
      auto grid = weak.lock();
      auto tapped = weakThumbnail.lock();
      if (grid && tapped) grid->tapClick(*tapped);
    }));
    platform::addGestureRecognizer(thumbnail, tap);
    addSubview(thumbnail);
    arr_.push_back(thumbnail);
  }
}

platform::Size ImageListView::imageListSizeWithCount(int count) { return PictureGrid::sizeFor(count); }

std::vector<std::string> ImageListView::addressesForIds(const std::string& imageids) {
  std::vector<std::string> out;
  if (imageids.empty()) return out;
  const Session& data = Session::current();
  const std::string base = HttpTool::getBaseURLSring() + kPicturePath;
  size_t start = 0;
  // The "<=" lets an empty last piece count as well: "7," gives two entries, the second empty. In
  // "7, ,9" the middle piece is blank after trimming, so the result is an address, an empty string
  // and an address.
  while (start <= imageids.size()) {
    size_t comma = imageids.find(',', start);
    if (comma == std::string::npos) comma = imageids.size();
    const std::string id = platform::trim(imageids.substr(start, comma - start));
    start = comma + 1;
    // The literal text "(null)" is treated like a blank id, and both keep their place so that
    // later pictures do not move up.
    if (id.empty() || id == "(null)") {
      out.emplace_back();
      continue;
    }
    out.push_back(data.textOf(ServerUrl(base).add("fileid", id)));
  }
  return out;
}

void ImageListView::setImageUrls(std::vector<std::string> urls) {
  imageUrls_ = std::move(urls);
  imageURLs_.clear();
  loads_.clear();
  for (int i = 0; i < kThumbnails; ++i) {
    const auto& thumbnail = arr_[static_cast<size_t>(i)];
    // Tags start at 1; openPhotos uses them to tell the browser which picture was tapped.
    thumbnail->setTag(i + 1);
    if (static_cast<size_t>(i) >= imageUrls_.size()) {
      thumbnail->setHidden(true);
      // A reused thumbnail may still be loading a picture from the former list, which must not
      // arrive in it later.
      cancelCurrentImageLoad(thumbnail);
      continue;
    }
    thumbnail->setHidden(false);
    thumbnail->setClipsToBounds(true);
    thumbnail->setContentMode(platform::ContentMode::ScaleAspectFill);
    // Filled row by row: the remainder gives the column and the quotient the row. With three to a
    // row, the fifth thumbnail (i = 4) would be in the second column of the second row.
    thumbnail->setFrame(Rect((i % kPerRow) * kPitch, (i / kPerRow) * kPitch, kSide, kSide));
    const std::string& url = imageUrls_[static_cast<size_t>(i)];
    if (loadable(url)) {
      imageURLs_.push_back(url);
      loads_.push_back(loadImageWithURL(thumbnail, url, nullptr, true));
    } else {
      // Its place and tag stay; the browser finds nothing to load there.
      imageURLs_.emplace_back();
      cancelCurrentImageLoad(thumbnail);
      thumbnail->setImage(platform::Image::named(kDefaultAvatarImage));
    }
  }
}

void ImageListView::tapClick(platform::ImageView& tapped) {
  // Without a delegate the tap does nothing.
  if (auto d = delegate()) d->imageListViewDeleate(*this, tapped);
}

}  // namespace nimbra::microblog
