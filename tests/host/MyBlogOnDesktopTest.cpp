// One's own work log in the desktop window, by mouse and keys: logged in,
// the menu's micro-blog entry and the dock's second item show the demo
// user's days; the pencil on today's empty day opens the editor, a typed
// entry is saved for that day ("saveBlog" in the server's log) and listed;
// its edit control opens the editor again for an update; the user's fresh
// comment of three days ago is deleted. The client talks to a demo server
// of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "microblog/parts/Dock.h"
#include "microblog/myblog/MeViewController.h"
#include "microblog/editor/NewBlogViewController.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/host/MicroBlogWindowFixture.h"

namespace nimbra::test {
namespace my_blog_on_desktop {

using microblog::MeViewController;
using microblog::MyWeiboCell;
using microblog::NewBlogViewController;

std::string dayBack(int days) {
  namespace dates = platform::dates;
  return dates::format(dates::add(platform::Clock::now(), dates::Unit::Day, -days), "yyyy-MM-dd");
}

class MyBlogOnDesktop : public MicroBlogWindowFixture {
 protected:
  MyBlogOnDesktop() { standIn = false; }
  void beforeClientStarts() override {
    MicroBlogWindowFixture::beforeClientStarts();
    listWithoutAvatars({"viewBlog", "getBlogListBydate", "viewBlogDynamic"});
  }
  // The cell of the day `workdate`, scrolled to the top of the table.
  std::shared_ptr<MyWeiboCell> showDay(const std::string& workdate) {
    const auto& rows = me->model()->rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->status().workdate == workdate)
        me->WeiboTableView->scrollToRow(platform::IndexPath::forRow(static_cast<int>(i), 0),
                                        platform::TableViewScrollPosition::Top, false);
    waitForPaint();
    std::shared_ptr<MyWeiboCell> shown;
    EXPECT_TRUE(waitUntil([&] {
      for (const auto& c : me->WeiboTableView->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<MyWeiboCell>(c))
          if (cell->myWeiboCellFrame() && cell->myWeiboCellFrame()->status().workdate == workdate) shown = cell;
      return shown != nullptr;
    })) << "the day " << workdate << " never came into view";
    waitForStillScreen("the days scrolling");
    return shown;
  }
  // Types into the editor on top of the tab and confirms; ends when the
  // editor has gone and the list came again.
  void writeAndSave(const std::string& text) {
    auto nav = me->navigationController();
    ASSERT_TRUE(waitUntil([&] { return std::dynamic_pointer_cast<NewBlogViewController>(nav->topViewController()) &&
                                       !nav->isTransitioning(); }))
        << "no editor came";
    auto editor = std::dynamic_pointer_cast<NewBlogViewController>(nav->topViewController());
    const size_t loads = asked("viewBlog").size();
    clickWhenReachable(editor->textView(), "the text");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return editor->textView()->isFirstResponder(); })) << "the text took no keys";
    typeText(text);
    ASSERT_TRUE(waitUntil([&] { return editor->textView()->text().find(text) != std::string::npos; }));
    clickWhenReachable(editor->confirmButton(), "the confirm button");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != editor && !nav->isTransitioning(); }))
        << "the editor stayed";
    ASSERT_TRUE(waitUntil([&] { return asked("viewBlog").size() > loads; })) << "the list did not load again";
    waitForSettledScreen("the days coming again");
  }

  std::shared_ptr<MeViewController> me;
};

TEST_F(MyBlogOnDesktop, FillTodayEditItAndDeleteAFreshCommentByMouseAndKeys) {
  openMicroBlogByMenu();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([] { return microblog::TimelineDock::shared().dock() != nullptr; }));
  waitForSettledScreen("the timeline coming in");
  clickWhenReachable(microblog::TimelineDock::shared().dock()->items().at(1), "the dock's own-blog item");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    me = screenIn<MeViewController>(delegate->window());
    return me && me->model() && me->model()->rows().size() == 7;
  })) << "the work log never showed its days";
  waitForSettledScreen("the days coming in");

  auto today = showDay(dayBack(0));
  ASSERT_TRUE(today);
  clickWhenReachable(today->noReferView->viewWithTag(MeViewController::kPencilTag), "today's pencil");
  if (HasFatalFailure()) return;
  writeAndSave("minutes written");
  if (HasFatalFailure()) return;
  ASSERT_EQ(asked("saveBlog").size(), 1u);
  EXPECT_EQ(asked("saveBlog")[0].paramOr("workdate"), dayBack(0));
  today = showDay(dayBack(0));
  ASSERT_TRUE(today);
  ASSERT_FALSE(today->myWeiboCellFrame()->isEmptyDay()) << "the list never showed the entry";

  clickWhenReachable(today->button, "today's edit control");
  if (HasFatalFailure()) return;
  writeAndSave(" and sent");
  if (HasFatalFailure()) return;
  ASSERT_EQ(asked("updateBlog").size(), 1u);
  EXPECT_EQ(asked("updateBlog")[0].paramOr("workdate"), dayBack(0));

  auto day = showDay(dayBack(3));
  ASSERT_TRUE(day);
  auto fresh = day->commentArray.back();
  ASSERT_GT(fresh->deleteButton->frame().height(), 0);
  clickWhenReachable(fresh->deleteButton, "the fresh comment's delete button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    auto hud = platform::ProgressHUD::HUDForView(me->view());
    return hud && hud->labelText == platform::localizedString("Delete Comment Success");
  })) << "no success message";
  ASSERT_EQ(asked("delComment").size(), 1u);
  EXPECT_EQ(asked("delComment")[0].paramOr("replyid"), "4105");
  quiet();
}

}  // namespace my_blog_on_desktop
}  // namespace nimbra::test
