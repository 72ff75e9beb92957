// A colleague's blog page on a 320 x 568 window against the demo server:
// what the strip, the button and the three lists show, the pull views each
// showing puts on, and what a tapped person opens. Set NIMBRA_RENDER_DIR
// to keep the PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "home/InMapViewController.h"
#include "microblog/models/Background.h"
#include "microblog/entries/models/EntryActions.h"
#include "microblog/entries/PhotoBrowser.h"
#include "microblog/comments/WriteCommentViewController.h"
#include "platform/ui/ProgressHUD.h"
#include "microblog/entries/MyWeiboCell.h"
#include "microblog/parts/MyattentionCell.h"
#include "microblog/userblog/NoStatusViewController.h"
#include "microblog/userblog/UserBlogViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace user_blog_screen_test {

using microblog::AttentionModel;
using microblog::PeopleKind;
using microblog::UserBlogViewController;
using platform::Value;

// Drives the real blog page in a window and checks its views, the requests that reached the server
// and the screens that open. open() builds the page for one person, puts it in a navigation
// controller and waits for the first load; a case then taps, calls settled() and reads the page's
// own fields. asked() filters the server's log by operation, so a case that counts requests either
// clears the log first or allows for what is already there. script() replaces a single answer and
// leaves the other calls to the demo. Cases that loop call open() again for a fresh page.
class UserBlogScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
  }
  void TearDown() override {
    // The page and its navigation controller are let go before the base fixture is torn down, so
    // nothing held here outlasts the window and server the base provides.
    page.reset();
    nav.reset();
    ScreenFixture::TearDown();
  }
  // Queued work and running animations are finished before the clock moves, then again for
  // whatever the step of time set off, such as a message that closes itself. Layout comes last, so
  // frames read afterwards belong to the final state.
  void advance(double seconds) {
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  // Both counters must reach zero, since an answer can have arrived while background work on it
  // still runs. A timeout is a fatal failure, but it ends this function only; the caller goes on
  // unless it checks HasFatalFailure().
  void settled() {
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    advance(0.5);
  }
  void look(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  // The requests are copied out of the log, so a result stays usable after clearLog().
  std::vector<server::Request> asked(const std::string& operation) const {
    std::vector<server::Request> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // The record holds just an id and a name; counts, relation and days have to come from the
  // server. Callers follow this with ASSERT_FALSE(HasFatalFailure()), because an ASSERT in here
  // returns to them instead of ending the test.
  void open(const std::string& id, const std::string& name) {
    page = std::make_shared<UserBlogViewController>();
    page->setAttentionModel(AttentionModel::initWithDict(Value{{"userid", id}, {"username", name}}));
    nav = platform::NavigationController::withRoot(page);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    settled();
    ASSERT_TRUE(page->model());
  }
  // Scrolling comes first because only cells on show can be tapped. The cell is then found by its
  // index path, as its place among the visible cells need not be its row. A row that is not found
  // is recorded as a failure without stopping the caller.
  void tapRow(platform::TableView& table, int row) {
    table.scrollToRow(platform::IndexPath::forRow(row, 0), platform::TableViewScrollPosition::Top, false);
    advance(0.1);
    for (const auto& c : table.visibleCells())
      if (auto path = table.indexPathForCell(c.get()); path && path->row == row) {
        (void)driver.tap(c);  // whether it landed shows in what opens
        return;
      }
    ADD_FAILURE() << "row " << row << " is not on show";
  }
  // `operation` answered with `reply` (once), every other call by the demo.
  void script(const std::string& operation, std::optional<server::Reply> reply) {
    // The one-time answer sits behind a shared pointer so that the handler can use it up and
    // copies of the handler agree on whether it is spent. With no reply given, the demo answers
    // from the start.
    auto left = std::make_shared<std::optional<server::Reply>>(std::move(reply));
    server.on("BlogOperation.jsp", [this, operation, left](const server::Request& r) {
      if (r.paramOr("operation") != operation || !*left) return server.demo().handle(r);
      // Copied out before the reset, which destroys the stored reply.
      server::Reply once = **left;
      left->reset();
      return once;
    });
  }
  // The day cells on show, top first.
  std::vector<std::shared_ptr<microblog::MyWeiboCell>> dayCells() const {
    // Holds visible cells only, so an index into it counts from the first day on show, which is
    // row 0 only while the list is at its top.
    std::vector<std::shared_ptr<microblog::MyWeiboCell>> out;
    for (const auto& c : page->WeiboTableView->visibleCells())
      if (auto cell = std::dynamic_pointer_cast<microblog::MyWeiboCell>(c)) out.push_back(cell);
    return out;
  }
  // A button without a title reads as an empty string here, the same as one with an empty title.
  std::string title() const { return page->attentionBtn->titleForState(platform::ControlState::Normal).value_or(""); }

  std::shared_ptr<UserBlogViewController> page;
  platform::NavigationController::Ptr nav;
};

TEST_F(UserBlogScreenTest, TheStripTheButtonAndEachSegment) {
  open("2", "李四");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(asked("viewBlog").size(), 1u) << "the showing loads the first page";
  // The demo's figures for user 2: one entry, four people followed, five followers. The same four
  // and five come back below as the row counts of the two people lists.
  EXPECT_EQ(page->numLabel->text(), "1");
  EXPECT_EQ(page->numLabel1->text(), "4");
  EXPECT_EQ(page->numLabel2->text(), "5");
  EXPECT_EQ(page->nameLabel->text(), platform::localizedString("Her Concern"));
  EXPECT_EQ(page->nameLabel2->text(), platform::localizedString("Concern Her"));
  EXPECT_EQ(title(), platform::localizedString("Cancel attention"));
  EXPECT_FALSE(page->attentionBtn->isHidden());
  // Seven rows for a blog with one entry: a row stands for a day, and days without an entry have a
  // row too.
  EXPECT_EQ(page->WeiboTableView->numberOfRows(0), 7);
  EXPECT_TRUE(page->segmentButtons[0]->isSelected());
  look("user-blog-days");

  // The follow button, by a tap: unfollowed, then followed again.
  driver.tap(page->attentionBtn);
  settled();
  EXPECT_EQ(title(), platform::localizedString("Add attention"));
  EXPECT_EQ(platform::AlertView::shownMessages().back(), platform::localizedString("Cancel attention success"));
  look("user-blog-add-attention");
  advance(5);  // the message closes itself
  driver.tap(page->attentionBtn);
  settled();
  EXPECT_EQ(title(), platform::localizedString("Cancel attention"));
  // Counted after both taps: one request of each kind shows that the second tap sent the follow
  // and did not repeat the unfollow.
  ASSERT_EQ(asked("cancelAttention").size(), 1u);
  ASSERT_EQ(asked("addAttention").size(), 1u);
  advance(5);  // the message closes itself

  // The followed people load when their segment is first chosen.
  driver.tap(page->segmentButtons[1]);
  settled();
  // The three lists lie side by side, one window width apart: segment 1 is at 1 x 320 and segment
  // 2 at 2 x 320 = 640.
  EXPECT_EQ(page->ScrollView->contentOffset().x, 320);
  EXPECT_TRUE(page->segmentButtons[1]->isSelected());
  EXPECT_FALSE(page->segmentButtons[0]->isSelected());
  ASSERT_EQ(asked("getAttentionList").size(), 1u);
  EXPECT_EQ(page->MyattentionTableView->numberOfRows(0), 4);
  look("user-blog-followed");
  driver.tap(page->segmentButtons[2]);
  settled();
  EXPECT_EQ(page->ScrollView->contentOffset().x, 640);
  ASSERT_EQ(asked("getAttentionMeList").size(), 1u);
  EXPECT_EQ(page->AttentionMeTabelView->numberOfRows(0), 5);
  look("user-blog-followers");
  // Back and forth: nothing loads again.
  driver.tap(page->segmentButtons[1]);
  driver.tap(page->segmentButtons[2]);
  settled();
  // The log has not been cleared in this test, so the single request is the one from the first
  // choice of the segment.
  EXPECT_EQ(asked("getAttentionList").size(), 1u);
  EXPECT_EQ(asked("getAttentionMeList").size(), 1u);
}

TEST_F(UserBlogScreenTest, ABlogWithoutAFollowButton) {
  // The demo shows 郑十's blog (8) to the user without a follow button.
  open("8", "郑十");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(page->attentionBtn->isHidden());
  EXPECT_EQ(page->nameLabel->text(), platform::localizedString("Her Concern"));
  look("user-blog-no-button");
}

TEST_F(UserBlogScreenTest, TheEndOfTheDaysAndEveryShowingAfter) {
  open("2", "李四");
  ASSERT_FALSE(HasFatalFailure());
  // Three rounds for two pages: 7 days from the first load, then 14, then 21. The third answer
  // brings no days, and that is what shows the closing message and removes the footer.
  for (int i = 0; i < 3; ++i) {
    page->WeiboFooter->beginLoading();  // as a pull up past the end starts it
    settled();
  }
  EXPECT_EQ(page->WeiboTableView->numberOfRows(0), 21);
  EXPECT_EQ(platform::AlertView::shownMessages().back(), platform::localizedString("All the data has been loaded"));
  EXPECT_FALSE(page->WeiboFooter->superview()) << "the footer went";
  page->WeiboTableView->scrollToRow(platform::IndexPath::forRow(20, 0), platform::TableViewScrollPosition::Bottom,
                                    false);
  advance(0.5);
  look("user-blog-end");

  // A pushed screen and back: new pull views, the first page again.
  const auto oldHeader = page->WeiboHeader;
  const size_t loads = asked("viewBlog").size();
  // Covering the page and coming back makes it appear again, and each appearance loads the first
  // page. That is why the 21 rows shrink to 7.
  nav->pushViewController(std::make_shared<platform::ViewController>(), false);
  advance(0.5);
  (void)nav->popViewController(false);  // back to the page
  settled();
  EXPECT_EQ(asked("viewBlog").size(), loads + 1);
  EXPECT_EQ(page->WeiboTableView->numberOfRows(0), 7) << "the pages before are gone";
  EXPECT_NE(page->WeiboHeader, oldHeader);
  EXPECT_FALSE(oldHeader->superview()) << "one header a list";
  ASSERT_TRUE(page->WeiboFooter->superview()) << "the footer is back";
  int headers = 0;
  for (const auto& v : page->WeiboTableView->subviews())
    if (std::dynamic_pointer_cast<platform::RefreshHeaderView>(v)) ++headers;
  EXPECT_EQ(headers, 1);
}

TEST_F(UserBlogScreenTest, ATappedPersonOpensHisBlogOrTheClosedPage) {
  // The demo user's own blog: whom he follows (2, 3, 4) and his followers.
  open("1", "张三");
  ASSERT_FALSE(HasFatalFailure());
  driver.tap(page->segmentButtons[2]);
  settled();
  // Looks the row up by id in the model, so the test does not depend on the order in which the
  // server lists the followers. It gives -1 for an unknown id, which the callers rule out before
  // tapping.
  auto rowOf = [&](const std::string& id) {
    const auto& rows = page->model()->peopleRows(PeopleKind::Followers);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->userid() == id) return static_cast<int>(i);
    return -1;
  };
  // 王五 (3) lets the user read his blog: a page of his on this stack.
  const int wang = rowOf("3");
  ASSERT_GE(wang, 0);
  tapRow(*page->AttentionMeTabelView, wang);
  settled();
  auto his = std::dynamic_pointer_cast<UserBlogViewController>(nav->topViewController());
  // The comparison with the first page is needed: if nothing had been pushed, that page would be
  // on top and would pass the cast as well.
  ASSERT_TRUE(his && his != page);
  EXPECT_EQ(his->model()->blogid(), "3");
  (void)nav->popViewController(false);  // back to the page
  settled();
  // 周八 (6) keeps his closed: the closed page with his id and name.
  const int zhou = rowOf("6");
  ASSERT_GE(zhou, 0);
  tapRow(*page->AttentionMeTabelView, zhou);
  settled();
  auto closed = std::dynamic_pointer_cast<microblog::NoStatusViewController>(nav->topViewController());
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->userid, "6");
  EXPECT_EQ(closed->username, "周八");
}

// ---- Actions on a day ------------------------------------------------------------

TEST(UserBlogReminder, AReminderIsSentOnlyWhenTheAnswerReportsNoFailure) {
  using platform::Error;
  struct Case {
    const char* name;
    platform::Result<Value> reply;
    bool sent;
  };
  // Only a status that is present and differs from 1 counts as a refusal, so an object without a
  // status is a success. An answer that is no object and a failed call both count as not sent.
  const std::vector<Case> cases = {
      {"status 1", Value{{"status", "1"}}, true},
      {"status 1 as a number", Value{{"status", 1}}, true},
      {"no status", Value::object(), true},
      {"a refusal", Value{{"status", "0"}}, false},
      {"another status", Value{{"status", "-1"}}, false},
      {"not an object", Value::array(), false},
      {"no answer", Error(Error::Code::Network, "no answer"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(microblog::UserBlogServer::readReminder(c.reply).ok(), c.sent);
  }
  microblog::Status day;
  day.workdate = "2026-12-10";
  // Vectors compare in order, so the order of the fields is pinned too. They hold no userid,
  // although the request checked in the next test carries one.
  EXPECT_EQ(microblog::EntryActions::reminderFields(day, "8"),
            (std::vector<std::pair<std::string, std::string>>{{"workdate", "2026-12-10"}, {"blogid", "8"}}));
}

TEST_F(UserBlogScreenTest, TheReminderOfAMissedDaySaysHowItEndedAndMarksOnlyASentOne) {
  struct Case {
    const char* name;
    std::optional<server::Reply> reply;  // none: the demo's
    bool sent;
  };
  const std::vector<Case> cases = {
      {"sent", std::nullopt, true},
      {"refused", server::Reply::json(Value{{"status", "0"}}), false},
      {"no answer", server::Reply::withStatus(500, "down"), false},
      {"not an object", server::Reply::json(Value::array()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 郑十 (8) wrote nothing this week.
    open("8", "郑十");
    ASSERT_FALSE(HasFatalFailure());
    script("sendRemind", c.reply);
    // Cleared in each round, so the count of reminders below covers this case alone.
    server.clearLog();
    auto cells = dayCells();
    // Two days are needed: the second one's button is tapped, and the first one's shows that the
    // result reaches only the tapped day.
    ASSERT_GE(cells.size(), 2u);
    auto button = cells[1]->noReferView->btn;
    ASSERT_TRUE(button && !button->isHidden());
    // Read before the tap, as the reference for a reminder that failed and for the untouched
    // button of the other day.
    const auto before = button->titleForState(platform::ControlState::Normal);
    driver.tap(button);
    settled();
    ASSERT_EQ(asked("sendRemind").size(), 1u);
    EXPECT_EQ(asked("sendRemind")[0].paramOr("blogid"), "8");
    EXPECT_EQ(asked("sendRemind")[0].paramOr("userid"), "1");
    EXPECT_EQ(asked("sendRemind")[0].paramOr("workdate"), cells[1]->myWeiboCellFrame()->status().workdate);
    EXPECT_EQ(platform::AlertView::shownMessages().back(),
              platform::localizedString(c.sent ? "Alert Success" : "Alert Failed,please try again"));
    if (c.sent) {
      EXPECT_EQ(button->titleForState(platform::ControlState::Normal), platform::localizedString("Alerted"));
    } else {
      EXPECT_EQ(button->titleForState(platform::ControlState::Normal), before) << "the button stays as it was";
    }
    EXPECT_EQ(cells[0]->noReferView->btn->titleForState(platform::ControlState::Normal), before)
        << "another day's button is not touched";
    advance(5);  // the message closes itself
    if (c.sent) look("user-blog-alerted");
    server.clearScripts();
  }
}

TEST_F(UserBlogScreenTest, DeletingOnesCommentSaysHowItEndedAndOnlyADeletionReloads) {
  struct Case {
    const char* name;
    server::Reply reply;
    const char* words;
    bool reloads;
  };
  // The words depend on the status: 1 deleted, -1 newer comments, 0 too old, while a failed call
  // has a message of its own. Only the first of them may load the days again.
  const std::vector<Case> cases = {
      {"deleted", server::Reply::json(Value{{"status", "1"}}), "Delete Comment Success", true},
      {"newer comments", server::Reply::json(Value{{"status", "-1"}}), "There is new comments,can't delete", false},
      {"too old", server::Reply::json(Value{{"status", "0"}}), "Review time exceeds 10 minutes, can't delete", false},
      {"no answer", server::Reply::withStatus(500, "down"), "Delete Failed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open("2", "李四");
    ASSERT_FALSE(HasFatalFailure());
    // The user's fresh comment under 李四's entry of today offers its delete button.
    auto cells = dayCells();
    ASSERT_FALSE(cells.empty());
    // Kept by shared pointer, so the row and its reply can still be read after a successful
    // deletion has reloaded the list. A delete button of zero width counts as not offered.
    std::shared_ptr<microblog::commenView> own;
    for (const auto& row : cells[0]->commentArray)
      if (row->deleteButton && row->deleteButton->frame().width() > 0) own = row;
    ASSERT_TRUE(own) << "no comment of the user's to delete";
    script("delComment", c.reply);
    server.clearLog();
    driver.tap(own->deleteButton);
    // settled() is not used yet, because it moves the clock by half a second and ends animations,
    // and the message has to be read first. Asking for the logged request keeps the wait from
    // succeeding before the tap has sent anything.
    ASSERT_TRUE(waitFor([&] { return !asked("delComment").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    platform::MainLoop::shared().drainMain();
    auto hud = platform::ProgressHUD::HUDForView(page->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText, platform::localizedString(c.words));
    EXPECT_EQ(asked("delComment")[0].paramOr("replyid"), own->reply.Id);
    settled();
    // The log was cleared after the page had opened, so a viewBlog found here can only be the
    // reload that follows a deletion.
    EXPECT_EQ(asked("viewBlog").size(), c.reloads ? 1u : 0u);
    server.clearScripts();
  }
}

TEST_F(UserBlogScreenTest, OneMenuACellAndItsAnswersNameTheCommenterAndTheBlog) {
  open("2", "李四");
  ASSERT_FALSE(HasFatalFailure());
  auto cell = dayCells().at(0);
  ASSERT_GE(cell->commentArray.size(), 2u);
  auto first = cell->commentArray[0], second = cell->commentArray[1];
  driver.tap(first->comentButton);
  advance(0.2);
  ASSERT_TRUE(first->buttonView) << "the menu opened";
  driver.tap(second->comentButton);
  advance(0.2);
  EXPECT_FALSE(first->buttonView) << "one menu a cell";
  ASSERT_TRUE(second->buttonView);
  look("user-blog-comment-menu");
  // The button with tag 2 answers privately, as the commentType "1" and the editor's title below
  // confirm.
  auto privately = std::dynamic_pointer_cast<platform::Button>(second->buttonView->viewWithTag(2));
  ASSERT_TRUE(privately);
  driver.tap(privately);
  advance(0.5);
  auto editor = std::dynamic_pointer_cast<microblog::WriteCommentViewController>(nav->topViewController());
  ASSERT_TRUE(editor) << "no editor came";
  // Without a draft an empty request takes its place, so the field checks fail with readable
  // values instead of going through a null pointer. The reference keeps that temporary alive to
  // the end of the test.
  const auto& request = editor->draft() ? editor->draft()->request() : microblog::CommentRequest{};
  const auto& answered = second->reply;
  EXPECT_EQ(request.field("relatedid"), answered.userid);
  // The two checks on blogid belong together: the answer goes to the blog the comment stands in,
  // and that is the blog of this page, not the commenter's.
  EXPECT_EQ(request.field("blogid"), answered.bediscussantid);
  EXPECT_EQ(request.field("blogid"), "2");
  EXPECT_EQ(request.field("workdate"), answered.workdate);
  EXPECT_EQ(request.field("commentType"), "1");
  EXPECT_EQ(request.userName, "@" + answered.username);
  EXPECT_EQ(request.title, platform::localizedString("Write private comment"));
  EXPECT_FALSE(second->buttonView) << "the menu closed";

  // A saved comment: the first page of days again.
  (void)nav->popViewController(false);
  settled();
  // Coming back to the page has itself loaded the first page. Without clearing the log after that
  // load, the count below would be 2.
  server.clearLog();
  // Called directly in place of saving a comment through the editor, so the case covers only how
  // the page reacts.
  page->writeCommentSuccess();
  settled();
  EXPECT_EQ(asked("viewBlog").size(), 1u);
}

TEST_F(UserBlogScreenTest, TheEntrysButtonsPositionsAndPictures) {
  open("2", "李四");
  ASSERT_FALSE(HasFatalFailure());
  auto cell = dayCells().at(0);
  driver.tap(cell->comment);
  advance(0.5);
  auto editor = std::dynamic_pointer_cast<microblog::WriteCommentViewController>(nav->topViewController());
  ASSERT_TRUE(editor && editor->draft());
  // A comment on the entry itself answers nobody, hence relatedid "0", and it is public, hence
  // commentType "0"; the private answer in the test before sends the commenter's id and "1".
  EXPECT_EQ(editor->draft()->request().field("relatedid"), "0");
  EXPECT_EQ(editor->draft()->request().field("blogid"), "2");
  EXPECT_EQ(editor->draft()->request().field("commentType"), "0");
  (void)nav->popViewController(false);
  settled();

  // Returning to the page loads the days again and may replace the cells, so the cell is fetched
  // anew before its buttons are used.
  cell = dayCells().at(0);
  ASSERT_FALSE(cell->locationButtons.empty());
  driver.tap(cell->locationButtons[0]);
  advance(0.5);
  // The map is presented over the page and not pushed on the stack, so it is found and closed
  // through the page.
  auto map = std::dynamic_pointer_cast<InMapViewController>(page->presentedViewController());
  ASSERT_TRUE(map) << "no map came";
  look("user-blog-map");
  page->dismissViewController(false);
  advance(0.5);

  cell = dayCells().at(0);
  ASSERT_GE(cell->imageListView->thumbnails().size(), 3u);
  auto third = cell->imageListView->thumbnails().at(2);
  driver.tap(third);
  advance(0.5);
  std::shared_ptr<microblog::PhotoBowserViewController> browser;
  // The browser is looked for among the navigation controller's children, because it need not be
  // the top screen of the stack.
  for (const auto& child : nav->childViewControllers())
    if (auto b = std::dynamic_pointer_cast<microblog::PhotoBowserViewController>(child)) browser = b;
  ASSERT_TRUE(browser) << "no browser came";
  // Indexes start at 0, so the third thumbnail opens the browser at 2.
  EXPECT_EQ(browser->currentIndex(), 2);
  ASSERT_EQ(browser->photoList().size(), cell->imageListView->imageURLs().size());
  // Bounds are in the thumbnail's own coordinates and have to be converted before they can be
  // compared with a frame the browser keeps.
  const auto tapped = third->convertRect(third->bounds(), nullptr);
  for (const auto& photo : browser->photoList()) EXPECT_EQ(photo->srcFrame, tapped) << "every photo grows out of it";
}

}  // namespace user_blog_screen_test
}  // namespace nimbra::test
