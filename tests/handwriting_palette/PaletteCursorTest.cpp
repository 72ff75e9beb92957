// Where the palette's next word goes: the cursor over the ruled rows moved
// by words, Wrap, Revoke and Clear, and where a reopened palette goes on;
// the rubber and the pickers; how many rows a screen has and what a word
// past the last cell brings.
#include <gtest/gtest.h>

#include "handwriting/PaletteModel.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"
#include "tests/handwriting_palette/PaletteFixture.h"

namespace nimbra::test {
namespace {

using handwriting::PaletteModel;
using platform::Value;

platform::Image::Ptr ink() { return platform::Image::withColor(platform::Color::black(), platform::Size(4, 4)); }

// Runs `script` on `model`: w a word, W Wrap, R Revoke, C Clear.
void run(PaletteModel& model, const std::string& script) {
  for (char op : script) {
    switch (op) {
      case 'w': (void)model.addWord(ink()); break;
      case 'W': model.wrap(); break;
      case 'R': model.revoke(); break;
      case 'C': model.clearWords(); break;
      default: FAIL() << op;
    }
  }
}

struct CursorCase {
  const char* what;
  int lastRow;
  std::string script;
  int row, column;
  int lastTag;  // of the newest word; 0: none
};

TEST(PaletteCursorTest, WordsWrapRevokeAndClearMoveTheCursor) {
  auto repeat = [](char op, int n) { return std::string(n, op); };
  const CursorCase cases[] = {
      {"the first word", 7, "w", 0, 1, 11},
      {"a row's end", 7, repeat('w', 7), 1, 0, 17},
      {"the eighth word wraps", 7, repeat('w', 8), 1, 1, 21},
      {"Wrap starts the next row", 7, "wWw", 1, 1, 21},
      {"the last row's first cell, tall screen", 9, repeat('W', 9) + "w", 9, 1, 101},
      {"the last cell of a tall screen", 9, repeat('W', 9) + repeat('w', 7), 10, 0, 107},
      {"Wrap on the last row does nothing", 7, repeat('W', 7) + "ww" + "W", 7, 2, 82},
      {"Revoke gives its cell back", 7, "wwwR", 0, 2, 12},
      {"Revoke across a row", 7, repeat('w', 8) + "R", 1, 0, 17},
      {"Revoke with no words: the first cell", 7, "R", 0, 0, 0},
      {"also after a Wrap", 7, "WWR", 0, 0, 0},
      {"Clear with no words after a Wrap", 7, "WC", 0, 0, 0},
      {"Clear", 7, "wwWwC", 0, 0, 0},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.what);
    PaletteModel model(c.lastRow);
    model.start();
    run(model, c.script);
    EXPECT_EQ(model.currentRow(), c.row);
    EXPECT_EQ(model.currentColumn(), c.column);
    if (c.lastTag == 0) {
      EXPECT_TRUE(model.words().empty());
    } else {
      ASSERT_FALSE(model.words().empty());
      const auto& word = model.words().back();
      EXPECT_EQ(word.tag, c.lastTag);
      EXPECT_EQ(word.frame, PaletteModel::cellFrame(PaletteModel::rowOf(c.lastTag), PaletteModel::columnOf(c.lastTag)));
      EXPECT_FALSE(word.png.empty()) << "the picture the hand-over carries";
    }
  }
}

TEST(PaletteCursorTest, AWordPastTheLastCellIsDropped) {
  PaletteModel model(7);
  model.start();
  run(model, std::string(56, 'w'));
  EXPECT_EQ(model.words().back().tag, 87);
  EXPECT_FALSE(model.addWord(ink()));
  EXPECT_EQ(model.words().size(), 56u);
}

// What a palette that hands its state back gives the next one.
Value handedWords(std::initializer_list<int> tags, const std::string& png) {
  Value words = Value::array();
  for (int tag : tags)
    words.push_back(Value{{"tag", tag},
                          {"frame", Value::array({0, 0, 44, 44})},
                          {"image", Value::binary(std::vector<std::uint8_t>(png.begin(), png.end()))}});
  return words;
}

TEST(PaletteCursorTest, AReopenedPaletteGoesOnInTheCellAfterTheLastWord) {
  const std::string png = ink()->pngData();
  PaletteModel model(7);
  model.setSetDic(Value{{"color", 4}, {"width", 2}, {"row", 5}, {"column", 5}});
  model.setWordImgArray(handedWords({11, 12, 13}, png));
  model.start();
  EXPECT_EQ(model.currentRow(), 0);
  EXPECT_EQ(model.currentColumn(), 3) << "whatever row and column said";
  EXPECT_EQ(model.liteColor(), 4);
  EXPECT_EQ(model.liteWidth(), 2);
  EXPECT_EQ(model.words()[1].frame, PaletteModel::cellFrame(0, 1)) << "the cell of the tag";

  // A row's last word: the next row.
  PaletteModel atEnd(7);
  atEnd.setWordImgArray(handedWords({17}, png));
  atEnd.start();
  EXPECT_EQ(atEnd.currentRow(), 1);
  EXPECT_EQ(atEnd.currentColumn(), 0);

  // Without words the settings' cursor holds.
  PaletteModel noWords(7);
  noWords.setSetDic(Value{{"color", 2}, {"width", 6}, {"row", 3}, {"column", 4}});
  noWords.start();
  EXPECT_EQ(noWords.currentRow(), 3);
  EXPECT_EQ(noWords.currentColumn(), 4);
}

// The last row is a row like any other: its words survive the hand-over
// to the next opening, on either screen, half written or full.
TEST(PaletteCursorTest, TheLastRowKeepsItsWordsWhenThePadIsReopened) {
  struct Case {
    const char* what;
    int lastRow;
    int wordsInLastRow;
    int row, column;  // the cursor of the reopened pad
  };
  const Case cases[] = {
      {"short screen, three words in row 7", 7, 3, 7, 3},
      {"short screen, row 7 full", 7, 7, 8, 0},
      {"tall screen, one word in row 9", 9, 1, 9, 1},
      {"tall screen, row 9 full", 9, 7, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto panel = std::make_shared<RecordingOpener>(services::PaletteOpener::ApprovalPanel);
    PaletteModel first(c.lastRow);
    first.delegate = panel;
    first.start();
    run(first, "w" + std::string(c.lastRow, 'W') + std::string(c.wordsInLastRow, 'w'));
    ASSERT_EQ(first.words().size(), 1u + c.wordsInLastRow);
    ASSERT_EQ(PaletteModel::rowOf(first.words().back().tag), c.lastRow);
    (void)first.handOver(handwriting::StrokeData{}, true);
    ASSERT_EQ(panel->states.size(), 1u);

    PaletteModel reopened(c.lastRow);
    reopened.setSetDic(panel->states[0]["setDic"]);
    reopened.setWordImgArray(panel->states[0]["wordImgArray"]);
    reopened.start();
    std::vector<int> before, after;
    for (const auto& w : first.words()) before.push_back(w.tag);
    for (const auto& w : reopened.words()) after.push_back(w.tag);
    EXPECT_EQ(after, before) << "every word back in its cell, the last row's too";
    EXPECT_EQ(reopened.currentRow(), c.row);
    EXPECT_EQ(reopened.currentColumn(), c.column);
    EXPECT_EQ(reopened.addWord(ink()).has_value(), c.wordsInLastRow < 7) << "a full last row takes no more";
  }
}

TEST(PaletteCursorTest, AHandOverOfTheWrongShapeStartsEmpty) {
  const std::string png = ink()->pngData();
  PaletteModel model(7);
  Value words = handedWords({11, 12, 95, 18, 13}, png);  // 95: no such row; 18: no such column
  words.push_back(Value{{"tag", 14}, {"image", Value::binary({1, 2, 3})}});  // no picture
  words.push_back(Value{{"tag", "15"}, {"image", words[0]["image"]}});      // tag as text
  words.push_back("word");
  model.setWordImgArray(words);
  model.setSetDic(Value::array({1, 2}));
  model.setPaletteDic(Value{{"LITE_DATA_PATHS", "x"}});
  model.start();
  std::vector<int> tags;
  for (const auto& w : model.words()) tags.push_back(w.tag);
  EXPECT_EQ(tags, (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(model.liteColor(), 1);
  EXPECT_EQ(model.liteWidth(), 3);
  EXPECT_TRUE(model.keptDrawing().empty());

  PaletteModel clamped(7);
  clamped.setSetDic(Value{{"color", 7}, {"width", 0}, {"row", -3}, {"column", 12}});
  clamped.start();
  EXPECT_EQ(clamped.liteColor(), 6) << "the rubber is no pen colour";
  EXPECT_EQ(clamped.liteWidth(), 1);
  EXPECT_EQ(clamped.currentRow(), 0);
  EXPECT_EQ(clamped.currentColumn(), 6);

  // Only point lists are a whiteboard's drawing.
  PaletteModel drawing(7);
  drawing.setPaletteDic(Value::parse(R"({"LITE_DATA_PATHS": [[[1, 1], [2, 2]],
      {"LITE_TYPE": "LITE_TYPE_LINE", "LITE_PATH": [[0, 0], [1, 1]]}],
      "LITE_DATA_COLORS": [3, 3], "LITE_DATA_SIZES": [2, 2]})"));
  EXPECT_EQ(drawing.keptDrawing().size(), 1u);
}

TEST(PaletteCursorTest, TheRubberKeepsErasingWhileAColourIsPicked) {
  PaletteModel model(7);
  model.setSetDic(Value{{"color", 2}});
  model.start();
  EXPECT_EQ(model.whiteboardColor(), 2);
  model.setRubber(true);
  EXPECT_EQ(model.whiteboardColor(), 7);
  model.pickColor(5);
  EXPECT_EQ(model.whiteboardColor(), 7) << "still erasing";
  EXPECT_EQ(model.liteColor(), 5) << "the pad writes in it at once";
  model.setRubber(false);
  EXPECT_EQ(model.whiteboardColor(), 5) << "then drawing in the picked colour";

  model.togglePicker(PaletteModel::Picker::Colors);
  EXPECT_EQ(model.openPicker(), PaletteModel::Picker::Colors);
  model.togglePicker(PaletteModel::Picker::Widths);
  EXPECT_EQ(model.openPicker(), PaletteModel::Picker::Widths) << "at most one open";
  model.togglePicker(PaletteModel::Picker::Widths);
  EXPECT_EQ(model.openPicker(), PaletteModel::Picker::None);
}

TEST(PaletteCursorTest, TheScreenDecidesTheRows) {
  EXPECT_EQ(PaletteModel::lastRowFor(platform::Size(640, 1136)), 9);
  EXPECT_EQ(PaletteModel::lastRowFor(platform::Size(640, 960)), 7);
  EXPECT_EQ(PaletteModel::lastRowFor(platform::Size(750, 1334)), 7);
}

// ---------------------------------------------------------------------------
// On the screen

class PaletteScreenTest : public PaletteFixture {};

TEST_F(PaletteScreenTest, TenRowsOnATallScreenEightElseAndAnAlertPastTheLastCell) {
  auto palette = open(opener(services::PaletteOpener::Page));
  EXPECT_EQ(palette->model()->rowCount(), 10);
  EXPECT_EQ(palette->liteBgView()->mark(), handwriting::DYDrawView::kTallRows);
  host->dismissViewController(false);

  platform::Screen::setSize(320, 480);
  window->setFrame(platform::Screen::bounds());
  auto shorter = open(opener(services::PaletteOpener::Page));
  EXPECT_EQ(shorter->model()->rowCount(), 8);
  EXPECT_EQ(shorter->liteBgView()->mark(), handwriting::DYDrawView::kRows);

  // The last cell taken, one more word brings the alert and is dropped.
  for (int row = 0; row < 7; ++row) press(shorter->bottomView(), DYPaletteToolView::kFourthTag);
  for (int i = 0; i < 7; ++i) (void)shorter->model()->addWord(platform::Image::withColor(platform::Color::black()));
  ASSERT_EQ(shorter->model()->words().back().tag, 87);
  EXPECT_FALSE(platform::AlertView::topAlert());
  writeWord(*shorter);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr("The input position has reached the end"));
  EXPECT_EQ(alert->buttonTitleAtIndex(0), tr("OK"));
  EXPECT_EQ(shorter->model()->words().size(), 7u);
  EXPECT_TRUE(shorter->liteView()->getData().empty()) << "the pad is clear for the next try";
}

TEST_F(PaletteScreenTest, TheBarsRestyleForEachModeAndThePickersSlideIn) {
  auto palette = open(opener(services::PaletteOpener::MainScreen), true);
  auto bar = palette->bottomView();
  EXPECT_EQ(palette->topView()->titleLable->text(), tr("Whiteboard"));
  EXPECT_EQ(bar->firstBtn->titleForState(platform::ControlState::Normal), tr("Whiteboard"));
  EXPECT_EQ(bar->fourthBtn->titleForState(platform::ControlState::Normal), tr("Rubber"));
  EXPECT_FALSE(palette->paletteView()->isHidden());
  EXPECT_TRUE(palette->liteView()->isHidden());

  // The rubber on: the fourth button selected, the whiteboard erasing.
  press(bar, DYPaletteToolView::kFourthTag);
  EXPECT_TRUE(bar->fourthBtn->isSelected());
  EXPECT_EQ(palette->paletteView()->LColor, 7);
  // Colour while the rubber is on: the rubber goes off first.
  press(bar, DYPaletteToolView::kColorTag);
  pass();
  EXPECT_FALSE(bar->fourthBtn->isSelected());
  EXPECT_EQ(palette->paletteView()->LColor, 1);
  EXPECT_EQ(palette->colorView()->frame(), platform::Rect(0, 568 - 55 - 35, 320, 35)) << "above the bottom bar";
  // Pen while the colour picker is open: that one goes, the pens come.
  press(bar, DYPaletteToolView::kPenTag);
  pass();
  EXPECT_EQ(palette->colorView()->frame().minY(), 568);
  EXPECT_EQ(palette->widthView()->frame().minY(), 568 - 55 - 35);
  press(palette->widthView(), 205);
  EXPECT_EQ(palette->paletteView()->LWidth, 5);
  EXPECT_EQ(palette->liteView()->LWidth, 5);
  EXPECT_TRUE(std::dynamic_pointer_cast<platform::Button>(palette->widthView()->subviews()[5])->isSelected());
  // A touch on the whiteboard slides the open picker out.
  stroke(palette->paletteView(), platform::Point(20, 20), platform::Point(40, 40));
  pass();
  EXPECT_EQ(palette->widthView()->frame().minY(), 568);

  // Rubber on, a colour picked: still erasing until the rubber goes off.
  press(bar, DYPaletteToolView::kFourthTag);
  auto green = std::dynamic_pointer_cast<platform::Button>(palette->colorView()->viewWithTag(104));
  palette->colorBtnClick(*green);
  EXPECT_EQ(palette->paletteView()->LColor, 7);
  EXPECT_EQ(palette->liteView()->LColor, 4);

  // To the rows: the handwriting look, the rubber's button the wrap's.
  press(bar, DYPaletteToolView::kModeTag);
  EXPECT_EQ(palette->topView()->titleLable->text(), tr("Handwriting"));
  EXPECT_EQ(bar->fourthBtn->titleForState(platform::ControlState::Normal), tr("Wrap"));
  EXPECT_FALSE(bar->fourthBtn->isSelected());
  EXPECT_FALSE(palette->liteView()->isHidden());
  // And back: the rubber still on shows as selected.
  press(bar, DYPaletteToolView::kModeTag);
  EXPECT_TRUE(bar->fourthBtn->isSelected());
  press(bar, DYPaletteToolView::kFourthTag);
  EXPECT_EQ(palette->paletteView()->LColor, 4) << "the colour picked while erasing";
}

}  // namespace
}  // namespace nimbra::test
