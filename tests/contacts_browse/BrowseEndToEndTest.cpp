// A demo item page's browse link as a user follows it: the page presents
// the browse list, the list pages through the demo server's rows with the
// page's presets, a Chinese search goes out in GB 18030, two rows are
// ticked and reordered in the review list, and OK hands the page its
// script call and closes the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "contacts/parts/PersonCells.h"
#include "contacts/browse/QuelorCommonCtrl.h"
#include "contacts/browse/QuelorCommonSelectedCtrl.h"
#include "core/ServerCall.h"
#include "platform/ui/Animation.h"
#include "tests/support/DetailFixture.h"
#include "tests/support/TestEnvironment.h"

namespace detailtest {
namespace {

using nimbra::ServerCall;
using nimbra::contacts::QuelorCommonCtrl;
using platform::IndexPath;

class BrowseEndToEndTest : public DetailFixture {
 protected:
  void SetUp() override {
    DetailFixture::SetUp();
    // The real list, where the fixture records the screens it opens.
    nimbra::contacts::registerBrowseList();
  }
  void quiet() {
    EXPECT_TRUE(nimbra::test::waitFor([] { return ServerCall::shared().pending() == 0; }));
    EXPECT_TRUE(nimbra::test::waitUntilQuiet());
    window->layoutIfNeeded();
  }
  void touch(QuelorCommonCtrl& list, int row) {
    auto& table = *list.personTableView;
    table.scrollToRow(IndexPath(row, 0), platform::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    quiet();
    auto cell = table.cellForRow(IndexPath(row, 0));
    ASSERT_TRUE(cell) << row;
    driver.tap(cell->contentView());
  }
};

TEST_F(BrowseEndToEndTest, ItemPageBrowseLinkPicksRowsForThePage) {
  auto page = embeddedPage("3", "4", "8023");
  settlePage(page);
  std::string href;
  for (const auto& link : page->detailView->links())
    if (link.find("type=166") != std::string::npos) href = link;
  ASSERT_FALSE(href.empty());
  EXPECT_FALSE(page->detailView->clickLink(href)) << "the page does not load the link";
  platform::Animation::finishAll();
  auto list = std::dynamic_pointer_cast<QuelorCommonCtrl>(root->presentedViewController());
  ASSERT_TRUE(list);
  quiet();
  EXPECT_EQ(list->titleLabel->text(), "项目选择");
  ASSERT_TRUE(list->personTableView);
  EXPECT_EQ(list->numLabel->text(), "0");

  // The more row brings page 2, where the presets 3 and 4 are.
  auto& table = *list->personTableView;
  table.scrollToRow(IndexPath(table.numberOfRows(0) - 1, 0), platform::TableViewScrollPosition::Bottom, false);
  window->layoutIfNeeded();
  quiet();
  const auto pages = server.requestsTo("browser.jsp");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].paramOr("pageno"), "2");
  EXPECT_EQ(list->getSelectedID(), (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(list->numLabel->text(), "2");
  auto third = std::dynamic_pointer_cast<nimbra::contacts::QuelorContactsCell>(table.cellForRow(IndexPath(20, 0)));
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->isChecked);

  // A Chinese keyword goes out in GB 18030.
  driver.tap(list->searchBar);
  ASSERT_TRUE(driver.typeText("中心"));
  list->searchBar->pressSearch();
  quiet();
  const auto search = server.requestsTo("browser.jsp").back();
  EXPECT_NE(search.target.find("&keyword=%D6%D0%D0%C4"), std::string::npos) << search.target;
  ASSERT_EQ(table.numberOfRows(0), 4) << "华东区域数据中心, 财务共享中心, 培训中心";

  // Two rows of the search.
  touch(*list, 0);  // 华东区域数据中心, id 10
  touch(*list, 1);  // 财务共享中心, id 14
  EXPECT_EQ(list->getSelectedID(), (std::vector<std::string>{"3", "4", "10", "14"}));

  // In the review list 14 moves above 10, 4 is removed.
  driver.tap(list->reviewButton);
  auto review = list->review;
  ASSERT_TRUE(review);
  review->tableView->userMoveRow(IndexPath(3, 0), IndexPath(2, 0));
  review->tableView->userCommitDelete(IndexPath(1, 0));
  driver.tap(review->okButton);
  platform::Animation::finishAll();

  EXPECT_FALSE(root->presentedViewController()) << "the list is gone";
  const auto ran = scripts(page);
  const std::string expected = "setBrowse('c','d','3,14,10','法务咨询,财务共享中心,华东区域数据中心',0);";
  EXPECT_NE(std::find(ran.begin(), ran.end(), expected), ran.end()) << ::testing::PrintToString(ran);
}

}  // namespace
}  // namespace detailtest
