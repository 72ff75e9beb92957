#include "widgets/ServerImage.h"

#include <mutex>

#include "core/MobileData.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/net/DownloadCache.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"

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
  current->load = ServerImageManager::shared().load(
      serverImageRequestURL(url), serverImageCacheKey(url), [weakLoad](const platform::Image::Ptr& image) {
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

}  // namespace

ServerImageManager& ServerImageManager::shared() {
  std::call_once(gResetOnce, [] {
    // Each test starts without pictures in memory and without remembered failures.
    platform::registerResetHook([] { gManager.reset(); });
  });
  if (!gManager) gManager.reset(new ServerImageManager());
  return *gManager;
}

platform::Subscription ServerImageManager::load(const std::string& url, const std::string& cacheKey,
                                                Completion done) {
  if (auto it = memory_.find(cacheKey); it != memory_.end()) {
    done(it->second);
    return {};
  }
  if (failed_.count(cacheKey)) {
    done(nullptr);
    return {};
  }
  if (auto stored = platform::DownloadCache::shared().cachedResponse(cacheKey)) {
    if (auto image = platform::Image::fromData(stored->body)) {
      memory_[cacheKey] = image;
      done(image);
      return {};
    }
  }

  const uint64_t waiter = nextWaiter_++;
  // A subscription ending after the manager was destroyed ends nothing.
  std::weak_ptr<ServerImageManager> maker = weak_from_this();
  platform::Subscription subscription([maker, cacheKey, waiter] {
    if (auto manager = maker.lock()) manager->drop(cacheKey, waiter);
  });

  auto [it, fresh] = loads_.try_emplace(cacheKey);
  it->second.waiters.push_back({waiter, std::move(done)});
  if (!fresh) return subscription;  // the same picture is on its way already

  std::weak_ptr<ServerImageManager> weakSelf = maker;
  // The URL is asked exactly as given: no key of its own is marked, so the
  // text is neither escaped again nor given another key. A picture takes
  // no part in the session recovery: one that fails shows the default.
  ServerCallOptions options;
  options.recover = false;
  const uint64_t id = ServerCall::shared().fetchBytes(
      ServerRequest::get(ServerUrl::fromText(url, "")),
      [weakSelf, cacheKey](const ServerReply& reply) {
        // The manager may have been replaced since (tests start afresh).
        auto self = weakSelf.lock();
        if (!self || gManager != self) return;
        if (!reply.ok() && reply.result.error().is(platform::Error::Code::Cancelled)) return;
        platform::Image::Ptr image;
        if (reply.ok()) image = platform::Image::fromData(reply.bytes());
        if (image) {
          self->memory_[cacheKey] = image;
          platform::DownloadCache::shared().store(cacheKey, reply.response, kDiskLifetime,
                                                  platform::CacheStorage::Lasting);
        } else {
          self->failed_.insert(cacheKey);
        }
        self->finish(cacheKey, image);
      },
      options);
  // The completion never runs before the send returns (it comes on the
  // main queue), so the id can still be recorded.
  if (auto load = loads_.find(cacheKey); load != loads_.end()) load->second.requestId = id;
  return subscription;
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

std::string serverImageCacheKey(const std::string& url) {
  return ServerUrl::fromText(url, MobileData::sharedInstance().login().resultServerSessionKey())
      .cacheKey();
}

std::string serverImageRequestURL(const std::string& url) {
  const MobileData& data = MobileData::sharedInstance();
  const std::string& key = data.login().resultServerSessionKey();
  if (key.empty()) return url;
  std::optional<std::string> carried;
  ServerUrl parsed = ServerUrl::fromText(url, &carried);
  if (carried) return url;  // it names its own key
  const std::string base = data.getBaseServerURL();
  if (data.settings().serverIP().empty() || !platform::startsWith(url, base)) return url;
  return parsed.addSessionKey().render(key);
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
