// The review as the user sees it, each kept as a PNG: a zoomed picture
// being read, pen marks in three colours, a text being typed, region
// handwriting with its pad, strip, handles, caret and two words, and the
// size panel open. The pixels checked are the ones each screen is about.
#include <gtest/gtest.h>

#include "platform/ui/Keyboard.h"
#include "tests/handwriting/ReviewFixture.h"

namespace nimbra::test {
namespace {

using platform::Point;
using platform::Rect;
using Tool = DYPaletteToolView;

class ReviewLooksTest : public ReviewFixture {
 protected:
  platform::Image::Ptr shot(const std::string& name) {
    (void)platform::render(*window, renderPath(name), 2);
    return platform::renderToImage(*window, 2.0);
  }
  static platform::RGBA8 at(const platform::Image::Ptr& p, double x, double y) {
    return p->pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
  }
};

TEST_F(ReviewLooksTest, AZoomedPictureBeingRead) {
  review->reviewSV()->pinch(0.8);
  driver.wait(0.4);
  auto p = shot("review-read-zoomed");
  EXPECT_TRUE(near(at(p, 250, 24), 1, 122, 253, 10)) << "the host's title bar";
  EXPECT_TRUE(near(at(p, 200, 44 + 20), 40, 90, 160, 12)) << "the heading, at 0.8";
  EXPECT_TRUE(near(at(p, 40 * 0.8 + 10, 44 + 140 * 0.8 + 10), 230, 160, 60, 12)) << "the orange box, at 0.8";
  EXPECT_TRUE(near(at(p, 13, 339), 120, 120, 120, 30)) << "the mode button shows reading";
}

TEST_F(ReviewLooksTest, PenMarksInThreeColours) {
  pressMode();
  int y = 150;
  for (int colour : {101, 103, 105}) {
    press(Tool::kColorTag);
    settle();
    driver.tap(review->colorView()->viewWithTag(colour));
    press(Tool::kColorTag);
    settle();
    stroke(Point(30, y), Point(290, y + 30));
    y += 60;
  }
  auto p = shot("review-pen-three-colours");
  const auto data = review->page()->getData();
  ASSERT_EQ(data.size(), 3u);
  // Each line in its own colour of the table: red, yellow, blue (the
  // middle of each line, x 160, lies 15 points below its start's height).
  struct Line {
    const char* colour;
    int index;
    double y;
    int r, g, b;
  };
  const Line lines[] = {{"red", 1, 165, 255, 0, 0}, {"yellow", 3, 225, 255, 255, 0}, {"blue", 5, 285, 0, 97, 168}};
  for (size_t i = 0; i < 3; ++i) {
    const Line& line = lines[i];
    EXPECT_EQ(data.entries[i].color, line.index) << line.colour << " stored";
    const auto drawn = at(p, 160, line.y);
    EXPECT_TRUE(near(drawn, line.r, line.g, line.b, 20))
        << line.colour << " drawn: " << int(drawn.r) << "," << int(drawn.g) << "," << int(drawn.b);
  }
}

TEST_F(ReviewLooksTest, ATextBeingTyped) {
  review->setRPState(3);
  driver.tapAt(Point(40, 180));
  ASSERT_TRUE(driver.typeText("Agreed, 同意"));
  auto p = shot("review-text-typing");
  EXPECT_FALSE(review->page()->textField()->isHidden());
  EXPECT_EQ(review->frame().height(), 568 - platform::Keyboard::kHeight) << "shortened for the keyboard";
}

TEST_F(ReviewLooksTest, RegionHandwritingWithTwoWords) {
  review->setRPState(4);
  driver.drag(Point(160, 70), Point(40, 160), 0.3, 10);  // the strip and caret
  for (int i = 0; i < 2; ++i) {
    driver.drag(std::vector<Point>{Point(40, 400), Point(70, 480), Point(100, 400)}, 0.3, 6);
    driver.drag(Point(30, 440), Point(110, 440), 0.2, 6);
    driver.wait(1.1);
  }
  ASSERT_EQ(review->page()->pathModArray().size(), 2u);
  // Keep the caret on for the picture.
  if (review->focusLine()->isHidden()) driver.wait(0.5);
  auto p = shot("review-region-two-words");
  EXPECT_TRUE(near(at(p, 160, 440), 135 * 0.5 + 255 * 0.5, 206 * 0.5 + 255 * 0.5, 250 * 0.5 + 255 * 0.5, 30))
      << "the pad's light blue";
  EXPECT_TRUE(near(at(p, review->model().caretFrame().midX(), review->model().caretFrame().midY()), 255, 0, 0, 20))
      << "the caret";
}

TEST_F(ReviewLooksTest, TheSizePanelOpen) {
  review->setRPState(3);
  press(Tool::kPenTag);
  settle();
  auto p = shot("review-size-panel");
  EXPECT_EQ(review->sizeView()->frame().y(), 568 - 90);
  EXPECT_EQ(review->sizeView()->viewWithTag(402)->layer().borderWidth, 1) << "Medium is marked";
}

}  // namespace
}  // namespace nimbra::test
