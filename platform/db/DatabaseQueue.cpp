#include "platform/db/DatabaseQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <strings.h>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/SqliteLibrary.h"

namespace platform {

using db_detail::sqlite;

// ---------------------------------------------------------------- DbRow

DbRow::DbRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<SqlValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const SqlValue* DbRow::value(std::string_view column) const {
  const auto& cols = *columns_;
  for (size_t i = 0; i < cols.size() && i < values_.size(); ++i)
    if (cols[i] == column) return &values_[i];
  for (size_t i = 0; i < cols.size() && i < values_.size(); ++i)
    if (cols[i].size() == column.size() &&
        strncasecmp(cols[i].data(), column.data(), column.size()) == 0)
      return &values_[i];
  return nullptr;
}

bool DbRow::hasColumn(std::string_view name) const { return value(name) != nullptr; }

bool DbRow::isNull(std::string_view column) const {
  const SqlValue* v = value(column);
  return !v || v->isNull();
}

std::optional<std::string> DbRow::text(std::string_view column) const {
  const SqlValue* v = value(column);
  if (!v || v->isNull()) return std::nullopt;
  return v->toText();
}

std::optional<long long> DbRow::integer(std::string_view column) const {
  const SqlValue* v = value(column);
  if (!v || v->isNull()) return std::nullopt;
  return v->toInt();
}

std::optional<double> DbRow::real(std::string_view column) const {
  const SqlValue* v = value(column);
  if (!v || v->isNull()) return std::nullopt;
  return v->toDouble();
}

std::optional<Bytes> DbRow::blob(std::string_view column) const {
  const SqlValue* v = value(column);
  if (!v || v->isNull()) return std::nullopt;
  const std::string& raw = v->type() == SqlValue::Type::Text || v->type() == SqlValue::Type::Blob
                               ? v->rawBytes()
                               : v->toText();
  return Bytes(raw.begin(), raw.end());
}

std::string DbRow::string(std::string_view column, const std::string& fallback) const {
  return text(column).value_or(fallback);
}
long long DbRow::int64(std::string_view column, long long fallback) const {
  return integer(column).value_or(fallback);
}
int DbRow::int32(std::string_view column, int fallback) const {
  return static_cast<int>(integer(column).value_or(fallback));
}
double DbRow::dbl(std::string_view column, double fallback) const {
  return real(column).value_or(fallback);
}

// ---------------------------------------------------------------- Db

Db::~Db() {
  if (liveStatements_ != 0) {
    // A statement kept past its block would run without the queue's lock on
    // a connection another thread may be using: stop here, loudly.
    std::fprintf(stderr, "platform::Db: %d statement(s) outlived their database block\n",
                 liveStatements_);
    std::abort();
  }
}

void Db::fail(int code, std::string message) {
  lastErrorCode_ = code;
  lastError_ = std::move(message);
  failed_ = true;
  if (doom_ && !doom_->failed) {
    doom_->failed = true;
    doom_->reason = lastError_;
  }
}

Result<Statement> Db::prepare(std::string_view sql) {
  if (!db_) {
    fail(SQLITE_MISUSE, closedReason_.empty() ? "database is closed" : closedReason_);
    return storageError();
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite().prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite().finalize(stmt);
    fail(rc, sqlite().errmsg(db_));
    return storageError();
  }
  if (!stmt) {  // only white space or a comment
    fail(SQLITE_MISUSE, "empty statement");
    return storageError();
  }
  Statement statement(this, stmt);
  // One statement is prepared: anything but semicolons, blanks and comments
  // after it would be skipped silently, so the text is refused.
  const char* end = sql.data() + sql.size();
  while (tail && tail < end) {
    sqlite3_stmt* rest = nullptr;
    const char* next = nullptr;
    rc = sqlite().prepare_v2(db_, tail, static_cast<int>(end - tail), &rest, &next);
    sqlite().finalize(rest);
    if (rc != SQLITE_OK || rest || !next || next <= tail) {
      fail(rc != SQLITE_OK ? rc : SQLITE_MISUSE,
           "more than one statement (executeScript runs several)");
      return storageError();
    }
    tail = next;
  }
  return statement;
}

bool Db::forEach(std::string_view sql, const SqlValues& values,
                 const std::function<bool(const DbRow&)>& row) {
  auto statement = prepare(sql);
  if (!statement) return false;
  if (!statement->bindAll(values)) return false;
  std::shared_ptr<std::vector<std::string>> columns;
  auto walked = statement->each([&](Statement& s) {
    if (!row) return true;
    const int n = s.columnCount();
    if (!columns) {
      columns = std::make_shared<std::vector<std::string>>();
      for (int i = 0; i < n; ++i) columns->emplace_back(s.columnName(i));
    }
    std::vector<SqlValue> vals;
    vals.reserve(n);
    for (int i = 0; i < n; ++i) vals.push_back(s.value(i));
    return row(DbRow(columns, std::move(vals)));
  });
  if (!walked) return false;
  lastErrorCode_ = 0;
  return true;
}

bool Db::execute(std::string_view sql, const SqlValues& values) {
  return forEach(sql, values, nullptr);
}

bool Db::executeScript(std::string_view sql) {
  if (!db_) {
    fail(SQLITE_MISUSE, closedReason_.empty() ? "database is closed" : closedReason_);
    return false;
  }
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite().exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    fail(rc, err ? err : sqlite().errmsg(db_));
    sqlite().free(err);
    return false;
  }
  return true;
}

QueryResult Db::query(std::string_view sql, const SqlValues& values) {
  QueryResult result;
  result.ok = forEach(sql, values, [&](const DbRow& r) {
    result.rows.push_back(r);
    return true;
  });
  if (!result.ok) result.error = lastError_;
  return result;
}

std::optional<SqlValue> Db::scalar(std::string_view sql, const SqlValues& values) {
  std::optional<SqlValue> out;
  // A failure leaves `out` unset, and is kept in lastError().
  (void)forEach(sql, values, [&](const DbRow& r) {
    if (r.columnCount() > 0) out = r.at(0);
    return false;
  });
  return out;
}

bool Db::tableExists(std::string_view table) {
  auto r = query("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND lower(name) = lower(?)",
                 {std::string(table)});
  return r.ok && !r.empty();
}

bool Db::columnExists(std::string_view table, std::string_view column) {
  auto r = query("SELECT 1 FROM pragma_table_info(?) WHERE lower(name) = lower(?)",
                 {std::string(table), std::string(column)});
  return r.ok && !r.empty();
}

long long Db::lastInsertRowId() const { return db_ ? sqlite().last_insert_rowid(db_) : 0; }
int Db::changes() const { return db_ ? sqlite().changes(db_) : 0; }

// ---------------------------------------------------------------- DatabaseQueue

namespace {
std::mutex gRegistryMutex;
// Never freed: a queue held by a shared object that outlives this map at
// process exit still looks itself up here when it closes.
std::map<std::string, std::weak_ptr<DatabaseQueue>>& registry() {
  static auto* r = new std::map<std::string, std::weak_ptr<DatabaseQueue>>();
  return *r;
}

std::string canonicalPath(const std::string& path) {
  if (path.empty() || path == ":memory:") return path;
  std::string dir = fs::parentDir(path);
  if (dir.empty()) dir = ".";
  char* real = ::realpath(dir.c_str(), nullptr);
  if (!real) return path;
  std::string out = fs::join(real, fs::lastComponent(path));
  std::free(real);
  return out;
}
}  // namespace

namespace {

Error cannotOpen(const std::string& path, const std::string& why) {
  return Error(Error::Code::Storage, "cannot open the database " + path + ": " + why);
}

// Makes the file the owner's alone before SQLite sees it: SQLite creates a
// missing database with the umask's mode (0644), and gives its journals the
// mode of the database. A file an earlier version made readable by all is
// closed here, journals included. A mode that cannot change (a file of
// another owner) leaves the file usable.
void makePrivate(const std::string& path) {
  if (!fs::exists(path)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fs::kPrivateFileMode);
    if (fd >= 0) ::close(fd);  // an empty file is an empty database; failing, SQLite's open tells why
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (fs::exists(path + suffix)) (void)fs::restrictToOwner(path + suffix);
}

}  // namespace

void DatabaseQueue::loadLibraryAhead() {
  static std::atomic<bool> asked{false};
  if (asked.exchange(true)) return;
  // A failed load is kept by sqliteLibrary() and told by every open().
  dispatchGlobal([] { (void)db_detail::sqliteLibrary(); });
}

Result<std::shared_ptr<DatabaseQueue>> DatabaseQueue::open(const std::string& path) { return open(path, Options{}); }

Result<std::shared_ptr<DatabaseQueue>> DatabaseQueue::open(const std::string& path, Options options) {
  if (path.empty()) return cannotOpen(path, "no database path");
  if (const auto& library = db_detail::sqliteLibrary(); !library) return cannotOpen(path, library.error().message());
  if (path != ":memory:") {
    std::string dir = fs::parentDir(path);
    if (!dir.empty() && !fs::isDirectory(dir)) {
      if (auto made = fs::makeDir(dir, true); !made) return cannotOpen(path, made.error().message());
    }
  }
  std::string key = canonicalPath(path);
  std::lock_guard lock(gRegistryMutex);
  if (key != ":memory:") {
    auto it = registry().find(key);
    if (it != registry().end())
      if (auto alive = it->second.lock()) {
        // A queue whose file was deleted (or replaced) since it opened is
        // not for the file at the path now: whoever asks gets that file.
        if (alive->isFileAtPath()) return alive;
      }
    // Databases keep addresses with the session key in them (cached pages)
    // and the user's own data.
    makePrivate(path);
  }
  sqlite3* db = nullptr;
  int rc = sqlite().open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    Error error = cannotOpen(path, db ? sqlite().errmsg(db) : sqlite().errstr(rc));
    sqlite().close(db);
    return error;
  }
  // Another process (or a stray second handle) may hold the file briefly.
  sqlite().busy_timeout(db, 5000);
  std::shared_ptr<DatabaseQueue> queue(new DatabaseQueue(key, db));
  if (key != ":memory:") {
    registry()[key] = queue;
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0) queue->file_ = FileId{uint64_t(file.st_dev), uint64_t(file.st_ino)};
  }
  if (options.writeAheadLog && key != ":memory:") {
    // Changing the journal writes the file's header: on the writer, first
    // in line for this queue. Without it the database still works, with
    // readers waiting for writes.
    queue->inDatabaseAsync([](Db& db) -> Result<void> {
      if (!db.executeScript("PRAGMA journal_mode=WAL")) return db.storageError();
      return success();
    });
  }
  return queue;
}

DatabaseQueue::DatabaseQueue(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

DatabaseQueue::~DatabaseQueue() {
  // The reader goes first: the last connection to close on a WAL file folds
  // the log back into it, which a read-only one cannot do.
  if (reader_) sqlite().close_v2(reader_);
  if (db_) sqlite().close_v2(db_);
  std::lock_guard lock(gRegistryMutex);
  auto it = registry().find(path_);
  if (it != registry().end() && it->second.expired()) registry().erase(it);
}

bool DatabaseQueue::isFileAtPath() const {
  if (!file_) return path_ == ":memory:";
  struct stat now {};
  return ::stat(path_.c_str(), &now) == 0 && uint64_t(now.st_dev) == file_->device &&
         uint64_t(now.st_ino) == file_->inode;
}

void DatabaseQueue::close() {
  std::lock_guard readers(readerMutex_);
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (reader_) sqlite().close_v2(reader_);
  reader_ = nullptr;
  if (db_) sqlite().close_v2(db_);
  db_ = nullptr;
}

void DatabaseQueue::awaitQueued() {
  // On the writer's thread this is the queued work itself (or work queued
  // after it); inside a block of this queue the thread holds the connection
  // the queued work needs, and waited before it took it.
  if (queued_.load() == 0 || owner_.load() == std::this_thread::get_id()) return;
  if (BackgroundWriter::shared().isCurrent()) return;
  // Everything handed over before now, this queue's work among it.
  (void)BackgroundWriter::shared().flush();
}

void DatabaseQueue::waitForQueuedWork() { awaitQueued(); }

void DatabaseQueue::handOver(std::function<Result<void>()> job, Done done) {
  ++queued_;
  // The job holds the queue: a caller may let go of it before the work runs.
  BackgroundWriter::shared().post(
      [self = shared_from_this(), job = std::move(job)]() {
        Result<void> outcome = job();
        --self->queued_;
        return outcome;
      },
      std::move(done));
}

void DatabaseQueue::inTransactionAsync(std::function<bool(Db&)> work, Done done) {
  handOver([this, work = std::move(work)]() { return inTransaction(work); }, std::move(done));
}

void DatabaseQueue::inDatabaseAsync(std::function<Result<void>(Db&)> work, Done done) {
  handOver(
      [this, work = std::move(work)]() {
        Result<void> outcome = success();
        inDatabase([&](Db& db) { outcome = work(db); });
        return outcome;
      },
      std::move(done));
}

// Holds the connection for one block, and marks the thread holding it.
class DatabaseQueue::Hold {
 public:
  explicit Hold(DatabaseQueue& queue) : queue_(queue), lock_(queue.mutex_) {
    if (queue_.holdDepth_++ == 0) queue_.owner_ = std::this_thread::get_id();
  }
  ~Hold() {
    if (--queue_.holdDepth_ == 0) queue_.owner_ = std::thread::id();
  }

 private:
  DatabaseQueue& queue_;
  std::lock_guard<std::recursive_mutex> lock_;
};

void DatabaseQueue::inDatabase(const std::function<void(Db&)>& work) {
  awaitQueued();
  Hold hold(*this);
  Db db(db_, transactionDepth_ > 0 ? &transaction_ : nullptr);
  work(db);
}

Result<void> DatabaseQueue::inTransaction(const std::function<bool(Db&)>& work) {
  awaitQueued();
  Hold hold(*this);
  const bool nested = transactionDepth_ > 0;
  if (!nested) transaction_ = Db::Doom{};
  // A failure anywhere inside (nested blocks included) dooms the whole
  // transaction, so a caller never commits half of its work.
  Db db(db_, nested ? &transaction_ : nullptr);
  const std::string savepoint = "nimbra_sp_" + std::to_string(transactionDepth_);
  if (!db.execute(nested ? "SAVEPOINT " + savepoint : std::string("BEGIN EXCLUSIVE"))) return db.storageError();
  db.doom_ = &transaction_;
  ++transactionDepth_;

  auto rollback = [&] {
    Db undo(db_, nullptr);
    // Nothing more can be done when undoing fails; the caller learns of
    // the failure from the false it gets either way.
    if (nested) {
      (void)undo.execute("ROLLBACK TO " + savepoint);
      (void)undo.execute("RELEASE " + savepoint);
    } else {
      (void)undo.execute("ROLLBACK");
    }
  };

  bool keep = false;
  try {
    keep = work(db);
  } catch (...) {
    --transactionDepth_;
    rollback();
    throw;
  }
  --transactionDepth_;
  if (transaction_.failed || !keep) {
    const std::string reason = transaction_.failed ? transaction_.reason : "the work was given up and rolled back";
    rollback();
    return Error(Error::Code::Storage, reason);
  }
  Db finish(db_, nullptr);
  if (!finish.execute(nested ? "RELEASE " + savepoint : std::string("COMMIT"))) {
    rollback();
    return finish.storageError();
  }
  return success();
}

void DatabaseQueue::inReader(const std::function<void(Db&)>& work) {
  if (path_ == ":memory:") {
    inDatabase(work);
    return;
  }
  std::lock_guard lock(readerMutex_);
  if (!reader_ && !closed_) {
    // Read-only and never creating: the writer made the file. Without a
    // mutex of SQLite's own, as readerMutex_ serialises every use.
    sqlite3* db = nullptr;
    const int rc = sqlite().open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      readerError_ = std::string("cannot open the reader: ") + (db ? sqlite().errmsg(db) : sqlite().errstr(rc));
      sqlite().close(db);
    } else {
      // Outside WAL mode a write holds the file; wait for it, not for ever.
      sqlite().busy_timeout(db, 10000);
      reader_ = db;
      readerError_.clear();
    }
  }
  Db db(reader_, nullptr, closed_ ? std::string() : readerError_);
  const bool outermost = readerDepth_ == 0;
  // One read transaction for the whole block, so its statements all see one
  // state of the database even when a write commits in between.
  const bool snapshot = outermost && reader_ && db.execute("BEGIN");
  struct Depth {
    int& depth;
    ~Depth() { --depth; }
  } depth{++readerDepth_};
  auto end = [&] {
    // Ending a read transaction cannot lose anything; a failure to end it
    // is undone by the rollback.
    if (snapshot && !db.execute("COMMIT")) (void)db.execute("ROLLBACK");
  };
  try {
    work(db);
  } catch (...) {
    end();
    throw;
  }
  end();
}

std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '\0') continue;  // SQLite stops identifiers at NUL; drop it
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace platform
