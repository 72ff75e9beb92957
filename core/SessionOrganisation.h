#pragma once
// The user's own copy of the organisation: six tables and the schedule
// types in "nimbra.db", their hourly sync against the server's change
// question, and the lookups over them.
//
// The session's component OrganisationSync holds the state of a sync
// cycle; Session forwards the product's operations to it and to the
// lookups below (Session::loadSyncData, getUserArray, getUserID, ...).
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
#include <map>
#include <memory>
#include <optional>
#include <set>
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

// The tables of the server's sync ("client.do?method=syncData&type=<table>"),
// downloaded to files: the people of a large organisation run to tens of
// megabytes, which are never held in memory whole, and both syncs of a
// login (the per-server directory and the user's own copy here) read the
// same download, fetched once.
//
// A download is shared by every asker while it runs and, after it landed,
// by each asker that has not taken it yet, for kReuseSeconds: the two
// syncs ask for their tables within seconds of each other. An asker that
// asks again (its next cycle) gets a new download. The answer is the same
// whoever asks: it depends on the server, the table and the session, not
// on the stamps of the question that found the table changed.
//
// Main thread only; answers come on the main thread. A file goes when its
// last holder lets go of it.
class SyncDownloads {
 public:
  static constexpr double kReuseSeconds = 120.0;

  // One download's file; removed when the last holder lets go.
  class File {
   public:
    explicit File(std::string path) : path_(std::move(path)) {}
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    const std::string& path() const { return path_; }

   private:
    std::string path_;
  };
  using FilePtr = std::shared_ptr<const File>;
  // The file, or why there is none (the download's failure, the server's
  // error envelope).
  using Done = std::function<void(platform::Result<FilePtr>)>;

  // The process's downloads (fresh for each test case).
  static SyncDownloads& shared();

  // Downloads `request` (a table's download; its address without the
  // session key names it) for `asker`, or joins the download of the same
  // table under way, or takes the one that landed less than kReuseSeconds
  // ago when `asker` has not taken it yet. `done` runs once, on the main
  // thread (not from inside this call), unless the ticket is cancelled.
  // Returns the ticket.
  uint64_t fetch(const std::string& asker, ServerRequest request, platform::RequestQueue* queue, Done done);
  // The asker is no longer interested; the download goes on for the others
  // and is cancelled when nobody waits for it.
  void cancel(uint64_t ticket);
  // Downloads asked of the server so far (tests and benchmarks).
  uint64_t downloadsStarted() const { return started_; }

 private:
  SyncDownloads() = default;
  struct Waiter {
    uint64_t ticket;
    std::string asker;
    Done done;
  };
  struct Download {
    uint64_t call = 0;  // the server call while it runs; 0 once landed
    std::vector<Waiter> waiting;
    FilePtr landed;
    double landedAt = 0;
    std::vector<std::string> takenBy;
  };
  void landed(const std::string& key, ServerReply&& reply);
  void answer(Done done, platform::Result<FilePtr> result);

  std::map<std::string, Download> downloads_;
  // Tickets answered from a landed download on the next turn of the loop.
  std::set<uint64_t> answering_;
  uint64_t nextTicket_ = 0;
  uint64_t started_ = 0;
  platform::WeakPtrFactory<SyncDownloads> weakFactory_{this};
};

// The state of the session's organisation sync: one cycle at a time
// (the home starts the next once the last has completed).
class OrganisationSync {
 public:
  using Source = organisation::Source;
  // How this sync names itself to the shared downloads.
  static constexpr const char* kDownloadAsker = "organisation";
  // What a cycle needs of the session, read when it is needed.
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
  void tableDownloaded(uint64_t cycle, const organisation::SyncTable& table,
                       platform::Result<SyncDownloads::FilePtr> file);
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
  std::vector<uint64_t> downloads_;  // tickets of the cycle's table downloads
  // Lists rebuilt after a download are read and written here, off the
  // main thread.
  std::unique_ptr<platform::SerialQueue> queue_;
  platform::WeakPtrFactory<OrganisationSync> weakFactory_{this};
};

}  // namespace nimbra
