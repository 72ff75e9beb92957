// The guide view's marks, read from its pixels: the ruled rows of the
// palette's writing area (8 lines, or 10 on the taller screen), the
// review's red bars and frame, and nothing for a mark it does not know.
#include <gtest/gtest.h>

#include "handwriting/DYDrawView.h"
#include "tests/handwriting/LayerFixture.h"

namespace nimbra::test {
namespace {

using handwriting::DYDrawView;
using platform::Rect;

// The y (in points) of every run of grey rows crossing column `x` (points)
// of a picture at two pixels a point.
std::vector<int> ruledLinesAt(const platform::Image& image, int x) {
  std::vector<int> lines;
  bool inLine = false;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    const auto p = image.pixel(x * 2, y);
    const bool grey = p.a > 100 && near(p, 225, 225, 225, 12);
    if (grey && !inLine) lines.push_back((y + 1) / 2);
    inLine = grey;
  }
  return lines;
}

TEST(GuideViewTest, RuledRowsAreEightOrTenLinesFortyFourPointsApart) {
  struct Case {
    int mark;
    size_t lines;
  };
  for (const Case& c : {Case{3, 8}, Case{4, 10}}) {
    SCOPED_TRACE(c.mark);
    auto rows = DYDrawView::initWithFrame(Rect(0, 0, 320, 449), c.mark);
    rows->setBackgroundColor(platform::Color::white());
    auto image = platform::renderToImage(*rows, 2.0);
    const auto lines = ruledLinesAt(*image, 160);
    ASSERT_EQ(lines.size(), c.lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NEAR(lines[i], 50 + 44 * static_cast<int>(i), 1) << i;
    EXPECT_TRUE(ruledLinesAt(*image, 3).empty()) << "the rows start 6 points in";
    EXPECT_EQ(ruledLinesAt(*image, 319).size(), c.lines) << "and run to 320";
    (void)platform::render(*rows, renderPath("guide-rows-mark-" + std::to_string(c.mark)), 2);
  }
}

TEST(GuideViewTest, TheReviewsBarsAndFrameAreRed) {
  const Rect frame(0, 0, 200, 100);
  auto bar = DYDrawView::initWithFrame(frame, DYDrawView::kTopBar);
  auto left = DYDrawView::initWithFrame(frame, DYDrawView::kLeftLine);
  auto right = DYDrawView::initWithFrame(frame, DYDrawView::kRightLine);
  auto box = DYDrawView::initWithFrame(frame, DYDrawView::kFrame);
  auto a = platform::renderToImage(*bar, 1.0), l = platform::renderToImage(*left, 1.0),
       r = platform::renderToImage(*right, 1.0), b = platform::renderToImage(*box, 1.0);
  EXPECT_TRUE(near(a->pixel(100, 3), 255, 0, 0, 5)) << "half of the 10-point bar shows below the edge";
  EXPECT_EQ(a->pixel(100, 6).a, 0);
  EXPECT_TRUE(near(l->pixel(0, 50), 255, 0, 0, 5));
  EXPECT_EQ(l->pixel(2, 50).a, 0);
  EXPECT_TRUE(near(r->pixel(199, 50), 255, 0, 0, 5));
  EXPECT_EQ(r->pixel(197, 50).a, 0);
  for (auto [x, y] : {std::pair{100, 0}, {199, 50}, {100, 99}, {0, 50}})
    EXPECT_GT(b->pixel(x, y).a, 100) << x << "," << y;
  EXPECT_EQ(b->pixel(100, 50).a, 0);
  box->setFrame(Rect(0, 0, 320, 400));
  (void)platform::render(*box, renderPath("guide-review-frame"), 2);
}

TEST(GuideViewTest, AMarkItDoesNotKnowPaintsNothing) {
  for (int mark : {-1, 7, 42}) {
    auto view = DYDrawView::initWithFrame(Rect(0, 0, 320, 449), mark);
    auto image = platform::renderToImage(*view, 1.0);
    int inked = 0;
    for (int y = 0; y < image->pixelHeight(); y += 3)
      for (int x = 0; x < image->pixelWidth(); x += 3) inked += image->pixel(x, y).a > 0;
    EXPECT_EQ(inked, 0) << mark;
  }
}

}  // namespace
}  // namespace nimbra::test
