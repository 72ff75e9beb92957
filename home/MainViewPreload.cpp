// The module preload: when the configuration asks for it, 2 s after the
// hub loaded, the first list page of every list module and the page of
// every page module is fetched once into the download cache, so that the
// module opens at once; each module is stamped with the time its request
// was queued and skipped while the stamp is younger than the cache time.
//
// Which modules are due is read in the background (the stamps are a file
// of the global key-value cache); the requests are built, queued and
// stamped on the main thread, where "refreshListByWeb" removes stamps. The
// run writes only the stamps of the requests it queued, onto the stamps as
// they are at that moment, so a stamp removed while the run looked at the
// modules stays removed and the list asks the server.
#include <utility>

#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "home/MainView.h"
#include "platform/base/Dates.h"
#include "platform/base/Strings.h"

namespace nimbra {

using platform::Value;

namespace {

// Page modules: their page is preloaded instead of a list.
bool isPageModule(const std::string& module) {
  switch (platform::intValue(module)) {
    case 11:
    case 4:
    case 5:
    case -2:
    case -3:
      return true;
    default:
      return false;
  }
}

}  // namespace

void MainView::doPreload() {
  MobileData& data = MobileData::sharedInstance();
  if (isPreload_) {
    const Value& modules = data.login().resultServerModules();
    if (modules.is_array() && preloadCount_ == static_cast<int>(modules.size())) isPreload_ = false;
    return;
  }
  if (data.config().resultServerPreload() == "1") {
    prepareLoadModule();
  } else {
    isPreload_ = false;
  }
}

void MainView::prepareLoadModule() {
  MobileData& data = MobileData::sharedInstance();
  isPreload_ = true;
  preloadCount_ = 0;

  std::vector<PreloadEntry> entries;
  const Value& modules = data.login().resultServerModules();
  if (modules.is_array()) {
    for (const Value& module : modules) {
      PreloadEntry entry;
      entry.module = platform::stringOf(module, "module");
      entry.scope = platform::stringOf(module, "scope");
      entry.group = platform::stringOf(module, "group");
      entry.key = "module_" + entry.group + "_" + entry.module + "_" + entry.scope;
      entries.push_back(std::move(entry));
    }
  }
  const double cacheTime = platform::intValue(data.config().resultServerCachetime());
  const double now = platform::Clock::now();

  platform::postTaskAndReply(
      nullptr,
      [entries = std::move(entries), cache = NetAccess::globalCache(), cacheTime, now]() mutable {
        Value stamps = cache->objectForKey(kPreloadStampsKey).value_or(Value::object());
        if (!stamps.is_object()) stamps = Value::object();
        for (PreloadEntry& entry : entries) {
          const std::string stamp = platform::stringOf(stamps, entry.key);
          // A stamp that is no time in the pattern counts as due.
          const auto queued = stamp.empty() ? std::nullopt : platform::dates::parse(stamp, kStampPattern);
          entry.due = !queued || now - *queued > cacheTime;
        }
        return entries;
      },
      [weak = weak_from_this()](std::vector<PreloadEntry> entries) {
        auto me = std::static_pointer_cast<MainView>(weak.lock());
        if (me && !me->tornDown_) me->queuePreload(entries);
      });
}

void MainView::queuePreload(const std::vector<PreloadEntry>& entries) {
  MobileData& data = MobileData::sharedInstance();
  const int cacheTime = platform::intValue(data.config().resultServerCachetime());
  std::vector<std::pair<std::string, std::string>> queued;
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  for (const PreloadEntry& entry : entries) {
    if (!entry.due) {
      ++preloadCount_;
      continue;
    }
    const bool page = isPageModule(entry.module);
    ServerUrl url = page ? data.getPageURL(entry.group, entry.module, entry.scope, "0", "2")
                         : data.getListURL(entry.module, entry.scope, "", "1", "1", "");
    ServerRequest request = data.requestWith(url);
    // Always from the server, kept in the download cache for the cache
    // time, across launches: the list and page answer from it.
    request.http.cachePolicy = platform::kCacheNeverRead;
    request.http.cacheStorage = platform::CacheStorage::Lasting;
    request.http.secondsToCache = cacheTime;
    // Only kept, never read here: any page the server sends counts.
    data.addOperation(
        std::move(request),
        [weak](const ServerReply& reply) {
          auto me = std::static_pointer_cast<MainView>(weak.lock());
          if (!me) return;
          if (reply.ok() && reply.response.status < 400) me->prepareLoadFinished();
          else me->prepareLoadFailed();
        },
        ServerReplyKind::Page);
    queued.emplace_back(entry.key, platform::dates::format(platform::Clock::now(), kStampPattern));
  }

  auto cache = NetAccess::globalCache();
  Value stamps = cache->objectForKey(kPreloadStampsKey).value_or(Value::object());
  if (!stamps.is_object()) stamps = Value::object();
  for (auto& [key, stamp] : queued) stamps[key] = stamp;
  // Unwritten, the modules are simply preloaded again next time.
  (void)cache->setObject(stamps, kPreloadStampsKey, kPreloadStampsTimeout);
}

// The download cache has kept the reply; the run only counts it.
void MainView::prepareLoadFinished() { ++preloadCount_; }

void MainView::prepareLoadFailed() { ++preloadCount_; }

}  // namespace nimbra
