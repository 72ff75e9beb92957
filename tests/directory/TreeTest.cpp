/*
 * Stores small hand-written tables through the insert functions of QuelorDBUtils, then checks the
 * organisation tree that the queries build from them. Rows travel as JSON in the shape of a sync
 * reply, go into the database and come back nested as company, sub-companies, departments and
 * people. The tree is read either as a plain nested value or as a compact object that expands to
 * the same shape. Between them the tests fix the order of siblings, the handling of looping parent
 * ids, the memory taken by repeated texts and the result for absent data.
 */
#include "tests/directory/DirectoryFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

// "Name(level)[children]" for units, "Name(level)" for people.
std::string outline(const Value& list) {
  std::string out;
  for (const auto& e : list) {
    if (!out.empty()) out += " ";
    // Units and people are told apart by the presence of "Objects", which a unit has even when
    // empty, and so prints "[]". Their name keys differ in case as well: "name" for a unit, "Name"
    // for a person.
    if (e.contains("Objects")) {
      out += e["name"].get<std::string>() + "(" + e["level"].get<std::string>() + ")[" + outline(e["Objects"]) + "]";
    } else {
      out += e["Name"].get<std::string>() + "(" + e["level"].get<std::string>() + ")";
    }
  }
  return out;
}

class OrganisationTreeTest : public DirectoryTest {
 protected:
  // Takes the insert function as a pointer and wraps the rows in a reply with the stamp "t". A
  // failed assertion here ends only this helper; the test itself goes on.
  void store(platform::Result<QuelorDBUtils::TableWrite> (*write)(const Value&), const char* rows) {
    ASSERT_TRUE(write(Value::parse(std::string(R"({"timestamp":"t","data":)") + rows + "}"))) << rows;
  }
};

TEST_F(OrganisationTreeTest, FixtureDirectoryGivesTheExactNestedTree) {
  store(QuelorDBUtils::insertDataToHrmCompany, R"([{"ID":1,"Name":"Acme"}])");
  store(QuelorDBUtils::insertDataToHrmSubCompany, R"([
    {"ID":10,"Name":"North","supSubCompanyID":0,"companyID":1,"showorder":2},
    {"ID":11,"Name":"East","supSubCompanyID":0,"companyID":1,"showorder":1},
    {"ID":12,"Name":"North Branch","supSubCompanyID":10,"companyID":1,"showorder":""},
    {"ID":13,"Name":"Empty","supSubCompanyID":0,"companyID":1,"showorder":3},
    {"ID":14,"Name":"Elsewhere","supSubCompanyID":0,"companyID":2,"showorder":0}])");
  store(QuelorDBUtils::insertDataToHrmDepartment, R"([
    {"ID":100,"Name":"Sales","SubCompanyID":10,"supDepartmentID":0,"showorder":2},
    {"ID":101,"Name":"Admin","SubCompanyID":10,"supDepartmentID":0,"showorder":1},
    {"ID":102,"Name":"South Sales","SubCompanyID":10,"supDepartmentID":100,"showorder":1},
    {"ID":103,"Name":"Ops","SubCompanyID":11,"supDepartmentID":0,"showorder":""},
    {"ID":104,"Name":"Ops B","SubCompanyID":11,"supDepartmentID":0,"showorder":1},
    {"ID":107,"Name":"Ops A","SubCompanyID":11,"supDepartmentID":0,"showorder":1},
    {"ID":105,"Name":"Branch","SubCompanyID":12,"supDepartmentID":0,"showorder":1},
    {"ID":0,"Name":"Zero","SubCompanyID":11,"supDepartmentID":0,"showorder":5}])");
  store(QuelorDBUtils::insertDataToHrmResource, R"([
    {"ID":1000,"Name":"Ann","PYName":"a","DepartmentID":100,"showorder":2},
    {"ID":1001,"Name":"Bo","PYName":"b","DepartmentID":100,"showorder":"","SubCompanyName":"North",
     "DepartmentName":"Sales","HeaderURL":"/b.png","mobile":"1","tel":"2","email":"b@x","managerName":"Ann",
     "statusName":"on","title":"Clerk"},
    {"ID":1002,"Name":"Cy","PYName":"c","DepartmentID":102,"showorder":1},
    {"ID":1003,"Name":"张三","PYName":"zs","DepartmentID":101,"showorder":1,"loginid":"ZS","locationName":"F3"},
    {"ID":1004,"Name":"Ed","PYName":"e","DepartmentID":0,"showorder":1},
    {"ID":1006,"Name":"Ann2","PYName":"a","DepartmentID":100,"showorder":2},
    {"ID":1005,"Name":"Fay","PYName":"f","DepartmentID":999,"showorder":1}])");

  // The level is the depth below the company: Acme 0, North 1, Sales 2, South Sales 3 and Cy 4.
  // Ed's department 0 is a listed one, so he appears under "Zero", while Fay's 999 does not exist
  // and she is left out.
  const Value tree = QuelorDBUtils::queryDataHrmCompany();
  // Units by showorder (empty first), then name; a department's people come
  // before its sub-departments and a sub-company's departments before its
  // child sub-companies; the department that is its own parent ("Zero", id
  // 0) gets no sub-departments; people without a listed department and
  // sub-companies of another company are not in the tree.
  EXPECT_EQ(outline(tree),
            "Acme(0)["
            "East(1)[Ops(2)[] Ops A(2)[] Ops B(2)[] Zero(2)[Ed(3)]] "
            "North(1)[Admin(2)[张三(3)] Sales(2)[Bo(3) Ann(3) Ann2(3) South Sales(3)[Cy(4)]] "
            "North Branch(2)[Branch(3)[]]] "
            "Empty(1)[]]");

  ASSERT_EQ(tree.size(), 1u);
  // Sorted by character, "Objects" would come before the lower-case keys, so this also shows that
  // the keys keep the order in which they were put in.
  std::vector<std::string> keys;
  for (auto it = tree[0].begin(); it != tree[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"level", "name", "Objects"}));
  // An empty sub-company is still a unit.
  EXPECT_EQ(tree[0]["Objects"][2]["Objects"], Value::array());

  // The path follows the sorted order: North is the second sub-company and Sales its second
  // department, after Admin.
  const Value& sales = tree[0]["Objects"][1]["Objects"][1];
  // Numbers come back as text, and the key is spelled "departmnetName", which readers must match.
  // Bo was stored without loginid and locationName, and the exact comparison shows that such keys
  // are left out instead of being sent empty.
  EXPECT_EQ(sales["Objects"][0], Value::parse(R"({"level":"3","Name":"Bo","HeaderURL":"/b.png","pyName":"b",
      "subCompanyName":"North","departmnetName":"Sales","mobile":"1","tel":"2","email":"b@x","managerName":"Ann",
      "statusName":"on","title":"Clerk","ID":"1001","convertedPyName":"Bo"})"));
  const Value& zhang = tree[0]["Objects"][1]["Objects"][0]["Objects"][0];
  // Stored as "ZS": the login id is lower-cased on its way to the tree.
  EXPECT_EQ(zhang["loginid"], "zs");
  EXPECT_EQ(zhang["locationName"], "F3");
  EXPECT_EQ(zhang["convertedPyName"], "zhang san");
  EXPECT_EQ(zhang["ID"], "1003");

  // A person entry fills a record by key-value rules.
  QuelorPersonMode p;
  p.setValuesForKeysWithDictionary(zhang);
  EXPECT_EQ(p.uId(), "1003");
  EXPECT_EQ(p.level(), "3");
  EXPECT_EQ(p.pyName(), "zs");
}

// Id 0 is both a possible unit and the mark for "no parent", so a unit with id 0 below a top unit
// leads back to the top. Building must stop at units already placed.
TEST_F(OrganisationTreeTest, CyclicParentIdsEndAndListEachUnitOnce) {
  store(QuelorDBUtils::insertDataToHrmCompany, R"([{"ID":1,"Name":"Acme"}])");
  // Sub-company 0 under 10: its children would be every top sub-company,
  // 10 included, and so on without end.
  store(QuelorDBUtils::insertDataToHrmSubCompany, R"([
    {"ID":10,"Name":"Top","supSubCompanyID":0,"companyID":1,"showorder":1},
    {"ID":0,"Name":"Loop","supSubCompanyID":10,"companyID":1,"showorder":1},
    {"ID":20,"Name":"Ring A","supSubCompanyID":21,"companyID":1},
    {"ID":21,"Name":"Ring B","supSubCompanyID":20,"companyID":1}])");
  // Department 0 under 5: the same loop among departments.
  store(QuelorDBUtils::insertDataToHrmDepartment, R"([
    {"ID":5,"Name":"Dept","SubCompanyID":10,"supDepartmentID":0,"showorder":1},
    {"ID":0,"Name":"Zero","SubCompanyID":10,"supDepartmentID":5,"showorder":1},
    {"ID":6,"Name":"Other top","SubCompanyID":0,"supDepartmentID":0,"showorder":2}])");
  // Department 0 exists here, so Ann belongs to it and is not taken for a person without a
  // department.
  store(QuelorDBUtils::insertDataToHrmResource, R"([{"ID":1,"Name":"Ann","PYName":"a","DepartmentID":0}])");

  const Value tree = QuelorDBUtils::queryDataHrmCompany();
  // Under Zero come the departments with parent 0: Dept is already placed and is skipped, Other
  // top is added. Departments are done before child sub-companies, so Loop, to which Other top
  // belongs by its SubCompanyID, finds it placed and stays empty. Ring A and Ring B name only each
  // other as parent, are never reached from the top and do not appear.
  EXPECT_EQ(outline(tree), "Acme(0)[Top(1)[Dept(2)[Zero(3)[Ann(4) Other top(4)[]]] Loop(2)[]]]");
}

TEST_F(OrganisationTreeTest, TextsPeopleShareAreHeldOnceInTheTree) {
  // 200 people of one department with long unit, manager, status, title and
  // office texts: held once a person, the tree would take over 200 x 600
  // bytes for them alone.
  const std::string longText(100, 'x');
  store(QuelorDBUtils::insertDataToHrmCompany, R"([{"ID":1,"Name":"Acme"}])");
  store(QuelorDBUtils::insertDataToHrmSubCompany, R"([{"ID":10,"Name":"North","supSubCompanyID":0,"companyID":1}])");
  store(QuelorDBUtils::insertDataToHrmDepartment, R"([{"ID":100,"Name":"Sales","SubCompanyID":10,"supDepartmentID":0}])");
  Value people = Value::array();
  for (int i = 1; i <= 200; ++i)
    people.push_back({{"ID", i}, {"Name", "P" + std::to_string(i)}, {"PYName", "p"}, {"DepartmentID", 100},
                      {"mobile", std::to_string(13900000000 + i)}, {"SubCompanyName", "S" + longText},
                      {"DepartmentName", "D" + longText}, {"managerName", "M" + longText},
                      {"statusName", "T" + longText}, {"title", "U" + longText}, {"locationName", "L" + longText}});
  // The dumped string is a temporary, but it lives until the call returns, and the helper copies
  // the text into its own.
  store(QuelorDBUtils::insertDataToHrmResource, people.dump().c_str());

  const auto tree = QuelorDBUtils::queryOrganisationTree();
  // The bound is 40,000 bytes, 200 a person. Six texts of 101 characters for each of 200 people
  // would take 121,200 unshared. The leading letter keeps the six apart, so the saving has to come
  // from sharing between people.
  EXPECT_LT(tree->byteSize(), 200u * 200u);
  // Each entry still reads as its own, with every text in place.
  const Value sales = tree->toValue()[0]["Objects"][0]["Objects"][0]["Objects"];
  // Must stop the test on a wrong size, since entry 199 is read next.
  ASSERT_EQ(sales.size(), 200u);
  for (const auto& person : {sales[0], sales[199]}) {
    EXPECT_EQ(person["departmnetName"], "D" + longText);
    EXPECT_EQ(person["managerName"], "M" + longText);
    EXPECT_EQ(person["locationName"], "L" + longText);
    EXPECT_EQ(person["pyName"], "p");
  }
  EXPECT_EQ(sales[0]["mobile"], "13900000001");
  // Sorted by name, P99 would be last. People with no showorder therefore follow their id or the
  // order they were stored in, which are the same here.
  EXPECT_EQ(sales[199]["Name"], "P200");
}

TEST_F(OrganisationTreeTest, EmptyOrMissingTablesGiveAnEmptyTree) {
  EXPECT_EQ(QuelorDBUtils::queryDataHrmCompany(), Value::array());
  // Without the table the query itself cannot run, and the caller still gets an empty list, the
  // same as for a table with no rows.
  queue->inDatabase([](platform::Db& db) { ASSERT_TRUE(db.execute("DROP TABLE HrmCompany")); });
  EXPECT_EQ(QuelorDBUtils::queryDataHrmCompany(), Value::array());
}

}  // namespace
}  // namespace nimbra::test
