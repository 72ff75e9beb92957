#pragma once
// Internal helpers of the directory store: the active database, prepared
// statements on a raw connection, binding reply values, and the connection
// that queries open of their own.
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/QuelorDBUtils.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::directory_detail {

// The database of the active server (empty fields when none is wired).
DirectoryDatabase currentDatabase();
// The selection check as it stands (always callable), to ask once per query
// rather than once per row.
QuelorDBUtils::SelectionCheck selectionCheck();

// A prepared statement that finalises itself. Values are only ever bound.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  // Binds a value of the platform's SQL values (index from 1).
  bool bind(int index, const platform::SqlValue& value);
  bool bindAll(const platform::SqlValues& values);
  // Binds a value of a server reply as it came: texts as text, numbers as
  // numbers, booleans as 0/1; null, a missing member, lists and objects bind
  // NULL. The reply must outlive the step (texts are not copied).
  bool bindReply(int index, const platform::Value* value);
  bool bindText(int index, std::string_view text);  // copied
  // One step of a statement without result rows, then reset for reuse.
  bool run();
  // Steps through the rows; `row` returns false to stop. False on error.
  bool each(const std::function<bool(sqlite3_stmt*)>& row);

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Text of a column, nullopt for NULL (numbers come back as their text).
std::optional<std::string> columnText(sqlite3_stmt* s, int column);
// Index of a result column by name (any case), -1 when missing.
int columnIndex(sqlite3_stmt* s, std::string_view name);

// A connection of the query's own on the directory file: never creates the
// file, waits (with a time-out) while a write holds the database.
class OwnConnection {
 public:
  OwnConnection();
  ~OwnConnection();
  OwnConnection(const OwnConnection&) = delete;
  OwnConnection& operator=(const OwnConnection&) = delete;
  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  sqlite3* db_ = nullptr;
};

// The transliteration of a name into Latin letters (convertedPyName),
// remembered across calls: it is the costly part of every person list, and
// the same names come back at every rebuild. Safe from any thread.
std::string latinName(const std::string& name);
// Forgets the remembered names (for measurements from a cold start).
void forgetLatinNames();

// "a\%b": "%", "_" and the escape character itself made literal for LIKE ...
// ESCAPE '\'.
std::string escapeLike(std::string_view text);

}  // namespace nimbra::directory_detail
