// The groups tab as a view over the demo directory synced from the demo
// server: the choices it offers its host, what a picked drop-down row
// shows, the search over the whole directory and the keyboard.
#include <gmock/gmock.h>

#include "contacts/picker/QuelorContactsGroupsCtrl.h"
#include "contacts/picker/QuelorContactsOrgCtrl.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "tests/contacts/ContactsFixture.h"

namespace nimbra::test {
namespace {

using contacts::GroupChoices;
using contacts::QuelorContactsCell;
using contacts::QuelorContactsGroupsCtrl;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using platform::IndexPath;

// Stores one entry per call, so the size tells how often the tab has offered its choices and the
// last entry what it offered.
struct RecordingHost : contacts::GroupsTabHost {
  std::vector<std::vector<std::string>> calls;
  void layoutPopoerView(const std::vector<std::string>& names) override { calls.push_back(names); }
};

std::vector<std::string> namesIn(const contacts::PersonList& people) { return contacts::namesOf(people); }

class GroupsTabTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    if (HasFatalFailure()) return;
    syncDirectory();
    if (HasFatalFailure()) return;
    groupNames = {"项目组", "读书会", "羽毛球队"};  // the demo groups by id
  }
  // People of the directory by id.
  QuelorPersonModePtr byId(const std::string& id) {
    // Reads the directory database, so it works only after the sync. An unknown id gives null,
    // which byIds passes on in its list.
    auto found = QuelorDBUtils::queryInformationByID(id);
    return found.empty() ? nullptr : found.front();
  }
  contacts::PersonList byIds(const std::vector<std::string>& ids) {
    contacts::PersonList out;
    for (const auto& id : ids) out.push_back(byId(id));
    return out;
  }
  // Fill the special lists before calling this: the choices are built from them when the tab comes
  // up. The delegate is set ahead of hosting so that the first offer is recorded too.
  void show() {
    tab = std::make_shared<QuelorContactsGroupsCtrl>();
    tab->delegate = hostRecorder;
    host(tab);
  }
  void hide() {
    tab->view()->removeFromSuperview();
    platform::Clock::advance(0.1);
  }

  std::vector<std::string> groupNames;
  std::shared_ptr<RecordingHost> hostRecorder = std::make_shared<RecordingHost>();
  std::shared_ptr<QuelorContactsGroupsCtrl> tab;
};

TEST_F(GroupsTabTest, WithoutColleaguesTheFourthDropDownRowIsTheThirdGroup) {
  nimbra::PersonLists::sharedInstance()->insertPerson(byId("5"), 2);
  nimbra::PersonLists::sharedInstance()->setSubordinateArray(byIds({"7", "10"}));
  show();
  ASSERT_EQ(hostRecorder->calls.size(), 1u);
  EXPECT_THAT(hostRecorder->calls[0], ElementsAre(GroupChoices::currentName(), GroupChoices::subordinatesName(),
                                                  "项目组", "读书会", "羽毛球队"));
  EXPECT_THAT(namesIn(tab->groupArray()), ElementsAre("孙七")) << "the first choice: the recent people";

  // Two special choices lead here, so row 4 is group position 4 - 2 = 2, the third group, whose id
  // is 3. Position counts from 0 and is not the id.
  tab->selectIndexRow(4, "羽毛球队");
  EXPECT_EQ(tab->orgTableViewRow, 2);
  EXPECT_EQ(tab->groupId, 3);
  // The order of a group's members is left open, unlike that of the special lists, which keep the
  // order they were set in.
  EXPECT_THAT(namesIn(tab->groupArray()), UnorderedElementsAre("张三", "李四", "王五", "Zoe Wang"));

  tab->selectIndexRow(1, GroupChoices::subordinatesName());
  EXPECT_THAT(namesIn(tab->groupArray()), ElementsAre("吴九", "陈二"));
}

TEST_F(GroupsTabTest, WithoutSubordinatesTheFirstGroupFollowsTheSpecialChoices) {
  nimbra::PersonLists::sharedInstance()->setWorkMateArray(byIds({"1", "4"}));
  show();
  EXPECT_THAT(hostRecorder->calls.back(), ElementsAre(GroupChoices::sameDepartmentName(), "项目组", "读书会", "羽毛球队"));
  // One special choice leads, so row 1 is position 0, the group with id 1.
  tab->selectIndexRow(1, "项目组");
  EXPECT_EQ(tab->groupId, 1);
  EXPECT_EQ(tab->groupArray().size(), 8u);
}

TEST_F(GroupsTabTest, ASearchCoversTheWholeDirectoryAndClearingReturnsToTheChoice) {
  nimbra::PersonLists::sharedInstance()->setWorkMateArray(byIds({"1", "4", "7"}));
  show();
  EXPECT_THAT(namesIn(tab->groupArray()), ElementsAre("张三", "赵六", "吴九"));
  driver.tap(tab->quelorSearchBar->textField());
  EXPECT_TRUE(tab->showKeyboard);
  // The initials of 孙七, who is not among the three colleagues set above; finding him shows that
  // the search is not limited to the current choice.
  driver.typeText("sq");
  ASSERT_TRUE(waitFor([&] { return !tab->isSearching(); })) << "the search is answered off the main thread";
  EXPECT_THAT(namesIn(tab->groupArray()), ElementsAre("孙七")) << "a person of another department";
  // Two deletions empty the field. There is no wait before the next check: clearing has to restore
  // the chosen list at once, without a search in the background.
  driver.deleteBackward(2);
  EXPECT_THAT(namesIn(tab->groupArray()), ElementsAre("张三", "赵六", "吴九"));
}

TEST_F(GroupsTabTest, WithTheKeyboardUpARowTapClosesItAndTicks) {
  nimbra::PersonLists::sharedInstance()->setWorkMateArray(byIds({"1", "4"}));
  show();
  driver.tap(tab->quelorSearchBar->textField());
  ASSERT_TRUE(tab->showKeyboard);
  auto cell = std::dynamic_pointer_cast<QuelorContactsCell>(tab->personTableView->cellForRow(IndexPath(0, 0)));
  ASSERT_TRUE(cell);
  driver.tap(cell->name);
  EXPECT_FALSE(tab->showKeyboard);
  EXPECT_FALSE(tab->quelorSearchBar->isEditing());
  EXPECT_EQ(browser->getSelect().size(), 1u) << "one tap puts the keyboard away and ticks";
  // A tick posts one notification and the untick below another, so the count goes from 1 to 2
  // while the selection goes back to empty.
  EXPECT_EQ(posted.size(), 1u);

  // Without the keyboard a tap unticks, also on the check box itself.
  driver.tap(cell->checkBox);
  EXPECT_TRUE(browser->getSelect().empty());
  EXPECT_EQ(posted.size(), 2u);
}

TEST_F(GroupsTabTest, MembersWithoutPinyinComeFirstAndComingBackShowsTheFirstChoice) {
  nimbra::PersonLists::sharedInstance()->setWorkMateArray(byIds({"1", "4"}));
  show();
  auto noPinyin = std::make_shared<QuelorPersonMode>();
  noPinyin->setUId("99");
  noPinyin->setName("?");
  // The person without pinyin is passed second but must come first: he goes into the blank
  // section, which sorts ahead of "w".
  tab->changeGroupArray({byId("7"), noPinyin});
  EXPECT_THAT(tab->sectionArray, ElementsAre(" ", "w"));
  EXPECT_EQ(tab->dividedArray[0].front(), noPinyin);

  // Behind the single special choice, row 2 is group position 2 - 1 = 1.
  tab->selectIndexRow(2, "读书会");
  EXPECT_EQ(tab->orgTableViewRow, 1);
  hide();
  // Hosting the same tab again counts as a new appearance: it offers its choices a second time and
  // falls back to the first one, while the position picked before, 1, is kept in the directory
  // cache.
  host(tab);
  EXPECT_THAT(namesIn(tab->groupArray()), ElementsAre("张三", "赵六")) << "back on the tab: the first choice";
  EXPECT_EQ(browser->orgTableViewRow(), 1) << "the last group's position goes to the directory cache";
  EXPECT_EQ(hostRecorder->calls.size(), 2u);
}

}  // namespace
}  // namespace nimbra::test
