// Shape paths: the square they are drawn in, the star's points, the row of
// stars and the make-up of every outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "widgets/BasicShapes.h"

namespace {

using namespace nimbra::BasicShapes;
using platform::Path;
using platform::PathElement;
using platform::Point;
using platform::Rect;

// The defaulted comparison checks all four counts together, so a curve drawn as lines can't pass
// because the totals agree.
struct Counts {
  int moves = 0, lines = 0, curves = 0, closes = 0;
  bool operator==(const Counts&) const = default;
};

Counts countsOf(const Path& p) {
  Counts c;
  for (const PathElement& e : p.elements()) {
    switch (e.type) {
      case PathElement::Type::MoveTo: ++c.moves; break;
      case PathElement::Type::LineTo: ++c.lines; break;
      case PathElement::Type::CurveTo: ++c.curves; break;
      case PathElement::Type::Close: ++c.closes; break;
      // A kind of element not listed above fails the test instead of dropping out of the counts
      // unseen.
      default: ADD_FAILURE() << "unexpected element"; break;
    }
  }
  return c;
}

// Extremes of the end points (control points left out).
Rect endPointBox(const Path& p) {
  // The first end point replaces all four starting values, as long as its coordinates stay within
  // a thousand million. A path without end points would give a box of negative size.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const PathElement& e : p.elements()) {
    if (e.type == PathElement::Type::Close) continue;
    Point q = e.endPoint();
    minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
  }
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

TEST(BasicShapesTest, SquareIsTheLargestCentredOneOfTheSizeOnly) {
  struct Case {
    Rect in, out;
  };
  // The side is the shorter of width and height, and half of what is left over goes before it: 100
  // x 50 gives side 50 at x = (100 - 50) / 2 = 25. The origin (10, 10) is dropped. With a width of
  // 0 the side is 0 and y is 10 / 2 = 5.
  for (const Case& c : {Case{Rect(0, 0, 100, 50), Rect(25, 0, 50, 50)}, Case{Rect(0, 0, 50, 100), Rect(0, 25, 50, 50)},
                        Case{Rect(10, 10, 40, 40), Rect(0, 0, 40, 40)}, Case{Rect(7, -3, 0, 10), Rect(0, 5, 0, 0)}}) {
    EXPECT_EQ(maximumSquareFrameThatFits(c.in), c.out);
  }
}

TEST(BasicShapesTest, EachOutlineIsOneClosedSubpathOfItsMakeUp) {
  struct Case {
    const char* name;
    Path (*make)(const Rect&);
    Counts counts;
    double miter;
  };
  // The star has ten corners but nine lines, since closing the path draws the tenth edge. Its
  // miter limit must be the one a fresh path has; the others set 4.
  const Case cases[] = {
      {"heart", heartShape, {1, 0, 9, 1}, 4},
      {"user", userShape, {1, 5, 26, 1}, 4},
      {"martini", martiniShape, {1, 0, 32, 1}, 4},
      {"beaker", beakerShape, {1, 19, 17, 1}, 4},
      {"star", starShape, {1, 9, 0, 1}, Path().miterLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path p = c.make(Rect(0, 0, 100, 100));
    EXPECT_EQ(countsOf(p), c.counts);
    // With one move and one close counted, finding them first and last proves that the whole
    // outline lies between them.
    EXPECT_EQ(p.elements().front().type, PathElement::Type::MoveTo);
    EXPECT_EQ(p.elements().back().type, PathElement::Type::Close);
    EXPECT_EQ(p.miterLimit, c.miter);
    // Drawn inside the square.
    Rect box = p.pathBoundingBox();
    EXPECT_GE(box.minX(), -0.5);
    EXPECT_LE(box.maxX(), 100.5);
    EXPECT_GE(box.minY(), -0.5);
    EXPECT_LE(box.maxY(), 100.5);
  }
}

TEST(BasicShapesTest, OutlinesPassThroughTheirGivenPoints) {
  // Compares the four edges and not the sizes, so a box of the right size in the wrong place
  // fails.
  auto near = [](Rect a, Rect b) {
    return std::abs(a.minX() - b.minX()) < 1e-3 && std::abs(a.minY() - b.minY()) < 1e-3 &&
           std::abs(a.maxX() - b.maxX()) < 1e-3 && std::abs(a.maxY() - b.maxY()) < 1e-3;
  };
  // In a 100 x 100 square the fractions read as hundredths.
  EXPECT_TRUE(near(endPointBox(userShape(Rect(0, 0, 100, 100))),
                   Rect(5.796, 10.878, 94.992 - 5.796, 87.769 - 10.878)));
  EXPECT_TRUE(near(endPointBox(martiniShape(Rect(0, 0, 100, 100))),
                   Rect(15.320, 1.653, 87.303 - 15.320, 99.174 - 1.653)));
  EXPECT_TRUE(near(endPointBox(beakerShape(Rect(0, 0, 100, 100))),
                   Rect(11.743, 1.163, 89.190 - 11.743, 98.640 - 1.163)));
  // This box reaches past the end points: 5.262 against 11.743 on the left and 97.211 against
  // 89.190 on the right.
  Rect beakerAll = beakerShape(Rect(0, 0, 100, 100)).boundingBox();
  EXPECT_NEAR(beakerAll.minX(), 5.262, 1e-3);
  EXPECT_NEAR(beakerAll.maxX(), 97.211, 1e-3);
  // The heart starts at the top of its right lobe and ends there.
  Path heart = heartShape(Rect(0, 0, 200, 100));  // square (50, 0, 100, 100)
  // The rect is twice as wide as high, so its square starts at x = 50 and the heart's first point
  // lies at 50 + 74.182 = 124.182.
  EXPECT_NEAR(heart.elements().front().points[0].x, 50 + 74.182, 1e-9);
  // Element 9 is the last curve, after one move and eight other curves.
  EXPECT_NEAR(heart.elements()[9].endPoint().y, 4.948, 1e-9);
}

TEST(BasicShapesTest, StarStartsAtTheTopTipAndReachesItsLowestPoints) {
  Path star = starShape(Rect(0, 0, 100, 100));
  EXPECT_EQ(star.elements().front().points[0], Point(50, 5));
  // The tips fit a circle of radius 50 about (50, 55): the top one is at 55 - 50 = 5, the lowest
  // at 55 + 50 cos 36° = 95.451.
  EXPECT_NEAR(endPointBox(star).maxY(), 95.451, 1e-9);
  // The second point is an inner corner, 36° on from the tip at radius 30: 50 + 30 sin 36° =
  // 67.634. An x above 50 means the outline goes to the right first.
  EXPECT_NEAR(star.elements()[1].endPoint().x, 67.634, 1e-9);  // clockwise on screen
  // Only the size counts: the same star at another origin.
  EXPECT_EQ(starShape(Rect(30, 40, 100, 100)).elements().front().points[0], Point(50, 5));
}

TEST(BasicShapesTest, RowOfStarsSitsInCellsFromXZero) {
  EXPECT_TRUE(stars(0, Rect(0, 0, 300, 100)).isEmpty());
  // Three stars in a width of 300 get cells of 100, so the tips lie at 50, 150 and 250. The rect's
  // origin of 20 must not show in them.
  Path row = stars(3, Rect(20, 20, 300, 100));
  ASSERT_EQ(countsOf(row), (Counts{3, 27, 0, 3}));
  std::vector<Point> starts;
  for (const PathElement& e : row.elements())
    if (e.type == PathElement::Type::MoveTo) starts.push_back(e.points[0]);
  EXPECT_EQ(starts, (std::vector<Point>{Point(50, 5), Point(150, 5), Point(250, 5)}));
  Rect box = endPointBox(row);
  // The side tips lie 50 sin 72° = 47.553 from the middle of a cell: 50 - 47.553 = 2.447 in the
  // first one, and 250 + 47.553 in the last.
  EXPECT_NEAR(box.minX(), 2.447, 1e-9);
  EXPECT_NEAR(box.maxX(), 200 + 97.553, 1e-9);
}

}  // namespace
