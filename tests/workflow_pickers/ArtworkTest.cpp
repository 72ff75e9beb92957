// The arrows of the workflow pickers' type rows are our own artwork, drawn
// by the code below and bundled as @2x PNGs; this test keeps the two in
// step. After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images.
#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// A grey chevron in a square of `side` points, its point towards `to`
// (0 up, 1 right, 2 down).
void chevron(Context& c, double side, int to) {
  const double m = side * 0.3, mid = side / 2;
  Path p;
  if (to == 0) {
    p.moveTo(Point(m, side - m - side * 0.1));
    p.lineTo(Point(mid, m + side * 0.05));
    p.lineTo(Point(side - m, side - m - side * 0.1));
  } else if (to == 1) {
    p.moveTo(Point(m + side * 0.05, m));
    p.lineTo(Point(side - m, mid));
    p.lineTo(Point(m + side * 0.05, side - m));
  } else {
    p.moveTo(Point(m, m + side * 0.1));
    p.lineTo(Point(mid, side - m - side * 0.05));
    p.lineTo(Point(side - m, m + side * 0.1));
  }
  c.setStrokeColor(Color::rgb255(150, 150, 150));
  c.setLineWidth(side / 10);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.addPath(p);
  c.strokePath();
}

std::vector<Artwork> artwork() {
  return {
      // A type row's arrow: the picker shows up (open) and right (closed)
      // at 20 points, the alert settings down (open) and up (closed) at 25.
      {"work_center_push_up", {20, 20}, [](Context& c) { chevron(c, 20, 0); }},
      {"work_center_push_right", {20, 20}, [](Context& c) { chevron(c, 20, 1); }},
      {"work_center_push_down", {20, 20}, [](Context& c) { chevron(c, 20, 2); }},
  };
}

}  // namespace

TEST(PickerArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
