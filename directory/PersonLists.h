#pragma once
// The directory's person lists of the session.
//
// The own record, the colleagues and subordinates, every person of the
// directory with its search index, the organisation tree and the workflow
// types, made in the background from the directory store and handed out on
// the main thread; and the archives of recently contacted people. One
// object for the process (sharedInstance()), registered for the floors
// below the directory as services::PersonLists (core/Services.h): the
// request helper (core/NetAccess.h) ends and starts it with each session,
// the home starts its jobs, the workflow reads its types. The directory's
// own screens and those above it read it here, the index in its own type.
//
// The copies of the lists are kept in the request helper's per-server and
// per-user caches, under the keys below (kCacheAllPersonArray ...).
//
// Threads: everything here is called on the main thread, and the lists,
// the observers and the archive files are touched there only. The jobs read
// the directory one at a time, in order, on the object's own serial queue,
// with their inputs taken by value, and hand the lists back to the main
// thread, where their observers hear of them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/NetAccess.h"
#include "core/Services.h"
#include "directory/PeopleSearch.h"
#include "platform/base/PackedValue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"

namespace nimbra {

class PersonLists final : public services::PersonLists {
 public:
  using PersonList = services::DirectoryServices::PersonList;
  using WorkFlowList = services::DirectoryServices::WorkFlowList;
  using SharedPersonList = std::shared_ptr<const PersonList>;
  using SharedTree = std::shared_ptr<const platform::PackedValue>;
  using Index = std::shared_ptr<const directory::PeopleIndex>;

  // ---- the keys of the lists' copies --------------------------------------
  // In the per-server cache (NetAccess::egoPubilcCache).
  static constexpr const char* kCacheAllPersonArray = "allPersonArrayCache";
  static constexpr const char* kCacheOrgArray = "orgArrayCache";
  // In the per-user cache (NetAccess::egoPrivateCache).
  static constexpr const char* kCacheMyPersonMode = "myPersonMode";
  static constexpr const char* kCacheWorkMateArray = "workMateArrayCache";
  static constexpr const char* kCacheSubordinateArray = "subordinateArrayCache";

  // The one instance, made on first use. Tests get a fresh one per case.
  static std::shared_ptr<PersonLists> sharedInstance();
  ~PersonLists() override;
  PersonLists(const PersonLists&) = delete;
  PersonLists& operator=(const PersonLists&) = delete;

  // ---- the session (services::PersonLists) -------------------------------
  void reset() override;
  void cancelAll() override;
  bool waitForJobs(double timeout = 10.0) override;

  // ---- the lists ------------------------------------------------------------
  QuelorPersonModePtr myPersonMode() const override;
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
  Index allPersonIndex() const;
  void setAllPersonArray(PersonList list);
  SharedTree orgArray() const;
  void setOrgArray(platform::Value tree);
  WorkFlowList workFlowArray() const override;
  void setWorkFlowArray(WorkFlowList list);

  // What a list job replaced: the own record with the colleagues and
  // subordinates, or the whole directory's people and tree.
  enum class ListChange { Colleagues, Directory };
  // `heard` runs on the main thread after each job that replaced lists,
  // while the subscription lasts and the session does: reset() and
  // cancelAll() end every observation, so a screen of an earlier session
  // hears nothing of a later one.
  platform::Subscription observeListChanges(std::function<void(ListChange)> heard);

  // ---- the jobs --------------------------------------------------------------
  // Each returns at once. The server and user they work for, the store and
  // the caches are taken when they are queued; the lists change, and their
  // observers hear of it, on the main thread when the job's reply runs.
  // Replies of jobs queued before cancelAll() are dropped.
  void getWorkMateArrayAndsubordinateArrayWithmyID(const std::string& myID, bool fromCache) override;
  void getOrgArraAndPersonArrayFromCache(bool fromCache) override;
  void getWorkFlowArray() override;
  // After the directory sync stored new people: the directory job, the
  // colleague job for the own id and the archive refresh, in this order.
  void changeHrmResourceData();
  void changeWorkFlowArray();

  // ---- recently contacted people ------------------------------------------
  // Type 1 person cards opened, type 2 people picked. insertPerson sets the
  // record's date to now and keeps it under its id (never the own record);
  // readPersonFromType gives newest first.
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
  PersonLists();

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
    Index index;  // of `people`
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

  std::unique_ptr<platform::SerialQueue> operationQueue_;
  std::shared_ptr<JobSequence> jobSequence_;

  // The list observers of this session, by id.
  using ListObservers = std::map<uint64_t, std::function<void(ListChange)>>;
  std::shared_ptr<ListObservers> listObservers_ = std::make_shared<ListObservers>();
  uint64_t nextObserver_ = 0;

  QuelorPersonModePtr myPersonMode_;
  PersonList workMateArray_, subordinateArray_;
  SharedPersonList allPersonArray_ = std::make_shared<const PersonList>();
  Index allPersonIndex_;
  SharedTree orgArray_ = platform::PackedValue::emptyArray();
  WorkFlowList workFlowArray_;

  // The jobs' replies: cut when the object goes and when a session ends.
  // Last, so it is destroyed first.
  platform::WeakPtrFactory<PersonLists> weakFactory_{this};
};

}  // namespace nimbra
