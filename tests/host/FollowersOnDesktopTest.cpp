// The people who follow the user, in the desktop window, by mouse: logged
// in, the menu's micro-blog entry gives the personal centre its micro-blog
// area, whose followers row lists the demo user's followers from the
// server ("getAttentionMeList", page 1); the list dragged up past its end
// asks for page 2 and shows twenty; a click on 王五 checks his blog
// ("viewBlog") and opens it; its back returns to the list as it was. The
// client talks to a demo server of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/RightViewController.h"
#include "microblog/people/AttentionMeViewController.h"
#include "microblog/userblog/UserBlogViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/host/MicroBlogWindowFixture.h"

namespace nimbra::test {
namespace followers_on_desktop {

using microblog::AttentionMeViewController;
using microblog::UserBlogViewController;

class FollowersOnDesktop : public MicroBlogWindowFixture {
 protected:
  // Logged in by mouse, from the personal centre's followers row to the
  // list, showing its first page.
  std::shared_ptr<AttentionMeViewController> openFollowers() {
    platform::View::Ptr row;
    openCentreArea(RightViewController::kBeConcernedTag, row);
    if (HasFatalFailure()) return nullptr;
    server.clearLog();
    clickWhenReachable(row, "the followers row");
    if (HasFatalFailure()) return nullptr;
    std::shared_ptr<AttentionMeViewController> list;
    if (!waitUntil([&] {
          list = top<AttentionMeViewController>();
          return list && list->model() && list->model()->rows().size() == 10 && ServerCall::shared().pending() == 0;
        })) {
      ADD_FAILURE() << "the followers row never listed ten followers";
      return nullptr;
    }
    waitForStillScreen("the list coming in");
    return list;
  }
};

TEST_F(FollowersOnDesktop, FromTheFollowersRowThroughPageTwoToAFollowersBlogAndBack) {
  auto list = openFollowers();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(list);
  ASSERT_EQ(asked("getAttentionMeList").size(), 1u);
  EXPECT_EQ(asked("getAttentionMeList")[0].paramOr("pageindex"), "1");
  EXPECT_EQ(asked("getAttentionMeList")[0].paramOr("blogid"), "1");
  EXPECT_EQ(asked("getAttentionMeList")[0].paramOr("pagesize"), "10");
  waitForSettledScreen("the followers' avatars coming");
  keep("desktop_followers");

  // The wheel takes the list to its end, then a drag up past it, held
  // beyond the footer's trigger and let go, asks for the next page.
  auto table = list->AttentionMeTabelView;
  const platform::Rect area = table->convertRect(table->bounds(), nullptr);
  for (int i = 0; i < 10 && table->contentOffset().y + table->bounds().height() < table->contentSize().height; ++i) {
    wheel(centreOf(*table), 3);
    // The wheel's drag ends when its notches pause; the next turn sees where it stopped.
    ASSERT_TRUE(waitUntil([&] { return !table->isDragging() && !table->isDecelerating(); })) << "the list kept moving";
  }
  ASSERT_GE(table->contentOffset().y + table->bounds().height(), table->contentSize().height - 1)
      << "the wheel never reached the list's end";
  drag(platform::Point(160, area.maxY() - 20), platform::Point(160, area.minY() + 40), 16);
  ASSERT_TRUE(waitUntil([&] { return list->model()->rows().size() == 20 && ServerCall::shared().pending() == 0; }))
      << "the drag up brought no second page (" << list->model()->rows().size() << " rows)";
  ASSERT_EQ(asked("getAttentionMeList").size(), 2u);
  EXPECT_EQ(asked("getAttentionMeList")[1].paramOr("pageindex"), "2");
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty()) << "a list with more to come said it had all";
  EXPECT_EQ(list->footer->state(), platform::RefreshState::Normal) << "the footer kept loading";
  waitForStillScreen("the page settling");

  // 王五 lets the user read his blog: back at the top, his row clicked.
  table->setContentOffset(platform::Point(0, 0), false);
  // The rows laid out at the top (at the next drawing), so the cell found is the one shown there.
  waitForPaint();
  waitForStillScreen("the list going to its top");
  std::shared_ptr<platform::TableViewCell> wang;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& c : table->visibleCells()) {
      const auto path = table->indexPathForCell(c.get());
      if (path && list->model()->rows()[static_cast<size_t>(path->row)]->username() == "王五") wang = c;
    }
    return wang != nullptr;
  })) << "王五 is not on show";
  clickWhenReachable(wang->contentView(), "王五's row");
  if (HasFatalFailure()) return;
  std::shared_ptr<UserBlogViewController> page;
  ASSERT_TRUE(waitUntil(
      [&] {
        page = top<UserBlogViewController>();
        return page && page->model() && page->WeiboTableView->numberOfRows(0) == 7 &&
               ServerCall::shared().pending() == 0 && !platform::ProgressHUD::HUDForView(table);
      }))
      << "his blog never showed a week (or the check's HUD stayed over the list)";
  ASSERT_FALSE(asked("viewBlog").empty());
  EXPECT_EQ(asked("viewBlog")[0].paramOr("blogid"), "3");
  EXPECT_EQ(page->attentionModel->username(), "王五");
  waitForStillScreen("his blog coming in");
  // The pull header's room goes with a scroll of its own.
  ASSERT_TRUE(waitUntil([&] { return page->WeiboTableView->contentOffset().y >= 0; }))
      << "the days never scrolled back to their top";
  waitForSettledScreen("his blog");
  keep("desktop_followers_blog");

  clickWhenReachable(page->navBar->leftControl, "the blog's back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return top<AttentionMeViewController>() == list; })) << "back did not return";
  waitForStillScreen("the blog going");
  EXPECT_EQ(list->model()->rows().size(), 20u) << "the list lost its second page";
  EXPECT_EQ(asked("getAttentionMeList").size(), 2u) << "back loaded the list again";
  // What a click in the list reaches is the list again, not the blog.
  bool reachesList = false;
  for (auto hit = delegate->window()->hitTest(centreOf(*table)); hit; hit = hit->superview())
    reachesList = reachesList || hit == table;
  EXPECT_TRUE(reachesList) << "the list lies under another screen";
}

}  // namespace followers_on_desktop
}  // namespace nimbra::test
