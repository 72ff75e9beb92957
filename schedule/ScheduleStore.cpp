#include "schedule/ScheduleStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <cmath>
#include <mutex>
#include <functional>
#include <iterator>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/Session.h"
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

// The indexes a replace finds its rows by, made once per database (the
// table is never dropped).
bool ensureIdIndexes(const std::shared_ptr<platform::DatabaseQueue>& queue, platform::Db& db) {
  static std::mutex mutex;
  static std::vector<std::weak_ptr<platform::DatabaseQueue>> made;
  std::lock_guard lock(mutex);
  std::erase_if(made, [](const auto& weak) { return weak.expired(); });
  for (const auto& weak : made)
    if (weak.lock() == queue) return true;
  if (!db.execute("CREATE INDEX IF NOT EXISTS SCHEDULEDATA_MID ON SCHEDULEDATA(mid)") ||
      !db.execute("CREATE INDEX IF NOT EXISTS SCHEDULEDATA_EID ON SCHEDULEDATA(eid)"))
    return false;
  made.push_back(queue);
  return true;
}

Error notOpen() { return Error(Error::Code::Storage, "the user's database is not open"); }

std::string dayOf(double date) { return dates::format(date, ScheduleStore::kDayFormat); }

// The calendar day of a stored date text whose form is the stored one
// ("yyyy-MM-dd HH:mm:ss", which parseDate reads digit by digit): its first
// ten characters. nullopt for any other text.
std::optional<std::string> dayOfText(const std::string& text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  return text.substr(0, 10);
}

// The day after (step 1) or before (step -1) a day text "yyyy-MM-dd" in the
// calendar: the days the index lists do not depend on the zone.
std::string nextDay(const std::string& day, int step) {
  namespace chrono = std::chrono;
  const int y = std::stoi(day.substr(0, 4)), m = std::stoi(day.substr(5, 2)), d = std::stoi(day.substr(8, 2));
  const chrono::year_month_day next{chrono::sys_days{chrono::year{y} / m / d} + chrono::days{step}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(next.year()), static_cast<unsigned>(next.month()),
                static_cast<unsigned>(next.day()));
  return text;
}

// The days an entry runs through, as the day index lists it: its start day
// alone when it starts and ends on one day or its end is unreadable; every
// day from the start day to the end day otherwise (backwards when it ends
// before it starts); none without a readable start. nullopt when the walk
// would pass kMaxIndexedDays. Dates in the stored form are walked in the
// calendar's days without the date library (a list of thousands of entries
// is written at once); any other form through it.
std::optional<std::vector<std::string>> daysOf(const ScheduleData& entry, const std::optional<double>& start,
                                               const std::optional<double>& end) {
  if (!start) return std::vector<std::string>{};
  const auto firstText = dayOfText(entry.startdate);
  const std::string first = firstText ? *firstText : dayOf(*start);
  if (!end) return std::vector<std::string>{first};
  const auto lastText = dayOfText(entry.enddate);
  const std::string last = lastText ? *lastText : dayOf(*end);
  if (last == first) return std::vector<std::string>{first};
  if (std::fabs(*end - *start) / 86400.0 > ScheduleStore::kMaxIndexedDays) return std::nullopt;
  const int step = *start < *end ? 1 : -1;
  std::vector<std::string> days;
  if (firstText && lastText && (last > first) == (step > 0)) {
    for (std::string day = first;; day = nextDay(day, step)) {
      days.push_back(day);
      if (day == last || days.size() > size_t(ScheduleStore::kMaxIndexedDays) + 2) break;
    }
    return days;
  }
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

ScheduleStore ScheduleStore::current() { return ScheduleStore(Session::current().dbQueue()); }

std::shared_ptr<platform::DatabaseQueue> ScheduleStore::database() const {
  if (database_) return database_;
  platform::assertMainThread("ScheduleStore");
  return Session::current().dbQueue();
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

  explicit Row(ScheduleData e) : entry(std::move(e)) {
    start = parseDate(entry.startdate);
    end = parseDate(entry.enddate);
    rowid = rowidOf(entry.ID);
    days = daysOf(entry, start, end);
  }
  // The table's order: start text, then the order the rows were written.
  static bool before(const Row* a, const Row* b) {
    if (int c = a->entry.startdate.compare(b->entry.startdate); c != 0) return c < 0;
    return a->rowid < b->rowid;
  }
};

// Where the rows of a line of snapshots live: each read of the table makes
// one, each write adds the rows it wrote to it. A row stays where it was
// made, so snapshots share rows by address and a write copies pointers,
// never rows. Rows a write took stay until so many have gone that the live
// ones are moved to a new pool (the snapshots of before keep the old one).
// Only the writer, which holds the database's writer, adds to a pool;
// readers only read rows already there (a deque never moves them).
struct ScheduleStore::Pool {
  std::deque<Row> rows;
  size_t gone = 0;
};

struct ScheduleStore::Snapshot {
  // What keeps the rows alive.
  std::shared_ptr<Pool> pool;
  // In the table's order. A write makes a new snapshot of the rows it left
  // and the ones it wrote.
  std::vector<const Row*> rows;
  // The day index: each day's rows in the table's order, by day text. A
  // write copies the list of days and the lists of the days it touched
  // only; the others are shared.
  using DayRows = std::vector<const Row*>;
  using Days = std::vector<std::pair<std::string, std::shared_ptr<const DayRows>>>;
  Days days;
  // Rows too long for the day index, in the table's order.
  std::vector<const Row*> spans;
  // The rows by local id (the table's rowid), in rowid order.
  std::vector<std::pair<long long, const Row*>> byRowid;

  // The day index and the ids, from the rows.
  void index() {
    std::map<std::string, DayRows> listed;
    spans.clear();
    byRowid.clear();
    byRowid.reserve(rows.size());
    for (const Row* row : rows) {
      byRowid.emplace_back(row->rowid, row);
      if (!row->days) {
        spans.push_back(row);
        continue;
      }
      for (const std::string& day : *row->days) listed[day].push_back(row);
    }
    std::sort(byRowid.begin(), byRowid.end());
    days.clear();
    days.reserve(listed.size());
    for (auto& [day, list] : listed) days.emplace_back(day, std::make_shared<const DayRows>(std::move(list)));
  }
  // Where `day` is, or would go, in the day index.
  Days::iterator dayAt(const std::string& day) {
    return std::lower_bound(days.begin(), days.end(), day,
                            [](const auto& listed, const std::string& text) { return listed.first < text; });
  }
  // The rows of a day; null when none.
  const DayRows* rowsOf(const std::string& day) const {
    auto it = std::lower_bound(days.begin(), days.end(), day,
                               [](const auto& listed, const std::string& text) { return listed.first < text; });
    return it != days.end() && it->first == day ? it->second.get() : nullptr;
  }
  const Row* find(long long rowid) const {
    auto it = std::lower_bound(byRowid.begin(), byRowid.end(), std::make_pair(rowid, static_cast<const Row*>(nullptr)));
    return it != byRowid.end() && it->first == rowid ? it->second : nullptr;
  }
};

// What one write did to the table: the rows it removed (by local id) and
// the rows it added, as they read back.
struct ScheduleStore::Change {
  std::unordered_set<long long> removed;
  std::vector<ScheduleData> added;
};

namespace {

// The last snapshot, kept parsed: a page that reads a month at a time would
// otherwise read and parse every row on every read. It stands for the
// table of its database for 360000 s (a row written behind the store's
// back shows after that); a write of the store replaces it with the rows
// the write left and the rows it wrote (only those parsed), so a reader on
// the main thread keeps it across the writes of the store queue.
// `generation` is that of the last change: a copy made from a read that a
// change overtook is not kept.
struct Memo {
  std::mutex mutex;
  std::shared_ptr<const void> snap;
  std::weak_ptr<platform::DatabaseQueue> database;
  double expires = 0;
  uint64_t generation = 0;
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
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  if (m.snap && m.generation == gGeneration.load() && m.database.lock() == queue && platform::Clock::now() < m.expires)
    return std::static_pointer_cast<const Snapshot>(m.snap);
  return nullptr;
}

std::shared_ptr<const ScheduleStore::Snapshot> ScheduleStore::snapshot() const {
  auto queue = database_ ? database_ : (platform::isMainThread() ? Session::current().dbQueue() : nullptr);
  const uint64_t generation = gGeneration.load();
  if (auto snap = kept(queue)) return snap;
  auto made = std::make_shared<Snapshot>();
  if (!fill(*made) || !queue) return made;
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  // A write that came while this was read may not be in it: it is not kept.
  if (gGeneration.load() == generation) {
    m.snap = made;
    m.database = queue;
    m.expires = platform::Clock::now() + kCacheTimeout;
    m.generation = generation;
  }
  return made;
}

// Every row of the table, parsed, with its days worked out. False when the
// table cannot be read.
bool ScheduleStore::fill(Snapshot& snap) const {
  auto queue = database();
  if (!queue) return false;
  // On the reader: a query on the main thread never waits for a write of
  // the store queue to reach the disk; it sees what was committed.
  std::vector<ScheduleData> all;
  bool read = false;
  queue->inReader([&](platform::Db& db) {
    auto st = db.prepare(kSelectAll);
    if (!st) return;
    // Each column looked up once by its name (canEdit and canFinish by any
    // case), then read by its place in every row.
    struct Column {
      int at;
      std::string ScheduleData::*member;
    };
    std::vector<Column> columns;
    for (const ScheduleData::TextColumn& column : ScheduleData::textColumns())
      if (int at = st->columnIndex(column.name); at >= 0) columns.push_back({at, column.member});
    const int id = st->columnIndex("id"), isdeleted = st->columnIndex("isdeleted");
    read = st->each([&](platform::Statement& row) {
               ScheduleData& entry = all.emplace_back();
               for (const Column& c : columns) entry.*c.member = row.textView(c.at);
               if (id >= 0 && !row.isNull(id)) entry.ID = std::to_string(row.int64(id));
               entry.isdeleted = isdeleted >= 0 && !row.isNull(isdeleted) ? static_cast<int>(row.int64(isdeleted))
                                                                          : ScheduleData::kLive;
             }).ok();
  });
  // A table not made yet (the login's set-up still on the writer) is not
  // kept as an empty schedule.
  if (!read) return false;
  ++gFullReads;
  snap.pool = std::make_shared<Pool>();
  snap.rows.reserve(all.size());
  for (ScheduleData& entry : all) snap.rows.push_back(&snap.pool->rows.emplace_back(std::move(entry)));
  snap.index();
  return true;
}

std::map<std::string, std::vector<std::string>> ScheduleStore::dayIndex() const {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [day, rows] : snapshot()->days) {
    auto& ids = out[day];
    for (const Row* row : *rows) ids.push_back(row->entry.ID);
  }
  return out;
}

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

  // The candidates, in order: the whole table, or the entries of the days
  // asked for.
  std::vector<const Row*> candidates;
  if (!query.start && !query.end) {
    candidates = snap.rows;
  } else {
    const double from = query.start ? *query.start : *query.end;
    const double to = query.end && query.start ? *query.end : from;
    const std::string first = dayOf(std::min(from, to));
    const std::string last = dayOf(std::max(from, to));
    auto inRange = [&](const Row& row) {
      auto range = dayRange(row.entry);
      return range && range->first <= last && range->second >= first;
    };
    if (std::fabs(to - from) / 86400.0 > kMaxIndexedDays) {
      // A range longer than the index walks: every entry running through it.
      for (const Row* row : snap.rows)
        if (inRange(*row)) candidates.push_back(row);
    } else {
      const int step = from <= to ? 1 : -1;
      const std::string lastWalked = dayOf(to);
      for (double day = dates::startOfDay(from);; day = dates::add(day, dates::Unit::Day, step)) {
        const std::string text = dayOf(day);
        if (const auto* rows = snap.rowsOf(text)) candidates.insert(candidates.end(), rows->begin(), rows->end());
        if (text == lastWalked) break;
      }
      for (const Row* row : snap.spans)
        if (inRange(*row)) candidates.push_back(row);
    }
  }

  std::vector<ScheduleData> result;
  std::unordered_set<const Row*> taken;
  for (const Row* candidate : candidates) {
    const Row& row = *candidate;
    const ScheduleData& entry = row.entry;
    if (taken.count(candidate)) continue;
    if (entry.isdeleted != ScheduleData::kLive && !query.includeDeleted) continue;
    if (query.start && query.end && !overlaps(row.start, row.end, *query.start, *query.end)) continue;
    if (!query.user.empty() && !entry.isFor(query.user)) continue;
    if (!query.ID.empty() && query.ID != entry.ID) continue;
    if (!query.MID.empty() && query.MID != entry.MID) continue;
    if (!query.EID.empty() && query.EID != entry.EID) continue;
    taken.insert(candidate);
    result.push_back(entry);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Writes
//
// Each write holds the database's writer from its transaction to the end of
// its change to the kept copy, so the copy follows the commits in their
// order. A write costs what it wrote: the rows it wrote are parsed and put
// into the kept copy, whose other rows stay as they were (shared, not read
// or parsed again).

std::shared_ptr<const ScheduleStore::Snapshot> ScheduleStore::applied(const Snapshot& base, Change& change) {
  auto next = std::make_shared<Snapshot>();
  // The rows the write took, as the copy has them.
  std::unordered_set<const Row*> gone;
  for (long long rowid : change.removed)
    if (const Row* row = base.find(rowid)) gone.insert(row);
  // Once more rows have gone than live, the live ones move to a new pool
  // (a copy of every row, as often as every row has been replaced once).
  next->pool = base.pool;
  std::vector<const Row*> left;
  const Row* const* from = base.rows.data();
  size_t count = base.rows.size();
  if (!gone.empty()) {
    left.reserve(base.rows.size() - gone.size());
    for (const Row* row : base.rows)
      if (!gone.count(row)) left.push_back(row);
    from = left.data();
    count = left.size();
    base.pool->gone += gone.size();
    if (base.pool->gone > std::max<size_t>(1024, count)) {
      next->pool = std::make_shared<Pool>();
      for (const Row*& row : left) row = &next->pool->rows.emplace_back(*row);
      // The index is made again below from the moved rows.
      gone.clear();
    }
  }
  // The rows it wrote, parsed, in the table's order.
  std::vector<const Row*> written;
  written.reserve(change.added.size());
  for (ScheduleData& entry : change.added) written.push_back(&next->pool->rows.emplace_back(std::move(entry)));
  std::sort(written.begin(), written.end(), Row::before);
  // Merged by where each written row goes among the others: a few
  // comparisons per written row, the rest copied as it lies.
  next->rows.reserve(count + written.size());
  const Row* const* at = from;
  const Row* const* end = from + count;
  for (const Row* row : written) {
    const Row* const* place = std::upper_bound(at, end, row, Row::before);
    next->rows.insert(next->rows.end(), at, place);
    next->rows.push_back(row);
    at = place;
  }
  next->rows.insert(next->rows.end(), at, end);
  if (next->pool != base.pool) {
    next->index();
    return next;
  }

  // The day index and the ids: the base's, less what went, with what came.
  // A day's list is copied once, when the write first touches it.
  next->days = base.days;
  std::map<std::string, std::shared_ptr<Snapshot::DayRows>> touched;
  auto listOf = [&](const std::string& day) -> Snapshot::DayRows& {
    auto& copy = touched[day];
    if (!copy) {
      auto it = next->dayAt(day);
      if (it == next->days.end() || it->first != day) it = next->days.insert(it, {day, nullptr});
      copy = it->second ? std::make_shared<Snapshot::DayRows>(*it->second) : std::make_shared<Snapshot::DayRows>();
      it->second = copy;
    }
    return *copy;
  };
  next->spans.reserve(base.spans.size() + written.size());
  for (const Row* row : base.spans)
    if (!gone.count(row)) next->spans.push_back(row);
  for (const Row* row : gone)
    if (row->days)
      for (const std::string& day : *row->days) std::erase(listOf(day), row);
  next->byRowid.reserve(base.byRowid.size() - gone.size() + written.size());
  for (const auto& id : base.byRowid)
    if (gone.empty() || !gone.count(id.second)) next->byRowid.push_back(id);
  auto insertOrdered = [](std::vector<const Row*>& rows, const Row* row) {
    rows.insert(std::upper_bound(rows.begin(), rows.end(), row, Row::before), row);
  };
  const size_t kept = next->byRowid.size();
  for (const Row* row : written) {
    next->byRowid.emplace_back(row->rowid, row);
    if (!row->days) {
      insertOrdered(next->spans, row);
      continue;
    }
    for (const std::string& day : *row->days) insertOrdered(listOf(day), row);
  }
  // Days left without a row go.
  for (const auto& [day, list] : touched)
    if (list->empty())
      if (auto it = next->dayAt(day); it != next->days.end() && it->first == day) next->days.erase(it);
  // New rows take new, higher ids: sorted unless the table gave an old one.
  std::sort(next->byRowid.begin() + static_cast<long>(kept), next->byRowid.end());
  if (kept > 0 && kept < next->byRowid.size() && next->byRowid[kept] < next->byRowid[kept - 1])
    std::inplace_merge(next->byRowid.begin(), next->byRowid.begin() + static_cast<long>(kept), next->byRowid.end());
  return next;
}

std::shared_ptr<const ScheduleStore::Snapshot> ScheduleStore::committed(
    const std::shared_ptr<platform::DatabaseQueue>& queue, Change& change) const {
  const auto base = kept(queue);
  // Nothing kept to change: the copy is read again after the write.
  std::shared_ptr<const Snapshot> next = base ? applied(*base, change) : nullptr;
  {
    Memo& m = memo();
    std::lock_guard lock(m.mutex);
    m.generation = ++gGeneration;
    m.snap = next;
    m.database = queue;
    m.expires = platform::Clock::now() + kCacheTimeout;
  }
  // Entries an earlier version of the store kept in the global cache would
  // stand for the table before this write: gone before it returns. Nothing
  // writes them now, so once gone from a cache they stay gone.
  auto cache = NetAccess::globalCache();
  static std::mutex cleaning;
  static std::set<std::string>* cleaned = [] {
    auto* made = new std::set<std::string>;
    platform::registerResetHook([made] {
      std::lock_guard lock(cleaning);
      made->clear();
    });
    return made;
  }();
  std::lock_guard lock(cleaning);
  if (cleaned->insert(cache->folder()).second) {
    cache->removeObjectForKey(kCacheAll);
    cache->removeObjectForKey(kCacheDate);
  }
  return next;
}

void ScheduleStore::dropKept() {
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  ++gGeneration;
  m.snap.reset();
}

// Runs `work` in a transaction and, once it is committed, brings the kept
// copy up to what it did.
Result<void> ScheduleStore::write(const std::shared_ptr<platform::DatabaseQueue>& queue,
                                  const std::function<bool(platform::Db&, Change&)>& work) const {
  Result<void> written = platform::success();
  std::shared_ptr<const Snapshot> next;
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
  });
  // Nothing was kept to change: the copy is read again here (on the store
  // queue's thread for the server's writes), not by the next reader.
  if (changed && !next) (void)snapshot();
  return written;
}

namespace {

// A statement of a write, prepared on its first use in the write and run
// again for every entry.
struct Prepared {
  const char* sql;
  std::optional<platform::Statement> statement;

  platform::Statement* in(platform::Db& db) {
    if (!statement) {
      auto made = db.prepare(sql);
      if (!made) return nullptr;
      statement.emplace(std::move(*made));
    }
    return &*statement;
  }
};

// Runs a delete by one value that returns the ids of the rows it took.
bool deleted(platform::Db& db, Prepared& sql, const std::string& value, std::unordered_set<long long>& removed) {
  platform::Statement* st = sql.in(db);
  if (!st || !st->bindText(1, value)) return false;
  return st->each([&](platform::Statement& row) { removed.insert(row.int64(0)); }).ok();
}

}  // namespace

Result<void> ScheduleStore::updateScheduleData(const std::vector<ScheduleData>& entries) const {
  if (entries.empty()) return {};
  auto queue = database();
  if (!queue) return notOpen();
  return write(queue, [&](platform::Db& db, Change& change) {
    // A row is replaced by its ids: without an index each of thousands of
    // rows in a list's write would walk the whole table twice.
    if (!ensureIdIndexes(queue, db)) return false;
    Prepared byId{"DELETE FROM SCHEDULEDATA WHERE id = ? RETURNING id", {}};
    Prepared byMid{"DELETE FROM SCHEDULEDATA WHERE mid = ? RETURNING id", {}};
    Prepared byEid{"DELETE FROM SCHEDULEDATA WHERE eid = ? RETURNING id", {}};
    Prepared insert{kInsert, {}};
    change.added.reserve(entries.size());
    for (const ScheduleData& e : entries) {
      if (!e.ID.empty() && !deleted(db, byId, e.ID, change.removed)) return false;
      if (!e.MID.empty() && !deleted(db, byMid, e.MID, change.removed)) return false;
      if (!e.EID.empty() && !deleted(db, byEid, e.EID, change.removed)) return false;
      platform::Statement* st = insert.in(db);
      if (!st) return false;
      int column = 0;
      for (const std::string* text : {&e.MID, &e.EID, &e.title, &e.startdate, &e.enddate, &e.touser,
                                      &e.scheduletype, &e.urgentlevel, &e.alarmway, &e.alarmstart, &e.alarmend,
                                      &e.notes, &e.canedit, &e.canfinish})
        if (!st->bindTextNoCopy(++column, *text)) return false;
      if (!st->bindInt64(++column, e.isdeleted) || !st->run()) return false;
      ScheduleData& row = change.added.emplace_back(e);
      row.ID = std::to_string(db.lastInsertRowId());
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
    if (!ensureIdIndexes(queue, db)) return false;
    Prepared byId{"DELETE FROM SCHEDULEDATA WHERE id = ? RETURNING id", {}};
    Prepared byMid{"DELETE FROM SCHEDULEDATA WHERE mid = ? RETURNING id", {}};
    Prepared byEid{"DELETE FROM SCHEDULEDATA WHERE eid = ? RETURNING id", {}};
    for (const ScheduleData& e : entries) {
      if (!e.MID.empty()) {
        if (!deleted(db, byMid, e.MID, change.removed)) return false;
        events.push_back(e.MID);
      } else if (!e.EID.empty()) {
        if (!deleted(db, byEid, e.EID, change.removed)) return false;
        if (auto mapped = WorkCenterUtility::load(e.EID); mapped && !platform::textOf(*mapped).empty())
          events.push_back(platform::textOf(*mapped));
      } else if (!e.ID.empty()) {
        if (!deleted(db, byId, e.ID, change.removed)) return false;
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
      if (auto id = row.integer("id")) change.removed.insert(*id);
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
