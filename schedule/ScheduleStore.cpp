#include "schedule/ScheduleStore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <unordered_map>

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

constexpr const char* kSelectAll = "SELECT * FROM SCHEDULEDATA order by startdate";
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
std::optional<std::vector<std::string>> daysOf(const ScheduleData& entry) {
  const auto start = ScheduleStore::parseDate(entry.startdate);
  if (!start) return std::vector<std::string>{};
  const auto end = ScheduleStore::parseDate(entry.enddate);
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

}  // namespace

ScheduleStore ScheduleStore::current() { return ScheduleStore(MobileData::sharedInstance().dbQueue()); }

std::shared_ptr<platform::DatabaseQueue> ScheduleStore::database() const {
  if (database_) return database_;
  platform::assertMainThread("ScheduleStore");
  return MobileData::sharedInstance().dbQueue();
}

// ---------------------------------------------------------------------------
// The snapshot the query reads: the rows and their day index, from the
// cache, built when missing.

struct ScheduleStore::Snapshot {
  std::vector<ScheduleData> all;
  std::map<std::string, std::vector<std::string>> days;
  // Entries too long for the day index.
  std::vector<std::string> spans;
  // Per entry of `all`, its dates parsed, and the entries by local id.
  std::vector<std::optional<double>> starts, ends;
  std::unordered_map<std::string, size_t> position;
};

namespace {

// The last snapshot, kept parsed: reading the cache's entries back means
// parsing every entry's archive (megabytes at ten thousand entries), which
// a page that reads a month at a time would otherwise pay on every read.
// It stands for the cache entries it was read from or written as, as long
// as no write of the store came since (each write bumps the generation),
// the database and the cache are the same and the entries have not
// expired.
struct Memo {
  std::mutex mutex;
  std::shared_ptr<const void> snap;
  std::weak_ptr<platform::DatabaseQueue> database;
  std::string cacheFolder;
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

std::shared_ptr<const ScheduleStore::Snapshot> ScheduleStore::snapshot() const {
  auto cache = NetAccess::globalCache();
  auto queue = database_ ? database_ : (platform::isMainThread() ? MobileData::sharedInstance().dbQueue() : nullptr);
  const uint64_t generation = gGeneration.load();
  {
    Memo& m = memo();
    std::lock_guard lock(m.mutex);
    if (m.snap && queue && m.generation == generation && m.database.lock() == queue &&
        m.cacheFolder == cache->folder() && platform::Clock::now() < m.expires)
      return std::static_pointer_cast<const Snapshot>(m.snap);
  }
  auto made = std::make_shared<Snapshot>();
  if (!fill(*made)) return made;
  Snapshot& snap = *made;
  snap.starts.reserve(snap.all.size());
  snap.ends.reserve(snap.all.size());
  for (size_t i = 0; i < snap.all.size(); ++i) {
    snap.starts.push_back(parseDate(snap.all[i].startdate));
    snap.ends.push_back(parseDate(snap.all[i].enddate));
    snap.position.emplace(snap.all[i].ID, i);
  }
  if (queue) {
    const auto expiry = cache->store().expiryForKey(kCacheAll);
    Memo& m = memo();
    std::lock_guard lock(m.mutex);
    m.snap = made;
    m.database = queue;
    m.cacheFolder = cache->folder();
    m.expires = expiry ? *expiry : 0;
    m.generation = generation;
  }
  return made;
}

// Whether the snapshot could be made: from the cache, else the table.
bool ScheduleStore::fill(Snapshot& snap) const {
  auto cache = NetAccess::globalCache();
  auto cachedAll = cache->objectForKey(kCacheAll);
  if (cachedAll && cachedAll->is_array()) {
    for (const Value& archive : *cachedAll) snap.all.push_back(ScheduleData::fromArchive(archive));
  } else {
    auto queue = database();
    if (!queue) return false;
    // On the reader: a query on the main thread never waits for a write of
    // the store queue to reach the disk; it sees what was committed.
    bool read = false;
    queue->inReader([&](platform::Db& db) {
      auto rows = db.query(kSelectAll);
      read = rows.ok;
      for (const auto& row : rows) snap.all.push_back(ScheduleData::fromRow(row));
    });
    // A table not made yet (the login's set-up still on the writer) is not
    // kept as an empty schedule.
    if (!read) return false;
    Value archives = Value::array();
    for (const ScheduleData& entry : snap.all) archives.push_back(entry.archive());
    // A cache that cannot be written only costs the next query a statement.
    (void)cache->setObject(archives, kCacheAll, kCacheTimeout);
  }

  auto cachedDays = cache->objectForKey(kCacheDate);
  if (cachedDays && cachedDays->is_object()) {
    const Value days = cachedDays->value("days", Value::object());
    const Value spans = cachedDays->value("spans", Value::array());
    if (days.is_object())
      for (const auto& [day, ids] : days.items())
        if (ids.is_array())
          for (const Value& id : ids) snap.days[day].push_back(platform::textOf(id));
    if (spans.is_array())
      for (const Value& id : spans) snap.spans.push_back(platform::textOf(id));
    return true;
  }
  Value days = Value::object();
  Value spans = Value::array();
  for (const ScheduleData& entry : snap.all) {
    auto listed = daysOf(entry);
    if (!listed) {
      snap.spans.push_back(entry.ID);
      spans.push_back(entry.ID);
      continue;
    }
    for (const std::string& day : *listed) {
      snap.days[day].push_back(entry.ID);
      days[day].push_back(entry.ID);
    }
  }
  (void)cache->setObject(Value{{"days", days}, {"spans", spans}}, kCacheDate, kCacheTimeout);
  return true;
}

std::map<std::string, std::vector<std::string>> ScheduleStore::dayIndex() const { return snapshot()->days; }

// ---------------------------------------------------------------------------
// The query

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
    if (digits && year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 28 && hour <= 23 && minute <= 59 &&
        second <= 59) {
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
    for (size_t i = 0; i < snap.all.size(); ++i) candidates.push_back(i);
  } else {
    const double from = query.start ? *query.start : *query.end;
    const double to = query.end && query.start ? *query.end : from;
    const std::string first = dayOf(std::min(from, to));
    const std::string last = dayOf(std::max(from, to));
    auto add = [&](const std::string& id) {
      if (auto it = position.find(id); it != position.end()) candidates.push_back(it->second);
    };
    auto inRange = [&](size_t i) {
      auto range = dayRange(snap.all[i]);
      return range && range->first <= last && range->second >= first;
    };
    if (std::fabs(to - from) / 86400.0 > kMaxIndexedDays) {
      // A range longer than the index walks: every entry running through it.
      for (size_t i = 0; i < snap.all.size(); ++i)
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
    const ScheduleData& entry = snap.all[i];
    if (taken.count(i)) continue;
    if (entry.isdeleted != ScheduleData::kLive && !query.includeDeleted) continue;
    if (query.start && query.end && !overlaps(snap.starts[i], snap.ends[i], *query.start, *query.end)) continue;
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

void ScheduleStore::dropCaches() const {
  ++gGeneration;
  auto cache = NetAccess::globalCache();
  cache->removeObjectForKey(kCacheAll);
  cache->removeObjectForKey(kCacheDate);
}

void ScheduleStore::rebuildCaches() const {
  dropCaches();
  (void)snapshot();
}

Result<void> ScheduleStore::updateScheduleData(const std::vector<ScheduleData>& entries) const {
  if (entries.empty()) return {};
  auto queue = database();
  if (!queue) return notOpen();
  Result<void> written = queue->inTransaction([&](platform::Db& db) {
    // A row is replaced by its ids: without an index each of thousands of
    // rows in a list's write would walk the whole table twice.
    if (!ensureIdIndexes(db)) return false;
    for (const ScheduleData& e : entries) {
      if (!e.ID.empty() && !db.execute("DELETE FROM SCHEDULEDATA WHERE id = ?", {SqlValue(e.ID)})) return false;
      if (!e.MID.empty() && !db.execute("DELETE FROM SCHEDULEDATA WHERE mid = ?", {SqlValue(e.MID)})) return false;
      if (!e.EID.empty() && !db.execute("DELETE FROM SCHEDULEDATA WHERE eid = ?", {SqlValue(e.EID)})) return false;
      if (!db.execute(kInsert, {e.MID, e.EID, e.title, e.startdate, e.enddate, e.touser, e.scheduletype,
                                e.urgentlevel, e.alarmway, e.alarmstart, e.alarmend, e.notes, e.canedit,
                                e.canfinish, e.isdeleted}))
        return false;
    }
    return true;
  });
  rebuildCaches();
  return written;
}

Result<void> ScheduleStore::deleteScheduleData(const std::vector<ScheduleData>& entries, Events removal) const {
  if (entries.empty()) return {};
  auto queue = database();
  if (!queue) return notOpen();
  std::vector<std::string> events;
  Result<void> deleted = queue->inTransaction([&](platform::Db& db) {
    if (!ensureIdIndexes(db)) return false;
    for (const ScheduleData& e : entries) {
      if (!e.MID.empty()) {
        if (!db.execute("DELETE FROM SCHEDULEDATA WHERE mid = ?", {SqlValue(e.MID)})) return false;
        events.push_back(e.MID);
      } else if (!e.EID.empty()) {
        if (!db.execute("DELETE FROM SCHEDULEDATA WHERE eid = ?", {SqlValue(e.EID)})) return false;
        if (auto mapped = WorkCenterUtility::load(e.EID); mapped && !platform::textOf(*mapped).empty())
          events.push_back(platform::textOf(*mapped));
      } else if (!e.ID.empty()) {
        if (!db.execute("DELETE FROM SCHEDULEDATA WHERE id = ?", {SqlValue(e.ID)})) return false;
      }
    }
    return true;
  });
  rebuildCaches();
  if (!deleted || removal == Events::Keep) return deleted;
  // The events go once their rows are gone: a refused removal leaves an
  // event the next sync to the device rewrites or the user removes.
  if (auto calendar = services::Registry::get<ScheduleCalendar>())
    for (const std::string& event : events) (void)calendar->removeEvent(event);
  return {};
}

Result<void> ScheduleStore::deleteAllScheduleData() const {
  auto queue = database();
  if (!queue) return notOpen();
  ++gGeneration;
  return queue->inTransaction([](platform::Db& db) { return db.execute("DELETE FROM SCHEDULEDATA"); });
}

Result<void> ScheduleStore::deleteScheduleDataWithStart(const std::string& start, const std::string& end) const {
  auto queue = database();
  if (!queue) return notOpen();
  Result<void> deleted = queue->inTransaction([&](platform::Db& db) {
    return db.execute("DELETE FROM SCHEDULEDATA WHERE startdate BETWEEN ? AND ?", {SqlValue(start), SqlValue(end)});
  });
  rebuildCaches();
  return deleted;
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
