/*
 * Checks what the directory's read queries return for small tables whose rows are picked for their
 * edge cases. The rows go in through the insert methods of QuelorDBUtils, so changes made while
 * storing, such as lower-case login ids, show in the results. The queries find the file through
 * the provider set by the fixture, and mark people by the check that select() installs, which
 * therefore has to come before the query. The last test works without the fixture and gives a
 * provider that has no queue.
 */
#include "tests/directory/DirectoryFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

class DirectoryQueryTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    // The names hold the characters that matter to SQL: "%" and "_" are LIKE wildcards and the
    // quote ends a text literal. Person 3 is stored before person 1, so the order of a result can
    // be told from the order of insertion.
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(Value::parse(R"({"timestamp":"t1","data":[
      {"ID":3,"Name":"张三","PYName":"zs","loginid":"ZhangSan","DepartmentID":5,"DepartmentName":"Sales",
       "SubCompanyName":"North","HeaderURL":"/h/3.png","title":"Lead","mobile":"138","tel":"010","email":"z@x",
       "managerName":"Boss","statusName":"on","locationName":"F3","showorder":2},
      {"ID":1,"Name":"100% Lee","PYName":"L","loginid":"lee","DepartmentID":5,"managerName":"Boss","showorder":1},
      {"ID":2,"Name":"O'Brien_x","PYName":"ob","loginid":"obrien","DepartmentID":6,"showorder":1},
      {"ID":4,"Name":"Boss","PYName":"b","loginid":"boss","DepartmentID":6}
    ]})")));
    // One id needs more than 32 bits, and group 9 gets no members.
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmGroup(Value::parse(R"({"timestamp":"t","data":[
      {"ID":5000000000123,"Name":"Big"},{"ID":2,"Name":"Small"},{"ID":9,"Name":"Empty"}]})")));
    // User 4 is there to catch a shortened id: 5000000000123 less 1164 times 2^32 is 658067579, so
    // a 32-bit cut would look up the wrong group and find this row.
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmGroupMember(Value::parse(R"({"timestamp":"t","data":[
      {"GroupID":5000000000123,"UserID":3},{"GroupID":5000000000123,"UserID":1},{"GroupID":2,"UserID":2},
      {"GroupID":658067579,"UserID":4}]})")));
  }

  // A person without an id shows as "?" and so fails the comparison visibly.
  static std::vector<std::string> ids(const QuelorDBUtils::PersonList& people) {
    std::vector<std::string> out;
    for (const auto& p : people) out.push_back(p->uId().value_or("?"));
    return out;
  }
};

TEST_F(DirectoryQueryTest, PersonFromARowHasEveryFieldAndTheSelectionMark) {
  select({"3"});
  auto people = QuelorDBUtils::queryInformationByID("3");
  ASSERT_EQ(people.size(), 1u);
  const auto& p = *people[0];
  EXPECT_EQ(p.uId(), "3");
  EXPECT_EQ(p.isClicked(), "1");
  EXPECT_EQ(p.name(), "张三");
  // Sent as "ZhangSan"; the login id is turned to lower case on its way into the table.
  EXPECT_EQ(p.loginid(), "zhangsan");
  EXPECT_EQ(p.departmnetID(), "5");
  EXPECT_EQ(p.departmnetName(), "Sales");
  EXPECT_EQ(p.subCompanyName(), "North");
  EXPECT_EQ(p.locationName(), "F3");
  EXPECT_EQ(p.headUrl(), "/h/3.png");
  EXPECT_EQ(p.title(), "Lead");
  EXPECT_EQ(p.managerName(), "Boss");
  // The spelled-out form of the name, not the stored PYName, which is "zs".
  EXPECT_EQ(p.convertedPyName(), "zhang san");
  // The rows have no such values, and the fields stay unset rather than becoming empty text.
  EXPECT_FALSE(p.level());
  EXPECT_FALSE(p.date());
  // This query marks an unselected person "0", unlike the name search further down, which leaves
  // the mark unset.
  EXPECT_EQ(QuelorDBUtils::queryInformationByID("1")[0]->isClicked(), "0");

  EXPECT_EQ(ids(QuelorDBUtils::queryInformationBydepartmentID("5")), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(ids(QuelorDBUtils::querySubordinateByManagerName("Boss")), (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(QuelorDBUtils::queryInformationByID("77").empty());
  // All people on the queue, by first pinyin letter then name.
  EXPECT_EQ(ids(QuelorDBUtils::queryData()), (std::vector<std::string>{"1", "4", "2", "3"}));
}

TEST_F(DirectoryQueryTest, NameSearchesBindTheTextAndMatchWildcardsLiterally) {
  // Unescaped, "%" and "_" would match everybody; as literals they find only "100% Lee" and
  // "O'Brien_x". The text with OR finds nobody because it is bound as a value and never becomes
  // part of the statement.
  struct Case {
    std::string text;
    std::vector<std::string> byName;  // queryDataByName and fuzzy type 1
  } cases[] = {
      {"", {"3", "1", "2", "4"}},  // everybody
      {"%", {"1"}},
      {"_", {"2"}},
      {"O'Brien", {"2"}},
      {"lee", {"1"}},  // LIKE ignores ASCII case
      {"' OR 1=1 --", {}},
      {"张", {"3"}},
  };
  for (const auto& c : cases) {
    auto sorted = [](std::vector<std::string> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    // Both sides are sorted, so only who is found counts here, not the order.
    EXPECT_EQ(sorted(ids(QuelorDBUtils::queryDataByName(c.text))), sorted(c.byName)) << c.text;
    EXPECT_EQ(sorted(ids(QuelorDBUtils::fuzzyQueryWithName(c.text, 1))), sorted(c.byName)) << c.text;
  }
  // Type 2 finds person 3 by "z" and also takes "_" literally. Type 3 finds nobody, even for a
  // text that is part of a name.
  EXPECT_EQ(ids(QuelorDBUtils::fuzzyQueryWithName("z", 2)), (std::vector<std::string>{"3"}));
  EXPECT_TRUE(QuelorDBUtils::fuzzyQueryWithName("_", 2).empty());
  EXPECT_TRUE(QuelorDBUtils::fuzzyQueryWithName("Lee", 3).empty());

  // The name search fills the mark only for selected people.
  select({"1"});
  auto found = QuelorDBUtils::queryDataByName("Lee");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->isClicked(), "1");
  EXPECT_FALSE(QuelorDBUtils::queryDataByName("Boss")[0]->isClicked());
}

TEST_F(DirectoryQueryTest, LoginLookupsAndTheirEmptyResults) {
  EXPECT_EQ(QuelorDBUtils::queryNameHrmResourceByloginid("zhangsan"), "张三");
  EXPECT_EQ(QuelorDBUtils::queryNameHrmResourceByloginid("ZhangSan"), "");  // stored lower-case
  EXPECT_EQ(QuelorDBUtils::queryNameHrmResourceByloginid("nobody"), "");
  // Despite its name, this lookup by person id returns the login id, not "O'Brien_x".
  EXPECT_EQ(QuelorDBUtils::queryNameHrmResourceByPersonID("2"), "obrien");
  EXPECT_EQ(QuelorDBUtils::queryNameHrmResourceByPersonID("99"), "");

  // The answer follows the order of the login ids asked for, and an unknown one is left out
  // without a gap: three asked, two returned.
  auto list = QuelorDBUtils::queryDataHrmResource({"boss", "nobody", "zhangsan"});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]["Name"], "Boss");
  EXPECT_EQ((*list)[1], Value::parse(R"({"Name":"张三","HeaderURL":"/h/3.png","loginid":"zhangsan",
                                         "DepartmentName":"Sales","SubCompanyName":"North","resourceid":"3"})"));
  // When nobody is found the list itself is missing, so callers have to test it before use. The
  // single lookup below gives an empty object instead.
  EXPECT_FALSE(QuelorDBUtils::queryDataHrmResource({"nobody"}));
  EXPECT_EQ(QuelorDBUtils::querySingleDataHrmResource("nobody"), Value::object());
  EXPECT_EQ(QuelorDBUtils::querySingleDataHrmResource("lee")["resourceid"], "1");
  EXPECT_EQ(QuelorDBUtils::querySingleDataHrmResource("lee")["HeaderURL"], "");  // NULL column
  ASSERT_TRUE(QuelorDBUtils::queryDataHrmResourceBypresenceType("boss"));
  EXPECT_EQ(QuelorDBUtils::queryDataHrmResourceBypresenceType("boss")->uId(), "4");
  EXPECT_FALSE(QuelorDBUtils::queryDataHrmResourceBypresenceType("nobody"));
}

TEST_F(DirectoryQueryTest, GroupsKeepSixtyFourBitIdsAndMembersFollowThem) {
  // The ids come back as text but in numeric order; sorted as text, "5000000000123" would stand
  // before "9".
  EXPECT_EQ(QuelorDBUtils::queryDataGroupID(), (std::vector<std::string>{"2", "9", "5000000000123"}));
  auto groups = QuelorDBUtils::queryDataGroupByGroupID();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[2]->GroupID(), 5000000000123LL);
  EXPECT_EQ(groups[2]->GroupName(), "Big");
  // Members by PYName; the id is not cut to 32 bits (658067579 is its low half).
  EXPECT_EQ(ids(QuelorDBUtils::queryDataForGroupid(5000000000123LL)), (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(QuelorDBUtils::queryDataForGroupid(9).empty());
}

TEST_F(DirectoryQueryTest, SelectedPeopleComeByAscendingIdMarked) {
  select({"4", "1"});
  auto people = QuelorDBUtils::querySelectedDataPersonCount();
  EXPECT_EQ(ids(people), (std::vector<std::string>{"1", "4"}));
  for (const auto& p : people) EXPECT_EQ(p->isClicked(), "1");
  // A name in Latin letters is kept as it is, capitals included.
  EXPECT_EQ(people[1]->convertedPyName(), "Boss");

  // Read by key from the ids themselves: the same records; a repeated id
  // once, and ids that are not the text of a key ("007", "x") name nobody.
  auto byKey = QuelorDBUtils::querySelectedPeople({"4", "1", "4", "007", "x", "", "99999"});
  ASSERT_EQ(byKey.size(), people.size());
  // Compares the records behind the pointers, since the two queries build separate objects.
  for (size_t i = 0; i < people.size(); ++i) EXPECT_EQ(*byKey[i], *people[i]);
  // No ids means nobody, whereas an empty text in the name search means everybody.
  EXPECT_TRUE(QuelorDBUtils::querySelectedPeople({}).empty());
}

TEST_F(DirectoryQueryTest, WorkflowFoldersCarryTheirTypesInNumericOrder) {
  // Folders and types share one table: isParent "1" makes a row a folder, and a type names its
  // folder in `parent`.
  ASSERT_TRUE(QuelorDBUtils::insertDataToWorkFlow(Value::parse(R"({"timestamp":"w","data":[
    {"dsporder":"2","id":"20","isParent":"1","name":"HR","parent":"0"},
    {"dsporder":"10","id":"201","isParent":"0","name":"Leave","parent":"20"},
    {"dsporder":"9","id":"202","isParent":"0","name":"Hire","parent":"20"},
    {"dsporder":"9","id":"203","isParent":"0","name":"Appraisal","parent":"20"},
    {"dsporder":"1","id":"10","isParent":"1","name":"Finance","parent":"0"},
    {"dsporder":"1","id":"101","isParent":"0","name":"Costs","parent":"10"},
    {"dsporder":"x","id":"30","isParent":"01","name":"Odd","parent":"0"}]})")));
  auto folders = QuelorDBUtils::queryWorkFlowSettingArray();
  // In table order; "01" is not the text "1", so that row is not asked for.
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0]->workflowid(), "20");
  // Stored as the text "2" and handed out as a number.
  EXPECT_EQ(folders[0]->dsporder(), 2);
  // The display order is a number kept as text: "9" comes before "10", and
  // one order falls back on the name.
  std::vector<std::string> order;
  for (const auto& type : folders[0]->sonModeArray()) order.push_back(type->workflowid().value_or(""));
  // 203 and 202 share order 9, so "Appraisal" comes before "Hire"; 201 follows with 10. Compared
  // as text, "10" would come before "9" and put 201 first.
  EXPECT_EQ(order, (std::vector<std::string>{"203", "202", "201"}));
  EXPECT_EQ(folders[0]->sonModeArray()[1]->dsporder(), 9);
  EXPECT_EQ(folders[1]->name(), "Finance");
  EXPECT_EQ(folders[1]->sonModeArray()[0]->parent(), "10");
  // The rows above have no value of this name, yet the folder comes back with "1".
  EXPECT_EQ(folders[1]->isChoosen(), "1");
}

// The types of every folder come from one statement: each folder gets the
// rows naming it as parent, in the statement's order, as its own nodes;
// rows under a parent that is not a folder go nowhere.
TEST_F(DirectoryQueryTest, WorkflowTypesAreHandedToTheirFoldersFromOneRead) {
  Value rows = Value::array();
  for (int f = 1; f <= 200; ++f) {
    rows.push_back({{"dsporder", std::to_string(f)}, {"id", "F" + std::to_string(f)}, {"isParent", "1"},
                    {"name", "Folder " + std::to_string(f)}, {"parent", "0"}});
    // The types are stored from 3 down to 1, so the ascending order expected below has to come
    // from sorting by dsporder.
    for (int t = 3; t >= 1; --t)
      rows.push_back({{"dsporder", std::to_string(t)}, {"id", "T" + std::to_string(f) + "." + std::to_string(t)},
                      {"isParent", "0"}, {"name", "Type"}, {"parent", "F" + std::to_string(f)}});
  }
  // Repeats the id of the seventh folder, so the three types under "F7" belong to two folders at
  // once.
  rows.push_back({{"id", "F7"}, {"isParent", "1"}, {"name", "Same id"}, {"parent", "0"}});
  // Its parent is a type and not a folder, so no folder may receive this row.
  rows.push_back({{"id", "X"}, {"isParent", "0"}, {"name", "Orphan"}, {"parent", "T1.1"}});
  rows.push_back({{"id", "E"}, {"isParent", "1"}, {"name", "Empty"}, {"parent", "0"}});
  ASSERT_TRUE(QuelorDBUtils::insertDataToWorkFlow(Value{{"timestamp", "w"}, {"data", rows}}));

  const auto folders = QuelorDBUtils::queryWorkFlowSettingArray();
  // The 200 numbered folders, the repeated "F7" and the empty one; "X" is no folder and is not
  // counted.
  ASSERT_EQ(folders.size(), 202u);
  for (size_t f = 0; f < 200; ++f) {
    const auto& types = folders[f]->sonModeArray();
    ASSERT_EQ(types.size(), 3u) << f;
    for (size_t t = 0; t < 3; ++t)
      EXPECT_EQ(types[t]->workflowid(), "T" + std::to_string(f + 1) + "." + std::to_string(t + 1));
  }
  // Folders keep the table's order, so index 200 is the first one stored after the loop, and the
  // original "F7" is at index 6.
  const auto& twin = folders[200];
  EXPECT_EQ(twin->name(), "Same id");
  ASSERT_EQ(twin->sonModeArray().size(), 3u);
  // Compares pointers: with shared nodes, a change to a type in one folder would appear in the
  // other.
  EXPECT_NE(twin->sonModeArray()[0], folders[6]->sonModeArray()[0]);  // nodes of its own
  EXPECT_TRUE(folders[201]->sonModeArray().empty());
}

TEST_F(DirectoryQueryTest, HasDataNeedsEveryTableAndTheStamps) {
  EXPECT_FALSE(QuelorDBUtils::hasData());  // no departments, sub-companies or company yet
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmDepartment(Value::parse(R"({"data":[{"ID":5,"Name":"D"}]})")));
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmSubCompany(Value::parse(R"({"data":[{"ID":2,"Name":"S"}]})")));
  // Only the company is still missing, and one empty table is enough for a "no".
  EXPECT_FALSE(QuelorDBUtils::hasData());
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmCompany(Value::parse(R"({"data":[{"ID":1,"Name":"C"}]})")));
  // No workflow rows have been stored in this test, so hasData() does not wait for that table.
  EXPECT_TRUE(QuelorDBUtils::hasData());
  auto stamps = QuelorDBUtils::queryDataFromSyncInfo();
  EXPECT_EQ(stamps["HrmResource"], "t1");
  // A table stored without a timestamp has no entry, while "WorkFlow", which was not stored at all
  // here, is listed with "0". Code reading the stamps has to cope with both.
  EXPECT_EQ(stamps.count("HrmCompany"), 0u);  // stored without a time
  EXPECT_EQ(stamps["WorkFlow"], "0");
}

// With a path but no queue, each query has to return its own form of "nothing": an empty list, a
// missing value, empty text or false.
TEST(DirectoryMissingFile, QueriesWithoutAQueueAreEmptyAndCreateNoFile) {
  const std::string path = platform::fs::join(platform::fs::documentsDir(), "nowhere_db.sqlite");
  QuelorDBUtils::setDatabaseProvider([path] { return DirectoryDatabase{nullptr, path, "x_"}; });
  EXPECT_TRUE(QuelorDBUtils::queryInformationByID("1").empty());
  EXPECT_TRUE(QuelorDBUtils::queryDataFromSyncInfo().empty());
  EXPECT_FALSE(QuelorDBUtils::queryDataHrmResource({"a"}));
  EXPECT_EQ(QuelorDBUtils::queryNameHrmResourceByloginid("a"), "");
  EXPECT_TRUE(QuelorDBUtils::queryWorkFlowSettingArray().empty());
  EXPECT_FALSE(QuelorDBUtils::hasData());
  // SQLite usually creates a missing file when it opens one, so a query that fell back on the path
  // would leave one behind.
  EXPECT_FALSE(platform::fs::exists(path));
  // There is no fixture here to clean up, and a provider left in place would carry over into later
  // tests.
  QuelorDBUtils::setDatabaseProvider(nullptr);
}

}  // namespace
}  // namespace nimbra::test
