#pragma once
// SQLite access: one writing connection per database file, work serialised
// from any thread, transactions that roll back on any failed statement, and a
// read-only connection for readers that must not wait on a long write.
// Values are always bound, never pasted into SQL text.
//
// A commit waits for the disk. Work that must not hold its caller (the main
// thread) goes to the background writer with the *Async calls, in order
// with every other durable write; a later call that waits (inDatabase,
// inTransaction) first lets the work handed over before it finish, so it
// sees its effects. Readers (inReader) do not wait: they see what has been
// committed. Database files are their owner's only (0600).
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"
#include "platform/db/Statement.h"

struct sqlite3;

namespace platform {

// One result row, readable by column name (exact, then any case) or index.
class DbRow {
 public:
  DbRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<SqlValue> values);

  size_t columnCount() const { return values_.size(); }
  const std::vector<std::string>& columns() const { return *columns_; }
  [[nodiscard]] bool hasColumn(std::string_view name) const;
  // NULL, or a missing column, reads as unset.
  std::optional<std::string> text(std::string_view column) const;
  std::optional<long long> integer(std::string_view column) const;
  std::optional<double> real(std::string_view column) const;
  std::optional<Bytes> blob(std::string_view column) const;
  // With a fallback for NULL / missing.
  std::string string(std::string_view column, const std::string& fallback = "") const;
  long long int64(std::string_view column, long long fallback = 0) const;
  int int32(std::string_view column, int fallback = 0) const;
  double dbl(std::string_view column, double fallback = 0) const;
  [[nodiscard]] bool isNull(std::string_view column) const;
  const SqlValue& at(size_t index) const { return values_.at(index); }
  const SqlValue* value(std::string_view column) const;  // nullptr when missing

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<SqlValue> values_;
};

struct QueryResult {
  bool ok = false;
  std::string error;
  std::vector<DbRow> rows;

  explicit operator bool() const { return ok; }
  [[nodiscard]] bool empty() const { return rows.empty(); }
  size_t size() const { return rows.size(); }
  const DbRow& operator[](size_t i) const { return rows[i]; }
  auto begin() const { return rows.begin(); }
  auto end() const { return rows.end(); }
};

// The connection as seen inside inDatabase / inTransaction / inReader. Only
// valid inside the block that received it; so are the statements it prepares.
class Db {
  struct Doom;

 public:
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Prepares one statement to bind and step as often as needed. Fails (and
  // inside a transaction dooms it) on an SQL error, on text holding no
  // statement, and on a second statement after the first: it would never run.
  [[nodiscard]] Result<Statement> prepare(std::string_view sql);

  // Runs one statement with bound values. False on any error (the error is
  // kept in lastError(); inside a transaction it also dooms the transaction).
  [[nodiscard]] bool execute(std::string_view sql, const SqlValues& values = {});
  [[nodiscard]] bool execute(std::string_view sql, std::initializer_list<SqlValue> values) {
    return execute(sql, SqlValues(values));
  }
  // Runs several ";"-separated statements without values (schema set-up).
  [[nodiscard]] bool executeScript(std::string_view sql);
  [[nodiscard]] QueryResult query(std::string_view sql, const SqlValues& values = {});
  [[nodiscard]] QueryResult query(std::string_view sql, std::initializer_list<SqlValue> values) {
    return query(sql, SqlValues(values));
  }
  // Calls `row` for each result row without keeping them; `row` returns
  // false to stop. False on error.
  [[nodiscard]] bool forEach(std::string_view sql, const SqlValues& values,
                             const std::function<bool(const DbRow&)>& row);
  // First column of the first row, if any.
  [[nodiscard]] std::optional<SqlValue> scalar(std::string_view sql, const SqlValues& values = {});

  [[nodiscard]] bool tableExists(std::string_view table);
  [[nodiscard]] bool columnExists(std::string_view table, std::string_view column);

  long long lastInsertRowId() const;
  int changes() const;
  const std::string& lastError() const { return lastError_; }
  int lastErrorCode() const { return lastErrorCode_; }
  // True when a statement failed since the block began.
  [[nodiscard]] bool hadError() const { return failed_; }

 private:
  friend class DatabaseQueue;
  friend class Statement;
  Db(sqlite3* db, Doom* doom, std::string closedReason = {})
      : db_(db), doom_(doom), closedReason_(std::move(closedReason)) {}
  void fail(int code, std::string message);
  Error storageError() const { return Error(Error::Code::Storage, lastError_); }
  sqlite3* db_;
  Doom* doom_;  // the running transaction's failure, if any
  std::string closedReason_;  // why there is no connection, when db_ is null
  std::string lastError_;
  int lastErrorCode_ = 0;
  bool failed_ = false;
  int liveStatements_ = 0;
};

// Why a transaction did not commit: the first failed statement's error, or
// the caller's refusal.
struct Db::Doom {
  bool failed = false;
  std::string reason;
};

class DatabaseQueue : public std::enable_shared_from_this<DatabaseQueue> {
 public:
  struct Options {
    // Write-ahead log (journal_mode=WAL): readers never wait for a write,
    // and a commit flushes one file. Set on the background writer, before
    // any work handed to the queue after open().
    bool writeAheadLog = false;
  };
  // The one queue of the database file at `path` (created with its folder
  // when missing, 0600). Every caller asking for the same file while a queue
  // is alive gets that queue (with the options it was opened with). Fails
  // with the reason when the file cannot be opened.
  [[nodiscard]] static Result<std::shared_ptr<DatabaseQueue>> open(const std::string& path);
  [[nodiscard]] static Result<std::shared_ptr<DatabaseQueue>> open(const std::string& path, Options options);
  // Loads SQLite on the background pool, for a caller that knows a first
  // open() is coming on a thread that must not wait: loading it maps and
  // relocates the library, 5-6 ms of the processor, which open() would
  // otherwise spend on its caller's thread. An open() while the load runs
  // waits for it rather than loading again. Any thread; nothing once the
  // library is loaded or on its way.
  static void loadLibraryAhead();
  ~DatabaseQueue();
  DatabaseQueue(const DatabaseQueue&) = delete;
  DatabaseQueue& operator=(const DatabaseQueue&) = delete;

  const std::string& path() const { return path_; }
  // Whether the file at path() is still the one this queue opened (not
  // deleted or replaced since). open() then gives a new queue for the file
  // at the path; this one's writes fail (SQLite refuses to write a file
  // moved away).
  [[nodiscard]] bool isFileAtPath() const;

  // Runs `work` with the connection; callers on other threads wait their
  // turn. Nesting on the same thread is allowed.
  void inDatabase(const std::function<void(Db&)>& work);
  // Runs `work` inside BEGIN EXCLUSIVE ... COMMIT. It is rolled back when
  // `work` returns false, when any statement in it failed, or when it
  // throws (the exception then goes on). Succeeds only when committed; the
  // error says why not. Nested inside another transaction it becomes a
  // savepoint.
  [[nodiscard]] Result<void> inTransaction(const std::function<bool(Db&)>& work);

  // The same on the background writer, after everything handed over before
  // it; `done`, when given, runs on the main thread with the outcome. The
  // work takes its inputs by value and may not touch its caller's state.
  using Done = std::function<void(Result<void>)>;
  void inTransactionAsync(std::function<bool(Db&)> work, Done done = {});
  // Work outside a transaction (a pragma, a statement that makes its own).
  void inDatabaseAsync(std::function<Result<void>(Db&)> work, Done done = {});
  // Blocks until the work handed over with the *Async calls so far has run.
  // Not from the background writer's thread.
  void waitForQueuedWork();

  // Runs `work` on a second connection, opened read-only on first use, in
  // one read transaction: every statement of the block sees the database as
  // it was when the block began. In write-ahead-log mode (journal_mode=WAL)
  // readers neither wait for a running write nor see any of it until it
  // commits; other journal modes make them wait for the write (up to a
  // time-out). Readers wait only for each other. Writes fail here. A
  // database in memory has no second connection: its readers use the queue.
  void inReader(const std::function<void(Db&)>& work);

  // Closes the connections now; later calls fail their statements.
  void close();

 private:
  explicit DatabaseQueue(std::string path, sqlite3* db);
  // Before work that waits: the queued work goes first.
  void awaitQueued();
  void handOver(std::function<Result<void>()> job, Done done);

  std::string path_;
  // The file opened, as the file system names it.
  struct FileId {
    uint64_t device = 0, inode = 0;
  };
  std::optional<FileId> file_;
  sqlite3* db_;
  std::recursive_mutex mutex_;
  int transactionDepth_ = 0;
  Db::Doom transaction_;

  // Work handed to the background writer and not yet run.
  std::atomic<int> queued_{0};
  // The thread inside a block of this queue, and how deep.
  class Hold;
  std::atomic<std::thread::id> owner_{};
  int holdDepth_ = 0;

  sqlite3* reader_ = nullptr;
  std::string readerError_;  // why the reader could not be opened
  bool closed_ = false;
  std::recursive_mutex readerMutex_;
  int readerDepth_ = 0;
};

// "name" with inner quotes doubled, safe to paste as a table or column name.
std::string quoteIdentifier(std::string_view name);

}  // namespace platform
