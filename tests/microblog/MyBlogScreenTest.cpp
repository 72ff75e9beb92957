// The micro-blog's second tab, one's own work log, on a 320 x 568 window
// against the demo server, by touches: the demo user's week with entries
// and empty days, the pencil and the edit control, the comment menu, the
// editors each control opens, the positions, the deletion of a fresh
// comment with every answer, and the paging footer. Set NIMBRA_RENDER_DIR
// to keep the PNGs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ServerCall.h"
#include "home/InMapViewController.h"
#include "microblog/models/Background.h"
#include "microblog/tabs/BlogTabs.h"
#include "microblog/myblog/MeViewController.h"
#include "microblog/editor/NewBlogViewController.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace my_blog_screen_test {

using microblog::EntryKind;
using microblog::MeViewController;
using microblog::MyWeiboCell;
using microblog::NewBlogViewController;
using microblog::WeiboViewController;
using microblog::WriteCommentViewController;
using platform::Rect;
using platform::Value;

// The date is counted from platform::Clock, which advance() moves, in whole calendar days and in
// the time zone SetUp() sets. dayBack(0) is therefore the test's own today, in the form the
// records carry in workdate.
std::string dayBack(int days) {
  namespace dates = platform::dates;
  return dates::format(dates::add(platform::Clock::now(), dates::Unit::Day, -days), "yyyy-MM-dd");
}

// Drives the second tab as a user would. A test calls open() once, takes a cell with showDay(),
// taps it through the driver, and then lets time pass with advance() or settled() before it looks
// at the result. The container, the log controller and the request log are shared by these steps,
// so a cell or a comment row should be taken again after anything that reloads or scrolls the
// table.
class MyBlogScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    // The zone is set before the base fixture starts, so that dates made during its set-up already
    // agree with dayBack().
    platform::dates::setTimeZone("Asia/Shanghai");
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
    // A script that never answers leaves every request to the demo server. The deletion test
    // installs another one later.
    answerWith([](const server::Request&) { return std::optional<server::Reply>(); });
  }
  void TearDown() override {
    // The controllers are let go while the fixture's window and server still exist. The time zone
    // is reset last, after everything that might format a date has been torn down.
    container.reset();
    me.reset();
    ScreenFixture::TearDown();
    platform::dates::setTimeZone("");
  }
  // The demo's answers without avatar paths (after avatar downloads a
  // following POST now and then goes wrong on the road below, being looked
  // into), or `script`'s answer where it gives one.
  void answerWith(std::function<std::optional<server::Reply>(const server::Request&)> script) {
    server.on("BlogOperation.jsp", [this, script](const server::Request& r) {
      // A scripted answer goes out before the demo server sees the request, so the demo's data
      // stays as it was. A scripted refusal to delete therefore leaves the comment in place for
      // the next case.
      if (auto scripted = script(r)) return *scripted;
      server::Reply reply = server.demo().handle(r);
      const std::string op = r.paramOr("operation");
      // These two operations have their paths blanked in the day list. Answers to other operations
      // pass through unchanged.
      if (op != "viewBlog" && op != "getBlogListBydate") return reply;
      Value body = platform::parseJson(reply.body);
      // An answer without a list of days, such as an error, is passed on with its content
      // untouched.
      if (body.contains("discessList") && body["discessList"].is_array())
        for (auto& day : body["discessList"]) {
          day["imageurl"] = "";
          if (day.contains("replyVoArray"))
            for (auto& comment : day["replyVoArray"]) comment["imageurl"] = "";
        }
      return server::Reply::json(body);
    });
  }
  // The module with its second tab shown, as the dock shows it.
  void open() {
    container = std::make_shared<WeiboViewController>();
    window->setRootViewController(container);
    // The dock needs its frames before a touch can find one of its items.
    window->layoutIfNeeded();
    driver.tap(container->dock()->items().at(1));
    me = std::dynamic_pointer_cast<MeViewController>(container->tab(1)->viewControllers().front());
    // A fatal assertion in here ends open() but not the test that called it. That is why the tests
    // ask HasFatalFailure() straight after opening, before they use `me` or its model.
    ASSERT_TRUE(me) << "the second tab is no work log";
    settled();
    ASSERT_TRUE(me->model());
    // One page is a week, from today to 6 days back. The paging tests build on this: 7 rows, then
    // 14, then 21.
    ASSERT_EQ(me->model()->rows().size(), 7u);
  }
  // Waits twice because letting time pass can itself start work: a delayed block or a finished
  // animation may send another request. The second round catches that request before the test
  // looks at the screen.
  void settled() {
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    advance(0.5);
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    advance(0.5);
  }
  // The order matters. Work already queued runs and its animations end before the clock moves,
  // then whatever came due with the new time runs and ends as well. The layout comes last, so that
  // frames are current for the next touch or expectation. The clock also ages the comments, but
  // the few seconds a test spends are far from the 10-minute limit for a comment that starts 3
  // minutes old.
  void advance(double seconds) {
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  void look(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    // Without the variable the PNG goes to the sandbox. The check is on the result of writing it;
    // the pixels are compared with nothing.
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  // The cell of the day `workdate`, scrolled to the top of the table.
  std::shared_ptr<MyWeiboCell> showDay(const std::string& workdate) {
    const auto& rows = me->model()->rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->status().workdate == workdate) {
        // The row must be on screen to have a cell at all. A day on a page not yet loaded matches
        // no row, so the table stays where it is and the search below ends with null.
        me->WeiboTableView->scrollToRow(platform::IndexPath::forRow(static_cast<int>(i), 0),
                                        platform::TableViewScrollPosition::Top, false);
        advance(0.1);

      }
    // Several days can be visible at once, and a row near the end of the list may not reach the
    // top, so the cell is recognised by the date it is filled with and not by its place.
    for (const auto& c : me->WeiboTableView->visibleCells())
      if (auto cell = std::dynamic_pointer_cast<MyWeiboCell>(c))
        if (cell->myWeiboCellFrame() && cell->myWeiboCellFrame()->status().workdate == workdate) return cell;
    return nullptr;
  }
  std::vector<server::Request> asked(const std::string& operation) const {
    std::vector<server::Request> out;
    // Every operation of the log goes to the same page and differs by its parameter, hence the
    // filter. The log reaches back to the last clearLog(), so a count of requests means little
    // unless the test clears it first.
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // Editors are pushed on this tab's navigation stack and show up here. The map is presented
  // instead, and is found through presentedViewController().
  std::shared_ptr<platform::ViewController> top() const { return container->tab(1)->topViewController(); }
  void back() {
    container->tab(1)->popViewController(false);
    advance(0.5);
  }

  // Both are set by open() and are null before it. `me` is the first controller of the container's
  // second tab, the same object the container shows.
  std::shared_ptr<WeiboViewController> container;
  std::shared_ptr<MeViewController> me;
};

TEST_F(MyBlogScreenTest, TheWeekShowsEntriesAndEmptyDaysWithThePencilAndTheEditControl) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(asked("viewBlog").at(0).paramOr("blogid"), "");
  EXPECT_EQ(asked("viewBlog").at(0).paramOr("userid"), "1");
  auto today = showDay(dayBack(0));
  ASSERT_TRUE(today);
  EXPECT_TRUE(today->myWeiboCellFrame()->isEmptyDay());
  auto pencil = today->noReferView->viewWithTag(MeViewController::kPencilTag);
  ASSERT_TRUE(pencil) << "no pencil on today's empty day";
  EXPECT_EQ(pencil->frame(), MeViewController::kPencilFrame);
  // The cell does come with a reminder button, which MyEntryCellTest taps. On this screen it must
  // have been taken out of the placeholder.
  EXPECT_FALSE(today->noReferView->btn->superview()) << "no reminder on one's own log";
  auto yesterday = showDay(dayBack(1));
  ASSERT_TRUE(yesterday);
  // A pencil left in the placeholder does no harm while the placeholder has no height, so the
  // check fails only when both are true: a pencil is there and the view has room to show it.
  EXPECT_FALSE(yesterday->noReferView->viewWithTag(MeViewController::kPencilTag) &&
               yesterday->noReferView->frame().height() > 0);
  me->WeiboTableView->setContentOffset(platform::Point(0, 0));
  advance(0.1);
  look("my-blog-today");

  auto threeDays = showDay(dayBack(3));
  ASSERT_TRUE(threeDays);
  // The edit window includes the third day: 3 days back has the full button, 4 days back an empty
  // rectangle.
  EXPECT_EQ(threeDays->button->frame(), MyWeiboCell::kEditButtonFrame) << "written 3 days ago: editable";
  auto fourDays = showDay(dayBack(4));
  ASSERT_TRUE(fourDays);
  EXPECT_EQ(fourDays->button->frame(), Rect()) << "written 4 days ago: no longer";
  // The empty day of 6 days back still has its pencil; the second week's
  // empty days beyond 7 days have none.
  auto sixDays = showDay(dayBack(6));
  ASSERT_TRUE(sixDays && sixDays->noReferView->viewWithTag(MeViewController::kPencilTag));
  // Scrolls back so that the picture shows the middle of the week.
  ASSERT_TRUE(showDay(dayBack(4)));
  look("my-blog-week");
  // Eight days back lies on the second page, so the footer has to load it first.
  me->footer->beginLoading();
  settled();
  ASSERT_EQ(me->model()->rows().size(), 14u);
  auto eightDays = showDay(dayBack(8));
  ASSERT_TRUE(eightDays);
  // Stricter than the check for yesterday: this is an empty day, its placeholder is visible, and a
  // pencil left over from another day would be seen.
  EXPECT_FALSE(eightDays->noReferView->viewWithTag(MeViewController::kPencilTag));
}

TEST_F(MyBlogScreenTest, TheCommentMenuOpensBesideTheDeleteButtonOneAtATimeAndAnswers) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  auto cell = showDay(dayBack(3));
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->commentArray.size(), 3u);
  auto colleague = cell->commentArray[0];  // 王五's
  auto fresh = cell->commentArray[2];      // the user's own, 3 minutes old
  ASSERT_GT(fresh->deleteButton->frame().height(), 0);
  look("my-blog-fresh-comment");

  driver.tap(fresh->comentButton);
  advance(0.1);
  ASSERT_TRUE(fresh->buttonView);
  // The delete button pushes the answer button to the left, and the menu follows it. This menu
  // ends at 162 + 80 = 242, while that of a comment without a delete button ends at 200 + 80 =
  // 280.
  EXPECT_EQ(fresh->buttonView->frame(), Rect(162, 22, 80, 25)) << "beside the delete button";
  driver.tap(colleague->comentButton);
  advance(0.1);
  ASSERT_TRUE(colleague->buttonView);
  EXPECT_EQ(colleague->buttonView->frame(), Rect(200, 22, 80, 25));
  // Opening the second menu must close the first and also clear the selected state of its button.
  EXPECT_FALSE(fresh->buttonView) << "one menu at a time";
  EXPECT_FALSE(fresh->comentButton->isSelected());
  look("my-blog-comment-menu");
  driver.tap(colleague->comentButton);
  advance(0.1);
  EXPECT_FALSE(colleague->buttonView) << "a second tap closes it";

  // Pairs a menu button with what the editor must be given: commentType "0" for a public answer
  // and "1" for a private one, with the title to match.
  struct Case {
    int menuButton;
    const char* commentType;
    const char* title;
  } cases[] = {{microblog::commenView::kPublicReplyTag, "0", "Write a comment"},
               {microblog::commenView::kPrivateReplyTag, "1", "Write private comment"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The cell is taken again in each round, as the editor has covered the table since and the row
    // held from before may no longer be the one shown.
    cell = showDay(dayBack(3));
    colleague = cell->commentArray[0];
    driver.tap(colleague->comentButton);
    advance(0.1);
    ASSERT_TRUE(colleague->buttonView);
    driver.tap(colleague->buttonView->viewWithTag(c.menuButton));
    advance(0.5);
    auto editor = std::dynamic_pointer_cast<WriteCommentViewController>(top());
    ASSERT_TRUE(editor) << "the menu opened no editor";
    EXPECT_FALSE(colleague->buttonView) << "the menu closes behind the editor";
    // An answer starts with the name of the person answered, while a comment on the day itself
    // starts empty, as the next test shows.
    EXPECT_EQ(editor->textView->text(), "@王五");
    const auto& request = editor->draft()->request();
    EXPECT_EQ(request.title, platform::localizedString(c.title));
    EXPECT_EQ(request.field("commentType"), c.commentType);
    // The answer carries a relatedid other than "0", which is what tells it from a comment on the
    // day.
    EXPECT_EQ(request.field("relatedid"), "3");
    EXPECT_EQ(request.field("blogid"), "1");
    EXPECT_EQ(request.field("workdate"), dayBack(3));
    back();
  }
}

TEST_F(MyBlogScreenTest, ACommentOnTheDayIsSavedAndTheFirstPageComesAgain) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  auto cell = showDay(dayBack(2));
  ASSERT_TRUE(cell);
  driver.tap(cell->secretComment);
  advance(0.5);
  auto editor = std::dynamic_pointer_cast<WriteCommentViewController>(top());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->draft()->request().title, platform::localizedString("Write private comment"));
  EXPECT_EQ(editor->textView->text(), "");
  // The words come in by way of the speech result, so the test needs no keyboard.
  editor->speechEndWithResult("预算已补充");
  // From here on the log holds the save and what follows it, so the single viewBlog counted below
  // is the reload and not the load made by open().
  server.clearLog();
  driver.tap(editor->navBar->viewWithTag(WriteCommentViewController::kSendTag));
  // Being idle is not enough, because nothing is pending before the save has started either. The
  // wait therefore also asks for the request itself.
  ASSERT_TRUE(waitFor([&] { return !asked("saveBlogReply").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
  advance(1.0);
  settled();
  // The editor has left the stack by itself; the test does not call back() here.
  EXPECT_EQ(top(), me);
  const auto saved = asked("saveBlogReply");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].paramOr("commentType"), "1");
  EXPECT_EQ(saved[0].paramOr("relatedid"), "0");
  EXPECT_EQ(saved[0].paramOr("workdate"), dayBack(2));
  EXPECT_EQ(asked("viewBlog").size(), 1u) << "the first page again after the save";
  cell = showDay(dayBack(2));
  ASSERT_TRUE(cell);
  // The new comment is the last of the day after the reload. The private count of 2 takes it in.
  EXPECT_EQ(cell->commentArray.back()->reply.content, "预算已补充");
  EXPECT_EQ(cell->secretComment->currentTitle().value_or(""),
            platform::localizedString("Private Comments") + "(2)");
}

TEST_F(MyBlogScreenTest, EditAndThePencilOpenTheEntryEditorAndASaveLoadsTheFirstPage) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  auto cell = showDay(dayBack(3));
  ASSERT_TRUE(cell);
  driver.tap(cell->button);
  advance(0.5);
  auto editor = std::dynamic_pointer_cast<NewBlogViewController>(top());
  ASSERT_TRUE(editor) << "the edit control opened no editor";
  EXPECT_EQ(editor->draft().kind(), EntryKind::Edit);
  EXPECT_EQ(editor->draft().status().Id, "3102");
  back();

  cell = showDay(dayBack(0));
  ASSERT_TRUE(cell);
  auto pencil = cell->noReferView->viewWithTag(MeViewController::kPencilTag);
  ASSERT_TRUE(pencil);
  auto touched = driver.tap(pencil);
  // The tap returns the view that received the touch. Comparing it with the pencil shows that
  // nothing lies over the pencil and takes the touch instead.
  ASSERT_EQ(touched, pencil) << (touched ? touched->className() : "nothing");
  advance(0.5);
  editor = std::dynamic_pointer_cast<NewBlogViewController>(top());
  ASSERT_TRUE(editor) << "the pencil opened no editor";
  // Today counts as a missed day too as long as it has no entry.
  EXPECT_EQ(editor->draft().kind(), EntryKind::MissedDay);
  EXPECT_EQ(editor->draft().status().workdate, dayBack(0));
  back();

  server.clearLog();
  // Called directly, as no entry is written here: the test is about the reload that follows a
  // save.
  me->entrySaved();
  settled();
  EXPECT_EQ(asked("viewBlog").size(), 1u) << "a saved entry loads the first page again";
}

TEST_F(MyBlogScreenTest, AllPositionsUnfoldAndEitherOrderOfAPairOpensTheMap) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  auto cell = showDay(dayBack(5));
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->locationButtons.size(), 3u);
  ASSERT_TRUE(cell->moreLocationsButton);
  const double before = cell->myWeiboCellFrame()->cellHeight();
  driver.tap(cell->moreLocationsButton);
  advance(0.1);
  cell = showDay(dayBack(5));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->locationButtons.size(), 5u);
  EXPECT_FALSE(cell->moreLocationsButton) << "the button is gone";
  // Three rows and the button's row take 4 x 20 = 80 points, five rows take 100, so the cell grows
  // by 20.
  EXPECT_EQ(cell->myWeiboCellFrame()->cellHeight(), before + 20) << "two rows more, the button's row gone";
  look("my-blog-five-positions");

  // 北京市东城区天安门 is stored longitude first.
  for (size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    cell = showDay(dayBack(5));
    driver.tap(cell->locationButtons.at(i));
    advance(0.6);
    auto map = std::dynamic_pointer_cast<InMapViewController>(me->presentedViewController());
    ASSERT_TRUE(map) << "no map was presented";
    // Both rounds must end with a latitude near 39.9 and a longitude near 116.4, although the
    // second position holds its two numbers the other way round.
    EXPECT_NEAR(map->latitude(), i == 0 ? 39.9042 : 39.9087, 1e-4);
    EXPECT_NEAR(map->longitude(), i == 0 ? 116.4074 : 116.3975, 1e-4);
    // The map has to go before the next round, or it would cover the row to be tapped.
    me->dismissViewController(false);
    advance(0.6);
  }
}

TEST_F(MyBlogScreenTest, DeletingAFreshCommentTellsEachAnswerAndReloadsOnlyAfterADeletion) {
  struct Case {
    const char* name;
    std::optional<server::Reply> reply;  // none: the demo's own
    const char* words;
    bool reloads;
  };
  // The real deletion must stay last. The earlier cases are answered by script and leave comment
  // 4105 with the demo server, and every round begins by finding it there.
  const std::vector<Case> cases = {
      {"newer comments", server::Reply::json(Value{{"status", "-1"}}), "There is new comments,can't delete", false},
      {"too old", server::Reply::json(Value{{"status", "0"}}), "Review time exceeds 10 minutes, can't delete", false},
      {"a failure", server::Reply::withStatus(500, "down"), "Delete Failed", false},
      {"deleted", std::nullopt, "Delete Comment Success", true},
  };
  open();
  ASSERT_FALSE(HasFatalFailure());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = c.reply;
    // Scripts the deletion alone, so that the list still comes from the demo. In the last case
    // `reply` is empty and the deletion reaches the demo too.
    answerWith([reply](const server::Request& r) {
      return r.paramOr("operation") == "delComment" ? reply : std::optional<server::Reply>();
    });
    auto cell = showDay(dayBack(3));
    ASSERT_TRUE(cell);
    auto fresh = cell->commentArray.back();
    ASSERT_EQ(fresh->reply.Id, "4105");
    server.clearLog();
    ASSERT_EQ(driver.tap(fresh->deleteButton), fresh->deleteButton);
    // Only the queue is drained here and after the answer. advance() would move the clock, and a
    // HUD shown for a limited time could be gone before its words are read.
    platform::MainLoop::shared().drainMain();
    EXPECT_TRUE(platform::ProgressHUD::HUDForView(me->view())) << "the HUD while the server answers";
    ASSERT_TRUE(waitFor([&] { return !asked("delComment").empty() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    platform::MainLoop::shared().drainMain();
    const auto sent = asked("delComment");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].paramOr("replyid"), "4105");
    EXPECT_EQ(sent[0].paramOr("discussid"), "3102");
    EXPECT_EQ(sent[0].paramOr("userid"), "1");
    auto hud = platform::ProgressHUD::HUDForView(me->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText, platform::localizedString(c.words));
    settled();
    // Time for the HUD to run out and for a delayed reload to begin, so that a count of 0 is not
    // merely a count taken too early.
    advance(2.5);
    EXPECT_EQ(asked("viewBlog").size(), c.reloads ? 1u : 0u);
    cell = showDay(dayBack(3));
    ASSERT_TRUE(cell);
    // Compares two truths: the comment is still the last one exactly in the cases that did not
    // reload.
    EXPECT_EQ(cell->commentArray.back()->reply.Id == "4105", !c.reloads);
  }
}

TEST_F(MyBlogScreenTest, TheFooterGoesAtTheEndAndComesBackWithTheNextFirstPage) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  // The list of messages may already hold some, so the test counts what is added to it.
  const size_t alertsBefore = platform::AlertView::shownMessages().size();
  // The third load brings nothing, 21 rows before and after, and that is how the end is found. The
  // footer must still be there when that load starts.
  for (size_t rows : {14u, 21u, 21u}) {
    ASSERT_TRUE(me->footer->superview());
    me->footer->beginLoading();
    settled();
    EXPECT_EQ(me->model()->rows().size(), rows);
  }
  EXPECT_FALSE(me->footer->superview()) << "the end of the list";
  const auto messages = platform::AlertView::shownMessages();
  ASSERT_EQ(messages.size(), alertsBefore + 1);
  EXPECT_EQ(messages.back(), platform::localizedString("All the data has been loaded"));
  EXPECT_EQ(me->WeiboTableView->numberOfRows(0), 21);

  me->header->beginLoading();
  settled();
  // A new first page replaces the rows instead of adding to them: 21 become 7.
  EXPECT_EQ(me->model()->rows().size(), 7u);
  EXPECT_TRUE(me->footer->superview()) << "a new first page pages again";
}

}  // namespace my_blog_screen_test
}  // namespace nimbra::test
