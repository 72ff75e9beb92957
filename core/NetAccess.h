#pragma once
// The shared request helper.
//
// NetAccess sends the small fixed set of server requests that the home,
// workflow, contacts, schedule, chat and micro-blog screens share. Each
// request carries a tag; its reply goes to the screen registered in the slot
// of that tag (NetAccessDelegate). Requests go through the server road
// (ServerCall): a reply that says the session expired ("005") waits while
// the session is renewed silently, then goes out again with the new key and
// reaches the screen once. It also sends the file upload in
// the one upload format of the client, owns the per-server and per-user
// key-value caches, and builds the directory person lists in the
// background.
//
// The implementation is split by concern:
//   NetAccess.cpp        set-up, tagged requests and their replies, the
//                        upload format, module helpers
//   NetAccessCaches.cpp  folders, key-value caches, person lists and the
//                        recent-contact archives
//
// Threads: everything here is called on the main thread, and the helper's
// state (slots, lists, caches, archive files) is touched there only. The
// person-list jobs read the directory one at a time, in order, on the
// helper's own serial queue, with their inputs taken by value, and hand the
// lists back to the main thread; delegates are called on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/NetAccessDelegate.h"
#include "core/Services.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/Bytes.h"
#include "platform/base/KeyValueCache.h"
#include "platform/base/PackedValue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"

namespace platform {
class Image;
class ViewController;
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
  // ---- tags -------------------------------------------------------------
  static constexpr int kTagBadge = 1;
  static constexpr int kTagUserInfo = 2;
  static constexpr int kTagGetBlackWorkFlow = 3;
  static constexpr int kTagSetBlackWorkFlow = 4;
  static constexpr int kTagSignStatus = 5;
  static constexpr int kTagSignInOut = 6;
  static constexpr int kTagWorkCenterList = 7;
  static constexpr int kTagWorkCenterCount = 8;
  static constexpr int kTagSingalListItem = 9;
  static constexpr int kTagUserCount = 10;
  static constexpr int kTagNewWorkFlowSource = 11;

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
  // makes new caches for the current server and user, an empty kept-request
  // list and an empty own record, and empties the four person lists.
  void reset();
  // Clears eight screen slots and the own record, disconnects the chat
  // engine, drops queued list jobs, clears the global cache and cancels the
  // requests of this helper and of the data object's request queue.
  void cancelAllNetWork();
  void cancelRequestWithTag(int tag);

  // The process-wide global key-value cache (directory lists, schedules,
  // preloaded pages), shared with other parts of the client.
  static std::shared_ptr<NetAccessCache> globalCache();

  // ---------------------------------------------------------------------
  // Tagged requests
  // ---------------------------------------------------------------------
  // Tag 1 for every login module, in order (nothing without modules).
  void loadBadge();
  void loadBadgeWithModuleconfig(const platform::Value& module);
  std::string getBadgeRequestURLWithModule(const std::string& module,
                                           const std::string& scope) const;
  void loadUserInfo();                                       // tag 2
  void loadBlackWorkFlow();                                  // tag 3
  void setWorkFlowWithString(const std::string& workflows);  // tag 4 (form POST)
  void getSignStatus();                                      // tag 5
  // Tag 6: type 1 signs in, type 2 signs out (other types send nothing).
  void signInOrSignOutWithType(int type, const std::string& latitude,
                               const std::string& longitude, const std::string& addr);
  // Tag 7; pending tag-7 requests are cancelled first.
  void getWorkCenterListWithURL(const std::string& url);
  // Tag 8 without a user id, tag 10 with one; nothing for an empty category.
  void getCategoryNumberWithCateid(const std::string& cateid, const std::string& userid);
  void getWeiBoNumberWithUserid(const std::string& userid);    // tag 8
  // Tag 9; `dict` holds "module", "scope", "detail" (nothing when empty).
  void getSingalListItemWithDict(const platform::Value& dict);
  // Tag 11; the keyword escaped in GB 18030 ("" for all).
  void getCreateNewFlowWithKeyWord(const std::string& keyword);

  // Common request operations. Both return the call's id (ServerCall).
  // A GET of `url`; the current session key in it is renewed when the
  // request is replayed after a re-login.
  uint64_t downLoadWithUrl(const std::string& url, int tag, const platform::Value& userinfo);
  // The same for an address built as a ServerUrl.
  uint64_t downLoadWithUrl(ServerUrl url, int tag, const platform::Value& userinfo);
  // A URL-encoded form POST to the upload address, fields in order.
  uint64_t postWithTag(int tag, const platform::Value& userinfo, const Params& params);
  // A multipart POST to `url`, outside the queue; `success` runs on the main
  // thread with the reply parsed as JSON (null when it is not JSON), whatever
  // the status. When no reply arrives at all, `failure` runs instead.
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
  // Replies (main thread)
  // ---------------------------------------------------------------------
  // A reply to deliver by its tag (an error number or an error status goes
  // to the tag's failure operation).
  void requestFinished(const platform::HttpRequest& request, const platform::HttpResponse& response);
  void requestFailed(const platform::HttpRequest& request);
  // A request replayed after a silent re-login ended: "reconnectSuccess"
  // "YES" delivers its reply like any other, "NO" reports it failed.
  void isReconnectSuccess(const platform::HttpRequest& request,
                          const platform::HttpResponse& response);
  // A reply of the requests the helper's screens share (the personal
  // centre's, the menu's, the workflow pickers'): the first one replayed
  // and answered after a recovery that renewed the session key clears the
  // push badge on the server, once per recovery.
  void clearPushBadgeAfterRecovery(const ServerReply& reply);
  // Requests waiting for a re-login to be sent again, in order.
  std::vector<platform::HttpRequest> failureRequestArray() const;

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
  // Screen slots (not owning; main thread)
  // ---------------------------------------------------------------------
  using Slot = std::weak_ptr<NetAccessDelegate>;
  Slot leftViewController() const { return slot(left_); }
  void setLeftViewController(Slot s) { setSlot(left_, std::move(s)); }
  Slot rightViewController() const { return slot(right_); }
  void setRightViewController(Slot s) { setSlot(right_, std::move(s)); }
  Slot AddressbookViewController() const { return slot(addressBook_); }
  void setAddressbookViewController(Slot s) { setSlot(addressBook_, std::move(s)); }
  Slot WorkFlowSettingViewController() const { return slot(workFlowSetting_); }
  void setWorkFlowSettingViewController(Slot s) { setSlot(workFlowSetting_, std::move(s)); }
  Slot WorkViewController() const { return slot(work_); }
  void setWorkViewController(Slot s) { setSlot(work_, std::move(s)); }
  Slot SpeechViewController() const { return slot(speech_); }
  void setSpeechViewController(Slot s) { setSlot(speech_, std::move(s)); }
  Slot UserDetailViewController() const { return slot(userDetail_); }
  void setUserDetailViewController(Slot s) { setSlot(userDetail_, std::move(s)); }
  Slot CreateWorkFlowViewController() const { return slot(createWorkFlow_); }
  void setCreateWorkFlowViewController(Slot s) { setSlot(createWorkFlow_, std::move(s)); }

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

  // Background jobs; each returns at once. The server and user they work
  // for, the store and the caches are taken when they are queued; the lists
  // change, and the address book hears of it, on the main thread when the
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

  Slot slot(const Slot& s) const;
  void setSlot(Slot& s, Slot value);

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
  std::shared_ptr<NetAccessDelegate> receiverForTag(int tag) const;

  // Every tagged request goes through the server road on this helper's
  // queue, with the session recovery; its reply comes back to handleReply.
  uint64_t sendTagged(ServerRequest request);
  void handleReply(const ServerReply& reply);
  void deliver(const platform::HttpRequest& request, const platform::Value& reply);
  // <base>client.do and <base><path>.
  ServerUrl clientDo() const;
  ServerUrl serverPath(const std::string& path) const;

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
  void notifyAddressBook(void (NetAccessDelegate::*notice)());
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

  Slot left_, right_, addressBook_, workFlowSetting_, work_, speech_, userDetail_, createWorkFlow_;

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
