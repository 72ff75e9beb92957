#include "schedule/ScheduleStore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <functional>
#include <iterator>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "schedule/ScheduleCalendar.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

using platform::Error;
using platform::Result;
using platform::SqlValue;
using platform::Value;
namespace dates = platform::dates;

namespace {

// Ties of the start text in the order the rows were written: a read of the
// table and the kept copy after a write list the same rows in one order.
constexpr const char* kSelectAll = "SELECT * FROM SCHEDULEDATA order by startdate, id";
constexpr const char* kInsert =
    "INSERT INTO SCHEDULEDATA(mid,eid,title,startdate,enddate,touser,scheduletype,urgentlevel,alarmway,"
    "alarmstart,alarmend,notes,canedit,canfinish,isdeleted) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

bool ensureIdIndexes(platform::Db& db) {
  return db.execute("CREATE INDEX IF NOT EXISTS SCHEDULEDATA_MID ON SCHEDULEDATA(mid)") &&
         db.execute("CREATE INDEX IF NOT EXISTS SCHEDULEDATA_EID ON SCHEDULEDATA(eid)");
}

Error notOpen() { return Error(Error::Code::Storage, "the user's database is not open"); }

std::string dayOf(double date) { return dates::format(date, ScheduleStore::kDayFormat); }

// The days an entry runs through, as the day index lists it: its start day
// alone when it starts and ends on one day or its end is unreadable; every
// day from the start day to the end day otherwise (backwards when it ends
// before it starts); none without a readable start. nullopt when the walk
// would pass kMaxIndexedDays.
std::optional<std::vector<std::string>> daysOf(const std::optional<double>& start, const std::optional<double>& end) {
  if (!start) return std::vector<std::string>{};
  const std::string first = dayOf(*start);
  if (!end || dayOf(*end) == first) return std::vector<std::string>{first};
  if (std::fabs(*end - *start) / 86400.0 > ScheduleStore::kMaxIndexedDays) return std::nullopt;
  const std::string last = dayOf(*end);
  const int step = *start < *end ? 1 : -1;
  std::vector<std::string> days;
  for (double day = dates::startOfDay(*start);; day = dates::add(day, dates::Unit::Day, step)) {
    days.push_back(dayOf(day));
    if (days.back() == last || days.size() > size_t(ScheduleStore::kMaxIndexedDays) + 2) break;
  }
  return days;
}

// The first and last day an entry runs through, in text order.
std::optional<std::pair<std::string, std::string>> dayRange(const ScheduleData& entry) {
  const auto start = ScheduleStore::parseDate(entry.startdate);
  if (!start) return std::nullopt;
  const auto end = ScheduleStore::parseDate(entry.enddate);
  std::string a = dayOf(*start);
  std::string b = end ? dayOf(*end) : a;
  if (b < a) std::swap(a, b);
  return std::make_pair(a, b);
}

long long rowidOf(const std::string& id) {
  long long value = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::atomic<uint64_t> gFullReads{0};

}  // namespace

ScheduleStore ScheduleStore::current() { return ScheduleStore(MobileData::sharedInstance().dbQueue()); }

std::shared_ptr<platform::DatabaseQueue> ScheduleStore::database() const {
  if (database_) return database_;
  platform::assertMainThread("ScheduleStore");
  return MobileData::sharedInstance().dbQueue();
}

uint64_t ScheduleStore::fullReads() { return gFullReads.load(); }

// ---------------------------------------------------------------------------
// The snapshot the query reads: the rows, each with its dates parsed and its
// days worked out once, and their day index.

struct ScheduleStore::Row {
  ScheduleData entry;
  std::optional<double> start, end;
  long long rowid = 0;
  // The days the day index lists it under; nullopt for an entry too long
  // for it (one of the spans).
  std::optional<std::vector<std::string>> days;

  // `known`: the days the day index lists it under, when they are known
  // (read back from the cache); worked out from its dates otherwise.
  explicit Row(ScheduleData e, std::optional<std::optional<std::vector<std::string>>> known = std::nullopt)
      : entry(std::move(e)) {
    start = parseDate(entry.startdate);
    end = parseDate(entry.enddate);
    rowid = rowidOf(entry.ID);
    days = known ? std::move(*known) : daysOf(start, end);
  }
  // The table's order: start text, then the order the rows were written.
  static bool before(const std::shared_ptr<const Row>& a, const std::shared_ptr<const Row>& b) {
    if (int c = a->entry.startdate.compare(b->entry.startdate); c != 0) return c < 0;
    return a->rowid < b->rowid;
  }
};

struct ScheduleStore::Snapshot {
  // In the table's order. Rows are shared between snapshots: a write makes
  // a new snapshot of the rows it left and the ones it wrote.
  std::vector<std::shared_ptr<const Row>> rows;
  std::map<std::string, std::vector<std::string>> days;
  // Entries too long for the day index.
  std::vector<std::string> spans;
  // The entries by local id.
  std::unordered_map<std::string, size_t> position;

  // The day index and the positions, from the rows.
  void index() {
    days.clear();
    spans.clear();
    position.clear();
    position.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = *rows[i];
      position.emplace(row.entry.ID, i);
      if (!row.days) {
        spans.push_back(row.entry.ID);
        continue;
      }
      for (const std::string& day : *row.days) days[day].push_back(row.entry.ID);
    }
  }
};

// What one write did to the table: the rows it removed (by local id) and
// the rows it added, as they read back.
struct ScheduleStore::Change {
  std::unordered_set<std::string> removed;
  std::vector<ScheduleData> added;
};

namespace {

// The last snapshot, kept parsed: reading the cache's entries back means
// parsing every entry's archive (megabytes at ten thousand entries) and
// every entry's dates, which a page that reads a month at a time would
// otherwise pay on every read. It stands for the table as long as the
// database and the cache are the same and the entries have not expired; a
// write of the store replaces it with the rows the write left and the rows
// it wrote (only those parsed), so a reader on the main thread keeps it
// across the writes of the store queue. `generation` is that of the last
// change: a copy made from a read that a change overtook is not kept.
struct Memo {
  std::mutex mutex;
  std::shared_ptr<const void> snap;
  std::weak_ptr<platform::DatabaseQueue> database;
  std::string cacheFolder;
  double expires = 0;
  uint64_t generation = 0;
  // Held while the cache entries are written: each writing checks under it
  // that no change came after the copy it writes, so the entries a later
  // change wrote are never overwritten by an earlier copy.
  std::mutex caching;
};

std::atomic<uint64_t> gGeneration{1};

Memo& memo() {
  static Memo* made = [] {
    auto* m = new Memo;
    platform::registerResetHook([m] {
      std::lock_guard lock(m->mutex);
      m->snap.reset();
    });
    return m;
  }();
  return *made;
}

}  // namespace

std::shared_ptr<const ScheduleStore::Snapshot> ScheduleStore::kept(
    const std::shared_ptr<platform::DatabaseQueue>& queue) {
  if (!queue) return nullptr;
  auto cache = NetAccess::globalCache();
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  if (m.snap && m.generation == gGeneration.load() && m.database.lock() == queue &&
      m.cacheFolder == cache->folder() && platform::Clock::now() < m.expires)
    return std::static_pointer_cast<const Snapshot>(m.snap);
  return nullptr;
}

std::shared_ptr<const ScheduleStore::Snapshot> ScheduleStore::snapshot() const {
  auto cache = NetAccess::globalCache();
  auto queue = database_ ? database_ : (platform::isMainThread() ? MobileData::sharedInstance().dbQueue() : nullptr);
  const uint64_t generation = gGeneration.load();
  if (auto snap = kept(queue)) return snap;
  auto made = std::make_shared<Snapshot>();
  const Filled filled = fill(*made);
  if (filled == Filled::Not) return made;
  Memo& m = memo();
  std::lock_guard caching(m.caching);
  // A write that came while this was read is not in it: neither the cache
  // entries nor the kept copy take it.
  if (gGeneration.load() != generation) return made;
  // A cache that cannot be written only costs the next query a statement.
  if (filled != Filled::FromCache) writeCaches(*made, filled == Filled::FromTable);
  if (queue) {
    const auto expiry = cache->store().expiryForKey(kCacheAll);
    std::lock_guard lock(m.mutex);
    if (gGeneration.load() == generation) {
      m.snap = made;
      m.database = queue;
      m.cacheFolder = cache->folder();
      m.expires = expiry ? *expiry : platform::Clock::now() + kCacheTimeout;
      m.generation = generation;
    }
  }
  return made;
}

// Where the snapshot's rows came from: the cache, else the table; and
// their days from the cache's day index, else their dates.
ScheduleStore::Filled ScheduleStore::fill(Snapshot& snap) const {
  auto cache = NetAccess::globalCache();
  std::vector<ScheduleData> all;
  auto cachedAll = cache->objectForKey(kCacheAll);
  const bool allCached = cachedAll && cachedAll->is_array();
  if (allCached) {
    all.reserve(cachedAll->size());
    for (const Value& archive : *cachedAll) all.push_back(ScheduleData::fromArchive(archive));
  } else {
    auto queue = database();
    if (!queue) return Filled::Not;
    // On the reader: a query on the main thread never waits for a write of
    // the store queue to reach the disk; it sees what was committed.
    bool read = false;
    queue->inReader([&](platform::Db& db) {
      auto rows = db.query(kSelectAll);
      read = rows.ok;
      for (const auto& row : rows) all.push_back(ScheduleData::fromRow(row));
    });
    // A table not made yet (the login's set-up still on the writer) is not
    // kept as an empty schedule.
    if (!read) return Filled::Not;
  }
  ++gFullReads;

  // The days each entry is listed under, as the cached index has them (only
  // next to the rows it was made with).
  std::optional<std::unordered_map<std::string, std::optional<std::vector<std::string>>>> known;
  if (auto cachedDays = allCached ? cache->objectForKey(kCacheDate) : std::nullopt;
      cachedDays && cachedDays->is_object()) {
    auto& listed = known.emplace();
    const Value days = cachedDays->value("days", Value::object());
    const Value spans = cachedDays->value("spans", Value::array());
    if (days.is_object())
      for (const auto& [day, ids] : days.items())
        if (ids.is_array())
          for (const Value& id : ids) {
            auto& of = listed[platform::textOf(id)];
            if (!of) of.emplace();
            of->push_back(day);
          }
    if (spans.is_array())
      for (const Value& id : spans) listed[platform::textOf(id)] = std::nullopt;
  }
  snap.rows.reserve(all.size());
  for (ScheduleData& entry : all) {
    if (!known) {
      snap.rows.push_back(std::make_shared<const Row>(std::move(entry)));
      continue;
    }
    // An entry the cached index does not name runs through no day.
    auto it = known->find(entry.ID);
    std::optional<std::vector<std::string>> days =
        it == known->end() ? std::optional<std::vector<std::string>>(std::vector<std::string>{}) : it->second;
    snap.rows.push_back(std::make_shared<const Row>(std::move(entry), std::move(days)));
  }
  snap.index();
  return !allCached ? Filled::FromTable : known ? Filled::FromCache : Filled::DaysWorkedOut;
}

void ScheduleStore::writeCaches(const Snapshot& snap, bool withRows) {
  auto cache = NetAccess::globalCache();
  if (withRows) {
    Value archives = Value::array();
    for (const auto& row : snap.rows) archives.push_back(row->entry.archive());
    (void)cache->setObject(archives, kCacheAll, kCacheTimeout);
  }
  Value days = Value::object();
  for (const auto& [day, ids] : snap.days) {
    Value list = Value::array();
    for (const std::string& id : ids) list.push_back(id);
    days[day] = std::move(list);
  }
  Value spans = Value::array();
  for (const std::string& id : snap.spans) spans.push_back(id);
  (void)cache->setObject(Value{{"days", std::move(days)}, {"spans", std::move(spans)}}, kCacheDate, kCacheTimeout);
}

std::map<std::string, std::vector<std::string>> ScheduleStore::dayIndex() const { return snapshot()->days; }

// ---------------------------------------------------------------------------
// The query

namespace {

// Where a calendar day of the device's zone starts, and whether it is 24
// hours long: on such a day a time of day is its midnight plus the time.
// The calendar works out each day once per thread and zone (working one
// out costs more than all the arithmetic of a month's entries).
struct DayStart {
  double midnight = 0;
  bool regular = false;
};

DayStart dayStart(int year, int month, int day) {
  struct Days {
    std::string zone;
    std::unordered_map<int, DayStart> starts;
  };
  thread_local Days known;
  std::string zone = dates::timeZone();
  if (zone != known.zone) {
    known.zone = std::move(zone);
    known.starts.clear();
  }
  const int key = (year * 16 + month) * 32 + day;
  if (auto it = known.starts.find(key); it != known.starts.end()) return it->second;
  DayStart start;
  start.midnight = dates::makeDate(year, month, day, 0, 0, 0);
  const auto c = dates::components(start.midnight);
  // A day that does not exist (the 30th of February) or whose midnight the
  // zone skips is no regular day; nor is one summer time begins or ends on.
  start.regular = c.year == year && c.month == month && c.day == day && c.hour == 0 && c.minute == 0 &&
                  c.second == 0 && dates::makeDate(year, month, day + 1, 0, 0, 0) - start.midnight == 86400;
  if (known.starts.size() >= 4096) known.starts.clear();
  known.starts.emplace(key, start);
  return start;
}

}  // namespace

std::optional<double> ScheduleStore::parseDate(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // The form every stored date has, read digit by digit: the general
  // parser is the dearest step of a month of thousands of entries. Anything
  // else (or a field out of its range) goes to it as before.
  if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
      text[16] == ':') {
    bool digits = true;
    auto number = [&](size_t at, size_t count) {
      int value = 0;
      for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') digits = false;
        value = value * 10 + (text[i] - '0');
      }
      return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (digits && year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 &&
        second <= 59) {
      if (const DayStart start = dayStart(year, month, day); start.regular)
        return start.midnight + hour * 3600.0 + minute * 60.0 + second;
      const double t = dates::makeDate(year, month, day, hour, minute, second);
      // A time the zone skips (the hour summer time jumps over) is not a
      // time of the day it names: the general parser decides it.
      const auto c = dates::components(t);
      if (c.year == year && c.month == month && c.day == day && c.hour == hour && c.minute == minute &&
          c.second == second)
        return t;
    }
  }
  return dates::parse(text, kDateFormat);
}

bool ScheduleStore::overlaps(const ScheduleData& entry, double S, double E) {
  return overlaps(parseDate(entry.startdate), parseDate(entry.enddate), S, E);
}

bool ScheduleStore::overlaps(const std::optional<double>& s, const std::optional<double>& e, double S, double E) {
  if (s && e)
    return (*s > S && *e < E) || (S < *s && *s < E) || (S < *e && *e < E) || (*s < S && S < *e) ||
           (*s < E && E < *e) || (*s == S && *e == E);
  if (s) return S < *s && *s < E;
  if (e) return S < *e && *e < E;
  return true;
}

std::vector<ScheduleData> ScheduleStore::getSchedules(const ScheduleQuery& query) const {
  const auto kept = snapshot();
  const Snapshot& snap = *kept;
  const auto& position = snap.position;

  // The candidates, in order: the whole table, or the entries of the days
  // asked for.
  std::vector<size_t> candidates;
  if (!query.start && !query.end) {
    for (size_t i = 0; i < snap.rows.size(); ++i) candidates.push_back(i);
  } else {
    const double from = query.start ? *query.start : *query.end;
    const double to = query.end && query.start ? *query.end : from;
    const std::string first = dayOf(std::min(from, to));
    const std::string last = dayOf(std::max(from, to));
    auto add = [&](const std::string& id) {
      if (auto it = position.find(id); it != position.end()) candidates.push_back(it->second);
    };
    auto inRange = [&](size_t i) {
      auto range = dayRange(snap.rows[i]->entry);
      return range && range->first <= last && range->second >= first;
    };
    if (std::fabs(to - from) / 86400.0 > kMaxIndexedDays) {
      // A range longer than the index walks: every entry running through it.
      for (size_t i = 0; i < snap.rows.size(); ++i)
        if (inRange(i)) candidates.push_back(i);
    } else {
      const int step = from <= to ? 1 : -1;
      const std::string lastWalked = dayOf(to);
      for (double day = dates::startOfDay(from);; day = dates::add(day, dates::Unit::Day, step)) {
        const std::string text = dayOf(day);
        if (auto it = snap.days.find(text); it != snap.days.end())
          for (const std::string& id : it->second) add(id);
        if (text == lastWalked) break;
      }
      for (const std::string& id : snap.spans)
        if (auto it = position.find(id); it != position.end() && inRange(it->second))
          candidates.push_back(it->second);
    }
  }

  std::vector<ScheduleData> result;
  std::set<size_t> taken;
  for (size_t i : candidates) {
    const Row& row = *snap.rows[i];
    const ScheduleData& entry = row.entry;
    if (taken.count(i)) continue;
    if (entry.isdeleted != ScheduleData::kLive && !query.includeDeleted) continue;
    if (query.start && query.end && !overlaps(row.start, row.end, *query.start, *query.end)) continue;
    if (!query.user.empty() && !entry.isFor(query.user)) continue;
    if (!query.ID.empty() && query.ID != entry.ID) continue;
    if (!query.MID.empty() && query.MID != entry.MID) continue;
    if (!query.EID.empty() && query.EID != entry.EID) continue;
    taken.insert(i);
    result.push_back(entry);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Writes
//
// Each write holds the database's writer from its transaction to the end of
// its change to the kept copy, so the copy follows the commits in their
// order. The cache entries are removed as soon as the rows are committed
// (a process killed before they are written again leaves the next start to
// read the table) and written again from the new copy.

void ScheduleStore::dropKept() {
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  ++gGeneration;
  m.snap.reset();
}

std::shared_ptr<const ScheduleStore::Snapshot> ScheduleStore::committed(
    const std::shared_ptr<platform::DatabaseQueue>& queue, const Change& change) const {
  auto cache = NetAccess::globalCache();
  const auto base = kept(queue);
  cache->removeObjectForKey(kCacheAll);
  cache->removeObjectForKey(kCacheDate);
  if (!base) {
    dropKept();
    return nullptr;
  }
  // The rows the write left and the rows it wrote, in the table's order;
  // only the rows written have their dates parsed.
  auto next = std::make_shared<Snapshot>();
  std::vector<std::shared_ptr<const Row>> written;
  written.reserve(change.added.size());
  for (const ScheduleData& entry : change.added) written.push_back(std::make_shared<const Row>(entry));
  std::sort(written.begin(), written.end(), Row::before);
  std::vector<std::shared_ptr<const Row>> left;
  left.reserve(base->rows.size());
  for (const auto& row : base->rows)
    if (!change.removed.count(row->entry.ID)) left.push_back(row);
  next->rows.reserve(left.size() + written.size());
  std::merge(left.begin(), left.end(), written.begin(), written.end(), std::back_inserter(next->rows), Row::before);
  next->index();
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  m.snap = next;
  m.database = queue;
  m.cacheFolder = cache->folder();
  m.expires = platform::Clock::now() + kCacheTimeout;
  m.generation = ++gGeneration;
  return next;
}

// Runs `work` in a transaction and, once it is committed, brings the kept
// copy up to what it did.
Result<void> ScheduleStore::write(const std::shared_ptr<platform::DatabaseQueue>& queue,
                                  const std::function<bool(platform::Db&, Change&)>& work) const {
  Result<void> written = platform::success();
  std::shared_ptr<const Snapshot> next;
  uint64_t generation = 0;
  bool changed = false;
  // The writer is held from the transaction to the new copy, so copies
  // follow the commits in their order.
  queue->inDatabase([&](platform::Db&) {
    Change change;
    written = queue->inTransaction([&](platform::Db& db) {
      change = Change{};
      return work(db, change);
    });
    // A write rolled back left the table, and so the copy, as they were.
    if (!written) return;
    changed = true;
    next = committed(queue, change);
    generation = gGeneration.load();
  });
  if (!changed) return written;
  if (!next) {
    // Nothing was kept to change: the copy is read again here (on the store
    // queue's thread for the server's writes), not by the next reader.
    (void)snapshot();
    return written;
  }
  // The cache entries from the new copy, unless a later write has come.
  Memo& m = memo();
  std::lock_guard caching(m.caching);
  if (gGeneration.load() == generation) writeCaches(*next, true);
  return written;
}

namespace {

// Runs a delete that returns the ids of the rows it took.
bool deleted(platform::Db& db, const char* sql, const std::string& value, std::unordered_set<std::string>& removed) {
  auto rows = db.query(sql, {SqlValue(value)});
  if (!rows) return false;
  for (const auto& row : rows)
    if (auto id = row.integer("id")) removed.insert(std::to_string(*id));
  return true;
}

}  // namespace

Result<void> ScheduleStore::updateScheduleData(const std::vector<ScheduleData>& entries) const {
  if (entries.empty()) return {};
  auto queue = database();
  if (!queue) return notOpen();
  return write(queue, [&](platform::Db& db, Change& change) {
    // A row is replaced by its ids: without an index each of thousands of
    // rows in a list's write would walk the whole table twice.
    if (!ensureIdIndexes(db)) return false;
    for (const ScheduleData& e : entries) {
      if (!e.ID.empty() && !deleted(db, "DELETE FROM SCHEDULEDATA WHERE id = ? RETURNING id", e.ID, change.removed))
        return false;
      if (!e.MID.empty() &&
          !deleted(db, "DELETE FROM SCHEDULEDATA WHERE mid = ? RETURNING id", e.MID, change.removed))
        return false;
      if (!e.EID.empty() &&
          !deleted(db, "DELETE FROM SCHEDULEDATA WHERE eid = ? RETURNING id", e.EID, change.removed))
        return false;
      if (!db.execute(kInsert, {e.MID, e.EID, e.title, e.startdate, e.enddate, e.touser, e.scheduletype,
                                e.urgentlevel, e.alarmway, e.alarmstart, e.alarmend, e.notes, e.canedit,
                                e.canfinish, e.isdeleted}))
        return false;
      ScheduleData row = e;
      row.ID = std::to_string(db.lastInsertRowId());
      change.added.push_back(std::move(row));
    }
    return true;
  });
}

Result<void> ScheduleStore::deleteScheduleData(const std::vector<ScheduleData>& entries, Events removal) const {
  if (entries.empty()) return {};
  auto queue = database();
  if (!queue) return notOpen();
  std::vector<std::string> events;
  Result<void> removed = write(queue, [&](platform::Db& db, Change& change) {
    events.clear();
    if (!ensureIdIndexes(db)) return false;
    for (const ScheduleData& e : entries) {
      if (!e.MID.empty()) {
        if (!deleted(db, "DELETE FROM SCHEDULEDATA WHERE mid = ? RETURNING id", e.MID, change.removed)) return false;
        events.push_back(e.MID);
      } else if (!e.EID.empty()) {
        if (!deleted(db, "DELETE FROM SCHEDULEDATA WHERE eid = ? RETURNING id", e.EID, change.removed)) return false;
        if (auto mapped = WorkCenterUtility::load(e.EID); mapped && !platform::textOf(*mapped).empty())
          events.push_back(platform::textOf(*mapped));
      } else if (!e.ID.empty()) {
        if (!deleted(db, "DELETE FROM SCHEDULEDATA WHERE id = ? RETURNING id", e.ID, change.removed)) return false;
      }
    }
    return true;
  });
  if (!removed || removal == Events::Keep) return removed;
  // The events go once their rows are gone: a refused removal leaves an
  // event the next sync to the device rewrites or the user removes.
  if (auto calendar = services::Registry::get<ScheduleCalendar>())
    for (const std::string& event : events) (void)calendar->removeEvent(event);
  return {};
}

Result<void> ScheduleStore::deleteAllScheduleData() const {
  auto queue = database();
  if (!queue) return notOpen();
  Result<void> deleted = platform::success();
  queue->inDatabase([&](platform::Db&) {
    deleted = queue->inTransaction([](platform::Db& db) { return db.execute("DELETE FROM SCHEDULEDATA"); });
    dropKept();
  });
  return deleted;
}

Result<void> ScheduleStore::deleteScheduleDataWithStart(const std::string& start, const std::string& end) const {
  auto queue = database();
  if (!queue) return notOpen();
  return write(queue, [&](platform::Db& db, Change& change) {
    auto rows = db.query("DELETE FROM SCHEDULEDATA WHERE startdate BETWEEN ? AND ? RETURNING id",
                         {SqlValue(start), SqlValue(end)});
    if (!rows) return false;
    for (const auto& row : rows)
      if (auto id = row.integer("id")) change.removed.insert(std::to_string(*id));
    return true;
  });
}

ScheduleData ScheduleStore::getScheduleWithEID(const std::string& eid) const {
  ScheduleData found;
  auto queue = database();
  if (!queue) return found;
  queue->inReader([&](platform::Db& db) {
    for (const auto& row : db.query("SELECT * FROM SCHEDULEDATA WHERE eid = ? ORDER BY id", {SqlValue(eid)}))
      found = ScheduleData::fromRow(row);
  });
  return found;
}

std::vector<ScheduleType> ScheduleStore::scheduleTypes() const {
  std::vector<ScheduleType> types;
  auto queue = database();
  if (!queue) return types;
  queue->inReader([&](platform::Db& db) {
    for (const auto& row : db.query("SELECT id, name, color FROM SCHEDULETYPE"))
      types.push_back(ScheduleType{row.string("id"), row.string("name"), row.string("color")});
  });
  return types;
}

}  // namespace nimbra
