#include "home/hub/ModulePreload.h"

#include <optional>
#include <utility>

#include "core/NetAccess.h"
#include "core/Session.h"
#include "platform/base/Dates.h"
#include "platform/base/Strings.h"

namespace nimbra::hub {

using platform::Result;
using platform::Value;

ModulePreload::~ModulePreload() {
  if (scheduled_) platform::cancelDispatch(scheduled_);
}

void ModulePreload::schedule() {
  if (scheduled_) platform::cancelDispatch(scheduled_);
  auto weak = weakFactory_.weak();
  scheduled_ = platform::dispatchAfter(kPreloadDelay, [weak] {
    ModulePreload* preload = weak.get();
    if (!preload) return;
    preload->scheduled_ = 0;
    preload->doPreload();
  });
}

void ModulePreload::doPreload() {
  if (isPreload_) {
    const Value& modules = session_.login().resultServerModules();
    if (modules.is_array() && preloadCount_ == static_cast<int>(modules.size())) isPreload_ = false;
    return;
  }
  if (session_.config().resultServerPreload() == "1") {
    prepareLoadModule();
  } else {
    isPreload_ = false;
  }
}

void ModulePreload::prepareLoadModule() {
  isPreload_ = true;
  preloadCount_ = 0;

  std::vector<Entry> entries;
  const Value& modules = session_.login().resultServerModules();
  if (modules.is_array()) {
    for (const Value& module : modules) {
      Entry entry;
      entry.module.group = platform::stringOf(module, "group");
      entry.module.module = platform::stringOf(module, "module");
      entry.module.scope = platform::stringOf(module, "scope");
      entries.push_back(std::move(entry));
    }
  }
  const double cacheTime = platform::intValue(session_.config().resultServerCachetime());
  const double now = platform::Clock::now();

  platform::postTaskAndReply(
      nullptr,
      [entries = std::move(entries), cache = NetAccess::globalCache(), cacheTime, now]() mutable {
        Value stamps = cache->objectForKey(kPreloadStampsKey).value_or(Value::object());
        if (!stamps.is_object()) stamps = Value::object();
        for (Entry& entry : entries) {
          const std::string stamp = platform::stringOf(stamps, entry.module.preloadStampKey());
          // A stamp that is no time in the pattern counts as due.
          const auto queued = stamp.empty() ? std::nullopt : platform::dates::parse(stamp, kStampPattern);
          entry.due = !queued || now - *queued > cacheTime;
        }
        return entries;
      },
      [weak = weakFactory_.weak()](std::vector<Entry> entries) {
        if (ModulePreload* preload = weak.get()) preload->queuePreload(entries);
      });
}

void ModulePreload::queuePreload(const std::vector<Entry>& entries) {
  std::vector<std::pair<std::string, std::string>> queued;
  auto weak = weakFactory_.weak();
  for (const Entry& entry : entries) {
    if (!entry.due) {
      ++preloadCount_;
      continue;
    }
    // The download cache keeps the reply; the run only counts it.
    (void)server_.preloadModule(entry.module, [weak](Result<void>) {
      if (ModulePreload* preload = weak.get()) ++preload->preloadCount_;
    });
    queued.emplace_back(entry.module.preloadStampKey(), platform::dates::format(platform::Clock::now(), kStampPattern));
  }

  auto cache = NetAccess::globalCache();
  Value stamps = cache->objectForKey(kPreloadStampsKey).value_or(Value::object());
  if (!stamps.is_object()) stamps = Value::object();
  for (auto& [key, stamp] : queued) stamps[key] = stamp;
  // Unwritten, the modules are simply preloaded again next time.
  (void)cache->setObject(stamps, kPreloadStampsKey, kPreloadStampsTimeout);
}

void ModulePreload::forget(const ModuleAddress& address) {
  // Only this key changes: a preload that stamps other modules meanwhile
  // keeps its stamps, and this removal keeps its effect.
  auto cache = NetAccess::globalCache();
  Value stamps = cache->objectForKey(kPreloadStampsKey).value_or(Value::object());
  if (!stamps.is_object()) stamps = Value::object();
  stamps.erase(address.preloadStampKey());
  // Unwritten, the old stamp stays until it expires: the list may show the
  // cached copy until then, as it would without this.
  (void)cache->setObject(stamps, kPreloadStampsKey, kPreloadStampsTimeout);
  // The item's page that the list prefetched is as old as its row: the
  // process screen would open it for a day otherwise.
  if (address.detail.value_or("").empty()) return;
  ModuleAddress item = address;
  item.type = "1";
  cache->removeObjectForKey(item.pageCacheKey());
}

}  // namespace nimbra::hub
