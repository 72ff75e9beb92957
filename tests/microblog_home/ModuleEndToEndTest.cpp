// The micro-blog module as a user meets it, by taps only, against the demo
// server: logged in on the login screen, the menu's micro-blog entry opens
// the timeline with its entries and the dock's badges; a comment written
// on an entry is saved and listed, then deleted; a thumbnail opens the
// browser; the dock's third item shows the comments addressed to the
// user, where an answer through a comment's menu is saved and listed and
// the user's fresh comment deleted.
#include <gtest/gtest.h>

#include <functional>

#include "core/ServerCall.h"
#include "home/LeftViewController.h"
#include "microblog/models/Background.h"
#include "microblog/myblog/MeViewController.h"
#include "microblog/tabs/BlogTabs.h"
#include "microblog/comments/CommentViewController.h"
#include "microblog/timeline/HomeViewController.h"
#include "microblog/entries/PhotoBrowser.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/ScreenOf.h"

namespace nimbra::test {
namespace {

using microblog::StatusCell;
using microblog::WriteCommentViewController;
using platform::Rect;
using platform::Value;

class MicroBlogModuleEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }

  // The demo's lists without avatar paths: after avatar downloads a
  // following POST to the operation page now and then gets HTTP 400 or
  // another request's body (a fault of the road below, being looked into).
  void withoutAvatars() {
    server.on("BlogOperation.jsp", [this](const server::Request& r) {
      server::Reply reply = server.demo().handle(r);
      const std::string op = r.paramOr("operation");
      if (op != "viewBlogDynamic" && op != "getBlogDynamic" && op != "getCommentList") return reply;
      Value body = platform::parseJson(reply.body);
      if (body.contains("discussList") && body["discussList"].is_array())
        for (auto& entry : body["discussList"]) {
          entry["imageurl"] = "";
          for (auto& comment : entry["replyVoArray"]) comment["imageurl"] = "";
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
  static std::shared_ptr<StatusCell> cellIn(platform::TableView& table, const std::string& id) {
    for (const auto& c : table.visibleCells())
      if (auto cell = std::dynamic_pointer_cast<StatusCell>(c))
        if (cell->statusCellFrame() && cell->statusCellFrame()->status().Id == id) return cell;
    return nullptr;
  }
  // Scrolls `table` until `view` shows above the dock.
  void bringIntoView(platform::TableView& table, const platform::View::Ptr& view) {
    const Rect at = view->convertRect(view->bounds(), nullptr);
    if (at.maxY() <= 480) return;
    table.setContentOffset(platform::Point(0, table.contentOffset().y + at.maxY() - 400));
    advance();
  }
  void quiet() { ASSERT_TRUE(waitFor([] { return idle() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; })); }
  // Logged in on the screen, the menu's micro-blog entry tapped: `home`
  // is the timeline once it shows the demo's two days.
  void openTimeline(std::shared_ptr<microblog::HomeViewController>& home) {
    loginOnTheScreen();
    ASSERT_FALSE(HasFatalFailure());
    quiet();
    withoutAvatars();
    tapMenuEntry("工作微博");
    ASSERT_FALSE(HasFatalFailure());
    quiet();
    advance();
    home = screenOf<microblog::HomeViewController>(window);
    ASSERT_TRUE(home) << "the menu's micro-blog entry opened no timeline";
    ASSERT_TRUE(waitFor([&] { return idle() && home->model() && home->model()->sections().size() == 2; }));
  }
  // Sends the open editor (twice: one comment) and waits until it closed.
  void send(const std::shared_ptr<WriteCommentViewController>& editor) {
    server.clearLog();
    driver.tap(editor->navBar->viewWithTag(WriteCommentViewController::kSendTag));
    driver.tap(editor->navBar->viewWithTag(WriteCommentViewController::kSendTag));
    quiet();
    advance(1.0);
    advance();
    quiet();
    advance();
  }
};

TEST_F(MicroBlogModuleEndToEndTest, EachTabIsTitledByWhatItShowsAndTheMenusCountFallsOnceAnEntryIsRead) {
  std::shared_ptr<microblog::HomeViewController> home;
  openTimeline(home);
  if (HasFatalFailure()) return;
  // The menu entry's count as the drawer shows it ("" when hidden).
  auto menuCount = [&] {
    const Value modules = data().login().resultServerModules();
    for (size_t i = 0; i < modules.size(); ++i) {
      if (platform::stringOf(modules[i], "label") != "工作微博") continue;
      auto left = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
      auto entry = left ? left->entryButton(LeftViewController::kFirstEntryTag + static_cast<int>(i)) : nullptr;
      auto badge = entry ? entry->viewWithTag(LeftViewController::kBadgeTag) : nullptr;
      if (!badge || badge->isHidden()) return std::string();
      if (auto pill = std::dynamic_pointer_cast<platform::BadgeView>(badge)) return pill->text();
      return std::static_pointer_cast<platform::Label>(badge)->text();
    }
    return std::string("<no entry>");
  };
  EXPECT_EQ(menuCount(), "2") << "two entries unread";

  // An unread entry tapped is read; the menu shows one fewer when opened.
  auto cell = cellIn(*home->tableView, "3001");
  ASSERT_TRUE(cell);
  server.clearLog();
  driver.tap(cell->username);
  quiet();
  ASSERT_EQ(asked("markBlogRead").size(), 1u);
  ASSERT_TRUE(tapBarButton(MyNavBar::kLeftTag));
  advance();
  quiet();
  advance();
  EXPECT_EQ(menuCount(), "1") << "the drawer asked the count again";
  drawer->closeSideBar();
  advance();

  // Each tab says what it shows.
  auto dock = microblog::TimelineDock::shared().dock();
  ASSERT_TRUE(dock);
  driver.tap(dock->items().at(1));
  advance();
  quiet();
  auto me = screenOf<microblog::MeViewController>(window);
  ASSERT_TRUE(me);
  driver.tap(dock->items().at(2));
  advance();
  quiet();
  auto comments = screenOf<microblog::CommentViewController>(window);
  ASSERT_TRUE(comments);
  const std::vector<std::string> titles = {home->navBar->titleLabel->text(), me->navBar->titleLabel->text(),
                                           comments->navBar->titleLabel->text()};
  EXPECT_EQ(titles, (std::vector<std::string>{platform::localizedString("Work in Weibo"),
                                              platform::localizedString("My Work Log"),
                                              platform::localizedString("Comments To Me")}));
  EXPECT_NE(titles[0], titles[1]);
  EXPECT_NE(titles[1], titles[2]);
}

TEST_F(MicroBlogModuleEndToEndTest, FromTheMenuToTheTimelineAndTheCommentsByTaps) {
  std::shared_ptr<microblog::HomeViewController> home;
  openTimeline(home);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(home->homepageBadge && home->commentBadge);
  EXPECT_EQ(home->homepageBadge->text(), "2");
  EXPECT_EQ(asked("viewBlogDynamic").at(0).paramOr("module"), "11") << "the entry's module";

  // A comment on 赵六's entry, saved and listed.
  auto cell = cellIn(*home->tableView, "3002");
  ASSERT_TRUE(cell);
  bringIntoView(*home->tableView, cell->comment);
  auto touched = driver.tap(cell->comment);
  ASSERT_EQ(touched, cell->comment) << (touched ? touched->className() : "nothing") << " "
                                    << ::testing::PrintToString(cell->comment->convertRect(cell->comment->bounds(), nullptr).y());
  advance();
  auto nav = home->navigationController();
  ASSERT_TRUE(nav);
  auto editor = std::dynamic_pointer_cast<WriteCommentViewController>(nav->topViewController());
  ASSERT_TRUE(editor) << "the comment button opened no editor";
  driver.tap(editor->textView);
  ASSERT_TRUE(driver.typeText("辛苦了 <b>"));
  send(editor);
  ASSERT_EQ(asked("saveBlogReply").size(), 1u) << "\"saveBlogReply\" once in the server's log";
  EXPECT_EQ(asked("saveBlogReply")[0].paramOr("content"), "辛苦了 &lt;b&gt;");
  EXPECT_EQ(nav->topViewController(), home);
  ASSERT_TRUE(waitFor([&] { return idle() && cellIn(*home->tableView, "3002"); }));
  cell = cellIn(*home->tableView, "3002");
  auto mine = cell->commentArray.back();
  EXPECT_EQ(mine->reply.content, "辛苦了 &lt;b&gt;");

  // Deleted again.
  bringIntoView(*home->tableView, mine->deleteButton);
  ASSERT_EQ(driver.tap(mine->deleteButton), mine->deleteButton);
  ASSERT_TRUE(waitFor([&] { return !asked("delComment").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
  platform::MainLoop::shared().drainMain();
  auto hud = platform::ProgressHUD::HUDForView(home->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->labelText, platform::localizedString("Delete Comment Success"));
  advance(2.5);
  quiet();

  // A thumbnail opens the browser.
  home->tableView->setContentOffset(platform::Point(0, 0));
  advance();
  cell = cellIn(*home->tableView, "3001");
  ASSERT_TRUE(cell);
  driver.tap(cell->imageListView->thumbnails().at(0));
  advance();
  std::shared_ptr<microblog::PhotoBowserViewController> browser;
  for (const auto& child : window->rootViewController()->childViewControllers())
    if (auto b = std::dynamic_pointer_cast<microblog::PhotoBowserViewController>(child)) browser = b;
  ASSERT_TRUE(browser) << "no browser came";
  EXPECT_EQ(browser->photoList().size(), 3u);
  driver.tapAt(platform::Point(160, 284));  // a single tap closes it
  advance(1.5);
  advance(1.5);

  // The dock's third item: the comments addressed to the user.
  auto dock = microblog::TimelineDock::shared().dock();
  ASSERT_TRUE(dock);
  driver.tap(dock->items().at(2));
  advance();
  quiet();
  auto comments = screenOf<microblog::CommentViewController>(window);
  ASSERT_TRUE(comments) << "the third item showed no comments";
  ASSERT_TRUE(waitFor([&] { return idle() && comments->model() && !comments->model()->frames().empty(); }));
  cell = cellIn(*comments->tableView, "3001");
  ASSERT_TRUE(cell);
  auto colleague = cell->commentArray.at(0);
  driver.tap(colleague->comentButton);
  advance();
  ASSERT_TRUE(colleague->buttonView);
  driver.tap(colleague->buttonView->viewWithTag(microblog::commenView::kPublicReplyTag));
  advance();
  editor = std::dynamic_pointer_cast<WriteCommentViewController>(comments->navigationController()->topViewController());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->textView->text(), "@王五");
  driver.tap(editor->textView);
  ASSERT_TRUE(driver.typeText(" 明白"));
  send(editor);
  ASSERT_EQ(asked("saveBlogReply").size(), 1u);
  EXPECT_EQ(asked("saveBlogReply")[0].paramOr("relatedid"), "3");
  ASSERT_TRUE(waitFor([&] { return idle() && cellIn(*comments->tableView, "3001"); }));
  cell = cellIn(*comments->tableView, "3001");
  mine = cell->commentArray.back();
  EXPECT_EQ(mine->reply.content, "@王五 明白") << "the list shows the answer";
  bringIntoView(*comments->tableView, mine->deleteButton);
  ASSERT_EQ(driver.tap(mine->deleteButton), mine->deleteButton);
  ASSERT_TRUE(waitFor([&] { return !asked("delComment").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
  platform::MainLoop::shared().drainMain();
  hud = platform::ProgressHUD::HUDForView(comments->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->labelText, platform::localizedString("Delete Comment Success"));
  advance(2.5);
  quiet();
}

}  // namespace
}  // namespace nimbra::test
