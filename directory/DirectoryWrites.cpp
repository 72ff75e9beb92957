// Schema and writes of the per-server directory database.
#include <array>
#include <string_view>
#include <unordered_map>

#include "directory/DirectorySql.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Strings.h"

namespace nimbra {

using directory_detail::bindReply;
using platform::Statement;
using platform::Value;

namespace {

// Column definitions, shared by each table and the copy it is rebuilt in, so a
// swapped-in table has exactly the columns of the one it replaces.
constexpr const char* kResourceColumns =
    "resourceid INTEGER PRIMARY KEY ASC, showorder integer, Name varchar(128), PYName varchar(64), "
    "HeaderURL varchar(512), SubCompanyID integer, SubCompanyName varchar(64), locationID integer, "
    "locationName varchar(64), DepartmentID integer, DepartmentName varchar(64), mobile varchar(64), "
    "tel varchar(512), email varchar(64), title varchar(512), managerID integer, managerName varchar(64), "
    "statusName varchar(512), isClicked varchar(64), loginid varchar(64)";
constexpr const char* kDepartmentColumns =
    "id INTEGER PRIMARY KEY ASC, Name varchar(128), supDepartmentID integer, showorder integer, "
    "supDepartmentName varchar(64), SubCompanyID integer, SubCompanyName varchar(64)";
constexpr const char* kSubCompanyColumns =
    "id INTEGER PRIMARY KEY ASC, showorder integer, Name TEXT, supSubCompanyID integer, "
    "supSubCompanyName TEXT, companyID integer";
constexpr const char* kGroupColumns = "id INTEGER PRIMARY KEY ASC, Name varchar(128), groupType integer, UserID integer";
constexpr const char* kSyncInfoColumns =
    "id integer primary key AUTOINCREMENT, syncServer varchar(128), syncType varchar(128), syncLastTime varchar(128)";
constexpr const char* kGroupMemberColumns = "GroupID integer, UserID integer";
constexpr const char* kCompanyColumns = "ID integer primary key autoincrement, Name varchar(128)";
constexpr const char* kScheduleTypeColumns = "id text PRIMARY KEY ASC, name text, color text";
constexpr const char* kScheduleDataColumns =
    "id INTEGER PRIMARY KEY AUTOINCREMENT, mid text, eid text, title text, startdate text, enddate text, "
    "touser text, scheduletype text, urgentlevel text, alarmway text, alarmstart text, alarmend text, "
    "notes text, canFinish text, canEdit text, isdeleted integer default 0";
constexpr const char* kWorkFlowColumns =
    "uniqueId INTEGER PRIMARY KEY AUTOINCREMENT, dsporder varchar(128), id varchar(128), "
    "isParent varchar(128), name varchar(128), parent varchar(128)";

struct TableSchema {
  const char* name;
  const char* columns;
};
constexpr std::array<TableSchema, 10> kTables = {{
    {"HrmResource", kResourceColumns},
    {"HrmDepartment", kDepartmentColumns},
    {"HrmSubCompany", kSubCompanyColumns},
    {"HrmGroup", kGroupColumns},
    {"SyncInfo", kSyncInfoColumns},
    {"HrmGroupMember", kGroupMemberColumns},
    {"HrmCompany", kCompanyColumns},
    {"SCHEDULETYPE", kScheduleTypeColumns},
    {"SCHEDULEDATA", kScheduleDataColumns},
    {"WorkFlow", kWorkFlowColumns},
}};

constexpr std::array<const char*, 7> kSyncedTables = {"HrmResource",    "HrmDepartment", "HrmSubCompany", "HrmGroup",
                                                      "HrmGroupMember", "HrmCompany",    "WorkFlow"};

// Units and people without an order come first in every ordering by it.
constexpr long long kNoShowOrder = -99999999;

enum class Conversion { Plain, ShowOrder, LowerCase, Unclicked, Initials };

struct Column {
  const char* column;
  const char* key;  // member of the reply row
  Conversion conversion = Conversion::Plain;
};

const std::vector<Column> kResourceInsert = {
    {"resourceid", "ID"},
    {"showorder", "showorder", Conversion::ShowOrder},
    {"Name", "Name"},
    {"PYName", "PYName", Conversion::Initials},
    {"HeaderURL", "HeaderURL"},
    {"SubCompanyID", "SubCompanyID"},
    {"SubCompanyName", "SubCompanyName"},
    {"locationID", "locationID"},
    {"locationName", "locationName"},
    {"DepartmentID", "DepartmentID"},
    {"DepartmentName", "DepartmentName"},
    {"mobile", "mobile"},
    {"tel", "tel"},
    {"email", "email"},
    {"title", "title"},
    {"managerID", "managerID"},
    {"managerName", "managerName"},
    {"statusName", "statusName"},
    {"isClicked", "isClicked", Conversion::Unclicked},
    {"loginid", "loginid", Conversion::LowerCase},
};
const std::vector<Column> kDepartmentInsert = {
    {"ID", "ID"},
    {"Name", "Name"},
    {"supDepartmentID", "supDepartmentID"},
    {"showorder", "showorder", Conversion::ShowOrder},
    {"supDepartmentName", "supDepartmentName"},
    {"SubCompanyID", "SubCompanyID"},
    {"SubCompanyName", "SubCompanyName"},
};
const std::vector<Column> kSubCompanyInsert = {
    {"ID", "ID"},
    {"showorder", "showorder", Conversion::ShowOrder},
    {"Name", "Name"},
    {"supSubCompanyID", "supSubCompanyID"},
    {"supSubCompanyName", "supSubCompanyName"},
    {"companyID", "companyID"},
};
const std::vector<Column> kCompanyInsert = {{"ID", "ID"}, {"Name", "Name"}};
const std::vector<Column> kGroupInsert = {{"ID", "ID"}, {"Name", "Name"}, {"groupType", "groupType"}, {"UserID", "UserID"}};
const std::vector<Column> kGroupMemberInsert = {{"GroupID", "GroupID"}, {"UserID", "UserID"}};
const std::vector<Column> kWorkFlowInsert = {
    {"dsporder", "dsporder"}, {"id", "id"}, {"isParent", "isParent"}, {"name", "name"}, {"parent", "parent"}};

enum class Strategy {
  Delete,  // empty the table, then fill it
  Swap,    // fill a copy, then drop the table and rename the copy into place
};

struct TableWrite {
  const char* table;
  const char* columns;  // definitions, for the copy of a swapped table
  const std::vector<Column>* insert;
  Strategy strategy;
  bool firstRowOnly = false;
};

const Value* member(const Value& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? nullptr : &*it;
}

// Lower case into `out` (reused from row to row).
void lowerCase(const std::string& text, std::string& out) {
  for (unsigned char c : text)
    if (c >= 0x80) {
      out = platform::toLower(text);
      return;
    }
  out.assign(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Texts made while binding a row; they live until the row's insert has run,
// so they are bound without a copy.
struct RowScratch {
  std::string lower;
  std::string initials;
  std::vector<const Value*> values;  // the row's member for each column
};

// Finds the members of a row that fill the columns in one pass over the row,
// instead of one search of the row per column.
class ColumnFinder {
 public:
  explicit ColumnFinder(const std::vector<Column>& columns) : count_(columns.size()) {
    for (size_t i = 0; i < columns.size(); ++i) index_.emplace(columns[i].key, static_cast<int>(i));
  }
  void find(const Value& row, std::vector<const Value*>& values) const {
    values.assign(count_, nullptr);
    for (auto it = row.begin(); it != row.end(); ++it) {
      auto column = index_.find(std::string_view(it.key()));
      if (column != index_.end()) values[column->second] = &it.value();
    }
  }

 private:
  size_t count_;
  std::unordered_map<std::string_view, int> index_;
};

// Binds one reply row to the insert statement, with the value conversions of
// the directory tables.
bool bindRow(Statement& insert, const std::vector<Column>& columns, const Value& row, RowScratch& scratch) {
  int index = 1;
  for (const auto& col : columns) {
    const Value* value = scratch.values[index - 1];
    bool ok = true;
    switch (col.conversion) {
      case Conversion::Plain:
        ok = bindReply(insert, index, value).ok();
        break;
      case Conversion::ShowOrder:
        if (value && value->is_string() && value->get_ref<const std::string&>().empty())
          ok = insert.bindInt64(index, kNoShowOrder).ok();
        else
          ok = bindReply(insert, index, value).ok();
        break;
      case Conversion::LowerCase:
        if (value && value->is_string()) {
          lowerCase(value->get_ref<const std::string&>(), scratch.lower);
          ok = insert.bindTextNoCopy(index, scratch.lower).ok();
        } else
          ok = bindReply(insert, index, value).ok();
        break;
      case Conversion::Unclicked:
        ok = insert.bindTextNoCopy(index, "0").ok();
        break;
      case Conversion::Initials: {
        if (value && value->is_string() && !value->get_ref<const std::string&>().empty()) {
          ok = bindReply(insert, index, value).ok();
          break;
        }
        const Value* name = member(row, "Name");
        if (!name) {
          ok = insert.bindText(index, "").ok();
          break;
        }
        auto initials = QuelorDBUtils::initialsOfName(platform::textOf(*name));
        if (initials) {
          scratch.initials = std::move(*initials);
          ok = insert.bindTextNoCopy(index, scratch.initials).ok();
        } else {
          ok = bindReply(insert, index, value).ok();
        }
        break;
      }
    }
    if (!ok) return false;
    ++index;
  }
  return true;
}

std::string insertSql(const std::string& table, const std::vector<Column>& columns) {
  std::string names, marks;
  for (const auto& c : columns) {
    if (!names.empty()) {
      names += ",";
      marks += ",";
    }
    names += c.column;
    marks += "?";
  }
  // A row whose key repeats an earlier row of the same reply is skipped (the
  // first one stays); any other failure fails the whole write.
  return "INSERT OR IGNORE INTO " + platform::quoteIdentifier(table) + "(" + names + ") VALUES(" + marks + ")";
}

// The rows of a reply: the "data" list, every element an object. nullopt for
// a reply that is not a non-empty object with such a list: an error object
// must not empty the table.
const Value* replyRows(const Value& reply) {
  if (!reply.is_object() || reply.empty()) return nullptr;
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) return nullptr;
  for (const auto& row : *data)
    if (!row.is_object()) return nullptr;
  return &*data;
}

bool replaceTable(const TableWrite& write, const Value& reply) {
  const Value* rows = replyRows(reply);
  if (!rows) return false;
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return false;
  const Value* timestamp = member(reply, "timestamp");

  const std::string table = write.table;
  const std::string target = write.strategy == Strategy::Swap ? table + "_Temp" : table;
  return database.queue->inTransaction([&](platform::Db& db) {
    if (write.strategy == Strategy::Swap) {
      // A copy left over by an interrupted write must not add its rows.
      if (!db.execute("DROP TABLE IF EXISTS " + platform::quoteIdentifier(target))) return false;
      if (!db.execute("CREATE TABLE IF NOT EXISTS " + platform::quoteIdentifier(target) + " (" + write.columns + ")"))
        return false;
    } else if (!db.execute("DELETE FROM " + platform::quoteIdentifier(table))) {
      return false;
    }
    {
      auto insert = db.prepare(insertSql(target, *write.insert));
      if (!insert) return false;
      RowScratch scratch;
      const ColumnFinder finder(*write.insert);
      for (const auto& row : *rows) {
        finder.find(row, scratch.values);
        if (!bindRow(*insert, *write.insert, row, scratch) || !insert->run()) return false;
        if (write.firstRowOnly) break;
      }
    }
    {
      auto stamp = db.prepare("UPDATE SyncInfo SET syncLastTime = ? WHERE syncType = ? and syncServer = ?");
      if (!stamp || !bindReply(*stamp, 1, timestamp) || !stamp->bindText(2, table) ||
          !stamp->bindText(3, database.serverText) || !stamp->run())
        return false;
    }
    if (write.strategy == Strategy::Swap) {
      if (!db.execute("DROP TABLE IF EXISTS " + platform::quoteIdentifier(table))) return false;
      if (!db.execute("ALTER TABLE " + platform::quoteIdentifier(target) + " RENAME TO " +
                      platform::quoteIdentifier(table)))
        return false;
    }
    return true;
  });
}

}  // namespace

std::optional<std::string> QuelorDBUtils::initialsOfName(std::string_view name) {
  const std::string latin = directory_detail::latinName(std::string(name));
  std::string initials;
  size_t start = 0;
  bool lastEmpty = true;
  while (true) {
    size_t end = latin.find(' ', start);
    std::string_view component(latin.data() + start, (end == std::string::npos ? latin.size() : end) - start);
    lastEmpty = component.empty();
    if (!component.empty()) {
      // The whole first character, however many bytes it takes.
      const unsigned char lead = static_cast<unsigned char>(component[0]);
      size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      initials.append(component.substr(0, std::min(length, component.size())));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (lastEmpty) return std::nullopt;
  return initials;
}

bool QuelorDBUtils::createTable() {
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return false;
  // Write-ahead logging lets the queries on the reader connection read the
  // old tables while a sync writes, instead of waiting for it. The mode stays
  // with the file.
  database.queue->inDatabase([](platform::Db& db) {
    // A file system without it keeps the rollback journal, and the file
    // works as before: readers then wait for a write to end.
    (void)db.execute("PRAGMA journal_mode=WAL");
  });
  return database.queue->inTransaction([&](platform::Db& db) {
    for (const auto& t : kTables)
      if (!db.execute(std::string("CREATE TABLE IF NOT EXISTS ") + platform::quoteIdentifier(t.name) + " (" +
                      t.columns + ")"))
        return false;
    if (!db.execute("DELETE FROM SyncInfo")) return false;
    for (const char* table : kSyncedTables)
      if (!db.execute("insert into SyncInfo(syncServer,syncType,syncLastTime) values(?,?,?)",
                      {database.serverText, table, "0"}))
        return false;
    return true;
  });
}

bool QuelorDBUtils::insertDataToHrmResource(const Value& reply) {
  return replaceTable({"HrmResource", kResourceColumns, &kResourceInsert, Strategy::Swap}, reply);
}

bool QuelorDBUtils::insertDataToHrmDepartment(const Value& reply) {
  return replaceTable({"HrmDepartment", kDepartmentColumns, &kDepartmentInsert, Strategy::Swap}, reply);
}

bool QuelorDBUtils::insertDataToHrmSubCompany(const Value& reply) {
  return replaceTable({"HrmSubCompany", kSubCompanyColumns, &kSubCompanyInsert, Strategy::Swap}, reply);
}

bool QuelorDBUtils::insertDataToHrmCompany(const Value& reply) {
  // The company table holds one row: the first of the reply. A first row
  // without "ID" or "Name" is not a company; an empty list is a server
  // without a company and is stored as such.
  const Value* rows = replyRows(reply);
  if (!rows) return false;
  if (!rows->empty()) {
    const Value& first = rows->front();
    if (!first.contains("ID") || !first.contains("Name")) return false;
  }
  return replaceTable({"HrmCompany", kCompanyColumns, &kCompanyInsert, Strategy::Delete, true}, reply);
}

bool QuelorDBUtils::insertDataToHrmGroup(const Value& reply) {
  return replaceTable({"HrmGroup", kGroupColumns, &kGroupInsert, Strategy::Delete}, reply);
}

bool QuelorDBUtils::insertDataToHrmGroupMember(const Value& reply) {
  return replaceTable({"HrmGroupMember", kGroupMemberColumns, &kGroupMemberInsert, Strategy::Delete}, reply);
}

bool QuelorDBUtils::insertDataToWorkFlow(const Value& reply) {
  return replaceTable({"WorkFlow", kWorkFlowColumns, &kWorkFlowInsert, Strategy::Delete}, reply);
}

}  // namespace nimbra
