// The organisation tab's shown rows without views: opening and closing
// units in the shared packed tree, twin departments, and the one form of a
// person id that ticking adds and the tick check reads.
#include <gmock/gmock.h>

#include "contacts/models/OrgTreeRows.h"

namespace nimbra::contacts {
namespace {

using ::testing::ElementsAre;
using platform::Value;

// A person uses "ID" and "Name" where a unit uses "name", and the level is stored as text. Id
// "007" gets the login id "l007", zeros included.
Value personRow(const std::string& id, const std::string& name, int level) {
  return {{"ID", id}, {"Name", name}, {"HeaderURL", ""}, {"loginid", "l" + id}, {"level", std::to_string(level)}};
}
// "Objects" is present even for a unit without children, where it is an empty list.
Value unit(const std::string& name, int level, Value children) {
  return {{"name", name}, {"level", std::to_string(level)}, {"Objects", std::move(children)}};
}

// Company > [HQ (sub-company) > [Finance > [Ann, Bo], Empty > []], Sales > [Cy], Twin > [Di], Twin > [Di]]
Value sampleTree() {
  // The two twins are equal in every member, so only their place in the tree tells them apart. The
  // id "007" is there for the test of the canonical form.
  return Value::array(
      {unit("Company", 0,
            Value::array({unit("HQ", 1,
                               Value::array({unit("Finance", 2, Value::array({personRow("007", "Ann", 3),
                                                                              personRow("8", "Bo", 3)})),
                                             unit("Empty", 2, Value::array())})),
                          unit("Sales", 1, Value::array({personRow("9", "Cy", 2)})),
                          unit("Twin", 1, Value::array({personRow("10", "Di", 2)})),
                          unit("Twin", 1, Value::array({personRow("10", "Di", 2)}))}))});
}

// Writes the rows as names, with a plus sign behind each open unit, so one comparison covers order
// and open state.
std::vector<std::string> shown(const OrgTreeRows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows.rows()) {
    std::string name = r.isOrganisation ? r.text("name") : r.text("Name");
    if (r.isOrganisation && r.isOpen()) name += "+";
    out.push_back(name);
  }
  return out;
}

// The starting index lets a test find the second of two equal names. A missing name is reported as
// a failure and gives 0, so the test goes on with the first row.
size_t indexOf(const OrgTreeRows& rows, const std::string& name, size_t from = 0) {
  for (size_t i = from; i < rows.size(); ++i)
    if (rows[i].text("name") == name || rows[i].text("Name") == name) return i;
  ADD_FAILURE() << name << " not shown";
  return 0;
}

class TreeRowsTest : public ::testing::Test {
 protected:
  // The members are initialised in this order: the packed tree, a copy of its value taken before
  // anything is toggled, then the rows that share the tree.
  std::shared_ptr<const platform::PackedValue> tree = platform::PackedValue::fromValue(sampleTree());
  const Value before = tree->toValue();
  OrgTreeRows rows{tree};
  void TearDown() override { EXPECT_EQ(tree->toValue(), before) << "the shared tree is never changed"; }
};

TEST_F(TreeRowsTest, ACompanyOpensItsChildrenInOrderDirectlyBelowIt) {
  EXPECT_THAT(shown(rows), ElementsAre("Company"));
  const auto change = rows.toggle(0);
  EXPECT_TRUE(change.opened);
  // The indexes are the new rows' places after the insertion, directly below the company at 0.
  EXPECT_THAT(change.inserted, ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(shown(rows), ElementsAre("Company+", "HQ", "Sales", "Twin", "Twin"));
  EXPECT_EQ(rows[1].level(), 1);
  EXPECT_FALSE(rows[1].row.contains("Objects")) << "a shown row holds its own members only";
  // The count covers Finance and Empty although neither is shown yet, so it does not depend on
  // opening the unit.
  EXPECT_EQ(rows[1].childCount, 2u);
}

TEST_F(TreeRowsTest, ClosingRemovesEveryShownDescendantAndReopensWithClosedChildren) {
  rows.toggle(0);
  rows.toggle(indexOf(rows, "HQ"));
  rows.toggle(indexOf(rows, "Finance"));
  ASSERT_THAT(shown(rows), ElementsAre("Company+", "HQ+", "Finance+", "Ann", "Bo", "Empty", "Sales", "Twin", "Twin"));

  const auto closed = rows.toggle(indexOf(rows, "HQ"));
  EXPECT_FALSE(closed.opened);
  // The indexes are places before the removal: Finance at 2, Ann at 3, Bo at 4 and Empty at 5. The
  // persons go too, although they are not direct children of HQ.
  EXPECT_THAT(closed.removed, ElementsAre(2, 3, 4, 5));
  EXPECT_THAT(shown(rows), ElementsAre("Company+", "HQ", "Sales", "Twin", "Twin"));

  // Finance was open when HQ closed; its open state went with its row and is not restored.
  rows.toggle(indexOf(rows, "HQ"));
  EXPECT_THAT(shown(rows), ElementsAre("Company+", "HQ+", "Finance", "Empty", "Sales", "Twin", "Twin"))
      << "an open sub-department comes back closed";

  rows.toggle(0);
  EXPECT_THAT(shown(rows), ElementsAre("Company")) << "closing the company removes all of it";
}

TEST_F(TreeRowsTest, AnEmptyDepartmentTurnsOpenAndNeverShowsChildren) {
  rows.toggle(0);
  rows.toggle(indexOf(rows, "HQ"));
  const size_t empty = indexOf(rows, "Empty");
  // Repeated taps do not alternate as they do for a unit with children: each one reports the unit
  // as opened, with nothing inserted.
  for (int tap = 0; tap < 3; ++tap) {
    const auto change = rows.toggle(empty);
    EXPECT_TRUE(change.opened) << "tap " << tap;
    EXPECT_TRUE(change.inserted.empty());
    EXPECT_TRUE(rows[empty].isOpen());
  }
  // The seven are Company, HQ, Finance, Empty, Sales and the two twins.
  EXPECT_EQ(rows.size(), 7u);
}

TEST_F(TreeRowsTest, TwinDepartmentsOpenAndCloseApart) {
  rows.toggle(0);
  // The lower twin is opened first, because opening the upper one would push it from row 4 to row
  // 5 and make the saved index wrong.
  const size_t first = indexOf(rows, "Twin"), second = indexOf(rows, "Twin", first + 1);
  rows.toggle(second);
  EXPECT_THAT(shown(rows), ElementsAre("Company+", "HQ", "Sales", "Twin", "Twin+", "Di"));
  EXPECT_FALSE(rows.isExpanded(first));
  rows.toggle(first);
  EXPECT_THAT(shown(rows), ElementsAre("Company+", "HQ", "Sales", "Twin+", "Di", "Twin+", "Di"));
  // The search finds the upper twin, and closing it takes away its own Di and leaves the equal row
  // below the other twin.
  rows.toggle(indexOf(rows, "Twin"));
  EXPECT_THAT(shown(rows), ElementsAre("Company+", "HQ", "Sales", "Twin", "Twin+", "Di"));
}

TEST_F(TreeRowsTest, APersonRowGivesARecordWithTheCanonicalId) {
  rows.toggle(0);
  rows.toggle(indexOf(rows, "HQ"));
  rows.toggle(indexOf(rows, "Finance"));
  const size_t ann = indexOf(rows, "Ann");
  auto person = rows.personAt(ann);
  ASSERT_TRUE(person);
  // The id loses its leading zeros, while the login id below keeps the text it came with.
  EXPECT_EQ(person->uId(), "7");
  EXPECT_EQ(person->name(), "Ann");
  EXPECT_EQ(person->loginid(), "l007");
  EXPECT_EQ(rows.personAt(0), nullptr) << "a unit is no person";
  EXPECT_EQ(rows.toggle(ann).inserted.size(), 0u) << "a person row does not toggle";
}

TEST(PersonIdTest, DecimalIdsHaveOneFormOtherTextsStay) {
  struct Case {
    Value id;
    const char* canonical;
  };
  // Surrounding spaces, a plus sign and leading zeros are dropped, a minus sign stays, and "000"
  // keeps one zero. The number 7 and the text "007" thus give the same id. A text that is no whole
  // number, such as "a7" or "7.5", is returned unchanged.
  for (const Case& c : {Case{"007", "7"}, Case{"7", "7"}, Case{" 12 ", "12"}, Case{"+5", "5"}, Case{"-03", "-3"},
                        Case{"000", "0"}, Case{7, "7"}, Case{"a7", "a7"}, Case{"", ""}, Case{"7.5", "7.5"}}) {
    EXPECT_EQ(canonicalPersonIdOf(c.id), c.canonical) << c.id.dump();
  }
}

}  // namespace
}  // namespace nimbra::contacts
