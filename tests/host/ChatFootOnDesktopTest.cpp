// The foot of a chat conversation in the desktop window, with the chat
// online on Prosody and a colleague online on the same server, as a person
// uses it with a mouse: with the plus panel or its faces open, his answers
// and one's own bubbles stand above the panel, not behind it; after a
// resend the last row sits above the bar and the wheel moves the list.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chat/MessageCell.h"
#include "chat/MessageView.h"
#include "im/MessageData.h"
#include "platform/ui/Keyboard.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class ChatFootOnDesktop : public ChatWindowFixture {
 protected:
  // His chat open from the recent chats, six of his texts in it (more
  // than stand above an open panel).
  void openHisChat() {
    openChatHome();
    if (HasFatalFailure()) return;
    for (int n = 1; n <= 6; ++n) colleagueSays("older " + std::to_string(n));
    openConversationByRow(kColleague, screen, "older 6");
  }
  // Window points of row `row` of the list.
  Rect rowInWindow(int row) const {
    auto table = screen->theTable();
    return table->convertRect(table->rectForRow(IndexPath(row, 0)), nullptr);
  }
  Rect barInWindow() const {
    auto bar = screen->barView();
    return bar->convertRect(bar->bounds(), nullptr);
  }
  // The newest row stands right above the bar (`what` names it), once the
  // screen is still.
  void expectNewestOnTheBar(const char* what) {
    waitForStillScreen(what);
    const int last = screen->theTable()->numberOfRows(0) - 1;
    const double bottom = rowInWindow(last).maxY(), barTop = barInWindow().minY();
    EXPECT_LE(bottom, barTop + 1) << what << " lies behind what covers the foot";
    EXPECT_GE(bottom, barTop - 1) << what << " stands above a gap";
  }
  // The user's record whose text is `text` as the list shows it.
  bool shows(const std::string& text) const {
    return !shownRows().empty() && shownRows().back().msg.value_or("") == text;
  }

  std::shared_ptr<chat::MessageView> screen;
};

TEST_F(ChatFootOnDesktop, HisAnswersAndOnesOwnBubblesStandAboveTheOpenPanel) {
  ASSERT_NO_FATAL_FAILURE(openHisChat());
  auto bar = screen->barView();
  auto table = screen->theTable();
  clickWhenReachable(bar->plusButton(), "the plus button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bar->state().faceboadrdshow; }));
  waitForStillScreen("the panel opening");
  ASSERT_GT(table->contentSize().height, barInWindow().minY() - table->convertRect(table->bounds(), nullptr).minY())
      << "the rows fit above the panel: nothing to show";
  expectNewestOnTheBar("his last text as the panel opened");

  colleagueSays("answer one");
  ASSERT_TRUE(waitUntil([&] { return shows("answer one"); })) << "his answer never showed";
  expectNewestOnTheBar("his answer under the panel");
  shoot("desktop_chat_panel_answer.png");

  // The faces: one chosen and sent by clicks.
  clickWhenReachable(bar->itemButtons()[chat::FaceToolBar::kFacesItem], "the faces item");
  if (HasFatalFailure()) return;
  waitForStillScreen("the faces coming");
  clickWhenReachable(bar->facialView()->cells()[0], "the first face");
  if (HasFatalFailure()) return;
  clickWhenReachable(bar->sendButton(), "Send");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return shows("[微笑]"); })) << "the face was never sent";
  ASSERT_TRUE(bar->state().scrollboadrdshow) << "the faces went away";
  expectNewestOnTheBar("one's own face over the faces");

  colleagueSays("answer two");
  ASSERT_TRUE(waitUntil([&] { return shows("answer two"); })) << "his second answer never showed";
  expectNewestOnTheBar("his answer over the faces");
  shoot("desktop_chat_faces_answer.png");
}

TEST_F(ChatFootOnDesktop, AfterAResendTheLastRowSitsAboveTheBarAndTheWheelMovesTheList) {
  ASSERT_NO_FATAL_FAILURE(openHisChat());
  auto chat = im::MessageData::sharedInstance();
  auto bar = screen->barView();
  auto table = screen->theTable();
  auto cellAt = [&](int r) { return std::dynamic_pointer_cast<chat::MessageCell>(table->cellForRow(IndexPath(r, 0))); };

  // The server gone: a text typed and sent keeps its mark.
  prosody->stop();
  ASSERT_TRUE(waitUntil([&] { return !chat->isLogined; }));
  clickWhenReachable(bar->textView(), "the text field");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->isEditing(); }));
  typeText("again");
  clickWhenReachable(bar->sendButton(), "Send");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return shows("again"); }));
  const int failed = table->numberOfRows(0) - 1;
  ASSERT_TRUE(waitUntil([&] { return cellAt(failed) && cellAt(failed)->failMark(); })) << "the text shows no mark";

  // Back online, the mark clicked while still typing, "OK" clicked.
  ASSERT_TRUE(prosody->start());
  if (!waitUntil([&] { return chat->isLogined; }, 15)) {
    chat->loginMessgeServicer();
    ASSERT_TRUE(waitUntil([&] { return chat->isLogined; }, 30)) << chat->lastFailure;
  }
  waitForStillScreen("the list");
  resendByMouse(screen, cellAt(failed)->failMark());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !shownRows().empty() && shownRows().back().didFinish == "1"; }))
      << "never acknowledged";
  expectNewestOnTheBar("the resent text");
  shoot("desktop_chat_resent.png");

  // The wheel turned up over the list: it moves, to its first row.
  ASSERT_LT(rowInWindow(0).minY(), table->convertRect(table->bounds(), nullptr).minY() - 1)
      << "the first row is in view already: the wheel has nothing to show";
  wheel(Point(160, 150), -5);
  const double tableTop = table->convertRect(table->bounds(), nullptr).minY();
  ASSERT_TRUE(waitUntil([&] {
    return !table->isDragging() && !table->isDecelerating() && rowInWindow(0).minY() >= tableTop - 1;
  }, 20)) << "the wheel never brought the list to its first row; it stands at " << table->contentOffset().y;
  waitForStillScreen("the list scrolling");
  const double offset = table->contentOffset().y;
  EXPECT_GE(offset, table->minimumContentOffset().y);
  EXPECT_LE(offset, table->maximumContentOffset().y) << "the list lies past its end";
  EXPECT_LE(rowInWindow(table->numberOfRows(0) - 1).maxY(), barInWindow().minY() + 1) << "the last row under the bar";
}

}  // namespace
}  // namespace nimbra::test
