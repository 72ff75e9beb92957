#pragma once
// SQLite, opened the first time a database is.
//
// Linked into the program, libsqlite3 is mapped and relocated by the loader
// before main() on every start (some 1,600 symbol bindings of its own),
// though a start shows its login screen without opening a database. Opened
// on first use instead, with its functions looked up once into this table.
//
// NIMBRA_SQLITE_LIBRARY names the file to open in place of the system's
// libsqlite3.so.0 (a packaging that ships its own). When it cannot be
// opened, sqliteLibrary() says why, and every database open fails with
// that reason.
//
// Only for platform/db.
#include <sqlite3.h>

#include "platform/base/Result.h"

namespace platform::db_detail {

struct SqliteApi {
  decltype(&::sqlite3_open_v2) open_v2;
  decltype(&::sqlite3_close) close;
  decltype(&::sqlite3_close_v2) close_v2;
  decltype(&::sqlite3_errmsg) errmsg;
  decltype(&::sqlite3_errstr) errstr;
  decltype(&::sqlite3_busy_timeout) busy_timeout;
  decltype(&::sqlite3_exec) exec;
  decltype(&::sqlite3_free) free;
  decltype(&::sqlite3_last_insert_rowid) last_insert_rowid;
  decltype(&::sqlite3_changes) changes;
  decltype(&::sqlite3_prepare_v2) prepare_v2;
  decltype(&::sqlite3_finalize) finalize;
  decltype(&::sqlite3_db_handle) db_handle;
  decltype(&::sqlite3_step) step;
  decltype(&::sqlite3_reset) reset;
  decltype(&::sqlite3_clear_bindings) clear_bindings;
  decltype(&::sqlite3_bind_parameter_count) bind_parameter_count;
  decltype(&::sqlite3_bind_null) bind_null;
  decltype(&::sqlite3_bind_int64) bind_int64;
  decltype(&::sqlite3_bind_double) bind_double;
  decltype(&::sqlite3_bind_text64) bind_text64;
  decltype(&::sqlite3_bind_blob64) bind_blob64;
  decltype(&::sqlite3_column_count) column_count;
  decltype(&::sqlite3_column_name) column_name;
  decltype(&::sqlite3_column_type) column_type;
  decltype(&::sqlite3_column_int64) column_int64;
  decltype(&::sqlite3_column_double) column_double;
  decltype(&::sqlite3_column_blob) column_blob;
  decltype(&::sqlite3_column_text) column_text;
  decltype(&::sqlite3_column_bytes) column_bytes;
};

// The library, opened on the first call, from any thread; the same answer
// every later time.
const Result<const SqliteApi*>& sqliteLibrary();

// The table, for code that runs only once sqliteLibrary() succeeded (a
// database handle exists).
inline const SqliteApi& sqlite() { return **sqliteLibrary(); }

}  // namespace platform::db_detail
