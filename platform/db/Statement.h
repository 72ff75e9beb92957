#pragma once
// Values bound to SQL and the one prepared-statement type of the platform.
//
// A Statement is prepared once inside a database block (Db::prepare), bound
// and stepped as often as needed, and finalised when it goes. It never
// outlives the block that prepared it: the block holds the connection's
// lock, and a statement used after it would run on a connection another
// thread may be using.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"

struct sqlite3_stmt;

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
  [[nodiscard]] bool isNull() const { return type_ == Type::Null; }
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

class Db;

// What one step of a statement gave.
enum class Step { Row, Done };

// A prepared statement on the connection of one database block.
//
// Parameters are numbered from 1 as in the SQL text; columns from 0. A
// failure (bind, step) is returned as a storage error and, inside a
// transaction, dooms the transaction as a failed Db::execute does.
//
// Column reads refer to the row of the last step that gave Step::Row; with no
// such row, or a column index or name that does not exist, they read as NULL.
class Statement {
 public:
  Statement() = default;  // prepares nothing; every call fails
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  [[nodiscard]] bool ok() const { return stmt_ != nullptr; }
  int parameterCount() const;

  // ---- binding ------------------------------------------------------------
  // Text and blob bytes are copied unless the name says otherwise.
  [[nodiscard]] Result<void> bind(int index, const SqlValue& value);
  [[nodiscard]] Result<void> bindNull(int index);
  [[nodiscard]] Result<void> bindInt64(int index, std::int64_t value);
  [[nodiscard]] Result<void> bindDouble(int index, double value);
  [[nodiscard]] Result<void> bindText(int index, std::string_view text);
  [[nodiscard]] Result<void> bindBlob(int index, std::string_view bytes);
  // Not copied: the text must stay unchanged until the statement is reset
  // (run() and each() reset it). For loops that bind many rows.
  [[nodiscard]] Result<void> bindTextNoCopy(int index, std::string_view text);
  // Binds every parameter in order; refused unless the count matches, so a
  // forgotten value never binds NULL silently.
  [[nodiscard]] Result<void> bindAll(const SqlValues& values);

  // ---- running ------------------------------------------------------------
  // The next row, or Done; after Done the statement is back at its start
  // with its values still bound, to be bound anew or run again.
  [[nodiscard]] Result<Step> step();
  // Back to the start with every parameter NULL again, ready to be bound and
  // run anew. A statement left in the middle of its rows keeps the database
  // snapshot it reads from until it is reset.
  void reset();
  // Steps to the end (rows, if any, are passed over), then resets.
  [[nodiscard]] Result<void> run();
  // Steps through the rows, calling `row(*this)` for each; a row callback
  // returning bool stops the walk with false. Resets when the walk ends.
  template <typename RowFn>
  [[nodiscard]] Result<void> each(RowFn&& row);

  // ---- columns of the current row -----------------------------------------
  int columnCount() const;
  std::string_view columnName(int column) const;
  // Index of a column by name (exact, then any case); -1 when there is none.
  int columnIndex(std::string_view name) const;

  SqlValue::Type type(int column) const;
  [[nodiscard]] bool isNull(int column) const;
  std::int64_t int64(int column) const;  // NULL reads 0
  double dbl(int column) const;          // NULL reads 0
  std::string string(int column) const;  // NULL reads ""
  std::optional<std::string> text(int column) const;  // NULL reads unset
  Bytes blob(int column) const;
  // The raw bytes of a text or blob column without a copy; valid until the
  // next step or reset.
  std::string_view textView(int column) const;
  SqlValue value(int column) const;

  SqlValue::Type type(std::string_view column) const { return type(columnIndex(column)); }
  [[nodiscard]] bool isNull(std::string_view column) const { return isNull(columnIndex(column)); }
  std::int64_t int64(std::string_view column) const { return int64(columnIndex(column)); }
  double dbl(std::string_view column) const { return dbl(columnIndex(column)); }
  std::string string(std::string_view column) const { return string(columnIndex(column)); }
  std::optional<std::string> text(std::string_view column) const { return text(columnIndex(column)); }
  Bytes blob(std::string_view column) const { return blob(columnIndex(column)); }
  std::string_view textView(std::string_view column) const { return textView(columnIndex(column)); }
  SqlValue value(std::string_view column) const { return value(columnIndex(column)); }
  // Plain strings pick the by-name reads, not the pointer-to-int ones.
  SqlValue::Type type(const char* column) const { return type(std::string_view(column)); }
  [[nodiscard]] bool isNull(const char* column) const { return isNull(std::string_view(column)); }
  std::int64_t int64(const char* column) const { return int64(std::string_view(column)); }
  double dbl(const char* column) const { return dbl(std::string_view(column)); }
  std::string string(const char* column) const { return string(std::string_view(column)); }
  std::optional<std::string> text(const char* column) const { return text(std::string_view(column)); }
  Bytes blob(const char* column) const { return blob(std::string_view(column)); }
  std::string_view textView(const char* column) const { return textView(std::string_view(column)); }
  SqlValue value(const char* column) const { return value(std::string_view(column)); }

 private:
  friend class Db;
  Statement(Db* db, sqlite3_stmt* stmt);
  Result<void> checkBind(int rc);
  Error failure(int rc, std::string message);
  Error notPrepared();
  bool hasColumn(int column) const { return hasRow_ && column >= 0 && column < columns_; }
  void release();

  Db* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int columns_ = 0;
  bool hasRow_ = false;
};

template <typename RowFn>
Result<void> Statement::each(RowFn&& row) {
  while (true) {
    Result<Step> stepped = step();
    if (!stepped) {
      reset();
      return stepped.error();
    }
    if (*stepped == Step::Done) break;
    if constexpr (std::is_convertible_v<std::invoke_result_t<RowFn&, Statement&>, bool>) {
      if (!row(*this)) break;
    } else {
      row(*this);
    }
  }
  reset();
  return success();
}

}  // namespace platform
