// The micro-blog module on a 320 x 568 window against the demo server, by
// touches: the home timeline in its tab with the dock's badges, an
// answer through a comment's menu in the comment editor, the deletion of
// the user's fresh comment, and a thumbnail opening the browser. Set
// NIMBRA_RENDER_DIR to keep the PNGs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ServerCall.h"
#include "home/InMapViewController.h"
#include "microblog/models/Background.h"
#include "microblog/tabs/BlogTabs.h"
#include "microblog/comments/CommentViewController.h"
#include "microblog/timeline/HomeViewController.h"
#include "microblog/entries/PhotoBrowser.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/RichTextLabel.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using microblog::HomeViewController;
using microblog::StatusCell;
using microblog::WeiboViewController;
using microblog::WriteCommentViewController;
using platform::Rect;
using platform::Value;

// The ground for the tests below: open() puts the whole module in the window, settled() and
// advance() move requests, timers and animations on, and cellOf() and asked() read what the table
// shows and what the server was asked.
class TimelineScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    // The zone comes first, since the tests count entries by day and which day is today depends on
    // it.
    platform::dates::setTimeZone("Asia/Shanghai");
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
    // The handler has to be in place before open(), which sends the first requests.
    withoutAvatars();
  }
  void TearDown() override {
    container.reset();
    ScreenFixture::TearDown();
    platform::dates::setTimeZone("");
  }
  // The demo's answers without avatar paths: after avatar downloads a
  // following POST to the operation page now and then gets HTTP 400 or
  // another request's body (a fault of the road below, being looked into).
  void withoutAvatars() {
    // Requests to the operation page come through here. The demo makes the answer first; the three
    // operations that return lists are then rewritten, and the others, such as a save or a
    // deletion, pass untouched.
    server.on("BlogOperation.jsp", [this](const server::Request& r) {
      server::Reply reply = server.demo().handle(r);
      const std::string op = r.paramOr("operation");
      if (op != "viewBlogDynamic" && op != "getBlogDynamic" && op != "getCommentList") return reply;
      Value body = platform::parseJson(reply.body);
      // An answer without a list of entries skips the loop and goes back with its content as
      // parsed.
      if (body.contains("discussList") && body["discussList"].is_array())
        for (auto& entry : body["discussList"]) {
          entry["imageurl"] = "";
          for (auto& comment : entry["replyVoArray"]) comment["imageurl"] = "";
        }
      return server::Reply::json(body);
    });
  }
  // A failed ASSERT in a helper leaves only the helper, not the test. That is why the tests ask
  // HasFatalFailure() right after this call, before they use home.
  void open() {
    container = std::make_shared<WeiboViewController>();
    window->setRootViewController(container);
    window->layoutIfNeeded();
    home = std::dynamic_pointer_cast<HomeViewController>(container->tab(0)->viewControllers().front());
    ASSERT_TRUE(home);
    settled();
  }
  // Handlers and timers that run in advance() may send further requests, so waiting and stepping
  // are done twice. Work that starts in the last step is not waited for.
  void settled() {
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    advance(0.5);
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    advance(0.5);
  }
  // The order matters: work already queued runs before the clock moves, then the work that has
  // fallen due. Animations are finished after both, as either may start some, and the layout comes
  // last so that frames and taps are up to date.
  void advance(double seconds) {
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  // Writes the window at two pixels to a point, into the test's sandbox if no directory is set. It
  // is an EXPECT, so a picture that fails marks the test but does not stop it.
  void look(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  // Only cells on the screen are searched, so an entry scrolled away gives null just like an
  // unknown one. After a reload a test has to ask again, since the cell it holds may no longer
  // show that entry.
  std::shared_ptr<StatusCell> cellOf(const std::string& entryId) const {
    for (const auto& c : home->tableView->visibleCells())
      if (auto cell = std::dynamic_pointer_cast<StatusCell>(c))
        if (cell->statusCellFrame() && cell->statusCellFrame()->status().Id == entryId) return cell;
    return nullptr;
  }
  // Gives copies of the requests logged since the last clearLog(), in the log's order, so a count
  // holds only if the log was cleared at the right moment.
  std::vector<server::Request> asked(const std::string& operation) const {
    std::vector<server::Request> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  std::shared_ptr<WeiboViewController> container;
  // Set by open() to the first screen of the first tab; null before that.
  std::shared_ptr<HomeViewController> home;
};

TEST_F(TimelineScreenTest, TheFirstTabShowsTheDaysOfTheFirstPageAndTheUnreadCountsOnTheDock) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  auto* model = home->model();
  ASSERT_TRUE(model);
  ASSERT_EQ(model->sections().size(), 2u) << "today's two entries, then yesterday's";
  EXPECT_EQ(home->tableView->numberOfSections(), 2);
  ASSERT_TRUE(home->homepageBadge && home->commentBadge);
  EXPECT_EQ(home->homepageBadge->text(), "2") << "today's entries of others are unread";
  EXPECT_EQ(home->commentBadge->text(), "2") << "two colleagues commented on the user's entry";
  EXPECT_EQ(home->homepageBadge->superview(), container->dock());
  EXPECT_EQ(home->homepageBadge->frame().x(), 60);
  EXPECT_EQ(home->commentBadge->frame().x(), 265);
  EXPECT_EQ(microblog::TimelineDock::shared().Badge, home->commentBadge) << "for the comments tab to clear";
  look("timeline-first-page");

  // A tap on an unread entry marks it read: the badge goes down by one.
  auto cell = cellOf("3002");
  ASSERT_TRUE(cell);
  driver.tap(cell->content);
  settled();
  ASSERT_EQ(asked("markBlogRead").size(), 1u);
  // The request names the entry by its blogid, 4, not by the Id 3002 by which the tests find its
  // cell.
  EXPECT_EQ(asked("markBlogRead")[0].paramOr("blogid"), "4");
  ASSERT_TRUE(home->homepageBadge);
  EXPECT_EQ(home->homepageBadge->text(), "1");
  // An entry that has been read carries "1" here, whatever the field's name suggests.
  EXPECT_EQ(model->frameAt(0, 1)->status().isnew, "1");
}

TEST_F(TimelineScreenTest, AnAnswerThroughTheMenuIsSavedListedAndDeleted) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  auto cell = cellOf("3001");
  ASSERT_TRUE(cell);
  // Guards the indexes 0 and 1 used below, and leaves a last comment to look at once the new one
  // is deleted.
  ASSERT_GE(cell->commentArray.size(), 3u);
  auto colleague = cell->commentArray[0];  // 王五's
  driver.tap(colleague->comentButton);
  advance(0.1);
  ASSERT_TRUE(colleague->buttonView) << "the answer menu opened";
  EXPECT_TRUE(colleague->comentButton->isSelected());
  // Opening the second row's menu has to close the first one's. The first is then opened again, as
  // the rest of the test answers that comment.
  driver.tap(cell->commentArray[1]->comentButton);
  advance(0.1);
  EXPECT_FALSE(colleague->buttonView) << "one menu open in a cell at a time";
  driver.tap(colleague->comentButton);
  advance(0.1);
  ASSERT_TRUE(colleague->buttonView);
  look("timeline-answer-menu");

  // The menu's buttons are found by tag. The public one leads to commentType "0" in the saved
  // request, the private one in the comments tab's test to "1".
  driver.tap(colleague->buttonView->viewWithTag(microblog::commenView::kPublicReplyTag));
  advance(0.5);
  auto editor = std::dynamic_pointer_cast<WriteCommentViewController>(container->tab(0)->topViewController());
  ASSERT_TRUE(editor) << "the menu opened no editor";
  EXPECT_FALSE(colleague->buttonView) << "the menu closes behind the editor";
  EXPECT_EQ(editor->textView->text(), "@王五");
  ASSERT_EQ(editor->textView->textRuns().size(), 1u) << "the answered name is styled";
  EXPECT_EQ(editor->voiceImageView->superview(), editor->view()) << "the dictation panel shows without a keyboard";
  look("comment-editor");

  // Stands for the end of a dictation. The result is added after the name already there instead of
  // replacing it.
  editor->speechEndWithResult(" 收到，谢谢");
  EXPECT_EQ(editor->textView->text(), "@王五 收到，谢谢");
  // Cleared just before sending, so the counts of saves and list loads below start from nothing.
  server.clearLog();
  driver.tap(editor->navBar->viewWithTag(WriteCommentViewController::kSendTag));
  // The second tap comes before the first one's answer has been waited for, which is when a
  // doubled comment could be sent.
  driver.tap(editor->navBar->viewWithTag(WriteCommentViewController::kSendTag));
  // Nothing pending is also true before the save has started, so the wait asks for the logged
  // request as well.
  ASSERT_TRUE(waitFor([&] { return !asked("saveBlogReply").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
  // Draining without moving the clock runs the save's handlers but not the timer that closes the
  // editor.
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(container->tab(0)->topViewController(), editor) << "open until 1.0 s after the save";
  advance(1.0);
  settled();
  EXPECT_EQ(container->tab(0)->topViewController(), home);
  const auto saved = asked("saveBlogReply");
  ASSERT_EQ(saved.size(), 1u) << "two taps on send, one comment";
  EXPECT_EQ(saved[0].paramOr("relatedid"), "3");
  // Entry 3001 goes to the server as blogid 2, which is again not its Id.
  EXPECT_EQ(saved[0].paramOr("blogid"), "2");
  EXPECT_EQ(saved[0].paramOr("commentType"), "0");
  EXPECT_EQ(asked("viewBlogDynamic").size(), 1u) << "the list loads again after the save";

  // The answer is listed, the user's own and fresh: it may be deleted.
  cell = cellOf("3001");
  // The list has loaded since, so the cell is looked up anew; the old pointer may show rows from
  // before the save.
  ASSERT_TRUE(cell);
  auto mine = cell->commentArray.back();
  EXPECT_EQ(mine->reply.content, "@王五 收到，谢谢");
  ASSERT_GT(mine->deleteButton->frame().height(), 0) << "no delete button on the fresh comment";
  // Scrolled up until the row shows above the dock.
  const Rect at = mine->deleteButton->convertRect(mine->deleteButton->bounds(), nullptr);
  if (at.maxY() > 500) {
    // Brings the button's lower edge to 400. With maxY 560 the offset grows by 160. Without this
    // the dock, whose top is at 524, could take the tap.
    home->tableView->setContentOffset(platform::Point(0, home->tableView->contentOffset().y + at.maxY() - 400));
    advance(0.1);
  }
  server.setDelay(0.3);  // long enough to see the HUD
  auto touched = driver.tap(mine->deleteButton);
  // The driver returns the view that took the touch, so a button covered by something else fails
  // here and not in a later wait.
  ASSERT_EQ(touched, mine->deleteButton) << (touched ? touched->className() : "nothing");
  platform::MainLoop::shared().drainMain();
  // The answer is still held back, so this is the progress shown during the deletion; the success
  // text is checked after the answer.
  EXPECT_TRUE(platform::ProgressHUD::HUDForView(home->view()));
  look("timeline-delete-hud");
  server.setDelay(0);
  ASSERT_TRUE(waitFor([&] { return !asked("delComment").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
  platform::MainLoop::shared().drainMain();
  auto hud = platform::ProgressHUD::HUDForView(home->view());
  ASSERT_TRUE(hud);
  // Compared with the localized string, so the test holds in whichever language is set.
  EXPECT_EQ(hud->labelText, platform::localizedString("Delete Comment Success"));
  settled();
  cell = cellOf("3001");
  ASSERT_TRUE(cell);
  // The last row is now one of the comments that were there before, so back() has something to
  // return.
  EXPECT_NE(cell->commentArray.back()->reply.content, "@王五 收到，谢谢") << "the list loads without it";
}

TEST_F(TimelineScreenTest, AThumbnailOpensTheBrowserOnItsPicture) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  auto cell = cellOf("3001");
  ASSERT_TRUE(cell);
  // Index 1 is the second picture, with tag 2; the browser counts from 0 and must open at 1.
  auto thumbnail = cell->imageListView->thumbnails().at(1);
  driver.tap(thumbnail);
  advance(0.5);
  std::shared_ptr<microblog::PhotoBowserViewController> browser;
  // The browser is looked for among child controllers, since it is added to its parent and not
  // presented over it.
  for (const auto& child : container->childViewControllers())
    if (auto b = std::dynamic_pointer_cast<microblog::PhotoBowserViewController>(child)) browser = b;
  if (!browser && window->rootViewController())
    for (const auto& child : window->rootViewController()->childViewControllers())
      if (auto b = std::dynamic_pointer_cast<microblog::PhotoBowserViewController>(child)) browser = b;
  ASSERT_TRUE(browser) << "no browser came";
  EXPECT_EQ(browser->photoList().size(), 3u);
  EXPECT_EQ(browser->currentIndex(), 1);
}

TEST_F(TimelineScreenTest, OnesOwnAvatarSwitchesToTheSecondTab) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  // Brings yesterday's first entry, row 0 of section 1, to the top, because cellOf() finds visible
  // cells only.
  home->tableView->scrollToRow(platform::IndexPath(0, 1), platform::TableViewScrollPosition::Top, false);
  advance(0.1);
  auto cell = cellOf("3003");
  ASSERT_TRUE(cell) << "yesterday's entry of the user";
  driver.tap(cell->nameImageView);
  advance(0.2);
  // The switch comes from the screen and not from a touch on the dock, so the dock's selection has
  // to follow along with the view.
  EXPECT_EQ(container->dock()->selectedItem(), container->dock()->items()[1]);
  EXPECT_TRUE(container->tab(1)->view()->superview()) << "the own blog's tab shows";
}


// ---- The module's tabs ----------------------------------------------------------

TEST_F(TimelineScreenTest, TheDockSwitchesTabsAndStaysUnderEachTabsFirstScreen) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  auto dock = container->dock();
  ASSERT_TRUE(dock);
  // One point wider than the window on either side, and 45 high from y = 524, so its last point
  // lies below the window's edge.
  EXPECT_EQ(dock->frame(), Rect(-1, 568 - 44, 322, 45));
  EXPECT_EQ(dock->items().size(), 3u);
  // Joins the indexes of the tabs whose view sits in the container, so a tab left behind under the
  // new one would give "01" and not just "1". A tab's view is asked for only if it is loaded, so
  // the check itself loads none.
  auto shown = [&] {
    std::string out;
    for (size_t i = 0; i < 3; ++i)
      if (container->tab(i)->isViewLoaded() && container->tab(i)->view()->superview() == container->view())
        out += std::to_string(i);
    return out;
  };
  struct Case {
    int from, to;
    std::string shown;
  };
  // The rows build on each other: each starts from the tab the one before left. -1 and 3 name no
  // tab and leave tab 1 in place.
  const std::vector<Case> cases = {{0, 1, "1"}, {1, 1, "1"}, {1, -1, "1"}, {1, 3, "1"}, {1, 2, "2"}, {2, 0, "0"}};
  for (const auto& c : cases) {
    // Called directly, since the dock has no item to tap for -1 or 3.
    container->dockItemSelected(*dock, c.from, c.to);
    EXPECT_EQ(shown(), c.shown) << c.from << " -> " << c.to;
    EXPECT_EQ(container->tab(std::stoul(c.shown))->view()->frame(), Rect(0, 0, 320, 568 - 44));
  }
  look("tab-timeline");
  driver.tap(dock->items()[1]);
  advance(0.5);
  look("tab-own-blog");

  // A screen pushed in a tab: the dock rides at the bottom of the first one.
  driver.tap(dock->items()[0]);
  auto pushed = std::make_shared<platform::ViewController>();
  container->tab(0)->pushViewController(pushed, false);
  advance(0.5);
  // While a screen is pushed, the dock sits in the first screen's own view and the tab grows to
  // the full 568, so the pushed screen gets the room the dock took. Popping must undo both, which
  // the next checks confirm.
  EXPECT_EQ(dock->superview(), home->view());
  EXPECT_EQ(dock->frame().maxY(), home->view()->bounds().height());
  EXPECT_EQ(container->tab(0)->view()->frame().height(), 568);
  (void)container->tab(0)->popViewController(false);
  advance(0.5);
  EXPECT_EQ(dock->superview(), container->view());
  EXPECT_EQ(dock->frame().height(), 45);
  EXPECT_EQ(dock->frame().y(), 568 - 44);
  EXPECT_EQ(container->tab(0)->view()->frame().height(), 568 - 44);

  // A second container takes the dock over.
  auto second = std::make_shared<WeiboViewController>();
  // Asking for the view loads it, and with that the new container's dock becomes the shared one.
  second->view()->setFrame(Rect(0, 0, 320, 568));
  EXPECT_EQ(microblog::TimelineDock::shared().dock(), second->dock());
  EXPECT_NE(second->dock(), dock);
  // Lets the loads of the second container end before the test does.
  settled();
}

TEST_F(TimelineScreenTest, TheCommentsTabAnswersAndDeletesThroughItsRows) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  // The test's own pointer keeps the badge alive after it leaves the dock, so its superview can
  // still be asked for.
  auto badge = home->commentBadge;
  ASSERT_TRUE(badge && badge->superview());
  driver.tap(container->dock()->items()[2]);
  advance(0.1);
  settled();
  auto comments = std::dynamic_pointer_cast<microblog::CommentViewController>(container->tab(2)->viewControllers().front());
  ASSERT_TRUE(comments) << "the third tab is the comments";
  ASSERT_TRUE(comments->model());
  EXPECT_FALSE(badge->superview()) << "the unread-comments badge goes when the comments load";
  ASSERT_EQ(comments->model()->frames().size(), 3u);
  look("tab-comments");

  // Like cellOf(), but for the comments screen, whose table is a different one.
  auto cellIn = [&](const std::string& id) -> std::shared_ptr<StatusCell> {
    for (const auto& c : comments->tableView->visibleCells())
      if (auto cell = std::dynamic_pointer_cast<StatusCell>(c))
        if (cell->statusCellFrame() && cell->statusCellFrame()->status().Id == id) return cell;
    return nullptr;
  };
  auto cell = cellIn("3001");
  ASSERT_TRUE(cell);
  auto colleague = cell->commentArray.at(0);
  driver.tap(colleague->comentButton);
  advance(0.1);
  ASSERT_TRUE(colleague->buttonView);
  look("comments-reply-menu");
  driver.tap(colleague->buttonView->viewWithTag(microblog::commenView::kPrivateReplyTag));
  advance(0.5);
  auto editor = std::dynamic_pointer_cast<WriteCommentViewController>(container->tab(2)->topViewController());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->textView->text(), "@王五");
  editor->speechEndWithResult(" 好的");
  server.clearLog();
  driver.tap(editor->navBar->viewWithTag(WriteCommentViewController::kSendTag));
  ASSERT_TRUE(waitFor([&] { return !asked("saveBlogReply").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
  // The editor closes 1.0 s after the save, here as in the timeline.
  advance(1.0);
  settled();
  EXPECT_EQ(container->tab(2)->topViewController(), comments);
  ASSERT_EQ(asked("saveBlogReply").size(), 1u);
  EXPECT_EQ(asked("saveBlogReply")[0].paramOr("commentType"), "1");
  // Exactly one load: the first page is fetched again, with no further pages and no second fetch.
  EXPECT_EQ(asked("getCommentList").size(), 1u) << "the first page again after the save";
  cell = cellIn("3001");
  ASSERT_TRUE(cell);
  auto mine = cell->commentArray.back();
  EXPECT_EQ(mine->reply.content, "@王五 好的");

  // The user's fresh comment is deleted.
  const Rect at = mine->deleteButton->convertRect(mine->deleteButton->bounds(), nullptr);
  // The same scroll as in the timeline's test, so the dock does not lie over the button.
  if (at.maxY() > 500) {
    comments->tableView->setContentOffset(
        platform::Point(0, comments->tableView->contentOffset().y + at.maxY() - 400));
    advance(0.1);
  }
  ASSERT_EQ(driver.tap(mine->deleteButton), mine->deleteButton);
  ASSERT_TRUE(waitFor([&] { return !asked("delComment").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
  platform::MainLoop::shared().drainMain();
  auto hud = platform::ProgressHUD::HUDForView(comments->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->labelText, platform::localizedString("Delete Comment Success"));
  advance(0.3);
  look("comments-delete-message");
  settled();
}

TEST_F(TimelineScreenTest, MenusStayInTheirCellPositionsUnfoldAndOpenTheMap) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  driver.tap(container->dock()->items()[2]);
  advance(0.1);
  settled();
  auto comments = std::dynamic_pointer_cast<microblog::CommentViewController>(container->tab(2)->viewControllers().front());
  ASSERT_TRUE(comments && comments->model());
  auto cellIn = [&](const std::string& id) -> std::shared_ptr<StatusCell> {
    for (const auto& c : comments->tableView->visibleCells())
      if (auto cell = std::dynamic_pointer_cast<StatusCell>(c))
        if (cell->statusCellFrame() && cell->statusCellFrame()->status().Id == id) return cell;
    return nullptr;
  };
  auto first = cellIn("3001");
  ASSERT_TRUE(first);
  // Menus: one per cell; another cell keeps its own; a reload clears all.
  comments->StatusCellBtnClick(*first, first->commentArray[0].get(), first->commentArray[0]->comentButton.get());
  comments->tableView->scrollToRow(platform::IndexPath(1, 0), platform::TableViewScrollPosition::Top, false);
  advance(0.1);
  auto second = cellIn("3002");
  ASSERT_TRUE(second && !second->commentArray.empty());
  comments->StatusCellBtnClick(*second, second->commentArray[0].get(), second->commentArray[0]->comentButton.get());
  // The test holds the first cell itself, so its rows can be read even after it has scrolled off
  // the screen.
  EXPECT_TRUE(first->commentArray[0]->buttonView) << "a menu in another cell stays open";
  EXPECT_TRUE(second->commentArray[0]->buttonView);
  comments->tableView->reloadData();
  // Both open menus are gone after the reload. The loop covers visible cells, so it sees whichever
  // rows came back on the screen.
  for (const auto& c : comments->tableView->visibleCells())
    if (auto cell = std::dynamic_pointer_cast<StatusCell>(c)) {
      for (const auto& row : cell->commentArray) EXPECT_FALSE(row->buttonView) << "a reload opens no menu";
    }

  // The further-positions button shows every position.
  second = cellIn("3002");
  ASSERT_TRUE(second && second->moreLocationsButton);
  // Entry 3002 has five positions; folded, the cell shows the first three and the button for the
  // rest.
  EXPECT_EQ(second->locationButtons.size(), 3u);
  comments->StatusCellBtnClick(*second, second->moreLocationsButton.get(), nullptr);
  advance(0.1);
  // Looked up again, since unfolding changes the cell's height and the table may have filled
  // another cell for the entry.
  second = cellIn("3002");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->locationButtons.size(), 5u);
  // Unfolded, the button may be gone or merely taken out of the view; either will do.
  EXPECT_FALSE(second->moreLocationsButton && second->moreLocationsButton->superview());

  // A row's text finds its position; the map comes up on it.
  auto row = second->locationButtons.at(4);
  // The fifth position exists only after the unfolding, so this also shows that the added rows
  // lead to the map.
  comments->StatusCellBtnClick(*second, row.get(), nullptr);
  advance(0.6);
  auto map = std::dynamic_pointer_cast<InMapViewController>(comments->presentedViewController());
  ASSERT_TRUE(map) << "no map was presented";
  // The map's and the lists' requests end before the fixture is torn down.
  settled();
}

}  // namespace
}  // namespace nimbra::test
