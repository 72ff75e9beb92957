#include "schedule/CalendarMirrorStore.h"

#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

using platform::Error;
using platform::Result;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS MIRROR(account TEXT NOT NULL, eid TEXT NOT NULL, uid TEXT NOT NULL,"
    " serverprint TEXT NOT NULL, eventprint TEXT NOT NULL, serverstart TEXT NOT NULL,"
    " PRIMARY KEY(account, eid));"
    "CREATE INDEX IF NOT EXISTS MIRROR_UID ON MIRROR(uid)";

Error failed(const std::string& what) { return Error(Error::Code::Storage, "the calendar mirror " + what); }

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

Result<std::vector<MirrorPair>> CalendarMirrorStore::all() const {
  std::vector<MirrorPair> out;
  bool read = false;
  // Read by column place into room made once: a mirror reads every pair
  // each run.
  db_->inDatabase([&](platform::Db& d) {
    auto count = d.prepare("SELECT count(*) FROM MIRROR");
    if (!count || !count->each([&](platform::Statement& row) { out.reserve(static_cast<size_t>(row.int64(0))); }))
      return;
    auto st = d.prepare("SELECT account, eid, uid, serverprint, eventprint, serverstart FROM MIRROR");
    if (!st) return;
    read = bool(st->each([&](platform::Statement& row) {
      out.push_back(MirrorPair{row.string(0), row.string(1), row.string(2), row.string(3), row.string(4),
                               row.string(5)});
    }));
  });
  if (!read) return failed("cannot be read");
  return out;
}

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
