#include "platform/db/DatabaseQueue.h"

#include <sqlite3.h>

#include <map>
#include <strings.h>

#include "platform/base/Files.h"

namespace platform {

// ---------------------------------------------------------------- SqlValue

SqlValue SqlValue::blob(std::string bytes) {
  SqlValue v;
  v.type_ = Type::Blob;
  v.text_ = std::move(bytes);
  return v;
}

long long SqlValue::toInt() const {
  switch (type_) {
    case Type::Null: return 0;
    case Type::Integer: return int_;
    case Type::Real: return static_cast<long long>(real_);
    case Type::Text:
    case Type::Blob: {
      // As SQLite casts text: the leading integer, else 0.
      char* end = nullptr;
      long long v = std::strtoll(text_.c_str(), &end, 10);
      return end == text_.c_str() ? 0 : v;
    }
  }
  return 0;
}

double SqlValue::toDouble() const {
  switch (type_) {
    case Type::Null: return 0;
    case Type::Integer: return static_cast<double>(int_);
    case Type::Real: return real_;
    case Type::Text:
    case Type::Blob: {
      char* end = nullptr;
      double v = std::strtod(text_.c_str(), &end);
      return end == text_.c_str() ? 0 : v;
    }
  }
  return 0;
}

std::string SqlValue::toText() const {
  switch (type_) {
    case Type::Null: return "";
    case Type::Integer: return std::to_string(int_);
    case Type::Real: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", real_);
      return buf;
    }
    case Type::Text:
    case Type::Blob: return text_;
  }
  return "";
}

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

namespace {

// A prepared statement that finalises itself.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() {
    if (s) sqlite3_finalize(s);
  }
};

int bindAll(sqlite3_stmt* s, const SqlValues& values) {
  int expected = sqlite3_bind_parameter_count(s);
  if (expected != static_cast<int>(values.size())) return SQLITE_RANGE;
  for (int i = 0; i < expected; ++i) {
    const SqlValue& v = values[i];
    int rc = SQLITE_OK;
    switch (v.type()) {
      case SqlValue::Type::Null: rc = sqlite3_bind_null(s, i + 1); break;
      case SqlValue::Type::Integer: rc = sqlite3_bind_int64(s, i + 1, v.toInt()); break;
      case SqlValue::Type::Real: rc = sqlite3_bind_double(s, i + 1, v.toDouble()); break;
      case SqlValue::Type::Text:
        rc = sqlite3_bind_text64(s, i + 1, v.rawBytes().data(), v.rawBytes().size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      case SqlValue::Type::Blob:
        rc = sqlite3_bind_blob64(s, i + 1, v.rawBytes().data(), v.rawBytes().size(),
                                 SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

SqlValue columnValue(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: return SqlValue(static_cast<long long>(sqlite3_column_int64(s, i)));
    case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(s, i));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      return SqlValue(std::string(p ? p : "", sqlite3_column_bytes(s, i)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
      return SqlValue::blob(std::string(p ? p : "", sqlite3_column_bytes(s, i)));
    }
    default: return SqlValue();
  }
}

}  // namespace

void Db::fail(int code, std::string message) {
  lastErrorCode_ = code;
  lastError_ = std::move(message);
  failed_ = true;
  if (doom_) *doom_ = true;
}

bool Db::forEach(std::string_view sql, const SqlValues& values,
                 const std::function<bool(const DbRow&)>& row) {
  if (!db_) {
    fail(SQLITE_MISUSE, "database is closed");
    return false;
  }
  Stmt st;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st.s, &tail);
  if (rc != SQLITE_OK) {
    fail(rc, sqlite3_errmsg(db_));
    return false;
  }
  if (!st.s) {  // only white space or a comment
    fail(SQLITE_MISUSE, "empty statement");
    return false;
  }
  // Only one statement runs here: anything but semicolons, blanks and
  // comments after it would be skipped silently, so the call is refused.
  const char* end = sql.data() + sql.size();
  while (tail && tail < end) {
    Stmt rest;
    const char* next = nullptr;
    rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &rest.s, &next);
    if (rc != SQLITE_OK || rest.s || !next || next <= tail) {
      fail(rc != SQLITE_OK ? rc : SQLITE_MISUSE,
           "more than one statement (executeScript runs several)");
      return false;
    }
    tail = next;
  }
  rc = bindAll(st.s, values);
  if (rc != SQLITE_OK) {
    fail(rc, rc == SQLITE_RANGE ? "wrong number of bound values" : sqlite3_errmsg(db_));
    return false;
  }
  std::shared_ptr<std::vector<std::string>> columns;
  while (true) {
    rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      fail(rc, sqlite3_errmsg(db_));
      return false;
    }
    if (!row) continue;
    int n = sqlite3_column_count(st.s);
    if (!columns) {
      columns = std::make_shared<std::vector<std::string>>();
      for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st.s, i);
        columns->push_back(name ? name : "");
      }
    }
    std::vector<SqlValue> vals;
    vals.reserve(n);
    for (int i = 0; i < n; ++i) vals.push_back(columnValue(st.s, i));
    if (!row(DbRow(columns, std::move(vals)))) break;
  }
  lastErrorCode_ = 0;
  return true;
}

bool Db::execute(std::string_view sql, const SqlValues& values) {
  return forEach(sql, values, nullptr);
}

bool Db::executeScript(std::string_view sql) {
  if (!db_) {
    fail(SQLITE_MISUSE, "database is closed");
    return false;
  }
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    fail(rc, err ? err : sqlite3_errmsg(db_));
    sqlite3_free(err);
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
  forEach(sql, values, [&](const DbRow& r) {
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

long long Db::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Db::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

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

std::shared_ptr<DatabaseQueue> DatabaseQueue::open(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no database path";
    return nullptr;
  }
  if (path != ":memory:") {
    std::string dir = fs::parentDir(path);
    if (!dir.empty() && !fs::isDirectory(dir)) fs::makeDir(dir, true);
  }
  std::string key = canonicalPath(path);
  std::lock_guard lock(gRegistryMutex);
  if (key != ":memory:") {
    auto it = registry().find(key);
    if (it != registry().end())
      if (auto alive = it->second.lock()) return alive;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return nullptr;
  }
  // Another process (or a stray second handle) may hold the file briefly.
  sqlite3_busy_timeout(db, 5000);
  std::shared_ptr<DatabaseQueue> queue(new DatabaseQueue(key, db));
  if (key != ":memory:") registry()[key] = queue;
  return queue;
}

DatabaseQueue::DatabaseQueue(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

DatabaseQueue::~DatabaseQueue() {
  if (db_) sqlite3_close_v2(db_);
  std::lock_guard lock(gRegistryMutex);
  auto it = registry().find(path_);
  if (it != registry().end() && it->second.expired()) registry().erase(it);
}

void DatabaseQueue::close() {
  std::lock_guard lock(mutex_);
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void DatabaseQueue::inDatabase(const std::function<void(Db&)>& work) {
  std::lock_guard lock(mutex_);
  Db db(db_, transactionDepth_ > 0 ? &transactionFailed_ : nullptr);
  work(db);
}

bool DatabaseQueue::inTransaction(const std::function<bool(Db&)>& work) {
  std::lock_guard lock(mutex_);
  const bool nested = transactionDepth_ > 0;
  if (!nested) transactionFailed_ = false;
  // A failure anywhere inside (nested blocks included) dooms the whole
  // transaction, so a caller never commits half of its work.
  Db db(db_, nested ? &transactionFailed_ : nullptr);
  const std::string savepoint = "nimbra_sp_" + std::to_string(transactionDepth_);
  if (!db.execute(nested ? "SAVEPOINT " + savepoint : std::string("BEGIN EXCLUSIVE"))) return false;
  db.doom_ = &transactionFailed_;
  ++transactionDepth_;

  auto rollback = [&] {
    Db undo(db_, nullptr);
    if (nested) {
      undo.execute("ROLLBACK TO " + savepoint);
      undo.execute("RELEASE " + savepoint);
    } else {
      undo.execute("ROLLBACK");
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
  if (!keep || transactionFailed_) {
    rollback();
    return false;
  }
  Db finish(db_, nullptr);
  if (!finish.execute(nested ? "RELEASE " + savepoint : std::string("COMMIT"))) {
    rollback();
    return false;
  }
  return true;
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
