/*
 * Drives one SQLite prepared statement: values go in through the bind calls, step() or run()
 * executes it, and the column reads take the current row out. Binding has to come before the first
 * step or after a reset, because SQLite refuses to bind a statement in the middle of a run.
 * hasRow_ guards the column reads, so a read without a current row gives NULL's value instead of
 * reaching SQLite. Errors pass through failure(), which records them on the Db before returning
 * them. Each handle is counted in the Db's liveStatements_ from construction until release().
 */
#include "platform/db/Statement.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "platform/db/DatabaseQueue.h"
#include "platform/db/SqliteLibrary.h"

namespace platform {

using db_detail::sqlite;

// ---------------------------------------------------------------- SqlValue

SqlValue SqlValue::blob(std::string bytes) {
  // Text and blobs share text_, and type_ alone tells them apart, so the bytes may hold NULs and
  // still come back whole from rawBytes().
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
      // "12abc" gives 12 and "abc" gives 0. Leading white space is skipped, a number too large is
      // held at the limit of long long, and bytes after an embedded NUL are not looked at.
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
      // strtod leaves end at the start when it found no number; "1.5kg" gives 1.5 and "kg" gives
      // 0.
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
      // Fifteen significant digits hide the binary rounding of a double: 0.1 prints as 0.1, where
      // seventeen digits would show 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.15g", real_);
      return buf;
    }
    case Type::Text:
    case Type::Blob: return text_;
  }
  return "";
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Db* db, sqlite3_stmt* stmt)
    : db_(db), stmt_(stmt), columns_(sqlite().column_count(stmt)) {
  // Balanced by the count down in release(), which happens just for a non-null handle, so stmt
  // must not be null here.
  ++db_->liveStatements_;
}

Statement::~Statement() { release(); }

// The handle changes owner and the live count stays as it was: the source is left with a null
// stmt_, so its destructor neither finalises nor counts down.
Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      columns_(std::exchange(other.columns_, 0)),
      hasRow_(std::exchange(other.hasRow_, false)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is finalised before its pointers are overwritten, or its handle
    // would leak and stay counted.
    release();
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    columns_ = std::exchange(other.columns_, 0);
    hasRow_ = std::exchange(other.hasRow_, false);
  }
  return *this;
}

// May be called repeatedly, since the first call nulls stmt_. db_ is cleared after the count has
// gone down, as the count lives in the Db. The result of finalize is ignored because it repeats
// the error of the last step.
void Statement::release() {
  if (stmt_) {
    sqlite().finalize(stmt_);
    --db_->liveStatements_;
  }
  stmt_ = nullptr;
  db_ = nullptr;
  columns_ = 0;
  hasRow_ = false;
}

Error Statement::failure(int rc, std::string message) {
  // A default-constructed or moved-from statement has no Db to mark as failed, so its error is
  // built here and rc is dropped.
  if (db_) {
    db_->fail(rc, std::move(message));
    return db_->storageError();
  }
  return Error(Error::Code::Storage, std::move(message));
}

Error Statement::notPrepared() { return failure(SQLITE_MISUSE, "statement not prepared"); }

// Turns the code of a bind call into a Result. The connection's message is read at once, since the
// next SQLite call on that connection may replace it.
Result<void> Statement::checkBind(int rc) {
  if (rc == SQLITE_OK) return success();
  if (rc == SQLITE_RANGE) return failure(rc, "no parameter with that index");
  return failure(rc, sqlite().errmsg(sqlite().db_handle(stmt_)));
}

// SQLite reports the highest parameter number, not how many are written: SQL with just ?3 in it
// counts as 3, and bindAll() then expects three values.
int Statement::parameterCount() const { return stmt_ ? sqlite().bind_parameter_count(stmt_) : 0; }

// Picks the typed bind from the value's own type, so the null check and error handling stay in
// those methods.
Result<void> Statement::bind(int index, const SqlValue& v) {
  switch (v.type()) {
    case SqlValue::Type::Null: return bindNull(index);
    case SqlValue::Type::Integer: return bindInt64(index, v.toInt());
    case SqlValue::Type::Real: return bindDouble(index, v.toDouble());
    case SqlValue::Type::Text: return bindText(index, v.rawBytes());
    case SqlValue::Type::Blob: return bindBlob(index, v.rawBytes());
  }
  return bindNull(index);
}

Result<void> Statement::bindNull(int index) {
  if (!stmt_) return notPrepared();
  return checkBind(sqlite().bind_null(stmt_, index));
}

Result<void> Statement::bindInt64(int index, std::int64_t value) {
  if (!stmt_) return notPrepared();
  return checkBind(sqlite().bind_int64(stmt_, index, value));
}

Result<void> Statement::bindDouble(int index, double value) {
  if (!stmt_) return notPrepared();
  return checkBind(sqlite().bind_double(stmt_, index, value));
}

Result<void> Statement::bindText(int index, std::string_view text) {
  if (!stmt_) return notPrepared();
  // SQLITE_TRANSIENT makes SQLite copy the bytes before it returns, so the view may go away right
  // after the call.
  return checkBind(sqlite().bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8));
}

Result<void> Statement::bindTextNoCopy(int index, std::string_view text) {
  if (!stmt_) return notPrepared();
  // An empty view may carry no address; SQLite would bind NULL for that.
  const char* data = text.data() ? text.data() : "";
  // SQLITE_STATIC makes SQLite keep the pointer itself; reset() drops it again when it clears the
  // bindings.
  return checkBind(sqlite().bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Result<void> Statement::bindBlob(int index, std::string_view bytes) {
  if (!stmt_) return notPrepared();
  // A zero-length blob, not NULL, even for an empty view without an address.
  const char* data = bytes.data() ? bytes.data() : "";
  return checkBind(sqlite().bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT));
}

Result<void> Statement::bindAll(const SqlValues& values) {
  if (!stmt_) return notPrepared();
  // Checked before the first bind, so a wrong count changes no parameter. If a later bind fails,
  // the values before it stay bound.
  if (parameterCount() != static_cast<int>(values.size()))
    return failure(SQLITE_RANGE, "wrong number of bound values");
  // values[0] goes to parameter 1, as SQLite numbers parameters from 1.
  for (size_t i = 0; i < values.size(); ++i)
    if (auto bound = bind(static_cast<int>(i + 1), values[i]); !bound) return bound;
  return success();
}

Result<Step> Statement::step() {
  // Cleared first, so after Done or a failure the column reads give NULL rather than touching a
  // row that is gone.
  hasRow_ = false;
  if (!stmt_) return notPrepared();
  const int rc = sqlite().step(stmt_);
  if (rc == SQLITE_ROW) {
    hasRow_ = true;
    return Step::Row;
  }
  if (rc == SQLITE_DONE) {
    // Ready at once to be bound and run again, and holding no snapshot of
    // the database while it waits.
    sqlite().reset(stmt_);
    return Step::Done;
  }
  // The statement is not reset on this path; the caller does that, as each() does, before binding
  // it again.
  return failure(rc, sqlite().errmsg(sqlite().db_handle(stmt_)));
}

void Statement::reset() {
  hasRow_ = false;
  if (!stmt_) return;
  // The step that failed has reported its error already; reset repeats it.
  sqlite().reset(stmt_);
  // SQLite's own reset keeps the bound values. Clearing them stops a value of the last run from
  // slipping into the next, and lets go of text bound without a copy.
  sqlite().clear_bindings(stmt_);
}

Result<void> Statement::run() {
  if (!stmt_) return notPrepared();
  // Statements run this way are mostly inserts bound row after row: one
  // reset, here, rather than one in step() and another after it.
  int rc;
  // hasRow_ is not set for the rows passed over here, as nobody reads them.
  while ((rc = sqlite().step(stmt_)) == SQLITE_ROW) {
  }
  std::optional<Error> failed;
  // The error is taken before reset(), while the connection's message still belongs to the failed
  // step.
  if (rc != SQLITE_DONE) failed = failure(rc, sqlite().errmsg(sqlite().db_handle(stmt_)));
  reset();
  if (failed) return *failed;
  return success();
}

int Statement::columnCount() const { return columns_; }

std::string_view Statement::columnName(int column) const {
  // Needs a prepared statement but no current row, so names can be looked up before the first
  // step.
  if (!stmt_ || column < 0 || column >= columns_) return {};
  const char* name = sqlite().column_name(stmt_, column);
  return name ? name : "";
}

// The exact pass runs over all columns first, so an exact match wins over an earlier one that
// differs in case. With columns ID and id, "id" gives 1 and "Id" gives 0. The -1 for no match is
// turned away by hasColumn(), so a read by an unknown name gives NULL.
int Statement::columnIndex(std::string_view name) const {
  for (int i = 0; i < columns_; ++i)
    if (columnName(i) == name) return i;
  for (int i = 0; i < columns_; ++i) {
    std::string_view c = columnName(i);
    if (c.size() == name.size() && strncasecmp(c.data(), name.data(), name.size()) == 0) return i;
  }
  return -1;
}

// Ask for the type before reading the value: SQLite may convert a column in place when it is read
// as another type, and its type is undefined after that.
SqlValue::Type Statement::type(int column) const {
  if (!hasColumn(column)) return SqlValue::Type::Null;
  switch (sqlite().column_type(stmt_, column)) {
    case SQLITE_INTEGER: return SqlValue::Type::Integer;
    case SQLITE_FLOAT: return SqlValue::Type::Real;
    case SQLITE_TEXT: return SqlValue::Type::Text;
    case SQLITE_BLOB: return SqlValue::Type::Blob;
    default: return SqlValue::Type::Null;
  }
}

bool Statement::isNull(int column) const { return type(column) == SqlValue::Type::Null; }

std::int64_t Statement::int64(int column) const {
  return hasColumn(column) ? sqlite().column_int64(stmt_, column) : 0;
}

double Statement::dbl(int column) const {
  return hasColumn(column) ? sqlite().column_double(stmt_, column) : 0;
}

std::string_view Statement::textView(int column) const {
  if (!hasColumn(column)) return {};
  // Blobs are read as they are; anything else as its text.
  const void* data = sqlite().column_type(stmt_, column) == SQLITE_BLOB
                         ? sqlite().column_blob(stmt_, column)
                         : static_cast<const void*>(sqlite().column_text(stmt_, column));
  // The size is asked for after the text, since reading a number as text converts it first: 42
  // becomes "42" with size 2.
  const int size = sqlite().column_bytes(stmt_, column);
  // SQLite gives a null pointer for NULL and also for a zero-length blob; both come out as an
  // empty view.
  if (!data) return {};
  return std::string_view(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string Statement::string(int column) const { return std::string(textView(column)); }

std::optional<std::string> Statement::text(int column) const {
  // Tested first because string() gives "" for NULL and for empty text alike.
  if (isNull(column)) return std::nullopt;
  return string(column);
}

Bytes Statement::blob(int column) const {
  std::string_view bytes = textView(column);
  return Bytes(bytes.begin(), bytes.end());
}

SqlValue Statement::value(int column) const {
  // The type is settled before the value is read, so a zero-length blob stays a blob although its
  // view is empty.
  switch (type(column)) {
    case SqlValue::Type::Null: return SqlValue();
    case SqlValue::Type::Integer: return SqlValue(static_cast<long long>(int64(column)));
    case SqlValue::Type::Real: return SqlValue(dbl(column));
    case SqlValue::Type::Text: return SqlValue(string(column));
    case SqlValue::Type::Blob: return SqlValue::blob(string(column));
  }
  return SqlValue();
}

}  // namespace platform
