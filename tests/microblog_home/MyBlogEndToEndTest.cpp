// One's own work log as a user meets it, by taps only, against the demo
// server: logged in on the login screen, the menu's micro-blog entry and
// the dock's second item show the demo user's days; the pencil on today's
// empty day opens the editor, whose save the server hears with that day,
// and the list comes again with the entry; that entry's edit control opens
// the editor again for an update; the user's fresh comment of three days
// ago is deleted.
#include <gtest/gtest.h>

#include "core/ServerCall.h"
#include "home/LeftViewController.h"
#include "microblog/models/Background.h"
#include "microblog/tabs/BlogTabs.h"
#include "microblog/myblog/MeViewController.h"
#include "microblog/editor/NewBlogViewController.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ScreenOf.h"

namespace nimbra::test {
namespace my_blog_e2e_test {

using microblog::MeViewController;
using microblog::MyWeiboCell;
using microblog::NewBlogViewController;
using platform::Value;

std::string dayBack(int days) {
  namespace dates = platform::dates;
  return dates::format(dates::add(platform::Clock::now(), dates::Unit::Day, -days), "yyyy-MM-dd");
}

class MyBlogEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }

  // The demo's days without avatar paths (after avatar downloads a
  // following POST now and then goes wrong on the road below, being looked
  // into).
  void withoutAvatars() {
    server.on("BlogOperation.jsp", [this](const server::Request& r) {
      server::Reply reply = server.demo().handle(r);
      const std::string op = r.paramOr("operation");
      if (op != "viewBlog" && op != "getBlogListBydate" && op != "viewBlogDynamic") return reply;
      Value body = platform::parseJson(reply.body);
      for (const char* list : {"discessList", "discussList"})
        if (body.contains(list) && body[list].is_array())
          for (auto& day : body[list]) {
            day["imageurl"] = "";
            if (day.contains("replyVoArray"))
              for (auto& comment : day["replyVoArray"]) comment["imageurl"] = "";
          }
      return server::Reply::json(body);
    });
  }
  std::vector<RecordedRequest> asked(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  void quiet() { ASSERT_TRUE(waitFor([] { return idle() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; })); }
  // The cell of the day `workdate`, scrolled to the top of the table.
  std::shared_ptr<MyWeiboCell> showDay(const std::string& workdate) {
    const auto& rows = me->model()->rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->status().workdate == workdate) {
        me->WeiboTableView->scrollToRow(platform::IndexPath::forRow(static_cast<int>(i), 0),
                                        platform::TableViewScrollPosition::Top, false);
        advance(0.1);
      }
    for (const auto& c : me->WeiboTableView->visibleCells())
      if (auto cell = std::dynamic_pointer_cast<MyWeiboCell>(c))
        if (cell->myWeiboCellFrame() && cell->myWeiboCellFrame()->status().workdate == workdate) return cell;
    return nullptr;
  }
  // Types `text` into the open editor, confirms, and waits until it closed.
  void writeAndSave(const std::shared_ptr<NewBlogViewController>& editor, const std::string& text) {
    window->layoutIfNeeded();
    // An edit opens with a note over the text ("editing will lose the
    // text format") that goes by itself.
    for (int i = 0; i < 10 && platform::ProgressHUD::HUDForView(editor->view()); ++i) advance(0.5);
    ASSERT_FALSE(platform::ProgressHUD::HUDForView(editor->view()));
    driver.tap(editor->textView());
    ASSERT_TRUE(driver.typeText(text));
    server.clearLog();
    driver.tap(editor->confirmButton());
    ASSERT_TRUE(waitFor([&] { return idle() && !editor->draft().isSaving(); }));
    // The editor closes 1.0 s after "Save success", whose text stays 2 s.
    advance(2.5);
    platform::Animation::finishAll();
    advance();
    quiet();
    advance();
  }

  std::shared_ptr<MeViewController> me;
};

TEST_F(MyBlogEndToEndTest, FillAMissedDayEditItAndDeleteAFreshCommentByTaps) {
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  quiet();
  withoutAvatars();
  tapMenuEntry("工作微博");
  ASSERT_FALSE(HasFatalFailure());
  quiet();
  auto dock = microblog::TimelineDock::shared().dock();
  ASSERT_TRUE(dock);
  driver.tap(dock->items().at(1));
  advance();
  quiet();
  me = screenOf<MeViewController>(window);
  ASSERT_TRUE(me) << "the dock's second item showed no work log";
  ASSERT_TRUE(waitFor([&] { return idle() && me->model() && me->model()->rows().size() == 7; }));

  // Today has no entry yet: the pencil writes it.
  auto today = showDay(dayBack(0));
  ASSERT_TRUE(today);
  auto pencil = today->noReferView->viewWithTag(MeViewController::kPencilTag);
  ASSERT_TRUE(pencil);
  ASSERT_EQ(driver.tap(pencil), pencil);
  platform::Animation::finishAll();
  advance();
  auto nav = me->navigationController();
  auto editor = std::dynamic_pointer_cast<NewBlogViewController>(nav->topViewController());
  ASSERT_TRUE(editor) << "the pencil opened no editor";
  writeAndSave(editor, "补写：整理了会议纪要");
  ASSERT_FALSE(HasFatalFailure());
  auto saves = asked("saveBlog");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].paramOr("workdate"), dayBack(0));
  EXPECT_EQ(nav->topViewController(), me) << "the editor closed";
  EXPECT_EQ(asked("viewBlog").size(), 1u) << "the list loads again";
  today = showDay(dayBack(0));
  ASSERT_TRUE(today);
  EXPECT_FALSE(today->myWeiboCellFrame()->isEmptyDay()) << "the list shows the entry";

  // Written today: it may be edited.
  ASSERT_EQ(today->button->frame(), MyWeiboCell::kEditButtonFrame);
  ASSERT_EQ(driver.tap(today->button), today->button);
  platform::Animation::finishAll();
  advance();
  editor = std::dynamic_pointer_cast<NewBlogViewController>(nav->topViewController());
  ASSERT_TRUE(editor) << "the edit control opened no editor";
  writeAndSave(editor, "，已发给大家");
  ASSERT_FALSE(HasFatalFailure());
  const auto updates = asked("updateBlog");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].paramOr("workdate"), dayBack(0));
  EXPECT_EQ(asked("viewBlog").size(), 1u);

  // The user's own comment of a few minutes ago goes.
  auto day = showDay(dayBack(3));
  ASSERT_TRUE(day);
  auto fresh = day->commentArray.back();
  ASSERT_GT(fresh->deleteButton->frame().height(), 0);
  server.clearLog();
  ASSERT_EQ(driver.tap(fresh->deleteButton), fresh->deleteButton);
  ASSERT_TRUE(waitFor([&] { return !asked("delComment").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
  platform::MainLoop::shared().drainMain();
  auto hud = platform::ProgressHUD::HUDForView(me->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->labelText, platform::localizedString("Delete Comment Success"));
  EXPECT_EQ(asked("delComment")[0].paramOr("replyid"), "4105");
  advance(2.5);
  quiet();
  day = showDay(dayBack(3));
  ASSERT_TRUE(day);
  EXPECT_NE(day->commentArray.back()->reply.Id, "4105") << "the list comes without it";
}

}  // namespace my_blog_e2e_test
}  // namespace nimbra::test
