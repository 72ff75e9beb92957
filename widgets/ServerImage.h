#pragma once
// Server pictures in image views: avatars in lists and cards, the server's
// logo and background, the captcha and photos.
//
// A picture is requested with the URL as given (already escaped by its
// builder, never escaped again, session key included) and cached under the
// URL without the current session key, so a new login finds the pictures
// of the last one. A picture that cannot be had shows the default avatar.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "core/Services.h"
#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"

namespace platform {
class ImageView;
}

namespace nimbra {

// The download and cache facility under the image views: pictures in memory
// and on disk keyed by text, loads shared per key, failed keys remembered
// for the rest of the run. Main thread only; the pictures are read from
// disk, decoded and stored in the background.
//
// A picture from outside decodes at most to the size it is shown at, within
// a pixel budget per decode and one every server picture of the process
// shares (platform::Image::decode); a picture over a budget is refused with
// its reason and the view shows the default picture. Pictures stay in
// memory within a byte budget: past it the least recently used go first.
class ServerImageManager : public std::enable_shared_from_this<ServerImageManager> {
 public:
  // The picture, or null when it could not be loaded.
  using Completion = std::function<void(const platform::Image::Ptr& image)>;

  static ServerImageManager& shared();

  // Loads `url` for a view of `fit` pixels (zero: the screen's size),
  // answering with the picture kept under `cacheKey` when there is one. A
  // picture in memory that is large enough, and a key that failed before,
  // answer at once (the subscription is then empty); a picture read from
  // disk or downloaded answers on a later turn of the main loop unless the
  // subscription has ended by then. A download nobody waits for any more is
  // cancelled, and is not remembered as failed.
  platform::Subscription load(const ServerUrl& url, const std::string& cacheKey, platform::Size fit,
                              Completion done);

  // A picture that came with a record (a reply's Base64 data, decoded by
  // the caller), decoded on the pictures' queue within the same bounds as
  // a download and kept in memory under `cacheKey`. It answers as load()
  // does: at once from memory, else on a later turn unless the
  // subscription has ended by then; null when the bytes are no picture or
  // over a budget.
  platform::Subscription decode(std::string bytes, const std::string& cacheKey, platform::Size fit,
                                Completion done);

  bool hasFailed(const std::string& cacheKey) const { return failed_.count(cacheKey) > 0; }
  // Why a key failed (its picture was refused, damaged or not had).
  std::optional<platform::Error> failure(const std::string& cacheKey) const;
  // Pictures in memory (the disk copies stay).
  void clearMemory();
  bool isInMemory(const std::string& cacheKey) const { return memory_.count(cacheKey) > 0; }
  size_t memoryBytes() const { return memoryBytes_; }
  // The most bytes of pictures kept in memory.
  void setMemoryBudget(size_t bytes);
  size_t loadingCount() const { return loads_.size(); }
  // The pixels every picture from outside the process shares.
  static platform::PixelBudget& pixelBudget() { return platform::PixelBudget::pictures(); }

  // How long a picture stays on disk.
  static constexpr double kDiskLifetime = 7 * 86400.0;
  static constexpr size_t kMemoryBudget = 32u << 20;

  // Waits until the pictures being read, decoded and stored in the
  // background are done (tests; the answers still need the main loop).
  // The limit only guards against a hang.
  static bool waitForBackground(double timeout = 120.0);

 private:
  struct Waiter {
    uint64_t id;
    platform::Size fit;
    Completion done;
  };
  struct Load {
    uint64_t serial = 0;  // tells this load's answers from an earlier one's
    uint64_t requestId = 0;
    std::vector<Waiter> waiters;
  };
  struct Kept {
    platform::Image::Ptr image;
    bool reduced = false;
    size_t bytes = 0;
    std::list<std::string>::iterator use;
  };
  // What a background decode brought.
  struct Decoded {
    bool found = true;  // false: no copy on disk
    platform::Result<platform::Image::Ptr> image = platform::Image::Ptr();
    platform::DecodeReport report;
  };

  platform::DecodeLimits limitsFor(const Load& load) const;
  void readFromDisk(const ServerUrl& url, const std::string& cacheKey, const Load& load);
  void diskRead(const ServerUrl& url, const std::string& cacheKey, uint64_t serial, Decoded decoded);
  void download(const ServerUrl& url, const std::string& cacheKey, Load& load);
  void downloaded(const std::string& cacheKey, uint64_t serial, const ServerReply& reply);
  void decoded(const std::string& cacheKey, uint64_t serial, Decoded decoded);
  bool isCurrent(const std::string& cacheKey, uint64_t serial) const;
  void keep(const std::string& cacheKey, const platform::Image::Ptr& image, bool reduced);
  const Kept* kept(const std::string& cacheKey, platform::Size fit);
  void finish(const std::string& cacheKey, const platform::Image::Ptr& image);
  void drop(const std::string& cacheKey, uint64_t waiter);

  std::map<std::string, Kept> memory_;
  std::list<std::string> uses_;  // most recently used first
  size_t memoryBytes_ = 0, memoryBudget_ = kMemoryBudget;
  std::map<std::string, platform::Error> failed_;
  std::map<std::string, Load> loads_;
  uint64_t nextWaiter_ = 1, nextSerial_ = 1;
};

// A picture's address, read once from its text: what it is asked for and
// the text it is cached under.
struct ServerImageAddress {
  // A picture of the configured server that names no session key (list
  // rows keep their picture URLs without one) gets the current key; any
  // other URL is asked as it is.
  ServerUrl request;
  // The URL without the current session key (escaped or not), so the same
  // picture keeps its entry across logins.
  std::string cacheKey;
};
ServerImageAddress serverImageAddress(const std::string& url);
// Each half of it.
std::string serverImageCacheKey(const std::string& url);
std::string serverImageRequestURL(const std::string& url);

// Shows `placeholder` at once (null clears the view), then the picture at
// `url` decoded at most to the view's size in pixels (the screen's while
// the view has no size), or the default avatar when it fails or is refused
// for its size. With `showWaiting` a large
// white spinner turns in the middle of the view until the answer, which
// also removes every other subview. An empty URL leaves the placeholder.
//
// The load belongs to the view: a later load into the same view ends it,
// and so does the view going away. The returned subscription ends it as
// well; a load that has ended never sets its picture and takes its spinner
// along.
platform::Subscription loadImageWithURL(const std::shared_ptr<platform::ImageView>& view,
                                        const std::string& url, const platform::Image::Ptr& placeholder,
                                        bool showWaiting);
// The same for callers that leave the load to the view. `showBoard` has no
// effect.
void setImageWithURL(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                     const platform::Image::Ptr& placeholder, bool showBoard, bool showWaiting);
void setImageWithURL(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                     bool showBoard, bool showWaiting);
// Ends the view's pending load.
void cancelCurrentImageLoad(const std::shared_ptr<platform::ImageView>& view);

// The default picture of a failed load.
inline constexpr const char* kDefaultAvatarImage = "main_user_avatar.png";

// The server-picture service the core's branding uses (registered by
// app/Wiring.cpp as services::ServerImageLoading).
class ServerImageLoader : public services::ServerImageLoading {
 public:
  void setImageWithURL(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                       const platform::Image::Ptr& placeholder, bool showBoard,
                       bool showWaiting) override;
};

}  // namespace nimbra
