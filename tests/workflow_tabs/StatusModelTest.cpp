// The status reply read without views: the order of the nodes, the node a
// request stands at, the rows a filter shows, the marks stripped from a
// name, the colour of a work mode and the width of a filter label.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "platform/base/StandardCompare.h"
#include "workflow/status/StatusModel.h"

namespace charttest {
namespace {

using nimbra::workflow::readProcessStatus;
using nimbra::workflow::stripMarks;
using nimbra::workflow::StatusModel;
using platform::Value;

// Without a number the member is left out altogether, so the cases can tell a row that has no
// "rowNum" from one that has.
Value rowOf(const char* user, const char* rowNum = nullptr) {
  Value row{{"username", user}};
  if (rowNum) row["rowNum"] = rowNum;
  return row;
}

// Takes the names as shown, so each case checks the order and the stripping of the marks together.
std::vector<std::string> names(const StatusModel& m) {
  std::vector<std::string> out;
  for (const auto& n : m.nodes()) out.push_back(n.shown);
  return out;
}

TEST(StatusOrderTest, NodesInFlowOrderWithTheMarkedOneSelected) {
  struct Case {
    const char* what;
    Value reply;
    int previousIndex;
    std::vector<std::string> order;
    int index;
  };
  // Numbers order the nodes by value, and one numbered row is enough for its node, as with the
  // second row of the marked node. That node comes last in the reply but has index 1, since the
  // index counts after sorting. A node without any number puts the whole list back in reply order.
  // Without a mark the earlier index holds if it is inside the list: 1 of two stays, 5 becomes 0.
  const Case cases[] = {
      {"1, 2, 10 with the second marked",
       Value{{"申请人", {rowOf("李四", "1")}},
             {"财务审核", {rowOf("王五", "10")}},
             {"@＜经理审批＞", {rowOf("赵六", "2"), rowOf("钱七")}}},
       0, {"申请人", "经理审批", "财务审核"}, 1},
      {"no mark on a first load", Value{{"a", {rowOf("1", "1")}}, {"b", {rowOf("2", "2")}}}, 0, {"a", "b"}, 0},
      {"no mark keeps the earlier choice", Value{{"a", {rowOf("1", "1")}}, {"b", {rowOf("2", "2")}}}, 1, {"a", "b"}, 1},
      {"a stale index past the list", Value{{"a", {rowOf("1", "1")}}, {"b", {rowOf("2", "2")}}}, 5, {"a", "b"}, 0},
      {"equal rowNum: all kept, in reply order",
       Value{{"会签甲", {rowOf("周九", "2")}}, {"发起", {rowOf("吴十", "1")}}, {"会签乙", {rowOf("郑一", "2")}}}, 0,
       {"发起", "会签甲", "会签乙"}, 0},
      {"no rowNum: reply order", Value{{"z", {rowOf("1")}}, {"a", {rowOf("2")}}}, 0, {"z", "a"}, 0},
      {"only some rowNum: reply order", Value{{"z", {rowOf("1", "9")}}, {"a", {rowOf("2")}}}, 0, {"z", "a"}, 0},
      {"the last marked counts", Value{{"@a", {rowOf("1", "1")}}, {"@b", {rowOf("2", "2")}}}, 0, {"a", "b"}, 1},
      {"members that are no lists of rows are skipped",
       Value{{"text", "x"}, {"object", {{"k", 1}}}, {"a", {rowOf("1"), "stray", 3}}}, 0, {"a"}, 0},
  };
  for (const Case& c : cases) {
    const StatusModel m = StatusModel::read(readProcessStatus(c.reply), c.previousIndex);
    EXPECT_EQ(names(m), c.order) << c.what;
    EXPECT_EQ(m.index(), c.index) << c.what;
  }
  // A reply that is a list and not an object gives no nodes, even with an earlier index of 3.
  // Callers must be ready for an empty model.
  const StatusModel none = StatusModel::read(readProcessStatus(Value::array({1})), 3);
  EXPECT_TRUE(none.nodes().empty());
}

TEST(StatusOrderTest, FiltersShowANodesRowsOrAllNodeAfterNode) {
  const StatusModel m = StatusModel::read(
      readProcessStatus(Value{{"b", {rowOf("李四", "2"), rowOf("王五", "2")}}, {"a", {rowOf("赵六", "1")}}}), 0);
  auto users = [](const std::vector<Value>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(platform::stringOf(r, "username"));
    return out;
  };
  // Filter 0 is "All" and filter n is node n - 1. The reply names b first, but a has the lower
  // number, so its row leads.
  EXPECT_EQ(users(m.rowsFor(0)), (std::vector<std::string>{"赵六", "李四", "王五"}));
  EXPECT_EQ(users(m.rowsFor(1)), (std::vector<std::string>{"赵六"}));
  EXPECT_EQ(users(m.rowsFor(2)), (std::vector<std::string>{"李四", "王五"}));
  // Two nodes give filters 0 to 2. One past the end yields no rows and is no error.
  EXPECT_TRUE(m.rowsFor(3).empty());
  EXPECT_TRUE(m.nodes()[1].rows[0].contains("rowNum")) << "rows as the server sent them";
}

TEST(StatusOrderTest, NumbersCompareByValue) {
  // Compared as plain text "10" would come before "2", and a tenth step would land after the
  // first. The same holds for digits that follow a common word.
  EXPECT_LT(platform::localizedStandardCompare("2", "10"), 0);
  EXPECT_GT(platform::localizedStandardCompare("10", "9"), 0);
  EXPECT_LT(platform::localizedStandardCompare("步骤9", "步骤10"), 0);
}

TEST(StatusNamesTest, MarksAreStrippedFromBothEnds) {
  // Marks go from the ends only, so the hyphens in "审批-1" and "a-b" stay. The set is exact:
  // straight quotes and the narrow yen sign go, curly quotes and the wide yen sign stay. A name of
  // marks alone becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"@＜经理审批＞", "经理审批"}, {"@@审批##", "审批"},     {"@（审批）", "审批"},   {"@「审批」、", "审批"},
      {"@•审批€", "审批"},           {"@审批-1", "审批-1"},    {"@a-b", "a-b"},          {"@", ""},
      {"@\"审批\"", "审批"},          {"@“审批”", "“审批”"},   {"@￥审批", "￥审批"},    {"@¥审批", "审批"},
  };
  for (auto [name, shown] : cases) EXPECT_EQ(stripMarks(name), shown) << name;
}

TEST(StatusColourTest, SixHexDigitsWithOrWithoutHash) {
  struct Case {
    Value color;
    std::optional<std::array<double, 3>> rgb;
  };
  // Each pair of digits is divided by 255: 33 is 51 and gives 0.2, 66 is 102 and gives 0.4, CC is
  // 204 and gives 0.8. Wrong digits, a wrong length or a value that is no text give no colour at
  // all, not black.
  const Case cases[] = {
      {"3366CC", std::array<double, 3>{0.2, 0.4, 0.8}}, {"#3366CC", std::array<double, 3>{0.2, 0.4, 0.8}},
      {"336699", std::array<double, 3>{0.2, 0.4, 0.6}}, {"#ff0000", std::array<double, 3>{1, 0, 0}},
      {"zz12xy", std::nullopt},                         {"#33669", std::nullopt},
      {"", std::nullopt},                               {12, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    Value row{{"status", "批准"}};
    // The null case stands for a row without the member, so it is not written into the row.
    if (!c.color.is_null()) row["color"] = c.color;
    const auto color = StatusModel::statusColor(row);
    // Must stop the test on a mismatch, because the lines below read the expected colour whenever
    // one was returned.
    ASSERT_EQ(color.has_value(), c.rgb.has_value()) << c.color;
    if (color) {
      EXPECT_NEAR(color->r, (*c.rgb)[0], 1e-9);
      EXPECT_NEAR(color->g, (*c.rgb)[1], 1e-9);
      EXPECT_NEAR(color->b, (*c.rgb)[2], 1e-9);
      EXPECT_EQ(color->a, 1);
    }
  }
}

TEST(StatusBarTest, LabelsAre85WideOrTheirTextPlus15) {
  // The 15 is added only once the text is wider than 85, so the width jumps there. It is not the
  // larger of 85 and the text plus 15, which would make this label 95.
  EXPECT_DOUBLE_EQ(StatusModel::labelWidth(80), 85);
  EXPECT_DOUBLE_EQ(StatusModel::labelWidth(85), 85);
  EXPECT_DOUBLE_EQ(StatusModel::labelWidth(90), 105);
}

}  // namespace
}  // namespace charttest
