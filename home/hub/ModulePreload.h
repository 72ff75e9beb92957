#pragma once
// The module preload of a login, when the configuration asks for it
// ("preload" "1"): the first list page of every list module and the page of
// every page module is fetched once into the download cache, so that the
// module opens at once.
//
// A run starts kPreloadDelay after the login (schedule()), once the start's
// own requests are out. Each module is stamped with the time its request
// was queued and skipped while the stamp is younger than the cache time.
// Which modules are due is read in the background (the stamps are a file of
// the global key-value cache); the requests are queued and stamped on the
// main thread, where forget() removes stamps. The run writes only the
// stamps of the requests it queued, onto the stamps as they are at that
// moment, so a stamp removed while the run looked at the modules stays
// removed and the list asks the server. The run counts every module, at
// once when it is skipped, when its request ends when fetched; the next run
// starts only once every module of the run was counted.
//
// The login's hub owns it: what it scheduled or queued ends with it.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "home/hub/HomeServer.h"
#include "platform/base/RunLoop.h"

namespace nimbra {
class Session;
}  // namespace nimbra

namespace nimbra::hub {

class ModulePreload {
 public:
  // The preload stamps in the global key-value cache: "module_<group>_
  // <module>_<scope>" -> the local time the module's preload request was
  // queued (kStampPattern), kept 100 hours. The module list answers from
  // the download cache while its module has a stamp.
  static constexpr const char* kPreloadStampsKey = "preloadModuleCachedDict";
  static constexpr double kPreloadStampsTimeout = 360000.0;
  static constexpr const char* kStampPattern = "yyyy-MM-dd HH:mm:ss.SSSS";
  // From the login to its run, in seconds.
  static constexpr double kPreloadDelay = 2.0;

  explicit ModulePreload(Session& session) : session_(session), server_(session) {}
  ~ModulePreload();
  ModulePreload(const ModulePreload&) = delete;
  ModulePreload& operator=(const ModulePreload&) = delete;

  // The run, kPreloadDelay from now.
  void schedule();
  // A run when the configuration asks for one and none is under way; with
  // one under way, it ends once every module was counted.
  void doPreload();
  bool isPreload() const { return isPreload_; }
  int preloadCount() const { return preloadCount_; }

  // A page said the module's items changed on the server: its next list
  // asks the server instead of the download cache, and the page of the
  // item (when `address` names one) that its list prefetched goes with its
  // row. Only this module's stamp changes.
  static void forget(const ModuleAddress& address);

 private:
  struct Entry {
    ModuleAddress module;
    bool due = false;
  };
  void prepareLoadModule();
  void queuePreload(const std::vector<Entry>& entries);

  Session& session_;
  HomeServer server_;
  uint64_t scheduled_ = 0;
  bool isPreload_ = false;
  int preloadCount_ = 0;
  platform::WeakPtrFactory<ModulePreload> weakFactory_{this};
};

}  // namespace nimbra::hub
