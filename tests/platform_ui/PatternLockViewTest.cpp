// The pattern grid driven by a finger: what it reports for strokes, taps and
// strokes too short to count, and that it is clear again afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/PatternLockView.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

class Reports : public PatternLockViewDelegate {
 public:
  void lockScreenDidFinishPattern(PatternLockView& grid, int64_t pattern) override {
    patterns.push_back(pattern);
    for (int n = 1; n <= 9; ++n) markedAtReport += grid.cell(n)->isMarked();
  }
  std::vector<int64_t> patterns;
  int markedAtReport = 0;
};

class PatternLockViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = Window::make();
    window->makeKeyAndVisible();
    // The grid as the lock screen places it: a square as wide as the screen.
    grid = std::make_shared<PatternLockView>(Rect(0, 150, 320, 320));
    window->addSubview(grid);
    reports = std::make_shared<Reports>();
    grid->setDelegate(reports);
  }

  Point at(int cell) const { return TouchDriver::centerOf(grid->cell(cell)); }
  std::vector<Point> through(const std::vector<int>& cells) const {
    std::vector<Point> path;
    for (int c : cells) path.push_back(at(c));
    return path;
  }
  int marked() const {
    int n = 0;
    for (int c = 1; c <= 9; ++c) n += grid->cell(c)->isMarked();
    return n;
  }

  Window::Ptr window;
  std::shared_ptr<PatternLockView> grid;
  std::shared_ptr<Reports> reports;
  TouchDriver driver;
};

TEST_F(PatternLockViewTest, StrokesReportTheCellsTheyCrossInOrder) {
  struct Case {
    std::vector<int> corners;  // the stroke turns at these cells' centres
    int64_t expected;
  };
  const Case cases[] = {
      {{1, 3}, 123},            // passes over 2 on the way
      {{1, 9}, 159},            // the diagonal passes over 5
      {{7, 3}, 753},
      {{1, 3, 7, 9}, 1235789},  // a Z from the top left
      {{1, 3, 4}, 1234},        // the leg from 3 to 4 crosses no cell
      {{1, 2, 1, 3}, 123},      // cells already joined are not joined again
      {{4, 6}, 456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.corners));
    reports->patterns.clear();
    driver.drag(through(c.corners));
    ASSERT_EQ(reports->patterns.size(), 1u);
    EXPECT_EQ(reports->patterns[0], c.expected);
    EXPECT_EQ(marked(), 0) << "the grid clears itself after a report";
  }
  EXPECT_EQ(reports->markedAtReport, 0) << "the delegate sees a clear grid";
}

TEST_F(PatternLockViewTest, AFastStrokeStillJoinsTheCellsBetweenItsSamples) {
  // One move from the top left cell to the bottom right one: the finger was
  // never seen over 5, but it passed there.
  driver.drag(at(1), at(9), 0.1, 1);
  ASSERT_EQ(reports->patterns.size(), 1u);
  EXPECT_EQ(reports->patterns[0], 159);
}

TEST_F(PatternLockViewTest, AStrokeBeginningBesideTheCellsJoinsFromTheFirstCellReached) {
  Point outside(at(1).x, (at(1).y + at(4).y) / 2);  // between 1 and 4, in no cell
  driver.drag({outside, at(5), at(6)});
  ASSERT_EQ(reports->patterns.size(), 1u);
  EXPECT_EQ(reports->patterns[0], 56);
}

TEST_F(PatternLockViewTest, StrokesJoiningFewerThanTwoCellsAreDropped) {
  Point c5 = at(5);
  // Down on 5, out into the gap between the rows and lifted there.
  driver.drag(c5, Point(c5.x, c5.y + 50));
  // Across the whole grid along the gap between the first two rows.
  double gap = (at(1).y + at(4).y) / 2;
  driver.drag(Point(5, gap), Point(315, gap));
  Clock::advance(1.0);
  EXPECT_TRUE(reports->patterns.empty());
  EXPECT_EQ(marked(), 0);
}

TEST_F(PatternLockViewTest, ATapOnOneCellReportsItAfterAPause) {
  driver.tap(grid->cell(5));
  EXPECT_TRUE(reports->patterns.empty());
  EXPECT_TRUE(grid->cell(5)->isMarked()) << "the tapped cell shows until its report";
  Clock::advance(PatternLockView::kTapReportDelay - 0.01);
  EXPECT_TRUE(reports->patterns.empty());
  Clock::advance(0.02);
  ASSERT_EQ(reports->patterns.size(), 1u);
  EXPECT_EQ(reports->patterns[0], 5);
  EXPECT_EQ(marked(), 0);
}

TEST_F(PatternLockViewTest, ANewTouchDropsAPendingTapReport) {
  driver.tap(grid->cell(5));
  driver.drag(at(1), at(3));
  Clock::advance(1.0);
  EXPECT_EQ(reports->patterns, std::vector<int64_t>{123});
}

TEST_F(PatternLockViewTest, AGridGoneBeforeItsTapReportReportsNothing) {
  driver.tap(grid->cell(5));
  grid->removeFromSuperview();
  grid.reset();
  Clock::advance(1.0);
  EXPECT_TRUE(reports->patterns.empty());
}

TEST(PatternLockCell, CellsAreNumberedRowByRowFromTheTopLeft) {
  PatternLockView grid(Rect(0, 0, 300, 300));
  // Columns of 100 points; a cell sits in the middle of its square.
  EXPECT_EQ(grid.cell(1)->center(), Point(50, 50));
  EXPECT_EQ(grid.cell(3)->center(), Point(250, 50));
  EXPECT_EQ(grid.cell(4)->center(), Point(50, 150));
  EXPECT_EQ(grid.cell(9)->center(), Point(250, 250));
  EXPECT_EQ(grid.cell(0), nullptr);
  EXPECT_EQ(grid.cell(10), nullptr);
  EXPECT_EQ(PatternLockView::patternNumber({1, 5, 9}), 159);
  EXPECT_EQ(PatternLockView::patternNumber({9, 8, 7, 6, 5, 4, 3, 2, 1}), 987654321);
}

}  // namespace
