// The chat home's contacts tab without views: its lists, sections, search,
// drop-down names and what a tap does, driven with plain records.
#include <gtest/gtest.h>

#include "contacts/chatcontacts/models/ChatContactsModel.h"

namespace nimbra::contacts {
namespace {

// Five people are loaded into a ChatContactsModel, and a ChatContactsSources of callbacks supplies
// the lists it asks for later. Choosing a drop-down entry or changing the search text makes the
// model pick a list, filter it and file it into sections, which the tests read back as keys and
// ids. The sources are handed over with each call, so a test can replace one callback beforehand.
// People made here without a login id get "user" plus their id, such as "user1".
QuelorPersonModePtr person(const std::string& id, const std::string& name, const std::string& pinyin,
                           const std::string& loginId = "") {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setUId(id);
  p->setName(name);
  p->setPyName(pinyin);
  p->setConvertedPyName(pinyin);
  p->setLoginid(loginId.empty() ? "user" + id : loginId);
  return p;
}

std::vector<std::string> sectionKeys(const ChatContactsModel& model) { return model.sections().sectionArray; }
// Flattens the sections in display order, so a comparison checks both the order of sections and
// the order within them.
std::vector<std::string> shownIds(const ChatContactsModel& model) {
  std::vector<std::string> ids;
  for (const auto& section : model.sections().dividedArray)
    for (const auto& p : section) ids.push_back(p->uId().value_or(""));
  return ids;
}

class ChatContactsModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    everybody = {person("1", "张三", "zs"), person("2", "李四", "ls"), person("3", "Anna Lee", "Anna Lee"),
                 person("4", "王五", "ww"), person("5", "无名", "")};
    department = {everybody[0], everybody[1]};
    // The callbacks read the fixture's lists when called, not when set up.
    sources.cacheAll = [this] { return everybody; };
    sources.helperAll = [this] { return everybody; };
    sources.workMates = [this] { return department; };
    sources.subordinates = [this] { return PersonList{everybody[3]}; };
    sources.groupIds = [] { return std::vector<std::string>{"7", "8"}; };
    // Ids are given as text but asked for as numbers: "8" arrives as 8 and yields Anna Lee, while
    // any other id yields person 1.
    sources.groupPeople = [this](int64_t id) {
      asked.push_back(id);
      return id == 8 ? PersonList{everybody[2]} : PersonList{everybody[0]};
    };
    model.loadAll(everybody);
  }
  PersonList everybody, department;
  std::vector<int64_t> asked;
  ChatContactsSources sources;
  ChatContactsModel model;
};

TEST_F(ChatContactsModelTest, EverybodyIsFiledByLetterLatinNamesAndBlankPinyinIncluded) {
  // Keys are lower case, so "Anna Lee" goes under "a". Blank pinyin gets the key " ", which comes
  // before the letters.
  EXPECT_EQ(sectionKeys(model), (std::vector<std::string>{" ", "a", "l", "w", "z"}));
  EXPECT_EQ(shownIds(model), (std::vector<std::string>{"5", "3", "2", "4", "1"}));
}

TEST_F(ChatContactsModelTest, TheDropDownHasTheThreeFixedEntriesThenEachGroup) {
  model.setGroups({});
  EXPECT_EQ(model.nameArr(), (std::vector<std::string>{"所有人", "同部门", "我的下属"}));
  auto group = std::make_shared<QuelorGroupMode>();
  group->setGroupName(std::string("项目组"));
  model.setGroups({group});
  // The fixed entries appear once after a second setGroups, so the names are rebuilt, not appended
  // to.
  EXPECT_EQ(model.nameArr(), (std::vector<std::string>{"所有人", "同部门", "我的下属", "项目组"}));
}

TEST_F(ChatContactsModelTest, EachEntryShowsItsListAndAGroupWithoutAnIdKeepsThePreviousGroup) {
  struct Case {
    int index;
    std::vector<std::string> ids;
    int64_t groupId;
  } cases[] = {
      {1, {"2", "1"}, 0},
      {2, {"4"}, 0},
      {4, {"3"}, 8},
      {3, {"1"}, 7},
      {9, {"1"}, 7},  // no id at that position: group 7 again
  };
  // One model runs through all cases, so their order matters. Groups begin at index 3: 3 is "7", 4
  // is "8", and 9 would be the seventh id of two, which leaves group 7 from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    model.selectIndexRow(c.index, sources);
    EXPECT_EQ(model.orgTableViewRow(), c.index);
    EXPECT_TRUE(model.clearSearch());
    EXPECT_EQ(shownIds(model), c.ids);
    EXPECT_EQ(model.groupId(), c.groupId);
  }
}

TEST_F(ChatContactsModelTest, SearchingOnTheDepartmentFindsPeopleOfOtherDepartmentsToo) {
  model.selectIndexRow(1, sources);
  model.searchTextChanged("W", sources);
  // Person 4 is not in the department, which holds only 1 and 2, and the capital W matches the
  // pinyin "ww". Emptying the text brings the department back, not everybody.
  EXPECT_EQ(shownIds(model), std::vector<std::string>{"4"});
  model.searchTextChanged("", sources);
  EXPECT_EQ(shownIds(model), (std::vector<std::string>{"2", "1"}));
}

TEST_F(ChatContactsModelTest, BackToEverybodyAfterASearchKeepsItsFilterUntilTheTextChanges) {
  model.searchTextChanged("lee", sources);
  EXPECT_EQ(shownIds(model), std::vector<std::string>{"3"});
  model.selectIndexRow(3, sources);
  model.selectIndexRow(0, sources);
  // False means the filter stayed, unlike on the other lists, where clearSearch returns true. Only
  // the change to empty text below restores all five.
  EXPECT_FALSE(model.clearSearch());
  EXPECT_EQ(shownIds(model), std::vector<std::string>{"3"});
  model.searchTextChanged("", sources);
  EXPECT_EQ(shownIds(model).size(), 5u);
}

TEST_F(ChatContactsModelTest, ASearchOfEverybodyFallsBackToTheHelpersListWhenTheCacheFindsNobody) {
  sources.cacheAll = [] { return PersonList{}; };
  model.searchTextChanged("zs", sources);
  EXPECT_EQ(shownIds(model), std::vector<std::string>{"1"});
  model.searchTextChanged("", sources);
  // The cache still returns nobody here, so the full list does not depend on it.
  EXPECT_EQ(shownIds(model).size(), 5u);
}

TEST_F(ChatContactsModelTest, ATapClosesTheKeyboardTicksOrChatsAndNeverChatsWithOneself) {
  using Tap = ChatContactsModel::Tap;
  const auto colleague = person("2", "李四", "ls", "lisi");
  const auto me = person("1", "张三", "zs", "Demo");
  // An open keyboard wins over everything. Next, a check button or the selection bar means Toggle,
  // even on oneself. Only then does the login id decide between Self and Chat, ignoring case:
  // "Demo" is "demo".
  struct Case {
    const QuelorPersonModePtr& who;
    bool checkButton, keyboard, selectionBar;
    Tap expected;
  } cases[] = {
      {colleague, false, false, false, Tap::Chat},
      {colleague, false, true, false, Tap::CloseKeyboard},
      {colleague, true, true, false, Tap::CloseKeyboard},
      {colleague, false, false, true, Tap::Toggle},
      {colleague, true, false, false, Tap::Toggle},
      {me, false, false, false, Tap::Self},
      {me, false, false, true, Tap::Toggle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    EXPECT_EQ(ChatContactsModel::tapOn(*c.who, c.checkButton, c.keyboard, c.selectionBar, "demo"), c.expected);
  }
}

}  // namespace
}  // namespace nimbra::contacts
