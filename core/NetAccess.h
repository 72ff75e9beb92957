#pragma once
// The shared helper of the screens.
//
// NetAccess sends the file upload in the one upload format of the client,
// owns the per-server and per-user key-value caches, builds the directory
// person lists in the background and tells who observes them when they
// change, and answers which modules the login has. The requests the
// screens make of the server are their server objects' (the personal
// centre's and the menu's home/centre/CentreServer, the pickers'
// workflow/WorkflowServer, ...); what is left of them here is the push
// badge cleared once after a recovery (clearPushBadgeAfterRecovery).
//
// The implementation is split by concern:
//   NetAccess.cpp        set-up, the upload format, module helpers
//   NetAccessCaches.cpp  folders, key-value caches, person lists and the
//                        recent-contact archives
//
// Threads: everything here is called on the main thread, and the helper's
// state (lists, caches, archive files, observers) is touched there only.
// The person-list jobs read the directory one at a time, in order, on the
// helper's own serial queue, with their inputs taken by value, and hand the
// lists back to the main thread, where their observers hear of them.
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
  // Public (per-server) cache.
  static constexpr const char* kCacheAllPersonArray = "allPersonArrayCache";
  static constexpr const char* kCacheOrgArray = "orgArrayCache";
  // Private (per-user) cache.
  static constexpr const char* kCacheMyPersonMode = "myPersonMode";
  static constexpr const char* kCacheWorkMateArray = "workMateArrayCache";
  static constexpr const char* kCacheSubordinateArray = "subordinateArrayCache";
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

  using PersonList = services::DirectoryServices::PersonList;
  using WorkFlowList = services::DirectoryServices::WorkFlowList;
  using SharedPersonList = std::shared_ptr<const PersonList>;
  using SharedTree = std::shared_ptr<const platform::PackedValue>;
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
  // makes new caches for the current server and user and an empty own
  // record, and empties the four person lists.
  void reset();
  // Clears the own record and the list observers, disconnects the chat
  // engine, drops queued list jobs, clears the global cache and cancels the
  // requests of this helper and of the data object's request queue.
  void cancelAllNetWork();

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

  // ---------------------------------------------------------------------
  // Person lists
  // ---------------------------------------------------------------------
  QuelorPersonModePtr myPersonMode() const;
  void setMyPersonMode(QuelorPersonModePtr person);
  PersonList workMateArray() const;
  void setWorkMateArray(PersonList list);
  PersonList subordinateArray() const;
  void setSubordinateArray(PersonList list);
  // The list of all people and the organisation tree are large (a whole
  // directory) and replaced as a whole by each directory job, never changed
  // in place: they are handed out as shared read-only values, one copy for
  // every reader (never null; empty before the first job). The tree is
  // packed (platform/base/PackedValue.h): a screen walks its rows through
  // root() and makes the rows it shows into Values with toValue().
  SharedPersonList allPersonArray() const;
  // The search index of allPersonArray(), made with it off the main thread
  // (null when the list was set without one).
  std::shared_ptr<const services::PersonListIndex> allPersonIndex() const;
  void setAllPersonArray(PersonList list);
  SharedTree orgArray() const;
  void setOrgArray(platform::Value tree);
  WorkFlowList workFlowArray() const;
  void setWorkFlowArray(WorkFlowList list);

  // What a list job replaced: the own record with the colleagues and
  // subordinates, or the whole directory's people and tree.
  enum class ListChange { Colleagues, Directory };
  // `heard` runs on the main thread after each job that replaced lists,
  // while the subscription lasts and the session does: reset() and
  // cancelAllNetWork() end every observation, so a screen of an earlier
  // session hears nothing of a later one.
  platform::Subscription observeListChanges(std::function<void(ListChange)> heard);

  // Background jobs; each returns at once. The server and user they work
  // for, the store and the caches are taken when they are queued; the lists
  // change, and their observers hear of it, on the main thread when the
  // job's reply runs. Replies of jobs queued before cancelAllNetWork are
  // dropped.
  void getWorkMateArrayAndsubordinateArrayWithmyID(const std::string& myID, bool fromCache);
  void getOrgArraAndPersonArrayFromCache(bool fromCache);
  void getWorkFlowArray();
  // After the directory sync stored new people: the directory job, the
  // colleague job for the own id and the archive refresh, in this order.
  void changeHrmResourceData();
  void changeWorkFlowArray();
  // Waits (real time) until every job queued so far has run and, when
  // called on the main thread, its reply and the cache writes that follow
  // have run too; for tests and for shutting down.
  bool waitForJobs(double timeout = 10.0);

  // Recently contacted people: type 1 person cards opened, type 2 people
  // picked. insertPerson sets the record's date to now and keeps it under
  // its id (never the own record); readPersonFromType gives newest first.
  void insertPerson(const QuelorPersonModePtr& person, int type);
  PersonList readPersonFromType(int type) const;
  // Queues a refresh of both archives against the directory. People
  // recorded while it runs are kept.
  void synLastpersonArchive();
  void synLastpersonArchiveWithFileName(const std::string& fileName);

  // An archived person record under a key of "cache.plist", written in the
  // background and read back at once. Refused, with nothing written, for a
  // null record.
  [[nodiscard]] platform::Result<void> setCache(const QuelorPersonModePtr& object, const std::string& key);
  QuelorPersonModePtr readCacheForKey(const std::string& key) const;

  // Person lists as stored in caches and files (lists of archives).
  static platform::Value archivePersons(const PersonList& list);
  static PersonList unarchivePersons(const platform::Value& list);

 private:
  NetAccess();

  using Services = std::shared_ptr<services::DirectoryServices>;
  // The own record as the job sequence knows it: its department and name,
  // which pick the colleagues. Set by the colleague jobs that found or
  // restored the record and by setMyPersonMode(), in the order they were
  // queued, so a job works with the record the jobs before it left. Touched
  // on the serial queue only; a new session gets a new one.
  struct JobSequence {
    std::string department;
    std::string name;
  };
  static JobSequence basisOf(const Services& services, const QuelorPersonModePtr& me);
  struct ColleagueResult {
    bool fromCache = false;
    std::optional<PersonList> mates, subordinates;  // unset: left as they are
    QuelorPersonModePtr me;                         // null: left as it is
    std::string myId;
    platform::Value archivedMe, archivedMates, archivedSubordinates;
  };
  struct DirectorySnapshot {
    SharedPersonList people;
    std::shared_ptr<const services::PersonListIndex> index;  // of `people`
    SharedTree tree;
    // The people's archive (the JSON text of the list of keyed archives),
    // written to this file before the records are handed out; the stored
    // copies are made from it. The file goes when the last holder does,
    // also when the job's reply is dropped. Null when it could not be made.
    std::shared_ptr<const std::string> archiveFile;
  };
  struct DirectoryResult {
    std::optional<DirectorySnapshot> cached, fresh;
  };
  // The work of the jobs (serial queue, inputs by value) and the replies
  // that apply their results (main thread).
  static ColleagueResult colleagueWork(const Services& services,
                                       const std::shared_ptr<NetAccessCache>& cache,
                                       const std::shared_ptr<JobSequence>& sequence,
                                       const std::string& myID, bool fromCache);
  void applyColleagues(const std::shared_ptr<NetAccessCache>& cache, ColleagueResult result);
  static DirectoryResult directoryWork(const Services& services,
                                       const std::shared_ptr<NetAccessCache>& cache,
                                       bool fromCache);
  void applyDirectory(const std::shared_ptr<NetAccessCache>& cache, const std::string& hostKey,
                      DirectoryResult result);
  // Writes cache entries on the serial queue, behind the jobs.
  void writeInBackground(std::shared_ptr<NetAccessCache> cache,
                         std::vector<std::pair<std::string, platform::Value>> entries,
                         std::optional<double> timeout = std::nullopt);
  // The directory job's stored copies (the caches and the user defaults),
  // written on the serial queue from the archive file and the shared tree
  // without making either whole in memory.
  void writeDirectoryCopies(std::shared_ptr<NetAccessCache> cache, std::string hostKey, DirectorySnapshot snapshot);
  void notifyListChange(ListChange change);
  static platform::Value archivePersons(const Services& services, const PersonList& list);
  static PersonList unarchivePersons(const Services& services, const platform::Value& list);
  // An archive's entries as the directory has them now (null for people
  // no longer in it); then merged into the file as it stands.
  static platform::Value refreshArchive(const Services& services, const platform::Value& taken);
  static void mergeRefreshedArchive(const std::string& path, const platform::Value& taken,
                                    const platform::Value& refreshed);
  std::string archivePathForType(int type) const;
  // Archives are read as the background writer's pending writes leave them
  // and written there, owner only.
  static platform::Value readArchive(const std::string& path);
  [[nodiscard]] static platform::Result<void> writeArchive(const std::string& path, const platform::Value& dictionary);
  // Why a file of the user's folder cannot be written: there is no user.
  static platform::Error noUserFolder();

  std::unique_ptr<platform::RequestQueue> requestQueue_;
  std::unique_ptr<platform::SerialQueue> operationQueue_;
  std::shared_ptr<JobSequence> jobSequence_;

  // The key after the last recovery that cleared the push badge: one
  // clearing per recovery, however many requests it replayed.
  std::string badgeClearedForKey_;

  // The list observers of this session, by id.
  using ListObservers = std::map<uint64_t, std::function<void(ListChange)>>;
  std::shared_ptr<ListObservers> listObservers_ = std::make_shared<ListObservers>();
  uint64_t nextObserver_ = 0;

  QuelorPersonModePtr myPersonMode_;
  PersonList workMateArray_, subordinateArray_;
  SharedPersonList allPersonArray_ = std::make_shared<const PersonList>();
  std::shared_ptr<const services::PersonListIndex> allPersonIndex_;
  SharedTree orgArray_ = platform::PackedValue::emptyArray();
  WorkFlowList workFlowArray_;
  std::shared_ptr<NetAccessCache> publicCache_, privateCache_;

  platform::Value moduleFoundDict_;  // null before defineModuleDict()

  // The jobs' replies and the server road's replies: cut when the object
  // goes and when a session ends. Last, so it is destroyed first.
  platform::WeakPtrFactory<NetAccess> weakFactory_{this};
};

}  // namespace nimbra
