#pragma once
// The user's own copy of the organisation: six tables and the schedule
// types in "nimbra.db", their hourly sync against the server's change
// question, and the lookups over them.
//
// The data object's component OrganisationSync holds the state of a sync
// cycle; MobileData forwards the product's operations to it and to the
// lookups below (MobileData::loadSyncData, getUserArray, getUserID, ...).
//
// A cycle (main thread): the stamps of SYNCINFO go with the change question
// "client.do?method=syncData"; each table the reply marks "hasSync" "1" is
// downloaded ("type" = the table) and stored in one transaction with its
// new stamp; each other table's list is made sure to be in the global
// cache. The cycle's completion runs once, on the main thread, when every
// one of the seven tables has ended its part (stored, found unchanged, or
// its download failed), or at once when the question failed or its reply
// cannot be read: the stamps are then kept and the next cycle asks again.
//
// Lookups (any thread): each table's full list is read once from the
// database into the global key-value cache (NetAccess::globalCache(), time-out
// kGlobalTimeout) and filtered in memory; a filter that is empty matches
// every record. Each read of an entry decodes a new copy of its list.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OrganisationRecords.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace platform {
class DatabaseQueue;
class SerialQueue;
}  // namespace platform

namespace nimbra {

class NetAccessCache;

namespace organisation {

// One of the seven synced tables.
struct SyncTable {
  const char* server;    // the server's table name, as asked and downloaded
  const char* table;     // the table in "nimbra.db"
  const char* cacheKey;  // the global cache entry of its list
  const char* flag;      // its key among a cycle's flags, "0" to "6"
  const char* insert;    // the insert of one reply row
  // The reply row's members bound to the insert's placeholders in order;
  // null binds "" (the columns the server does not fill).
  std::vector<const char*> fields;
  bool firstRowOnly = false;  // the company: one row
};

// In the order the change question names them.
const std::array<SyncTable, 7>& syncTables();
// The table of a server table name; null for any other.
const SyncTable* syncTableNamed(std::string_view server);

inline constexpr const char* kSyncInfoKey = "SYNCINFO";

// Where the lookups read: the user's database and the global cache.
struct Source {
  std::shared_ptr<platform::DatabaseQueue> database;
  std::shared_ptr<NetAccessCache> cache;
};

// The full lists, from the cache or, when its entry is absent or empty,
// from the database (then stored in the cache, even when empty, so an
// empty table is read again at the next call). A database that cannot be
// read gives an empty list, which is not stored.
std::vector<SyncInfoData> syncInfo(const Source& source);
std::vector<UserData> users(const Source& source);
std::vector<DepartmentData> departments(const Source& source);
std::vector<SubCompanyData> subCompanies(const Source& source);
std::vector<CompanyData> companies(const Source& source);
std::vector<GroupData> groups(const Source& source);
std::vector<GroupMemberData> groupMembers(const Source& source);
std::vector<ScheduleType> scheduleTypes(const Source& source);
// Fills the cache entry of `table`'s list when it is absent or empty.
void fillEntry(const Source& source, const SyncTable& table);

// Filters ("" matches everything). Ids and types compare exactly; a keyword
// is the record's like().
std::vector<SubCompanyData> subCompanies(const Source& source, std::string_view companyID,
                                         std::string_view supSubCompanyID, std::string_view keyword);
std::vector<DepartmentData> departments(const Source& source, std::string_view subCompanyID,
                                        std::string_view supDepartmentID, std::string_view keyword);
std::vector<UserData> users(const Source& source, std::string_view departmentID, std::string_view keyword);
std::vector<GroupData> groups(const Source& source, std::string_view groupType, std::string_view userID,
                              std::string_view keyword);
// The keyword is tested on the member's person (read once per call); a
// member whose person is unknown does not match a keyword.
std::vector<GroupMemberData> groupMembers(const Source& source, std::string_view groupID, std::string_view keyword);
// The name compares exactly, letter case too.
std::vector<ScheduleType> scheduleTypes(const Source& source, std::string_view typeID, std::string_view name);

}  // namespace organisation

// The state of the data object's organisation sync: one cycle at a time
// (the home starts the next once the last has completed).
class OrganisationSync {
 public:
  using Source = organisation::Source;
  // What a cycle needs of the data object, read when it is needed.
  struct Server {
    std::function<Source()> source;
    // "<base>client.do", where the questions go.
    std::function<std::string()> clientDo;
    // A GET with the session key apart and the request settings of the
    // client (time-out, certificate policy), without a language header.
    std::function<ServerRequest(ServerUrl)> request;
    platform::RequestQueue* queue = nullptr;
  };

  OrganisationSync();
  ~OrganisationSync();
  OrganisationSync(const OrganisationSync&) = delete;
  OrganisationSync& operator=(const OrganisationSync&) = delete;

  // Starts a cycle; returns at once. `complete` runs once, on the main
  // thread, when the cycle has ended. A cycle still open is given up: its
  // replies are no longer heard and its completion is not called.
  void loadSyncData(const Server& server, std::function<void()> complete);
  // Gives up the open cycle, if any, without calling its completion.
  void cancel();

  // The flags of the current cycle: "0" ... "6" hold "1" once that table's
  // part has ended.
  const platform::Value& clientLoadSyncData() const { return flags_; }
  // A cycle is open.
  bool isLoading() const { return static_cast<bool>(loadSyncCallBack_); }
  // Why the last question or table of a cycle failed ("" when none did).
  const std::string& lastFailure() const { return lastFailure_; }

 private:
  void loadSyncDataDone(uint64_t cycle, const ServerReply& reply);
  void loadSyncDataFailed(uint64_t cycle);
  void loadSyncDataWithTable(uint64_t cycle, const organisation::SyncTable& table);
  void tableDownloaded(uint64_t cycle, const organisation::SyncTable& table, const ServerReply& reply);
  void tableStored(uint64_t cycle, const organisation::SyncTable& table, platform::Result<void> stored);
  void endTable(const organisation::SyncTable& table);
  void completionTest();
  uint64_t send(uint64_t cycle, ServerRequest request,
                std::function<void(OrganisationSync&, const ServerReply&)> done);

  Server server_;
  platform::Value flags_ = platform::Value::object();
  std::function<void()> loadSyncCallBack_;
  uint64_t cycle_ = 0;
  std::string lastFailure_;
  std::vector<uint64_t> calls_;
  // Lists rebuilt after a download are read and written here, off the
  // main thread.
  std::unique_ptr<platform::SerialQueue> queue_;
  platform::WeakPtrFactory<OrganisationSync> weakFactory_{this};
};

}  // namespace nimbra
