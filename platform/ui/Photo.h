#pragma once
// Photo records of the full-screen picture browser: one picture each, held
// in memory or loaded on request from bytes, a file or a URL. Loading runs
// in the background (decoding on the global pool, a URL fetched with the
// HTTP client first); its end is told to the delegate on the main thread,
// once per request, as finished or failed. A browser keeps only a few
// pictures decoded and releases the others; a released record loads again
// when asked. A picture fetched from a URL decodes within the budgets of
// pictures from outside (platform::DecodeLimits).
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Image.h"

namespace platform {

class Photo;

class PhotoDelegate {
 public:
  virtual ~PhotoDelegate() = default;
  virtual void photoDidFinishLoading(Photo& photo) = 0;
  virtual void photoDidFailToLoad(Photo& photo) = 0;
};

class Photo : public std::enable_shared_from_this<Photo> {
 public:
  using Ptr = std::shared_ptr<Photo>;

  // A picture the caller holds: always in memory, never released (there
  // is nothing to load it from again).
  static Ptr photoWithImage(Image::Ptr image);
  // PNG, JPEG or GIF bytes, decoded when asked.
  static Ptr photoWithData(std::string bytes);
  static Ptr photoWithFilePath(std::string path);
  // Fetched (GET) and decoded when asked.
  static Ptr photoWithURL(std::string url);
  ~Photo();

  // The picture while it is in memory, else null.
  Image::Ptr underlyingImage() const { return image_; }
  bool isLoading() const { return loading_; }
  // The last load ended without a picture (cleared by the next request).
  bool hasFailed() const { return failed_; }
  const std::string& url() const { return url_; }
  const std::string& filePath() const { return path_; }

  // Loads the picture unless a load is under way; `delegate` hears how it
  // ended, on a later turn of the main loop (also when the picture is
  // already in memory). A later request while one runs only changes who
  // hears it.
  void obtainImageInBackgroundAndNotify(std::weak_ptr<PhotoDelegate> delegate);
  // Drops the decoded picture and ends a load under way without telling
  // anyone. A record made from an image keeps it.
  void releasePhoto();

  // How many loads were started (tests and the browser's bookkeeping).
  int loadCount() const { return loads_; }

 private:
  enum class Source { Image, Bytes, File, Url };
  explicit Photo(Source source);
  void finish(uint64_t generation, Image::Ptr image);

  Source source_;
  Image::Ptr image_;
  std::shared_ptr<const std::string> bytes_;
  std::string path_;
  std::string url_;
  bool loading_ = false;
  bool failed_ = false;
  int loads_ = 0;
  // A load whose generation is no longer current was released meanwhile.
  uint64_t generation_ = 0;
  uint64_t transfer_ = 0;  // HTTP request of a URL load, 0 when none
  std::weak_ptr<PhotoDelegate> delegate_;
};

}  // namespace platform
