// The person picker as a user meets it from a demo-server item page: the
// page's person link slides the picker in over its loading overlay, the
// directory sync ends, the presets are ticked, a finger ticks one person
// on the people tab and one in the tree, deletes a preset in the
// "Selected(" list, and OK answers the page's script in the order chosen.
#include <gmock/gmock.h>

#include "app/Wiring.h"
#include "contacts/picker/BrowserView.h"
#include "contacts/PickerClasses.h"
#include "contacts/picker/QuelorContactsSelectedCtrl.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "platform/ui/Animation.h"
#include "tests/support/DetailFixture.h"
#include "tests/support/TestEnvironment.h"

namespace detailtest {
namespace {

using nimbra::BrowserData;
using nimbra::NetAccess;
using nimbra::contacts::BrowserView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PersonPickerPageTest : public DetailFixture {
 protected:
  void SetUp() override {
    DetailFixture::SetUp();
    if (HasFatalFailure()) return;
    nimbra::app::wireServices();
    nimbra::contacts::registerPickerClasses();
    nimbra::Session::current().initDB();
    NetAccess::sharedNetAccess().reset();
    browser = BrowserData::sharedInstance();
    browser->reset();
    browser->clearSelect();
  }
  void TearDown() override {
    quiet();
    DetailFixture::TearDown();
  }
  bool quiet() {
    return nimbra::test::waitFor([&] {
      return browser->pendingCalls() == 0 && browser->waitForJobs() && NetAccess::sharedNetAccess().waitForJobs() &&
             browser->pendingCalls() == 0 && nimbra::ServerCall::shared().pending() == 0;
    }, 30);
  }
  static void advance(double seconds) {
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
  }
  // The row showing `name` (scrolled into view), or null.
  static platform::TableViewCell::Ptr rowNamed(platform::TableView& table, const std::string& name) {
    for (int s = 0; s < table.numberOfSections(); ++s)
      for (int r = 0; r < table.numberOfRows(s); ++r) {
        table.scrollToRow(platform::IndexPath(r, s), platform::TableViewScrollPosition::Top, false);
        auto cell = table.cellForRow(platform::IndexPath(r, s));
        if (!cell) continue;
        for (const auto& v : cell->contentView()->subviews())
          if (auto label = std::dynamic_pointer_cast<platform::Label>(v); label && label->text() == name) return cell;
      }
    return nullptr;
  }
  void tapRow(platform::TableView& table, const std::string& name) {
    window->layoutIfNeeded();
    auto cell = rowNamed(table, name);
    ASSERT_TRUE(cell) << name;
    driver.tap(cell->contentView());
    platform::Animation::finishAll();
    advance(0.1);
  }
  // A tap on the fan menu's corner, then on the item of a tab, with the
  // menu's steps run on the clock.
  void pickTab(BrowserView& picker, int index) {
    driver.tap(picker.menu->addButton());
    ASSERT_TRUE(picker.menu->isExpanding());
    for (int i = 0; i < 20; ++i) advance(nimbra::contacts::FanMenu::kStep);
    platform::Animation::finishAll();
    driver.tap(picker.menu->menusArray()[static_cast<size_t>(index)]);
    for (int i = 0; i < 20; ++i) advance(nimbra::contacts::FanMenu::kStep);
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }

  std::shared_ptr<BrowserData> browser;
};

TEST_F(PersonPickerPageTest, ThePagesPersonLinkChoosesAndAnswersThePage) {
  auto page = embeddedPage("3", "4", "8023");
  ASSERT_TRUE(page->detailView);
  settlePage(page);
  // The picker covers its opener's view from the top: a page shown over
  // the whole window, so that the picker's bottom bar is on the screen.
  page->view()->setFrame(window->bounds());
  window->layoutIfNeeded();
  const std::string link = "nimbra:Browser:HRMRESOURCE:1:12,15:setPerson:a:b";
  ASSERT_THAT(page->detailView->links(), ::testing::Contains(link));
  ASSERT_THAT(page->detailView->links(), ::testing::Contains("nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b"));

  EXPECT_FALSE(page->detailView->clickLink(link));
  auto picker = std::dynamic_pointer_cast<BrowserView>(page->browserView());
  ASSERT_TRUE(picker) << "the real picker slides in";
  EXPECT_EQ(picker->view()->frame().y(), 568);
  platform::Animation::finishAll();
  EXPECT_EQ(picker->view()->frame(), platform::Rect(0, 0, 320, 568));
  EXPECT_FALSE(picker->loadingView->isHidden());

  // The directory sync runs; the next check finds it.
  browser->updateData();
  ASSERT_TRUE(quiet());
  browser->updateData();
  ASSERT_TRUE(quiet());
  ASSERT_TRUE(browser->isDirectoryReady());
  EXPECT_FALSE(picker->tabsBuilt());
  advance(BrowserView::kCheckInterval);
  ASSERT_TRUE(picker->tabsBuilt());
  EXPECT_TRUE(picker->loadingView->isHidden());
  EXPECT_THAT(browser->getSelect(), ElementsAre("12", "15"));
  EXPECT_EQ(picker->numLabel->text(), "2");

  // People tab: 黄小明 by his initials.
  pickTab(*picker, 0);
  ASSERT_EQ(picker->currentType, 1);
  auto& people = *picker->contactsCtrl;
  people.searchBarTextDidChange(*people.quelorSearchBar, "hxm");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !people.isSearching(); }));
  tapRow(*people.personTableView, "黄小明");
  EXPECT_THAT(browser->getSelect(), ElementsAre("12", "15", "16"));

  // The tree: 总部, 财务部, 王五.
  pickTab(*picker, 1);
  ASSERT_EQ(picker->currentType, 3);
  auto& tree = *picker->contactsOrgCtrl->orgTableView;
  if (!rowNamed(tree, "财务部")) tapRow(tree, "总部");
  tapRow(tree, "财务部");
  tapRow(tree, "王五");
  EXPECT_THAT(browser->getSelect(), ElementsAre("12", "15", "16", "3"));
  EXPECT_EQ(picker->numLabel->text(), "4");

  // "Selected(": delete the preset 15, then OK.
  driver.tap(picker->selectButton);
  platform::Animation::finishAll();
  auto list = picker->selectedCtrl;
  ASSERT_TRUE(list);
  list->personTableView->userCommitDelete(platform::IndexPath(1, 0));
  driver.tap(list->okButton);
  platform::Animation::finishAll();
  EXPECT_FALSE(picker->selectedCtrl);
  EXPECT_EQ(picker->numLabel->text(), "3");

  // OK on the title bar answers the page and the picker goes.
  page->detailView->clearScriptLog();
  driver.tap(picker->bg_titleView->selectView);
  EXPECT_THAT(scripts(page), ElementsAre("setPerson('a','b','12,16,3','卫四 黄小明 王五',0);"));
  platform::Animation::finishAll();
  advance(0.3);
  EXPECT_EQ(page->browserView(), nullptr);
  EXPECT_EQ(picker->view()->superview(), nullptr);
  EXPECT_THAT(browser->getSelect(), IsEmpty());
}

}  // namespace
}  // namespace detailtest
