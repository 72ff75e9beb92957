/*
 * Produces a picture for each record on request, from memory, a background decode, or an HTTP
 * fetch followed by a decode. All paths end in finish(), which updates the state and calls the
 * latest delegate. Each load carries a generation number; releasing the record advances it, so a
 * late result no longer matches and is dropped.
 */
#include "platform/ui/Photo.h"

#include <utility>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"

namespace platform {

Photo::Photo(Source source) : source_(source) {}

Photo::~Photo() {
  // The transfer's callback holds only a weak reference, so this just ends a fetch nobody waits
  // for.
  if (transfer_) HttpClient::shared().cancel(transfer_);
}

Photo::Ptr Photo::photoWithImage(Image::Ptr image) {
  Ptr photo(new Photo(Source::Image));
  photo->image_ = std::move(image);
  return photo;
}

Photo::Ptr Photo::photoWithData(std::string bytes) {
  Ptr photo(new Photo(Source::Bytes));
  photo->bytes_ = std::make_shared<const std::string>(std::move(bytes));
  return photo;
}

Photo::Ptr Photo::photoWithFilePath(std::string path) {
  Ptr photo(new Photo(Source::File));
  photo->path_ = std::move(path);
  return photo;
}

Photo::Ptr Photo::photoWithURL(std::string url) {
  Ptr photo(new Photo(Source::Url));
  photo->url_ = std::move(url);
  return photo;
}

void Photo::obtainImageInBackgroundAndNotify(std::weak_ptr<PhotoDelegate> delegate) {
  assertMainThread("Photo::obtainImageInBackgroundAndNotify");
  delegate_ = std::move(delegate);
  if (loading_) return;
  loading_ = true;
  failed_ = false;
  // Counts a request answered from memory too, but not one that joins a load under way.
  ++loads_;
  const uint64_t generation = ++generation_;
  std::weak_ptr<Photo> weak = weak_from_this();
  auto reply = [weak, generation](Image::Ptr image) {
    if (auto self = weak.lock()) self->finish(generation, std::move(image));
  };
  if (image_) {
    // Already in memory: the answer still comes on a later turn, as for a
    // load, so callers never hear it in the middle of asking.
    dispatchMain([reply, image = image_] { reply(image); });
    return;
  }
  switch (source_) {
    case Source::Image:
      dispatchMain([reply] { reply(nullptr); });
      break;
    case Source::Bytes:
      // The task shares ownership of the bytes, so the record may go away while they decode.
      postTaskAndReply(nullptr, [bytes = bytes_] { return Image::fromData(*bytes); }, reply);
      break;
    case Source::File:
      postTaskAndReply(nullptr, [path = path_] { return Image::fromFile(path); }, reply);
      break;
    case Source::Url:
      transfer_ = HttpClient::shared().start(
          HttpRequest::get(url_), [weak, generation, reply](const HttpRequest&, const HttpResponse& response) {
            auto self = weak.lock();
            // Checked before transfer_ is touched: after a release and a new request, transfer_
            // holds the newer fetch's id, and clearing it would leave that fetch impossible to
            // cancel.
            if (!self || generation != self->generation_) return;
            self->transfer_ = 0;
            if (!response.ok() || response.body.empty()) {
              self->finish(generation, nullptr);
              return;
            }
            // From outside: within a decode's budget and the one the
            // process's pictures share (a picture over them fails to load).
            postTaskAndReply(nullptr, [bytes = response.body] {
              DecodeLimits limits;
              limits.shared = &PixelBudget::pictures();
              auto image = Image::decode(bytes, limits);
              return image ? *image : Image::Ptr();
            }, reply);
          });
      break;
  }
}

void Photo::finish(uint64_t generation, Image::Ptr image) {
  if (generation != generation_ || !loading_) return;
  // Cleared before the delegate is called, so the delegate may ask for another load from inside
  // its callback.
  loading_ = false;
  failed_ = !image;
  if (image) image_ = std::move(image);
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) {
    if (image_) delegate->photoDidFinishLoading(*this);
    else delegate->photoDidFailToLoad(*this);
  }
}

void Photo::releasePhoto() {
  assertMainThread("Photo::releasePhoto");
  // A decode already posted is not cancelled; the new generation makes finish() ignore its result.
  ++generation_;
  loading_ = false;
  if (transfer_) {
    HttpClient::shared().cancel(std::exchange(transfer_, 0));
  }
  if (source_ != Source::Image) image_.reset();
}

}  // namespace platform
