#include "directory/DirectorySql.h"

#include <mutex>
#include <unordered_map>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace nimbra {

namespace {

struct Environment {
  std::mutex mutex;
  QuelorDBUtils::DatabaseProvider provider;
  QuelorDBUtils::SelectionCheck selection;
};

Environment& environment() {
  static Environment* env = [] {
    auto* e = new Environment;
    platform::registerResetHook([e] {
      std::lock_guard lock(e->mutex);
      e->provider = nullptr;
      e->selection = nullptr;
    });
    return e;
  }();
  return *env;
}

}  // namespace

void QuelorDBUtils::setDatabaseProvider(DatabaseProvider provider) {
  auto& env = environment();
  std::lock_guard lock(env.mutex);
  env.provider = std::move(provider);
}

void QuelorDBUtils::setSelectionCheck(SelectionCheck check) {
  auto& env = environment();
  std::lock_guard lock(env.mutex);
  env.selection = std::move(check);
}

std::string QuelorDBUtils::contactsSqlitePath() { return directory_detail::currentDatabase().path; }

namespace directory_detail {

DirectoryDatabase currentDatabase() {
  auto& env = environment();
  QuelorDBUtils::DatabaseProvider provider;
  {
    std::lock_guard lock(env.mutex);
    provider = env.provider;
  }
  return provider ? provider() : DirectoryDatabase{};
}

QuelorDBUtils::SelectionCheck selectionCheck() {
  auto& env = environment();
  std::lock_guard lock(env.mutex);
  if (env.selection) return env.selection;
  return [](const std::string&) { return false; };
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (!db) return;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

bool Statement::bind(int index, const platform::SqlValue& value) {
  if (!stmt_) return false;
  using T = platform::SqlValue::Type;
  switch (value.type()) {
    case T::Null: return sqlite3_bind_null(stmt_, index) == SQLITE_OK;
    case T::Integer: return sqlite3_bind_int64(stmt_, index, value.toInt()) == SQLITE_OK;
    case T::Real: return sqlite3_bind_double(stmt_, index, value.toDouble()) == SQLITE_OK;
    case T::Text:
      return sqlite3_bind_text64(stmt_, index, value.rawBytes().data(), value.rawBytes().size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    case T::Blob:
      return sqlite3_bind_blob64(stmt_, index, value.rawBytes().data(), value.rawBytes().size(),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
  }
  return false;
}

bool Statement::bindAll(const platform::SqlValues& values) {
  for (size_t i = 0; i < values.size(); ++i)
    if (!bind(static_cast<int>(i + 1), values[i])) return false;
  return true;
}

bool Statement::bindReply(int index, const platform::Value* value) {
  if (!stmt_) return false;
  int rc;
  if (!value) {
    rc = sqlite3_bind_null(stmt_, index);
  } else {
    switch (value->type()) {
      case platform::Value::value_t::string: {
        const auto& s = value->get_ref<const std::string&>();
        rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
      case platform::Value::value_t::number_integer:
        rc = sqlite3_bind_int64(stmt_, index, value->get<int64_t>());
        break;
      case platform::Value::value_t::number_unsigned: {
        uint64_t u = value->get<uint64_t>();
        if (u <= static_cast<uint64_t>(INT64_MAX)) {
          rc = sqlite3_bind_int64(stmt_, index, static_cast<int64_t>(u));
        } else {
          // Too large for an integer column: keep every digit as text.
          std::string text = std::to_string(u);
          rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        break;
      }
      case platform::Value::value_t::number_float:
        rc = sqlite3_bind_double(stmt_, index, value->get<double>());
        break;
      case platform::Value::value_t::boolean:
        rc = sqlite3_bind_int(stmt_, index, value->get<bool>() ? 1 : 0);
        break;
      default:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    }
  }
  return rc == SQLITE_OK;
}

bool Statement::bindText(int index, std::string_view text) {
  if (!stmt_) return false;
  return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
         SQLITE_OK;
}

bool Statement::run() {
  if (!stmt_) return false;
  int rc = sqlite3_step(stmt_);
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

bool Statement::each(const std::function<bool(sqlite3_stmt*)>& row) {
  if (!stmt_) return false;
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW)
    if (!row(stmt_)) {
      rc = SQLITE_DONE;
      break;
    }
  sqlite3_reset(stmt_);
  return rc == SQLITE_DONE;
}

std::optional<std::string> columnText(sqlite3_stmt* s, int column) {
  if (column < 0 || sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

int columnIndex(sqlite3_stmt* s, std::string_view name) {
  const int n = sqlite3_column_count(s);
  for (int i = 0; i < n; ++i)
    if (name == sqlite3_column_name(s, i)) return i;
  for (int i = 0; i < n; ++i)
    if (sqlite3_stricmp(std::string(name).c_str(), sqlite3_column_name(s, i)) == 0) return i;
  return -1;
}

OwnConnection::OwnConnection() {
  const std::string path = currentDatabase().path;
  if (path.empty() || !platform::fs::exists(path)) return;
  // Read-write without create: a missing file is not made here, and a
  // journal left by a write can still be rolled back.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  // A write of the directory holds the file for a moment; wait for it, but
  // not for ever.
  sqlite3_busy_timeout(db_, 10000);
}

OwnConnection::~OwnConnection() {
  if (db_) sqlite3_close_v2(db_);
}

namespace {
struct LatinNames {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> names;
};
LatinNames& latinNames() {
  static LatinNames* cache = new LatinNames;
  return *cache;
}
// About 100 bytes a name: a directory of a few hundred thousand people.
constexpr size_t kMaxLatinNames = 400000;
}  // namespace

std::string latinName(const std::string& name) {
  auto& cache = latinNames();
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.names.find(name);
    if (it != cache.names.end()) return it->second;
  }
  std::string latin = platform::transliterateToLatin(name);
  std::lock_guard lock(cache.mutex);
  if (cache.names.size() >= kMaxLatinNames) cache.names.clear();
  cache.names.emplace(name, latin);
  return latin;
}

void forgetLatinNames() {
  auto& cache = latinNames();
  std::lock_guard lock(cache.mutex);
  cache.names.clear();
}

std::string escapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace directory_detail
}  // namespace nimbra
