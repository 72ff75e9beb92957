// The chart reply read without views: the chart's address, numbers that
// come as text, where a corner turns, which step a tap selects, and the
// people of a step's popup.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/SessionState.h"
#include "workflow/chart/ChartIndex.h"
#include "workflow/chart/ChartModel.h"

namespace charttest {
namespace {

using nimbra::workflow::ChartModel;
using platform::Point;
using platform::Rect;
using platform::Value;
namespace chart = nimbra::workflow::chart;
namespace people = nimbra::workflow::people;

// What a redraw and a tap look at: every item that meets the rectangle,
// once, in list order, whatever its size or wherever it lies; an item too
// large for the grid (a tall lane, a far coordinate) and one with no
// finite place among them.
TEST(ChartIndexTest, AQueryFindsWhatMeetsItAndNothingElse) {
  using nimbra::workflow::ChartIndex;
  const std::vector<Rect> items = {
      Rect(0, 0, 10, 10),          // 0 small, at the origin
      Rect(5000, 5000, 10, 10),    // 1 small, far along the diagonal
      Rect(0, 0, 20, 9000),        // 2 a lane down the whole chart
      Rect(-1e9, 100, 2e9, 1),     // 3 a line across everything
      Rect(NAN, 0, 10, 10),        // 4 no place
      Rect(100, 100, 0, 0),        // 5 a point
      Rect(2500, 2500, 300, 300),  // 6 in the middle, over many cells
  };
  const ChartIndex index(items);
  struct Case {
    Rect query;
    std::vector<size_t> found;
  };
  const Case cases[] = {
      {Rect(0, 0, 1, 1), {0, 2}},
      {Rect(5005, 5005, 1, 1), {1}},
      {Rect(-50, 90, 200, 20), {2, 3, 5}},
      {Rect(2600, 2600, 10, 10), {6}},
      {Rect(2400, 2400, 2000, 2000), {6}},
      {Rect(-1e6, -1e6, 2e6, 2e6), {0, 1, 2, 3, 5, 6}},
      {Rect(7000, 7000, 10, 10), {}},
      {Rect(NAN, NAN, 10, 10), {}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> expected = c.found;
    EXPECT_EQ(index.query(c.query), expected) << c.query.minX() << "," << c.query.minY();
    // The same found by looking at every item.
    std::vector<size_t> brute;
    for (size_t i = 0; i < items.size(); ++i)
      if (std::isfinite(items[i].minX()) && items[i].minX() <= c.query.maxX() && c.query.minX() <= items[i].maxX() &&
          items[i].minY() <= c.query.maxY() && c.query.minY() <= items[i].maxY())
        brute.push_back(i);
    EXPECT_EQ(brute, expected);
  }
  EXPECT_TRUE(ChartIndex().query(Rect(0, 0, 100, 100)).empty());
}

TEST(ChartNumbersTest, NumbersAndTruthAsTheServerSendsThem) {
  const Value object = {{"n", 12},       {"f", 12.5},     {"text", "7.25"}, {"unit", " 40px"}, {"word", "abc"},
                        {"yes", true},   {"list", {1, 2}}, {"null", nullptr}, {"neg", "-3.9"}, {"empty", ""}};
  struct Case {
    const char* key;
    double number;
    int integer;
  };
  for (const Case& c : {Case{"n", 12, 12}, Case{"f", 12.5, 12}, Case{"text", 7.25, 7}, Case{"unit", 40, 40},
                        Case{"word", 0, 0}, Case{"yes", 1, 1}, Case{"list", 0, 0}, Case{"null", 0, 0},
                        Case{"neg", -3.9, -3}, Case{"empty", 0, 0}, Case{"missing", 0, 0}}) {
    EXPECT_DOUBLE_EQ(chart::number(object, c.key), c.number) << c.key;
    EXPECT_EQ(chart::integer(object, c.key), c.integer) << c.key;
  }
  struct Truth {
    Value value;
    bool expected;
  };
  const Truth truths[] = {{true, true},   {false, false}, {1, true},       {0, false},     {"1", true},
                          {"0", false},   {"true", true}, {"false", false}, {"YES", true},  {"", false},
                          {nullptr, false}, {Value::array(), false}};
  for (const Truth& t : truths) EXPECT_EQ(chart::truth(Value{{"ispass", t.value}}, "ispass"), t.expected) << t.value;
}

TEST(ChartCornerTest, ACornerTurnsTenPointsAlongOrToTheMiddleOfAShortSegment) {
  struct Case {
    Point next, corner;
    std::optional<Point> target;
  };
  const Case cases[] = {
      {{140, 140}, {100, 140}, Point(110, 140)},  // 40 to the right
      {{60, 140}, {100, 140}, Point(90, 140)},    // 40 to the left
      {{108, 140}, {100, 140}, Point(104, 140)},  // 8: the middle
      {{92, 140}, {100, 140}, Point(96, 140)},
      {{110, 140}, {100, 140}, Point(105, 140)},  // 10 still counts as short
      {{100, 180}, {100, 140}, Point(100, 150)},  // down 40
      {{100, 100}, {100, 140}, Point(100, 130)},  // up 40
      {{100, 145}, {100, 140}, Point(100, 143)},  // 5: half of the whole part, 2
      {{140, 141}, {100, 140}, std::nullopt},     // slanted
  };
  for (const Case& c : cases) {
    const auto target = chart::cornerTarget(c.next, c.corner);
    ASSERT_EQ(target.has_value(), c.target.has_value()) << c.next.x << "," << c.next.y;
    if (target) {
      EXPECT_DOUBLE_EQ(target->x, c.target->x);
      EXPECT_DOUBLE_EQ(target->y, c.target->y);
    }
  }
}

TEST(ChartZoomTest, AFinishedPinchRestsBetweenHalfAndThreeAndAHalf) {
  EXPECT_DOUBLE_EQ(chart::restingZoom(0.2), 0.5);
  EXPECT_DOUBLE_EQ(chart::restingZoom(0.5), 0.5);
  EXPECT_DOUBLE_EQ(chart::restingZoom(1.7), 1.7);
  EXPECT_DOUBLE_EQ(chart::restingZoom(3.0), 3.0);
  EXPECT_DOUBLE_EQ(chart::restingZoom(4.0), 3.5);
}

Value node(const char* id, int type, double x, double y, double w, double h) {
  return Value{{"id", id}, {"nodeType", type}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

TEST(ChartSelectionTest, ATapSelectsTheFirstStepItEndsOnAndClearsElsewhere) {
  ChartModel model;
  model.setNodes(Value::array({node("a", 0, 100, 100, 60, 40), node("b", 2, 120, 110, 60, 40),
                               node("hidden", 4, 300, 300, 60, 40), "not an object", node("c", 1, 400, 100, 60, 40)}));
  ASSERT_EQ(model.nodes().size(), 3u) << "type 4 and the stray entry are not steps of the drawing";
  EXPECT_EQ(model.nodes()[2].index, 4u) << "a step keeps its place in the reply (its caption tag)";

  struct Case {
    Point at;
    const char* selected;  // "" none
  };
  const Case cases[] = {
      {{130, 120}, "a"},      // in both hit rectangles: the first in the list
      {{170, 150}, "b"},      // only b's (a's ends at x 165)
      {{96, 96}, "a"},        // inside the 5-point margin
      {{130, 164}, "a"},      // a's caption room: h + 30 below y − 5
      {{130, 166}, "b"},      // below a's room, inside b's (h + 40)
      {{330, 330}, ""},       // the hidden step is not there
      {{10, 10}, ""},
  };
  for (const Case& c : cases) {
    const auto* hit = model.touchEnded(c.at);
    EXPECT_EQ(hit ? hit->id : "", c.selected) << c.at.x << "," << c.at.y;
    EXPECT_EQ(model.currentState(), *c.selected ? 2 : 1);
    EXPECT_EQ(model.currentNode(), c.selected);
  }
}

TEST(ChartPeopleTest, NamesSplitAtSingleSpaces) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"张三 李四", {"张三", "李四"}}, {"张三 李四 ", {"张三", "李四"}}, {"张三  李四", {"张三", "", "李四"}},
      {" 张三", {"", "张三"}},         {"张三", {"张三"}},                 {"", {}},
      {" ", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(people::splitNames(c.text), c.names) << "'" << c.text << "'";
}

TEST(ChartPeopleTest, GridHeightsGrowByLinesOfThree) {
  const std::pair<size_t, double> heights[] = {{0, 30}, {1, 40}, {2, 40}, {3, 40}, {4, 70}, {6, 70}, {7, 100}, {10, 130}};
  for (auto [count, height] : heights) EXPECT_DOUBLE_EQ(people::gridHeight(count), height) << count;
  EXPECT_EQ(people::nameFrame(4, false), Rect(135, 35, 80, 30));
  EXPECT_EQ(people::nameFrame(4, true), Rect(90, 35, 80, 30));
}

TEST(ChartPeopleTest, RowsFollowTheStepsState) {
  const double table = 370.5;
  const Value names = {{"operatorNames", "甲 乙 "}, {"notOperatorNames", "丙 丁 戊 己"}, {"viewOperatorNames", "庚"}};
  auto with = [&](Value state) {
    Value n = names;
    if (!state.is_null()) n["operatortType"] = state;
    return people::rows(n, table);
  };
  auto waiting = with(0);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].names, (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(waiting[0].icon, "node-a");
  EXPECT_DOUBLE_EQ(waiting[0].height, 40);
  EXPECT_FALSE(waiting[0].scrolls);
  EXPECT_EQ(with(nullptr)[0].icon, "node-a") << "no state counts as waiting";
  EXPECT_EQ(with("0")[0].icon, "node-a") << "as text too";

  auto active = with(1);
  ASSERT_EQ(active.size(), 3u);
  const char* icons[] = {"node-c", "node-b", "node-a"};
  const std::vector<std::string> lists[] = {{"丙", "丁", "戊", "己"}, {"庚"}, {"甲", "乙"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(active[i].icon, icons[i]);
    EXPECT_EQ(active[i].names, lists[i]);
    EXPECT_DOUBLE_EQ(active[i].height, table / 3) << "the rows share the table whatever their names";
    EXPECT_TRUE(active[i].scrolls);
  }

  auto done = with(2);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].icon, "node-c");
  EXPECT_DOUBLE_EQ(done[0].height, 70) << "four names need two lines";

  auto none = people::rows(Value{{"operatortType", 1}}, table);
  ASSERT_EQ(none.size(), 3u);
  for (const auto& row : none) EXPECT_TRUE(row.names.empty());
  EXPECT_DOUBLE_EQ(people::rows(Value::object(), table)[0].height, 30) << "a row of only the icon";
}

}  // namespace
}  // namespace charttest
