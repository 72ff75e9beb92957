// The groups tab's choices without views: which special lists lead the
// drop-down and what a picked row shows.
#include <gmock/gmock.h>

#include "contacts/picker/models/GroupChoices.h"

namespace nimbra::contacts {
namespace {

using ::testing::ElementsAre;
using Kind = GroupChoices::Kind;
using Choice = GroupChoices::Choice;

TEST(GroupChoicesTest, SpecialChoicesLeadInTheirOrderWhenTheirListsHavePeople) {
  GroupChoices c;
  c.rebuild({true, true, true}, {"G0", "G1"});
  EXPECT_THAT(c.nameArr(), ElementsAre(GroupChoices::currentName(), GroupChoices::sameDepartmentName(),
                                       GroupChoices::subordinatesName(), "G0", "G1"));
  c.rebuild({false, false, false}, {"G0"});
  EXPECT_THAT(c.nameArr(), ElementsAre("G0")) << "no subordinates, colleagues or recent people: groups first";
  EXPECT_EQ(c.specialCount(), 0);
  c.rebuild({}, {});
  EXPECT_TRUE(c.nameArr().empty());
  EXPECT_EQ(c.first({}), Choice{}) << "no choices: nothing shown";
}

TEST(GroupChoicesTest, APickedRowIsASpecialListOrTheGroupAtItsPosition) {
  GroupChoices c;
  const GroupChoices::Lists lists{true, false, true};  // "Current", "My subordinates", then groups
  c.rebuild(lists, {"G0", "G1", "G2"});
  struct Case {
    int row;
    Choice choice;
  };
  for (const Case& k : {Case{0, {Kind::Current}}, Case{1, {Kind::Subordinates}}, Case{2, {Kind::Group, 0}},
                        Case{4, {Kind::Group, 2}}}) {
    EXPECT_EQ(c.pick(k.row, c.nameArr()[static_cast<size_t>(k.row)], lists), k.choice) << "row " << k.row;
  }
  // A special list that has become empty is taken as a group (outside the
  // groups' positions: the group listed last stays).
  EXPECT_EQ(c.pick(1, GroupChoices::subordinatesName(), {true, false, false}), (Choice{Kind::Group, -1}));
  // A directory group named like a special choice is still that group.
  c.rebuild(lists, {GroupChoices::currentName()});
  EXPECT_EQ(c.pick(2, GroupChoices::currentName(), lists), (Choice{Kind::Group, 0}));
}

TEST(GroupChoicesTest, TheFirstChoiceIsTheLeadingRow) {
  GroupChoices c;
  c.rebuild({false, true, false}, {"G0"});
  EXPECT_EQ(c.first({false, true, false}), Choice{Kind::SameDepartment});
  c.rebuild({}, {"G0", "G1"});
  EXPECT_EQ(c.first({}), (Choice{Kind::Group, 0}));
}

}  // namespace
}  // namespace nimbra::contacts
