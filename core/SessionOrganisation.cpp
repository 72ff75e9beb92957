#include "core/SessionOrganisation.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <map>
#include <unordered_map>

#include "core/DataRows.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

using platform::Value;

namespace organisation {

const std::array<SyncTable, 7>& syncTables() {
  static const std::array<SyncTable, 7> kTables = {{
      {"HrmResource", "HRMRESOURCE", "HRMRESOURCE", "0",
       "insert or ignore into HRMRESOURCE(id,name,pyname,headimgurl,headimgpath,subcompanyid,departmentid,mobile,"
       "tel,email,title,managerid,status) values(?,?,?,?,?,?,?,?,?,?,?,?,?)",
       {"ID", "Name", "PYName", "HeaderURL", nullptr, "SubCompanyID", "DepartmentID", "mobile", "tel", "email",
        "title", "managerID", "statusName"}},
      {"HrmDepartment", "HRMDEPARTMENT", "HRMDEPARTMENT", "1",
       "insert or ignore into HRMDEPARTMENT(id,name,supdepartmentid,subcompanyid) values(?,?,?,?)",
       {"ID", "Name", "supDepartmentID", "SubCompanyID"}},
      {"HrmSubCompany", "HRMSUBCOMPANY", "HRMSUBCOMPANY", "2",
       "insert or ignore into HRMSUBCOMPANY(id,name,supsubcompanyid,companyid) values(?,?,?,?)",
       {"ID", "Name", "supSubCompanyID", "companyID"}},
      {"HrmGroup", "HRMGROUP", "HRMGROUP", "3",
       "insert or ignore into HRMGROUP(id,name,grouptype,userid) values(?,?,?,?)",
       {"ID", "Name", "groupType", "UserID"}},
      {"HrmGroupMember", "HRMGROUPMEMBER", "HRMGROUPMEMBER", "4",
       "insert or ignore into HRMGROUPMEMBER(groupid,userid) values(?,?)", {"GroupID", "UserID"}},
      {"HrmCompany", "HRMCOMPANY", "HRMCOMPANY", "5", "insert or ignore into HRMCOMPANY(id,name) values(?,?)",
       {"ID", "Name"}, /*firstRowOnly=*/true},
      {"WorkPlanType", "SCHEDULETYPE", "WORKPLANTYPE", "6",
       "insert or ignore into SCHEDULETYPE(id,name,color) values(?,?,?)", {"id", "name", "color"}},
  }};
  return kTables;
}

const SyncTable* syncTableNamed(std::string_view server) {
  for (const SyncTable& table : syncTables())
    if (server == table.server) return &table;
  return nullptr;
}

namespace {

const SyncTable& tableOf(const char* server) { return *syncTableNamed(server); }

// A table's full list: the cache entry decoded, or the table read and put
// in the cache when the entry is absent or holds no records.
template <typename Record>
std::vector<Record> fullList(const Source& source, const char* key, const char* table) {
  std::vector<Record> records;
  // The entry is decoded record by record as its file is parsed: a list of
  // a hundred thousand people never stands in memory as one parsed value.
  if (source.cache) {
    platform::JsonListReader reader(
        [&](Value&& archive) { records.push_back(recordFromArchive<Record>(archive)); });
    if (source.cache->store().readObjectStreaming(key, reader) && reader.complete() && !records.empty())
      return records;
    records.clear();
  }
  if (!source.database) return records;
  bool read = false;
  source.database->inReader([&](platform::Db& db) {
    read = db.forEach(std::string("SELECT * FROM ") + table, {}, [&](const platform::DbRow& row) {
      records.push_back(recordFromRow<Record>(row));
      return true;
    });
  });
  // A table that could not be read is not an empty one: nothing is cached,
  // so the next call reads again.
  if (!read || !source.cache) return records;
  if (!platform::isMainThread()) {
    // Off the main thread the entry is written piece by piece, one record
    // at a time.
    (void)source.cache->store().setObjectStreaming(
        key,
        [&](const std::function<bool(std::string_view)>& write) {
          if (!write("[")) return false;
          for (size_t i = 0; i < records.size(); ++i) {
            if (i && !write(",")) return false;
            if (!write(archiveOf(records[i]).dump(-1, ' ', false, Value::error_handler_t::replace))) return false;
          }
          return write("]");
        },
        NetAccess::kGlobalTimeout);
    return records;
  }
  Value list = Value::array();
  for (const Record& record : records) list.push_back(archiveOf(record));
  (void)source.cache->setObject(list, key, NetAccess::kGlobalTimeout);
  return records;
}

bool given(std::string_view filter) { return !filter.empty(); }

template <typename Record, typename Keep>
std::vector<Record> filtered(std::vector<Record> all, Keep keep) {
  std::erase_if(all, [&](const Record& record) { return !keep(record); });
  return all;
}

}  // namespace

std::vector<SyncInfoData> syncInfo(const Source& source) {
  return fullList<SyncInfoData>(source, kSyncInfoKey, "SYNCINFO");
}
std::vector<UserData> users(const Source& source) {
  const SyncTable& t = tableOf("HrmResource");
  return fullList<UserData>(source, t.cacheKey, t.table);
}
std::vector<DepartmentData> departments(const Source& source) {
  const SyncTable& t = tableOf("HrmDepartment");
  return fullList<DepartmentData>(source, t.cacheKey, t.table);
}
std::vector<SubCompanyData> subCompanies(const Source& source) {
  const SyncTable& t = tableOf("HrmSubCompany");
  return fullList<SubCompanyData>(source, t.cacheKey, t.table);
}
std::vector<CompanyData> companies(const Source& source) {
  const SyncTable& t = tableOf("HrmCompany");
  return fullList<CompanyData>(source, t.cacheKey, t.table);
}
std::vector<GroupData> groups(const Source& source) {
  const SyncTable& t = tableOf("HrmGroup");
  return fullList<GroupData>(source, t.cacheKey, t.table);
}
std::vector<GroupMemberData> groupMembers(const Source& source) {
  const SyncTable& t = tableOf("HrmGroupMember");
  return fullList<GroupMemberData>(source, t.cacheKey, t.table);
}
std::vector<ScheduleType> scheduleTypes(const Source& source) {
  const SyncTable& t = tableOf("WorkPlanType");
  return fullList<ScheduleType>(source, t.cacheKey, t.table);
}

void fillEntry(const Source& source, const SyncTable& table) {
  const std::string_view server = table.server;
  if (server == "HrmResource") (void)users(source);
  else if (server == "HrmDepartment") (void)departments(source);
  else if (server == "HrmSubCompany") (void)subCompanies(source);
  else if (server == "HrmGroup") (void)groups(source);
  else if (server == "HrmGroupMember") (void)groupMembers(source);
  else if (server == "HrmCompany") (void)companies(source);
  else if (server == "WorkPlanType") (void)scheduleTypes(source);
}

std::vector<SubCompanyData> subCompanies(const Source& source, std::string_view companyID,
                                         std::string_view supSubCompanyID, std::string_view keyword) {
  return filtered(subCompanies(source), [&](const SubCompanyData& r) {
    return (!given(companyID) || r.companyID == companyID) &&
           (!given(supSubCompanyID) || r.supSubCompanyID == supSubCompanyID) &&
           (!given(keyword) || r.like(keyword));
  });
}

std::vector<DepartmentData> departments(const Source& source, std::string_view subCompanyID,
                                        std::string_view supDepartmentID, std::string_view keyword) {
  return filtered(departments(source), [&](const DepartmentData& r) {
    return (!given(subCompanyID) || r.subCompanyID == subCompanyID) &&
           (!given(supDepartmentID) || r.supDepartmentID == supDepartmentID) &&
           (!given(keyword) || r.like(keyword));
  });
}

std::vector<UserData> users(const Source& source, std::string_view departmentID, std::string_view keyword) {
  return filtered(users(source), [&](const UserData& r) {
    return (!given(departmentID) || r.departmentID == departmentID) && (!given(keyword) || r.like(keyword));
  });
}

std::vector<GroupData> groups(const Source& source, std::string_view groupType, std::string_view userID,
                              std::string_view keyword) {
  return filtered(groups(source), [&](const GroupData& r) {
    return (!given(groupType) || r.groupType == groupType) && (!given(userID) || r.userID == userID) &&
           (!given(keyword) || r.like(keyword));
  });
}

std::vector<GroupMemberData> groupMembers(const Source& source, std::string_view groupID, std::string_view keyword) {
  auto members = filtered(groupMembers(source),
                          [&](const GroupMemberData& r) { return !given(groupID) || r.groupID == groupID; });
  if (!given(keyword)) return members;
  // The people are decoded once for the whole list, not once per member;
  // the first person of an id is the one a lookup by id finds.
  std::unordered_map<std::string, bool> liked;
  for (const UserData& person : users(source)) liked.try_emplace(person.userID, person.like(keyword));
  std::erase_if(members, [&](const GroupMemberData& member) {
    auto it = liked.find(member.userID);
    return it == liked.end() || !it->second;
  });
  return members;
}

std::vector<ScheduleType> scheduleTypes(const Source& source, std::string_view typeID, std::string_view name) {
  return filtered(scheduleTypes(source), [&](const ScheduleType& r) {
    return (!given(typeID) || r.ID == typeID) && (!given(name) || r.name == name);
  });
}

}  // namespace organisation

// ---------------------------------------------------------------------------
// The sync cycle

namespace {

using organisation::SyncTable;

// How a download reply's rows went into their table.
enum class RowsRead { Stored, NoRows, Unreadable, Failed };

// Reads the rows of a download reply {"data": [rows], "timestamp": stamp}
// from its file one at a time (see eachDataRow). `row` returns false to
// stop the walk with a failure; with `firstRowOnly` the walk stops after
// the first row stored.
RowsRead readRows(const std::string& path, const std::function<bool(const Value&)>& row, bool firstRowOnly,
                  Value& timestamp, size_t& rows) {
  bool failed = false;
  rows = 0;
  const std::optional<Value> rest = eachDataRowInFile(path, [&](const Value& parsed) {
    if (!row(parsed)) {
      failed = true;
      return false;
    }
    ++rows;
    return !firstRowOnly;
  });
  if (!rest) return RowsRead::Unreadable;
  if (failed) return RowsRead::Failed;
  if (auto it = rest->find("timestamp"); it != rest->end()) timestamp = *it;
  return rows == 0 ? RowsRead::NoRows : RowsRead::Stored;
}

// Writes a download into its table in one transaction: the old rows go,
// the reply's rows come in (a repeated id is passed over: the first row of
// an id stays) and the reply's stamp is kept. Anything else that fails, a
// reply without rows or one that cannot be read, rolls the whole write
// back: the old rows and stamp stay.
bool storeRows(platform::Db& db, const SyncTable& table, const std::string& path) {
  if (!db.execute(std::string("DELETE FROM ") + table.table)) return false;
  auto insert = db.prepare(table.insert);
  if (!insert) return false;
  Value timestamp;
  size_t rows = 0;
  const RowsRead read = readRows(
      path,
      [&](const Value& row) {
        int index = 1;
        for (const char* field : table.fields) {
          platform::Result<void> bound = platform::success();
          if (!field) {
            bound = insert->bindText(index, "");
          } else if (auto it = row.find(field); it == row.end() || it->is_null()) {
            bound = insert->bindNull(index);
          } else {
            bound = insert->bindText(index, platform::textOf(*it));
          }
          if (!bound) return false;
          ++index;
        }
        return insert->run().ok();
      },
      table.firstRowOnly, timestamp, rows);
  if (read != RowsRead::Stored) return false;
  auto stamp = db.prepare(std::string("UPDATE SYNCINFO SET synclasttime = ? WHERE synctable = '") + table.server + "'");
  if (!stamp) return false;
  const bool bound = timestamp.is_null() ? stamp->bindNull(1).ok() : stamp->bindText(1, platform::textOf(timestamp)).ok();
  return bound && stamp->run().ok();
}

}  // namespace

// ---------------------------------------------------------------------------
// The downloads both syncs share

namespace {

SyncDownloads* gDownloads = nullptr;
std::once_flag gDownloadsHookOnce;

// A file of its own for each download, in the sandbox's tmp folder.
std::string newDownloadFile() {
  static std::atomic<unsigned> counter{0};
  return platform::fs::join(platform::fs::tmpDir(),
                            "sync-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".json");
}

}  // namespace

SyncDownloads::File::~File() { (void)platform::fs::remove(path_); }  // in tmp/, the sandbox's to clear

SyncDownloads& SyncDownloads::shared() {
  std::call_once(gDownloadsHookOnce, [] {
    // Tests start every case with no downloads; a download still running
    // belongs to the server road of the case that ended.
    platform::registerResetHook([] { delete std::exchange(gDownloads, nullptr); });
  });
  if (!gDownloads) gDownloads = new SyncDownloads();
  return *gDownloads;
}

uint64_t SyncDownloads::fetch(const std::string& asker, ServerRequest request, platform::RequestQueue* queue,
                              Done done) {
  platform::assertMainThread("SyncDownloads::fetch");
  const uint64_t ticket = ++nextTicket_;
  const std::string key = request.url.render("");
  const double now = platform::Clock::now();
  auto it = downloads_.find(key);
  if (it != downloads_.end() && it->second.call == 0) {
    Download& landedOne = it->second;
    const bool fresh = now - landedOne.landedAt <= kReuseSeconds && now >= landedOne.landedAt;
    const bool taken = std::find(landedOne.takenBy.begin(), landedOne.takenBy.end(), asker) != landedOne.takenBy.end();
    if (fresh && !taken && landedOne.landed) {
      landedOne.takenBy.push_back(asker);
      // As a download would: after the caller has returned, unless it
      // cancels first.
      answering_.insert(ticket);
      platform::dispatchMain([weak = weakFactory_.weak(), ticket, file = landedOne.landed,
                              done = std::move(done)]() mutable {
        SyncDownloads* self = weak.get();
        if (!self || self->answering_.erase(ticket) == 0) return;
        done(std::move(file));
      });
      return ticket;
    }
    downloads_.erase(it);
    it = downloads_.end();
  }
  if (it == downloads_.end()) {
    Download download;
    request.http.saveBodyTo = newDownloadFile();
    ServerCall::Options options;
    options.queue = queue;
    options.recover = true;
    options.expect = ServerReplyKind::Bytes;
    ++started_;
    it = downloads_.emplace(key, std::move(download)).first;
    it->second.call = ServerCall::shared().send(
        std::move(request),
        [weak = weakFactory_.weak(), key](ServerReply&& reply) {
          if (SyncDownloads* self = weak.get()) self->landed(key, std::move(reply));
        },
        options);
  }
  it->second.waiting.push_back({ticket, asker, std::move(done)});
  return ticket;
}

void SyncDownloads::landed(const std::string& key, ServerReply&& reply) {
  auto it = downloads_.find(key);
  if (it == downloads_.end()) return;
  Download& download = it->second;
  download.call = 0;
  std::vector<Waiter> waiting = std::exchange(download.waiting, {});
  if (!reply.ok() || reply.file().empty()) {
    // Nothing to share: the next asker downloads again.
    const platform::Error why = reply.ok() ? platform::Error(platform::Error::Code::BadReply, "the reply is empty")
                                           : reply.result.error();
    if (!reply.file().empty()) (void)platform::fs::remove(reply.file());
    downloads_.erase(it);
    for (Waiter& waiter : waiting) waiter.done(why);
    return;
  }
  download.landed = std::make_shared<const File>(reply.file());
  download.landedAt = platform::Clock::now();
  const FilePtr file = download.landed;
  // Kept for the other syncs for a while, then let go (the file goes with
  // the last holder).
  platform::dispatchAfter(kReuseSeconds, [weak = weakFactory_.weak(), key, file] {
    SyncDownloads* self = weak.get();
    if (!self) return;
    auto it = self->downloads_.find(key);
    if (it != self->downloads_.end() && it->second.landed == file) self->downloads_.erase(it);
  });
  for (const Waiter& waiter : waiting) download.takenBy.push_back(waiter.asker);
  for (Waiter& waiter : waiting) waiter.done(file);
}

void SyncDownloads::cancel(uint64_t ticket) {
  if (answering_.erase(ticket)) return;
  for (auto it = downloads_.begin(); it != downloads_.end(); ++it) {
    auto& waiting = it->second.waiting;
    auto w = std::find_if(waiting.begin(), waiting.end(), [&](const Waiter& x) { return x.ticket == ticket; });
    if (w == waiting.end()) continue;
    waiting.erase(w);
    if (waiting.empty() && it->second.call != 0) {
      // Nobody waits for it any more.
      const uint64_t call = it->second.call;
      downloads_.erase(it);
      ServerCall::shared().cancel(call);
    }
    return;
  }
}

// ---------------------------------------------------------------------------
// The organisation sync

OrganisationSync::OrganisationSync()
    : queue_(std::make_unique<platform::SerialQueue>("organisation", platform::QueuePriority::Background)) {}

OrganisationSync::~OrganisationSync() {
  weakFactory_.invalidateWeakPtrs();
  cancel();
}

void OrganisationSync::cancel() {
  ++cycle_;
  loadSyncCallBack_ = nullptr;
  for (uint64_t id : std::exchange(calls_, {})) ServerCall::shared().cancel(id);
  for (uint64_t ticket : std::exchange(downloads_, {})) SyncDownloads::shared().cancel(ticket);
}

uint64_t OrganisationSync::send(uint64_t cycle, ServerRequest request,
                                std::function<void(OrganisationSync&, const ServerReply&)> done) {
  ServerCall::Options options;
  options.queue = server_.queue;
  options.recover = true;
  options.expect = ServerReplyKind::Bytes;
  auto id = std::make_shared<uint64_t>(0);
  *id = ServerCall::shared().send(
      std::move(request),
      [weak = weakFactory_.weak(), cycle, id, done = std::move(done)](const ServerReply& reply) {
        OrganisationSync* self = weak.get();
        if (!self) return;
        std::erase(self->calls_, *id);
        if (cycle == self->cycle_) done(*self, reply);
      },
      options);
  calls_.push_back(*id);
  return *id;
}

void OrganisationSync::loadSyncData(const Server& server, std::function<void()> complete) {
  platform::assertMainThread("OrganisationSync::loadSyncData");
  cancel();
  server_ = server;
  const uint64_t cycle = cycle_;
  loadSyncCallBack_ = std::move(complete);
  flags_ = Value::object();
  lastFailure_.clear();

  // A later row of a table replaces an earlier one; a table without a
  // stamp (none yet, or a download that came without one) is asked as "0":
  // everything it has.
  std::map<std::string, std::string> stamps;
  for (const SyncInfoData& row : organisation::syncInfo(server_.source())) stamps[row.syncTable] = row.syncLastTime;
  ServerUrl url(server_.clientDo());
  url.add("method", "syncData").addSessionKey();
  for (const SyncTable& table : organisation::syncTables()) {
    const std::string& stamp = stamps[table.server];
    url.add("tablename", table.server).add("timestamp", stamp.empty() ? "0" : stamp);
  }
  send(cycle, server_.request(std::move(url)), [cycle](OrganisationSync& self, const ServerReply& reply) {
    self.loadSyncDataDone(cycle, reply);
  });
}

void OrganisationSync::loadSyncDataDone(uint64_t cycle, const ServerReply& reply) {
  // A reply that cannot be read (an error envelope, a "005" the recovery
  // could not mend, no "data" list) says nothing about what changed: the
  // cycle ends as after a failed question, and the next asks again with
  // the same stamps.
  if (!reply.ok()) {
    lastFailure_ = "the change question failed: " + reply.reason();
    loadSyncDataFailed(cycle);
    return;
  }
  const Value data = [&] {
    Value parsed = platform::parseJson(reply.bytes());
    if (!parsed.is_object() || parsed.empty()) return Value();
    auto it = parsed.find("data");
    return it == parsed.end() ? Value() : *it;
  }();
  const bool readable = data.is_array() && std::all_of(data.begin(), data.end(), [](const Value& entry) {
                          return entry.is_object();
                        });
  if (!readable) {
    lastFailure_ = "the change answer has no \"data\" list of entries";
    loadSyncDataFailed(cycle);
    return;
  }
  std::vector<const SyncTable*> unchanged, downloads;
  for (const Value& entry : data) {
    const SyncTable* table = organisation::syncTableNamed(platform::stringOf(entry, "tablename"));
    // Another name is passed over; a table named twice counts once.
    if (!table) continue;
    if (std::find(unchanged.begin(), unchanged.end(), table) != unchanged.end() ||
        std::find(downloads.begin(), downloads.end(), table) != downloads.end())
      continue;
    (platform::stringOf(entry, "hasSync") == "1" ? downloads : unchanged).push_back(table);
  }
  // A table the answer leaves out has not changed as far as this client
  // can tell: it ends its part like one reported unchanged.
  for (const SyncTable& table : organisation::syncTables())
    if (std::find(unchanged.begin(), unchanged.end(), &table) == unchanged.end() &&
        std::find(downloads.begin(), downloads.end(), &table) == downloads.end())
      unchanged.push_back(&table);

  for (const SyncTable* table : downloads) loadSyncDataWithTable(cycle, *table);
  // The lists of unchanged tables are made sure to be in the cache, off the
  // main thread; each ends its part once its list is there.
  for (const SyncTable* table : unchanged) {
    platform::postTaskAndReply(
        queue_.get(), weakFactory_.weak(),
        [source = server_.source(), table] { organisation::fillEntry(source, *table); },
        [cycle, table](OrganisationSync& self) {
          if (cycle == self.cycle_) self.endTable(*table);
        });
  }
}

void OrganisationSync::loadSyncDataFailed(uint64_t cycle) {
  if (cycle != cycle_) return;
  for (const SyncTable& table : organisation::syncTables()) flags_[table.flag] = "1";
  completionTest();
}

void OrganisationSync::loadSyncDataWithTable(uint64_t cycle, const SyncTable& table) {
  ServerUrl url(server_.clientDo());
  url.add("method", "syncData").addSessionKey().add("type", table.server);
  // The directory sync of the same login downloads the same tables: each
  // is fetched once for both.
  auto ticket = std::make_shared<uint64_t>(0);
  *ticket = SyncDownloads::shared().fetch(
      kDownloadAsker, server_.request(std::move(url)), server_.queue,
      [weak = weakFactory_.weak(), cycle, ticket, &table](platform::Result<SyncDownloads::FilePtr> file) {
        OrganisationSync* self = weak.get();
        if (!self) return;
        std::erase(self->downloads_, *ticket);
        if (cycle == self->cycle_) self->tableDownloaded(cycle, table, std::move(file));
      });
  downloads_.push_back(*ticket);
}

void OrganisationSync::tableDownloaded(uint64_t cycle, const SyncTable& table,
                                       platform::Result<SyncDownloads::FilePtr> file) {
  if (!file) {
    lastFailure_ = std::string(table.server) + " could not be downloaded: " + file.error().describe();
    endTable(table);
    return;
  }
  const Source source = server_.source();
  if (!source.database) {
    endTable(table);
    return;
  }
  // The download is read once, row by row from its file, inside the
  // transaction on the database's writer.
  source.database->inTransactionAsync(
      [file = *file, &table](platform::Db& db) { return storeRows(db, table, file->path()); },
      [weak = weakFactory_.weak(), cycle, &table](platform::Result<void> stored) {
        if (OrganisationSync* self = weak.get()) self->tableStored(cycle, table, std::move(stored));
      });
}

void OrganisationSync::tableStored(uint64_t cycle, const SyncTable& table, platform::Result<void> stored) {
  if (!stored) {
    lastFailure_ = std::string(table.server) + " was not stored: " + stored.error().describe();
    // Nothing was written: the old rows, stamp and list stay.
    if (cycle == cycle_) endTable(table);
    return;
  }
  // The table and its stamp changed, whether or not the cycle goes on: the
  // cached list and bookkeeping go, and the list is made again from the
  // table before the table's part ends.
  const Source source = server_.source();
  if (source.cache) {
    source.cache->removeObjectForKey(table.cacheKey);
    source.cache->removeObjectForKey(organisation::kSyncInfoKey);
  }
  platform::postTaskAndReply(
      queue_.get(), weakFactory_.weak(), [source, &table] { organisation::fillEntry(source, table); },
      [cycle, &table](OrganisationSync& self) {
        if (cycle == self.cycle_) self.endTable(table);
      });
}

void OrganisationSync::endTable(const SyncTable& table) {
  flags_[table.flag] = "1";
  completionTest();
}

void OrganisationSync::completionTest() {
  for (const SyncTable& table : organisation::syncTables())
    if (platform::intValue(platform::stringOf(flags_, table.flag)) != 1) return;
  // Once per cycle: the block is let go before it runs.
  if (auto complete = std::exchange(loadSyncCallBack_, nullptr)) complete();
}

// ---------------------------------------------------------------------------
// The session's side

organisation::Source Session::organisationSource() const { return {dbQueue(), NetAccess::globalCache()}; }

void Session::loadSyncData(std::function<void()> complete) {
  OrganisationSync::Server server;
  server.source = [] { return Session::current().organisationSource(); };
  server.clientDo = [] { return Session::current().getBaseServerURL() + "client.do"; };
  server.request = [](ServerUrl url) {
    ServerRequest request = Session::current().requestWith(std::move(url));
    // The sync's questions go without a language header.
    std::erase_if(request.http.headers,
                  [](const auto& header) { return platform::toLower(header.first) == "accept-language"; });
    return request;
  };
  server.queue = requestQueue_.get();
  organisation_.loadSyncData(server, std::move(complete));
}

std::vector<SyncInfoData> Session::getSyncInfoArray() const { return organisation::syncInfo(organisationSource()); }

std::vector<SubCompanyData> Session::getSubCompanyArray(std::string_view companyID,
                                                           std::string_view supSubCompanyID,
                                                           std::string_view keyword) const {
  return organisation::subCompanies(organisationSource(), companyID, supSubCompanyID, keyword);
}

std::vector<DepartmentData> Session::getDepartmentArray(std::string_view subCompanyID,
                                                           std::string_view supDepartmentID,
                                                           std::string_view keyword) const {
  return organisation::departments(organisationSource(), subCompanyID, supDepartmentID, keyword);
}

std::vector<UserData> Session::getUserArray(std::string_view departmentID, std::string_view keyword) const {
  return organisation::users(organisationSource(), departmentID, keyword);
}

std::vector<GroupData> Session::getGroupArray(std::string_view groupType, std::string_view userID,
                                                 std::string_view keyword) const {
  return organisation::groups(organisationSource(), groupType, userID, keyword);
}

std::vector<GroupMemberData> Session::getGroupMemberArray(std::string_view groupID,
                                                             std::string_view keyword) const {
  return organisation::groupMembers(organisationSource(), groupID, keyword);
}

std::vector<ScheduleType> Session::getScheduleTypeArray(std::string_view typeID, std::string_view name) const {
  return organisation::scheduleTypes(organisationSource(), typeID, name);
}

namespace {

template <typename Record>
std::optional<Record> firstWith(std::vector<Record> list, std::string Record::*member, std::string_view value) {
  if (value.empty()) return std::nullopt;
  for (Record& record : list)
    if (record.*member == value) return std::move(record);
  return std::nullopt;
}

}  // namespace

std::optional<SubCompanyData> Session::getSubCompanyData(std::string_view id) const {
  return firstWith(organisation::subCompanies(organisationSource()), &SubCompanyData::subCompanyID, id);
}

std::optional<DepartmentData> Session::getDepartmentData(std::string_view id) const {
  return firstWith(organisation::departments(organisationSource()), &DepartmentData::departmentID, id);
}

std::optional<GroupData> Session::getGroupData(std::string_view id) const {
  return firstWith(organisation::groups(organisationSource()), &GroupData::groupID, id);
}

std::optional<UserData> Session::getUserData(std::string_view id) const {
  return firstWith(organisation::users(organisationSource()), &UserData::userID, id);
}

std::optional<UserData> Session::getUserID(std::string_view name) const {
  return firstWith(organisation::users(organisationSource()), &UserData::name, name);
}

std::optional<CompanyData> Session::getCompanyData(std::string_view) const {
  auto companies = organisation::companies(organisationSource());
  if (companies.empty()) return std::nullopt;
  return std::move(companies.front());
}

}  // namespace nimbra
