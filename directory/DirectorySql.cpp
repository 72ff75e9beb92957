/*
 * Gives the directory's queries their database, their test for chosen people, and the shared steps
 * for binding values and reading rows. Database and selection are looked up in the service
 * registry, where plain functions are registered wrapped in small adapters. A query passes its SQL
 * and values to readRows, which fetches the current database, binds, and hands each row to the
 * caller's callback inside a reader. Transliterated names sit in one process-wide cache behind a
 * mutex.
 */
#include "directory/DirectorySql.h"

#include <mutex>
#include <unordered_map>

#include "core/Registry.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace nimbra {

namespace {

class FunctionDatabaseSource final : public DirectoryDatabaseSource {
 public:
  explicit FunctionDatabaseSource(QuelorDBUtils::DatabaseProvider provider)
      : provider_(std::move(provider)) {}
  DirectoryDatabase directoryDatabase() override { return provider_(); }

 private:
  QuelorDBUtils::DatabaseProvider provider_;
};

class FunctionSelection final : public PersonSelection {
 public:
  explicit FunctionSelection(QuelorDBUtils::SelectionCheck check) : check_(std::move(check)) {}
  bool isSelected(const std::string& personId) override { return check_(personId); }

 private:
  QuelorDBUtils::SelectionCheck check_;
};

}  // namespace

void QuelorDBUtils::setDatabaseProvider(DatabaseProvider provider) {
  // An empty function registers null instead of an adapter, whose call would throw
  // std::bad_function_call.
  services::Registry::set<DirectoryDatabaseSource>(
      provider ? std::make_shared<FunctionDatabaseSource>(std::move(provider)) : nullptr);
}

void QuelorDBUtils::setSelectionCheck(SelectionCheck check) {
  services::Registry::set<PersonSelection>(
      check ? std::make_shared<FunctionSelection>(std::move(check)) : nullptr);
}

std::string QuelorDBUtils::contactsSqlitePath() { return directory_detail::currentDatabase().path; }

namespace directory_detail {

DirectoryDatabase currentDatabase() {
  auto source = services::Registry::get<DirectoryDatabaseSource>();
  return source ? source->directoryDatabase() : DirectoryDatabase{};
}

QuelorDBUtils::SelectionCheck selectionCheck() {
  // The lambda shares ownership of the selection found now, so a check held through a long read
  // keeps its target even if another is registered meanwhile.
  if (auto selection = services::Registry::get<PersonSelection>())
    return [selection](const std::string& personId) { return selection->isSelected(personId); };
  return [](const std::string&) { return false; };
}

platform::Result<void> bindReply(platform::Statement& statement, int index, const platform::Value* value) {
  if (!value) return statement.bindNull(index);
  switch (value->type()) {
    case platform::Value::value_t::string:
      // The string inside `value` is bound without a copy, so it must stay alive and unchanged
      // until the statement has run.
      return statement.bindTextNoCopy(index, value->get_ref<const std::string&>());
    case platform::Value::value_t::number_integer:
      return statement.bindInt64(index, value->get<int64_t>());
    case platform::Value::value_t::number_unsigned: {
      const uint64_t u = value->get<uint64_t>();
      // 9223372036854775807 still binds as an integer; one more would turn negative in the cast,
      // so it goes as text.
      if (u <= static_cast<uint64_t>(INT64_MAX)) return statement.bindInt64(index, static_cast<int64_t>(u));
      // Too large for an integer column: keep every digit as text.
      return statement.bindText(index, std::to_string(u));
    }
    case platform::Value::value_t::number_float:
      return statement.bindDouble(index, value->get<double>());
    case platform::Value::value_t::boolean:
      return statement.bindInt64(index, value->get<bool>() ? 1 : 0);
    // JSON null, arrays and objects all end here as NULL.
    default:
      return statement.bindNull(index);
  }
}

// True with no rows means nothing matched. A read can fail after some rows reached `row`, so
// callers drop what they gathered when this returns false.
bool readRows(std::string_view sql, const platform::SqlValues& values,
              const std::function<void(const platform::Statement&)>& row) {
  const auto database = currentDatabase();
  if (!database.queue) return false;
  bool ok = false;
  database.queue->inReader([&](platform::Db& db) {
    auto statement = db.prepare(sql);
    if (!statement || !statement->bindAll(values)) return;
    ok = statement->each([&](const platform::Statement& s) { row(s); }).ok();
  });
  return ok;
}

namespace {
struct LatinNames {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> names;
};
// Never destroyed, so threads still running at process exit can use it.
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
  // Converted outside the lock so other names aren't held up; if two threads convert the same
  // name, emplace keeps the first entry.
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

// Works only with ESCAPE '\' in the statement: "5%_a" becomes "5\%\_a".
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
