#pragma once
// The pictures of one micro-blog entry as a grid of thumbnails, five a
// row, 50 points square on a pitch of 55. The grid owns ten thumbnails,
// made once; an entry with more pictures shows the first ten (the layouts
// still leave room for all of them). A tap on a thumbnail goes to the
// delegate with the thumbnail, whose tag less one is its picture's place in
// imageURLs, where the screens open the photo browser.
//
// Pictures load through the server-picture facility (decoded off the main
// thread, within the thumbnail's size), each load ending with the grid. A
// picture whose address cannot be made keeps its place and tag, with the
// default picture, so the tags of the others still point at theirs.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace nimbra::microblog {

class ImageListView;

class ImageListViewDelegate {
 public:
  virtual ~ImageListViewDelegate() = default;
  virtual void imageListViewDeleate(ImageListView& grid, platform::ImageView& tapped) = 0;
};

class ImageListView : public platform::View {
 public:
  static constexpr int kThumbnails = 10;
  static constexpr int kPerRow = 5;
  static constexpr double kSide = 50;
  static constexpr double kPitch = 55;

  static std::shared_ptr<ImageListView> initWithFrame(const platform::Rect& frame = platform::Rect());
  explicit ImageListView(const platform::Rect& frame);
  std::string className() const override { return "ImageListView"; }

  // The room `count` pictures take (all of them, also past ten).
  static platform::Size imageListSizeWithCount(int count);
  // The picture addresses of an entry's "imageids" (ids joined by ","), in
  // order: the server's base with its context path, then
  // "/quelor/quelor.file.FileDownload" with the id as its "fileid" value.
  // An empty id, or "(null)", has no address ("").
  static std::vector<std::string> addressesForIds(const std::string& imageids);

  // Shows the pictures of `urls` (address texts) on the first thumbnails,
  // in order, and hides the rest.
  void setImageUrls(std::vector<std::string> urls);
  const std::vector<std::string>& imageUrls() const { return imageUrls_; }
  // The address of each thumbnail shown, in order ("" where none could be
  // made): what the photo browser is opened on.
  const std::vector<std::string>& imageURLs() const { return imageURLs_; }
  // The ten thumbnails, in order.
  const std::vector<std::shared_ptr<platform::ImageView>>& thumbnails() const { return arr_; }

  void setDelegate(std::weak_ptr<ImageListViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<ImageListViewDelegate> delegate() const { return delegate_.lock(); }
  void tapClick(platform::ImageView& tapped);

 private:
  void setUp();

  std::vector<std::string> imageUrls_;
  std::vector<std::string> imageURLs_;
  std::vector<std::shared_ptr<platform::ImageView>> arr_;
  std::weak_ptr<ImageListViewDelegate> delegate_;
  std::vector<platform::Subscription> loads_;
  std::vector<platform::Subscription> taps_;
};

}  // namespace nimbra::microblog
