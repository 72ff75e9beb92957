// The directory's person lists: the jobs that make them, the lists
// themselves and the archives of recently contacted people.
//
// Threads: the lists, the slots and the archive files belong to the main
// thread. The directory is read on the object's serial queue, one job at a
// time, in order: a job takes its inputs by value (the store, the request
// helper's caches of its session, the archives as they stood) and hands its
// result back to the main thread, where it replaces the lists, tells the
// address book and has the copies (the caches, the user defaults) written on
// the queue. A job of a session that ended (cancelAll) hands back nothing.
#include "directory/PersonLists.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>

#include "core/Session.h"
#include "core/Registry.h"
#include "core/UserId.h"
#include "directory/DirectoryServicesImpl.h"
#include "platform/base/Archive.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::Value;

namespace {

Session& data() { return Session::current(); }
NetAccess& net() { return NetAccess::sharedNetAccess(); }

// The directory's record of the user gives the id only when it is one: a
// damaged record must not rename the user's folders.
void setCurrentIdFromDirectory(const std::string& id) {
  if (isUserId(id)) data().login().setResultServerCurrentId(id);
}

// The directory store registered at start; null when the process has none.
std::shared_ptr<services::DirectoryServices> directoryStore() {
  return services::Registry::get<services::DirectoryServices>();
}

// The instance is dropped by the reset hook between test cases.
std::mutex gInstanceMutex;
std::shared_ptr<PersonLists> gInstance;
std::once_flag gResetHookOnce;

}  // namespace

std::shared_ptr<PersonLists> PersonLists::sharedInstance() {
  std::call_once(gResetHookOnce, [] {
    platform::registerResetHook([] {
      std::shared_ptr<PersonLists> old;
      {
        std::lock_guard lock(gInstanceMutex);
        old = std::move(gInstance);
      }
    });
  });
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) gInstance.reset(new PersonLists());
  return gInstance;
}

PersonLists::PersonLists()
    : operationQueue_(std::make_unique<platform::SerialQueue>("PersonLists.operations")),
      jobSequence_(std::make_shared<JobSequence>()) {}

PersonLists::~PersonLists() {
  // The jobs use nothing of this object; their replies find it gone.
  weakFactory_.invalidateWeakPtrs();
  operationQueue_.reset();
}

void PersonLists::reset() {
  platform::assertMainThread("PersonLists::reset");
  auto services = directoryStore();
  myPersonMode_ = services ? services->newPerson() : nullptr;
  workMateArray_.clear();
  subordinateArray_.clear();
  allPersonArray_ = std::make_shared<const PersonList>();
  allPersonIndex_.reset();
  orgArray_ = platform::PackedValue::emptyArray();
}

void PersonLists::cancelAll() {
  platform::assertMainThread("PersonLists::cancelAll");
  myPersonMode_ = nullptr;
  // Observers of this session hear nothing of the next one.
  listObservers_ = std::make_shared<ListObservers>();
  // The replies of queued list jobs are dropped; jobs queued from now on
  // start from an unknown own record.
  weakFactory_.invalidateWeakPtrs();
  jobSequence_ = std::make_shared<JobSequence>();
}

PersonLists::JobSequence PersonLists::basisOf(const Services& services, const QuelorPersonModePtr& me) {
  JobSequence basis;
  if (!services || !me) return basis;
  basis.department = services->departmnetID(*me).value_or("");
  basis.name = services->name(*me).value_or("");
  return basis;
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

QuelorPersonModePtr PersonLists::myPersonMode() const {
  platform::assertMainThread("PersonLists::myPersonMode");
  return myPersonMode_;
}
void PersonLists::setMyPersonMode(QuelorPersonModePtr person) {
  platform::assertMainThread("PersonLists::setMyPersonMode");
  myPersonMode_ = std::move(person);
  // Jobs queued from now on pick colleagues by this record.
  operationQueue_->async([sequence = jobSequence_, basis = basisOf(directoryStore(), myPersonMode_)] {
    *sequence = basis;
  });
}
PersonLists::PersonList PersonLists::workMateArray() const {
  platform::assertMainThread("PersonLists::workMateArray");
  return workMateArray_;
}
void PersonLists::setWorkMateArray(PersonList list) {
  platform::assertMainThread("PersonLists::setWorkMateArray");
  workMateArray_ = std::move(list);
}
PersonLists::PersonList PersonLists::subordinateArray() const {
  platform::assertMainThread("PersonLists::subordinateArray");
  return subordinateArray_;
}
void PersonLists::setSubordinateArray(PersonList list) {
  platform::assertMainThread("PersonLists::setSubordinateArray");
  subordinateArray_ = std::move(list);
}
PersonLists::SharedPersonList PersonLists::allPersonArray() const {
  platform::assertMainThread("PersonLists::allPersonArray");
  return allPersonArray_;
}
PersonLists::Index PersonLists::allPersonIndex() const {
  platform::assertMainThread("PersonLists::allPersonIndex");
  return allPersonIndex_;
}

void PersonLists::setAllPersonArray(PersonList list) {
  platform::assertMainThread("PersonLists::setAllPersonArray");
  allPersonIndex_.reset();
  allPersonArray_ = std::make_shared<const PersonList>(std::move(list));
}
PersonLists::SharedTree PersonLists::orgArray() const {
  platform::assertMainThread("PersonLists::orgArray");
  return orgArray_;
}
void PersonLists::setOrgArray(Value tree) {
  platform::assertMainThread("PersonLists::setOrgArray");
  orgArray_ = platform::PackedValue::fromValue(tree.is_array() ? tree : Value::array());
}
PersonLists::WorkFlowList PersonLists::workFlowArray() const {
  platform::assertMainThread("PersonLists::workFlowArray");
  return workFlowArray_;
}
void PersonLists::setWorkFlowArray(WorkFlowList list) {
  platform::assertMainThread("PersonLists::setWorkFlowArray");
  workFlowArray_ = std::move(list);
}

Value PersonLists::archivePersons(const PersonList& list) {
  return archivePersons(directoryStore(), list);
}

PersonLists::PersonList PersonLists::unarchivePersons(const Value& list) {
  return unarchivePersons(directoryStore(), list);
}

Value PersonLists::archivePersons(const Services& services, const PersonList& list) {
  Value out = Value::array();
  if (!services) return out;
  for (const auto& person : list)
    if (person) out.push_back(services->archivePerson(*person));
  return out;
}

PersonLists::PersonList PersonLists::unarchivePersons(const Services& services, const Value& list) {
  PersonList out;
  if (!services || !list.is_array()) return out;
  for (const Value& item : list)
    if (auto person = services->unarchivePerson(item)) out.push_back(std::move(person));
  return out;
}

// ---------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------

bool PersonLists::waitForJobs(double timeout) {
  // A job's reply may queue cache writes behind it: wait until the queue
  // and, on the main thread, the replies have both run dry.
  const double deadline = platform::Clock::isVirtual() ? 0 : platform::Clock::now() + timeout;
  for (int round = 0; round < 100; ++round) {
    if (!operationQueue_->waitIdle(timeout)) return false;
    if (!platform::isMainThread() || platform::MainLoop::shared().drainMain() == 0) return true;
    if (deadline > 0 && platform::Clock::now() > deadline) return false;
  }
  return false;
}

platform::Subscription PersonLists::observeListChanges(std::function<void(ListChange)> heard) {
  platform::assertMainThread("PersonLists::observeListChanges");
  const uint64_t id = ++nextObserver_;
  (*listObservers_)[id] = std::move(heard);
  // The session's observers: a later session has others.
  std::weak_ptr<ListObservers> observers = listObservers_;
  return platform::Subscription([observers, id] {
    if (auto list = observers.lock()) list->erase(id);
  });
}

void PersonLists::notifyListChange(ListChange change) {
  // Each observer hears once, also when one ends an observation meanwhile.
  const auto observers = listObservers_;
  std::vector<uint64_t> ids;
  for (const auto& [id, heard] : *observers) ids.push_back(id);
  for (uint64_t id : ids) {
    const auto found = observers->find(id);
    if (found == observers->end()) continue;
    auto heard = found->second;
    if (heard) heard(change);
  }
}

void PersonLists::writeInBackground(std::shared_ptr<NetAccessCache> cache,
                                  std::vector<std::pair<std::string, Value>> entries,
                                  std::optional<double> timeout) {
  if (!cache || entries.empty()) return;
  operationQueue_->async([cache = std::move(cache), entries = std::move(entries), timeout] {
    // Copies of lists already in memory, read again at the next start: one
    // that cannot be written costs that start a directory query.
    for (const auto& [key, value] : entries) (void)cache->setObject(value, key, timeout);
  });
}

void PersonLists::getWorkMateArrayAndsubordinateArrayWithmyID(const std::string& myID,
                                                            bool fromCache) {
  platform::assertMainThread("PersonLists::getWorkMateArrayAndsubordinateArrayWithmyID");
  platform::postTaskAndReply(
      operationQueue_.get(), weakFactory_.weak(),
      [services = directoryStore(), cache = net().egoPrivateCache(), sequence = jobSequence_, myID, fromCache] {
        return colleagueWork(services, cache, sequence, myID, fromCache);
      },
      [cache = net().egoPrivateCache()](PersonLists& self, ColleagueResult result) {
        self.applyColleagues(cache, std::move(result));
      });
}

PersonLists::ColleagueResult PersonLists::colleagueWork(const Services& services,
                                                    const std::shared_ptr<NetAccessCache>& cache,
                                                    const std::shared_ptr<JobSequence>& sequence,
                                                    const std::string& myID, bool fromCache) {
  ColleagueResult result;
  result.fromCache = fromCache;
  if (fromCache) {
    if (!cache) return result;
    if (cache->hasObjectForKey(PersonLists::kCacheWorkMateArray))
      result.mates = unarchivePersons(services, cache->objectForKey(PersonLists::kCacheWorkMateArray).value_or(nullptr));
    if (cache->hasObjectForKey(PersonLists::kCacheSubordinateArray))
      result.subordinates =
          unarchivePersons(services, cache->objectForKey(PersonLists::kCacheSubordinateArray).value_or(nullptr));
    if (cache->hasObjectForKey(PersonLists::kCacheMyPersonMode) && services) {
      if (auto me = services->unarchivePerson(cache->objectForKey(PersonLists::kCacheMyPersonMode).value_or(nullptr))) {
        result.myId = services->uId(*me).value_or("");
        *sequence = basisOf(services, me);
        result.me = std::move(me);
      }
    }
    return result;
  }

  if (services) {
    const PersonList found = services->queryInformationByID(myID);
    if (!found.empty() && found.front()) {
      // Read before the record is handed out: from then on screens may
      // change it on the main thread.
      result.archivedMe = services->archivePerson(*found.front());
      result.myId = services->uId(*found.front()).value_or("");
      *sequence = basisOf(services, found.front());
      result.me = found.front();
    }
  }
  // An id missing from the directory leaves the old record: its department
  // and name still pick the colleagues (none for an empty record).
  if (services) {
    if (!sequence->department.empty())
      result.mates = services->queryInformationBydepartmentID(sequence->department);
    if (!sequence->name.empty())
      result.subordinates = services->querySubordinateByManagerName(sequence->name);
  }
  // Archived before the lists are handed out: from then on screens change
  // the records (selection marks, contact dates) on the main thread.
  result.archivedMates = archivePersons(services, result.mates.value_or(PersonList{}));
  result.archivedSubordinates = archivePersons(services, result.subordinates.value_or(PersonList{}));
  return result;
}

void PersonLists::applyColleagues(const std::shared_ptr<NetAccessCache>& cache, ColleagueResult result) {
  if (result.fromCache) {
    if (result.mates) workMateArray_ = std::move(*result.mates);
    if (result.subordinates) subordinateArray_ = std::move(*result.subordinates);
    if (result.me) {
      myPersonMode_ = std::move(result.me);
      setCurrentIdFromDirectory(result.myId);
    }
    notifyListChange(ListChange::Colleagues);
    return;
  }
  std::vector<std::pair<std::string, Value>> writes;
  if (result.me) {
    myPersonMode_ = std::move(result.me);
    setCurrentIdFromDirectory(result.myId);
    writes.emplace_back(PersonLists::kCacheMyPersonMode, std::move(result.archivedMe));
  }
  workMateArray_ = result.mates.value_or(PersonList{});
  subordinateArray_ = result.subordinates.value_or(PersonList{});
  notifyListChange(ListChange::Colleagues);
  writes.emplace_back(PersonLists::kCacheWorkMateArray, std::move(result.archivedMates));
  writes.emplace_back(PersonLists::kCacheSubordinateArray, std::move(result.archivedSubordinates));
  writeInBackground(cache, std::move(writes));
}

void PersonLists::getOrgArraAndPersonArrayFromCache(bool fromCache) {
  platform::assertMainThread("PersonLists::getOrgArraAndPersonArrayFromCache");
  platform::postTaskAndReply(
      operationQueue_.get(), weakFactory_.weak(),
      [services = directoryStore(), cache = net().egoPubilcCache(), fromCache] {
        return directoryWork(services, cache, fromCache);
      },
      [cache = net().egoPubilcCache(), key = net().hostKey()](PersonLists& self, DirectoryResult result) {
        self.applyDirectory(cache, key, std::move(result));
      });
}

namespace {

// Writes the archive of a list of people (the JSON list of their keyed
// archives, the text PersonLists::archivePersons(list).dump() gives) to a
// file, one record at a time.
platform::Result<void> writePeopleArchive(const std::shared_ptr<services::DirectoryServices>& services,
                                          const PersonLists::PersonList& people, const std::string& path) {
  return platform::fs::writeFileAtomicStreaming(
      path,
      [&](const platform::fs::ChunkWriter& write) {
        std::string piece = "[";
        bool first = true;
        for (const auto& person : people) {
          if (!person) continue;
          if (!first) piece += ',';
          first = false;
          piece += services->archivePerson(*person).dump(-1, ' ', false, Value::error_handler_t::replace);
          if (piece.size() >= 64 * 1024) {
            if (!write(piece)) return false;
            piece.clear();
          }
        }
        piece += ']';
        return write(piece);
      },
      0600);
}

// Hands a file to a streaming writer in pieces.
bool copyFile(const std::string& path, const platform::fs::ChunkWriter& write) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::string piece(64 * 1024, '\0');
  bool ok = true;
  for (size_t got; ok && (got = std::fread(piece.data(), 1, piece.size(), file)) > 0;)
    ok = write(std::string_view(piece.data(), got));
  ok = ok && !std::ferror(file);
  std::fclose(file);
  return ok;
}

// A file of its own for each job's archive, in the sandbox's tmp folder.
std::string newArchiveFile() {
  static std::atomic<unsigned> counter{0};
  return platform::fs::join(platform::fs::tmpDir(),
                            "people-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".json");
}

}  // namespace

PersonLists::DirectoryResult PersonLists::directoryWork(const Services& services,
                                                    const std::shared_ptr<NetAccessCache>& cache,
                                                    bool fromCache) {
  DirectoryResult result;
  if (fromCache) {
    DirectorySnapshot cached;
    PersonList people;
    SharedTree tree;
    if (cache) {
      // Both read as they are parsed: the people one record at a time, the
      // tree straight into its packed form. Neither stands in memory as one
      // Value (at 100,000 people each would take well over 100 MB).
      if (services) {
        platform::JsonListReader records([&](Value&& archived) {
          if (auto person = services->unarchivePerson(archived)) people.push_back(std::move(person));
        });
        if (!cache->store().readObjectStreaming(PersonLists::kCacheAllPersonArray, records) || !records.complete())
          people.clear();
      }
      platform::PackedValue::Builder packed;
      platform::PackedValue::JsonReader reader(packed);
      if (cache->store().readObjectStreaming(PersonLists::kCacheOrgArray, reader) && reader.result())
        tree = packed.finish(*reader.result());
      if (tree && !tree->root().isArray()) tree.reset();
    }
    if (!tree) tree = platform::PackedValue::emptyArray();
    const bool complete = !people.empty() && !tree->root().empty();
    // Searched as it is made: the records reach no other thread yet.
    if (services) cached.index = indexOfPeople(people);
    cached.people = std::make_shared<const PersonList>(std::move(people));
    cached.tree = std::move(tree);
    result.cached = std::move(cached);
    if (complete) return result;
  }
  DirectorySnapshot fresh;
  PersonList people;
  SharedTree tree;
  if (services) {
    // The tree first: while it is put together its builder holds a row of
    // every person beside the growing tree, and that is best done before
    // the list of people is in memory too (at 500,000 people this puts the
    // job's peak some 70 MB lower).
    tree = services->queryOrganisationTree();
    people = services->queryData();
  }
  if (!tree || !tree->root().isArray()) tree = platform::PackedValue::emptyArray();
  // Archived before the list is handed out, for the reason given above; to
  // a file, as a list of a whole directory is large.
  if (services) {
    std::shared_ptr<const std::string> file(new std::string(newArchiveFile()), [](const std::string* path) {
      (void)platform::fs::remove(*path);  // in tmp/, which is the sandbox's to clear
      delete path;
    });
    if (writePeopleArchive(services, people, *file)) fresh.archiveFile = std::move(file);
  }
  if (services) fresh.index = indexOfPeople(people);
  fresh.people = std::make_shared<const PersonList>(std::move(people));
  fresh.tree = std::move(tree);
  result.fresh = std::move(fresh);
  return result;
}

void PersonLists::applyDirectory(const std::shared_ptr<NetAccessCache>& cache, const std::string& key,
                               DirectoryResult result) {
  if (result.cached) {
    allPersonArray_ = std::move(result.cached->people);
    allPersonIndex_ = std::move(result.cached->index);
    orgArray_ = std::move(result.cached->tree);
    notifyListChange(ListChange::Directory);
  }
  if (!result.fresh) return;
  DirectorySnapshot& fresh = *result.fresh;
  allPersonArray_ = fresh.people;
  allPersonIndex_ = fresh.index;
  orgArray_ = fresh.tree;
  notifyListChange(ListChange::Directory);
  writeDirectoryCopies(cache, key, std::move(fresh));
}

void PersonLists::writeDirectoryCopies(std::shared_ptr<NetAccessCache> cache, std::string hostKey,
                                     DirectorySnapshot snapshot) {
  operationQueue_->async([cache = std::move(cache), global = NetAccess::globalCache(), hostKey = std::move(hostKey),
                          snapshot = std::move(snapshot)] {
    // Copies of lists already in memory, read again at the next start: one
    // that cannot be written costs that start a directory query.
    auto people = [&](const platform::fs::ChunkWriter& write) { return copyFile(*snapshot.archiveFile, write); };
    auto tree = [&](const platform::fs::ChunkWriter& write) { return snapshot.tree->writeJson(write); };

    // The directory screens of other parts fall back on copies in the user
    // defaults: the list of people as the data of its archive text and the
    // tree itself. Written here, off the main thread, straight to their
    // files. A copy that cannot be written leaves those screens the cached
    // copies written below.
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    if (snapshot.archiveFile) (void)defaults.setDataStreaming(hostKey + "_" + NetAccess::kGlobalAllPerson, people);
    (void)defaults.setObjectStreaming(hostKey + "_" + NetAccess::kGlobalOrgTree, tree);
    defaults.synchronize();
    auto writeBoth = [&](NetAccessCache* target, const char* peopleKey, const char* treeKey,
                         std::optional<double> timeout) {
      if (!target) return;
      if (snapshot.archiveFile) (void)target->store().setObjectStreaming(peopleKey, people, timeout);
      (void)target->store().setObjectStreaming(treeKey, tree, timeout);
    };
    writeBoth(cache.get(), PersonLists::kCacheAllPersonArray, PersonLists::kCacheOrgArray, std::nullopt);
    writeBoth(global.get(), NetAccess::kGlobalAllPerson, NetAccess::kGlobalOrgTree, NetAccess::kGlobalTimeout);
  });
}

void PersonLists::getWorkFlowArray() {
  platform::assertMainThread("PersonLists::getWorkFlowArray");
  platform::postTaskAndReply(
      operationQueue_.get(), weakFactory_.weak(),
      [services = directoryStore()] {
        WorkFlowList list = services ? services->queryWorkFlowSettingArray() : WorkFlowList{};
        auto order = [&](const WorkFlowSettingModePtr& node) {
          return node ? services->dsporder(*node).value_or(LLONG_MIN) : LLONG_MIN;
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const auto& a, const auto& b) { return order(a) < order(b); });
        return list;
      },
      [](PersonLists& self, WorkFlowList list) { self.workFlowArray_ = std::move(list); });
}

void PersonLists::changeHrmResourceData() {
  platform::assertMainThread("PersonLists::changeHrmResourceData");
  getOrgArraAndPersonArrayFromCache(false);
  std::string myID;
  auto services = directoryStore();
  if (myPersonMode_ && services) myID = services->uId(*myPersonMode_).value_or("");
  getWorkMateArrayAndsubordinateArrayWithmyID(myID, false);
  synLastpersonArchive();
}

void PersonLists::changeWorkFlowArray() { getWorkFlowArray(); }

// ---------------------------------------------------------------------------
// Recent contacts
// ---------------------------------------------------------------------------

std::string PersonLists::archivePathForType(int type) const {
  if (type == 1) return net().getArrayPathWithFileName(NetAccess::kLastPersonArchive);
  if (type == 2) return net().getArrayPathWithFileName(NetAccess::kPickedPersonArchive);
  return "";
}

platform::Error PersonLists::noUserFolder() {
  return platform::Error(platform::Error::Code::Storage, "no user is logged in: the user's files have no folder");
}

Value PersonLists::readArchive(const std::string& path) {
  if (path.empty()) return Value::object();
  auto text = platform::BackgroundWriter::shared().read(path);
  auto archive = text ? platform::Archive::parse(*text) : std::nullopt;
  if (!archive || !archive->value().is_object()) return Value::object();
  return archive->value();
}

platform::Result<void> PersonLists::writeArchive(const std::string& path, const Value& dictionary) {
  if (path.empty()) return noUserFolder();
  // The writer makes the folder, or tells why it could not.
  platform::BackgroundWriter::shared().write(path, platform::Archive(dictionary).toJson(),
                                             platform::fs::kPrivateFileMode);
  return platform::success();
}

void PersonLists::insertPerson(const QuelorPersonModePtr& person, int type) {
  platform::assertMainThread("PersonLists::insertPerson");
  auto services = directoryStore();
  if (!person || !services) return;
  services->setDate(*person, platform::Clock::now());
  const std::string path = archivePathForType(type);
  if (path.empty()) return;
  const std::string id = services->uId(*person).value_or("");
  std::string myId;
  if (myPersonMode_) myId = services->uId(*myPersonMode_).value_or("");
  if (id.empty() || id == myId) return;  // the own record is never kept

  Value dictionary = readArchive(path);
  dictionary[id] = services->archivePerson(*person);
  // The recent list misses this contact; nothing on screen waits on it.
  (void)writeArchive(path, dictionary);
}

PersonLists::PersonList PersonLists::readPersonFromType(int type) const {
  platform::assertMainThread("PersonLists::readPersonFromType");
  auto services = directoryStore();
  const std::string path = archivePathForType(type);
  if (!services || path.empty()) return {};
  const Value dictionary = readArchive(path);
  PersonList people;
  for (const auto& [id, archived] : dictionary.items())
    if (auto person = services->unarchivePerson(archived)) people.push_back(std::move(person));
  std::stable_sort(people.begin(), people.end(), [&](const auto& a, const auto& b) {
    return services->date(*a).value_or(0) > services->date(*b).value_or(0);
  });
  return people;
}

Value PersonLists::refreshArchive(const Services& services, const Value& dictionary) {
  // id -> the entry as the directory has it now (with the stored date), or
  // null for a person no longer in the directory.
  Value refreshed = Value::object();
  if (!services) return refreshed;
  for (const auto& [id, archived] : dictionary.items()) {
    const PersonList found = services->queryInformationByID(id);
    if (found.empty() || !found.front()) {
      refreshed[id] = nullptr;
      continue;
    }
    auto stored = services->unarchivePerson(archived);
    services->setDate(*found.front(), stored ? services->date(*stored) : std::nullopt);
    refreshed[id] = services->archivePerson(*found.front());
  }
  return refreshed;
}

void PersonLists::mergeRefreshedArchive(const std::string& path, const Value& taken,
                                      const Value& refreshed) {
  if (path.empty() || taken.empty()) return;
  // Entries recorded or recorded again since the refresh read the file are
  // newer than its result and stay as they are.
  Value dictionary = readArchive(path);
  for (const auto& [id, entry] : taken.items()) {
    if (!dictionary.contains(id) || dictionary[id] != entry || !refreshed.contains(id)) continue;
    if (refreshed[id].is_null()) dictionary.erase(id);
    else dictionary[id] = refreshed[id];
  }
  // Unwritten, the archive keeps the older records, refreshed next time.
  (void)writeArchive(path, dictionary);
}

void PersonLists::synLastpersonArchive() {
  platform::assertMainThread("PersonLists::synLastpersonArchive");
  std::vector<std::pair<std::string, Value>> archives;
  for (const char* name : {NetAccess::kLastPersonArchive, NetAccess::kPickedPersonArchive}) {
    const std::string path = net().getArrayPathWithFileName(name);
    archives.emplace_back(path, readArchive(path));
  }
  platform::postTaskAndReply(
      operationQueue_.get(), weakFactory_.weak(),
      [services = directoryStore(), archives] {
        std::vector<Value> refreshed;
        for (const auto& [path, taken] : archives) refreshed.push_back(refreshArchive(services, taken));
        return refreshed;
      },
      [archives](PersonLists&, std::vector<Value> refreshed) {
        for (size_t i = 0; i < archives.size(); ++i)
          mergeRefreshedArchive(archives[i].first, archives[i].second, refreshed[i]);
      });
}

void PersonLists::synLastpersonArchiveWithFileName(const std::string& fileName) {
  platform::assertMainThread("PersonLists::synLastpersonArchiveWithFileName");
  const std::string path = net().getArrayPathWithFileName(fileName);
  const Value taken = readArchive(path);
  mergeRefreshedArchive(path, taken, refreshArchive(directoryStore(), taken));
}

// ---------------------------------------------------------------------------
// "cache.plist"
// ---------------------------------------------------------------------------

platform::Result<void> PersonLists::setCache(const QuelorPersonModePtr& object, const std::string& key) {
  platform::assertMainThread("PersonLists::setCache");
  auto services = directoryStore();
  const std::string path = net().getArrayPathWithFileName(NetAccess::kCachePlist);
  if (!object) return platform::Error(platform::Error::Code::RefusedInput, "no person to keep");
  if (!services) return platform::Error(platform::Error::Code::Storage, "the directory is not available");
  if (path.empty()) return noUserFolder();
  Value dictionary = platform::plist::readFileAsWritten(path).valueOr(Value::object());
  if (!dictionary.is_object()) dictionary = Value::object();
  dictionary[key] =
      platform::plist::dataValue(platform::bytesOf(services->archivePerson(*object).dump()));
  return platform::plist::writeFileInBackground(path, dictionary);
}

QuelorPersonModePtr PersonLists::readCacheForKey(const std::string& key) const {
  platform::assertMainThread("PersonLists::readCacheForKey");
  auto services = directoryStore();
  const std::string path = net().getArrayPathWithFileName(NetAccess::kCachePlist);
  if (!services || path.empty()) return nullptr;
  const auto dictionary = platform::plist::readFileAsWritten(path);
  if (!dictionary || !dictionary->is_object() || !dictionary->contains(key)) return nullptr;
  const auto bytes = platform::plist::dataOf((*dictionary)[key]);
  if (!bytes) return nullptr;
  const Value archived = platform::parseJson(platform::stringFromBytes(*bytes));
  return archived.is_object() ? services->unarchivePerson(archived) : nullptr;
}

}  // namespace nimbra
