// The person picker without views: what a link presets, how a tick takes a
// person into the choice, which tab it opens on, and where the groups
// tab's title and drop-down go.
#include <gmock/gmock.h>

#include "contacts/picker/models/PersonPickerModel.h"

namespace nimbra::contacts {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

QuelorPersonModePtr person(const std::string& id, const std::string& name, const std::string& login) {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setUId(id);
  p->setName(name);
  p->setLoginid(login);
  return p;
}

TEST(PickerLinkTest, FieldsThreeAndFourGiveTheModeAndThePresets) {
  struct Case {
    const char* what;
    std::optional<std::string> link;
    PickerLink expected;
  } cases[] = {
      {"mode 0, one id", "nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b", {true, {"12"}}},
      {"mode 1, three ids", "nimbra:Browser:HRMRESOURCE:1:12,15,999:setPerson:a:b", {false, {"12", "15", "999"}}},
      {"another mode is multiple", "nimbra:Browser:HRMRESOURCE:x:3:f:a:b", {false, {"3"}}},
      {"empty field 4 presets nobody", "nimbra:Browser:HRMRESOURCE:1::setPerson:a:b", {false, {}}},
      {"empty field 4, single", "nimbra:Browser:HRMRESOURCE:0::setPerson:a:b", {true, {}}},
      {"four fields: multiple, no preset", "nimbra:Browser:HRMRESOURCE:0", {false, {}}},
      {"the schedule form's five", "nimbra:Browser:HRMRESOURCE:1:7,8", {false, {"7", "8"}}},
      {"empty pieces between commas", "nimbra:Browser:HRMRESOURCE:1:7,,8,", {false, {"7", "8"}}},
      {"no link (chat screens)", std::nullopt, {false, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(readPickerLink(c.link), c.expected) << c.what;
}

TEST(PickerLinkTest, SingleReplacesTheSelectionMultipleAppends) {
  auto selection = std::make_shared<SharedSelection>();
  selection->addSelect("99");
  PickerChoice single(selection);
  single.applyLink(readPickerLink("nimbra:Browser:HRMRESOURCE:0:12:f:a:b"));
  EXPECT_TRUE(single.isSingleSelection());
  EXPECT_THAT(selection->getSelect(), ElementsAre("12"));

  PickerChoice multiple(selection);
  multiple.applyLink(readPickerLink("nimbra:Browser:HRMRESOURCE:1:15,16:f:a:b"));
  EXPECT_FALSE(multiple.isSingleSelection());
  EXPECT_THAT(selection->getSelect(), ElementsAre("12", "15", "16"));
}

TEST(PickerLinkTest, PresetPeopleStartTickedWithoutLoginIds) {
  PickerChoice choice(std::make_shared<SharedSelection>());
  choice.applyLink(readPickerLink("nimbra:Browser:HRMRESOURCE:1:12,15,404:f:a:b"));
  // The directory knows two of the three.
  choice.startWith({person("12", "A", "a"), person("15", "B", "b")});
  EXPECT_EQ(choice.count(), 2u);
  EXPECT_EQ((*choice.chosen())[0]->isClicked(), "1");
  EXPECT_THAT(*choice.loginIds(), IsEmpty()) << "only people chosen by hand reach a chat purpose";
}

// A tab sets `isClicked` and the selection before the picker hears of it;
// these play that part.
void tick(PickerChoice& c, const QuelorPersonModePtr& p) {
  p->setIsClicked(std::string("1"));
  c.selection()->addSelect(*p->uId());
}
void untick(PickerChoice& c, const QuelorPersonModePtr& p) {
  p->setIsClicked(std::string("0"));
  c.selection()->removeSelect(*p->uId());
}

TEST(PickerChoiceTest, SingleChoiceKeepsOnlyTheLastTickedAndFliesIt) {
  PickerChoice choice(std::make_shared<SharedSelection>());
  choice.applyLink(readPickerLink("nimbra:Browser:HRMRESOURCE:0:1:f:a:b"));
  auto a = person("1", "A", "a"), b = person("2", "B", "b");
  choice.startWith({a});

  tick(choice, b);
  const auto taken = choice.take(b);
  EXPECT_TRUE(taken.fly);
  EXPECT_TRUE(taken.reloadTab) << "A's tick must be redrawn off";
  EXPECT_EQ(a->isClicked(), std::nullopt);
  ASSERT_EQ(choice.count(), 1u);
  EXPECT_EQ(choice.chosen()->front(), b);
  EXPECT_THAT(choice.selection()->getSelect(), ElementsAre("2"));
  EXPECT_THAT(*choice.loginIds(), IsEmpty());

  // Unticking the one chosen leaves nobody and nothing flies.
  untick(choice, b);
  EXPECT_FALSE(choice.take(b).fly);
  EXPECT_EQ(choice.count(), 0u);
  EXPECT_THAT(choice.selection()->getSelect(), IsEmpty());
}

TEST(PickerChoiceTest, MultipleChoiceTogglesPeopleAndTheirLoginIds) {
  PickerChoice choice(std::make_shared<SharedSelection>());
  auto a = person("1", "A", "a"), b = person("2", "B", "b"), nobody = person("3", "C", "");
  for (const auto& p : {a, b, nobody}) {
    tick(choice, p);
    EXPECT_FALSE(choice.take(p).reloadTab);
  }
  EXPECT_EQ(choice.getSelectedPersonId(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_THAT(*choice.loginIds(), ElementsAre("a", "b")) << "an empty login id adds nothing";

  // A second tick takes A out of the list, the selection and the login ids.
  untick(choice, a);
  choice.take(a);
  EXPECT_EQ(choice.getSelectedPersonId(), (std::vector<std::string>{"2", "3"}));
  EXPECT_THAT(*choice.loginIds(), ElementsAre("b"));
  EXPECT_THAT(choice.selection()->getSelect(), ElementsAre("2", "3"));

  // By the integer value of the id, as the picker removes a person.
  choice.removeSelectedPersonsWithId(2);
  EXPECT_EQ(choice.getSelectedPersonId(), (std::vector<std::string>{"3"}));
  EXPECT_THAT(*choice.loginIds(), IsEmpty());
}

// The box drawn is what the person means: a box drawn empty for someone
// the choice held (the selection lost him) and tapped shows a tick, and
// he stays chosen; a tick for someone already held adds him once.
TEST(PickerChoiceTest, MultipleChoiceFollowsTheBoxAsDrawn) {
  PickerChoice choice(std::make_shared<SharedSelection>());
  auto a = person("1", "A", "a");
  tick(choice, a);
  choice.take(a);
  choice.selection()->clearSelect();  // his box is drawn empty from now on

  tick(choice, a);
  choice.take(a);
  EXPECT_EQ(choice.getSelectedPersonId(), std::vector<std::string>{"1"});
  EXPECT_THAT(*choice.loginIds(), ElementsAre("a"));
  EXPECT_THAT(choice.selection()->getSelect(), ElementsAre("1"));

  // An emptied box takes him out of everything, even when the selection
  // never had him.
  choice.selection()->clearSelect();
  a->setIsClicked(std::string("0"));
  choice.take(a);
  EXPECT_EQ(choice.count(), 0u);
  EXPECT_THAT(*choice.loginIds(), IsEmpty());
  EXPECT_THAT(choice.selection()->getSelect(), IsEmpty());
}

TEST(PickerTabTest, HrmbtnshowChoosesTheFirstTab) {
  struct Case {
    std::string value;
    const PickerTab* tab;
  } cases[] = {{"0", &kPeoplePickerTab}, {"2", &kOrgPickerTab}, {"1", &kGroupsPickerTab}, {"", &kGroupsPickerTab}, {"x", &kGroupsPickerTab}};
  for (const auto& c : cases) EXPECT_EQ(&firstTab(c.value), c.tab) << c.value;
  EXPECT_STREQ(kPeoplePickerTab.titleKey, "Peoples");
  EXPECT_STREQ(kOrgPickerTab.titleKey, "Organization");
  EXPECT_EQ(tabOfFanIndex(0), &kPeoplePickerTab);
  EXPECT_EQ(tabOfFanIndex(1), &kOrgPickerTab);
  EXPECT_EQ(tabOfFanIndex(2), &kGroupsPickerTab);
  EXPECT_EQ(tabOfFanIndex(3), nullptr);
}

TEST(PickerGeometryTest, TitleCentresOrStartsAt54AndTheDropDownGrowsTo175) {
  const double w = 320;
  auto narrow = titleLayout({100, 20}, w);
  EXPECT_EQ(narrow.title, platform::Rect(110, 12, 100, 20));
  EXPECT_EQ(narrow.hint, platform::Rect(217.5, 19, 7.5, 6));
  auto wide = titleLayout({w - 124, 20}, w);
  EXPECT_EQ(wide.title, platform::Rect(54, 12, w - 124, 20));
  EXPECT_EQ(titleLayout({500, 20}, w).title.x(), 54);

  EXPECT_EQ(groupListHeight(3), 105);
  EXPECT_EQ(groupListHeight(5), 175);
  EXPECT_EQ(groupListHeight(6), 175);
  EXPECT_EQ(groupListHeight(9), 175);
}

}  // namespace
}  // namespace nimbra::contacts
