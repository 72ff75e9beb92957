// The palette as a person sees it on a 320 × 568 window: the whiteboard
// with the colour picker up, nine words in two rows, and the alert when
// the rows are full. Each is kept as a PNG.
#include <gtest/gtest.h>

#include "tests/handwriting_palette/PaletteFixture.h"

namespace nimbra::test {
namespace {

using platform::Point;
using services::PaletteOpener;

// Drives a palette through the fixture's presses and strokes, then judges the drawn window by a
// few sampled pixels. Each test opens a palette, draws on it, moves the clock where written words
// have to be taken in, and hands the window to keep(). Positions are given in window points and
// turned into pixels by at(), so both helpers have to work at the same scale of 2. The whiteboard
// starts 64 points down the window, which is why offsets into it are written as 64 plus something.
class PaletteLooksTest : public PaletteFixture {
 protected:
  // Renders twice, once into the PNG file and once into the image the caller samples. A failed
  // write is reported but does not stop the test.
  platform::Image::Ptr keep(const std::string& name) {
    EXPECT_TRUE(platform::render(*window, renderPath(name), 2));
    return platform::renderToImage(*window, 2);
  }
  static platform::RGBA8 at(const platform::Image::Ptr& image, double x, double y) {
    return image->pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
  }
};

// The tolerance holds for each channel on its own, so smoothed edges and small rendering
// differences pass.
bool near(platform::RGBA8 p, int r, int g, int b, int tol = 20) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

TEST_F(PaletteLooksTest, TheWhiteboardWithTheColourPickerUp) {
  auto palette = open(opener(PaletteOpener::MainScreen), true);
  press(palette->bottomView(), DYPaletteToolView::kPenTag);
  pass();
  press(palette->widthView(), 204);
  stroke(palette->paletteView(), Point(40, 80), Point(280, 120));
  press(palette->bottomView(), DYPaletteToolView::kColorTag);
  pass();
  press(palette->colorView(), 105);
  stroke(palette->paletteView(), Point(60, 200), Point(260, 160));
  press(palette->bottomView(), DYPaletteToolView::kColorTag);
  pass();
  auto image = keep("palette-whiteboard-colours");
  EXPECT_TRUE(near(at(image, 160, 10), 1, 122, 253)) << "the status strip";
  // This is the first stroke, from (40, 80) to (280, 120): at x 60 it has gone 20 of 240 across,
  // so it lies at 80 + 40 * 20 / 240, about 83.
  EXPECT_TRUE(near(at(image, 60, 64 + 83), 255, 0, 0)) << "the red stroke";
  EXPECT_TRUE(near(at(image, 240, 495), 0, 97, 168)) << "the blue square, above the bottom bar";
  EXPECT_TRUE(near(at(image, 300, 300), 255, 255, 255)) << "the whiteboard";
}

TEST_F(PaletteLooksTest, NineWordsInTwoRows) {
  auto palette = open(opener(PaletteOpener::Page));
  for (int i = 0; i < 9; ++i) {
    palette->model()->pickColor(1 + i % 6);
    palette->liteView()->LColor = palette->model()->liteColor();
    palette->liteView()->LWidth = 6;
    // A different stroke for each word.
    stroke(palette->liteView(), Point(60 + i * 10, 60), Point(260 - i * 10, 300));
    stroke(palette->liteView(), Point(80, 180), Point(240, 180 + i * 10));
    // The pause ends the word: both strokes of this pass become one word, so nine passes give
    // nine.
    platform::Clock::advance(1.05);
  }
  ASSERT_EQ(palette->model()->words().size(), 9u);
  // The tag reads as row times ten plus column, with seven words to a row: the ninth is row 2,
  // column 2.
  EXPECT_EQ(palette->model()->words().back().tag, 22);
  auto image = keep("palette-nine-words");
  EXPECT_TRUE(near(at(image, 300, 64 + 50), 225, 225, 225, 12)) << "the first row's line";
  bool inked = false;
  for (int x = 6; x < 50; ++x)
    for (int y = 64 + 50; y < 64 + 94; ++y) inked = inked || at(image, x, y).b < 200;
  EXPECT_TRUE(inked) << "a word in the second row's first cell";
}

TEST_F(PaletteLooksTest, TheAlertWhenTheRowsAreFull) {
  auto palette = open(opener(PaletteOpener::Page));
  // Nine presses go from row 1 to row 10, where seven words end at tag 107.
  for (int row = 0; row < 9; ++row) press(palette->bottomView(), DYPaletteToolView::kFourthTag);
  for (int i = 0; i < 7; ++i) {
    stroke(palette->liteView(), Point(80, 80), Point(220, 220));
    platform::Clock::advance(1.05);
  }
  ASSERT_EQ(palette->model()->words().back().tag, 107);
  // The eighth word finds no cell left, and the alert comes once the pause has ended it.
  stroke(palette->liteView(), Point(80, 80), Point(220, 220));
  platform::Clock::advance(1.05);
  ASSERT_TRUE(platform::AlertView::topAlert());
  pass();
  (void)keep("palette-rows-full-alert");
}

}  // namespace
}  // namespace nimbra::test
