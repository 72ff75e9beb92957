/*
 * Fetches the configuration until an answer comes and runs the module preload. A preload passes
 * from doPreload through prepareLoadModule to a background task that marks the due modules, then
 * back to queuePreload on the main thread, which sends the requests. isPreload_ and preloadCount_
 * carry the run's progress between calls of doPreload. Callbacks hold the model weakly, since
 * replies and timers can arrive after it is gone.
 */
#include "home/hub/HubModel.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "platform/base/Dates.h"
#include "platform/base/Strings.h"

namespace nimbra::hub {

using platform::Result;
using platform::Value;

HubModel::~HubModel() {
  if (configurationRetry_) platform::MainLoop::shared().cancel(configurationRetry_);
  weakFactory_.invalidateWeakPtrs();
}

void HubModel::stop() {
  stopped_ = true;
  if (configurationRetry_) platform::MainLoop::shared().cancel(configurationRetry_);
  configurationRetry_ = 0;
}

// ---------------------------------------------------------------------------
// Configuration

void HubModel::loadConfiguration(std::function<void()> answered) {
  configurationAnswered_ = std::move(answered);
  configurationDelay_ = 0;
  fetchConfiguration();
}

void HubModel::fetchConfiguration() {
  auto weak = weakFactory_.weak();
  (void)server_.loadConfiguration([weak](Result<ServerReply> reply) {
    HubModel* model = weak.get();
    // stop() cancels only a waiting retry, not a fetch already sent, so a late reply has to be
    // turned away here before it reaches the current session.
    if (!model || model->stopped_) return;
    if (!reply) {
      // No reply (the network not up yet, the server restarting, a reply
      // cut short): asked again after a back-off, as the chat login and
      // the update check wait for it. A changed certificate stays refused;
      // whatever the server answered, an error page too, is its answer.
      const platform::Error& why = reply.error();
      if (why.is(platform::Error::Code::Network) || why.is(platform::Error::Code::TimedOut) ||
          why.is(platform::Error::Code::BadReply))
        model->scheduleConfigurationRetry();
      // After any other failure no retry is scheduled and the answered callback does not run.
      return;
    }
    Session::current().analysisWithConfigReply(*reply);
    if (model->configurationAnswered_) model->configurationAnswered_();
  });
}

void HubModel::scheduleConfigurationRetry() {
  // A delay of 0 marks the first retry. The waits run 2, 4, 8, 16, 32 and then 60 seconds, as 64
  // is cut to the longest; loadConfiguration sets the delay back to 0.
  configurationDelay_ = configurationDelay_ == 0 ? kFirstConfigurationRetry
                                                 : std::min(configurationDelay_ * 2, kLongestConfigurationRetry);
  auto weak = weakFactory_.weak();
  configurationRetry_ = platform::MainLoop::shared().schedule(platform::Clock::now() + configurationDelay_, [weak] {
    HubModel* model = weak.get();
    if (!model || model->stopped_) return;
    // This timer has fired, so its id is dropped before the next fetch; otherwise stop() or the
    // destructor would cancel an id that is already spent.
    model->configurationRetry_ = 0;
    model->fetchConfiguration();
  });
}

// ---------------------------------------------------------------------------
// Preload

void HubModel::doPreload() {
  Session& data = Session::current();
  // A call during a run starts nothing. With 5 modules it leaves the flag set while the count is
  // 4, clears it at 5, and only the call after that can begin a new run.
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

void HubModel::prepareLoadModule() {
  Session& data = Session::current();
  isPreload_ = true;
  preloadCount_ = 0;

  std::vector<Entry> entries;
  const Value& modules = data.login().resultServerModules();
  if (modules.is_array()) {
    for (const Value& module : modules) {
      Entry entry;
      entry.module.group = platform::stringOf(module, "group");
      entry.module.module = platform::stringOf(module, "module");
      entry.module.scope = platform::stringOf(module, "scope");
      entries.push_back(std::move(entry));
    }
  }
  // The session and the clock are read before the task is posted, so the background step works on
  // captured values and judges all modules against the same moment.
  const double cacheTime = platform::intValue(data.config().resultServerCachetime());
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
          // With a cache time of 300, a stamp 600 seconds old is due and one 100 seconds old is
          // not; an age of exactly 300 is still skipped.
          entry.due = !queued || now - *queued > cacheTime;
        }
        return entries;
      },
      [weak = weakFactory_.weak()](std::vector<Entry> entries) {
        HubModel* model = weak.get();
        if (model && !model->stopped_) model->queuePreload(entries);
      });
}

void HubModel::queuePreload(const std::vector<Entry>& entries) {
  std::vector<std::pair<std::string, std::string>> queued;
  auto weak = weakFactory_.weak();
  for (const Entry& entry : entries) {
    if (!entry.due) {
      ++preloadCount_;
      continue;
    }
    // The download cache keeps the reply; the run only counts it.
    (void)server_.preloadModule(entry.module, [weak](Result<void>) {
      // Failed requests count too, since the run ends only when the count equals the number of
      // modules.
      if (HubModel* model = weak.get()) ++model->preloadCount_;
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

}  // namespace nimbra::hub
