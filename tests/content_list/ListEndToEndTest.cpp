// A person with the demo account uses two module lists with a finger:
// the workflow list pages in as it is scrolled and reloads on a pull, and
// a tapped news row asks the main screen for its item page.
//
// The main screen is not part of this build yet: its arrival is checked as
// the notification it observes, carrying the row's address.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/TouchDriver.h"
#include "tests/content_list/ListFixture.h"

namespace listtest {
namespace {

using platform::Point;

class ListEndToEndTest : public ListFixture {};

TEST_F(ListEndToEndTest, PagesInReloadsAndOpensARowWithAFinger) {
  observeItemRequests();
  platform::TouchDriver driver(window);

  // The workflow list opens on its first page; the last row offers more.
  auto workflow = makeList("1", "1");
  ASSERT_TRUE(showList(workflow));
  ASSERT_EQ(workflow->data().size(), 10u);
  EXPECT_EQ(workflow->data()[0]["id"], "5035");
  EXPECT_TRUE(workflow->isHasNext());
  EXPECT_EQ(workflow->moreCell()->textLabel()->text(), "Load more");
  ASSERT_EQ(listRequests().size(), 1u);
  EXPECT_EQ(listRequests()[0].paramOr("method"), "getwfpages");
  EXPECT_EQ(listRequests()[0].paramOr("pagesize"), "10");

  // A flick up to the end brings the second page.
  driver.drag(Point(160, 500), Point(160, 150), 0.3, 10);
  ASSERT_TRUE(settleList(workflow));
  ASSERT_EQ(listRequests().size(), 2u);
  EXPECT_EQ(listRequests()[1].paramOr("pageindex"), "2");
  ASSERT_EQ(workflow->data().size(), 20u);
  EXPECT_EQ(workflow->data()[19]["id"], "5016");

  // Back to the top and pulled down well past the header: the first page
  // again.
  workflow->theTable()->setContentOffset(Point(0, 0));
  driver.drag(Point(160, 150), Point(160, 400), 0.5, 10);
  ASSERT_TRUE(settleList(workflow));
  ASSERT_EQ(listRequests().size(), 3u);
  EXPECT_EQ(listRequests()[2].paramOr("pageindex"), "1");
  EXPECT_EQ(workflow->data().size(), 10u);
  EXPECT_EQ(*workflow->pageIndex(), "1");

  // The news list, tapped on its third row.
  workflow->view()->removeFromSuperview();
  auto news = makeList("3", "4");
  ASSERT_TRUE(showList(news));
  const Value third = news->data()[2];
  auto cell = news->theTable()->cellForRow(platform::IndexPath(2, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  ASSERT_EQ(itemRequests.size(), 1u);
  const Value& address = itemRequests[0].userInfo;
  EXPECT_EQ(address["group"], "1");
  EXPECT_EQ(address["module"], "3");
  EXPECT_EQ(address["scope"], "4");
  EXPECT_EQ(address["detail"], third["id"]);
  EXPECT_EQ(address["subject"], third["subject"]);
  EXPECT_EQ(address["data"]["docid"], third["id"]);
}

}  // namespace
}  // namespace listtest
