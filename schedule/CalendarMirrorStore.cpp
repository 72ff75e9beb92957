#include "schedule/CalendarMirrorStore.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

using platform::Error;
using platform::Result;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS MIRROR(account TEXT NOT NULL, eid TEXT NOT NULL, uid TEXT NOT NULL,"
    " serverprint TEXT NOT NULL, eventprint TEXT NOT NULL, serverstart TEXT NOT NULL,"
    " PRIMARY KEY(account, eid));"
    "CREATE INDEX IF NOT EXISTS MIRROR_UID ON MIRROR(uid);"
    // The version of the pairs: one row, its name random per database (a
    // file made anew at the same path is another), its count bumped by
    // every row written or deleted, whoever writes.
    "CREATE TABLE IF NOT EXISTS MIRROR_VERSION(one INTEGER PRIMARY KEY CHECK(one = 1), name TEXT NOT NULL,"
    " changes INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO MIRROR_VERSION VALUES(1, lower(hex(randomblob(16))), 0);"
    "CREATE TRIGGER IF NOT EXISTS MIRROR_INSERTED AFTER INSERT ON MIRROR"
    " BEGIN UPDATE MIRROR_VERSION SET changes = changes + 1; END;"
    "CREATE TRIGGER IF NOT EXISTS MIRROR_UPDATED AFTER UPDATE ON MIRROR"
    " BEGIN UPDATE MIRROR_VERSION SET changes = changes + 1; END;"
    "CREATE TRIGGER IF NOT EXISTS MIRROR_DELETED AFTER DELETE ON MIRROR"
    " BEGIN UPDATE MIRROR_VERSION SET changes = changes + 1; END";

// The most changes of one write that are brought into the last snapshot.
constexpr size_t kChangesBroughtIn = 256;

Error failed(const std::string& what) { return Error(Error::Code::Storage, "the calendar mirror " + what); }

std::atomic<long long> gPairsRead{0};

// The last snapshot given, with the file and version it was read at, and
// the snapshot it was made of by appending pairs after those it held (the
// store's own write of new pairs), when it was.
struct Snapshot {
  std::string path{}, name{};
  long long changes = -1;
  CalendarMirrorStore::Pairs pairs{};
  std::weak_ptr<const std::vector<MirrorPair>> grownFrom{};
};
std::mutex& snapshotLock() {
  static auto* m = new std::mutex;
  return *m;
}
Snapshot& lastSnapshot() {
  static auto* last = [] {
    auto* made = new Snapshot;
    platform::registerResetHook([made] {
      std::lock_guard lock(snapshotLock());
      *made = Snapshot{};
    });
    return made;
  }();
  return *last;
}

}  // namespace

std::string CalendarMirrorStore::path() { return platform::fs::join(platform::fs::libraryDir(), "CalendarMirror.db"); }

Result<CalendarMirrorStore> CalendarMirrorStore::open() {
  auto db = platform::DatabaseQueue::open(path());
  if (!db) return db.error();
  bool made = false;
  (*db)->inDatabase([&](platform::Db& d) { made = d.executeScript(kSchema); });
  if (!made) return failed("cannot be set up");
  return CalendarMirrorStore(*db);
}

namespace {

// Every pair, read by column place into room made once.
bool readAll(platform::Db& d, std::vector<MirrorPair>& out) {
  auto count = d.prepare("SELECT count(*) FROM MIRROR");
  if (!count || !count->each([&](platform::Statement& row) { out.reserve(static_cast<size_t>(row.int64(0))); }))
    return false;
  auto st = d.prepare("SELECT account, eid, uid, serverprint, eventprint, serverstart FROM MIRROR");
  if (!st) return false;
  const bool read = bool(st->each([&](platform::Statement& row) {
    out.push_back(
        MirrorPair{row.string(0), row.string(1), row.string(2), row.string(3), row.string(4), row.string(5)});
  }));
  gPairsRead += static_cast<long long>(out.size());
  return read;
}

}  // namespace

Result<std::vector<MirrorPair>> CalendarMirrorStore::all() const {
  std::vector<MirrorPair> out;
  bool read = false;
  db_->inDatabase([&](platform::Db& d) { read = readAll(d, out); });
  if (!read) return failed("cannot be read");
  return out;
}

// One write of the pairs, as write() makes it.
struct MirrorPairChange {
  bool remove = false;  // forget (account, eid); else put `pair`
  MirrorPair pair;
};

namespace {

struct Version {
  std::string name;
  long long changes = -1;
};

// The pairs' version as the connection sees it now; nothing when it cannot
// be read.
std::optional<Version> versionIn(platform::Db& d) {
  Version v;
  auto version = d.prepare("SELECT name, changes FROM MIRROR_VERSION");
  if (!version || !version->each([&](platform::Statement& row) {
        v.name = row.string(0);
        v.changes = row.int64(1);
      }))
    return std::nullopt;
  return v;
}

// `pairs` as the table holds them after `changes`, in its order: a row
// replaced or new goes last, as SQLite gives it the next rowid. `onlyAdded`
// says whether every pair held stayed where it was.
std::vector<MirrorPair> withChanges(const std::vector<MirrorPair>& pairs, const std::vector<MirrorPairChange>& changes,
                                    bool& onlyAdded) {
  std::vector<MirrorPair> out = pairs;
  onlyAdded = true;
  for (const MirrorPairChange& c : changes) {
    const MirrorPair& p = c.pair;
    const size_t before = out.size();
    std::erase_if(out, [&](const MirrorPair& o) {
      return o.account == p.account && (o.eid == p.eid || (!c.remove && o.uid == p.uid));
    });
    onlyAdded = onlyAdded && out.size() == before;
    if (!c.remove) out.push_back(p);
  }
  return out;
}

}  // namespace

Result<void> CalendarMirrorStore::write(const std::vector<MirrorPairChange>& changes) const {
  if (changes.empty()) return {};
  // Our own writes move the version too. When nobody else's came between
  // the last snapshot and them, the snapshot is brought up to date here
  // rather than read again whole by the next run. Each change looks
  // through the snapshot once: a write of more (a first mirror) leaves the
  // next run to read the pairs, which costs less than the write did.
  std::optional<Version> before, after;
  auto written = db_->inTransaction([&](platform::Db& d) {
    before = versionIn(d);
    for (const MirrorPairChange& c : changes) {
      const MirrorPair& p = c.pair;
      const bool done =
          c.remove ? d.execute("DELETE FROM MIRROR WHERE account = ? AND eid = ?", {p.account, p.eid})
                   : d.execute("DELETE FROM MIRROR WHERE account = ? AND uid = ? AND eid <> ?",
                               {p.account, p.uid, p.eid}) &&
                         d.execute("INSERT OR REPLACE INTO MIRROR(account, eid, uid, serverprint, eventprint, serverstart)"
                                   " VALUES(?, ?, ?, ?, ?, ?)",
                                   {p.account, p.eid, p.uid, p.serverPrint, p.eventPrint, p.serverStart});
      if (!done) return false;
    }
    after = versionIn(d);
    return true;
  });
  if (!written) return written;
  std::lock_guard lock(snapshotLock());
  Snapshot& last = lastSnapshot();
  if (changes.size() <= kChangesBroughtIn && before && after && !before->name.empty() && last.pairs &&
      last.path == db_->path() &&
      last.name == before->name && last.changes == before->changes) {
    bool onlyAdded = false;
    auto grown = std::make_shared<const std::vector<MirrorPair>>(withChanges(*last.pairs, changes, onlyAdded));
    Pairs from = onlyAdded ? last.pairs : nullptr;
    last = Snapshot{db_->path(), after->name, after->changes, std::move(grown), from};
  }
  return {};
}

Result<CalendarMirrorStore::Pairs> CalendarMirrorStore::snapshot() const {
  Pairs out;
  bool read = false;
  db_->inDatabase([&](platform::Db& d) {
    // The version first: a change that lands between it and the rows
    // leaves a snapshot newer than its version, which is only read again.
    auto version = versionIn(d);
    if (!version) return;
    std::string name = std::move(version->name);
    const long long changes = version->changes;
    std::lock_guard lock(snapshotLock());
    Snapshot& last = lastSnapshot();
    if (!name.empty() && last.pairs && last.path == db_->path() && last.name == name && last.changes == changes) {
      out = last.pairs;
      read = true;
      return;
    }
    auto pairs = std::make_shared<std::vector<MirrorPair>>();
    if (!readAll(d, *pairs)) return;
    out = std::move(pairs);
    read = true;
    if (!name.empty()) last = Snapshot{db_->path(), std::move(name), changes, out};
  });
  if (!read) return failed("cannot be read");
  return out;
}

long long CalendarMirrorStore::pairsRead() { return gPairsRead.load(); }

bool CalendarMirrorStore::grewFrom(const Pairs& next, const Pairs& before) {
  if (!next || !before) return false;
  std::lock_guard lock(snapshotLock());
  const Snapshot& last = lastSnapshot();
  return last.pairs == next && last.grownFrom.lock() == before;
}

Result<void> CalendarMirrorStore::put(const MirrorPair& p) const { return write({MirrorPairChange{false, p}}); }

Result<void> CalendarMirrorStore::putAll(const std::vector<MirrorPair>& pairs) const {
  std::vector<MirrorPairChange> changes;
  changes.reserve(pairs.size());
  for (const MirrorPair& p : pairs) changes.push_back(MirrorPairChange{false, p});
  return write(changes);
}

Result<void> CalendarMirrorStore::forget(const std::string& account, const std::string& eid) const {
  return write({MirrorPairChange{true, MirrorPair{account, eid, "", "", "", ""}}});
}

}  // namespace nimbra
