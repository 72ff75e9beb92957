// The records of the user's own organisation tables: the keyword test and
// the archives the global cache keeps.
#include <gtest/gtest.h>

#include "core/OrganisationRecords.h"

namespace nimbra {
namespace {

using platform::Value;

TEST(OrganisationRecordsTest, LikeFindsTheKeywordInTheNameOrElseThePinyinInAnyCase) {
  struct Case {
    const char* name;
    const char* pyname;
    const char* keyword;
    bool person;  // UserData's answer
    bool unit;    // DepartmentData, SubCompanyData and GroupData with that name
  };
  const Case cases[] = {
      {"Zhang San", "zs", "zhang", true, true},   // the name, letter case only
      {"张三", "zhangsan", "ZHANG", true, false},  // the pinyin only
      {"张三", "zhangsan", "张", true, true},
      {"", "zhangsan", "san", true, false},       // no name: the pinyin still counts
      {"张三", "", "zhang", false, false},        // no pinyin, not in the name
      {"", "", "a", false, false},
      {"Émile", "emile", "EMI", true, false},     // accents are not folded away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.pyname + " ~ " + c.keyword);
    UserData person;
    person.name = c.name;
    person.pyname = c.pyname;
    EXPECT_EQ(person.like(c.keyword), c.person);
    DepartmentData department;
    department.name = c.name;
    SubCompanyData subCompany;
    subCompany.name = c.name;
    GroupData group;
    group.name = c.name;
    EXPECT_EQ(department.like(c.keyword), c.unit);
    EXPECT_EQ(subCompany.like(c.keyword), c.unit);
    EXPECT_EQ(group.like(c.keyword), c.unit);
  }
}

TEST(OrganisationRecordsTest, ArchivesKeepEveryFieldUnderItsKeyAndReadMissingOrNullKeysAsAbsent) {
  UserData person;
  person.userID = "7";
  person.name = "王五";
  person.pyname = "ww";
  person.departmentID = "3";
  person.status = "正式";
  const Value archive = archiveOf(person);
  EXPECT_EQ(archive["id"], "7");
  EXPECT_EQ(archive["departmentid"], "3");
  EXPECT_EQ(archive["status"], "正式");
  const UserData back = recordFromArchive<UserData>(archive);
  EXPECT_EQ(back.userID, "7");
  EXPECT_EQ(back.name, "王五");
  EXPECT_EQ(back.pyname, "ww");
  EXPECT_EQ(back.departmentID, "3");
  EXPECT_EQ(back.status, "正式");
  EXPECT_EQ(back.mobile, "");

  // An archive of an older or other writer: keys missing, null, numbers.
  const Value partial{{"id", 12}, {"name", nullptr}, {"supdepartmentid", "4"}};
  const DepartmentData department = recordFromArchive<DepartmentData>(partial);
  EXPECT_EQ(department.departmentID, "12");
  EXPECT_EQ(department.name, "");
  EXPECT_EQ(department.supDepartmentID, "4");
  EXPECT_EQ(department.subCompanyID, "");
  EXPECT_FALSE(department.like("x"));

  const SyncInfoData row = recordFromArchive<SyncInfoData>(Value{{"synctable", "HrmGroup"}, {"synclasttime", "0"}});
  EXPECT_EQ(row.ID, "");
  EXPECT_EQ(row.syncTable, "HrmGroup");
  EXPECT_EQ(row.syncLastTime, "0");

  // The schedule type keeps its stored form: "id", "name", "color".
  const ScheduleType type{"2", "出差", "#3A8EE0"};
  EXPECT_EQ(type.archive(), (Value{{"id", "2"}, {"name", "出差"}, {"color", "#3A8EE0"}}));
  EXPECT_EQ(ScheduleType::fromArchive(Value{{"id", "2"}}), (ScheduleType{"2", "", ""}));
  EXPECT_EQ(recordFromArchive<CompanyData>(Value("not an object")).companyID, "");
}

}  // namespace
}  // namespace nimbra
