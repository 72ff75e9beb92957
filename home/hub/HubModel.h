#pragma once
// What the hub asks of the server for its login, without its views: the
// configuration again once the hub is up, and the module preload.
//
// The preload, when the configuration asks for it ("preload" "1"): the
// first list page of every list module and the page of every page module
// is fetched once into the download cache, so that the module opens at
// once; each module is stamped with the time its request was queued and
// skipped while the stamp is younger than the cache time. Which modules are
// due is read in the background (the stamps are a file of the global
// key-value cache); the requests are queued and stamped on the main
// thread, where "refreshListByWeb" removes stamps. The run writes only the
// stamps of the requests it queued, onto the stamps as they are at that
// moment, so a stamp removed while the run looked at the modules stays
// removed and the list asks the server. The run counts every module, at
// once when it is skipped, when its request ends when fetched; the next
// run starts only once every module of the run was counted.
//
// The hub owns it; stop() ends what the login started (a configuration
// fetch waiting to be tried again included). Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "home/hub/HomeServer.h"
#include "platform/base/RunLoop.h"

namespace nimbra::hub {

class HubModel {
 public:
  // The preload stamps in the global key-value cache: "module_<group>_
  // <module>_<scope>" -> the local time the module's preload request was
  // queued (kStampPattern), kept 100 hours.
  static constexpr const char* kPreloadStampsKey = "preloadModuleCachedDict";
  static constexpr double kPreloadStampsTimeout = 360000.0;
  static constexpr const char* kStampPattern = "yyyy-MM-dd HH:mm:ss.SSSS";

  HubModel() = default;
  ~HubModel();
  HubModel(const HubModel&) = delete;
  HubModel& operator=(const HubModel&) = delete;

  // The back-off of a configuration fetch that got no reply: the first
  // delay, doubled after each attempt up to the longest.
  static constexpr double kFirstConfigurationRetry = 2;
  static constexpr double kLongestConfigurationRetry = 60;

  // Fetches the configuration; an answer is read into the session and
  // then `answered` runs. A fetch that got no reply (no connection, a
  // time-out, a reply cut short) is tried again after a back-off until one
  // comes or the login ends.
  void loadConfiguration(std::function<void()> answered);

  // A preload run when the configuration asks for one and none is under
  // way; with one under way, it ends once every module was counted.
  void doPreload();
  bool isPreload() const { return isPreload_; }
  int preloadCount() const { return preloadCount_; }

  // The login ended: nothing more is queued or read.
  void stop();

 private:
  struct Entry {
    ModuleAddress module;
    bool due = false;
  };
  void prepareLoadModule();
  void queuePreload(const std::vector<Entry>& entries);
  void fetchConfiguration();
  void scheduleConfigurationRetry();

  HomeServer server_;
  std::function<void()> configurationAnswered_;
  double configurationDelay_ = 0;
  uint64_t configurationRetry_ = 0;
  bool stopped_ = false;
  bool isPreload_ = false;
  int preloadCount_ = 0;
  platform::WeakPtrFactory<HubModel> weakFactory_{this};
};

}  // namespace nimbra::hub
