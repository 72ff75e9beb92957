// The micro-blog module in the desktop window, by mouse and keys: logged
// in, the menu's micro-blog entry opens the timeline with the dock's
// badges; a comment typed on an entry and sent is saved ("saveBlogReply"
// in the server's log) and listed; the dock's third item shows the
// comments addressed to the user, where an answer through a comment's
// menu is saved and listed. The client talks to a demo server of the
// test's own.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "microblog/comments/CommentViewController.h"
#include "microblog/parts/Dock.h"
#include "microblog/timeline/HomeViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/host/MicroBlogWindowFixture.h"

namespace nimbra::test {
namespace {

using microblog::StatusCell;
using microblog::WriteCommentViewController;

// Adds to the window fixture a lookup of an entry's cell by its id and a helper that sends one
// comment through the editor. The helpers' fatal assertions only leave the helper itself, so the
// test asks HasFatalFailure() after each such call and stops there.
class MicroBlogModuleOnDesktop : public MicroBlogWindowFixture {
 protected:
  // Set in the constructor because gtest runs it before SetUp, so the value stands before the
  // fixture sets anything up.
  MicroBlogModuleOnDesktop() { standIn = false; }
  void beforeClientStarts() override {
    MicroBlogWindowFixture::beforeClientStarts();
    listWithoutAvatars({"viewBlogDynamic", "getBlogDynamic", "getCommentList"});
  }
  // Searches only the cells the table has on screen: a row scrolled away gives null, as does one
  // with no frame yet. Callers look the cell up again after a change instead of keeping an old
  // pointer.
  static std::shared_ptr<StatusCell> cellIn(platform::TableView& table, const std::string& id) {
    for (const auto& c : table.visibleCells())
      if (auto cell = std::dynamic_pointer_cast<StatusCell>(c))
        if (cell->statusCellFrame() && cell->statusCellFrame()->status().Id == id) return cell;
    return nullptr;
  }
  // Types `text` into the editor on top of `nav` and sends it; ends when
  // the editor has gone.
  void writeAndSend(const platform::NavigationController::Ptr& nav, const std::string& text) {
    // Being on top is not enough: the transition must have ended too, so that the click below
    // lands on a text view that stands still.
    ASSERT_TRUE(waitUntil([&] { return std::dynamic_pointer_cast<WriteCommentViewController>(nav->topViewController()) &&
                                       !nav->isTransitioning(); }))
        << "no editor came";
    auto editor = std::dynamic_pointer_cast<WriteCommentViewController>(nav->topViewController());
    click(centreOf(*editor->textView));
    // Keys go to the first responder, so typing before the focus has arrived would lose the first
    // letters.
    ASSERT_TRUE(waitUntil([&] { return editor->textView->isFirstResponder(); })) << "the text took no keys";
    typeText(text);
    clickWhenReachable(editor->navBar->viewWithTag(WriteCommentViewController::kSendTag), "send");
    // `editor` keeps the old controller alive, so the comparison can't be fooled by a new one at
    // the same address.
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != editor && !nav->isTransitioning(); }))
        << "the editor stayed";
    quiet();
  }
};

TEST_F(MicroBlogModuleOnDesktop, TheMenuEntryOpensTheTimelineAndCommentsAreWrittenByKeys) {
  openMicroBlogByMenu();
  if (HasFatalFailure()) return;
  std::shared_ptr<microblog::HomeViewController> home;
  // The badge is part of the condition because the check after it dereferences it.
  ASSERT_TRUE(waitUntil([&] {
    home = screenIn<microblog::HomeViewController>(delegate->window());
    return home && home->model() && home->model()->sections().size() == 2 && home->homepageBadge;
  })) << "the timeline never showed its entries";
  EXPECT_EQ(home->homepageBadge->text(), "2");
  waitForSettledScreen("the timeline");

  auto cell = cellIn(*home->tableView, "3001");
  ASSERT_TRUE(cell);
  clickWhenReachable(cell->comment, "the entry's comment button");
  if (HasFatalFailure()) return;
  writeAndSend(home->navigationController(), "ok");
  if (HasFatalFailure()) return;
  // Exactly one request: a click that sent the comment twice would fail here. The assertion also
  // guards the index below.
  ASSERT_EQ(asked("saveBlogReply").size(), 1u);
  EXPECT_EQ(asked("saveBlogReply")[0].paramOr("content"), "ok");
  // The cell is fetched anew at each try, as the list may have rebuilt it. The new comment is
  // expected last, and the empty check must come before back().
  ASSERT_TRUE(waitUntil([&] {
    auto c = cellIn(*home->tableView, "3001");
    return c && !c->commentArray.empty() && c->commentArray.back()->reply.content == "ok";
  })) << "the list never showed the comment";
  waitForSettledScreen("the timeline with the comment");

  // Deleted again by its delete button, once the list stands still and
  // the row shows above the dock.
  ASSERT_TRUE(waitUntil([&] { return home->header->state() == platform::RefreshState::Normal; }));
  auto mine = cellIn(*home->tableView, "3001")->commentArray.back();
  // Window coordinates. A button ending at 530 is below the limit of 480, so the offset grows by
  // 530 - 400 = 130 and the button should end at 400, 80 clear of the limit.
  if (const auto at = mine->deleteButton->convertRect(mine->deleteButton->bounds(), nullptr); at.maxY() > 480) {
    home->tableView->setContentOffset(platform::Point(0, home->tableView->contentOffset().y + at.maxY() - 400));
    ASSERT_TRUE(waitUntil([&] {
      auto c = cellIn(*home->tableView, "3001");
      if (!c || c->commentArray.empty()) return false;
      // Taken again after the scroll, so that the click below goes to the button now on screen.
      mine = c->commentArray.back();
      return mine->deleteButton->convertRect(mine->deleteButton->bounds(), nullptr).maxY() <= 480;
    })) << "the comment never came above the dock";
  }
  clickWhenReachable(mine->deleteButton, "the comment's delete button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    auto hud = platform::ProgressHUD::HUDForView(home->view());
    return hud && hud->labelText == platform::localizedString("Delete Comment Success");
  })) << "no success message";
  ASSERT_EQ(asked("delComment").size(), 1u);
  quiet();
  waitForMessagesGone(home->view());

  auto dock = microblog::TimelineDock::shared().dock();
  ASSERT_TRUE(dock);
  // Counted from zero, so 2 is the third item; at() throws if the dock has fewer.
  clickWhenReachable(dock->items().at(2), "the dock's comments item");
  if (HasFatalFailure()) return;
  std::shared_ptr<microblog::CommentViewController> comments;
  ASSERT_TRUE(waitUntil([&] {
    comments = screenIn<microblog::CommentViewController>(delegate->window());
    return comments && comments->model() && !comments->model()->frames().empty();
  })) << "the comments never showed";
  waitForSettledScreen("the comments");
  cell = cellIn(*comments->tableView, "3001");
  ASSERT_TRUE(cell);
  auto colleague = cell->commentArray.at(0);
  clickWhenReachable(colleague->comentButton, "the comment's answer button");
  if (HasFatalFailure()) return;
  // The comment's menu is null until the answer button has been handled, and the next line reads
  // it.
  ASSERT_TRUE(waitUntil([&] { return colleague->buttonView != nullptr; }));
  clickWhenReachable(colleague->buttonView->viewWithTag(microblog::commenView::kPublicReplyTag), "Comments");
  if (HasFatalFailure()) return;
  // The leading space separates the typed text from the mention already in the editor: the mention
  // plus " thanks" makes the content checked below.
  writeAndSend(comments->navigationController(), " thanks");
  if (HasFatalFailure()) return;
  // The count runs over the whole test: "ok" was the first save, this answer is the second, at
  // index 1.
  ASSERT_EQ(asked("saveBlogReply").size(), 2u);
  EXPECT_EQ(asked("saveBlogReply")[1].paramOr("content"), "@王五 thanks");
  ASSERT_TRUE(waitUntil([&] {
    auto c = cellIn(*comments->tableView, "3001");
    return c && !c->commentArray.empty() && c->commentArray.back()->reply.content == "@王五 thanks";
  })) << "the comments never showed the answer";
}

}  // namespace
}  // namespace nimbra::test
