// Read operations on the per-server directory database.
#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "directory/DirectorySql.h"
#include "directory/PersonSections.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Strings.h"

namespace nimbra {

using directory_detail::readRows;
using platform::Statement;
using platform::Value;

namespace {

using PersonList = QuelorDBUtils::PersonList;

std::optional<std::string> convertedName(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return directory_detail::latinName(*name);
}

// Builds the records of whole HrmResource rows of one statement: the column
// positions are looked up at the first row, the selection asked for once.
// A statement that joins the people's search keys (HrmResourceSearch) gives
// their stored transliteration; without it the name is transliterated here.
class PersonReader {
 public:
  PersonReader() : selected_(directory_detail::selectionCheck()) {}

  // The stored search keys of the row read last (empty views when the
  // statement has none or the row none).
  struct StoredKeys {
    bool present = false;
    std::string_view name, initials, pinyin;
  };
  StoredKeys keys(const Statement& s) const {
    StoredKeys k;
    if (at_[SearchName] < 0 || s.isNull(at_[SearchName])) return k;
    k.present = true;
    k.name = s.textView(at_[SearchName]);
    k.initials = s.textView(at_[SearchInitials]);
    k.pinyin = s.textView(at_[SearchPinyin]);
    return k;
  }

  QuelorPersonModePtr operator()(const Statement& s) {
    if (!located_) locate(s);
    auto p = std::make_shared<QuelorPersonMode>();
    // Views of the row's texts, valid while the row is: the record copies
    // them once, into its one string.
    auto column = [&](Column c) -> std::optional<std::string_view> {
      if (s.isNull(at_[c])) return std::nullopt;
      return s.textView(at_[c]);
    };
    QuelorPersonMode::Texts texts;
    texts[QuelorPersonMode::kUId] = column(Id);
    texts[QuelorPersonMode::kIsClicked] =
        texts[QuelorPersonMode::kUId] && selected_(std::string(*texts[QuelorPersonMode::kUId])) ? "1" : "0";
    texts[QuelorPersonMode::kName] = column(Name);
    texts[QuelorPersonMode::kHeadUrl] = column(HeaderURL);
    texts[QuelorPersonMode::kPyName] = column(PYName);
    texts[QuelorPersonMode::kLoginid] = column(Loginid);
    texts[QuelorPersonMode::kSubCompanyName] = column(SubCompanyName);
    texts[QuelorPersonMode::kLocationName] = column(LocationName);
    texts[QuelorPersonMode::kDepartmnetName] = column(DepartmentName);
    texts[QuelorPersonMode::kDepartmnetID] = column(DepartmentID);
    texts[QuelorPersonMode::kTitle] = column(Title);
    texts[QuelorPersonMode::kMobile] = column(Mobile);
    texts[QuelorPersonMode::kTel] = column(Tel);
    texts[QuelorPersonMode::kEmail] = column(Email);
    texts[QuelorPersonMode::kManagerName] = column(ManagerName);
    texts[QuelorPersonMode::kStatusName] = column(StatusName);
    std::string latin;
    if (texts[QuelorPersonMode::kName]) {
      if (at_[Pinyin] >= 0 && !s.isNull(at_[Pinyin])) {
        texts[QuelorPersonMode::kConvertedPyName] = s.textView(at_[Pinyin]);
      } else {
        latin = directory_detail::latinName(std::string(*texts[QuelorPersonMode::kName]));
        texts[QuelorPersonMode::kConvertedPyName] = latin;
      }
    }
    p->setTexts(texts);
    return p;
  }

 private:
  enum Column { Id, Name, HeaderURL, PYName, Loginid, SubCompanyName, LocationName, DepartmentName, DepartmentID,
                Title, Mobile, Tel, Email, ManagerName, StatusName, Pinyin, SearchName, SearchInitials, SearchPinyin,
                Count };
  void locate(const Statement& s) {
    static const char* const names[Count] = {"resourceid", "Name", "HeaderURL", "PYName", "loginid",
                                             "SubCompanyName", "locationName", "DepartmentName", "DepartmentID",
                                             "title", "mobile", "tel", "email", "managerName", "statusName",
                                             "Pinyin", "SearchName", "SearchInitials", "SearchPinyin"};
    for (int i = 0; i < Count; ++i) at_[i] = s.columnIndex(names[i]);
    located_ = true;
  }

  QuelorDBUtils::SelectionCheck selected_;
  bool located_ = false;
  int at_[Count] = {};
};

// A chat lookup's short dictionary of a row; a NULL column gives "".
Value shortPerson(const Statement& s) {
  Value d = Value::object();
  for (const char* key : {"Name", "HeaderURL", "loginid", "DepartmentName", "SubCompanyName", "resourceid"})
    d[key] = s.text(key).value_or("");
  return d;
}

PersonList readPeople(std::string_view sql, const platform::SqlValues& values) {
  PersonList people;
  PersonReader person;
  if (!readRows(sql, values, [&](const Statement& s) { people.push_back(person(s)); })) return {};
  return people;
}

WorkFlowSettingModePtr workFlowFromRow(const Statement& s) {
  auto node = std::make_shared<WorkFlowSettingMode>();
  node->setDsporder(platform::longLongValue(s.text("dsporder").value_or("")));
  node->setWorkflowid(s.text("id"));
  node->setIsParent(s.text("isParent"));
  node->setName(s.text("name"));
  node->setParent(s.text("parent"));
  return node;
}

// A chosen person's record from a row of "HeaderURL,PYName,resourceid,Name,
// isClicked,loginid", marked chosen.
QuelorPersonModePtr chosenPerson(const Statement& s) {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setUId(s.text("resourceid"));
  p->setIsClicked("1");
  p->setName(s.text("Name"));
  p->setHeadUrl(s.text("HeaderURL"));
  p->setPyName(s.text("PYName"));
  p->setLoginid(s.text("loginid"));
  p->setConvertedPyName(convertedName(p->name()));
  return p;
}

}  // namespace

std::map<std::string, std::string> QuelorDBUtils::queryDataFromSyncInfo() {
  std::map<std::string, std::string> stamps;
  const std::string server = directory_detail::currentDatabase().serverText;
  bool ok = readRows("SELECT * FROM SyncInfo where syncServer = ?", {server}, [&](const Statement& s) {
    auto type = s.text("syncType");
    auto time = s.text("syncLastTime");
    if (type && time && !time->empty()) stamps[*type] = *time;
  });
  if (!ok) return {};
  return stamps;
}

QuelorDBUtils::PersonList QuelorDBUtils::queryData() { return queryPeople().people; }

directory::IndexedPeople QuelorDBUtils::queryPeople() {
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return {};
  directory::IndexedPeople out;
  database.queue->inDatabase([&](platform::Db& db) {
    // With the search keys stored beside the people; a database whose keys
    // were never written (stored by an older client) reads the people alone
    // and folds their texts here.
    auto statement = db.prepare(
        "SELECT HrmResource.*, HrmResourceSearch.Pinyin, HrmResourceSearch.SearchName, "
        "HrmResourceSearch.SearchInitials, HrmResourceSearch.SearchPinyin FROM HrmResource "
        "LEFT JOIN HrmResourceSearch ON HrmResourceSearch.resourceid = HrmResource.resourceid "
        "order by substr(HrmResource.PYName,1,1),HrmResource.Name");
    if (!statement) statement = db.prepare("SELECT * FROM HrmResource order by substr(PYName,1,1),Name");
    PersonReader person;
    directory::PeopleIndex::Builder index;
    const bool read = statement && statement->each([&](const Statement& s) {
      auto record = person(s);
      const auto stored = person.keys(s);
      if (stored.present)
        index.add(stored.name, stored.initials, stored.pinyin, record->textView(QuelorPersonMode::kMobile).value_or(""),
                  initialsSectionKey(record->textView(QuelorPersonMode::kPyName)));
      else
        index.addPerson(*record);
      out.people.push_back(std::move(record));
    });
    if (!read) {
      out.people.clear();
      index = directory::PeopleIndex::Builder();
    }
    out.index = index.finish();
  });
  return out;
}

QuelorDBUtils::PersonList QuelorDBUtils::queryDataByName(std::string_view name) {
  PersonList people;
  // The text is matched literally: "%" and "_" in a name are not wildcards.
  const std::string pattern = "%" + directory_detail::escapeLike(name) + "%";
  const auto selected = directory_detail::selectionCheck();
  bool ok = readRows("SELECT * FROM HrmResource WHERE Name like ? ESCAPE '\\'", {pattern}, [&](const Statement& s) {
    auto p = std::make_shared<QuelorPersonMode>();
    p->setUId(s.text("resourceid"));
    if (p->uId() && selected(*p->uId())) p->setIsClicked("1");
    p->setName(s.text("Name"));
    p->setHeadUrl(s.text("HeaderURL"));
    p->setPyName(s.text("PYName"));
    p->setLoginid(s.text("loginid"));
    p->setTel(s.text("tel"));
    p->setMobile(s.text("mobile"));
    p->setEmail(s.text("email"));
    p->setSubCompanyName(s.text("SubCompanyName"));
    p->setTitle(s.text("title"));
    p->setManagerName(s.text("managerName"));
    p->setStatusName(s.text("statusName"));
    people.push_back(std::move(p));
  });
  if (!ok) return {};
  return people;
}

std::vector<std::string> QuelorDBUtils::queryDataGroupID() {
  std::vector<std::string> ids;
  bool ok = readRows("SELECT * FROM HrmGroup order by ID", {},
                     [&](const Statement& s) { ids.push_back(std::to_string(s.int64("ID"))); });
  if (!ok) return {};
  return ids;
}

std::vector<QuelorGroupModePtr> QuelorDBUtils::queryDataGroupByGroupID() {
  std::vector<QuelorGroupModePtr> groups;
  bool ok = readRows("SELECT * FROM HrmGroup  order by ID", {}, [&](const Statement& s) {
    auto g = std::make_shared<QuelorGroupMode>();
    g->setGroupID(s.int64("ID"));
    g->setGroupName(s.text("Name"));
    groups.push_back(std::move(g));
  });
  if (!ok) return {};
  return groups;
}

QuelorDBUtils::PersonList QuelorDBUtils::queryDataForGroupid(int64_t groupId) {
  // The whole 64-bit id is bound, never written into the statement.
  return readPeople(
      "SELECT * FROM HrmResource,HrmGroupMember WHERE GroupID = ? AND HrmGroupMember.UserID = "
      "HrmResource.resourceid  order by PYName",
      {static_cast<long long>(groupId)});
}

QuelorDBUtils::PersonList QuelorDBUtils::querySelectedDataPersonCount() {
  std::vector<std::pair<long long, QuelorPersonModePtr>> selected;
  const auto isSelected = directory_detail::selectionCheck();
  bool ok = readRows("SELECT HeaderURL,PYName,resourceid,Name,isClicked,loginid FROM HrmResource", {},
                     [&](const Statement& s) {
                       auto id = s.text("resourceid");
                       if (!id || !isSelected(*id)) return;
                       selected.emplace_back(s.int64("resourceid"), chosenPerson(s));
                     });
  if (!ok) return {};
  std::stable_sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  PersonList people;
  for (auto& [id, p] : selected) people.push_back(std::move(p));
  return people;
}

QuelorDBUtils::PersonList QuelorDBUtils::querySelectedPeople(const std::vector<std::string>& ids) {
  // Found by their keys: a picker opened over a directory of half a million
  // people must not read all of them to mark the few chosen. An id is the
  // text of its key ("7"; "007" names nobody, as the whole-table reading
  // compared the texts).
  Value keys = Value::array();
  for (const std::string& id : ids) {
    long long key = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), key);
    if (error == std::errc() && end == id.data() + id.size() && std::to_string(key) == id) keys.push_back(key);
  }
  PersonList people;
  if (keys.empty()) return people;
  (void)readRows(
      "SELECT HeaderURL,PYName,resourceid,Name,isClicked,loginid FROM HrmResource "
      "WHERE resourceid IN (SELECT value FROM json_each(?)) ORDER BY resourceid",
      {keys.dump()}, [&](const Statement& s) {
        people.push_back(chosenPerson(s));
      });
  return people;
}

std::optional<Value> QuelorDBUtils::queryDataHrmResource(const std::vector<std::string>& loginIds) {
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return std::nullopt;
  Value list = Value::array();
  bool ok = false;
  database.queue->inReader([&](platform::Db& db) {
    auto statement = db.prepare(
        "SELECT Name,HeaderURL,loginid,SubCompanyName,DepartmentName,resourceid FROM HrmResource where loginid = ?");
    if (!statement) return;
    for (const auto& login : loginIds) {
      if (!statement->bindText(1, login)) return;
      // A login whose read fails adds nobody; the others still count.
      (void)statement->each([&](const Statement& s) { list.push_back(shortPerson(s)); });
    }
    ok = true;
  });
  if (!ok || list.empty()) return std::nullopt;
  return list;
}

Value QuelorDBUtils::querySingleDataHrmResource(std::string_view loginId) {
  Value last = Value::object();
  // A failed read answers as no match: the empty object.
  (void)readRows(
      "SELECT Name,HeaderURL,loginid,SubCompanyName,DepartmentName,resourceid FROM HrmResource where loginid = ?",
      {loginId}, [&](const Statement& s) { last = shortPerson(s); });
  return last;
}

std::vector<Value> QuelorDBUtils::querySingleDataHrmResources(std::span<const std::string> loginIds) {
  std::vector<Value> people(loginIds.size(), Value::object());
  const auto database = directory_detail::currentDatabase();
  if (!database.queue || loginIds.empty()) return people;
  // One statement for the whole list, stepped once a login: the reader is
  // held for this list alone, so a long list is read in several.
  database.queue->inReader([&](platform::Db& db) {
    auto statement = db.prepare(
        "SELECT Name,HeaderURL,loginid,SubCompanyName,DepartmentName,resourceid FROM HrmResource where loginid = ?");
    if (!statement) return;
    for (size_t i = 0; i < loginIds.size(); ++i) {
      // A failed read answers as no match, as one login's read does.
      if (!statement->bindText(1, loginIds[i])) return;
      (void)statement->each([&](const Statement& s) { people[i] = shortPerson(s); });
    }
  });
  return people;
}

QuelorPersonModePtr QuelorDBUtils::queryDataHrmResourceBypresenceType(std::string_view loginId) {
  QuelorPersonModePtr last;
  // A failed read answers as no match: no person.
  (void)readRows("SELECT * FROM HrmResource where loginid = ?", {loginId},
                 [&, person = PersonReader()](const Statement& s) mutable { last = person(s); });
  return last;
}

std::string QuelorDBUtils::queryNameHrmResourceByloginid(std::string_view loginId) {
  std::string name;
  // A failed read answers as no match: "".
  (void)readRows("SELECT Name,loginid FROM HrmResource where loginid = ?", {loginId},
                 [&](const Statement& s) { name = s.text("Name").value_or(""); });
  return name;
}

std::string QuelorDBUtils::queryNameHrmResourceByPersonID(std::string_view personId) {
  std::string login;
  // A failed read answers as no match: "".
  (void)readRows("SELECT loginid,resourceid FROM HrmResource where resourceid = ?", {personId},
                 [&](const Statement& s) { login = s.text("loginid").value_or(""); });
  return login;
}

QuelorDBUtils::PersonList QuelorDBUtils::queryInformationByID(std::string_view personId) {
  return readPeople("SELECT *  FROM HrmResource WHERE resourceid = ? ", {personId});
}

QuelorDBUtils::PersonList QuelorDBUtils::queryInformationBydepartmentID(std::string_view departmentId) {
  return readPeople("SELECT *  FROM HrmResource WHERE DepartmentID = ?", {departmentId});
}

QuelorDBUtils::PersonList QuelorDBUtils::querySubordinateByManagerName(std::string_view managerName) {
  return readPeople("SELECT *  FROM HrmResource WHERE managerName = ?", {managerName});
}

QuelorDBUtils::PersonList QuelorDBUtils::fuzzyQueryWithName(std::string_view name, int type) {
  const std::string literal = directory_detail::escapeLike(name);
  if (type == 1) return readPeople("select * from HrmResource where Name like ? ESCAPE '\\'", {"%" + literal + "%"});
  if (type == 2) return readPeople("select * from HrmResource where PYName like ? ESCAPE '\\'", {literal + "%"});
  return {};
}

std::vector<WorkFlowSettingModePtr> QuelorDBUtils::queryWorkFlowSettingArray() {
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return {};
  // Two statements in one snapshot, however many folders there are: the
  // folders, then every row that names a folder as its parent in the order
  // of the folder's own statement, handed out by parent.
  std::vector<WorkFlowSettingModePtr> folders;
  std::unordered_map<std::string, std::vector<WorkFlowSettingModePtr>> typesOf;
  bool ok = false;
  database.queue->inReader([&](platform::Db& db) {
    auto folderRows = db.prepare("SELECT *  FROM WorkFlow WHERE isParent = ?");
    if (!folderRows || !folderRows->bindText(1, "1")) return;
    std::unordered_set<std::string> folderIds;
    const bool foldersRead = folderRows
                                 ->each([&](const Statement& s) {
                                   if (platform::intValue(s.text("isParent").value_or("")) != 1) return;
                                   folders.push_back(workFlowFromRow(s));
                                   folderIds.insert(folders.back()->workflowid().value_or(""));
                                 })
                                 .ok();
    if (!foldersRead) return;
    // The display order is a number kept as text: compared as text, "10"
    // would come before "9".
    auto typeRows = db.prepare(
        "SELECT * FROM WorkFlow WHERE parent IN (SELECT ifnull(id, '') FROM WorkFlow WHERE isParent = ?) "
        "order by CAST(dsporder AS REAL), name, id");
    if (!typeRows || !typeRows->bindText(1, "1")) return;
    ok = typeRows
             ->each([&](const Statement& s) {
               auto parent = s.text("parent");
               if (parent && folderIds.count(*parent)) typesOf[*parent].push_back(workFlowFromRow(s));
             })
             .ok();
  });
  if (!ok) return {};
  for (auto& folder : folders) {
    auto it = typesOf.find(folder->workflowid().value_or(""));
    if (it == typesOf.end()) continue;
    // Two folders with one id each get their own nodes, as two statements
    // would have given them.
    std::vector<WorkFlowSettingModePtr> types;
    for (const auto& type : it->second) types.push_back(std::make_shared<WorkFlowSettingMode>(*type));
    folder->setSonModeArray(std::move(types));
  }
  return folders;
}

std::vector<WorkFlowSettingModePtr> QuelorDBUtils::querySonWorkFlowSettingArrayWithParent(std::string_view folderId) {
  std::vector<WorkFlowSettingModePtr> types;
  bool ok = readRows("SELECT *  FROM WorkFlow WHERE parent = ? order by CAST(dsporder AS REAL), name, id", {folderId},
                     [&](const Statement& s) { types.push_back(workFlowFromRow(s)); });
  if (!ok) return {};
  return types;
}

bool QuelorDBUtils::hasData() {
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return false;
  bool full = false;
  // A read: nothing to commit; a count that cannot be read is -1, not full.
  (void)database.queue->inTransaction([&](platform::Db& db) {
    auto count = [&](const std::string& sql, const platform::SqlValues& values = {}) -> long long {
      auto v = db.scalar(sql, values);
      return v ? v->toInt() : -1;
    };
    const long long people = count("SELECT COUNT(*) FROM HrmResource");
    const long long departments = count("SELECT COUNT(*) FROM HrmDepartment");
    const long long subCompanies = count("SELECT COUNT(*) FROM HrmSubCompany");
    const long long groups = count("SELECT COUNT(*) FROM HrmGroup");
    const long long members = count("SELECT COUNT(*) FROM HrmGroupMember");
    const long long stamps = count("SELECT COUNT(*) FROM SyncInfo where syncServer = ?", {database.serverText});
    const long long companies = count("SELECT COUNT(*) FROM HrmCompany");
    full = people >= 1 && departments >= 1 && subCompanies >= 1 && groups >= 1 && members >= 1 && stamps >= 1 &&
           companies > 0;
    // Nothing to keep: a read.
    return true;
  });
  return full;
}

}  // namespace nimbra
