#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "directory/QuelorGroupMode.h"
#include "directory/QuelorPersonMode.h"
#include "workflow/pickers/WorkFlowSettingMode.h"
#include "platform/base/Archive.h"

namespace nimbra {
namespace {

using platform::Archive;
using platform::Value;

QuelorPersonMode fullPerson() {
  QuelorPersonMode p;
  p.setIsClicked("1");
  p.setName("张三");
  p.setHeadUrl("/img/1.png");
  p.setUId("17");
  p.setPyName("zs");
  p.setLoginid("zhangsan");
  p.setSubCompanyName("North");
  p.setLocationName("Floor 3");
  p.setDepartmnetName("Sales");
  p.setDepartmnetID("5");
  p.setTitle("Manager");
  p.setMobile("13800000000");
  p.setTel("010-1");
  p.setEmail("z@example.com");
  p.setManagerName("Li Si");
  p.setStatusName("active");
  p.setLevel("3");
  p.setDate(1772438400.5);
  p.setConvertedPyName("zhang san");
  return p;
}

TEST(PersonRecord, ArchiveRoundTripKeepsEveryFieldButTheDepartmentId) {
  const QuelorPersonMode original = fullPerson();
  const Value archived = Archive::archive(original);
  // The keys are a stored format, in this order.
  std::vector<std::string> keys;
  for (auto it = archived.begin(); it != archived.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"isClicked", "name", "headUrl", "uId", "PYName", "loginid",
                                            "subCompanyName", "locationName", "departmnetName", "title", "mobile",
                                            "tel", "email", "managerName", "statusName", "level", "date",
                                            "convertedPyName"}));

  // Through the archive's text, as the caches and files keep it.
  auto reread = Archive::parse(Archive(archived).toJson());
  ASSERT_TRUE(reread);
  QuelorPersonMode back = Archive::unarchive<QuelorPersonMode>(reread->value());
  EXPECT_FALSE(back.departmnetID());
  QuelorPersonMode expected = original;
  expected.setDepartmnetID(std::nullopt);
  EXPECT_EQ(back, expected);
}

TEST(PersonRecord, ArchiveWithoutLevelOrDateLeavesThemAbsent) {
  Value archived = Value::object();
  archived["name"] = "Ann";
  archived["uId"] = "3";
  QuelorPersonMode p = Archive::unarchive<QuelorPersonMode>(archived);
  EXPECT_EQ(p.name(), "Ann");
  EXPECT_EQ(p.uId(), "3");
  EXPECT_FALSE(p.level());
  EXPECT_FALSE(p.date());
  EXPECT_FALSE(p.isClicked());
  // An absent field is written as absent, not as an empty text.
  EXPECT_FALSE(Archive::archive(p).contains("level"));
}

TEST(PersonRecord, FillingFromDictionaryMatchesFieldNamesAndIgnoresOthers) {
  QuelorPersonMode p;
  p.setValuesForKeysWithDictionary(
      Value::parse(R"({"Name":"Ann","HeaderURL":"/a.png","ID":"9","DepartmentName":"Sales","PYName":"x"})"));
  EXPECT_EQ(p.name(), "Ann");
  EXPECT_EQ(p.headUrl(), "/a.png");
  EXPECT_EQ(p.uId(), "9");
  EXPECT_FALSE(p.departmnetName());
  EXPECT_FALSE(p.pyName());  // "PYName" differs beyond the first letter

  // An organisation-tree person entry fills the tree's fields only.
  QuelorPersonMode q;
  q.setValuesForKeysWithDictionary(Value::parse(R"({
    "level":"3","Name":"Bo","HeaderURL":"h","pyName":"b","subCompanyName":"S","departmnetName":"D",
    "mobile":"1","tel":"2","email":"e","managerName":"M","statusName":"on","title":"T","ID":"4",
    "loginid":"bo","locationName":"L","convertedPyName":"bo"})"));
  EXPECT_EQ(q.level(), "3");
  EXPECT_EQ(q.pyName(), "b");
  EXPECT_EQ(q.departmnetName(), "D");
  EXPECT_EQ(q.uId(), "4");
  EXPECT_EQ(q.locationName(), "L");
  EXPECT_EQ(q.convertedPyName(), "bo");
  EXPECT_FALSE(q.isClicked());
  EXPECT_FALSE(q.departmnetID());
  EXPECT_FALSE(q.date());
}

// A record keeps all its texts in one string: setting, changing or clearing
// one field, in any order, must leave every other field as it was, and the
// same fields make the same record whatever order they were set in.
TEST(PersonRecord, EachFieldKeepsItsOwnTextWhateverIsSetAroundIt) {
  const std::string longText(20000, 'x');  // a length that takes three bytes to note
  struct Step {
    void (QuelorPersonMode::*set)(QuelorPersonMode::Text);
    std::optional<std::string> value;
  };
  const Step steps[] = {
      {&QuelorPersonMode::setConvertedPyName, "zhang san"}, {&QuelorPersonMode::setIsClicked, "0"},
      {&QuelorPersonMode::setName, "张三"},                  {&QuelorPersonMode::setEmail, longText},
      {&QuelorPersonMode::setTel, ""},                       {&QuelorPersonMode::setName, "李四"},
      {&QuelorPersonMode::setIsClicked, std::nullopt},       {&QuelorPersonMode::setLevel, std::string(200, 'l')},
      {&QuelorPersonMode::setUId, "17"},                     {&QuelorPersonMode::setEmail, "short@example.com"},
  };
  QuelorPersonMode record;
  QuelorPersonMode reversed;
  for (const auto& step : steps) (record.*step.set)(step.value);
  for (auto it = std::rbegin(steps); it != std::rend(steps); ++it) {
    // Only each field's last value counts: set it once, from the end.
    bool later = false;
    for (auto after = std::rbegin(steps); after != it; ++after) later = later || after->set == it->set;
    if (!later) (reversed.*it->set)(it->value);
  }
  EXPECT_EQ(record.name(), "李四");
  EXPECT_EQ(record.convertedPyName(), "zhang san");
  EXPECT_EQ(record.email(), "short@example.com");
  EXPECT_EQ(record.tel(), "") << "empty is not absent";
  EXPECT_FALSE(record.isClicked());
  EXPECT_EQ(record.level(), std::string(200, 'l'));
  EXPECT_EQ(record.uId(), "17");
  EXPECT_FALSE(record.mobile());
  EXPECT_EQ(record, reversed);

  record.setEmail(longText);
  EXPECT_EQ(record.email(), longText);
  EXPECT_EQ(record.level(), std::string(200, 'l'));
  EXPECT_EQ(record.textView(QuelorPersonMode::kUId), "17");
  EXPECT_NE(record, reversed);

  // Filled at once, as the queries fill it, it is the same record.
  QuelorPersonMode::Texts texts;
  texts[QuelorPersonMode::kName] = "李四";
  texts[QuelorPersonMode::kConvertedPyName] = "zhang san";
  texts[QuelorPersonMode::kEmail] = "short@example.com";
  texts[QuelorPersonMode::kTel] = "";
  texts[QuelorPersonMode::kUId] = "17";
  const std::string level(200, 'l');
  texts[QuelorPersonMode::kLevel] = level;
  QuelorPersonMode filled;
  filled.setTexts(texts);
  EXPECT_EQ(filled, reversed);
  EXPECT_EQ(Archive::archive(filled), Archive::archive(reversed));
}

TEST(GroupRecord, ArchivesTheIdAsDecimalTextWithAllSixtyFourBits) {
  struct Case {
    int64_t id;
    std::string text;
  } cases[] = {{42, "42"}, {5000000000123LL, "5000000000123"}, {-7, "-7"}, {INT64_MAX, "9223372036854775807"}};
  for (const auto& c : cases) {
    QuelorGroupMode g;
    g.setGroupID(c.id);
    g.setGroupName("Team");
    Value archived = Archive::archive(g);
    EXPECT_EQ(archived["GroupID"], c.text);
    EXPECT_EQ(archived["GroupName"], "Team");
    QuelorGroupMode back = Archive::unarchive<QuelorGroupMode>(Archive(archived).value());
    EXPECT_EQ(back, g) << c.text;
  }
  for (const char* bad : {R"({"GroupID":"abc"})", R"({"GroupName":"x"})"})
    EXPECT_EQ(Archive::unarchive<QuelorGroupMode>(Value::parse(bad)).GroupID(), 0) << bad;
  EXPECT_EQ(Archive::unarchive<QuelorGroupMode>(Value::parse(R"({"GroupID":"12ab"})")).GroupID(), 12);
}

TEST(WorkFlowSettingRecord, NewNodeDefaultsAndArchiveWithChildren) {
  WorkFlowSettingMode fresh;
  EXPECT_EQ(fresh.isChoosen(), "1");
  EXPECT_EQ(fresh.isOpen(), "0");
  EXPECT_TRUE(fresh.sonModeArray().empty());
  EXPECT_TRUE(fresh.indexpath().empty());
  EXPECT_FALSE(fresh.dsporder());

  WorkFlowSettingMode folder;
  folder.setDsporder(3);
  folder.setWorkflowid("10");
  folder.setIsParent("1");
  folder.setName("Finance");
  auto child = std::make_shared<WorkFlowSettingMode>();
  child->setWorkflowid("101");
  child->setParent("10");
  child->setIsParent("0");
  child->setIsChoosen("0");
  child->setIndexpath({0, 2});
  folder.sonModeArray().push_back(child);

  Value archived = Archive::archive(folder);
  for (const char* key : {"dsporder", "workflowid", "isParent", "name", "sonModeArray", "isOpen", "isChoosen", "indexpath"})
    EXPECT_TRUE(archived.contains(key)) << key;
  WorkFlowSettingMode back = Archive::unarchive<WorkFlowSettingMode>(archived);
  EXPECT_EQ(back.dsporder(), 3);
  EXPECT_EQ(back.name(), "Finance");
  ASSERT_EQ(back.sonModeArray().size(), 1u);
  EXPECT_EQ(back.sonModeArray()[0]->workflowid(), "101");
  EXPECT_EQ(back.sonModeArray()[0]->isChoosen(), "0");
  EXPECT_EQ(back.sonModeArray()[0]->indexpath(), (std::vector<long long>{0, 2}));
  EXPECT_EQ(back.sonModeArray()[0]->isOpen(), "0");

  // Unknown keys are ignored when assigning by key.
  back.setValueForKey("nonsense", "x");
  back.setValueForKey("name", "Costs");
  EXPECT_EQ(back.name(), "Costs");
}


// Orders out of the field's range, or of no number at all, from the server
// or a damaged archive: clamped or ignored, never converted out of range
// (the sanitized build reports that conversion).
TEST(WorkFlowSettingRecord, DisplayOrdersOutOfRangeAreClampedOrIgnored) {
  struct Case {
    const char* json;
    std::optional<long long> order;
  };
  const Case cases[] = {
      {"1e300", LLONG_MAX},
      {"-1e300", LLONG_MIN},
      {"9223372036854775808.0", LLONG_MAX},
      {"18446744073709551615", LLONG_MAX},
      {"-9223372036854775808", LLONG_MIN},
      {"42.9", 42},
      {"\"99999999999999999999\"", LLONG_MAX},
      {"\"7\"", 7},
      {"true", 5},  // kept: not a number
      {"[1]", 5},
      {"{}", 5},
  };
  for (const auto& c : cases) {
    WorkFlowSettingMode node;
    node.setDsporder(5);
    node.setValueForKey("dsporder", Value::parse(c.json));
    EXPECT_EQ(node.dsporder(), c.order) << c.json;

    WorkFlowSettingMode decoded = Archive::unarchive<WorkFlowSettingMode>(
        Value::parse(std::string(R"({"dsporder":)") + c.json + "}"));
    const std::optional<long long> expected =
        c.order == 5 ? std::nullopt : c.order;  // a new node has no order
    EXPECT_EQ(decoded.dsporder(), expected) << c.json;
  }
  WorkFlowSettingMode node;
  node.setValueForKey("dsporder", nullptr);
  EXPECT_FALSE(node.dsporder());
}

// One member of the wrong kind costs that member only: the others are read,
// and the node keeps a new node's value for the bad one.
TEST(WorkFlowSettingRecord, WronglyTypedMemberKeepsItsDefaultAndTheOthersAreRead) {
  const WorkFlowSettingMode node = Archive::unarchive<WorkFlowSettingMode>(Value::parse(R"({
      "dsporder": 2, "workflowid": ["10"], "isParent": "1", "name": {"x": 1}, "parent": 7,
      "sonModeArray": "none", "isOpen": [], "isChoosen": true, "indexpath": "0,1"})"));
  EXPECT_EQ(node.dsporder(), 2);
  EXPECT_FALSE(node.workflowid());
  EXPECT_EQ(node.isParent(), "1");
  EXPECT_FALSE(node.name());
  EXPECT_EQ(node.parent(), "7");
  EXPECT_TRUE(node.sonModeArray().empty());
  EXPECT_EQ(node.isOpen(), "0");
  EXPECT_EQ(node.isChoosen(), "1");
  EXPECT_TRUE(node.indexpath().empty());

  const WorkFlowSettingMode mixed = Archive::unarchive<WorkFlowSettingMode>(
      Value::parse(R"({"isOpen": "1", "isChoosen": null, "indexpath": [1, "2", 3.5, 18446744073709551615]})"));
  EXPECT_EQ(mixed.isOpen(), "1");
  EXPECT_EQ(mixed.isChoosen(), "1");
  EXPECT_EQ(mixed.indexpath(), (std::vector<long long>{1, LLONG_MAX}));
}

}  // namespace
}  // namespace nimbra
