#pragma once
// The one shared directory object of the process: the person selection
// that every picker shares, the sync of the directory tables and the
// directory lists the pickers show.
//
// Sync. The home's timer calls updateData() (main thread) at most once a
// second, when the last tick said the next one has something to do.
// When idle, a tick starts a run: the bookkeeping is read on the
// directory's queue, one change question asks the server which tables
// changed since their stamps, each changed table is downloaded (people as
// bytes, stored as they are parsed) and stored on the queue, one table at a
// time. Once the six organisation tables are stored or known unchanged,
// the next tick completes the run, has the request helper make its person
// lists again when their tables changed, and starts the cache build; an
// hour after a completed run the state is reset and the next tick starts
// over.
//
// A failed question or download of an organisation table, an unreadable
// answer or a refused store ends the run at once: its other requests are
// cancelled, the tables stored so far keep their stamps, and the next run
// waits 60 s, twice as long after each further failure in a row, at most an
// hour. A session that expired is renewed once by the server road
// (ServerCall) and the request sent again; if that fails, the run ends.
//
// Lists. The organisation tree and all people are the directory's person
// lists (PersonLists), handed out as they are. The groups, the current group's
// members and their A-Z sections and the avatar dictionary are made by the
// cache build on the queue and replace the old ones on the main thread in one
// step. Those readers may be called on any thread; getOrgTreeData(),
// getAllArray() and getDictionary() belong to the main thread, where the
// helper's lists and the people records live.
//
// Selection. Any thread: the directory queries read it on background
// threads to mark the people they return.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/SessionOrganisation.h"
#include "core/NetAccess.h"
#include "directory/PersonLists.h"
#include "core/ServerCall.h"
#include "directory/DirectoryServer.h"
#include "directory/DirectoryCacheBuild.h"
#include "directory/DirectorySyncPlan.h"
#include "directory/PersonSections.h"
#include "directory/QuelorDBUtils.h"
#include "home/services/Directory.h"
#include "platform/base/RunLoop.h"
#include "workflow/WorkflowServices.h"

namespace nimbra {

// The current person selection: ids in the order added. Safe from any
// thread.
class SharedSelection {
 public:
  // Appends a non-empty id (again, when it is already selected).
  void addSelect(const std::string& id);
  // Appends every id, without checks.
  void addSelectArray(const std::vector<std::string>& ids);
  // Replaces the selection by the one id (an empty one included); none
  // (an absent id) leaves it empty.
  void setSelect(const std::optional<std::string>& id);
  // Removes every element equal to the id.
  void removeSelect(const std::string& id);
  void clearSelect();
  // The selection as it is now (a copy: it may change on another thread
  // the moment after).
  std::vector<std::string> getSelect() const;
  bool isSelect(const std::string& id) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> selectedArray_;
};

// How far the directory has come, for the screens that wait for it (the
// address book, the person picker): what the run is doing now, or why the
// last one ended early.
struct DirectoryProgress {
  enum class Step {
    Waiting,  // no run under way and none has failed: the next tick starts one
    Asking,   // the change question is out
    Fetching, // tables are downloaded and stored, `tablesDone` of `tablesTotal`
    Storing,  // the people are being stored, `peopleStored` so far
    Listing,  // every table is stored; the lists are being made
    Ready,    // the tree and all people are there
    Failed,   // the last run ended early, for `failure`
  };
  Step step = Step::Waiting;
  size_t tablesDone = 0;
  size_t tablesTotal = 0;
  size_t peopleStored = 0;
  std::string failure;
  bool operator==(const DirectoryProgress&) const = default;
};

class BrowserData final : public services::DirectorySync, public services::DirectoryAvatars {
 public:
  using PersonList = QuelorDBUtils::PersonList;
  using GroupList = std::vector<QuelorGroupModePtr>;
  using Letters = std::vector<std::string>;
  using Divided = std::vector<PersonList>;

  // The flags of the sync and cache state machine.
  struct SyncState {
    bool isUpdating = false;  // a run is in progress
    bool isUpdated = false;   // the run completed at lastUpdatedData
    bool isCaching = false;   // the cache build runs
    bool isCached = false;    // the cache build of this run finished
    bool isHrmResourceChanged = false;  // people were downloaded in this run
    std::array<bool, directory_sync::kOrganisationTables.size()> tables{};
    std::optional<double> lastUpdatedData;
    double retryAt = 0;   // a failed run: no new run before this time
    double backoff = 0;   // the last wait after a failure (0: none)
    std::string lastFailure;  // why the last run ended early ("" when none did)
  };

  static constexpr double kRunInterval = 3600.0;
  static constexpr const char* kQueueName = "directory";

  // The process's object (a fresh one per test case).
  static std::shared_ptr<BrowserData> sharedInstance();
  ~BrowserData() override;
  BrowserData(const BrowserData&) = delete;
  BrowserData& operator=(const BrowserData&) = delete;

  // ---- Selection --------------------------------------------------------
  SharedSelection& selection() { return *selection_; }
  const std::shared_ptr<SharedSelection>& sharedSelection() const { return selection_; }
  void addSelect(const std::string& id) { selection_->addSelect(id); }
  void addSelectArray(const std::vector<std::string>& ids) { selection_->addSelectArray(ids); }
  void setSelect(const std::optional<std::string>& id) { selection_->setSelect(id); }
  void removeSelect(const std::string& id) { selection_->removeSelect(id); }
  void clearSelect() { selection_->clearSelect(); }
  std::vector<std::string> getSelect() const { return selection_->getSelect(); }
  bool isSelect(const std::string& id) const { return selection_->isSelect(id); }

  // ---- Sync (main thread) -----------------------------------------------
  // Clears the state of the sync and cache state machine (and a failed
  // run's wait), so that the next tick starts a run, and keys the cache by
  // the active server. Keeps the selection, the lists and the group.
  void reset() override;
  double updateData() override;
  // The per-user organisation tables are not this store's: done at once.
  void loadSyncData(std::function<void()> complete) override;
  const SyncState& syncState() const { return state_; }
  // What the sync is doing now (main thread). Each change of it is posted
  // as kProgressChanged, at most every kPeopleProgressRows stored people
  // while the people are stored.
  DirectoryProgress progress() const;
  static constexpr const char* kProgressChanged = "directoryProgressChanged";
  static constexpr size_t kPeopleProgressRows = 2000;

  // ---- Lists ------------------------------------------------------------
  // "<host>_<port>", or the host alone without a port; set by reset().
  const std::string& cachePubilcKey() const { return cachePubilcKey_; }
  // The position, among the group ids, of the group whose members the
  // cache holds; taken by the next build.
  int32_t orgTableViewRow() const;
  void setOrgTableViewRow(int32_t row);
  // The id of that group, as the last build took it (0 before one).
  int64_t getGroupID() const;

  // The helper's organisation tree and list of all people, never copies
  // (main thread). getAllArray() first marks every person "1" or "0" in
  // `isClicked` by the selection.
  PersonLists::SharedTree getOrgTreeData() const;
  PersonLists::SharedPersonList getAllArray();
  // Both non-empty: what the pickers wait for (main thread).
  bool isDirectoryReady() const;

  // From the last cache build; empty before one.
  std::shared_ptr<const GroupList> getGroupNameData() const;
  std::shared_ptr<const PersonList> getGroupData() const;
  std::shared_ptr<const Letters> getSectionData1() const;
  std::shared_ptr<const Divided> getDividedData1() const;
  std::shared_ptr<const Letters> getAllPersonData1() const;

  // Person id -> avatar address: the last build's (replaceable), and a new
  // one made from the helper's list of all people (main thread).
  std::shared_ptr<const services::AvatarDictionary> dict() override;
  void setDict(std::shared_ptr<const services::AvatarDictionary> dict);
  std::shared_ptr<const services::AvatarDictionary> getDictionary() override;

  // A flag screens may set and read.
  bool isLoading() const { return isLoading_; }
  void setIsLoading(bool loading) { isLoading_ = loading; }

  // Waits (real time) until the directory's queue has run dry and, on the
  // main thread, the replies it queued have run; for tests and benchmarks.
  bool waitForJobs(double timeout = 10.0);
  // Calls and downloads of the current run still waiting for the server.
  size_t pendingCalls() const { return server_.pending() + downloads_.size(); }
  // How this sync names itself to the shared downloads.
  static constexpr const char* kDownloadAsker = "directory";

 private:
  BrowserData();

  double nextTickAt(double now) const;

  // ---- the run (BrowserDataSync.cpp) ----
  struct Bookkeeping {
    std::map<std::string, std::string> stamps;
    bool ready = true;  // false: the tables could not be made
  };
  void startRun();
  void askForChanges(uint64_t run, const Bookkeeping& bookkeeping);
  void onChangeAnswer(uint64_t run, platform::Result<directory_sync::ChangeAnswer> answer);
  void getDataWithName(uint64_t run, const std::string& table);
  void onTableReply(uint64_t run, const std::string& table, platform::Result<SyncDownloads::FilePtr> file);
  void onStored(uint64_t run, const std::string& table, const platform::Result<QuelorDBUtils::TableWrite>& stored);
  void endRun(uint64_t run, const std::string& reason);
  // Posts kProgressChanged when progress() differs from what was posted last.
  void noteProgress();
  void cancelCalls();

  // ---- the cache build (BrowserDataCache.cpp) ----
  void startCacheBuild();
  void applyCache(uint64_t build, bool consumedPeopleChange, CacheBuildResult result);

  std::shared_ptr<SharedSelection> selection_ = std::make_shared<SharedSelection>();
  std::unique_ptr<platform::SerialQueue> queue_;
  SyncState state_;
  uint64_t run_ = 0;    // the current run's number; replies of other runs are late
  uint64_t build_ = 0;  // likewise for cache builds
  DirectoryServer server_;           // the current run's change question
  std::vector<uint64_t> downloads_;  // and its table downloads (tickets)
  // Tables the request helper's person lists are made from were stored
  // since it last made them.
  bool personListsBehind_ = false;
  // The people of the current run stored so far, and whether they are
  // being stored now.
  size_t peopleStored_ = 0;
  bool storingPeople_ = false;
  DirectoryProgress postedProgress_;
  std::string cachePubilcKey_;
  bool isLoading_ = false;

  struct Lists {
    std::shared_ptr<const GroupList> groups = std::make_shared<const GroupList>();
    std::shared_ptr<const PersonList> members = std::make_shared<const PersonList>();
    std::shared_ptr<const PersonSections> groupSections = std::make_shared<const PersonSections>();
    std::shared_ptr<const services::AvatarDictionary> dict = std::make_shared<const services::AvatarDictionary>();
    int64_t groupId = 0;
    int32_t groupRow = 0;
  };
  Lists lists() const;
  mutable std::mutex listsMutex_;
  Lists lists_;

  platform::WeakPtrFactory<BrowserData> weakFactory_{this};
};

}  // namespace nimbra
