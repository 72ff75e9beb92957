// The input bar without a window: its editing in UTF-16 units (whole
// emoticon names out, faces in at the end), its states through the voice
// button, the plus button, the face page and rest, with the notices it owes
// its host, and the face page's grid.
#include <gtest/gtest.h>

#include "chat/conversation/FacialView.h"
#include "chat/conversation/models/InputBarState.h"

namespace nimbra::test {
namespace {

using chat::InputBarState;
using platform::Rect;
using platform::Size;
using Notice = InputBarState::Notice;

// The frames expected below follow from this size: a resting bar 45 high starts at 548 - 45 = 503,
// and one above the 216 panel at 548 - 216 - 45 = 287.
const Size kHost(320, 548);
const std::string kShow = chat::kShowFaceKeyboard;
const std::string kHide = chat::kHideFaceKeyboard;

// Carets count UTF-16 units although the text is UTF-8: the end of 好的[微笑] is caret 6, not byte 14.
struct BackspaceCase {
  const char* what;
  std::string text;
  size_t caret;
  std::string after;
  size_t caretAfter;
};

// A name goes as a whole only if it ends exactly at the caret. With the caret at 3 in [微笑],
// between 笑 and the bracket, 笑 alone goes and the caret lands on 2. The emoji is two units, so
// caret 3 after "a" drops to 1 rather than splitting the pair. A caret of 9 in "ok" counts as the
// end, 2.
TEST(InputBarEditing, BackspaceTakesAWholeNameJustBeforeTheCaretElseOneCharacter) {
  const BackspaceCase cases[] = {
      {"after a four-character name", "好的[微笑]", 6, "好的", 2},
      {"after a three-character name", "好的[晕]", 5, "好的", 2},
      {"one past a name", "[微笑]x", 5, "[微笑]", 4},
      {"before a name that follows the caret", "a[微笑]", 1, "[微笑]", 0},
      {"two characters before the caret, a name after them", "ab[晕]", 2, "a[晕]", 1},
      {"inside a name", "[微笑]", 3, "[微]", 2},
      {"at the start", "[微笑]", 0, "[微笑]", 0},
      {"an empty text", "", 0, "", 0},
      {"a character outside the BMP", "a\xF0\x9F\x98\x80", 3, "a", 1},
      {"a caret past the end", "ok", 9, "o", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InputBarState::deleteWords(c.text, c.caret), (InputBarState::Edit{c.after, c.caretAfter})) << c.what;
}

// No caret is passed here: the delete word works from the end of the text. A closing bracket that
// ends no name, as in "ab]", is removed as an ordinary character.
TEST(InputBarEditing, TheFacePagesDeleteKeyTakesTheLastNameOrCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"你好[微笑]", "你好"}, {"你好[晕]", "你好"}, {"[OK]", ""}, {"[强]", ""},
      {"你", ""},             {"", ""},             {"ab]", "ab"}, {"[晕", "["},
  };
  for (const auto& [text, after] : cases)
    EXPECT_EQ(InputBarState::selectedFace(text, InputBarState::kDeleteWord), after) << text;
}

TEST(InputBarEditing, AFaceGoesToTheEndOfTheText) {
  EXPECT_EQ(InputBarState::selectedFace("好的", "[微笑]"), "好的[微笑]");
  EXPECT_EQ(InputBarState::selectedFace("", "[强]"), "[强]");
}

// Brackets alone don't make a name: [笑] has the right form but isn't in the table.
TEST(InputBarEditing, OnlyTheTablesNamesAreNames) {
  EXPECT_TRUE(InputBarState::isFaceName("[微笑]"));
  EXPECT_TRUE(InputBarState::isFaceName("[OK]"));
  EXPECT_FALSE(InputBarState::isFaceName("[笑]"));
  EXPECT_FALSE(InputBarState::isFaceName("/tp"));
}

TEST(InputBarStates, PlusExpressionPlusPlusFromRest) {
  InputBarState bar(kHost, "");
  const Rect rest(0, 548 - 45, 320, 45);
  EXPECT_EQ(bar.bar, rest);

  // The bar and the panel rise together, and the notice carries the bar's height, not the panel's.
  auto e = bar.plusAction();
  EXPECT_EQ(bar.bar, Rect(0, 548 - 216 - 45, 320, 45));
  EXPECT_EQ(bar.panel, Rect(0, 548 - 216, 320, 216));
  EXPECT_TRUE(bar.faceboadrdshow && bar.tooBarIsUP);
  EXPECT_EQ(e.notices, (std::vector<Notice>{{kShow, 45.0}}));
  EXPECT_TRUE(e.closeCopyMenu);
  EXPECT_FALSE(e.raiseKeyboard || e.resignKeyboard);

  // facePage is placed within the panel: y 0 covers the items, and y 216, one panel height, puts
  // the page below them.
  e = bar.disFaceKeyboard();
  EXPECT_EQ(bar.facePage, Rect(0, 0, 320, 216));
  EXPECT_TRUE(bar.scrollboadrdshow);

  // Plus shows the items again; the panel stays.
  e = bar.plusAction();
  EXPECT_EQ(bar.facePage, Rect(0, 216, 320, 216));
  EXPECT_FALSE(bar.scrollboadrdshow);
  EXPECT_EQ(bar.panel, Rect(0, 548 - 216, 320, 216));
  // The bar hasn't moved, so the host is owed nothing.
  EXPECT_TRUE(e.notices.empty());

  e = bar.plusAction();
  EXPECT_EQ(bar.bar, rest);
  EXPECT_EQ(bar.panel, Rect(0, 548, 320, 216));
  EXPECT_FALSE(bar.faceboadrdshow || bar.tooBarIsUP);
  EXPECT_EQ(e.notices, (std::vector<Notice>{{kHide, 45.0}}));
}

// The height is 45 + (50 - 30) = 65. Hold-to-talk shrinks the bar to 45 but must remember the 65,
// since plus brings it back at 548 - 216 - 65 = 267.
TEST(InputBarStates, PlusInHoldToTalkComesBackTypingAtTheFormerHeightWithoutTheKeyboard) {
  InputBarState bar(kHost, "");
  (void)bar.textHeightChanged(30, 50);  // two lines typed
  EXPECT_EQ(bar.bar, Rect(0, 548 - 65, 320, 65));
  auto e = bar.voiceChange();
  EXPECT_EQ(bar.voiceState, InputBarState::kHoldToTalk);
  EXPECT_EQ(bar.bar, Rect(0, 548 - 45, 320, 45));
  // This hide notice carries no height, unlike the 45 sent when plus closes the panel.
  EXPECT_EQ(e.notices, (std::vector<Notice>{{kHide, std::nullopt}}));

  e = bar.plusAction();
  EXPECT_EQ(bar.voiceState, InputBarState::kTyping);
  EXPECT_EQ(bar.bar, Rect(0, 548 - 216 - 65, 320, 65));
  EXPECT_EQ(e.notices, (std::vector<Notice>{{kShow, 65.0}}));
  EXPECT_FALSE(e.raiseKeyboard);
}

// Leaving hold-to-talk by the voice button asks for the keyboard; leaving it by plus, as in the
// test above, does not, because the panel comes up instead.
TEST(InputBarStates, TheVoiceButtonTwiceGivesTheFrameBackAndRaisesTheKeyboard) {
  InputBarState bar(kHost, "");
  (void)bar.textHeightChanged(30, 50);
  const Rect typed = bar.bar;
  (void)bar.voiceChange();
  const auto e = bar.voiceChange();
  EXPECT_EQ(bar.bar, typed);
  EXPECT_EQ(bar.voiceState, InputBarState::kTyping);
  EXPECT_TRUE(e.raiseKeyboard);
}

// Both bars are raised and dismissed first, so the frame compared is the one dismissKeyBoard
// returns them to: 483 for "creat" against 503.
TEST(InputBarStates, TheNamingScreensStyleRestsTwentyHigher) {
  InputBarState named(kHost, "creat");
  (void)named.plusAction();
  (void)named.dismissKeyBoard();
  EXPECT_EQ(named.bar, Rect(0, 548 - 45 - 20, 320, 45));
  InputBarState plain(kHost, "");
  (void)plain.plusAction();
  (void)plain.dismissKeyBoard();
  EXPECT_EQ(plain.bar, Rect(0, 548 - 45, 320, 45));
}

TEST(InputBarStates, WithTheKeyboardUpPlusPutsThePanelInItsPlaceAndRestOnlyResigns) {
  InputBarState bar(kHost, "");
  // Set by hand, since no window reports a keyboard here. The face page request that follows
  // leaves the page hidden.
  bar.keyboardIsShow = true;
  auto e = bar.disFaceKeyboard();
  EXPECT_FALSE(bar.scrollboadrdshow);
  e = bar.plusAction();
  EXPECT_TRUE(e.resignKeyboard);
  EXPECT_EQ(bar.bar, Rect(0, 548 - 45 - 216, 320, 45));
  EXPECT_EQ(e.notices, (std::vector<Notice>{{kShow, 45.0}}));
  e = bar.dismissKeyBoard();
  EXPECT_TRUE(e.resignKeyboard);
  EXPECT_TRUE(e.notices.empty());  // the keyboard's going down tells the host
}

// The bar changes by the difference between the two text heights, 52 - 30 = 22, and its bottom
// edge stays at 548. Shrinking also sends the show notice, so the host must read the height it
// carries and not take the notice to mean the panel is up.
TEST(InputBarStates, ATallerTextGrowsTheBarUpwardsAndSaysItsHeight) {
  InputBarState bar(kHost, "");
  const auto grow = bar.textHeightChanged(30, 52);
  EXPECT_EQ(bar.bar, Rect(0, 548 - 67, 320, 67));
  EXPECT_EQ(grow.notices, (std::vector<Notice>{{kShow, 67.0}}));
  const auto shrink = bar.textHeightChanged(52, 30);
  EXPECT_EQ(bar.bar, Rect(0, 548 - 45, 320, 45));
  EXPECT_EQ(shrink.notices, (std::vector<Notice>{{kShow, 45.0}}));
}

// Seven columns and three rows: the gaps are (290 - 7 * 28) / 6 across and (186 - 3 * 28) / 2 = 51
// down. Cell 7 therefore starts the second row, and cell 20, the last, ends flush with the page at
// 262 + 28 = 290 and 158 + 28 = 186.
TEST(FacePage, TheGridFillsThePageEdgeToEdgeWithEqualGaps) {
  const Size face(28, 28), page(290, 186);
  EXPECT_EQ(chat::faces::cellFrame(0, face, page), Rect(0, 0, 28, 28));
  const Rect second = chat::faces::cellFrame(1, face, page);
  EXPECT_NEAR(second.x() - 28, (290 - 7 * 28) / 6.0, 1e-9);  // about 15.7 across
  EXPECT_EQ(chat::faces::cellFrame(7, face, page).y(), 28 + 51);  // 51 down
  EXPECT_EQ(chat::faces::cellFrame(20, face, page), Rect(262, 158, 28, 28));
}

// Keeps the words in the order they arrive, so one comparison covers several selections.
class RecordingFaces : public chat::FacialViewDelegate {
 public:
  void selectedFacialView(const std::string& word) override { words.push_back(word); }
  std::vector<std::string> words;
};

// The 21 cells are the 20 titles plus the delete key in the last place. Tags are passed straight
// to selected, with no tap involved, and the words must come back in that order: delete, the first
// face, the last face. Page 3 is loaded, yet its first cell still gives [微笑].
TEST(FacePage, TheLastCellReportsTheDeleteWordAndEveryPageShowsTheSameFaces) {
  auto page = std::make_shared<chat::FacialView>(Rect(15, 15, 290, 186));
  auto heard = std::make_shared<RecordingFaces>();
  page->delegate = heard;
  page->loadFacialView(3, Size(28, 28));
  ASSERT_EQ(page->cells().size(), 21u);
  EXPECT_EQ(page->cells()[20]->tag(), chat::faces::kDeleteTag);
  EXPECT_EQ(page->cells()[20]->frame(), Rect(262, 158, 28, 28));
  page->selected(page->cells()[20]->tag());
  page->selected(page->cells()[0]->tag());
  page->selected(page->cells()[19]->tag());
  EXPECT_EQ(heard->words, (std::vector<std::string>{"删除", "[微笑]", "[强]"}));
  EXPECT_EQ(chat::FacialView::pictureOf("[OK]"), "OK.png");
  EXPECT_EQ(page->titleArray().size(), 20u);
}

}  // namespace
}  // namespace nimbra::test
