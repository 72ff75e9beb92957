#pragma once
// SQLite access: one connection per database file, work serialised from any
// thread, transactions that roll back on any failed statement. Values are
// always bound, never pasted into SQL text.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Bytes.h"

struct sqlite3;

namespace platform {

// A value bound to a statement or read from a row.
class SqlValue {
 public:
  enum class Type { Null, Integer, Real, Text, Blob };

  SqlValue() = default;  // NULL
  SqlValue(std::nullptr_t) {}
  SqlValue(int v) : type_(Type::Integer), int_(v) {}
  SqlValue(long v) : type_(Type::Integer), int_(v) {}
  SqlValue(long long v) : type_(Type::Integer), int_(v) {}
  SqlValue(unsigned v) : type_(Type::Integer), int_(v) {}
  SqlValue(bool v) : type_(Type::Integer), int_(v ? 1 : 0) {}
  SqlValue(double v) : type_(Type::Real), real_(v) {}
  SqlValue(const char* v) : type_(v ? Type::Text : Type::Null), text_(v ? v : "") {}
  SqlValue(std::string v) : type_(Type::Text), text_(std::move(v)) {}
  SqlValue(std::string_view v) : type_(Type::Text), text_(v) {}
  SqlValue(const Bytes& v) : type_(Type::Blob), text_(v.begin(), v.end()) {}
  // Unset binds NULL.
  SqlValue(const std::optional<std::string>& v)
      : type_(v ? Type::Text : Type::Null), text_(v.value_or("")) {}
  static SqlValue blob(std::string bytes);

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  // Conversions as SQLite makes them (text "12" reads as 12, NULL as 0/"").
  long long toInt() const;
  double toDouble() const;
  std::string toText() const;
  const std::string& rawBytes() const { return text_; }  // text or blob bytes

 private:
  Type type_ = Type::Null;
  long long int_ = 0;
  double real_ = 0;
  std::string text_;
};

using SqlValues = std::vector<SqlValue>;

// One result row, readable by column name (exact, then any case) or index.
class DbRow {
 public:
  DbRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<SqlValue> values);

  size_t columnCount() const { return values_.size(); }
  const std::vector<std::string>& columns() const { return *columns_; }
  bool hasColumn(std::string_view name) const;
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
  bool isNull(std::string_view column) const;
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
  bool empty() const { return rows.empty(); }
  size_t size() const { return rows.size(); }
  const DbRow& operator[](size_t i) const { return rows[i]; }
  auto begin() const { return rows.begin(); }
  auto end() const { return rows.end(); }
};

// The connection as seen inside inDatabase / inTransaction. Only valid
// inside the block that received it.
class Db {
 public:
  // Runs one statement with bound values. False on any error (the error is
  // kept in lastError(); inside a transaction it also dooms the transaction).
  bool execute(std::string_view sql, const SqlValues& values = {});
  bool execute(std::string_view sql, std::initializer_list<SqlValue> values) {
    return execute(sql, SqlValues(values));
  }
  // Runs several ";"-separated statements without values (schema set-up).
  bool executeScript(std::string_view sql);
  QueryResult query(std::string_view sql, const SqlValues& values = {});
  QueryResult query(std::string_view sql, std::initializer_list<SqlValue> values) {
    return query(sql, SqlValues(values));
  }
  // Calls `row` for each result row without keeping them; `row` returns
  // false to stop. False on error.
  bool forEach(std::string_view sql, const SqlValues& values,
               const std::function<bool(const DbRow&)>& row);
  // First column of the first row, if any.
  std::optional<SqlValue> scalar(std::string_view sql, const SqlValues& values = {});

  bool tableExists(std::string_view table);
  bool columnExists(std::string_view table, std::string_view column);

  long long lastInsertRowId() const;
  int changes() const;
  const std::string& lastError() const { return lastError_; }
  int lastErrorCode() const { return lastErrorCode_; }
  // True when a statement failed since the block began.
  bool hadError() const { return failed_; }
  sqlite3* handle() const { return db_; }

 private:
  friend class DatabaseQueue;
  Db(sqlite3* db, bool* doom) : db_(db), doom_(doom) {}
  void fail(int code, std::string message);
  sqlite3* db_;
  bool* doom_;  // the running transaction's failure flag, if any
  std::string lastError_;
  int lastErrorCode_ = 0;
  bool failed_ = false;
};

class DatabaseQueue {
 public:
  // The one queue of the database file at `path` (created with its folder
  // when missing). Every caller asking for the same file while a queue is
  // alive gets that queue. nullptr when the file cannot be opened.
  static std::shared_ptr<DatabaseQueue> open(const std::string& path,
                                              std::string* error = nullptr);
  ~DatabaseQueue();
  DatabaseQueue(const DatabaseQueue&) = delete;
  DatabaseQueue& operator=(const DatabaseQueue&) = delete;

  const std::string& path() const { return path_; }

  // Runs `work` with the connection; callers on other threads wait their
  // turn. Nesting on the same thread is allowed.
  void inDatabase(const std::function<void(Db&)>& work);
  // Runs `work` inside BEGIN EXCLUSIVE ... COMMIT. It is rolled back when
  // `work` returns false, when any statement in it failed, or when it
  // throws (the exception then goes on). Returns true only when committed.
  // Nested inside another transaction it becomes a savepoint.
  bool inTransaction(const std::function<bool(Db&)>& work);

  // Closes the connection now; later calls fail their statements.
  void close();

 private:
  explicit DatabaseQueue(std::string path, sqlite3* db);
  std::string path_;
  sqlite3* db_;
  std::recursive_mutex mutex_;
  int transactionDepth_ = 0;
  bool transactionFailed_ = false;
};

// "name" with inner quotes doubled, safe to paste as a table or column name.
std::string quoteIdentifier(std::string_view name);

}  // namespace platform
