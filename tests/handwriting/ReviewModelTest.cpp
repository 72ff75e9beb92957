// The review's decisions without a window: states and the bar, the
// rubber, the panels, the mode button's drags, the region strip with its
// handles and caret, where written words are set, and the keyboard's
// frame. A 320 × 568 view on a 320 × 568 screen: the pad's top is 363.
#include <gtest/gtest.h>

#include <vector>

#include "handwriting/ReviewModel.h"
#include "widgets/DYPaletteToolView.h"

namespace nimbra::test {
namespace {

using handwriting::ReviewModel;
using platform::Point;
using platform::Rect;
using platform::Size;
using Panel = ReviewModel::Panel;
using Fate = ReviewModel::TextFate;
using Tool = DYPaletteToolView;

// The lowest top the strip can have follows from this: a strip 50 high stops at 363 - 50 = 313,
// one 100 high at 263. The value fits the 320 × 568 sizes that `opened` passes, so changing either
// means changing the other.
constexpr double kPadTop = 363;

// Returns a fresh model by value, so no state, panel, handle or caret place carries over from one
// table row to the next.
ReviewModel opened() {
  ReviewModel m(Size(320, 568), Size(320, 568));
  (void)m.setState(ReviewModel::kRead);  // as every host does after loading
  return m;
}

// `Mode` presses the floating mode button, while `First` presses the first button of the bar,
// whose tag is named `kModeTag`. The two are easily mixed up: the first switches between reading
// and editing, the second steps through the editing states.
enum class Act { Mode, First, CanEditOff, CanEditOn };

// One row: the acts replayed in order on a fresh model, then what must hold after the last of
// them. States in between are not checked, which is why longer sequences repeat the shorter ones
// as rows of their own.
struct StateCase {
  const char* name;
  std::vector<Act> acts;
  int state;
  bool barEnabled;
  bool modeEnabled;
  const char* firstNormal;
  const char* firstTitle;
  const char* secondTitle;
};

// While editing, the first button goes round pen (2), region (4), text (3) and back to pen. From
// reading it does not step but returns to the state last edited in, as the mode button does. "Read
// remembers region" runs 1, 2, 4, 1, 4.
TEST(ReviewModelTest, StatesFollowTheModeButtonTheFirstButtonAndEditing) {
  const StateCase cases[] = {
      {"mode once: pen", {Act::Mode}, 2, true, true, "btn_icon_pen_n.png", "Pens", "Pen"},
      // Reading, the bar stays at hand: a tool chosen there chooses to edit.
      {"mode twice: read", {Act::Mode, Act::Mode}, 1, true, true, "btn_icon_pen_n.png", "Pens", "Pen"},
      {"mode thrice: pen again", {Act::Mode, Act::Mode, Act::Mode}, 2, true, true, "btn_icon_pen_n.png", "Pens", "Pen"},
      {"mode four times: read", {Act::Mode, Act::Mode, Act::Mode, Act::Mode}, 1, true, true, "btn_icon_pen_n.png",
       "Pens", "Pen"},
      {"first from pen: region", {Act::Mode, Act::First}, 4, true, true, "btn_icon_shouxie_n.png", "Regional", "Pen"},
      {"first twice: text", {Act::Mode, Act::First, Act::First}, 3, true, true, "btn_icon_text_n.png", "Word",
       "Font size"},
      {"first thrice: pen", {Act::Mode, Act::First, Act::First, Act::First}, 2, true, true, "btn_icon_pen_n.png",
       "Pens", "Pen"},
      {"first in read: its pen", {Act::First}, 2, true, true, "btn_icon_pen_n.png", "Pens", "Pen"},
      {"read remembers region", {Act::Mode, Act::First, Act::Mode, Act::Mode}, 4, true, true,
       "btn_icon_shouxie_n.png", "Regional", "Pen"},
      // Reading after region handwriting: the first button shows and
      // chooses region handwriting again.
      {"read after region shows it", {Act::Mode, Act::First, Act::Mode}, 1, true, true, "btn_icon_shouxie_n.png",
       "Regional", "Pen"},
      {"first in read after region: region", {Act::Mode, Act::First, Act::Mode, Act::First}, 4, true, true,
       "btn_icon_shouxie_n.png", "Regional", "Pen"},
      {"read after text shows it", {Act::Mode, Act::First, Act::First, Act::Mode}, 1, true, true,
       "btn_icon_text_n.png", "Word", "Font size"},
      {"editing off forces read", {Act::Mode, Act::CanEditOff}, 1, false, false, "btn_icon_pen_n.png", "Pens", "Pen"},
      {"editing off: mode does nothing", {Act::CanEditOff, Act::Mode}, 1, false, false, "btn_icon_pen_n.png", "Pens",
       "Pen"},
      {"editing on again: mode works", {Act::CanEditOff, Act::CanEditOn, Act::Mode}, 2, true, true,
       "btn_icon_pen_n.png", "Pens", "Pen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = opened();
    for (Act a : c.acts) {
      // The presses and `setCanEdit` return values that this test drops on purpose; what becomes
      // of typed text is checked in the next test.
      switch (a) {
        case Act::Mode: (void)m.pressModeButton(); break;
        case Act::First: (void)m.pressBar(Tool::kModeTag); break;
        case Act::CanEditOff: (void)m.setCanEdit(false); break;
        case Act::CanEditOn: (void)m.setCanEdit(true); break;
      }
    }
    EXPECT_EQ(m.state(), c.state);
    EXPECT_EQ(m.barEnabled(), c.barEnabled);
    EXPECT_EQ(m.modeButtonEnabled(), c.modeEnabled);
    // The first button's picture and both titles follow the state last edited in, not the current
    // one, so a row that ends in reading after text still expects "Word" and "Font size".
    EXPECT_EQ(m.firstButton().normal, c.firstNormal);
    EXPECT_EQ(m.firstButton().title, c.firstTitle);
    EXPECT_EQ(m.secondButtonTitle(), c.secondTitle);
    // The mode button's own picture and title depend just on reading or not, and stay the same
    // when editing is switched off, since that forces reading.
    EXPECT_EQ(m.modeButtonImage(), c.state == 1 ? "icon_fw_h.png" : "icon_fw_n.png");
    EXPECT_EQ(m.modeButtonTitle(), c.state == 1 ? "Read mode" : "Edit mode");
    // State 4 is enough here because no row takes up the rubber, which hides the region as well.
    EXPECT_EQ(m.regionShown(), c.state == 4);
  }
}

// Each change of state returns what the caller must do with a text still being typed. The way out
// of the text state decides it: going to another editing state commits the text, going to reading
// by the mode button drops it.
TEST(ReviewModelTest, TextIsCommittedEnteringPenOrRegionAndDroppedByTheModeButton) {
  auto m = opened();
  (void)m.setState(ReviewModel::kText);
  EXPECT_EQ(m.pressBar(Tool::kModeTag), Fate::Commit) << "text → pen";
  (void)m.setState(ReviewModel::kText);
  EXPECT_EQ(m.setState(ReviewModel::kRegion), Fate::Commit);
  (void)m.setState(ReviewModel::kText);
  EXPECT_EQ(m.pressModeButton(), Fate::Drop) << "text → read by the mode button";
  EXPECT_EQ(m.pressModeButton(), Fate::Keep) << "read → text again";
  // Dropping the text does not make the model forget the text state: the second press leads back
  // to it, not to pen.
  EXPECT_EQ(m.state(), ReviewModel::kText);
}

// The rubber works as a page colour of its own, 7, laid over the picked one. The picked colour has
// to be kept apart from it, or putting the rubber down could not give it back.
TEST(ReviewModelTest, TheRubberHidesTheRegionKeepsThePageStillAndGivesTheColourBack) {
  auto m = opened();
  (void)m.pressModeButton();
  // A colour other than the rubber's 7, so that the checks below can tell the returned colour from
  // one that never changed.
  m.pickColor(4);
  (void)m.pressBar(Tool::kModeTag);  // region
  ASSERT_TRUE(m.regionShown());
  EXPECT_FALSE(m.pageScrolls());
  EXPECT_FALSE(m.pageTakesTouches()) << "the strip and pad take the finger";

  (void)m.pressBar(Tool::kFourthTag);  // up
  EXPECT_TRUE(m.rubber());
  EXPECT_FALSE(m.regionShown());
  // The caret belongs to the region, so its timer stops with the strip and must start again when
  // the rubber is put down.
  EXPECT_FALSE(m.caretTimerRunning());
  EXPECT_EQ(m.pageColor(), 7);
  EXPECT_TRUE(m.pageTakesTouches()) << "the finger erases";
  EXPECT_FALSE(m.pageScrolls()) << "and the page stays still";

  (void)m.pressBar(Tool::kFourthTag);  // down
  EXPECT_FALSE(m.rubber());
  EXPECT_TRUE(m.regionShown());
  EXPECT_TRUE(m.caretTimerRunning());
  EXPECT_EQ(m.pageColor(), 4);

  // The colour button and the first button put it down as well.
  for (int tag : {Tool::kColorTag, Tool::kModeTag}) {
    SCOPED_TRACE(tag);
    (void)m.setState(ReviewModel::kPen);
    (void)m.pressBar(Tool::kFourthTag);
    // Without this the check after the press would also pass if the rubber had never been taken
    // up.
    ASSERT_TRUE(m.rubber());
    (void)m.pressBar(tag);
    EXPECT_FALSE(m.rubber());
    EXPECT_EQ(m.pageColor(), 4);
  }
}

TEST(ReviewModelTest, OnePanelAtATimeByStateAndAnyTouchSlidesItOut) {
  auto m = opened();
  // Open, a panel covers y 478 to 513 and ends where the lowest 55 points of the view begin.
  // Closed, it starts at 568, just below the view's edge.
  const Rect in(0, 568 - 55 - 35, 320, 35), out(0, 568, 320, 35);
  (void)m.pressBar(Tool::kPenTag);
  EXPECT_EQ(m.state(), ReviewModel::kPen) << "read: the pen's width chose the pen";
  EXPECT_EQ(m.openPanel(), Panel::Widths);
  EXPECT_FALSE(m.sliderShown()) << "the slider belongs to region handwriting";
  EXPECT_EQ(m.panelFrame(Panel::Widths), in);
  EXPECT_EQ(m.panelFrame(Panel::Colors), out);
  (void)m.pressBar(Tool::kColorTag);
  EXPECT_EQ(m.openPanel(), Panel::Colors) << "the width panel went out first";
  EXPECT_EQ(m.panelFrame(Panel::Widths), out);
  (void)m.pressBar(Tool::kColorTag);
  EXPECT_EQ(m.openPanel(), Panel::None) << "a second press slides it out";

  (void)m.pressBar(Tool::kModeTag);  // region
  (void)m.pressBar(Tool::kPenTag);
  EXPECT_EQ(m.openPanel(), Panel::Widths);
  EXPECT_TRUE(m.sliderShown());
  // One call closes both the panel and the slider, so a stroke on the page leaves neither of them
  // open.
  m.hideSetView();  // a stroke starts
  EXPECT_EQ(m.openPanel(), Panel::None);
  EXPECT_FALSE(m.sliderShown());

  (void)m.pressBar(Tool::kModeTag);  // text
  (void)m.pressBar(Tool::kPenTag);
  // The same button opens the widths in pen and region but the sizes in text, so the panel is
  // chosen by state and not by tag.
  EXPECT_EQ(m.openPanel(), Panel::Sizes);
  (void)m.pressBar(Tool::kUndoTag);
  EXPECT_EQ(m.openPanel(), Panel::None) << "undo closes it";
}

// Reading, each tool of the bar chooses to edit in the state last edited
// in and then acts there; undo and clear act on the marks and leave the
// state; with editing off the bar does nothing.
TEST(ReviewModelTest, AToolChosenWhileReadingChoosesToEdit) {
  // `lastEdit` is entered first and then left by the mode button, so each press starts from
  // reading with that state remembered. `state`, `panel` and `rubber` are what must hold after the
  // single press of `tag`.
  struct Case {
    const char* name;
    int lastEdit;  // the state edited in before reading
    int tag;
    int state;
    Panel panel;
    bool rubber;
  } cases[] = {
      {"Pens", ReviewModel::kPen, Tool::kModeTag, ReviewModel::kPen, Panel::None, false},
      {"Pen", ReviewModel::kPen, Tool::kPenTag, ReviewModel::kPen, Panel::Widths, false},
      {"Colour", ReviewModel::kPen, Tool::kColorTag, ReviewModel::kPen, Panel::Colors, false},
      {"Rubber", ReviewModel::kPen, Tool::kFourthTag, ReviewModel::kPen, Panel::None, true},
      {"Font size after text", ReviewModel::kText, Tool::kPenTag, ReviewModel::kText, Panel::Sizes, false},
      {"Regional", ReviewModel::kRegion, Tool::kModeTag, ReviewModel::kRegion, Panel::None, false},
      {"Undo", ReviewModel::kPen, Tool::kUndoTag, ReviewModel::kRead, Panel::None, false},
      {"Clear", ReviewModel::kPen, Tool::kClearAllTag, ReviewModel::kRead, Panel::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = opened();
    (void)m.setState(c.lastEdit);
    (void)m.pressModeButton();
    ASSERT_EQ(m.state(), ReviewModel::kRead);
    (void)m.pressBar(c.tag);
    EXPECT_EQ(m.state(), c.state);
    EXPECT_EQ(m.openPanel(), c.panel);
    EXPECT_EQ(m.rubber(), c.rubber);
  }
  auto locked = opened();
  (void)locked.setCanEdit(false);
  EXPECT_FALSE(locked.barEnabled());
  // The presses go straight to the model, past the disabled bar, so the model itself has to refuse
  // them and stay in reading with no panel open.
  for (int tag : {Tool::kModeTag, Tool::kPenTag, Tool::kColorTag, Tool::kFourthTag}) {
    (void)locked.pressBar(tag);
    EXPECT_EQ(locked.state(), ReviewModel::kRead) << tag;
    EXPECT_EQ(locked.openPanel(), Panel::None) << tag;
  }
  (void)locked.setCanEdit(true);
  EXPECT_TRUE(locked.barEnabled()) << "editing allowed again: the bar with it";
}

// A picked colour or width must reach page and pad together, so that a word looks the same where
// it is written and where it is set. The page's size and the size marked in the panel start apart,
// at 1 and 2, and agree after the first pick.
TEST(ReviewModelTest, PicksReachPageAndPadSizesThePageOnly) {
  auto m = opened();
  EXPECT_EQ(m.pageSize(), 1) << "the page keeps its own start";
  EXPECT_EQ(m.liteSize(), 2) << "the size panel marks Medium";
  m.pickColor(3);
  m.pickWidth(5);
  m.pickSize(3);
  EXPECT_EQ(m.pageColor(), 3);
  EXPECT_EQ(m.padColor(), 3);
  EXPECT_EQ(m.pageWidth(), 5);
  EXPECT_EQ(m.padWidth(), 5);
  EXPECT_EQ(m.pageSize(), 3);
  EXPECT_EQ(m.liteSize(), 3);
}

TEST(ReviewModelTest, TheModeButtonSnapsToAnEdgeOnlyMovingTowardsIt) {
  struct Case {
    const char* name;
    // Each entry is a step from the place reached so far, not from the start, and snapping is
    // decided after each one. In the first row x goes 5, 30, 9; 9 is within 10 and the step went
    // left, so it becomes 0. With -19 it ends at 11 and stays.
    std::vector<Point> translations;  // from its start at 5, 315
    Point place;
  };
  // Snaps: x to 0 at 10 or less moving left, to 272 at 262 or more moving
  // right; y to 44 at 54 or less moving up, to 410 at 400 or more moving
  // down.
  const Case cases[] = {
      {"left, near, moving left", {{25, 0}, {-21, 0}}, {0, 315}},
      {"left, not near enough", {{25, 0}, {-19, 0}}, {11, 315}},
      {"left, near, moving right", {{3, 0}}, {8, 315}},
      {"right, near, moving right", {{245, 0}, {15, 0}}, {272, 315}},
      {"right, snapped, moving left", {{260, 0}, {-5, 0}}, {267, 315}},
      {"top, near, moving up", {{0, -240}, {0, -27}}, {5, 44}},
      {"top, snapped, moving down", {{0, -262}, {0, 3}}, {5, 47}},
      {"bottom, near, moving down", {{0, 65}, {0, 21}}, {5, 410}},
      {"bottom, snapped, moving up", {{0, 90}, {0, -2}}, {5, 408}},
      {"diagonal: each axis by itself", {{-10, -10}}, {0, 305}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = opened();
    // The places in the table are worked out from this start, so another starting frame would make
    // every row meaningless.
    ASSERT_EQ(m.modeButtonFrame(), Rect(5, 315, 48, 48));
    // Direction matters because a snapped button must be able to leave its edge. On the right, 5 +
    // 260 = 265 snaps to 272; the next step of -5 gives 267, still beyond 262, but it moves left
    // and so is kept.
    for (Point t : c.translations) m.dragModeButton(t);
    EXPECT_EQ(m.modeButtonFrame().origin, c.place);
  }
}

TEST(ReviewModelTest, TheCatalogueOpensOnAPressOrWhenAskedAndItsButtonSnapsLikeTheModeButton) {
  auto m = opened();
  EXPECT_FALSE(m.catalogShown());
  EXPECT_EQ(m.catalogFrame(), Rect(0, 568, 320, 60)) << "waits below the screen";
  EXPECT_EQ(m.catalogButtonImage(), "icon_catalog_n.png");
  m.pressCatalog();
  EXPECT_EQ(m.catalogFrame(), Rect(0, 444, 320, 60)) << "above the bottom bar";
  EXPECT_EQ(m.catalogButtonImage(), "icon_catalog_h.png");
  // The return value says whether anything changed: asking for what is already so gives false, and
  // a real change gives true. The four calls try both answers in both directions.
  EXPECT_FALSE(m.setCatagorShow(true)) << "shown already: nothing";
  EXPECT_TRUE(m.setCatagorShow(false));
  EXPECT_FALSE(m.setCatagorShow(false));
  EXPECT_TRUE(m.setCatagorShow(true));
  EXPECT_TRUE(m.catalogShown());

  struct Case {
    const char* name;
    // Steps add up as for the mode button: 220 + 45 = 265 snaps to 272, while 220 + 40 = 260 falls
    // short of 262. This button starts at y 412, already past the bottom limit, so moving up by 2
    // must give 410 by plain addition.
    std::vector<Point> translations;  // from its start at 220, 412
    Point place;
  };
  const Case cases[] = {
      {"right, near, moving right", {{45, 0}}, {272, 412}},
      {"right, not near enough", {{40, 0}}, {260, 412}},
      {"left, near, moving left", {{-212, 0}}, {0, 412}},
      {"near the bottom but moving up: no snap", {{0, -2}}, {220, 410}},
      {"top, near, moving up", {{0, -360}}, {220, 44}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = opened();
    ASSERT_EQ(fresh.catalogButtonFrame(), Rect(220, 412, 48, 48));
    for (Point t : c.translations) fresh.dragCatalogButton(t);
    EXPECT_EQ(fresh.catalogButtonFrame().origin, c.place);
  }
}

// The strip reaches 10 points beyond each handle's centre. The left centre is held to 10 to 100
// and the right to 220 to 310, so the strip can't become narrower than 230 - 90 = 140. The caret
// is moved just when it would fall outside the strip.
TEST(ReviewModelTest, HandlesBoundTheStripAndTheCaretFollowsIt) {
  struct Case {
    const char* name;
    char what;  // L left handle, R right handle, S strip
    Point touch;
    // With the left handle at 60 and the right at 310, the strip starts at 50 and is 320 - 50 =
    // 270 wide.
    double left, right, stripX, stripWidth, caretX;
  };
  // Each case starts with the caret at x 150 on the first line.
  const Case cases[] = {
      {"left within", 'L', {60, 0}, 60, 310, 50, 270, 150},
      {"left below 10", 'L', {2, 0}, 10, 310, 0, 320, 150},
      {"left past 100", 'L', {180, 0}, 100, 310, 90, 230, 150},
      {"right within", 'R', {250, 0}, 10, 250, 0, 260, 150},
      {"right past W-10", 'R', {330, 0}, 10, 310, 0, 320, 150},
      {"right below W-100", 'R', {120, 0}, 10, 220, 0, 230, 150},
      {"strip touch left of it", 'S', {-30, 100}, 10, 310, 0, 320, 0},
      {"strip touch right of it", 'S', {400, 100}, 10, 310, 0, 320, 320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = opened();
    m.dragStrip(Point(150, 70));
    ASSERT_EQ(m.currentX(), 150);
    if (c.what == 'L') m.dragLeftHandle(c.touch.x);
    if (c.what == 'R') m.dragRightHandle(c.touch.x);
    if (c.what == 'S') m.dragStrip(c.touch);
    EXPECT_EQ(m.leftHandleCentre(), c.left);
    EXPECT_EQ(m.rightHandleCentre(), c.right);
    EXPECT_EQ(m.stripFrame().x(), c.stripX);
    EXPECT_EQ(m.stripFrame().width(), c.stripWidth);
    EXPECT_EQ(m.currentX(), c.caretX);
    EXPECT_EQ(m.caretFrame().midX(), c.caretX);
  }
  // A caret left of a handle moved in is pulled along.
  auto m = opened();
  m.dragStrip(Point(30, 70));
  m.dragLeftHandle(80);
  // The handle at 80 puts the strip's left end at 70, so the caret at 30 is brought to 70.
  EXPECT_EQ(m.currentX(), 70);
  m.dragStrip(Point(234, 70));
  m.dragRightHandle(225);
  EXPECT_EQ(m.rightHandleCentre(), 225);
  EXPECT_EQ(m.currentX(), 234) << "inside the strip (to 235): stays";
  m.dragRightHandle(150);  // least is W - 100 = 220
  EXPECT_EQ(m.currentX(), 230) << "right of the handle plus 10: moves there";
}

// A drag gives the strip's middle, and the top is then held between 44 and the pad's top less the
// strip's height. A touch at y 0 would put the top of a strip 50 high at -25, so it stops at 44;
// one at 900 stops at 313.
TEST(ReviewModelTest, TheStripStaysBetweenTheTitleBarAndThePad) {
  auto m = opened();
  m.dragStrip(Point(100, 0));
  EXPECT_EQ(m.stripFrame().y(), 44);
  EXPECT_EQ(m.currentY(), 44);
  m.dragStrip(Point(100, 900));
  EXPECT_EQ(m.stripFrame().maxY(), kPadTop);
  EXPECT_EQ(m.caretFrame().y(), kPadTop - 50);
  EXPECT_EQ(m.currentY(), kPadTop - 50);

  // A taller strip on the last line is pulled up off the pad.
  m.setStripHeight(100);
  // Growing downwards from 313 would reach 413, 50 points into the pad, so the top has to move up
  // to 263.
  EXPECT_EQ(m.stripFrame().height(), 100);
  EXPECT_EQ(m.stripFrame().maxY(), kPadTop);
  EXPECT_EQ(m.caretFrame().height(), 100);
  // High up it keeps its place.
  m.dragStrip(Point(100, 150));
  m.setStripHeight(30);
  // The height changes at the lower edge: the top was 150 - 50 = 100 and stays there when the
  // strip shrinks to 30.
  EXPECT_EQ(m.stripFrame().y(), 100);
  m.setStripHeight(250);
  EXPECT_EQ(m.stripFrame().height(), 100) << "the slider's range";
}

// The scale is the strip's height over 150, divided by the zoom. Page y is (box y - pen) × height
// / 150, plus the strip's top, less the 44 of the title bar, plus the offset, all over the zoom.
// In the first row that is 9 + 100 - 44 = 65; at zoom 2 with offset 200 it is 265 / 2.
TEST(ReviewModelTest, WordsAreSetInLinesUnderTheCaretAtAnyZoomAndOffset) {
  struct Case {
    const char* name;
    double stripHeight;
    double stripY;  // the strip's top before the word
    double caretX;
    Rect box;
    double pen;
    double zoom;
    Point offset;
    // expected
    bool placed, newLine, alert;
    Rect rect;
    double scale;
    // The caret moves on by the word's width plus the pen on both sides, at screen scale: (90 + 6)
    // / 3 = 32, and (87 + 6) × 2 / 3 = 62 for the strip of 100. Zoom does not enter, so at zoom 2
    // it still moves 32.
    double nextX, nextY;
  };
  const Case cases[] = {
      {"a third at 50", 50, 100, 30, {40, 30, 90, 60}, 3, 1, {}, true, false, false,
       {30, (30 - 3) / 3.0 + 100 - 44, 90, 60}, 1 / 3.0, 30 + 32, 100},
      {"scrolled down", 50, 100, 30, {40, 30, 90, 60}, 3, 1, {0, 200}, true, false, false,
       {30, 9 + 56 + 200, 90, 60}, 1 / 3.0, 62, 100},
      {"does not fit: next line", 50, 100, 300, {0, 0, 90, 60}, 3, 1, {}, true, true, false,
       {0, -1 + 150 - 44, 90, 60}, 1 / 3.0, 32, 150},
      {"next line would reach the pad: the last line", 50, kPadTop - 90, 300, {0, 0, 90, 60}, 3, 1, {}, true, true,
       false, {0, -1 + kPadTop - 50 - 44, 90, 60}, 1 / 3.0, 32, kPadTop - 50},
      {"past the last line: refused", 50, kPadTop - 80, 300, {0, 0, 90, 60}, 3, 1, {}, false, false, true, {}, 0,
       300, kPadTop - 80},
      {"zoom 2 and both offsets: still under the caret", 50, 100, 30, {40, 30, 90, 60}, 3, 2, {50, 200}, true, false,
       false, {(30 + 50) / 2.0, (9 + 56 + 200) / 2.0, 90, 60}, 1 / 6.0, 62, 100},
      {"strip of 100: two thirds", 100, 100, 30, {0, 0, 87, 60}, 3, 1, {}, true, false, false,
       {30, -2 + 56, 87, 60}, 2 / 3.0, 92, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = opened();
    // The height goes first because the drag below is given the strip's middle, which is half this
    // height under the wanted top.
    m.setStripHeight(c.stripHeight);
    m.dragStrip(Point(c.caretX, c.stripY + c.stripHeight / 2));
    ASSERT_EQ(m.currentY(), c.stripY);
    ASSERT_EQ(m.currentX(), c.caretX);
    const auto p = m.placeWord(c.box, c.pen, {c.zoom, c.offset});
    EXPECT_EQ(p.placed, c.placed);
    EXPECT_EQ(p.newLine, c.newLine);
    EXPECT_EQ(p.endAlert, c.alert);
    if (c.placed) {
      EXPECT_DOUBLE_EQ(p.rect.x(), c.rect.x());
      EXPECT_DOUBLE_EQ(p.rect.y(), c.rect.y());
      // The rectangle keeps the size of the box on the pad; shrinking is left to `scale`, so a
      // caller has to apply both.
      EXPECT_EQ(p.rect.size, c.rect.size);
      EXPECT_DOUBLE_EQ(p.scale, c.scale);
      // On screen the word's left edge is at the caret: page x times the
      // zoom less the offset.
      EXPECT_DOUBLE_EQ(p.rect.x() * c.zoom - c.offset.x, c.newLine ? 0 : c.caretX);
    }
    // Checked for refused words too: there the caret stays at 300 and the strip at 283, so a
    // refusal changes nothing on screen.
    EXPECT_DOUBLE_EQ(m.currentX(), c.nextX);
    EXPECT_DOUBLE_EQ(m.currentY(), c.nextY);
    EXPECT_DOUBLE_EQ(m.stripFrame().y(), c.nextY);
    EXPECT_DOUBLE_EQ(m.caretFrame().midX(), c.nextX);
  }
}

// The frame from before the keyboard is saved once, at the first appearance. The second height is
// taken from it, 548 - 250 = 298; taken from the frame already shortened to 332 it would give 82.
TEST(ReviewModelTest, TheKeyboardKeepsTheFirstFrameAndGivesItBackExactly) {
  auto m = opened();
  const Rect full(0, 20, 320, 548);
  EXPECT_FALSE(m.keyboardHides()) << "not up: nothing to restore";
  EXPECT_EQ(m.keyboardShows(full, 216), Rect(0, 20, 320, 332));
  // A second appearance (another height) measures from the saved frame.
  EXPECT_EQ(m.keyboardShows(Rect(0, 20, 320, 332), 250), Rect(0, 20, 320, 298));
  EXPECT_EQ(m.keyboardHides(), full);
  EXPECT_FALSE(m.keyboardVisible());
  // Giving the frame back also forgets it, so a second hide has nothing to restore and can't undo
  // a later change of frame.
  EXPECT_FALSE(m.keyboardHides());
}

// Entering the region shows the caret at once, and each blink turns it over. Leaving must hide it
// as well as stop the timer, or a caret caught in its visible half would stay on the page.
TEST(ReviewModelTest, TheCaretBlinksOnlyWhileTheRegionShows) {
  auto m = opened();
  EXPECT_FALSE(m.caretTimerRunning());
  (void)m.setState(ReviewModel::kRegion);
  EXPECT_TRUE(m.caretVisible());
  m.blinkCaret();
  EXPECT_FALSE(m.caretVisible());
  m.blinkCaret();
  EXPECT_TRUE(m.caretVisible());
  (void)m.setState(ReviewModel::kPen);
  EXPECT_FALSE(m.caretTimerRunning());
  EXPECT_FALSE(m.caretVisible());
}

}  // namespace
}  // namespace nimbra::test
