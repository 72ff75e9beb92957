#pragma once
// The chat stores' writes, off the main thread and in bursts.
//
// A received text costs two durable writes (its recent chat, its record);
// each commit waits for the disk, so committed one by one on the main thread
// a burst of texts is stored no faster than the disk flushes. Here every
// write is handed to the process's background writer in order; when the
// writer gets to it, it takes everything handed over meanwhile and commits
// it in one transaction per store file. A burst of texts therefore costs a
// few commits, however long it is.
//
// Each store file stays open between writes, on its database queue, so a
// write costs neither an open nor a reading of the schema. Before every
// write the file is checked to be the one opened: a file deleted since (the
// drawer's clearing, or anyone's) is let go and the write goes to a new
// file at the path, never to the deleted one. Writes handed over before the
// deletion went to the old file, as they would have landed before it.
//
// The writes run on the file's database queue, so a reader of the file
// through its queue (DatabaseQueue::open of the path, then inDatabase) first
// lets them land and sees them. Callers that read a store file another way
// or delete it call flush() first.
//
// The writes are SQL of their own and take their inputs by value. They
// run their statements through the batch (StoreBatch), which prepares each
// text once per batch: a burst's batch holds hundreds of writes of the same
// few statements, and compiling each one anew was most of the writer's
// work. A batch
// commits all of its writes to a file or none: when one fails, the others
// are committed one by one, so each write's completion gets its own
// outcome, and the failing one leaves nothing half written. A crash loses
// at most the batches not yet committed; each file holds what its last
// commit left.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/Result.h"
#include "platform/db/Statement.h"

namespace platform {
class Db;
}

namespace nimbra::im {

// One batch of a store file's writes, inside its transaction: the
// connection, and the statements its writes share. Lives for the batch
// only (its statements with it), on the writer's thread.
class StoreBatch {
 public:
  explicit StoreBatch(platform::Db& db) : db_(db) {}
  StoreBatch(const StoreBatch&) = delete;
  StoreBatch& operator=(const StoreBatch&) = delete;

  platform::Db& db() { return db_; }
  // Runs one statement with `values`, as Db::execute does (a failure dooms
  // the transaction), prepared once for the whole batch.
  [[nodiscard]] bool execute(const std::string& sql, const platform::SqlValues& values = {});
  // The first column of its first row; unset without a row or on failure.
  [[nodiscard]] std::optional<platform::SqlValue> scalar(const std::string& sql,
                                                         const platform::SqlValues& values = {});
  // A write changed the schema (made a table): every statement prepared
  // before is out of date, and SQLite walks all of them at each further
  // change. They go, to be prepared again when next used; a burst of new
  // conversations then costs what it cost before they were kept.
  void schemaChanged() { statements_.clear(); }
  // What a write learnt of the file that holds for the rest of the batch
  // (a table made, or found there): the batch's later writes need not ask
  // again. Nothing a store writes drops a table.
  [[nodiscard]] bool knows(const std::string& fact) const { return facts_.count(fact) != 0; }
  void learn(const std::string& fact) { facts_.insert(fact); }
  // True the first time `key` is asked in this batch: a statement that
  // needs to run once per transaction (a table or index made when missing)
  // runs for its batch's first write only.
  [[nodiscard]] bool first(const std::string& key) { return facts_.insert(key).second; }

 private:
  // The batch's statement of `sql`, prepared on first use; null when it
  // does not prepare (the failure dooms the transaction).
  platform::Statement* statement(const std::string& sql);

  platform::Db& db_;
  std::unordered_map<std::string, platform::Statement> statements_;
  std::unordered_set<std::string> facts_;
};

class StoreWriter {
 public:
  using Work = std::function<bool(StoreBatch&)>;
  using Done = std::function<void(platform::Result<void>)>;
  // Whether a write may make its file.
  enum class Make { Yes, OnlyIfPresent };
  struct Store;

  StoreWriter();
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Hands `work` for the store file at `path` over. It runs on the
  // background writer, inside the batch's transaction; false (or a failed
  // statement) rolls it back. `done`, when given, gets its outcome on the
  // main thread. With Make::OnlyIfPresent a batch of such writes to a file
  // that is not there does nothing (an update of a store never made).
  void write(std::string path, Work work, Done done = {}, Make make = Make::Yes);
  // Every failure also reaches this, on the main thread.
  void onFailure(std::function<void(const platform::Error&)> report);
  // Blocks until the store writes handed over so far (by any store writer
  // of the process) have landed; at once when none is waiting, without
  // waiting for the background writer's other work. False on a time-out
  // (the disk hangs).
  bool flush(double timeout = 60.0);

  // Lets go of the files held open (the next write opens its file again).
  void close();

 private:
  struct Report;
  std::shared_ptr<Report> report_;
  // The files held open, by path (main thread only).
  std::map<std::string, std::shared_ptr<Store>> stores_;
};

}  // namespace nimbra::im
