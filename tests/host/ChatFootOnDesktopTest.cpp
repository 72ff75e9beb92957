// The foot of a chat conversation in the desktop window, with the chat
// online on Prosody and a colleague online on the same server, as a person
// uses it with a mouse: with the plus panel or its faces open, his answers
// and one's own bubbles stand above the panel, not behind it; after a
// resend the last row sits above the bar and the wheel moves the list; a
// conversation ending in pictures opens with its last row above the bar,
// and a drawing sent with the panel up stands above it once decoded.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chat/conversation/MessageCell.h"
#include "chat/conversation/models/MessageRowLayout.h"
#include "chat/conversation/MessageView.h"
#include "handwriting/DYPaletteViewController.h"
#include "im/MessageBody.h"
#include "platform/graphics/Context.h"
#include "widgets/DYPaletteToolView.h"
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

  // A picture of `size` points in one colour, as JPEG bytes.
  static std::string picture(platform::Size size, platform::Color colour) {
    auto photo = platform::Context::bitmap(size, 1.0);
    photo->setFillColor(colour);
    photo->fillRect(Rect(Point(), size));
    return photo->makeImage()->jpegData(0.8);
  }
  // Each row's kind and thumbnail, for a failure to say.
  std::string thumbnails() const {
    std::string out;
    for (int r = 0; r < screen->theTable()->numberOfRows(0); ++r) {
      const auto layout = screen->list().rowLayout(r);
      out += std::to_string(static_cast<int>(layout.kind)) + ":" + std::to_string(layout.thumbnail.width) + "x" +
             std::to_string(layout.thumbnail.height) + " ";
    }
    return out;
  }
  // Whether row `row` is a picture decoded to a thumbnail of `thumbnail`.
  bool decodedAs(int row, platform::Size thumbnail) const {
    return row >= 0 && row < screen->theTable()->numberOfRows(0) && screen->list().rowLayout(row).thumbnail == thumbnail;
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
  ASSERT_TRUE(waitUntil([&] { return !chat->session().isLogined; }));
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
  if (!waitUntil([&] { return chat->session().isLogined; }, 15)) {
    chat->loginMessgeServicer();
    ASSERT_TRUE(waitUntil([&] { return chat->session().isLogined; }, 30)) << chat->session().lastFailure;
  }
  waitForStillScreen("the list");
  resendByMouse(screen, cellAt(failed)->failMark());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !shownRows().empty() && shownRows().back().didFinish.isSent(); }))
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

// His picture and his drawing (a tall one, like a screen's board) come
// last: their rows grow as they decode after the conversation opened, and
// the list keeps its last row above the bar as they do; a text of his after
// them too.
TEST_F(ChatFootOnDesktop, AConversationEndingInPicturesOpensWithItsLastRowAboveTheBar) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  for (int n = 1; n <= 6; ++n) colleagueSays("older " + std::to_string(n));
  const im::ConversationAddress colleagueTo{chat->session().myJID, im::kChatSingle};
  ASSERT_TRUE(colleague->sendPhotos(colleagueTo, picture(platform::Size(320, 240), platform::Color::rgb255(90, 150, 220)),
                                    im::voiceFileName(".jpg"), im::getSendTime(), im::newMessageId()));
  ASSERT_TRUE(colleague->sendPhotos(colleagueTo, picture(platform::Size(320, 500), platform::Color::rgb255(250, 250, 240)),
                                    im::voiceFileName(".jpg"), im::getSendTime(), im::newMessageId()));
  ASSERT_TRUE(waitUntil([&] { return chat->recents().idUnreadDict.count(kColleague) && chat->recents().idUnreadDict.at(kColleague) == 8; }))
      << "not all of his eight messages arrived";
  openConversationByRow(kColleague, screen);
  if (HasFatalFailure()) return;
  const int last = screen->theTable()->numberOfRows(0) - 1;
  ASSERT_GE(last, 1);
  // 110 × 82 and 110 wide and taller than the 90 × 90 they take while
  // they decode: the last row grows after the list was laid out.
  ASSERT_TRUE(waitUntil([&] {
    return decodedAs(last - 1, {110, 82}) && screen->list().rowLayout(last).kind == chat::cells::Kind::Picture &&
           screen->list().rowLayout(last).thumbnail.height > chat::cells::kPendingPicture.height;
  }))
      << "his pictures were never decoded: " << thumbnails();
  expectNewestOnTheBar("his drawing, decoded after the conversation opened");
  shoot("desktop_chat_ends_in_pictures.png");

  colleagueSays("after the pictures");
  ASSERT_TRUE(waitUntil([&] { return shows("after the pictures"); })) << "his text never showed";
  expectNewestOnTheBar("his text after the pictures");
}

// Conversation › + › Drawing › a stroke › ✓ with the plus panel staying
// up: the drawing's row, decoded after it is sent, stands above the panel
// with its sender.
TEST_F(ChatFootOnDesktop, ADrawingSentWithThePanelUpStandsAboveIt) {
  ASSERT_NO_FATAL_FAILURE(openHisChat());
  auto bar = screen->barView();
  clickWhenReachable(bar->plusButton(), "the plus button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bar->state().faceboadrdshow; }));
  waitForStillScreen("the panel opening");
  clickWhenReachable(bar->itemButtons()[chat::FaceToolBar::kDrawingItem], "the drawing item");
  if (HasFatalFailure()) return;
  std::shared_ptr<handwriting::DYPaletteViewController> palette;
  ASSERT_TRUE(waitUntil([&] {
    return (palette = std::dynamic_pointer_cast<handwriting::DYPaletteViewController>(screen->presentedViewController())) !=
           nullptr;
  })) << "the drawing item showed no board";
  waitForStillScreen("the board coming up");
  auto board = palette->paletteView();
  ASSERT_TRUE(board && !board->isHidden());
  drag(board->convertPoint(Point(40, 80), nullptr), board->convertPoint(Point(260, 200), nullptr), 12);
  ASSERT_TRUE(waitUntil([&] { return board->getData().size() == 1u; })) << "the mouse drew no stroke";
  std::shared_ptr<platform::View> confirm;
  for (const auto& sub : palette->topView()->subviews())
    if (sub->tag() == DYPaletteToolView::kConfirmTag && std::dynamic_pointer_cast<platform::Button>(sub)) confirm = sub;
  ASSERT_TRUE(confirm) << "the board has no confirm button";
  clickWhenReachable(confirm, "the confirm button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !screen->presentedViewController(); })) << "the board stayed up";
  // The board's picture is as tall as the screen: its row grows as it
  // decodes, after the list went to its end.
  ASSERT_TRUE(waitUntil([&] {
    const int last = screen->theTable()->numberOfRows(0) - 1;
    const auto layout = screen->list().rowLayout(last);
    return last >= 0 && shownRows().back().isfromme == "1" && layout.kind == chat::cells::Kind::Picture &&
           layout.thumbnail.height > chat::cells::kPendingPicture.height;
  })) << "the drawing was never sent and decoded: " << thumbnails();
  ASSERT_TRUE(bar->state().faceboadrdshow) << "the panel went down";
  expectNewestOnTheBar("the drawing sent with the panel up");
  shoot("desktop_chat_drawing_panel.png");
}

}  // namespace
}  // namespace nimbra::test
