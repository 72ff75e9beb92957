#pragma once
// What the schedule and the device calendar last agreed on, entry by entry:
// one pair per mirrored entry (the account it belongs to, the server id, the
// event's UID, a print of the server's row and one of the event as they
// were when both sides last held the same entry, and the server start then).
//
// The pairs live in one database of the device, "<Library>/CalendarMirror.db",
// not in a user's: the calendar is the device's, and an event another
// account mirrors must be known as such whoever is logged in, so that a
// switch of account never sends one account's events as another's.
//
// A pair is written only after both sides hold what it says (the event
// saved, the server's answer in); the pairs of one batch of saves are
// committed together once the calendar's file holds them: a run cut short
// leaves the pairs of the steps (or batches) that finished, and the next
// run takes the rest up from what the two sides then hold (an event saved
// whose pair was lost is found again through its row's MID). Any thread,
// one call at a time per store.
//
// Every change to the pairs, by whatever connection or program, counts up
// a version the database keeps beside them (triggers on the table), under
// a random name the database was given when it was made. A mirror reads
// every pair each run; snapshot() reads them from the file only when that
// name or version differs from the snapshot it gave last, and otherwise
// gives that snapshot again: a run after a run that changed nothing reads
// two numbers, not 10,000 rows. The store's own writes of a few pairs bring
// the snapshot up to date as they commit, when no other change came between:
// the run after a run that wrote 20 pairs reads two numbers too.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform {
class DatabaseQueue;
}

namespace nimbra {

struct MirrorPair {
  // The server and user the entry belongs to (CalendarMirror::accountOf).
  std::string account;
  std::string eid;
  std::string uid;
  std::string serverPrint;
  std::string eventPrint;
  // The entry's start ("yyyy-MM-dd HH:mm:ss") as last agreed: whether a
  // list of the server covers it.
  std::string serverStart;

  friend bool operator==(const MirrorPair&, const MirrorPair&) = default;
};

struct MirrorPairChange;

class CalendarMirrorStore {
 public:
  // <Library>/CalendarMirror.db
  static std::string path();
  // Opens (or makes) the database; fails with the reason.
  [[nodiscard]] static platform::Result<CalendarMirrorStore> open();

  // Every pair, of every account.
  [[nodiscard]] platform::Result<std::vector<MirrorPair>> all() const;
  // The same, shared and never changed: the snapshot given last while the
  // pairs have not changed since, else read anew.
  using Pairs = std::shared_ptr<const std::vector<MirrorPair>>;
  [[nodiscard]] platform::Result<Pairs> snapshot() const;
  // How many pairs were read from a file since the process started: a
  // probe for tests that an unchanged store is not read again.
  static long long pairsRead();
  // Whether the snapshot `next` is `before` with pairs appended after those
  // it holds, each where it was (what the store's own write of new pairs
  // makes of the last snapshot): known only of the last snapshot given.
  static bool grewFrom(const Pairs& next, const Pairs& before);
  // Stores `pair` as the pair of its account's server id, replacing any
  // other pair of that account for the same event.
  [[nodiscard]] platform::Result<void> put(const MirrorPair& pair) const;
  // Stores each pair as put() does, all in one commit (or none of them).
  [[nodiscard]] platform::Result<void> putAll(const std::vector<MirrorPair>& pairs) const;
  // Forgets the pair of `eid` in `account`.
  [[nodiscard]] platform::Result<void> forget(const std::string& account, const std::string& eid) const;

 private:
  explicit CalendarMirrorStore(std::shared_ptr<platform::DatabaseQueue> db) : db_(std::move(db)) {}
  // The changes in order, in one commit.
  [[nodiscard]] platform::Result<void> write(const std::vector<MirrorPairChange>& changes) const;
  std::shared_ptr<platform::DatabaseQueue> db_;
};

}  // namespace nimbra
