// Read operations on the per-server directory database.
#include <algorithm>

#include "directory/DirectorySql.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Strings.h"

namespace nimbra {

using directory_detail::columnIndex;
using directory_detail::columnText;
using directory_detail::OwnConnection;
using directory_detail::Statement;
using platform::Value;

namespace {

using PersonList = QuelorDBUtils::PersonList;

std::optional<std::string> text(sqlite3_stmt* s, std::string_view column) {
  return columnText(s, columnIndex(s, column));
}

std::optional<std::string> convertedName(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return directory_detail::latinName(*name);
}

// Builds the records of whole HrmResource rows of one statement: the column
// positions are looked up at the first row, the selection asked for once.
class PersonReader {
 public:
  PersonReader() : selected_(directory_detail::selectionCheck()) {}

  QuelorPersonModePtr operator()(sqlite3_stmt* s) {
    if (!located_) locate(s);
    auto p = std::make_shared<QuelorPersonMode>();
    p->setUId(columnText(s, at_[Id]));
    p->setIsClicked(p->uId() && selected_(*p->uId()) ? "1" : "0");
    p->setName(columnText(s, at_[Name]));
    p->setHeadUrl(columnText(s, at_[HeaderURL]));
    p->setPyName(columnText(s, at_[PYName]));
    p->setLoginid(columnText(s, at_[Loginid]));
    p->setSubCompanyName(columnText(s, at_[SubCompanyName]));
    p->setLocationName(columnText(s, at_[LocationName]));
    p->setDepartmnetName(columnText(s, at_[DepartmentName]));
    p->setDepartmnetID(columnText(s, at_[DepartmentID]));
    p->setTitle(columnText(s, at_[Title]));
    p->setMobile(columnText(s, at_[Mobile]));
    p->setTel(columnText(s, at_[Tel]));
    p->setEmail(columnText(s, at_[Email]));
    p->setManagerName(columnText(s, at_[ManagerName]));
    p->setStatusName(columnText(s, at_[StatusName]));
    p->setConvertedPyName(convertedName(p->name()));
    return p;
  }

 private:
  enum Column { Id, Name, HeaderURL, PYName, Loginid, SubCompanyName, LocationName, DepartmentName, DepartmentID,
                Title, Mobile, Tel, Email, ManagerName, StatusName, Count };
  void locate(sqlite3_stmt* s) {
    static const char* const names[Count] = {"resourceid", "Name", "HeaderURL", "PYName", "loginid",
                                             "SubCompanyName", "locationName", "DepartmentName", "DepartmentID",
                                             "title", "mobile", "tel", "email", "managerName", "statusName"};
    for (int i = 0; i < Count; ++i) at_[i] = columnIndex(s, names[i]);
    located_ = true;
  }

  QuelorDBUtils::SelectionCheck selected_;
  bool located_ = false;
  int at_[Count] = {};
};

// A chat lookup's short dictionary of a row; a NULL column gives "".
Value shortPerson(sqlite3_stmt* s) {
  Value d = Value::object();
  for (const char* key : {"Name", "HeaderURL", "loginid", "DepartmentName", "SubCompanyName", "resourceid"})
    d[key] = text(s, key).value_or("");
  return d;
}

// Runs a statement on a connection of its own; false when the file is
// missing or the statement fails (the caller then gives its empty result).
bool ownQuery(std::string_view sql, const platform::SqlValues& values, const std::function<void(sqlite3_stmt*)>& row) {
  OwnConnection connection;
  if (!connection) return false;
  Statement statement(connection.get(), sql);
  if (!statement.ok() || !statement.bindAll(values)) return false;
  return statement.each([&](sqlite3_stmt* s) {
    row(s);
    return true;
  });
}

PersonList ownPeople(std::string_view sql, const platform::SqlValues& values) {
  PersonList people;
  PersonReader person;
  if (!ownQuery(sql, values, [&](sqlite3_stmt* s) { people.push_back(person(s)); })) return {};
  return people;
}

WorkFlowSettingModePtr workFlowFromRow(sqlite3_stmt* s) {
  auto node = std::make_shared<WorkFlowSettingMode>();
  node->setDsporder(platform::longLongValue(text(s, "dsporder").value_or("")));
  node->setWorkflowid(text(s, "id"));
  node->setIsParent(text(s, "isParent"));
  node->setName(text(s, "name"));
  node->setParent(text(s, "parent"));
  return node;
}

}  // namespace

std::map<std::string, std::string> QuelorDBUtils::queryDataFromSyncInfo() {
  std::map<std::string, std::string> stamps;
  const std::string server = directory_detail::currentDatabase().serverText;
  bool ok = ownQuery("SELECT * FROM SyncInfo where syncServer = ?", {server}, [&](sqlite3_stmt* s) {
    auto type = text(s, "syncType");
    auto time = text(s, "syncLastTime");
    if (type && time && !time->empty()) stamps[*type] = *time;
  });
  if (!ok) return {};
  return stamps;
}

QuelorDBUtils::PersonList QuelorDBUtils::queryData() {
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return {};
  PersonList people;
  database.queue->inDatabase([&](platform::Db& db) {
    Statement statement(db.handle(), "SELECT * FROM HrmResource order by substr(PYName,1,1),Name");
    PersonReader person;
    if (!statement.each([&](sqlite3_stmt* s) {
          people.push_back(person(s));
          return true;
        }))
      people.clear();
  });
  return people;
}

QuelorDBUtils::PersonList QuelorDBUtils::queryDataByName(std::string_view name) {
  PersonList people;
  // The text is matched literally: "%" and "_" in a name are not wildcards.
  const std::string pattern = "%" + directory_detail::escapeLike(name) + "%";
  const auto selected = directory_detail::selectionCheck();
  bool ok = ownQuery("SELECT * FROM HrmResource WHERE Name like ? ESCAPE '\\'", {pattern}, [&](sqlite3_stmt* s) {
    auto p = std::make_shared<QuelorPersonMode>();
    p->setUId(text(s, "resourceid"));
    if (p->uId() && selected(*p->uId())) p->setIsClicked("1");
    p->setName(text(s, "Name"));
    p->setHeadUrl(text(s, "HeaderURL"));
    p->setPyName(text(s, "PYName"));
    p->setLoginid(text(s, "loginid"));
    p->setTel(text(s, "tel"));
    p->setMobile(text(s, "mobile"));
    p->setEmail(text(s, "email"));
    p->setSubCompanyName(text(s, "SubCompanyName"));
    p->setTitle(text(s, "title"));
    p->setManagerName(text(s, "managerName"));
    p->setStatusName(text(s, "statusName"));
    people.push_back(std::move(p));
  });
  if (!ok) return {};
  return people;
}

std::vector<std::string> QuelorDBUtils::queryDataGroupID() {
  std::vector<std::string> ids;
  bool ok = ownQuery("SELECT * FROM HrmGroup order by ID", {},
                     [&](sqlite3_stmt* s) { ids.push_back(std::to_string(sqlite3_column_int64(s, columnIndex(s, "ID")))); });
  if (!ok) return {};
  return ids;
}

std::vector<QuelorGroupModePtr> QuelorDBUtils::queryDataGroupByGroupID() {
  std::vector<QuelorGroupModePtr> groups;
  bool ok = ownQuery("SELECT * FROM HrmGroup  order by ID", {}, [&](sqlite3_stmt* s) {
    auto g = std::make_shared<QuelorGroupMode>();
    g->setGroupID(sqlite3_column_int64(s, columnIndex(s, "ID")));
    g->setGroupName(text(s, "Name"));
    groups.push_back(std::move(g));
  });
  if (!ok) return {};
  return groups;
}

QuelorDBUtils::PersonList QuelorDBUtils::queryDataForGroupid(int64_t groupId) {
  // The whole 64-bit id is bound, never written into the statement.
  return ownPeople(
      "SELECT * FROM HrmResource,HrmGroupMember WHERE GroupID = ? AND HrmGroupMember.UserID = "
      "HrmResource.resourceid  order by PYName",
      {static_cast<long long>(groupId)});
}

QuelorDBUtils::PersonList QuelorDBUtils::querySelectedDataPersonCount() {
  std::vector<std::pair<long long, QuelorPersonModePtr>> selected;
  const auto isSelected = directory_detail::selectionCheck();
  bool ok = ownQuery("SELECT HeaderURL,PYName,resourceid,Name,isClicked,loginid FROM HrmResource", {},
                     [&](sqlite3_stmt* s) {
                       auto id = text(s, "resourceid");
                       if (!id || !isSelected(*id)) return;
                       auto p = std::make_shared<QuelorPersonMode>();
                       p->setUId(id);
                       p->setIsClicked("1");
                       p->setName(text(s, "Name"));
                       p->setHeadUrl(text(s, "HeaderURL"));
                       p->setPyName(text(s, "PYName"));
                       p->setLoginid(text(s, "loginid"));
                       p->setConvertedPyName(convertedName(p->name()));
                       selected.emplace_back(sqlite3_column_int64(s, columnIndex(s, "resourceid")), std::move(p));
                     });
  if (!ok) return {};
  std::stable_sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  PersonList people;
  for (auto& [id, p] : selected) people.push_back(std::move(p));
  return people;
}

std::optional<Value> QuelorDBUtils::queryDataHrmResource(const std::vector<std::string>& loginIds) {
  OwnConnection connection;
  if (!connection) return std::nullopt;
  Statement statement(connection.get(),
                      "SELECT Name,HeaderURL,loginid,SubCompanyName,DepartmentName,resourceid FROM HrmResource "
                      "where loginid = ?");
  if (!statement.ok()) return std::nullopt;
  Value list = Value::array();
  for (const auto& login : loginIds) {
    if (!statement.bindText(1, login)) return std::nullopt;
    statement.each([&](sqlite3_stmt* s) {
      list.push_back(shortPerson(s));
      return true;
    });
  }
  if (list.empty()) return std::nullopt;
  return list;
}

Value QuelorDBUtils::querySingleDataHrmResource(std::string_view loginId) {
  Value last = Value::object();
  ownQuery("SELECT Name,HeaderURL,loginid,SubCompanyName,DepartmentName,resourceid FROM HrmResource where loginid = ?",
           {loginId}, [&](sqlite3_stmt* s) { last = shortPerson(s); });
  return last;
}

QuelorPersonModePtr QuelorDBUtils::queryDataHrmResourceBypresenceType(std::string_view loginId) {
  QuelorPersonModePtr last;
  ownQuery("SELECT * FROM HrmResource where loginid = ?", {loginId},
           [&, person = PersonReader()](sqlite3_stmt* s) mutable { last = person(s); });
  return last;
}

std::string QuelorDBUtils::queryNameHrmResourceByloginid(std::string_view loginId) {
  std::string name;
  ownQuery("SELECT Name,loginid FROM HrmResource where loginid = ?", {loginId},
           [&](sqlite3_stmt* s) { name = text(s, "Name").value_or(""); });
  return name;
}

std::string QuelorDBUtils::queryNameHrmResourceByPersonID(std::string_view personId) {
  std::string login;
  ownQuery("SELECT loginid,resourceid FROM HrmResource where resourceid = ?", {personId},
           [&](sqlite3_stmt* s) { login = text(s, "loginid").value_or(""); });
  return login;
}

QuelorDBUtils::PersonList QuelorDBUtils::queryInformationByID(std::string_view personId) {
  return ownPeople("SELECT *  FROM HrmResource WHERE resourceid = ? ", {personId});
}

QuelorDBUtils::PersonList QuelorDBUtils::queryInformationBydepartmentID(std::string_view departmentId) {
  return ownPeople("SELECT *  FROM HrmResource WHERE DepartmentID = ?", {departmentId});
}

QuelorDBUtils::PersonList QuelorDBUtils::querySubordinateByManagerName(std::string_view managerName) {
  return ownPeople("SELECT *  FROM HrmResource WHERE managerName = ?", {managerName});
}

QuelorDBUtils::PersonList QuelorDBUtils::fuzzyQueryWithName(std::string_view name, int type) {
  const std::string literal = directory_detail::escapeLike(name);
  if (type == 1) return ownPeople("select * from HrmResource where Name like ? ESCAPE '\\'", {"%" + literal + "%"});
  if (type == 2) return ownPeople("select * from HrmResource where PYName like ? ESCAPE '\\'", {literal + "%"});
  return {};
}

std::vector<WorkFlowSettingModePtr> QuelorDBUtils::queryWorkFlowSettingArray() {
  std::vector<WorkFlowSettingModePtr> folders;
  bool ok = ownQuery("SELECT *  FROM WorkFlow WHERE isParent = ?", {"1"}, [&](sqlite3_stmt* s) {
    if (platform::intValue(text(s, "isParent").value_or("")) != 1) return;
    folders.push_back(workFlowFromRow(s));
  });
  if (!ok) return {};
  for (auto& folder : folders)
    folder->setSonModeArray(querySonWorkFlowSettingArrayWithParent(folder->workflowid().value_or("")));
  return folders;
}

std::vector<WorkFlowSettingModePtr> QuelorDBUtils::querySonWorkFlowSettingArrayWithParent(std::string_view folderId) {
  std::vector<WorkFlowSettingModePtr> types;
  bool ok = ownQuery("SELECT *  FROM WorkFlow WHERE parent = ? order by dsporder, name, id", {folderId},
                     [&](sqlite3_stmt* s) { types.push_back(workFlowFromRow(s)); });
  if (!ok) return {};
  return types;
}

bool QuelorDBUtils::hasData() {
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return false;
  bool full = false;
  database.queue->inTransaction([&](platform::Db& db) {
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
