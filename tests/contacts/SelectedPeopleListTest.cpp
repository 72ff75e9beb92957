// The picker's list of chosen people without views: whoever is removed
// leaves the chosen people, their login ids and the shared selection; the
// search filters the chosen records themselves.
#include <gmock/gmock.h>

#include "contacts/picker/models/SelectedPeopleList.h"

namespace nimbra::contacts {
namespace {

using ::testing::ElementsAre;

// The person is marked as clicked with "1", so a test can see the mark change when the person
// leaves the choice.
QuelorPersonModePtr person(const std::string& id, const std::string& name, const std::string& login) {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setUId(id);
  p->setName(name);
  p->setLoginid(login);
  p->setIsClicked(std::string("1"));
  return p;
}

class SelectedPeopleListTest : public ::testing::Test {
 protected:
  // The four people cover the hard cases: two names that differ in case alone, two equal names,
  // and one empty login id. That leaves three login ids for four people, so positions in the two
  // lists do not have to match.
  void SetUp() override {
    *chosen = {person("1", "Cab", "cab"), person("2", "Bo", "bo"), person("3", "cAB", "cab2"), person("4", "Bo", "")};
    *loginIds = {"cab", "bo", "cab2"};
    for (const auto& p : *chosen) selection->addSelect(*p->uId());
  }
  std::vector<std::string> ids(const PersonList& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(*p->uId());
    return out;
  }
  // The three objects are shared with the list under test, which changes them in place; the tests
  // read the results here.
  std::shared_ptr<PersonList> chosen = std::make_shared<PersonList>();
  std::shared_ptr<std::vector<std::string>> loginIds = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<SharedSelection> selection = std::make_shared<SharedSelection>();
};

TEST_F(SelectedPeopleListTest, DeletingTheSecondLeavesTheChoiceTheLoginIdsAndTheSelection) {
  SelectedPeopleList list(chosen, loginIds, selection);
  // This pointer keeps the record alive after its removal, so its mark can still be read.
  auto second = (*chosen)[1];
  list.remove(1);
  EXPECT_EQ(second->isClicked(), "0");
  EXPECT_THAT(ids(*chosen), ElementsAre("1", "3", "4"));
  EXPECT_THAT(*loginIds, ElementsAre("cab", "cab2")) << "a chat purpose never reaches someone removed";
  EXPECT_THAT(selection->getSelect(), ElementsAre("1", "3", "4"));
  // The title ends with the count in brackets.
  EXPECT_EQ(list.countTitle().back(), ')');
}

TEST_F(SelectedPeopleListTest, TheLastMovedToTheTopReordersTheAnswer) {
  SelectedPeopleList list(chosen, loginIds, selection);
  // Row 3 is taken out and put in at row 0, which moves the other three down by one.
  list.move(3, 0);
  EXPECT_THAT(ids(*chosen), ElementsAre("4", "1", "2", "3"));
}

TEST_F(SelectedPeopleListTest, EmptyRemovesEverybodyEverywhere) {
  SelectedPeopleList list(chosen, loginIds, selection);
  auto first = (*chosen)[0];
  list.empty();
  EXPECT_TRUE(chosen->empty());
  EXPECT_TRUE(loginIds->empty());
  EXPECT_TRUE(selection->getSelect().empty());
  // Emptying clears the mark altogether, while removing a single person sets it to "0".
  EXPECT_FALSE(first->isClicked().has_value());
  EXPECT_NE(list.countTitle().find("0)"), std::string::npos);
}

TEST_F(SelectedPeopleListTest, SearchFiltersTheChosenRecordsInAnyCaseAndDeletingAFoundOneRemovesIt) {
  SelectedPeopleList list(chosen, loginIds, selection);
  list.search("ab");
  EXPECT_THAT(ids(list.rows()), ElementsAre("1", "3")) << "\"ab\" finds \"Cab\" and \"cAB\"";
  list.search("bo");
  EXPECT_THAT(ids(list.rows()), ElementsAre("2", "4")) << "two chosen of one name are both shown";
  // The index counts in the found rows: they are persons 2 and 4, so index 1 is person 4, whereas
  // index 1 of the whole choice would be person 2.
  list.remove(1);
  EXPECT_THAT(ids(*chosen), ElementsAre("1", "2", "3")) << "the person found is removed from the choice";
  EXPECT_THAT(selection->getSelect(), ElementsAre("1", "2", "3"));
  // An empty search text brings back all who are still chosen.
  list.search("");
  EXPECT_THAT(ids(list.rows()), ElementsAre("1", "2", "3"));
  list.search("zz");
  EXPECT_TRUE(list.rows().empty());
}

TEST(SelectedPeopleDiacriticsTest, NamesMatchIgnoringDiacritics) {
  // A null list of login ids is accepted here, for a choice that keeps none.
  auto chosen = std::make_shared<PersonList>(PersonList{person("1", "Zoë Café", "z")});
  SelectedPeopleList list(chosen, nullptr, std::make_shared<SharedSelection>());
  list.search("cafe");
  EXPECT_EQ(list.rows().size(), 1u);
}

}  // namespace
}  // namespace nimbra::contacts
