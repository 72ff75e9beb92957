// The chat home's contacts tab over the demo directory, in a recording
// chat-home host: its first load, the drop-down it hands over, the own
// department, a tap that opens a chat, ticks while the selection bar is up
// and a tap with the keyboard up. Drawn to PNG with ticks.
#include <gmock/gmock.h>

#include "contacts/chatcontacts/LinkmanViewController.h"
#include "directory/PersonLists.h"
#include "platform/base/ClassRegistry.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {
namespace {

using contacts::LinkmanViewController;
using platform::IndexPath;
using ::testing::ElementsAre;

class ChatContactsListTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    if (HasFatalFailure()) return;
    syncDirectory();
    if (HasFatalFailure()) return;
    // The own department and subordinates, as the personal centre loads
    // them when the user's details arrive (the demo user is person 1).
    nimbra::PersonLists::sharedInstance()->getWorkMateArrayAndsubordinateArrayWithmyID("1", false);
    ASSERT_TRUE(quiet());

    auto made = platform::ClassRegistry::shared().create<contacts::ChatContactsList>(
        contacts::classname::kLinkmanViewController);
    list = std::dynamic_pointer_cast<LinkmanViewController>(made);
    ASSERT_TRUE(list) << "the tab is made by its class name";
    home = std::make_shared<RecordingContactsChatHome>();
    list->setDelegate(home);
    host(list->viewController());
    list->viewDidAppear(false);
    ASSERT_TRUE(waitFor([&] { return list->isLoaded(); }));
    window->layoutIfNeeded();
    platform::Clock::advance(0.5);
  }

  std::shared_ptr<contacts::QuelorContactsCell> cellAt(const IndexPath& path) {
    list->personTableView->scrollToRow(path, platform::TableViewScrollPosition::Top, false);
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<contacts::QuelorContactsCell>(list->personTableView->cellForRow(path));
  }
  // Where `name` is listed now.
  std::optional<IndexPath> rowOf(const std::string& name) {
    for (size_t s = 0; s < list->dividedArray.size(); ++s)
      for (size_t r = 0; r < list->dividedArray[s].size(); ++r)
        if (list->dividedArray[s][r]->name() == name) return IndexPath(static_cast<int>(r), static_cast<int>(s));
    return std::nullopt;
  }
  std::vector<std::string> listedNames() {
    std::vector<std::string> names;
    for (const auto& section : list->dividedArray)
      for (const auto& p : section) names.push_back(p->name().value_or(""));
    return names;
  }

  std::shared_ptr<LinkmanViewController> list;
  std::shared_ptr<RecordingContactsChatHome> home;
};

TEST_F(ChatContactsListTest, TheFirstLoadListsEverybodyAndHandsTheDropDownOver) {
  ASSERT_GE(home->dropDown.size(), 3u);
  EXPECT_EQ(home->dropDown[0], "所有人");
  EXPECT_EQ(home->dropDown[1], "同部门");
  EXPECT_EQ(home->dropDown[2], "我的下属");
  EXPECT_EQ(home->dropDown.size(), 3u + 3u) << "the demo directory's three groups follow";
  EXPECT_EQ(listedNames().size(), 40u);
  EXPECT_FALSE(platform::ProgressHUD::HUDForView(list->view())) << "the HUD ended with the load";
}

TEST_F(ChatContactsListTest, TheOwnDepartmentAndATapOnAColleagueOpensAChatWithItsLoginId) {
  list->selectIndexRow(1);
  const auto names = listedNames();
  ASSERT_FALSE(names.empty());
  ASSERT_TRUE(rowOf("张三")) << "the own department holds the user";
  // A colleague other than the user.
  std::string colleague;
  for (const auto& n : names)
    if (n != "张三") colleague = n;
  ASSERT_FALSE(colleague.empty());
  auto at = rowOf(colleague);
  auto cell = cellAt(*at);
  ASSERT_TRUE(cell);
  const std::string loginId = cell->personMode->loginid().value_or("");
  driver.tap(cell->name);
  EXPECT_THAT(home->calls, ElementsAre("layoutPopoerView", "chatWithPerosn " + loginId));
}

TEST_F(ChatContactsListTest, WithTheSelectionBarUpTapsTickAndUntickAlsoWithTheKeyboardUp) {
  home->selectionBar = true;
  auto at = rowOf("李四");
  ASSERT_TRUE(at);
  driver.tap(cellAt(*at)->name);
  EXPECT_TRUE(cellAt(*at)->isChecked);
  EXPECT_TRUE(browser->isSelect("2"));
  EXPECT_THAT(home->calls, ElementsAre("layoutPopoerView", "showSelectView", "addSelectedPerson 2"));
  auto other = rowOf("王五");
  ASSERT_TRUE(other);
  driver.tap(cellAt(*other)->name);
  renderTo("contacts_chat_list_ticks");

  driver.tap(cellAt(*at)->name);
  EXPECT_FALSE(browser->isSelect("2"));
  EXPECT_FALSE(cellAt(*at)->isChecked);

  home->calls.clear();
  // The search bar heads the table: back at the top to reach it.
  list->personTableView->setContentOffset(platform::Point(0, 0));
  window->layoutIfNeeded();
  driver.tap(list->quelorSearchBar->textField());
  EXPECT_TRUE(home->keyboard);
  // The first row, right under the search bar.
  auto first = std::dynamic_pointer_cast<contacts::QuelorContactsCell>(
      list->personTableView->cellForRow(IndexPath(0, 0)));
  ASSERT_TRUE(first);
  driver.tap(first->name);
  EXPECT_FALSE(home->keyboard);
  EXPECT_TRUE(first->isChecked) << "one tap closes the keyboard and ticks";
}

}  // namespace
}  // namespace nimbra::test
