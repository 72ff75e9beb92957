/*
 * Looks up SQLite's C functions by name at run time and keeps their addresses in one table for the
 * whole process. The first call picks the library file, opens it, binds the functions and checks
 * the result. What comes out, the table's address or an error, is stored once, so a failed load is
 * not tried again before the process restarts.
 */
#include "platform/db/SqliteLibrary.h"

#include <cstdlib>
#include <string>

#include "platform/base/OnDemandLibrary.h"

namespace platform::db_detail {

const Result<const SqliteApi*>& sqliteLibrary() {
  // A function-local static: C++ makes the first caller open it and the
  // others wait, whichever threads they are on. Never deleted: a worker
  // may still reach a database while the process exits.
  static const Result<const SqliteApi*>* const library = new Result<const SqliteApi*>([]() -> Result<const SqliteApi*> {
    // Read during the first call only, so setting it later changes nothing. Unset and empty both
    // select libsqlite3.so.0.
    const char* named = std::getenv("NIMBRA_SQLITE_LIBRARY");
    OnDemandLibrary file("keeping data in databases",
                         {named && *named ? std::string(named) : std::string("libsqlite3.so.0")});
    if (auto opened = file.open(); !opened) return opened.error();
    // Static because its address outlives this lambda.
    static SqliteApi api{};
    // The string must name the function whose type the field has in SqliteApi. A new function
    // needs a field there and a line here, before finish().
    file.bind(api.open_v2, "sqlite3_open_v2");
    file.bind(api.close, "sqlite3_close");
    file.bind(api.close_v2, "sqlite3_close_v2");
    file.bind(api.errmsg, "sqlite3_errmsg");
    file.bind(api.errstr, "sqlite3_errstr");
    file.bind(api.busy_timeout, "sqlite3_busy_timeout");
    file.bind(api.exec, "sqlite3_exec");
    file.bind(api.free, "sqlite3_free");
    file.bind(api.last_insert_rowid, "sqlite3_last_insert_rowid");
    file.bind(api.changes, "sqlite3_changes");
    file.bind(api.prepare_v2, "sqlite3_prepare_v2");
    file.bind(api.finalize, "sqlite3_finalize");
    file.bind(api.db_handle, "sqlite3_db_handle");
    file.bind(api.step, "sqlite3_step");
    file.bind(api.reset, "sqlite3_reset");
    file.bind(api.clear_bindings, "sqlite3_clear_bindings");
    file.bind(api.bind_parameter_count, "sqlite3_bind_parameter_count");
    file.bind(api.bind_null, "sqlite3_bind_null");
    file.bind(api.bind_int64, "sqlite3_bind_int64");
    file.bind(api.bind_double, "sqlite3_bind_double");
    file.bind(api.bind_text64, "sqlite3_bind_text64");
    file.bind(api.bind_blob64, "sqlite3_bind_blob64");
    file.bind(api.column_count, "sqlite3_column_count");
    file.bind(api.column_name, "sqlite3_column_name");
    file.bind(api.column_type, "sqlite3_column_type");
    file.bind(api.column_int64, "sqlite3_column_int64");
    file.bind(api.column_double, "sqlite3_column_double");
    file.bind(api.column_blob, "sqlite3_column_blob");
    file.bind(api.column_text, "sqlite3_column_text");
    file.bind(api.column_bytes, "sqlite3_column_bytes");
    // The bind calls above are not checked one by one; the table is handed out only once finish()
    // succeeds.
    if (auto bound = file.finish(); !bound) return bound.error();
    return &api;
  }());
  return *library;
}

}  // namespace platform::db_detail
