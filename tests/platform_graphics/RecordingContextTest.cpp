// A recording context paints like a bitmap and keeps each stroke and fill:
// its path as built, colour, line width and dash, in order.
#include <gtest/gtest.h>

#include "platform/graphics/Context.h"

namespace {

using platform::Color;
using platform::Context;
using platform::PaintedMark;
using platform::Path;
using platform::Point;
using platform::Rect;

TEST(RecordingContextTest, KeepsEveryStrokeAndFillWithItsSettings) {
  auto c = Context::recording(platform::Size(40, 40));
  ASSERT_TRUE(c->isRecording());
  c->setStrokeColor(Color::rgb255(200, 0, 0));
  c->setLineWidth(3);
  // The dash goes with the stroke below and is reset before the fill, so an empty dash on the last
  // mark shows that this one did not linger.
  c->setLineDash(0, {2, 1});
  c->beginPath();
  c->moveTo(Point(5, 5));
  // Heading right from (5, 5) and turning down at the corner (35, 5) with radius 6, the line ends
  // at (29, 5) and the curve at (35, 11).
  c->addArcToPoint(Point(35, 5), Point(35, 35), 6);
  c->strokePath();

  c->setLineDash(0, {});
  c->setFillColor(Color::rgb255(0, 0, 200));
  c->fillRect(Rect(10, 10, 5, 5));

  Path own = Path::ellipseIn(Rect(20, 20, 10, 10));
  // Differs from the context's width of 3, so the third mark shows which one was used.
  own.lineWidth = 2;
  // Set after the first two marks, so only the ellipse is painted under it.
  c->translateBy(1, 2);
  c->stroke(own, Color::white());

  const auto& marks = c->marks();
  // Stops the test here on a wrong count, as the indexing below needs three marks.
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].kind, PaintedMark::Kind::Stroke);
  EXPECT_DOUBLE_EQ(marks[0].lineWidth, 3);
  EXPECT_EQ(marks[0].dash, (std::vector<double>{2, 1}));
  EXPECT_EQ(marks[0].color.r, Color::rgb255(200, 0, 0).r);
  EXPECT_GT(marks[0].path.elements().size(), 2u) << "the arc is in the path";
  EXPECT_EQ(marks[1].kind, PaintedMark::Kind::Fill);
  EXPECT_EQ(marks[1].path.boundingBox(), Rect(10, 10, 5, 5));
  EXPECT_DOUBLE_EQ(marks[2].lineWidth, 2) << "a path's own width";
  EXPECT_TRUE(marks[2].dash.empty());
  EXPECT_DOUBLE_EQ(marks[2].transform.tx, 1);
  EXPECT_DOUBLE_EQ(marks[2].transform.ty, 2);

  // It painted too.
  EXPECT_GT(c->pixel(12, 12).b, 150);
  c->clearMarks();
  EXPECT_TRUE(c->marks().empty());
}

TEST(RecordingContextTest, OtherContextsKeepNothing) {
  auto c = Context::bitmap(platform::Size(10, 10), 1);
  c->fillRect(Rect(0, 0, 5, 5));
  EXPECT_FALSE(c->isRecording());
  EXPECT_TRUE(c->marks().empty());
}

}  // namespace
