#pragma once
// The shared helper of the screens.
//
// NetAccess sends the file upload in the one upload format of the client,
// owns the per-server and per-user key-value caches, ends and starts the
// directory's person lists (services::PersonLists, owned by the directory)
// with each session, and answers which modules the login has. The requests the
// screens make of the server are their server objects' (the personal
// centre's and the menu's home/centre/CentreServer, the pickers'
// workflow/WorkflowServer, ...); what is left of them here is the push
// badge cleared once after a recovery (clearPushBadgeAfterRecovery).
//
// The implementation is split by concern:
//   NetAccess.cpp        set-up, the upload format, module helpers
//   NetAccessCaches.cpp  folders and key-value caches
//
// Threads: everything here is called on the main thread, and the helper's
// state (caches, module list) is touched there only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Services.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/Bytes.h"
#include "platform/base/KeyValueCache.h"
#include "platform/base/PackedValue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"

namespace platform {
class Image;
}  // namespace platform

namespace nimbra {

// A key-value cache of the request helper, on disk in one folder. Entries
// expire after the default lifetime (86400 s) and then read as absent,
// except under the lasting keys given at creation: those entries (settings
// the user chose) are kept until they are overwritten or removed.
class NetAccessCache {
 public:
  explicit NetAccessCache(std::string folder, std::set<std::string> lastingKeys = {},
                          double defaultTimeout = platform::KeyValueCache::kDefaultTimeout);

  const std::string& folder() const { return cache_.folder(); }
  bool isLastingKey(const std::string& key) const { return lasting_.count(key) > 0; }

  using Done = platform::KeyValueCache::Done;
  // True when a live entry exists.
  bool hasObjectForKey(const std::string& key) const { return cache_.hasObjectForKey(key); }
  // `timeout` in seconds from now; nullopt takes the default lifetime (or
  // none, for a lasting key). The entry reads back at once and is written
  // in the background (see platform::KeyValueCache): the result tells of
  // an earlier write that failed, `done` of this one.
  [[nodiscard]] platform::Result<void> setString(const std::string& value, const std::string& key,
                                                 std::optional<double> timeout = std::nullopt, Done done = {});
  [[nodiscard]] platform::Result<void> setObject(const platform::Value& value, const std::string& key,
                                                 std::optional<double> timeout = std::nullopt, Done done = {});
  [[nodiscard]] platform::Result<void> setData(const platform::Bytes& value, const std::string& key,
                                               std::optional<double> timeout = std::nullopt, Done done = {});
  std::optional<std::string> stringForKey(const std::string& key) const {
    return cache_.stringForKey(key);
  }
  std::optional<platform::Value> objectForKey(const std::string& key) const {
    return cache_.objectForKey(key);
  }
  std::optional<platform::Bytes> dataForKey(const std::string& key) const {
    return cache_.dataForKey(key);
  }
  void removeObjectForKey(const std::string& key) { cache_.removeObjectForKey(key); }
  void clearCache() { cache_.clearCache(); }

  platform::KeyValueCache& store() { return cache_; }

 private:
  std::optional<double> lifetimeFor(const std::string& key, std::optional<double> timeout) const;

  platform::KeyValueCache cache_;
  std::set<std::string> lasting_;
};

class NetAccess {
 public:
  // ---- cache keys -------------------------------------------------------
  // The copies of the directory's person lists in these caches are the
  // directory's, under its own keys (directory/PersonLists.h).
  // Private (per-user) cache.
  static constexpr const char* kCacheServerConfig = "serverconfig";
  // Settings the user chose; kept without expiry (lasting keys).
  static constexpr const char* kCacheLeftNavMenuType = "leftnavmenutype";  // "listnavmenu" / "sudokunavmenu"
  static constexpr const char* kCacheSynToMobileAutomatic = "syntomobileautomaic";  // "YES" / "NO"
  static constexpr const char* kCacheSynToServerAutomatic = "syntoserverautomaic";
  static constexpr const char* kCacheSynToMobileLastDate = "syntomobileautomaiclastdate";
  static constexpr const char* kCacheSynToServerLastDate = "syntoserverautomaiclastdate";
  // Global cache (written with kGlobalTimeout).
  static constexpr const char* kGlobalAllPerson = "array";
  static constexpr const char* kGlobalOrgTree = "arForTable";
  static constexpr double kGlobalTimeout = 360000.0;
  // Files in the private folder.
  static constexpr const char* kLastPersonArchive = "lastperson.archive";                // type 1
  static constexpr const char* kPickedPersonArchive = "hrmresorucelastperson.archive";   // type 2
  static constexpr const char* kCachePlist = "cache.plist";
  static constexpr const char* kModulePlist = "module.plist";

  using Params = std::vector<std::pair<std::string, std::string>>;

  // ---------------------------------------------------------------------
  // Set-up
  // ---------------------------------------------------------------------
  // The one instance, made on first use. Tests get a fresh one per case.
  static NetAccess& sharedNetAccess();
  ~NetAccess();
  NetAccess(const NetAccess&) = delete;
  NetAccess& operator=(const NetAccess&) = delete;

  // After every login, account switch and logout: cancels everything,
  // makes new caches for the current server and user and starts the
  // directory's person lists anew (an empty own record, empty lists).
  void reset();
  // Ends the person lists' session (no own record, no observers, queued
  // list jobs dropped), disconnects the chat engine, clears the global
  // cache and cancels the requests of this helper and of the session's
  // request queue.
  void cancelAllNetWork();
  // Waits (real time) until every person-list job queued so far has run
  // and, when called on the main thread, its reply and the cache writes
  // that follow have run too; for tests and for shutting down.
  bool waitForJobs(double timeout = 10.0);

  // The process-wide global key-value cache (directory lists, schedules,
  // preloaded pages), shared with other parts of the client.
  static std::shared_ptr<NetAccessCache> globalCache();

  // A multipart POST to `url`, outside every queue; `success` runs on the
  // main thread with the reply parsed as JSON (null when it is not JSON),
  // whatever the status. When no reply arrives at all, `failure` runs
  // instead.
  static void postWithbaseUrl(const std::string& url, const Params& params,
                              std::function<void(const platform::Value&)> success,
                              std::function<void()> failure);

  // ---------------------------------------------------------------------
  // The upload format of the client
  // ---------------------------------------------------------------------
  // One multipart POST to the upload address: "method" "upload",
  // "sessionkey", "uploadKey", "uploadFileName", "uploadContentType",
  // "uploadFileDuration" (voice clips only, "%f" seconds), then the file part
  // "uploadFile" with the file name and content type.
  static ServerRequest uploadServerRequest(const std::string& uploadKey,
                                           const std::string& fileName,
                                           const std::string& contentType, std::string data,
                                           std::optional<double> duration = std::nullopt);
  // The same rendered with the current session key.
  static platform::HttpRequest uploadRequest(const std::string& uploadKey,
                                             const std::string& fileName,
                                             const std::string& contentType,
                                             std::string data,
                                             std::optional<double> duration = std::nullopt);
  // The image as PNG, named "<upload key>_picture.png", on this helper's
  // queue. `done` gets the reply once, parsed as every call's is (the caller
  // reads "upload" from its result): a picture that cannot be encoded ends
  // at once with a refused-input failure, without sending. `done` does not
  // run when `target` has gone. Returns the upload key ("" when the image
  // could not be encoded).
  std::string upLoadPicWithTarget(std::weak_ptr<void> target, std::function<void(ServerReply&&)> done,
                                  const std::shared_ptr<platform::Image>& image);

  // ---------------------------------------------------------------------
  // After a recovery
  // ---------------------------------------------------------------------
  // A reply of the calls the helper's screens share (the personal
  // centre's, the menu's, the workflow pickers'): the first one replayed
  // and answered after a recovery that renewed the session key clears the
  // push badge on the server, once per recovery.
  void clearPushBadgeAfterRecovery(const ServerReply& reply);

  // ---------------------------------------------------------------------
  // Module helpers
  // ---------------------------------------------------------------------
  void defineModuleDict();
  bool foundModuleWithModule(int code) const;
  // "wctmodules" of the stored login reply (null when none).
  platform::Value readMouleArray() const;
  // Writes the list to "module.plist" in the background (see
  // plist::writeFileInBackground).
  [[nodiscard]] platform::Result<void> insertModuleArrayWhichNeedShow(const platform::Value& list);
  platform::Value moduleFoundDict() const { return moduleFoundDict_; }

  // ---------------------------------------------------------------------
  // Folders and key-value caches
  // ---------------------------------------------------------------------
  // PersistStore/<host key>, and the login id's folder inside it.
  std::string getPubilcArrayPath() const;
  std::string getPrivateArrayPath() const;
  // A file of the private folder; "" for a name that would leave it.
  std::string getArrayPathWithFileName(const std::string& fileName) const;
  // "<ip>_<port>", or the address alone when there is no port.
  std::string hostKey() const;
  // Null before the first reset().
  std::shared_ptr<NetAccessCache> egoPubilcCache() const;
  std::shared_ptr<NetAccessCache> egoPrivateCache() const;
  // The private cache's keys kept without expiry.
  static std::set<std::string> lastingPrivateKeys();

 private:
  NetAccess();

  // Why a file of the user's folder cannot be written: there is no user.
  static platform::Error noUserFolder();

  std::unique_ptr<platform::RequestQueue> requestQueue_;

  // The key after the last recovery that cleared the push badge: one
  // clearing per recovery, however many requests it replayed.
  std::string badgeClearedForKey_;

  std::shared_ptr<NetAccessCache> publicCache_, privateCache_;

  platform::Value moduleFoundDict_;  // null before defineModuleDict()

  // The server road's replies: cut when the object goes and when a session
  // ends. Last, so it is destroyed first.
  platform::WeakPtrFactory<NetAccess> weakFactory_{this};
};

}  // namespace nimbra
