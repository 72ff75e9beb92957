#include "schedule/CalendarMirrorStore.h"

#include <atomic>
#include <mutex>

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

Error failed(const std::string& what) { return Error(Error::Code::Storage, "the calendar mirror " + what); }

std::atomic<long long> gPairsRead{0};

// The last snapshot given, with the file and version it was read at.
struct Snapshot {
  std::string path, name;
  long long changes = -1;
  CalendarMirrorStore::Pairs pairs;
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

Result<CalendarMirrorStore::Pairs> CalendarMirrorStore::snapshot() const {
  Pairs out;
  bool read = false;
  db_->inDatabase([&](platform::Db& d) {
    // The version first: a change that lands between it and the rows
    // leaves a snapshot newer than its version, which is only read again.
    std::string name;
    long long changes = -1;
    auto version = d.prepare("SELECT name, changes FROM MIRROR_VERSION");
    if (!version || !version->each([&](platform::Statement& row) {
          name = row.string(0);
          changes = row.int64(1);
        }))
      return;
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

Result<void> CalendarMirrorStore::put(const MirrorPair& p) const {
  return db_->inTransaction([&](platform::Db& d) {
    return d.execute("DELETE FROM MIRROR WHERE account = ? AND uid = ? AND eid <> ?", {p.account, p.uid, p.eid}) &&
           d.execute("INSERT OR REPLACE INTO MIRROR(account, eid, uid, serverprint, eventprint, serverstart)"
                     " VALUES(?, ?, ?, ?, ?, ?)",
                     {p.account, p.eid, p.uid, p.serverPrint, p.eventPrint, p.serverStart});
  });
}

Result<void> CalendarMirrorStore::putAll(const std::vector<MirrorPair>& pairs) const {
  if (pairs.empty()) return {};
  return db_->inTransaction([&](platform::Db& d) {
    for (const MirrorPair& p : pairs)
      if (!d.execute("DELETE FROM MIRROR WHERE account = ? AND uid = ? AND eid <> ?", {p.account, p.uid, p.eid}) ||
          !d.execute("INSERT OR REPLACE INTO MIRROR(account, eid, uid, serverprint, eventprint, serverstart)"
                     " VALUES(?, ?, ?, ?, ?, ?)",
                     {p.account, p.eid, p.uid, p.serverPrint, p.eventPrint, p.serverStart}))
        return false;
    return true;
  });
}

Result<void> CalendarMirrorStore::forget(const std::string& account, const std::string& eid) const {
  return db_->inTransaction(
      [&](platform::Db& d) { return d.execute("DELETE FROM MIRROR WHERE account = ? AND eid = ?", {account, eid}); });
}

}  // namespace nimbra
