// The request helper's folders, key-value caches, directory person lists
// and the archives of recently contacted people.
//
// Threads: the lists, the slots and the archive files belong to the main
// thread. The directory is read on the helper's serial queue, one job at a
// time, in order: a job takes its inputs by value (the store, the caches of
// its session, the archives as they stood) and hands its result back to the
// main thread, where it replaces the lists, tells the address book and has
// the copies (the caches, the user defaults) written on the queue. A job of
// a session that ended
// (cancelAllNetWork) hands back nothing.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>

#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/UserId.h"
#include "platform/base/Archive.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::Value;

namespace {

MobileData& data() { return MobileData::sharedInstance(); }

// The directory's record of the user gives the id only when it is one: a
// damaged record must not rename the user's folders.
void setCurrentIdFromDirectory(const std::string& id) {
  if (isUserId(id)) data().login().setResultServerCurrentId(id);
}

// The directory store registered at start; null when the process has none.
std::shared_ptr<services::DirectoryServices> directory() {
  return services::Registry::get<services::DirectoryServices>();
}

}  // namespace

NetAccess::JobSequence NetAccess::basisOf(const Services& services, const QuelorPersonModePtr& me) {
  JobSequence basis;
  if (!services || !me) return basis;
  basis.department = services->departmnetID(*me).value_or("");
  basis.name = services->name(*me).value_or("");
  return basis;
}

// ---------------------------------------------------------------------------
// Folders and caches
// ---------------------------------------------------------------------------

std::string NetAccess::hostKey() const {
  const MobileData& d = data();
  return d.settings().serverPort().empty()
             ? d.settings().serverIP()
             : d.settings().serverIP() + "_" + d.settings().serverPort();
}

std::string NetAccess::getPubilcArrayPath() const { return data().serverFolderPath(); }

std::string NetAccess::getPrivateArrayPath() const { return data().userFolderPath(); }

std::string NetAccess::getArrayPathWithFileName(const std::string& fileName) const {
  if (!platform::fs::isSafeName(fileName)) return "";
  return platform::fs::join(getPrivateArrayPath(), fileName);
}

std::shared_ptr<NetAccessCache> NetAccess::egoPubilcCache() const {
  platform::assertMainThread("NetAccess::egoPubilcCache");
  return publicCache_;
}

std::shared_ptr<NetAccessCache> NetAccess::egoPrivateCache() const {
  platform::assertMainThread("NetAccess::egoPrivateCache");
  return privateCache_;
}

std::set<std::string> NetAccess::lastingPrivateKeys() {
  return {kCacheLeftNavMenuType, kCacheSynToMobileAutomatic, kCacheSynToServerAutomatic,
          kCacheSynToMobileLastDate, kCacheSynToServerLastDate};
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

QuelorPersonModePtr NetAccess::myPersonMode() const {
  platform::assertMainThread("NetAccess::myPersonMode");
  return myPersonMode_;
}
void NetAccess::setMyPersonMode(QuelorPersonModePtr person) {
  platform::assertMainThread("NetAccess::setMyPersonMode");
  myPersonMode_ = std::move(person);
  // Jobs queued from now on pick colleagues by this record.
  operationQueue_->async([sequence = jobSequence_, basis = basisOf(directory(), myPersonMode_)] {
    *sequence = basis;
  });
}
NetAccess::PersonList NetAccess::workMateArray() const {
  platform::assertMainThread("NetAccess::workMateArray");
  return workMateArray_;
}
void NetAccess::setWorkMateArray(PersonList list) {
  platform::assertMainThread("NetAccess::setWorkMateArray");
  workMateArray_ = std::move(list);
}
NetAccess::PersonList NetAccess::subordinateArray() const {
  platform::assertMainThread("NetAccess::subordinateArray");
  return subordinateArray_;
}
void NetAccess::setSubordinateArray(PersonList list) {
  platform::assertMainThread("NetAccess::setSubordinateArray");
  subordinateArray_ = std::move(list);
}
NetAccess::SharedPersonList NetAccess::allPersonArray() const {
  platform::assertMainThread("NetAccess::allPersonArray");
  return allPersonArray_;
}
std::shared_ptr<const services::PersonListIndex> NetAccess::allPersonIndex() const {
  platform::assertMainThread("NetAccess::allPersonIndex");
  return allPersonIndex_;
}

void NetAccess::setAllPersonArray(PersonList list) {
  platform::assertMainThread("NetAccess::setAllPersonArray");
  allPersonIndex_.reset();
  allPersonArray_ = std::make_shared<const PersonList>(std::move(list));
}
NetAccess::SharedTree NetAccess::orgArray() const {
  platform::assertMainThread("NetAccess::orgArray");
  return orgArray_;
}
void NetAccess::setOrgArray(Value tree) {
  platform::assertMainThread("NetAccess::setOrgArray");
  orgArray_ = platform::PackedValue::fromValue(tree.is_array() ? tree : Value::array());
}
NetAccess::WorkFlowList NetAccess::workFlowArray() const {
  platform::assertMainThread("NetAccess::workFlowArray");
  return workFlowArray_;
}
void NetAccess::setWorkFlowArray(WorkFlowList list) {
  platform::assertMainThread("NetAccess::setWorkFlowArray");
  workFlowArray_ = std::move(list);
}

Value NetAccess::archivePersons(const PersonList& list) {
  return archivePersons(directory(), list);
}

NetAccess::PersonList NetAccess::unarchivePersons(const Value& list) {
  return unarchivePersons(directory(), list);
}

Value NetAccess::archivePersons(const Services& services, const PersonList& list) {
  Value out = Value::array();
  if (!services) return out;
  for (const auto& person : list)
    if (person) out.push_back(services->archivePerson(*person));
  return out;
}

NetAccess::PersonList NetAccess::unarchivePersons(const Services& services, const Value& list) {
  PersonList out;
  if (!services || !list.is_array()) return out;
  for (const Value& item : list)
    if (auto person = services->unarchivePerson(item)) out.push_back(std::move(person));
  return out;
}

// ---------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------

bool NetAccess::waitForJobs(double timeout) {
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

platform::Subscription NetAccess::observeListChanges(std::function<void(ListChange)> heard) {
  platform::assertMainThread("NetAccess::observeListChanges");
  const uint64_t id = ++nextObserver_;
  (*listObservers_)[id] = std::move(heard);
  // The session's observers: a later session has others.
  std::weak_ptr<ListObservers> observers = listObservers_;
  return platform::Subscription([observers, id] {
    if (auto list = observers.lock()) list->erase(id);
  });
}

void NetAccess::notifyListChange(ListChange change) {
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

void NetAccess::writeInBackground(std::shared_ptr<NetAccessCache> cache,
                                  std::vector<std::pair<std::string, Value>> entries,
                                  std::optional<double> timeout) {
  if (!cache || entries.empty()) return;
  operationQueue_->async([cache = std::move(cache), entries = std::move(entries), timeout] {
    // Copies of lists already in memory, read again at the next start: one
    // that cannot be written costs that start a directory query.
    for (const auto& [key, value] : entries) (void)cache->setObject(value, key, timeout);
  });
}

void NetAccess::getWorkMateArrayAndsubordinateArrayWithmyID(const std::string& myID,
                                                            bool fromCache) {
  platform::assertMainThread("NetAccess::getWorkMateArrayAndsubordinateArrayWithmyID");
  platform::postTaskAndReply(
      operationQueue_.get(), weakFactory_.weak(),
      [services = directory(), cache = privateCache_, sequence = jobSequence_, myID, fromCache] {
        return colleagueWork(services, cache, sequence, myID, fromCache);
      },
      [cache = privateCache_](NetAccess& self, ColleagueResult result) {
        self.applyColleagues(cache, std::move(result));
      });
}

NetAccess::ColleagueResult NetAccess::colleagueWork(const Services& services,
                                                    const std::shared_ptr<NetAccessCache>& cache,
                                                    const std::shared_ptr<JobSequence>& sequence,
                                                    const std::string& myID, bool fromCache) {
  ColleagueResult result;
  result.fromCache = fromCache;
  if (fromCache) {
    if (!cache) return result;
    if (cache->hasObjectForKey(kCacheWorkMateArray))
      result.mates = unarchivePersons(services, cache->objectForKey(kCacheWorkMateArray).value_or(nullptr));
    if (cache->hasObjectForKey(kCacheSubordinateArray))
      result.subordinates =
          unarchivePersons(services, cache->objectForKey(kCacheSubordinateArray).value_or(nullptr));
    if (cache->hasObjectForKey(kCacheMyPersonMode) && services) {
      if (auto me = services->unarchivePerson(cache->objectForKey(kCacheMyPersonMode).value_or(nullptr))) {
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

void NetAccess::applyColleagues(const std::shared_ptr<NetAccessCache>& cache, ColleagueResult result) {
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
    writes.emplace_back(kCacheMyPersonMode, std::move(result.archivedMe));
  }
  workMateArray_ = result.mates.value_or(PersonList{});
  subordinateArray_ = result.subordinates.value_or(PersonList{});
  notifyListChange(ListChange::Colleagues);
  writes.emplace_back(kCacheWorkMateArray, std::move(result.archivedMates));
  writes.emplace_back(kCacheSubordinateArray, std::move(result.archivedSubordinates));
  writeInBackground(cache, std::move(writes));
}

void NetAccess::getOrgArraAndPersonArrayFromCache(bool fromCache) {
  platform::assertMainThread("NetAccess::getOrgArraAndPersonArrayFromCache");
  platform::postTaskAndReply(
      operationQueue_.get(), weakFactory_.weak(),
      [services = directory(), cache = publicCache_, fromCache] {
        return directoryWork(services, cache, fromCache);
      },
      [cache = publicCache_, key = hostKey()](NetAccess& self, DirectoryResult result) {
        self.applyDirectory(cache, key, std::move(result));
      });
}

namespace {

// Writes the archive of a list of people (the JSON list of their keyed
// archives, the text NetAccess::archivePersons(list).dump() gives) to a
// file, one record at a time.
platform::Result<void> writePeopleArchive(const std::shared_ptr<services::DirectoryServices>& services,
                                          const NetAccess::PersonList& people, const std::string& path) {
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

NetAccess::DirectoryResult NetAccess::directoryWork(const Services& services,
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
        if (!cache->store().readObjectStreaming(kCacheAllPersonArray, records) || !records.complete())
          people.clear();
      }
      platform::PackedValue::Builder packed;
      platform::PackedValue::JsonReader reader(packed);
      if (cache->store().readObjectStreaming(kCacheOrgArray, reader) && reader.result())
        tree = packed.finish(*reader.result());
      if (tree && !tree->root().isArray()) tree.reset();
    }
    if (!tree) tree = platform::PackedValue::emptyArray();
    const bool complete = !people.empty() && !tree->root().empty();
    // Searched as it is made: the records reach no other thread yet.
    if (services) cached.index = services->indexPeople(people);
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
  if (services) fresh.index = services->indexPeople(people);
  fresh.people = std::make_shared<const PersonList>(std::move(people));
  fresh.tree = std::move(tree);
  result.fresh = std::move(fresh);
  return result;
}

void NetAccess::applyDirectory(const std::shared_ptr<NetAccessCache>& cache, const std::string& key,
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

void NetAccess::writeDirectoryCopies(std::shared_ptr<NetAccessCache> cache, std::string hostKey,
                                     DirectorySnapshot snapshot) {
  operationQueue_->async([cache = std::move(cache), global = globalCache(), hostKey = std::move(hostKey),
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
    if (snapshot.archiveFile) (void)defaults.setDataStreaming(hostKey + "_" + kGlobalAllPerson, people);
    (void)defaults.setObjectStreaming(hostKey + "_" + kGlobalOrgTree, tree);
    defaults.synchronize();
    auto writeBoth = [&](NetAccessCache* target, const char* peopleKey, const char* treeKey,
                         std::optional<double> timeout) {
      if (!target) return;
      if (snapshot.archiveFile) (void)target->store().setObjectStreaming(peopleKey, people, timeout);
      (void)target->store().setObjectStreaming(treeKey, tree, timeout);
    };
    writeBoth(cache.get(), kCacheAllPersonArray, kCacheOrgArray, std::nullopt);
    writeBoth(global.get(), kGlobalAllPerson, kGlobalOrgTree, kGlobalTimeout);
  });
}

void NetAccess::getWorkFlowArray() {
  platform::assertMainThread("NetAccess::getWorkFlowArray");
  platform::postTaskAndReply(
      operationQueue_.get(), weakFactory_.weak(),
      [services = directory()] {
        WorkFlowList list = services ? services->queryWorkFlowSettingArray() : WorkFlowList{};
        auto order = [&](const WorkFlowSettingModePtr& node) {
          return node ? services->dsporder(*node).value_or(LLONG_MIN) : LLONG_MIN;
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const auto& a, const auto& b) { return order(a) < order(b); });
        return list;
      },
      [](NetAccess& self, WorkFlowList list) { self.workFlowArray_ = std::move(list); });
}

void NetAccess::changeHrmResourceData() {
  platform::assertMainThread("NetAccess::changeHrmResourceData");
  getOrgArraAndPersonArrayFromCache(false);
  std::string myID;
  auto services = directory();
  if (myPersonMode_ && services) myID = services->uId(*myPersonMode_).value_or("");
  getWorkMateArrayAndsubordinateArrayWithmyID(myID, false);
  synLastpersonArchive();
}

void NetAccess::changeWorkFlowArray() { getWorkFlowArray(); }

// ---------------------------------------------------------------------------
// Recent contacts
// ---------------------------------------------------------------------------

std::string NetAccess::archivePathForType(int type) const {
  if (type == 1) return getArrayPathWithFileName(kLastPersonArchive);
  if (type == 2) return getArrayPathWithFileName(kPickedPersonArchive);
  return "";
}

platform::Error NetAccess::noUserFolder() {
  return platform::Error(platform::Error::Code::Storage, "no user is logged in: the user's files have no folder");
}

Value NetAccess::readArchive(const std::string& path) {
  if (path.empty()) return Value::object();
  auto text = platform::BackgroundWriter::shared().read(path);
  auto archive = text ? platform::Archive::parse(*text) : std::nullopt;
  if (!archive || !archive->value().is_object()) return Value::object();
  return archive->value();
}

platform::Result<void> NetAccess::writeArchive(const std::string& path, const Value& dictionary) {
  if (path.empty()) return noUserFolder();
  // The writer makes the folder, or tells why it could not.
  platform::BackgroundWriter::shared().write(path, platform::Archive(dictionary).toJson(),
                                             platform::fs::kPrivateFileMode);
  return platform::success();
}

void NetAccess::insertPerson(const QuelorPersonModePtr& person, int type) {
  platform::assertMainThread("NetAccess::insertPerson");
  auto services = directory();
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

NetAccess::PersonList NetAccess::readPersonFromType(int type) const {
  platform::assertMainThread("NetAccess::readPersonFromType");
  auto services = directory();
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

Value NetAccess::refreshArchive(const Services& services, const Value& dictionary) {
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

void NetAccess::mergeRefreshedArchive(const std::string& path, const Value& taken,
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

void NetAccess::synLastpersonArchive() {
  platform::assertMainThread("NetAccess::synLastpersonArchive");
  std::vector<std::pair<std::string, Value>> archives;
  for (const char* name : {kLastPersonArchive, kPickedPersonArchive}) {
    const std::string path = getArrayPathWithFileName(name);
    archives.emplace_back(path, readArchive(path));
  }
  platform::postTaskAndReply(
      operationQueue_.get(), weakFactory_.weak(),
      [services = directory(), archives] {
        std::vector<Value> refreshed;
        for (const auto& [path, taken] : archives) refreshed.push_back(refreshArchive(services, taken));
        return refreshed;
      },
      [archives](NetAccess&, std::vector<Value> refreshed) {
        for (size_t i = 0; i < archives.size(); ++i)
          mergeRefreshedArchive(archives[i].first, archives[i].second, refreshed[i]);
      });
}

void NetAccess::synLastpersonArchiveWithFileName(const std::string& fileName) {
  platform::assertMainThread("NetAccess::synLastpersonArchiveWithFileName");
  const std::string path = getArrayPathWithFileName(fileName);
  const Value taken = readArchive(path);
  mergeRefreshedArchive(path, taken, refreshArchive(directory(), taken));
}

// ---------------------------------------------------------------------------
// "cache.plist"
// ---------------------------------------------------------------------------

platform::Result<void> NetAccess::setCache(const QuelorPersonModePtr& object, const std::string& key) {
  platform::assertMainThread("NetAccess::setCache");
  auto services = directory();
  const std::string path = getArrayPathWithFileName(kCachePlist);
  if (!object) return platform::Error(platform::Error::Code::RefusedInput, "no person to keep");
  if (!services) return platform::Error(platform::Error::Code::Storage, "the directory is not available");
  if (path.empty()) return noUserFolder();
  Value dictionary = platform::plist::readFileAsWritten(path).valueOr(Value::object());
  if (!dictionary.is_object()) dictionary = Value::object();
  dictionary[key] =
      platform::plist::dataValue(platform::bytesOf(services->archivePerson(*object).dump()));
  return platform::plist::writeFileInBackground(path, dictionary);
}

QuelorPersonModePtr NetAccess::readCacheForKey(const std::string& key) const {
  platform::assertMainThread("NetAccess::readCacheForKey");
  auto services = directory();
  const std::string path = getArrayPathWithFileName(kCachePlist);
  if (!services || path.empty()) return nullptr;
  const auto dictionary = platform::plist::readFileAsWritten(path);
  if (!dictionary || !dictionary->is_object() || !dictionary->contains(key)) return nullptr;
  const auto bytes = platform::plist::dataOf((*dictionary)[key]);
  if (!bytes) return nullptr;
  const Value archived = platform::parseJson(platform::stringFromBytes(*bytes));
  return archived.is_object() ? services->unarchivePerson(archived) : nullptr;
}

}  // namespace nimbra
