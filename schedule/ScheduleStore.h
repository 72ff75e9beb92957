#pragma once
// The user's schedule entries on the phone: the rows of SCHEDULEDATA in
// "nimbra.db" and the one query every screen and sync asks.
//
// The query reads a copy of the rows kept in memory, each entry's dates
// parsed and its days worked out once: every row in start-text order (ties
// in the order the rows were written) and the day index ("yyyy-MM-dd" → the
// entries that run through that day). The copy is read from the table at
// the first query and stands for it for 360000 s; every write but the
// delete of all rows costs what it wrote: it changes the copy by what it
// did, parsing only the rows it wrote. A row written to the table behind
// the store's back shows once the copy expires. The delete of all rows is
// the logout's: it drops the copy.
//
// The copy is not kept in the global cache ("SCHEDULEDATA_ALL" and
// "SCHEDULEDATA_DATE" there): made again from every row, those entries made
// each write cost what the table holds, and at ten thousand rows reading
// them back takes twice as long as reading the table. A write removes what
// an earlier version left under those keys, which would stand for the
// table before it.
//
// SQL runs on the session's database queue (Session::dbQueue, the
// user's "nimbra.db"), values bound. A store made with current() carries
// that queue and may then be used on any one thread at a time (the server
// operations write on a queue of their own, so that neither a commit nor
// the parsing of what was written waits on the main thread); a
// default-made one reads the session at each call, on the main thread.
// Without an open database the writes fail with their reason and the
// query is empty. The writes are never nested in another transaction: the
// copy changes when their own commits.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "schedule/ScheduleData.h"

namespace platform {
class DatabaseQueue;
class Db;
}

namespace nimbra {

// What getSchedules() selects; every empty or unset filter is off.
struct ScheduleQuery {
  std::string ID;
  std::string MID;
  std::string EID;
  // One of the entry's recipients.
  std::string user;
  // Seconds since 1970. With both, an entry passes when it overlaps them
  // (see ScheduleStore::overlaps); with one, the entries of that day.
  std::optional<double> start;
  std::optional<double> end;
  bool includeDeleted = false;
};

class ScheduleStore {
 public:
  ScheduleStore() = default;
  explicit ScheduleStore(std::shared_ptr<platform::DatabaseQueue> database) : database_(std::move(database)) {}
  // The user's database as the session holds it now (main thread).
  static ScheduleStore current();

  static constexpr const char* kCacheAll = "SCHEDULEDATA_ALL";
  static constexpr const char* kCacheDate = "SCHEDULEDATA_DATE";
  static constexpr double kCacheTimeout = 360000;
  // An entry running through more days than this is kept apart from the
  // day index (a server date of year 9999 would otherwise list it under
  // millions of days); date queries still find it on each of its days.
  static constexpr int kMaxIndexedDays = 3660;
  static constexpr const char* kDateFormat = "yyyy-MM-dd HH:mm:ss";
  static constexpr const char* kDayFormat = "yyyy-MM-dd";

  // The matching entries: for a date query in the order of the days walked
  // (each day's entries in start-text order), else in start-text order;
  // each row once.
  std::vector<ScheduleData> getSchedules(const ScheduleQuery& query) const;

  // Replaces each entry's row (found by its ID, MID and EID) by a new one;
  // the entries keep their old ID. All rows or none.
  [[nodiscard]] platform::Result<void> updateScheduleData(const std::vector<ScheduleData>& entries) const;
  // Whether a delete also removes the entries' device events.
  enum class Events { Remove, Keep };
  // Deletes each entry's row, by MID, else EID, else ID, and (with
  // Events::Remove) then removes its device event, by MID, else the event
  // the keychain map names for its EID, when a calendar is registered.
  [[nodiscard]] platform::Result<void> deleteScheduleData(const std::vector<ScheduleData>& entries,
                                                          Events events = Events::Remove) const;
  // Deletes every row; the caches are the caller's (the logout clears them).
  [[nodiscard]] platform::Result<void> deleteAllScheduleData() const;
  // Deletes the rows whose start text lies between the two texts
  // ("yyyy-MM-dd 00:00:00"), both included; device events stay.
  [[nodiscard]] platform::Result<void> deleteScheduleDataWithStart(const std::string& start,
                                                                   const std::string& end) const;
  // The last row with this server id, read from the table; an empty entry
  // when there is none.
  ScheduleData getScheduleWithEID(const std::string& eid) const;

  // The schedule types of the user's database (SCHEDULETYPE), in table
  // order; none when the table is missing or empty.
  std::vector<ScheduleType> scheduleTypes() const;

  // The day index as the query reads it (built when missing).
  std::map<std::string, std::vector<std::string>> dayIndex() const;

  // The date test of a query from `start` to `end` (see the tests for the
  // table): any of s > S and e < E, S < s < E, S < e < E, s < S < e,
  // s < E < e; with one date unreadable the other must lie strictly inside;
  // with neither it passes. An entry from exactly S to exactly E passes too:
  // it is the range itself.
  static bool overlaps(const ScheduleData& entry, double start, double end);
  // A local time "yyyy-MM-dd HH:mm:ss".
  static std::optional<double> parseDate(const std::string& text);

  // How many times, in this process, the store read every row of the table
  // and parsed them: what a write is to spare.
  static uint64_t fullReads();

 private:
  // The kept copy: its rows, the copy, and what a write did to it.
  struct Row;
  struct Pool;
  struct Snapshot;
  struct Change;
  std::shared_ptr<const Snapshot> snapshot() const;
  bool fill(Snapshot& snap) const;
  // The kept copy when it stands for `queue`'s table now.
  static std::shared_ptr<const Snapshot> kept(const std::shared_ptr<platform::DatabaseQueue>& queue);
  static void dropKept();
  // The copy after a write: `base`'s rows less what it took, with what it
  // wrote (parsed here).
  static std::shared_ptr<const Snapshot> applied(const Snapshot& base, Change& change);
  std::shared_ptr<const Snapshot> committed(const std::shared_ptr<platform::DatabaseQueue>& queue,
                                            Change& change) const;
  [[nodiscard]] platform::Result<void> write(const std::shared_ptr<platform::DatabaseQueue>& queue,
                                             const std::function<bool(platform::Db&, Change&)>& work) const;
  static bool overlaps(const std::optional<double>& start, const std::optional<double>& end, double S, double E);
  std::shared_ptr<platform::DatabaseQueue> database() const;

  std::shared_ptr<platform::DatabaseQueue> database_;
};

}  // namespace nimbra
