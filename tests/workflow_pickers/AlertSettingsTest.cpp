// The ticks of the workflow alert settings without views: the saved list
// applied, boxes flipped with their types or workflows following, "select
// all", the exclusion text sent, and the reset on leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workflow/pickers/AlertSettings.h"

namespace {

using nimbra::WorkFlowSettingMode;
using nimbra::WorkFlowSettingModePtr;
using nimbra::workflow::AlertSettings;
using platform::Value;

WorkFlowSettingModePtr node(const std::string& id, const std::string& name, bool type) {
  auto n = std::make_shared<WorkFlowSettingMode>();
  n->setWorkflowid(id);
  n->setName(name);
  n->setIsParent(type ? "1" : "0");
  return n;
}

// Type A (id "1": workflows 7, 9), type B (id "2": workflow 12), type C
// (id "3": workflows 20, 21).
AlertSettings::Nodes tree() {
  auto a = node("1", "A", true), b = node("2", "B", true), c = node("3", "C", true);
  a->setSonModeArray({node("7", "a7", false), node("9", "a9", false)});
  b->setSonModeArray({node("12", "b12", false)});
  c->setSonModeArray({node("20", "c20", false), node("21", "c21", false)});
  return {a, b, c};
}

Value saved(std::vector<std::string> ids) {
  Value data = Value::array();
  for (auto& id : ids) data.push_back(id);
  return Value{{"data", data}};
}

// "name:tick" of every row, "+" before an open type.
std::vector<std::string> look(const AlertSettings& s) {
  std::vector<std::string> out;
  for (const auto& n : s.rows()) out.push_back((n->isOpen() == "1" ? "+" : "") + *n->name() + ":" + *n->isChoosen());
  return out;
}

TEST(AlertSettingsTest, SavedListUnticksItsWorkflowsTheirTypesAndTheBox) {
  struct Case {
    const char* what;
    Value answer;
    std::vector<std::string> ticks;  // of the types' workflows, in order
    std::vector<std::string> types;
    bool box;
  };
  const Case cases[] = {
      {"two workflows of one type", saved({"7", "9"}), {"0", "0", "1", "1", "1"}, {"0", "1", "1"}, false},
      {"only ids the tree lacks", saved({"99", "1"}), {"1", "1", "1", "1", "1"}, {"1", "1", "1"}, false},
      {"nothing saved", saved({}), {"1", "1", "1", "1", "1"}, {"1", "1", "1"}, true},
      {"no object", Value(), {"1", "1", "1", "1", "1"}, {"1", "1", "1"}, true},
      {"a number is no id", Value{{"data", Value::array({12})}}, {"1", "1", "1", "1", "1"}, {"1", "1", "1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AlertSettings s;
    const auto types = tree();
    s.load(types, nimbra::workflow::readAlertExclusions(c.answer));
    std::vector<std::string> ticks, typeTicks;
    for (const auto& t : types) {
      typeTicks.push_back(*t->isChoosen());
      for (const auto& w : t->sonModeArray()) ticks.push_back(*w->isChoosen());
    }
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(typeTicks, c.types);
    EXPECT_EQ(s.allTicked(), c.box);
    EXPECT_EQ(s.rows().size(), 3u);
  }
}

TEST(AlertSettingsTest, AWorkflowsBoxMovesItsTypeAndTheSelectAllBox) {
  AlertSettings s;
  s.load(tree(), nimbra::workflow::readAlertExclusions(saved({})));
  (void)s.tapRow(0);  // A open: A, a7, a9, B, C
  EXPECT_EQ(s.tapBox(1), (std::vector<int>{1, 0}));
  EXPECT_EQ(look(s), (std::vector<std::string>{"+A:0", "a7:0", "a9:1", "B:1", "C:1"}));
  EXPECT_FALSE(s.allTicked());
  // Ticking it back ticks the type: all its workflows are ticked again.
  (void)s.tapBox(1);
  EXPECT_EQ(look(s), (std::vector<std::string>{"+A:1", "a7:1", "a9:1", "B:1", "C:1"}));
  EXPECT_TRUE(s.allTicked());
  // With another one unticked, ticking one keeps the type unticked.
  (void)s.tapBox(1);
  (void)s.tapBox(2);
  (void)s.tapBox(1);
  EXPECT_EQ(look(s), (std::vector<std::string>{"+A:0", "a7:1", "a9:0", "B:1", "C:1"}));
}

TEST(AlertSettingsTest, ATypesBoxReachesItsWorkflowsOpenOrClosed) {
  AlertSettings s;
  const auto types = tree();
  s.load(types, nimbra::workflow::readAlertExclusions(saved({})));
  // Closed C: its workflows follow and show so when it opens.
  EXPECT_EQ(s.tapBox(2), std::vector<int>{2});
  (void)s.tapRow(2);
  EXPECT_EQ(look(s), (std::vector<std::string>{"A:1", "B:1", "+C:0", "c20:0", "c21:0"}));
  // Open C: its rows below are redrawn with it.
  EXPECT_EQ(s.tapBox(2), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(look(s), (std::vector<std::string>{"A:1", "B:1", "+C:1", "c20:1", "c21:1"}));
}

TEST(AlertSettingsTest, OpeningATypeAboveMovesTheRowsOfTheOneBelow) {
  AlertSettings s;
  s.load(tree(), nimbra::workflow::readAlertExclusions(saved({})));
  EXPECT_EQ(s.tapRow(1).inserted, std::vector<int>{2});  // B open: A, B, b12, C
  EXPECT_EQ(s.tapRow(0).inserted, (std::vector<int>{1, 2}));  // A open above: A, a7, a9, B, b12, C
  // B's workflow now lies at row 4; its box redraws B at row 3, not A.
  EXPECT_EQ(s.tapBox(4), (std::vector<int>{4, 3}));
  EXPECT_EQ(look(s), (std::vector<std::string>{"+A:1", "a7:1", "a9:1", "+B:0", "b12:0", "C:1"}));
  // Closing A takes its two rows, one after the other, each from the place
  // it has then; a workflow's row opens nothing.
  EXPECT_EQ(s.tapRow(0).deleted, (std::vector<int>{1, 1}));
  EXPECT_EQ(look(s), (std::vector<std::string>{"A:1", "+B:0", "b12:0", "C:1"}));
  const auto none = s.tapRow(2);
  EXPECT_TRUE(none.inserted.empty() && none.deleted.empty());
}

TEST(AlertSettingsTest, SelectAllTicksOrUnticksEveryNodeAndTheBox) {
  AlertSettings s;
  const auto types = tree();
  s.load(types, nimbra::workflow::readAlertExclusions(saved({"7"})));
  s.setAll(true);
  EXPECT_TRUE(s.allTicked());
  EXPECT_EQ(s.exclusionText(), "");
  s.setAll(false);
  EXPECT_FALSE(s.allTicked());
  for (const auto& t : types) {
    EXPECT_EQ(t->isChoosen(), "0");
    for (const auto& w : t->sonModeArray()) EXPECT_EQ(w->isChoosen(), "0");
  }
  EXPECT_EQ(s.exclusionText(), "7,9,12,20,21");
}

TEST(AlertSettingsTest, ExclusionTextNamesUntickedWorkflowsInRowOrderNeverATypesId) {
  AlertSettings s;
  s.load(tree(), nimbra::workflow::readAlertExclusions(saved({"7", "9", "12"})));
  EXPECT_EQ(s.exclusionText(), "7,9,12");
  // Open types carry their workflows as rows too: each id still once.
  (void)s.tapRow(0);
  EXPECT_EQ(s.exclusionText(), "7,9,12");
  // A type unticked through its box: its workflows' ids, not its own.
  (void)s.tapBox(4);  // C
  EXPECT_EQ(s.exclusionText(), "7,9,12,20,21");
}

TEST(AlertSettingsTest, ResetLeavesTheSharedTreeClosedAndTicked) {
  const auto types = tree();
  {
    AlertSettings s;
    s.load(types, nimbra::workflow::readAlertExclusions(saved({"7", "12"})));
    (void)s.tapRow(0);
    AlertSettings::reset(s.rows());
  }
  for (const auto& t : types) {
    EXPECT_EQ(t->isOpen(), "0");
    EXPECT_EQ(t->isChoosen(), "1");
    for (const auto& w : t->sonModeArray()) EXPECT_EQ(w->isChoosen(), "1");
  }
  // The next screen applies the saved list afresh.
  AlertSettings next;
  next.load(types, nimbra::workflow::readAlertExclusions(saved({"20"})));
  EXPECT_EQ(look(next), (std::vector<std::string>{"A:1", "B:1", "C:0"}));
}

}  // namespace
