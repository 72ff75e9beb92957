// Entry function of the directory sync's readers: the change answer and the
// table downloads as the server sends them, stored into a real directory
// database in the sandbox.
#include <string>

#include "directory/DirectorySyncPlan.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

using platform::Value;

namespace {

constexpr const char* kServer = "fuzz_80";

std::shared_ptr<platform::DatabaseQueue> directoryQueue() {
  static const std::shared_ptr<platform::DatabaseQueue> queue = [] {
    const std::string folder = platform::fs::join(platform::fs::documentsDir(), "fuzz-directory");
    auto opened = platform::DatabaseQueue::open(platform::fs::join(folder, "directory.sqlite"));
    if (!opened) failCheck("the directory database opens", __FILE__, __LINE__);
    auto q = *opened;
    QuelorDBUtils::setDatabaseProvider([q] { return DirectoryDatabase{q, q->path(), kServer}; });
    NIMBRA_FUZZ_CHECK(QuelorDBUtils::createTable().ok());
    return q;
  }();
  return queue;
}

// What a table holds, in a form two states can be compared by, and its
// row count.
struct Snapshot {
  std::string rows;
  long long count = 0;
  std::string stamp;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const std::string& table) {
  Snapshot s;
  directoryQueue()->inDatabase([&](platform::Db& db) {
    const std::string quoted = platform::quoteIdentifier(table);
    auto all = db.query("SELECT * FROM " + quoted + " ORDER BY rowid");
    NIMBRA_FUZZ_CHECK(all.ok);
    for (const auto& row : all) {
      ++s.count;
      for (size_t i = 0; i < row.columnCount(); ++i) s.rows += (row.at(i).isNull() ? "\x02" : row.at(i).toText()) + "\x01";
      s.rows += "\n";
    }
    auto stamp = db.query("SELECT syncLastTime FROM SyncInfo WHERE syncType = ?", {table});
    for (const auto& row : stamp) s.stamp += row.at(0).isNull() ? "\x02" : row.at(0).toText();
  });
  return s;
}

using Write = platform::Result<QuelorDBUtils::TableWrite> (*)(const Value&);

struct Table {
  const char* name;
  Write write;
  bool keyed;  // rows without an integer "ID" are skipped, not stored
};

const Table kTables[] = {
    {"HrmResource", &QuelorDBUtils::insertDataToHrmResource, true},
    {"HrmDepartment", &QuelorDBUtils::insertDataToHrmDepartment, true},
    {"HrmSubCompany", &QuelorDBUtils::insertDataToHrmSubCompany, true},
    {"HrmGroup", &QuelorDBUtils::insertDataToHrmGroup, true},
    {"HrmGroupMember", &QuelorDBUtils::insertDataToHrmGroupMember, false},
    {"HrmCompany", &QuelorDBUtils::insertDataToHrmCompany, false},
    {"WorkFlow", &QuelorDBUtils::insertDataToWorkFlow, false},
};

// The rows of a reply as the writes read them; -1 when it is no object
// with a "data" list.
long long rowsOf(const Value& reply) {
  if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_array()) return -1;
  return static_cast<long long>(reply["data"].size());
}

void changeAnswer(const Value& reply) {
  auto answer = directory_sync::readChangeAnswer(reply);
  if (!answer) return;
  for (size_t i = 0; i < answer->downloads.size(); ++i) {
    const std::string& table = answer->downloads[i];
    // Only the eight tables the question names, each once.
    NIMBRA_FUZZ_CHECK(directory_sync::organisationTableIndex(table) || table == directory_sync::kWorkFlowType ||
                      table == directory_sync::kWorkPlanType);
    for (size_t j = 0; j < i; ++j) NIMBRA_FUZZ_CHECK(answer->downloads[j] != table);
    // A table to download is not counted as done.
    if (auto index = directory_sync::organisationTableIndex(table)) NIMBRA_FUZZ_CHECK(!answer->unchanged[*index]);
  }
}

void tableWrite(const Table& table, const std::string& text) {
  const Value reply = platform::parseJson(text);
  const Snapshot before = snapshot(table.name);
  auto written = table.write(reply);
  const Snapshot after = snapshot(table.name);
  if (!written) {
    // A refused reply changes nothing: the rows and the stamp stay.
    NIMBRA_FUZZ_CHECK(after == before);
    return;
  }
  const long long rows = rowsOf(reply);
  NIMBRA_FUZZ_CHECK(rows >= 0);
  // Every row is stored or counted as skipped (the company keeps its first).
  if (std::string(table.name) == "HrmCompany") {
    NIMBRA_FUZZ_CHECK(written->stored == (rows > 0 ? 1u : 0u) && written->skipped == 0);
  } else {
    NIMBRA_FUZZ_CHECK(static_cast<long long>(written->stored + written->skipped) == rows);
  }
  if (!table.keyed) NIMBRA_FUZZ_CHECK(written->skipped == 0);
  // Nothing stored beyond the reply's rows (a repeated key keeps its first).
  NIMBRA_FUZZ_CHECK(after.count <= static_cast<long long>(written->stored));

  if (std::string(table.name) == "HrmResource") {
    // Everyone the queries list has an id.
    const auto people = QuelorDBUtils::queryData();
    NIMBRA_FUZZ_CHECK(static_cast<long long>(people.size()) == after.count);
    for (const auto& person : people) NIMBRA_FUZZ_CHECK(person && !person->uId().value_or("").empty());
    // The large-directory reader, a row at a time from the text, stores the
    // same as the reader of the parsed reply.
    auto streamed = QuelorDBUtils::insertDataToHrmResourceText(text);
    NIMBRA_FUZZ_CHECK(streamed.ok());
    NIMBRA_FUZZ_CHECK(streamed->stored == written->stored && streamed->skipped == written->skipped);
    NIMBRA_FUZZ_CHECK(snapshot(table.name) == after);
  }
}

}  // namespace

int directorySync(const uint8_t* data, size_t size) {
  prepareProcess();
  (void)directoryQueue();
  Fields fields(data, size);
  const uint8_t which = fields.selector();
  (void)fields.next();  // the selector's field
  const std::string text = fields.rest();
  const size_t choice = which % (std::size(kTables) + 2);
  if (choice == std::size(kTables)) {
    changeAnswer(platform::parseJson(text));
  } else if (choice == std::size(kTables) + 1) {
    // The people's text alone: whatever it holds, a refused one changes
    // nothing.
    const Snapshot before = snapshot("HrmResource");
    auto streamed = QuelorDBUtils::insertDataToHrmResourceText(text);
    if (!streamed) NIMBRA_FUZZ_CHECK(snapshot("HrmResource") == before);
  } else {
    tableWrite(kTables[choice], text);
  }
  return 0;
}

}  // namespace nimbra::fuzz
