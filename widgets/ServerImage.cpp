#include "widgets/ServerImage.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/net/DownloadCache.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace nimbra {

namespace {

// Shared so that a load's subscription can tell the manager it was made
// with has been replaced (tests start afresh) or is gone at exit.
std::shared_ptr<ServerImageManager> gManager;
std::once_flag gResetOnce;

// Marks the spinner this facility puts on a view, so a load that is cut off
// takes its spinner along instead of leaving it turning for ever.
constexpr int64_t kWaitingSpinnerTag = 0x5e7e1a6e;

void removeWaitingSpinner(platform::ImageView& view) {
  std::vector<std::shared_ptr<platform::View>> spinners;
  for (const auto& subview : view.subviews())
    if (subview && subview->tag() == kWaitingSpinnerTag &&
        std::dynamic_pointer_cast<platform::ActivityIndicator>(subview))
      spinners.push_back(subview);
  for (const auto& spinner : spinners) {
    std::static_pointer_cast<platform::ActivityIndicator>(spinner)->stopAnimating();
    spinner->removeFromSuperview();
  }
}

// One load into one view. The view holds it (ImageView::setImageLoad), so a
// later load into the view or the view's end ends it; the caller of
// loadImageWithURL may end it too.
struct ViewLoad {
  std::weak_ptr<platform::ImageView> view;
  platform::Subscription load;  // the manager's registration
  bool answered = false;

  void end() {
    const bool waiting = !answered && load.active();
    load.cancel();
    // A load cut off takes its spinner along: nothing else would stop it.
    if (waiting)
      if (auto v = view.lock()) removeWaitingSpinner(*v);
  }
};

// The pixels a picture is shown at in `view`; the screen's when the view
// has no size yet (it is laid out later).
platform::Size pixelsShownIn(const platform::ImageView& view) {
  platform::Size points = view.bounds().size;
  if (points.width <= 0 || points.height <= 0) points = platform::Screen::bounds().size;
  const double scale = platform::Screen::scale();
  return platform::Size(std::ceil(points.width * scale), std::ceil(points.height * scale));
}

std::weak_ptr<ViewLoad> beginLoad(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                                  const platform::Image::Ptr& placeholder, bool showWaiting) {
  if (!view) return {};
  auto current = std::make_shared<ViewLoad>();
  current->view = view;
  // Replacing the view's load ends the one before, spinner and all.
  view->setImageLoad(platform::Subscription([current] { current->end(); }));
  removeWaitingSpinner(*view);
  view->setImage(placeholder);
  if (url.empty()) return {};

  if (showWaiting) {
    auto spinner =
        std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::WhiteLarge);
    const platform::Rect bounds = view->bounds();
    spinner->setCenter(platform::Point(bounds.size.width / 2, bounds.size.height / 2));
    spinner->setTag(kWaitingSpinnerTag);
    view->addSubview(spinner);
    spinner->startAnimating();
  }

  std::weak_ptr<ViewLoad> weakLoad = current;
  const ServerImageAddress address = serverImageAddress(url);
  current->load = ServerImageManager::shared().load(
      address.request, address.cacheKey, pixelsShownIn(*view),
      [weakLoad](const platform::Image::Ptr& image) {
        auto load = weakLoad.lock();
        if (!load) return;
        load->answered = true;
        auto view = load->view.lock();
        if (!view) return;
        view->removeAllSubviews();
        view->setImage(image ? image : platform::Image::named(kDefaultAvatarImage));
        view->setHidden(false);
      });
  return current;
}

platform::SerialQueue& pictureQueue() {
  // One decode at a time: what decodes at once stays within one decode's
  // budget. Process-long, as the pictures.
  static auto* queue = new platform::SerialQueue("pictures");
  return *queue;
}

platform::SerialQueue& storeQueue() {
  // Stores to the download cache flush to disk: never on the main thread,
  // and never ahead of a decode waiting behind them.
  static auto* queue = new platform::SerialQueue("picture store");
  return *queue;
}

}  // namespace

ServerImageManager& ServerImageManager::shared() {
  std::call_once(gResetOnce, [] {
    // Each test starts without pictures in memory and without remembered
    // failures, after what the last one left in the background is done.
    platform::registerResetHook([] {
      (void)waitForBackground(10.0);  // a picture still decoding is dropped with its answer
      gManager.reset();
    });
  });
  if (!gManager) gManager.reset(new ServerImageManager());
  return *gManager;
}

bool ServerImageManager::waitForBackground(double timeout) {
  // A decode may hand a store on: the decodes first.
  return pictureQueue().waitIdle(timeout) && storeQueue().waitIdle(timeout);
}

std::optional<platform::Error> ServerImageManager::failure(const std::string& cacheKey) const {
  auto it = failed_.find(cacheKey);
  if (it == failed_.end()) return std::nullopt;
  return it->second;
}

platform::Subscription ServerImageManager::load(const ServerUrl& url, const std::string& cacheKey,
                                                platform::Size fit, Completion done) {
  if (const Kept* picture = kept(cacheKey, fit)) {
    done(picture->image);
    return {};
  }
  if (failed_.count(cacheKey)) {
    done(nullptr);
    return {};
  }

  const uint64_t waiter = nextWaiter_++;
  // A subscription ending after the manager was destroyed ends nothing.
  std::weak_ptr<ServerImageManager> maker = weak_from_this();
  platform::Subscription subscription([maker, cacheKey, waiter] {
    if (auto manager = maker.lock()) manager->drop(cacheKey, waiter);
  });

  auto [it, fresh] = loads_.try_emplace(cacheKey);
  it->second.waiters.push_back({waiter, fit, std::move(done)});
  if (!fresh) return subscription;  // the same picture is on its way already
  it->second.serial = nextSerial_++;
  readFromDisk(url, cacheKey, it->second);
  return subscription;
}

platform::Subscription ServerImageManager::decode(std::string bytes, const std::string& cacheKey, platform::Size fit,
                                                  Completion done) {
  if (const Kept* picture = kept(cacheKey, fit)) {
    done(picture->image);
    return {};
  }
  platform::DecodeLimits limits;
  limits.fit = fit;
  limits.shared = &pixelBudget();
  auto waiting = std::make_shared<bool>(true);
  std::weak_ptr<ServerImageManager> weakSelf = weak_from_this();
  platform::postTaskAndReply(
      &pictureQueue(),
      [bytes = std::move(bytes), limits]() {
        Decoded out;
        out.image = platform::Image::decode(bytes, limits, &out.report);
        return out;
      },
      [weakSelf, cacheKey, waiting, done = std::move(done)](Decoded result) {
        auto self = weakSelf.lock();
        if (self && gManager == self && result.image.ok()) self->keep(cacheKey, *result.image, result.report.reduced);
        if (*waiting) done(result.image.ok() ? *result.image : nullptr);
      });
  return platform::Subscription([waiting] { *waiting = false; });
}

// The size to decode to: large enough for every view waiting.
platform::DecodeLimits ServerImageManager::limitsFor(const Load& load) const {
  platform::DecodeLimits limits;
  for (const Waiter& w : load.waiters) {
    limits.fit.width = std::max(limits.fit.width, w.fit.width);
    limits.fit.height = std::max(limits.fit.height, w.fit.height);
  }
  limits.shared = &pixelBudget();
  return limits;
}

void ServerImageManager::readFromDisk(const ServerUrl& url, const std::string& cacheKey, const Load& load) {
  platform::DecodeLimits limits = limitsFor(load);
  std::weak_ptr<ServerImageManager> weakSelf = weak_from_this();
  const uint64_t serial = load.serial;
  platform::postTaskAndReply(
      &pictureQueue(),
      [cacheKey, limits]() {
        Decoded out;
        auto stored = platform::DownloadCache::shared().cachedResponse(cacheKey);
        out.found = stored.has_value();
        if (stored) out.image = platform::Image::decode(stored->body, limits, &out.report);
        return out;
      },
      [weakSelf, url, cacheKey, serial](Decoded read) {
        auto self = weakSelf.lock();
        if (self && gManager == self) self->diskRead(url, cacheKey, serial, std::move(read));
      });
}

void ServerImageManager::diskRead(const ServerUrl& url, const std::string& cacheKey, uint64_t serial,
                                  Decoded read) {
  if (read.found && read.image.ok()) {
    keep(cacheKey, *read.image, read.report.reduced);
    if (isCurrent(cacheKey, serial)) finish(cacheKey, *read.image);
    return;
  }
  if (!isCurrent(cacheKey, serial)) return;
  // A copy only the shared budget refused shows later; one that does not
  // decode any more (damaged on disk) is asked from the server again.
  if (read.found && read.report.retryLater) {
    finish(cacheKey, nullptr);
    return;
  }
  download(url, cacheKey, loads_.at(cacheKey));
}

void ServerImageManager::download(const ServerUrl& url, const std::string& cacheKey, Load& load) {
  std::weak_ptr<ServerImageManager> weakSelf = weak_from_this();
  const uint64_t serial = load.serial;
  // Only the current key is marked in the address: any other text is asked
  // as it was given. A picture takes no part in the session recovery: one
  // that fails shows the default.
  ServerCallOptions options;
  options.recover = false;
  load.requestId = ServerCall::shared().fetchBytes(
      ServerRequest::get(url),
      [weakSelf, cacheKey, serial](const ServerReply& reply) {
        // The manager may have been replaced since (tests start afresh).
        auto self = weakSelf.lock();
        if (self && gManager == self) self->downloaded(cacheKey, serial, reply);
      },
      options);
}

void ServerImageManager::downloaded(const std::string& cacheKey, uint64_t serial, const ServerReply& reply) {
  // Cancelled because no view waits any more (a row scrolled off, a screen
  // closed): nothing is wrong with the picture, and the next view to ask
  // loads it afresh.
  if (!reply.ok() && reply.result.error().is(platform::Error::Code::Cancelled)) return;
  if (!reply.ok()) {
    failed_.insert_or_assign(cacheKey, reply.result.error());
    if (isCurrent(cacheKey, serial)) finish(cacheKey, nullptr);
    return;
  }
  auto load = loads_.find(cacheKey);
  if (load == loads_.end() || load->second.serial != serial) return;
  load->second.requestId = 0;
  platform::DecodeLimits limits = limitsFor(load->second);
  std::weak_ptr<ServerImageManager> weakSelf = weak_from_this();
  platform::postTaskAndReply(
      &pictureQueue(),
      [cacheKey, limits, response = reply.response]() {
        Decoded out;
        out.image = platform::Image::decode(response.body, limits, &out.report);
        // Only a picture that decodes is kept on disk.
        if (out.image.ok())
          storeQueue().async([cacheKey, response] {
            // Not kept, the picture is downloaded again next time.
            (void)platform::DownloadCache::shared().store(cacheKey, response, kDiskLifetime,
                                                          platform::CacheStorage::Lasting);
          });
        return out;
      },
      [weakSelf, cacheKey, serial](Decoded result) {
        auto self = weakSelf.lock();
        if (self && gManager == self) self->decoded(cacheKey, serial, std::move(result));
      });
}

void ServerImageManager::decoded(const std::string& cacheKey, uint64_t serial, Decoded result) {
  if (result.image.ok()) {
    keep(cacheKey, *result.image, result.report.reduced);
    if (isCurrent(cacheKey, serial)) finish(cacheKey, *result.image);
    return;
  }
  // Refused for what other pictures hold now: worth asking again later.
  if (!result.report.retryLater) failed_.insert_or_assign(cacheKey, result.image.error());
  if (isCurrent(cacheKey, serial)) finish(cacheKey, nullptr);
}

bool ServerImageManager::isCurrent(const std::string& cacheKey, uint64_t serial) const {
  auto it = loads_.find(cacheKey);
  return it != loads_.end() && it->second.serial == serial;
}

// The picture kept for `cacheKey` when it is large enough for `fit` (a
// reduced one smaller than the view is decoded again).
const ServerImageManager::Kept* ServerImageManager::kept(const std::string& cacheKey, platform::Size fit) {
  auto it = memory_.find(cacheKey);
  if (it == memory_.end()) return nullptr;
  const Kept& k = it->second;
  if (k.reduced && (k.image->pixelWidth() + 1 < fit.width || k.image->pixelHeight() + 1 < fit.height))
    return nullptr;
  uses_.splice(uses_.begin(), uses_, k.use);
  return &k;
}

void ServerImageManager::keep(const std::string& cacheKey, const platform::Image::Ptr& image, bool reduced) {
  if (auto old = memory_.find(cacheKey); old != memory_.end()) {
    memoryBytes_ -= old->second.bytes;
    uses_.erase(old->second.use);
    memory_.erase(old);
  }
  const size_t frames = std::max<size_t>(1, image->frames().size());
  const size_t bytes = static_cast<size_t>(image->pixelWidth()) * image->pixelHeight() * 4 * frames;
  if (bytes > memoryBudget_) return;  // shown, not kept
  uses_.push_front(cacheKey);
  memory_[cacheKey] = Kept{image, reduced, bytes, uses_.begin()};
  memoryBytes_ += bytes;
  setMemoryBudget(memoryBudget_);
}

void ServerImageManager::setMemoryBudget(size_t bytes) {
  memoryBudget_ = bytes;
  while (memoryBytes_ > memoryBudget_ && !uses_.empty()) {
    auto oldest = memory_.find(uses_.back());
    memoryBytes_ -= oldest->second.bytes;
    memory_.erase(oldest);
    uses_.pop_back();
  }
}

void ServerImageManager::clearMemory() {
  memory_.clear();
  uses_.clear();
  memoryBytes_ = 0;
}

void ServerImageManager::finish(const std::string& cacheKey, const platform::Image::Ptr& image) {
  auto it = loads_.find(cacheKey);
  if (it == loads_.end()) return;
  std::vector<Waiter> waiters = std::move(it->second.waiters);
  loads_.erase(it);
  for (Waiter& waiter : waiters) waiter.done(image);
}

void ServerImageManager::drop(const std::string& cacheKey, uint64_t waiter) {
  auto it = loads_.find(cacheKey);
  if (it == loads_.end()) return;
  auto& waiters = it->second.waiters;
  std::erase_if(waiters, [waiter](const Waiter& w) { return w.id == waiter; });
  if (!waiters.empty()) return;
  const uint64_t requestId = it->second.requestId;
  loads_.erase(it);
  if (requestId) ServerCall::shared().cancel(requestId);
}

ServerImageAddress serverImageAddress(const std::string& url) {
  const Session& data = Session::current();
  const std::string& key = data.login().resultServerSessionKey();
  ServerImageAddress address{ServerUrl::fromText(url, key), {}};
  address.cacheKey = address.request.cacheKey();
  // Without a session there is no key to add; an address that names a key
  // (the current one is marked, another stays text) keeps it.
  if (key.empty() || address.request.hasParameter(ServerUrl::kSessionKeyName)) return address;
  if (data.settings().serverIP().empty() || !platform::startsWith(url, data.getBaseServerURL())) return address;
  address.request.addSessionKey();
  return address;
}

std::string serverImageCacheKey(const std::string& url) { return serverImageAddress(url).cacheKey; }

std::string serverImageRequestURL(const std::string& url) {
  return Session::current().textOf(serverImageAddress(url).request);
}

platform::Subscription loadImageWithURL(const std::shared_ptr<platform::ImageView>& view,
                                        const std::string& url, const platform::Image::Ptr& placeholder,
                                        bool showWaiting) {
  std::weak_ptr<ViewLoad> load = beginLoad(view, url, placeholder, showWaiting);
  if (load.expired()) return {};
  return platform::Subscription([load] {
    if (auto l = load.lock()) l->end();
  });
}

void setImageWithURL(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                     const platform::Image::Ptr& placeholder, bool /*showBoard*/, bool showWaiting) {
  // The view keeps the load; nothing else is needed of it here.
  beginLoad(view, url, placeholder, showWaiting);
}

void setImageWithURL(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                     bool showBoard, bool showWaiting) {
  setImageWithURL(view, url, nullptr, showBoard, showWaiting);
}

void cancelCurrentImageLoad(const std::shared_ptr<platform::ImageView>& view) {
  if (!view) return;
  view->endImageLoad();
  removeWaitingSpinner(*view);
}

void ServerImageLoader::setImageWithURL(const std::shared_ptr<platform::ImageView>& view,
                                        const std::string& url,
                                        const platform::Image::Ptr& placeholder, bool showBoard,
                                        bool showWaiting) {
  nimbra::setImageWithURL(view, url, placeholder, showBoard, showWaiting);
}

}  // namespace nimbra
