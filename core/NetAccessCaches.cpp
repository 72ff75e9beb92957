// The request helper's folders, key-value caches, directory person lists
// and the archives of recently contacted people.
//
// The list jobs run one at a time on the helper's serial queue, so two jobs
// never write the same list or cache entry at once; the list fields are
// swapped whole under a lock. The archive files are read, changed and
// written back under one lock, so a person recorded on the main thread while
// the background refresh rewrites the file is not lost.
#include <algorithm>
#include <climits>

#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "platform/base/Archive.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::Value;

namespace {

MobileData& data() { return MobileData::sharedInstance(); }

// The directory store registered at start; null when the process has none.
std::shared_ptr<services::DirectoryServices> directory() {
  return services::Registry::get<services::DirectoryServices>();
}

// The session generation of the job running on this thread.
thread_local uint64_t tJobGeneration = 0;

// The data object's fields belong to the main thread.
void setCurrentIdOnMain(std::string id) {
  platform::dispatchMain([id = std::move(id)] { data().resultServerCurrentId = id; });
}

}  // namespace

// ---------------------------------------------------------------------------
// Folders and caches
// ---------------------------------------------------------------------------

std::string NetAccess::hostKey() const {
  const MobileData& d = data();
  return d.serverPort.empty() ? d.serverIP : d.serverIP + "_" + d.serverPort;
}

std::string NetAccess::getPubilcArrayPath() const { return data().serverFolderPath(); }

std::string NetAccess::getPrivateArrayPath() const { return data().userFolderPath(); }

std::string NetAccess::getArrayPathWithFileName(const std::string& fileName) const {
  if (!platform::fs::isSafeName(fileName)) return "";
  return platform::fs::join(getPrivateArrayPath(), fileName);
}

std::shared_ptr<NetAccessCache> NetAccess::egoPubilcCache() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return publicCache_;
}

std::shared_ptr<NetAccessCache> NetAccess::egoPrivateCache() const {
  std::lock_guard<std::mutex> lock(listMutex_);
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
  std::lock_guard<std::mutex> lock(listMutex_);
  return myPersonMode_;
}
void NetAccess::setMyPersonMode(QuelorPersonModePtr person) {
  std::lock_guard<std::mutex> lock(listMutex_);
  myPersonMode_ = std::move(person);
}
NetAccess::PersonList NetAccess::workMateArray() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return workMateArray_;
}
void NetAccess::setWorkMateArray(PersonList list) {
  std::lock_guard<std::mutex> lock(listMutex_);
  workMateArray_ = std::move(list);
}
NetAccess::PersonList NetAccess::subordinateArray() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return subordinateArray_;
}
void NetAccess::setSubordinateArray(PersonList list) {
  std::lock_guard<std::mutex> lock(listMutex_);
  subordinateArray_ = std::move(list);
}
NetAccess::PersonList NetAccess::allPersonArray() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return allPersonArray_;
}
void NetAccess::setAllPersonArray(PersonList list) {
  std::lock_guard<std::mutex> lock(listMutex_);
  allPersonArray_ = std::move(list);
}
Value NetAccess::orgArray() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return orgArray_;
}
void NetAccess::setOrgArray(Value tree) {
  std::lock_guard<std::mutex> lock(listMutex_);
  orgArray_ = tree.is_array() ? std::move(tree) : Value::array();
}
NetAccess::WorkFlowList NetAccess::workFlowArray() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return workFlowArray_;
}
void NetAccess::setWorkFlowArray(WorkFlowList list) {
  std::lock_guard<std::mutex> lock(listMutex_);
  workFlowArray_ = std::move(list);
}

Value NetAccess::archivePersons(const PersonList& list) {
  Value out = Value::array();
  auto services = directory();
  if (!services) return out;
  for (const auto& person : list)
    if (person) out.push_back(services->archivePerson(*person));
  return out;
}

NetAccess::PersonList NetAccess::unarchivePersons(const Value& list) {
  PersonList out;
  auto services = directory();
  if (!services || !list.is_array()) return out;
  for (const Value& item : list)
    if (auto person = services->unarchivePerson(item)) out.push_back(std::move(person));
  return out;
}

// ---------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------

void NetAccess::queueJob(std::function<void()> job) {
  const uint64_t generation = jobGeneration_.load();
  std::weak_ptr<int> alive = alive_;
  operationQueue_->async([this, alive, generation, job = std::move(job)] {
    // Jobs queued before cancelAllNetWork (a logout or a new login) belong
    // to the session that has ended.
    if (alive.expired() || generation != jobGeneration_.load()) return;
    tJobGeneration = generation;
    job();
  });
}

bool NetAccess::jobCancelled() const { return tJobGeneration != jobGeneration_.load(); }

bool NetAccess::applyIfCurrent(const std::function<void()>& change) {
  // Checked under the list lock: reset() empties the lists under the same
  // lock after the generation has moved on, so a late job cannot refill them.
  std::lock_guard<std::mutex> lock(listMutex_);
  if (jobCancelled()) return false;
  change();
  return true;
}

bool NetAccess::waitForJobs(double timeout) { return operationQueue_->waitIdle(timeout); }

void NetAccess::notifyAddressBook(void (NetAccessDelegate::*notice)()) {
  if (jobCancelled()) return;  // the session that asked has ended
  if (auto book = AddressbookViewController().lock()) ((*book).*notice)();
}

void NetAccess::getWorkMateArrayAndsubordinateArrayWithmyID(const std::string& myID,
                                                            bool fromCache) {
  queueJob([this, myID, fromCache] { colleagueJob(fromCache, myID); });
}

void NetAccess::getOrgArraAndPersonArrayFromCache(bool fromCache) {
  // The data object's fields are read here, on the caller's thread.
  queueJob([this, fromCache, key = hostKey()] { directoryJob(fromCache, key); });
}

void NetAccess::getWorkFlowArray() {
  queueJob([this] {
    auto services = directory();
    WorkFlowList list = services ? services->queryWorkFlowSettingArray() : WorkFlowList{};
    auto order = [&](const WorkFlowSettingModePtr& node) {
      return node ? services->dsporder(*node).value_or(LLONG_MIN) : LLONG_MIN;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& a, const auto& b) { return order(a) < order(b); });
    applyIfCurrent([&] { workFlowArray_ = std::move(list); });
  });
}

void NetAccess::changeHrmResourceData() {
  getOrgArraAndPersonArrayFromCache(false);
  std::string myID;
  auto services = directory();
  if (auto me = myPersonMode(); me && services) myID = services->uId(*me).value_or("");
  getWorkMateArrayAndsubordinateArrayWithmyID(myID, false);
  synLastpersonArchive();
}

void NetAccess::changeWorkFlowArray() { getWorkFlowArray(); }

void NetAccess::colleagueJob(bool fromCache, const std::string& myID) {
  auto services = directory();
  auto cache = egoPrivateCache();

  if (fromCache) {
    if (cache) {
      if (cache->hasObjectForKey(kCacheWorkMateArray))
        applyIfCurrent([&, list = unarchivePersons(cache->objectForKey(kCacheWorkMateArray).value_or(nullptr))] {
          workMateArray_ = list;
        });
      if (cache->hasObjectForKey(kCacheSubordinateArray))
        applyIfCurrent([&, list = unarchivePersons(cache->objectForKey(kCacheSubordinateArray).value_or(nullptr))] {
          subordinateArray_ = list;
        });
      if (cache->hasObjectForKey(kCacheMyPersonMode) && services) {
        if (auto me = services->unarchivePerson(
                cache->objectForKey(kCacheMyPersonMode).value_or(nullptr))) {
          const std::string id = services->uId(*me).value_or("");
          if (applyIfCurrent([&] { myPersonMode_ = me; })) setCurrentIdOnMain(id);
        }
      }
    }
    notifyAddressBook(&NetAccessDelegate::changeHrmResourceDataForWorkMateAndSubMate);
    return;
  }

  if (services) {
    const PersonList found = services->queryInformationByID(myID);
    if (!found.empty() && found.front()) {
      // Read before the record is handed out: from then on screens may
      // change it on the main thread.
      const Value archived = services->archivePerson(*found.front());
      const std::string id = services->uId(*found.front()).value_or("");
      if (!applyIfCurrent([&] { myPersonMode_ = found.front(); })) return;
      setCurrentIdOnMain(id);
      // The cached copies only spare the next start a directory query: one
      // that cannot be written leaves the record in memory all the same.
      if (cache) (void)cache->setObject(archived, kCacheMyPersonMode);
    }
  }
  // An id missing from the directory leaves the old record: its department
  // and name still pick the colleagues (none for an empty record).
  PersonList mates, subordinates;
  if (auto me = myPersonMode(); me && services) {
    if (auto department = services->departmnetID(*me); department && !department->empty())
      mates = services->queryInformationBydepartmentID(*department);
    if (auto name = services->name(*me); name && !name->empty())
      subordinates = services->querySubordinateByManagerName(*name);
  }
  // Archived before the lists are handed out: from then on screens may
  // change the records (selection marks, contact dates) on the main thread
  // while this thread would still be reading them.
  const Value archivedMates = archivePersons(mates);
  const Value archivedSubordinates = archivePersons(subordinates);
  if (!applyIfCurrent([&] {
        workMateArray_ = mates;
        subordinateArray_ = subordinates;
      }))
    return;
  notifyAddressBook(&NetAccessDelegate::changeHrmResourceDataForWorkMateAndSubMate);
  if (cache) {  // copies for the next start, as above
    (void)cache->setObject(archivedMates, kCacheWorkMateArray);
    (void)cache->setObject(archivedSubordinates, kCacheSubordinateArray);
  }
}

void NetAccess::directoryJob(bool fromCache, const std::string& key) {
  auto services = directory();
  auto cache = egoPubilcCache();

  if (fromCache) {
    PersonList people;
    Value tree = Value::array();
    if (cache) {
      if (auto stored = cache->objectForKey(kCacheAllPersonArray)) people = unarchivePersons(*stored);
      if (auto stored = cache->objectForKey(kCacheOrgArray); stored && stored->is_array())
        tree = std::move(*stored);
    }
    const bool complete = !people.empty() && !tree.empty();
    if (!applyIfCurrent([&] {
          allPersonArray_ = std::move(people);
          orgArray_ = std::move(tree);
        }))
      return;
    notifyAddressBook(&NetAccessDelegate::changeHrmResourceDataForOrgArrayAndAllPerson);
    if (complete) return;
  }

  PersonList people = services ? services->queryData() : PersonList{};
  Value tree = services ? services->queryDataHrmCompany() : Value::array();
  if (!tree.is_array()) tree = Value::array();
  // Archived before the list is handed out, for the reason given above.
  const Value archived = archivePersons(people);
  if (!applyIfCurrent([&] {
        allPersonArray_ = people;
        orgArray_ = tree;
      }))
    return;
  notifyAddressBook(&NetAccessDelegate::changeHrmResourceDataForOrgArrayAndAllPerson);

  // Every write below is a copy of lists already in memory, read again at
  // the next start; one that fails costs that start a directory query.
  if (cache) {
    (void)cache->setObject(archived, kCacheAllPersonArray);
    (void)cache->setObject(tree, kCacheOrgArray);
  }
  // The directory screens of other parts read these copies at start; the
  // defaults hold the list of people as the data of its archive text.
  auto global = globalCache();
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)global->setObject(archived, kGlobalAllPerson, kGlobalTimeout);
  (void)defaults.setData(platform::bytesOf(archived.dump()), key + "_" + kGlobalAllPerson);
  (void)defaults.synchronize();
  (void)global->setObject(tree, kGlobalOrgTree, kGlobalTimeout);
  (void)defaults.setObject(tree, key + "_" + kGlobalOrgTree);
  (void)defaults.synchronize();
}

// ---------------------------------------------------------------------------
// Recent contacts
// ---------------------------------------------------------------------------

std::string NetAccess::archivePathForType(int type) const {
  if (type == 1) return getArrayPathWithFileName(kLastPersonArchive);
  if (type == 2) return getArrayPathWithFileName(kPickedPersonArchive);
  return "";
}

Value NetAccess::readArchive(const std::string& path) const {
  if (path.empty()) return Value::object();
  auto archive = platform::Archive::loadFromFile(path);
  if (!archive || !archive->value().is_object()) return Value::object();
  return archive->value();
}

bool NetAccess::writeArchive(const std::string& path, const Value& dictionary) const {
  if (path.empty()) return false;
  (void)platform::fs::makeDir(platform::fs::parentDir(path), true);  // the save reports it
  return platform::Archive(dictionary).saveToFile(path, 0600);
}

void NetAccess::insertPerson(const QuelorPersonModePtr& person, int type) {
  auto services = directory();
  if (!person || !services) return;
  services->setDate(*person, platform::Clock::now());
  const std::string path = archivePathForType(type);
  if (path.empty()) return;
  const std::string id = services->uId(*person).value_or("");
  std::string myId;
  if (auto me = myPersonMode()) myId = services->uId(*me).value_or("");
  if (id.empty() || id == myId) return;  // the own record is never kept

  std::lock_guard<std::mutex> lock(archiveMutex_);
  Value dictionary = readArchive(path);
  dictionary[id] = services->archivePerson(*person);
  // The recent list misses this contact; nothing on screen waits on it.
  (void)writeArchive(path, dictionary);
}

NetAccess::PersonList NetAccess::readPersonFromType(int type) const {
  auto services = directory();
  const std::string path = archivePathForType(type);
  if (!services || path.empty()) return {};
  Value dictionary;
  {
    std::lock_guard<std::mutex> lock(archiveMutex_);
    dictionary = readArchive(path);
  }
  PersonList people;
  for (const auto& [id, archived] : dictionary.items())
    if (auto person = services->unarchivePerson(archived)) people.push_back(std::move(person));
  std::stable_sort(people.begin(), people.end(), [&](const auto& a, const auto& b) {
    return services->date(*a).value_or(0) > services->date(*b).value_or(0);
  });
  return people;
}

void NetAccess::synLastpersonArchive() {
  queueJob([this, recent = getArrayPathWithFileName(kLastPersonArchive),
            picked = getArrayPathWithFileName(kPickedPersonArchive)] {
    synArchiveAtPath(recent);
    synArchiveAtPath(picked);
  });
}

void NetAccess::synLastpersonArchiveWithFileName(const std::string& fileName) {
  synArchiveAtPath(getArrayPathWithFileName(fileName));
}

void NetAccess::synArchiveAtPath(const std::string& path) {
  auto services = directory();
  if (!services || path.empty()) return;
  std::lock_guard<std::mutex> lock(archiveMutex_);
  const Value dictionary = readArchive(path);
  if (dictionary.empty()) return;
  Value refreshed = Value::object();
  for (const auto& [id, archived] : dictionary.items()) {
    const PersonList found = services->queryInformationByID(id);
    if (found.empty() || !found.front()) continue;  // no longer in the directory
    auto stored = services->unarchivePerson(archived);
    services->setDate(*found.front(), stored ? services->date(*stored) : std::nullopt);
    refreshed[id] = services->archivePerson(*found.front());
  }
  // Unwritten, the archive keeps the older records, refreshed next time.
  (void)writeArchive(path, refreshed);
}

// ---------------------------------------------------------------------------
// "cache.plist"
// ---------------------------------------------------------------------------

bool NetAccess::setCache(const QuelorPersonModePtr& object, const std::string& key) {
  auto services = directory();
  const std::string path = getArrayPathWithFileName(kCachePlist);
  if (!object || !services || path.empty()) return false;
  std::lock_guard<std::mutex> lock(archiveMutex_);
  Value dictionary = platform::plist::readFile(path).value_or(Value::object());
  if (!dictionary.is_object()) dictionary = Value::object();
  dictionary[key] =
      platform::plist::dataValue(platform::bytesOf(services->archivePerson(*object).dump()));
  (void)platform::fs::makeDir(getPrivateArrayPath(), true);  // the write reports it
  return platform::plist::writeFile(path, dictionary);
}

QuelorPersonModePtr NetAccess::readCacheForKey(const std::string& key) const {
  auto services = directory();
  const std::string path = getArrayPathWithFileName(kCachePlist);
  if (!services || path.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(archiveMutex_);
  const auto dictionary = platform::plist::readFile(path);
  if (!dictionary || !dictionary->is_object() || !dictionary->contains(key)) return nullptr;
  const auto bytes = platform::plist::dataOf((*dictionary)[key]);
  if (!bytes) return nullptr;
  const Value archived = platform::parseJson(platform::stringFromBytes(*bytes));
  return archived.is_object() ? services->unarchivePerson(archived) : nullptr;
}

}  // namespace nimbra
