// A colleague's blog in the desktop window, by mouse: logged in, the menu's
// micro-blog entry gives the personal centre its micro-blog area, whose
// "My concerned" row lists the colleagues the demo user follows; a click
// on 李四 opens her blog ("viewBlog" in the server's log), her button
// unfollows and follows her again, her followers' segment lists them, and
// 周八, who keeps his blog closed, opens the closed page. The client talks
// to a demo server of the test's own. On her page a comment is typed and
// sent, a position opens the map, a picture the browser, and yesterday's
// empty day is reminded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "home/InMapViewController.h"
#include "home/RightViewController.h"
#include "microblog/people/MyAttentionViewController.h"
#include "microblog/entries/MyWeiboCell.h"
#include "microblog/userblog/NoStatusViewController.h"
#include "microblog/entries/PhotoBrowser.h"
#include "microblog/userblog/UserBlogViewController.h"
#include "microblog/comments/WriteCommentViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/Label.h"
#include "tests/host/MicroBlogWindowFixture.h"

namespace nimbra::test {
namespace user_blog_on_desktop {

using microblog::MyAttentionViewController;
using microblog::NoStatusViewController;
using microblog::PeopleKind;
using microblog::UserBlogViewController;

class UserBlogOnDesktop : public MicroBlogWindowFixture {
 protected:
  // Clicks the row of `table` for which `match` holds.
  template <class Match>
  void clickRow(platform::TableView& table, Match match, const char* what) {
    // The rows as laid out for the latest data (a reload lays them out at
    // the next drawing), so the cell clicked still shows the row matched.
    waitForPaint();
    for (const auto& c : table.visibleCells()) {
      const auto path = table.indexPathForCell(c.get());
      if (path && match(path->row)) return clickWhenReachable(c->contentView(), what);
    }
    ADD_FAILURE() << what << " is not on show";
  }
  // Logged in by mouse, from the personal centre's "My concerned" to the
  // blog of `userid`, showing its week.
  std::shared_ptr<UserBlogViewController> openColleague(const std::string& userid) {
    platform::View::Ptr concernedRow;
    openCentreArea(RightViewController::kMyConcernedTag, concernedRow);
    if (HasFatalFailure()) return nullptr;
    clickWhenReachable(concernedRow, "the \"My concerned\" row");
    if (HasFatalFailure()) return nullptr;
    std::shared_ptr<MyAttentionViewController> concerned;
    if (!waitUntil([&] {
          concerned = top<MyAttentionViewController>();
          return concerned && concerned->model() && concerned->model()->rows().size() == 3 &&
                 ServerCall::shared().pending() == 0;
        })) {
      ADD_FAILURE() << "\"My concerned\" never listed the three colleagues";
      return nullptr;
    }
    waitForStillScreen("the colleagues coming in");

    clickRow(
        *concerned->MyAttentionTableView,
        [&](int row) { return concerned->model()->rows()[static_cast<size_t>(row)]->userid() == userid; },
        "the colleague's row");
    if (HasFatalFailure()) return nullptr;
    std::shared_ptr<UserBlogViewController> page;
    if (!waitUntil([&] {
          page = top<UserBlogViewController>();
          return page && page->model() && page->WeiboTableView->numberOfRows(0) == 7 &&
                 ServerCall::shared().pending() == 0;
        })) {
      ADD_FAILURE() << "the blog never showed a week";
      return nullptr;
    }
    waitForStillScreen("the blog coming in");
    return page;
  }
};

TEST_F(UserBlogOnDesktop, FromMyConcernedToAColleaguesBlogAndAClosedOne) {
  auto page = openColleague("2");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(page);
  ASSERT_FALSE(asked("viewBlog").empty());
  EXPECT_EQ(asked("viewBlog").back().paramOr("blogid"), "2");
  auto title = [&] { return page->attentionBtn->titleForState(platform::ControlState::Normal).value_or(""); };
  EXPECT_EQ(title(), platform::localizedString("Cancel attention"));
  waitForSettledScreen("her blog");
  keep("desktop_user_blog");

  clickWhenReachable(page->attentionBtn, "the unfollow button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return title() == platform::localizedString("Add attention"); }));
  EXPECT_EQ(asked("cancelAttention").size(), 1u);
  waitForMessagesGone();
  clickWhenReachable(page->attentionBtn, "the follow button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return title() == platform::localizedString("Cancel attention"); }));
  EXPECT_EQ(asked("addAttention").size(), 1u);
  waitForMessagesGone();

  clickWhenReachable(page->segmentButtons[2], "her followers' segment");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return page->model()->peopleRows(PeopleKind::Followers).size() == 5; }))
      << "her followers never came";
  quiet();
  waitForStillScreen("her followers coming in");
  const auto& followers = page->model()->peopleRows(PeopleKind::Followers);
  clickRow(
      *page->AttentionMeTabelView, [&](int row) { return followers[static_cast<size_t>(row)]->userid() == "6"; },
      "周八's row");
  if (HasFatalFailure()) return;
  std::shared_ptr<NoStatusViewController> closed;
  ASSERT_TRUE(waitUntil([&] { return (closed = top<NoStatusViewController>()) != nullptr; }))
      << "the closed page never opened";
  EXPECT_EQ(closed->userid, "6");
  EXPECT_EQ(closed->username, "周八");
  waitForSettledScreen("the closed page");
  keep("desktop_user_blog_closed");
}

TEST_F(UserBlogOnDesktop, ACommentAPositionAPictureAndAReminderByMouseAndKeys) {
  auto page = openColleague("2");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(page);
  auto dayCell = [&](size_t row) -> std::shared_ptr<microblog::MyWeiboCell> {
    page->WeiboTableView->scrollToRow(platform::IndexPath::forRow(static_cast<int>(row), 0),
                                      platform::TableViewScrollPosition::Top, false);
    waitForPaint();
    std::shared_ptr<microblog::MyWeiboCell> shown;
    EXPECT_TRUE(waitUntil([&] {
      for (const auto& c : page->WeiboTableView->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<microblog::MyWeiboCell>(c))
          if (cell->myWeiboCellFrame() == page->model()->rows().at(row)) shown = cell;
      return shown != nullptr;
    })) << "day " << row << " never came into view";
    waitForStillScreen("the days scrolling");
    return shown;
  };

  // A comment on her entry of today, typed and sent; the days reload with it.
  auto today = dayCell(0);
  ASSERT_TRUE(today);
  clickWhenReachable(today->comment, "the comment button");
  if (HasFatalFailure()) return;
  std::shared_ptr<microblog::WriteCommentViewController> editor;
  ASSERT_TRUE(waitUntil([&] { return (editor = top<microblog::WriteCommentViewController>()) != nullptr; }))
      << "no editor came";
  waitForStillScreen("the editor coming in");
  clickWhenReachable(editor->textView, "the editor's text");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return editor->textView->isFirstResponder(); })) << "the text took no keys";
  typeText("ok");
  ASSERT_TRUE(waitUntil([&] { return editor->textView->text().find("ok") != std::string::npos; }));
  const size_t loads = asked("viewBlog").size();
  clickWhenReachable(editor->navBar->viewWithTag(microblog::WriteCommentViewController::kSendTag), "send");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return top<UserBlogViewController>() == page && asked("viewBlog").size() > loads; }))
      << "the editor stayed or the days did not reload";
  quiet();
  waitForStillScreen("the editor going");
  ASSERT_EQ(asked("saveBlogReply").size(), 1u);
  EXPECT_EQ(asked("saveBlogReply")[0].paramOr("blogid"), "2");
  today = dayCell(0);
  ASSERT_TRUE(today && !today->commentArray.empty());
  EXPECT_EQ(today->commentArray.back()->reply.content, "ok");

  // A position: the map.
  ASSERT_FALSE(today->locationButtons.empty());
  clickWhenReachable(today->locationButtons[0], "the first position");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil(
      [&] { return std::dynamic_pointer_cast<InMapViewController>(page->presentedViewController()) != nullptr; }))
      << "no map came";
  waitForSettledScreen("the map");
  keep("desktop_user_blog_map");
  const size_t shownLoads = asked("viewBlog").size();
  page->dismissViewController(false);
  // Shown again, the page loads its first days again.
  ASSERT_TRUE(waitUntil([&] { return !page->presentedViewController() && asked("viewBlog").size() > shownLoads; }))
      << "the page shown again never loaded its days";
  waitForSettledScreen("her blog shown again");

  // A picture: the browser, which a click closes.
  today = dayCell(0);
  ASSERT_TRUE(today);
  clickWhenReachable(today->imageListView->thumbnails().at(0), "the first picture");
  if (HasFatalFailure()) return;
  auto browser = [&] {
    std::shared_ptr<microblog::PhotoBowserViewController> found;
    auto root = delegate->window()->rootViewController();
    for (const auto& child : root ? root->childViewControllers() : std::vector<platform::ViewController::Ptr>{})
      if (auto b = std::dynamic_pointer_cast<microblog::PhotoBowserViewController>(child)) found = b;
    return found;
  };
  ASSERT_TRUE(waitUntil([&] { return browser() != nullptr; })) << "no browser came";
  waitForSettledScreen("the browser opening");
  click(Point(160, 284));
  ASSERT_TRUE(waitUntil([&] { return browser() == nullptr; })) << "the browser stayed";

  // Yesterday she wrote nothing: a reminder (once the days stand still, so
  // the row reminded is the row on show).
  waitForSettledScreen("the browser going");
  auto yesterday = dayCell(1);
  ASSERT_TRUE(yesterday && yesterday->noReferView->btn && !yesterday->noReferView->btn->isHidden());
  clickWhenReachable(yesterday->noReferView->btn, "yesterday's reminder");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil(
      [&] {
        return yesterday->noReferView->btn->titleForState(platform::ControlState::Normal) ==
               platform::localizedString("Alerted");
      }))
      << "the reminder never read as sent";
  EXPECT_EQ(asked("sendRemind").size(), 1u);
  waitForMessagesGone();
  keep("desktop_user_blog_alerted");
}

}  // namespace user_blog_on_desktop
}  // namespace nimbra::test
