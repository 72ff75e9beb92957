#pragma once
// Records of the user's own copy of the organisation: one row each of the
// tables HRMRESOURCE (UserData), HRMDEPARTMENT (DepartmentData),
// HRMSUBCOMPANY (SubCompanyData), HRMCOMPANY (CompanyData), HRMGROUP
// (GroupData), HRMGROUPMEMBER (GroupMemberData) and of the sync bookkeeping
// SYNCINFO (SyncInfoData) in "nimbra.db".
//
// They are kept apart from the per-server directory's records
// (QuelorPersonMode, QuelorGroupMode): the two families are never converted
// into each other.
//
// Every field is a text; an empty text stands for "absent" (a NULL column,
// a missing archive key). The global key-value cache keeps lists of these
// records as JSON archives, one object per record, under the keys below
// (each key names a column too): that is a stored format, so the keys stay.
#include <string>
#include <string_view>
#include <vector>

#include "core/ScheduleType.h"
#include "platform/base/Value.h"

namespace platform {
class DbRow;
}

namespace nimbra {

// One person (HRMRESOURCE; the table's loginid column is not carried).
struct UserData {
  std::string userID;        // "id"
  std::string name;          // "name"
  std::string pyname;        // "pyname": the name's pinyin
  std::string headImgURL;    // "headimgurl": the avatar address as the server gives it
  std::string headImgPath;   // "headimgpath": local avatar path (the sync stores "")
  std::string subCompanyID;  // "subcompanyid"
  std::string departmentID;  // "departmentid"
  std::string mobile;        // "mobile"
  std::string tel;           // "tel"
  std::string email;         // "email"
  std::string title;         // "title"
  std::string managerID;     // "managerid"
  std::string status;        // "status": the server's status name

  // The keyword in the name, or else in the pinyin, in any letter case.
  // An absent name or pinyin contains nothing. `keyword` is never empty.
  bool like(std::string_view keyword) const;
};

struct DepartmentData {
  std::string departmentID;     // "id"
  std::string name;             // "name"
  std::string supDepartmentID;  // "supdepartmentid"
  std::string subCompanyID;     // "subcompanyid"
  bool like(std::string_view keyword) const;
};

struct SubCompanyData {
  std::string subCompanyID;     // "id"
  std::string name;             // "name"
  std::string supSubCompanyID;  // "supsubcompanyid"
  std::string companyID;        // "companyid"
  bool like(std::string_view keyword) const;
};

struct CompanyData {
  std::string companyID;  // "id"
  std::string name;       // "name"
};

struct GroupData {
  std::string groupID;    // "id"
  std::string name;       // "name"
  std::string groupType;  // "grouptype": the server's type code
  std::string userID;     // "userid": the user id the server sends with the group
  bool like(std::string_view keyword) const;
};

// One membership.
struct GroupMemberData {
  std::string groupID;  // "groupid"
  std::string userID;   // "userid"
};

// One server table's stamp.
struct SyncInfoData {
  std::string ID;            // "id": the row number, read as text
  std::string syncTable;     // "synctable": "HrmResource" ... "WorkPlanType"
  std::string syncLastTime;  // "synclasttime": "0" before the first download
};

// The archive keys and columns of a record's fields, in archive order.
template <typename Record>
struct RecordField {
  const char* key;
  std::string Record::*member;
};

template <typename Record>
struct RecordFields;  // ::fields: a list of RecordField<Record>

// Each list is never destroyed: the writer thread still archives records
// into the caches while the exit handlers run, after the statics made
// since it started are gone.
#define NIMBRA_RECORD_FIELDS(Record, ...)                                          \
  template <>                                                                      \
  struct RecordFields<Record> {                                                    \
    static const std::vector<RecordField<Record>>& fields() {                      \
      static const auto* const kFields = new std::vector<RecordField<Record>>{__VA_ARGS__}; \
      return *kFields;                                                             \
    }                                                                              \
  }

NIMBRA_RECORD_FIELDS(UserData, {"id", &UserData::userID}, {"name", &UserData::name},
                     {"pyname", &UserData::pyname}, {"headimgurl", &UserData::headImgURL},
                     {"headimgpath", &UserData::headImgPath}, {"subcompanyid", &UserData::subCompanyID},
                     {"departmentid", &UserData::departmentID}, {"mobile", &UserData::mobile},
                     {"tel", &UserData::tel}, {"email", &UserData::email}, {"title", &UserData::title},
                     {"managerid", &UserData::managerID}, {"status", &UserData::status});
NIMBRA_RECORD_FIELDS(DepartmentData, {"id", &DepartmentData::departmentID}, {"name", &DepartmentData::name},
                     {"supdepartmentid", &DepartmentData::supDepartmentID},
                     {"subcompanyid", &DepartmentData::subCompanyID});
NIMBRA_RECORD_FIELDS(SubCompanyData, {"id", &SubCompanyData::subCompanyID}, {"name", &SubCompanyData::name},
                     {"supsubcompanyid", &SubCompanyData::supSubCompanyID},
                     {"companyid", &SubCompanyData::companyID});
NIMBRA_RECORD_FIELDS(CompanyData, {"id", &CompanyData::companyID}, {"name", &CompanyData::name});
NIMBRA_RECORD_FIELDS(GroupData, {"id", &GroupData::groupID}, {"name", &GroupData::name},
                     {"grouptype", &GroupData::groupType}, {"userid", &GroupData::userID});
NIMBRA_RECORD_FIELDS(GroupMemberData, {"groupid", &GroupMemberData::groupID},
                     {"userid", &GroupMemberData::userID});
NIMBRA_RECORD_FIELDS(SyncInfoData, {"id", &SyncInfoData::ID}, {"synctable", &SyncInfoData::syncTable},
                     {"synclasttime", &SyncInfoData::syncLastTime});
NIMBRA_RECORD_FIELDS(ScheduleType, {"id", &ScheduleType::ID}, {"name", &ScheduleType::name},
                     {"color", &ScheduleType::color});

#undef NIMBRA_RECORD_FIELDS

namespace organisation_detail {
std::string textOfMember(const platform::Value& archive, const char* key);
std::string textOfColumn(const platform::DbRow& row, const char* column);
}  // namespace organisation_detail

// Keyed archiving of any of the records above: every field under its key.
template <typename Record>
platform::Value archiveOf(const Record& record) {
  platform::Value out = platform::Value::object();
  for (const auto& field : RecordFields<Record>::fields()) out[field.key] = record.*field.member;
  return out;
}

// The record of an archive: a key that is missing, null or not a text
// leaves its field absent (numbers are written out).
template <typename Record>
Record recordFromArchive(const platform::Value& archive) {
  Record record;
  for (const auto& field : RecordFields<Record>::fields())
    record.*field.member = organisation_detail::textOfMember(archive, field.key);
  return record;
}

// The record of a table row: each column read as text by its name (NULL
// and a missing column give an absent field).
template <typename Record>
Record recordFromRow(const platform::DbRow& row) {
  Record record;
  for (const auto& field : RecordFields<Record>::fields())
    record.*field.member = organisation_detail::textOfColumn(row, field.key);
  return record;
}

}  // namespace nimbra
