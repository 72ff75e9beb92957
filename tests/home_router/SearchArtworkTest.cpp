// The search strip's pictures are our own artwork, drawn by the code below:
// a light grey strip, a white rounded field in three parts (left cap,
// stretchable middle, right cap) and a magnifier for the button. The bundle
// holds them as @2x PNGs; this test keeps the two in step. After changing a
// drawing, run it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to
// write the new PNGs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const Color kStrip = Color::rgb255(226, 229, 234);
const Color kStripLine = Color::rgb255(196, 200, 206);
const Color kField = Color::white();
const Color kFieldLine = Color::rgb255(180, 186, 194);
const Color kGlass = Color::rgb255(120, 128, 138);

void strip(Context& c) {
  c.setFillColor(kStrip);
  c.fillRect(Rect(0, 0, 8, 50));
  c.setFillColor(kStripLine);
  c.fillRect(Rect(0, 49.5, 8, 0.5));
}

// The field's outline: a rounded end of radius 16 on the side given, flat
// edges along the top and bottom.
void fieldEnd(Context& c, bool left) {
  const double r = 15.5;
  Path body;
  if (left) {
    body.moveTo(Point(26, 0.5));
    body.lineTo(Point(0.5 + r, 0.5));
    body.addArc(Point(0.5 + r, 16), r, -1.5707963267948966, 1.5707963267948966, false);
    body.lineTo(Point(26, 31.5));
  } else {
    body.moveTo(Point(0, 0.5));
    body.lineTo(Point(25.5 - r, 0.5));
    body.addArc(Point(25.5 - r, 16), r, -1.5707963267948966, 1.5707963267948966, true);
    body.lineTo(Point(0, 31.5));
  }
  Path filled = body;
  filled.close();
  c.fill(filled, kField);
  c.setLineWidth(1);
  c.stroke(body, kFieldLine);
}

void fieldMiddle(Context& c) {
  c.setFillColor(kField);
  c.fillRect(Rect(0, 0.5, 8, 31));
  c.setFillColor(kFieldLine);
  c.fillRect(Rect(0, 0, 8, 1));
  c.fillRect(Rect(0, 31, 8, 1));
}

void magnifier(Context& c) {
  c.setStrokeColor(kGlass);
  c.setLineWidth(2.2);
  c.strokeEllipseIn(Rect(7, 6.5, 13, 13));
  c.setLineWidth(3);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(Point(18.2, 17.7));
  c.lineTo(Point(23.5, 23));
  c.strokePath();
}

std::vector<Artwork> artwork() {
  return {
      {"search_bar_bg", {8, 50}, strip},
      {"search_bar_input_left", {26, 32}, [](Context& c) { fieldEnd(c, true); }},
      {"search_bar_input", {8, 32}, fieldMiddle},
      {"search_bar_input_right", {26, 32}, [](Context& c) { fieldEnd(c, false); }},
      {"search_bar_btn", {30, 30}, magnifier},
  };
}

}  // namespace

TEST(SearchArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
