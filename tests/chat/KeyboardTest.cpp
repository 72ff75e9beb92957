// The bar riding on the keyboard and the panel, through the real screen and
// the platform's keyboard: the rows stay at the top while they fit and the
// newest sits just above the bar when they do not, a bar of two lines keeps
// its height on the keyboard, keyboard and panel swap, and a tap on the
// list puts both away. Also the expanding text view the bar types into.
#include "chat/conversation/models/KeyboardMoves.h"
#include "platform/base/Localization.h"
#include "platform/ui/Keyboard.h"
#include "tests/support/ChatScreenFixture.h"

namespace nimbra::test {
namespace {

using platform::Point;
using platform::Rect;

class KeyboardMoves : public ChatScreenFixture {
 protected:
  // `rows` texts of `lines` lines each in the conversation with li.
  void converse(int rows, int lines) {
    std::string text = "第一行";
    for (int l = 1; l < lines; ++l) text += "\n第" + std::to_string(l + 1) + "行";
    for (int i = 0; i < rows; ++i) receive("li", text, "2026-03-02 08:0" + std::to_string(i) + ":00");
  }
  // Where the newest row's bottom is shown, in the screen's view.
  double newestRowBottom(MessageView& s) {
    const int last = s.theTable()->numberOfRows(0) - 1;
    const Rect row = s.theTable()->rectForRow(platform::IndexPath(last, 0));
    return s.view()->convertRectFrom(row, s.theTable().get()).maxY();
  }
  double keyboardTop(MessageView& s) {
    return s.view()->convertRectFrom(platform::Keyboard::frame(), nullptr).y();
  }
};

TEST_F(KeyboardMoves, FewRowsStayAtTheTop) {
  converse(2, 1);
  auto s = openSingle("li");
  driver.tap(s->barView()->textView());
  settle();
  ASSERT_TRUE(s->keyboard().keyboardVisible());
  EXPECT_EQ(s->theTable()->contentInset().top, 0);
  EXPECT_EQ(s->barView()->frame().maxY(), keyboardTop(*s));
  // The keyboard goes with a tap on the list before any panel was up: the
  // table comes back above the resting bar, not under it.
  driver.tapAt(Point(160, 100));
  settle();
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_EQ(s->theTable()->frame(), Rect(0, 44, 320, 568 - 44 - 45));
  EXPECT_EQ(s->theTable()->contentInset().top, 0);
}

TEST_F(KeyboardMoves, ManyRowsKeepTheNewestJustAboveTheBar) {
  converse(5, 4);
  auto s = openSingle("li");
  ASSERT_GT(s->theTable()->contentSize().height, s->theTable()->frame().height() - 216);
  driver.tap(s->barView()->textView());
  settle();
  const double table = s->theTable()->frame().height(), content = s->theTable()->contentSize().height;
  // The keyboard's height is kept clear at the foot.
  EXPECT_EQ(s->theTable()->contentInset().top, 0);
  EXPECT_EQ(s->theTable()->contentInset().bottom, 216);
  EXPECT_NEAR(newestRowBottom(*s), s->barView()->frame().y(), 1)
      << "offset " << s->theTable()->contentOffset().y << " table " << table << " content " << content;
}

TEST_F(KeyboardMoves, ABarOfTwoLinesSitsOnTheKeyboardWithItsHeight) {
  auto s = openSingle("li");
  driver.tap(s->barView()->textView());
  settle();
  driver.typeText("第一行");
  driver.pressReturn();  // a typed line break is text
  driver.typeText("第二行");
  settle();
  EXPECT_EQ(s->barView()->textView()->text(), "第一行\n第二行");
  const double height = s->barView()->frame().height();
  EXPECT_GT(height, 45);
  EXPECT_EQ(s->barView()->frame().maxY(), keyboardTop(*s));
  EXPECT_EQ(s->keyboard().toolbarH(), std::trunc(height));
  // The keyboard goes and comes back: the bar keeps its two lines on it.
  s->listTapped();
  settle();
  driver.tap(s->barView()->textView());
  settle();
  EXPECT_EQ(s->barView()->frame().height(), height);
  EXPECT_EQ(s->barView()->frame().maxY(), keyboardTop(*s));
}

TEST_F(KeyboardMoves, KeyboardAndPanelSwapAndAListTapPutsBothAway) {
  converse(3, 1);
  auto s = openSingle("li");
  driver.tap(s->barView()->textView());
  settle();
  ASSERT_TRUE(platform::Keyboard::isVisible());
  // Plus: the panel takes the keyboard's place.
  driver.tap(s->barView()->plusButton());
  settle();
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_EQ(s->barView()->plusView()->frame(), Rect(0, 568 - 216, 320, 216));
  EXPECT_EQ(s->barView()->frame().maxY(), 568 - 216);
  // The field: the keyboard takes the panel's place.
  driver.tap(s->barView()->textView());
  settle();
  EXPECT_TRUE(platform::Keyboard::isVisible());
  EXPECT_EQ(s->barView()->plusView()->frame().y(), 568);
  EXPECT_FALSE(s->barView()->state().faceboadrdshow);
  // A tap on the list: both away, the bar at rest, the table above it.
  driver.tapAt(Point(160, 100));
  settle();
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_FALSE(s->keyboard().isBarviewUp());
  EXPECT_EQ(s->barView()->frame(), Rect(0, 568 - 45, 320, 45));
  EXPECT_EQ(s->barView()->plusView()->frame().y(), 568);
  EXPECT_EQ(s->theTable()->frame(), Rect(0, 44, 320, 568 - 44 - 45));
  EXPECT_EQ(s->theTable()->contentInset().top, 0);
}

TEST_F(KeyboardMoves, WithNothingOpenAListTapOnlyClosesTheCopyBubble) {
  auto s = openSingle("li");
  storeOwn("复制这句", "2026-03-01 10:00:00");
  settle();
  longPressRow(s, 0);
  ASSERT_TRUE(s->isLongPress());
  const Rect bar = s->barView()->frame();
  s->listTapped();
  settle();
  EXPECT_FALSE(s->isLongPress());
  EXPECT_TRUE(s->copyView()->isHidden());
  EXPECT_EQ(s->barView()->frame(), bar);
}

TEST_F(KeyboardMoves, TheAssistantsScreenMovesItsTableTwentyLower) {
  auto s = screen();
  s->setIsPushFromSpeechController(true);
  s->setChatType("single");
  s->setToJID(single("zhao"));
  push(s);
  driver.tap(s->barView()->plusButton());
  settle();
  EXPECT_EQ(s->theTable()->frame(), Rect(0, 64, 320, 568 - 45 - 44 - 20));
  driver.tap(s->barView()->plusButton());
  settle();
  EXPECT_EQ(s->theTable()->frame(), Rect(0, 64, 320, 568 - 45 - 44 - 20));
  EXPECT_EQ(chat::moves::tableAtRest({320, 568}, 20), Rect(0, 64, 320, 459));
}

// What a keyboard going down does follows from what went before it, with
// no screen: a keyboard never shown does nothing; one that showed brings
// the table back to rest only while the bar is not raised, no panel takes
// its place and the bar types or talks; a panel that takes its place stays.
TEST_F(KeyboardMoves, AKeyboardGoingDownDoesWhatWentBeforeItSays) {
  using chat::InputBarState;
  struct Case {
    const char* name;
    bool shown, barPutAway, panelUp;
    int mode;
    bool wasShown, tableToRest, barDismissed;
  } cases[] = {
      {"never shown", false, false, false, InputBarState::kTyping, false, false, false},
      {"shown, the bar raised", true, false, false, InputBarState::kTyping, true, false, true},
      {"shown, the bar put away, typing", true, true, false, InputBarState::kTyping, true, true, true},
      {"shown, the bar put away, talking", true, true, false, InputBarState::kHoldToTalk, true, true, true},
      {"shown, a panel takes its place", true, true, true, InputBarState::kTyping, true, false, false},
  };
  for (const Case& c : cases) {
    chat::KeyboardState keyboard;
    keyboard.willShow(260);
    if (c.shown) keyboard.didShow();
    if (c.barPutAway) keyboard.barDismissed();
    EXPECT_EQ(keyboard.listTouchDismisses(false), c.shown) << c.name;
    const auto hiding = keyboard.willHide(c.panelUp, c.mode);
    EXPECT_EQ(hiding.wasShown, c.wasShown) << c.name;
    EXPECT_EQ(hiding.tableToRest, c.tableToRest) << c.name;
    EXPECT_EQ(hiding.barDismissed, c.barDismissed) << c.name;
    EXPECT_FALSE(keyboard.keyboardVisible()) << c.name;
    EXPECT_EQ(keyboard.keyBoardH(), chat::moves::kDefaultKeyboard) << c.name;
    EXPECT_EQ(keyboard.listTouchDismisses(true), true) << c.name << ": a panel up goes with a touch";
  }
}

TEST_F(KeyboardMoves, TheMovesArithmetic) {
  using chat::moves::coveredFoot;
  EXPECT_EQ(chat::moves::barOnKeyboard({320, 568}, 352, 45), Rect(0, 307, 320, 45));
  EXPECT_EQ(chat::moves::barOnKeyboard({320, 568}, 352, 70), Rect(0, 282, 320, 70));
  // What the bar and what lies below it cover of the table's foot.
  EXPECT_EQ(coveredFoot(Rect(0, 44, 320, 479), Rect(0, 307, 320, 45)), 216);   // on the keyboard
  EXPECT_EQ(coveredFoot(Rect(0, 44, 320, 454), Rect(0, 282, 320, 70)), 216);   // two lines on it
  EXPECT_EQ(coveredFoot(Rect(0, 64, 320, 459), Rect(0, 307, 320, 45)), 216);   // the assistant's
  EXPECT_EQ(coveredFoot(Rect(0, 44, 320, 479), Rect(0, 523, 320, 45)), 0);     // at rest
  EXPECT_EQ(coveredFoot(Rect(0, 44, 320, 479), Rect(0, 503, 320, 45)), 20);    // a new room's rest
  const auto panel = chat::moves::showFaceKeyboard(45, {320, 568}, 0);
  EXPECT_EQ(panel.frame, Rect(0, 44, 320, 479));
  EXPECT_EQ(panel.toolbarH, 45);
  EXPECT_EQ(chat::moves::showFaceKeyboard(0, {320, 568}, 0).toolbarH, 45) << "no height: a resting bar's";
  const auto down = chat::moves::hideFaceKeyboard(false, {320, 568}, 0, 65);
  EXPECT_EQ(down.frame, Rect(0, 44, 320, 568 - 65 - 44));
  EXPECT_EQ(chat::moves::hideFaceKeyboard(true, {320, 568}, 0, 65).frame, Rect(0, 44, 320, 479));
}

TEST_F(KeyboardMoves, TheBarsTextGrowsToFourLinesThenScrolls) {
  auto s = openSingle("li");
  auto field = s->barView()->textView();
  EXPECT_EQ(field->placeholder(), platform::localizedString("Enter the text"));
  driver.tap(field);
  settle();
  std::vector<double> heights;
  for (int line = 1; line <= 6; ++line) {
    if (line > 1) driver.pressReturn();
    driver.typeText("行" + std::to_string(line));
    settle();
    heights.push_back(s->barView()->frame().height());
  }
  EXPECT_EQ(heights[0], 45);
  EXPECT_LT(heights[0], heights[1]);
  EXPECT_LT(heights[2], heights[3]);
  EXPECT_EQ(heights[3], heights[4]) << "no higher than four lines";
  EXPECT_EQ(heights[4], heights[5]);
  EXPECT_GT(field->internalTextView()->contentOffset().y, 0) << "the last line in view";
  // Backspace after a face takes the whole name, through the real view.
  for (int i = 0; i < 30; ++i) driver.deleteBackward();
  settle();
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(s->barView()->frame().height(), 45);
  driver.typeText("好的");
  s->barView()->selectedFacialView("[微笑]");
  field->setSelectedRange({field->selectedRange().location, 0});
  driver.deleteBackward();
  EXPECT_EQ(field->text(), "好的");
  // A face tapped with the caret in the middle goes to the end.
  field->setSelectedRange({1, 0});
  s->barView()->selectedFacialView("[晕]");
  EXPECT_EQ(field->text(), "好的[晕]");
}

// What can cover the list's foot, and how the user puts it there.
enum class Cover { Keyboard, Panel, Faces };
struct CoverCase {
  const char* name;
  Cover cover;
};
const CoverCase kCovers[] = {{"the keyboard", Cover::Keyboard}, {"the plus panel", Cover::Panel}, {"the faces", Cover::Faces}};

class CoveredFoot : public KeyboardMoves {
 protected:
  void coverWith(const MessageView::Ptr& s, Cover cover) {
    auto bar = s->barView();
    if (cover == Cover::Keyboard) {
      driver.tap(bar->textView());
    } else {
      driver.tap(bar->plusButton());
      settle();
      if (cover == Cover::Faces) driver.tap(bar->itemButtons()[chat::FaceToolBar::kFacesItem]);
    }
    settle();
  }
  bool covered(const MessageView::Ptr& s, Cover cover) {
    const auto& state = s->barView()->state();
    switch (cover) {
      case Cover::Keyboard: return platform::Keyboard::isVisible();
      case Cover::Panel: return state.faceboadrdshow && !state.scrollboadrdshow;
      case Cover::Faces: return state.scrollboadrdshow;
    }
    return false;
  }
  // The newest row stands right above the bar, or higher when all rows
  // fit above it.
  void expectNewestAtTheBar(MessageView& s, const char* what) {
    const double barTop = s.barView()->frame().y(), bottom = newestRowBottom(s);
    const Rect table = s.theTable()->frame();
    const double uncovered = barTop - table.y();
    EXPECT_LE(bottom, barTop + 1) << what << " lies under the cover";
    if (s.theTable()->contentSize().height > uncovered) { EXPECT_NEAR(bottom, barTop, 1) << what; }
  }
  // `peer`'s conversation with `rows` texts of `lines` lines, open.
  MessageView::Ptr converseWith(const std::string& peer, int rows, int lines) {
    std::string text = "第一行";
    for (int l = 1; l < lines; ++l) text += "\n第" + std::to_string(l + 1) + "行";
    for (int i = 0; i < rows; ++i) receive(peer, text, "2026-03-02 08:0" + std::to_string(i) + ":00");
    return openSingle(peer);
  }
};

// A row that comes while the keyboard, the plus panel or its faces cover
// the list's foot, his or the user's own, stands just above the bar, not
// under the cover; and the older rows can still be scrolled to meanwhile.
TEST_F(CoveredFoot, ARowThatComesMeanwhileStandsAboveTheBarAndTheOlderRowsStillScroll) {
  const char* peers[] = {"li", "zhao", "sun"};
  for (size_t i = 0; i < std::size(kCovers); ++i) {
    const CoverCase& c = kCovers[i];
    SCOPED_TRACE(c.name);
    auto s = converseWith(peers[i], 5, 4);
    auto table = s->theTable();
    ASSERT_GT(table->contentSize().height, table->frame().height());
    coverWith(s, c.cover);
    ASSERT_TRUE(covered(s, c.cover));
    expectNewestAtTheBar(*s, "as the cover came");

    receive(peers[i], "他的回答", "2026-03-02 09:00:00");
    settle();
    ASSERT_EQ(s->rows().back().msg.value_or(""), "他的回答");
    ASSERT_TRUE(covered(s, c.cover));
    expectNewestAtTheBar(*s, "his answer");

    s->barView()->textView()->setText("我的话");
    s->barView()->sendMessages();
    settle();
    ASSERT_EQ(s->rows().back().msg.value_or(""), "我的话");
    ASSERT_TRUE(covered(s, c.cover));
    expectNewestAtTheBar(*s, "the user's own");

    // The first row can still be brought into view while covered.
    EXPECT_LE(table->minimumContentOffset().y, 0) << "the list is pinned to its newest rows";
    EXPECT_GT(table->maximumContentOffset().y, table->minimumContentOffset().y);
  }
}

// The cover goes (a tap on the list, plus again, the faces' plus twice):
// the rows that were lifted above it come back down to the bar, and the
// list is not left past its end with nothing to scroll it back by.
TEST_F(CoveredFoot, WhenTheCoverGoesTheListIsNotLeftPastItsEnd) {
  const char* peers[] = {"li", "zhao", "sun"};
  for (size_t i = 0; i < std::size(kCovers); ++i) {
    const CoverCase& c = kCovers[i];
    SCOPED_TRACE(c.name);
    auto s = converseWith(peers[i], 5, 1);
    auto table = s->theTable();
    // Taller than what the cover leaves, shorter than the whole table.
    ASSERT_GT(table->contentSize().height, table->frame().height() - 216);
    ASSERT_LT(table->contentSize().height, table->frame().height());
    coverWith(s, c.cover);
    ASSERT_TRUE(covered(s, c.cover));
    expectNewestAtTheBar(*s, "as the cover came");
    if (c.cover == Cover::Keyboard) {
      driver.tapAt(Point(160, 100));
    } else {
      if (c.cover == Cover::Faces) {
        driver.tap(s->barView()->plusButton());
        settle();
      }
      driver.tap(s->barView()->plusButton());
    }
    settle();
    ASSERT_FALSE(platform::Keyboard::isVisible());
    ASSERT_FALSE(s->barView()->state().faceboadrdshow);
    const double offset = table->contentOffset().y;
    EXPECT_GE(offset, table->minimumContentOffset().y);
    EXPECT_LE(offset, table->maximumContentOffset().y) << "past its end";
    EXPECT_EQ(offset, 0) << "the rows fit: they stand at the top";
  }
}

}  // namespace
}  // namespace nimbra::test
