// Schema and writes of the per-server directory database.
#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/DataRows.h"
#include "directory/DirectorySql.h"
#include "directory/PeopleSearch.h"
#include "directory/QuelorDBUtils.h"
#include "directory/TableBounds.h"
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

// Beside the people, what a search reads of each of them: the
// transliteration of the name (full pinyin, the records' convertedPyName)
// and the name, initials and full pinyin folded for search
// (directory/PeopleSearch.h). Made once, when the people are stored, so
// neither a list of all people nor a keystroke transliterates or folds a
// name again. Replaced together with the people table.
constexpr const char* kResourceSearchTable = "HrmResourceSearch";
constexpr const char* kResourceSearchColumns =
    "resourceid INTEGER PRIMARY KEY ASC, Pinyin TEXT, SearchName TEXT, SearchInitials TEXT, SearchPinyin TEXT";

struct TableSchema {
  const char* name;
  const char* columns;
};
constexpr std::array<TableSchema, 11> kTables = {{
    {"HrmResource", kResourceColumns},
    {kResourceSearchTable, kResourceSearchColumns},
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

// Lookups by login id (chat, presence, names) must not scan the people
// table. The index goes with its table: a swapped-in copy gets it again.
std::vector<const char*> indexesOf(std::string_view table) {
  if (table == "HrmResource") return {"CREATE INDEX IF NOT EXISTS HrmResource_loginid ON HrmResource(loginid)"};
  return {};
}

// Units and people without an order come first in every ordering by it.
constexpr long long kNoShowOrder = -99999999;

enum class Conversion { Plain, Key, ShowOrder, LowerCase, Unclicked, Initials };

struct Column {
  const char* column;
  const char* key;  // member of the reply row
  Conversion conversion = Conversion::Plain;
};

const std::vector<Column> kResourceInsert = {
    {"resourceid", "ID", Conversion::Key},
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
    {"ID", "ID", Conversion::Key},
    {"Name", "Name"},
    {"supDepartmentID", "supDepartmentID"},
    {"showorder", "showorder", Conversion::ShowOrder},
    {"supDepartmentName", "supDepartmentName"},
    {"SubCompanyID", "SubCompanyID"},
    {"SubCompanyName", "SubCompanyName"},
};
const std::vector<Column> kSubCompanyInsert = {
    {"ID", "ID", Conversion::Key},
    {"showorder", "showorder", Conversion::ShowOrder},
    {"Name", "Name"},
    {"supSubCompanyID", "supSubCompanyID"},
    {"supSubCompanyName", "supSubCompanyName"},
    {"companyID", "companyID"},
};
const std::vector<Column> kCompanyInsert = {{"ID", "ID"}, {"Name", "Name"}};
const std::vector<Column> kGroupInsert = {{"ID", "ID", Conversion::Key}, {"Name", "Name"}, {"groupType", "groupType"}, {"UserID", "UserID"}};
const std::vector<Column> kGroupMemberInsert = {{"GroupID", "GroupID"}, {"UserID", "UserID"}};
const std::vector<Column> kWorkFlowInsert = {
    {"dsporder", "dsporder"}, {"id", "id"}, {"isParent", "isParent"}, {"name", "name"}, {"parent", "parent"}};

enum class Strategy {
  Delete,  // empty the table, then fill it
  Swap,    // fill a copy, then drop the table and rename the copy into place
};

struct TableSpec {
  const char* table;
  const char* columns;  // definitions, for the copy of a swapped table
  const std::vector<Column>* insert;
  Strategy strategy;
  bool firstRowOnly = false;
  // The people's search keys, written and swapped with them.
  bool withSearchKeys = false;
  // Hears the rows stored so far every `progressEvery` rows.
  const std::function<void(size_t)>* progress = nullptr;
  size_t progressEvery = 0;
};

// Writes the search keys of the row just stored (its key, its name and the
// initials it was stored with).
class SearchKeysWriter {
 public:
  static std::optional<SearchKeysWriter> open(platform::Db& db, const std::string& table) {
    auto insert = db.prepare("INSERT OR IGNORE INTO " + platform::quoteIdentifier(table) +
                             "(resourceid,Pinyin,SearchName,SearchInitials,SearchPinyin) VALUES(?,?,?,?,?)");
    if (!insert) return std::nullopt;
    return SearchKeysWriter(std::move(*insert));
  }
  bool write(int64_t id, const Value* name, std::string_view initials) {
    std::string text = name && !name->is_null() ? platform::textOf(*name) : std::string();
    // A person without a name has no transliteration, as the records have none.
    pinyin_ = name && !name->is_null() ? directory_detail::latinName(text) : std::string();
    searchName_ = directory::foldForSearch(text);
    searchInitials_ = directory::foldForSearch(initials);
    searchPinyin_ = directory::foldPinyin(pinyin_);
    const bool bound = insert_.bindInt64(1, id).ok() &&
                       (name && !name->is_null() ? insert_.bindTextNoCopy(2, pinyin_) : insert_.bindNull(2)).ok() &&
                       insert_.bindTextNoCopy(3, searchName_).ok() && insert_.bindTextNoCopy(4, searchInitials_).ok() &&
                       insert_.bindTextNoCopy(5, searchPinyin_).ok();
    return bound && insert_.run().ok();
  }

 private:
  explicit SearchKeysWriter(Statement insert) : insert_(std::move(insert)) {}
  Statement insert_;
  std::string pinyin_, searchName_, searchInitials_, searchPinyin_;
};

// The integer a key member stands for: a JSON integer in range, an integral
// number, or a decimal text of one ("98", as some servers send ids).
// Nothing for anything else, which SQLite would refuse as a key (or, for
// null, replace by a number of its own).
std::optional<int64_t> integerKeyOf(const Value* value) {
  if (!value) return std::nullopt;
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<int64_t>();
  if (value->is_number_unsigned()) {
    const uint64_t u = value->get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // Integral and well inside the range, so the conversion is exact.
    if (!(d >= -9.0e15 && d <= 9.0e15) || d != static_cast<double>(static_cast<int64_t>(d))) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  int64_t out = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (begin == end) return std::nullopt;
  const auto [next, error] = std::from_chars(begin, end, out);
  if (error != std::errc() || next != end) return std::nullopt;
  return out;
}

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
  // The initials the row was stored with (a view of the row or of
  // `initials`), for the search keys.
  std::string_view boundInitials;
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
      case Conversion::Key:
        // Checked before the row was bound.
        ok = insert.bindInt64(index, *integerKeyOf(value)).ok();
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
        scratch.boundInitials = {};
        if (value && value->is_string() && !value->get_ref<const std::string&>().empty()) {
          scratch.boundInitials = value->get_ref<const std::string&>();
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
          scratch.boundInitials = scratch.initials;
          ok = insert.bindTextNoCopy(index, scratch.initials).ok();
        } else {
          if (value && value->is_string()) scratch.boundInitials = value->get_ref<const std::string&>();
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

// A per-table reply as the write reads it: its rows one at a time, then its
// "timestamp".
class ReplySource {
 public:
  virtual ~ReplySource() = default;
  // Calls `row` for each row, in order, until it returns false. False when
  // the reply turns out not to be an object with a "data" list of objects;
  // whatever was written for it must then be rolled back.
  virtual bool each(const std::function<bool(const Value&)>& row) = 0;
  // The reply's "timestamp" (null when it has none), once each() has run.
  virtual const Value* timestamp() = 0;
};

// A reply already parsed.
class ParsedReply final : public ReplySource {
 public:
  explicit ParsedReply(const Value& reply) : reply_(reply) {}
  bool each(const std::function<bool(const Value&)>& row) override {
    const Value* rows = replyRows(reply_);
    if (!rows) return false;
    for (const auto& r : *rows)
      if (!row(r)) break;
    return true;
  }
  const Value* timestamp() override { return member(reply_, "timestamp"); }

 private:
  const Value& reply_;
};

// A reply as the text the server sent, in memory or in the file it was
// downloaded to: each row is parsed, stored and dropped before the next, so
// a directory of a hundred thousand people never stands in memory as one
// parsed reply (several times the size of its text), nor, from a file, as
// its text.
class ReplyText final : public ReplySource {
 public:
  explicit ReplyText(std::string_view text) : text_(text) {}
  struct InFile {
    std::string path;
  };
  explicit ReplyText(InFile file) : path_(std::move(file.path)) {}

  bool each(const std::function<bool(const Value&)>& row) override {
    const std::optional<Value> rest = path_.empty() ? eachDataRow(text_, row) : eachDataRowInFile(path_, row);
    if (!rest) return false;
    // A second "data" member that is no list spoils the reply as well.
    auto data = rest->find("data");
    if (data == rest->end() || !data->is_array() || !data->empty()) return false;
    if (auto it = rest->find("timestamp"); it != rest->end()) timestamp_ = *it;
    return true;
  }
  const Value* timestamp() override { return timestamp_.is_null() ? nullptr : &timestamp_; }

 private:
  std::string_view text_;
  std::string path_;
  Value timestamp_;
};

platform::Result<QuelorDBUtils::TableWrite> replaceTable(const TableSpec& write, ReplySource& reply) {
  using platform::Error;
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return Error(Error::Code::Storage, "no directory database");

  QuelorDBUtils::TableWrite counts;
  bool badReply = false, tooLarge = false;
  const std::string table = write.table;
  const std::string target = write.strategy == Strategy::Swap ? table + "_Temp" : table;
  const bool keyed = !write.insert->empty() && write.insert->front().conversion == Conversion::Key;
  const std::string keysTable = std::string(kResourceSearchTable);
  const std::string keysTarget = keysTable + "_Temp";
  const platform::Result<void> committed = database.queue->inTransaction([&](platform::Db& db) {
    if (write.strategy == Strategy::Swap) {
      // A copy left over by an interrupted write must not add its rows.
      if (!db.execute("DROP TABLE IF EXISTS " + platform::quoteIdentifier(target))) return false;
      if (!db.execute("CREATE TABLE IF NOT EXISTS " + platform::quoteIdentifier(target) + " (" + write.columns + ")"))
        return false;
      if (write.withSearchKeys &&
          (!db.execute("DROP TABLE IF EXISTS " + platform::quoteIdentifier(keysTarget)) ||
           !db.execute("CREATE TABLE " + platform::quoteIdentifier(keysTarget) + " (" + kResourceSearchColumns + ")")))
        return false;
    } else if (!db.execute("DELETE FROM " + platform::quoteIdentifier(table))) {
      return false;
    }
    {
      auto insert = db.prepare(insertSql(target, *write.insert));
      if (!insert) return false;
      std::optional<SearchKeysWriter> keys;
      if (write.withSearchKeys && !(keys = SearchKeysWriter::open(db, keysTarget))) return false;
      RowScratch scratch;
      const ColumnFinder finder(*write.insert);
      bool failed = false;
      const bool shaped = reply.each([&](const Value& row) {
        if (counts.stored + counts.skipped == kMaxDirectoryTableRows) {
          tooLarge = true;
          return false;
        }
        finder.find(row, scratch.values);
        if (keyed && !integerKeyOf(scratch.values[0])) {
          ++counts.skipped;
        } else {
          if (!bindRow(*insert, *write.insert, row, scratch) || !insert->run() ||
              (keys && !keys->write(*integerKeyOf(scratch.values[0]), member(row, "Name"), scratch.boundInitials))) {
            failed = true;
            return false;
          }
          ++counts.stored;
          if (write.progress && *write.progress && write.progressEvery > 0 &&
              counts.stored % write.progressEvery == 0)
            (*write.progress)(counts.stored);
        }
        return !write.firstRowOnly;
      });
      if (!shaped) badReply = true;
      if (!shaped || failed || tooLarge) return false;
    }
    {
      auto stamp = db.prepare("UPDATE SyncInfo SET syncLastTime = ? WHERE syncType = ? and syncServer = ?");
      if (!stamp || !bindReply(*stamp, 1, reply.timestamp()) || !stamp->bindText(2, table) ||
          !stamp->bindText(3, database.serverText) || !stamp->run())
        return false;
    }
    if (write.strategy == Strategy::Swap) {
      if (!db.execute("DROP TABLE IF EXISTS " + platform::quoteIdentifier(table))) return false;
      if (!db.execute("ALTER TABLE " + platform::quoteIdentifier(target) + " RENAME TO " +
                      platform::quoteIdentifier(table)))
        return false;
      if (write.withSearchKeys &&
          (!db.execute("DROP TABLE IF EXISTS " + platform::quoteIdentifier(keysTable)) ||
           !db.execute("ALTER TABLE " + platform::quoteIdentifier(keysTarget) + " RENAME TO " +
                       platform::quoteIdentifier(keysTable))))
        return false;
    }
    for (const char* index : indexesOf(table))
      if (!db.execute(index)) return false;
    return true;
  });
  if (tooLarge)
    return Error(Error::Code::RefusedInput, table + ": the reply holds more than " +
                                                std::to_string(kMaxDirectoryTableRows) +
                                                " rows; the table was left as it was");
  if (badReply) return Error(Error::Code::BadReply, table + ": the reply is not an object with a \"data\" list of objects");
  if (!committed)
    return Error(Error::Code::Storage, table + ": the write failed and was rolled back: " + committed.error().message());
  return counts;
}

platform::Result<QuelorDBUtils::TableWrite> replaceTable(const TableSpec& write, const Value& reply) {
  // Refused before the database is touched: an error object must not empty
  // the table.
  if (!replyRows(reply))
    return platform::Error(platform::Error::Code::BadReply,
                           std::string(write.table) + ": the reply is not an object with a \"data\" list of objects");
  ParsedReply source(reply);
  return replaceTable(write, source);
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

platform::Result<void> QuelorDBUtils::createTable() {
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return platform::Error(platform::Error::Code::Storage, "no directory database");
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
    for (const auto& t : kTables)
      for (const char* index : indexesOf(t.name))
        if (!db.execute(index)) return false;
    if (!db.execute("DELETE FROM SyncInfo")) return false;
    for (const char* table : kSyncedTables)
      if (!db.execute("insert into SyncInfo(syncServer,syncType,syncLastTime) values(?,?,?)",
                      {database.serverText, table, "0"}))
        return false;
    return true;
  });
}

platform::Result<QuelorDBUtils::TableWrite> QuelorDBUtils::insertDataToHrmResource(const Value& reply) {
  return replaceTable({"HrmResource", kResourceColumns, &kResourceInsert, Strategy::Swap, false, true}, reply);
}

platform::Result<QuelorDBUtils::TableWrite> QuelorDBUtils::insertDataToHrmResourceText(std::string_view reply) {
  ReplyText source(reply);
  return replaceTable({"HrmResource", kResourceColumns, &kResourceInsert, Strategy::Swap, false, true}, source);
}

platform::Result<QuelorDBUtils::TableWrite> QuelorDBUtils::insertDataToHrmResourceFile(
    const std::string& path, const std::function<void(size_t)>& stored, size_t every) {
  ReplyText source(ReplyText::InFile{path});
  return replaceTable({"HrmResource", kResourceColumns, &kResourceInsert, Strategy::Swap, false, true, &stored, every},
                      source);
}

platform::Result<QuelorDBUtils::TableWrite> QuelorDBUtils::insertDataToHrmDepartment(const Value& reply) {
  return replaceTable({"HrmDepartment", kDepartmentColumns, &kDepartmentInsert, Strategy::Swap}, reply);
}

platform::Result<QuelorDBUtils::TableWrite> QuelorDBUtils::insertDataToHrmSubCompany(const Value& reply) {
  return replaceTable({"HrmSubCompany", kSubCompanyColumns, &kSubCompanyInsert, Strategy::Swap}, reply);
}

platform::Result<QuelorDBUtils::TableWrite> QuelorDBUtils::insertDataToHrmCompany(const Value& reply) {
  // The company table holds one row: the first of the reply. A first row
  // without "ID" or "Name" is not a company; an empty list is a server
  // without a company and is stored as such.
  const Value* rows = replyRows(reply);
  if (rows && !rows->empty()) {
    const Value& first = rows->front();
    if (!first.contains("ID") || !first.contains("Name"))
      return platform::Error(platform::Error::Code::BadReply, "HrmCompany: the first row has no \"ID\" or \"Name\"");
  }
  return replaceTable({"HrmCompany", kCompanyColumns, &kCompanyInsert, Strategy::Delete, true}, reply);
}

platform::Result<QuelorDBUtils::TableWrite> QuelorDBUtils::insertDataToHrmGroup(const Value& reply) {
  return replaceTable({"HrmGroup", kGroupColumns, &kGroupInsert, Strategy::Delete}, reply);
}

platform::Result<QuelorDBUtils::TableWrite> QuelorDBUtils::insertDataToHrmGroupMember(const Value& reply) {
  return replaceTable({"HrmGroupMember", kGroupMemberColumns, &kGroupMemberInsert, Strategy::Delete}, reply);
}

platform::Result<QuelorDBUtils::TableWrite> QuelorDBUtils::insertDataToWorkFlow(const Value& reply) {
  return replaceTable({"WorkFlow", kWorkFlowColumns, &kWorkFlowInsert, Strategy::Delete}, reply);
}

}  // namespace nimbra
