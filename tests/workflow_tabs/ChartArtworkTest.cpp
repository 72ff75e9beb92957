// The pictures of a chart step's popup (the panel's
// header, the close button and the three row icons) are our own artwork,
// drawn by the code below. The bundle holds them as @2x PNGs; this test
// keeps the two in step. After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const Color kBlue = Color::rgb255(1, 122, 253);

void stroke(Context& c, std::initializer_list<Point> points, const Color& color, double width) {
  c.setStrokeColor(color);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  bool first = true;
  for (Point p : points) {
    if (first) c.moveTo(p);
    else c.lineTo(p);
    first = false;
  }
  c.strokePath();
}

void disc(Context& c, const Rect& r, const Color& color) {
  c.setFillColor(color);
  c.fillEllipseIn(r);
}

// The header of the white panel: a pale strip with a blue person at the
// left and a line under it.
void header(Context& c) {
  c.setFillColor(Color::rgb255(244, 247, 251));
  c.fillRect(Rect(0, 0, 320, 47));
  c.setFillColor(Color::rgb255(221, 225, 230));
  c.fillRect(Rect(0, 46, 320, 1));
  c.setFillColor(kBlue);
  c.fillRect(Rect(0, 12, 4, 23));
  disc(c, Rect(19, 11, 11, 11), kBlue);
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(15, 24, 19, 12), 6));
  c.fillPath();
}

// Who acted: a green disc with a tick.
void acted(Context& c) {
  disc(c, Rect(0.5, 0.5, 14, 14), Color::rgb255(82, 153, 59));
  stroke(c, {Point(4, 7.8), Point(6.5, 10.2), Point(11, 5)}, Color::white(), 1.6);
}

// Who viewed: a blue disc with an eye.
void viewed(Context& c) {
  disc(c, Rect(0.5, 0.5, 14, 14), Color::rgb255(43, 180, 234));
  c.setStrokeColor(Color::white());
  c.setLineWidth(1.3);
  c.beginPath();
  c.moveTo(Point(3, 7.5));
  c.quadCurveTo(Point(7.5, 2.5), Point(12, 7.5));
  c.quadCurveTo(Point(7.5, 12.5), Point(3, 7.5));
  c.closePath();
  c.strokePath();
  disc(c, Rect(6, 6, 3, 3), Color::white());
}

// Who has not acted: an orange disc with a clock.
void waiting(Context& c) {
  disc(c, Rect(0.5, 0.5, 14, 14), Color::rgb255(238, 168, 8));
  stroke(c, {Point(7.5, 3.5), Point(7.5, 7.5), Point(10.5, 9.5)}, Color::white(), 1.5);
}

// The dimmed backdrop and the close button are the opinion panel's too;
// their drawing lives with the process screen's artwork.
std::vector<Artwork> artwork() {
  return {
      {"operator", {320, 47}, header},
      {"node-a", {15, 15}, acted},
      {"node-b", {15, 15}, viewed},
      {"node-c", {15, 15}, waiting},
  };
}

}  // namespace

TEST(ChartArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
