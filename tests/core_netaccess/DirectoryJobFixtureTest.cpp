// The directory job on a generated organisation of 10,000 people: the list of
// all people and the organisation tree it hands out, and every stored copy of
// them, must stay byte for byte what they were when the job was first
// measured at scale. The digests below were taken from the job as it stood
// before it was reworked for large directories; any change in order, keys,
// levels or transliteration shows here.
#include "directory/PersonLists.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "tests/core_netaccess/NetAccessFixture.h"

namespace netaccesstest {
namespace {

using nimbra::QuelorDBUtils;

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "Smith", "O'Neil"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", " Ann", "Bo", "", "涛"};

std::string nameOf(int i) { return std::string(kSurnames[i % 12]) + kGiven[(i / 12) % 14] + kGiven[(i / 168) % 14]; }

// 10,000 people in 500 departments of 20 sub-companies, with the mess real
// directories have: showorders as numbers, texts, empty or missing; people
// without pinyin initials (transliterated) or with an empty one; ids as
// numbers and as texts; departments that do not exist; missing fields.
Value peopleRows() {
  Value rows = Value::array();
  for (int i = 0; i < 10000; ++i) {
    Value r = Value::object();
    r["ID"] = i % 97 == 0 ? Value(std::to_string(i + 1)) : Value(i + 1);
    switch (i % 5) {
      case 0: r["showorder"] = i % 13; break;
      case 1: r["showorder"] = ""; break;
      case 2: r["showorder"] = std::to_string(i % 11); break;
      case 3: break;
      default: r["showorder"] = 2.5; break;
    }
    r["Name"] = nameOf(i);
    if (i % 3 == 0) r["PYName"] = "p" + std::string(1, static_cast<char>('a' + i % 26));
    else if (i % 3 == 1) r["PYName"] = "";
    if (i % 4 != 0) r["HeaderURL"] = "/downloadpic.do?url=/h/" + std::to_string(i) + ".png";
    const int dept = i % 503 + 1;  // 501..503 do not exist
    r["DepartmentID"] = dept;
    r["DepartmentName"] = "Department " + std::to_string(dept);
    r["SubCompanyID"] = dept % 20 + 1;
    r["SubCompanyName"] = "Sub " + std::to_string(dept % 20 + 1);
    if (i % 6 != 0) r["mobile"] = "138" + std::to_string(10000000 + i);
    r["tel"] = i % 2 ? Value("010-" + std::to_string(i)) : Value(nullptr);
    r["email"] = "u" + std::to_string(i) + "@example.com";
    r["title"] = i % 9 == 0 ? "Manager" : "Engineer";
    r["managerName"] = nameOf(i / 10);
    r["statusName"] = "Active";
    if (i % 8 != 0) r["loginid"] = (i % 2 ? "User" : "user") + std::to_string(i);
    if (i % 5 != 0) r["locationName"] = "Building " + std::to_string(i % 7);
    rows.push_back(std::move(r));
  }
  return rows;
}

Value unitRows(bool subCompanies) {
  Value rows = Value::array();
  if (subCompanies) {
    for (int s = 1; s <= 20; ++s)
      rows.push_back({{"ID", s}, {"Name", "Sub " + std::to_string(s)}, {"showorder", s % 4 ? Value(s % 3) : Value("")},
                      {"supSubCompanyID", s > 15 ? s - 15 : 0}, {"companyID", s == 20 ? 2 : 1}});
  } else {
    for (int d = 1; d <= 500; ++d) {
      const int parent = d % 5 == 1 ? 0 : d - 1 - (d % 3);
      rows.push_back({{"ID", d}, {"Name", d % 11 ? "Dept " + std::to_string(d) : "部门" + std::to_string(d)},
                      {"supDepartmentID", parent < 1 ? 0 : parent}, {"showorder", d % 9},
                      {"SubCompanyID", d % 20 + 1}});
    }
  }
  return rows;
}

Value reply(Value rows) { return {{"timestamp", "2026-03-01 10:00:00"}, {"data", std::move(rows)}}; }

std::string digest(const Value& v) { return platform::md5Hex(v.dump()); }

class DirectoryJobFixtureTest : public NetAccessFixture {
 protected:
  void SetUp() override {
    NetAccessFixture::SetUp();
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmCompany(
        reply(Value::parse(R"([{"ID":1,"Name":"Acme"}])"))));
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmSubCompany(reply(unitRows(true))));
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmDepartment(reply(unitRows(false))));
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(reply(peopleRows())));
    net().reset();
  }
};

TEST_F(DirectoryJobFixtureTest, TenThousandPeopleGiveTheSameListTreeAndCopiesAsBefore) {
  lists().getOrgArraAndPersonArrayFromCache(false);
  ASSERT_TRUE(net().waitForJobs(120));
  platform::MainLoop::shared().drainMain();

  const auto people = lists().allPersonArray();
  ASSERT_EQ(people->size(), 10000u);
  const Value archived = nimbra::PersonLists::archivePersons(*people);
  const Value tree = lists().orgArray()->toValue();
  ASSERT_EQ(tree.size(), 1u);

  // A few entries spelled out, so a change shows where it is.
  EXPECT_EQ(archived[0].dump(), R"({"isClicked":"0","name":"O'Neil","headUrl":"/downloadpic.do?url=/h/2171.png",)"
                                R"("uId":"2172","PYName":"O","loginid":"user2171","subCompanyName":"Sub 1",)"
                                R"("locationName":"Building 1","departmnetName":"Department 160","title":"Engineer",)"
                                R"("mobile":"13810002171","tel":"010-2171","email":"u2171@example.com",)"
                                R"("managerName":"李静芳","statusName":"Active","convertedPyName":"O'Neil"})");
  EXPECT_EQ(archived[9999].dump(), R"({"isClicked":"0","name":"赵静静","headUrl":"/downloadpic.do?url=/h/7783.png",)"
                                   R"("uId":"7784","PYName":"zjj","loginid":"user7783","subCompanyName":"Sub 20",)"
                                   R"("locationName":"Building 6","departmnetName":"Department 239",)"
                                   R"("title":"Engineer","mobile":"13810007783","tel":"010-7783",)"
                                   R"("email":"u7783@example.com","managerName":"Smith军静","statusName":"Active",)"
                                   R"("convertedPyName":"zhao jing jing"})");
  EXPECT_EQ(tree[0]["Objects"][0]["Objects"][0]["Objects"][0].dump(),
            R"({"level":"3","Name":"李伟静","HeaderURL":"/downloadpic.do?url=/h/673.png","pyName":"lwj",)"
            R"("subCompanyName":"Sub 12","departmnetName":"Department 171","mobile":"13810000673",)"
            R"("tel":"010-673","email":"u673@example.com","managerName":"赵丽伟","statusName":"Active",)"
            R"("title":"Engineer","ID":"674","loginid":"user673","locationName":"Building 1",)"
            R"("convertedPyName":"li wei jing"})");

  EXPECT_EQ(digest(archived), "15D9FD3493A886761FD7298673687618");
  EXPECT_EQ(digest(tree), "4B7F8133532523B176CC670CC23856E3");

  // The stored copies are the same lists.
  const std::string host = net().hostKey();
  EXPECT_EQ(net().egoPubilcCache()->objectForKey(PersonLists::kCacheAllPersonArray), archived);
  EXPECT_EQ(net().egoPubilcCache()->objectForKey(PersonLists::kCacheOrgArray), tree);
  EXPECT_EQ(NetAccess::globalCache()->objectForKey(NetAccess::kGlobalAllPerson), archived);
  EXPECT_EQ(NetAccess::globalCache()->objectForKey(NetAccess::kGlobalOrgTree), tree);
  auto data = defaults().dataForKey(host + "_" + NetAccess::kGlobalAllPerson);
  ASSERT_TRUE(data);
  EXPECT_EQ(platform::parseJson(platform::stringFromBytes(*data)), archived);
  EXPECT_EQ(defaults().objectForKey(host + "_" + NetAccess::kGlobalOrgTree), tree);

  // The archive the copies were made from is gone once they are written.
  for (const auto& name : platform::fs::list(platform::fs::tmpDir()))
    EXPECT_EQ(name.find("people-"), std::string::npos) << name;
}

}  // namespace
}  // namespace netaccesstest
