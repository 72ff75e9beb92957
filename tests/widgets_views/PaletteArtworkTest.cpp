// The icons of the palette's bottom bar are our own artwork, drawn by the
// code below: each tool in grey for its normal state and in the bar's blue
// for its pressed one, 20 × 20 points. The bundle holds them as @2x PNGs;
// this test keeps the two in step. After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new PNGs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const Color kGrey = Color::rgb255(90, 90, 90);
const Color kBlue = Color::rgb255(0, 109, 255);

void pen(Context& c, const Color& ink, double width) {
  c.setStrokeColor(ink);
  c.setFillColor(ink);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
}

void segment(Context& c, Point a, Point b) {
  c.beginPath();
  c.moveTo(a);
  c.lineTo(b);
  c.strokePath();
}

// A pen writing a wave.
void handwriting(Context& c, const Color& ink) {
  pen(c, ink, 1.6);
  c.beginPath();
  c.moveTo(Point(5, 3));
  c.lineTo(Point(17, 15));
  c.lineTo(Point(15, 17));
  c.lineTo(Point(3, 5));
  c.closePath();
  c.strokePath();
  segment(c, Point(14.5, 12.5), Point(12.5, 14.5));
  c.beginPath();
  c.moveTo(Point(2, 18));
  c.curveTo(Point(8, 18), Point(4, 14.5), Point(6, 21));
  c.strokePath();
}

// Three strokes of growing width.
void widths(Context& c, const Color& ink) {
  double y = 4;
  for (double w : {1.0, 2.5, 4.5}) {
    pen(c, ink, w);
    segment(c, Point(3, y), Point(17, y));
    y += 5.5;
  }
}

// A painter's palette: a round board with three wells of paint.
void colors(Context& c, const Color& ink) {
  pen(c, ink, 1.6);
  c.strokeEllipseIn(Rect(2.5, 2.5, 15, 15));
  c.fillEllipseIn(Rect(5.5, 6, 3.2, 3.2));
  c.fillEllipseIn(Rect(10.5, 5, 3.2, 3.2));
  c.fillEllipseIn(Rect(5.5, 11, 3.2, 3.2));
  c.setLineWidth(1.2);
  c.strokeEllipseIn(Rect(11, 11, 3.5, 3.5));
}

// The return arrow of a new line.
void nextRow(Context& c, const Color& ink) {
  pen(c, ink, 1.8);
  c.beginPath();
  c.moveTo(Point(16, 3));
  c.lineTo(Point(16, 12));
  c.lineTo(Point(4, 12));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(8, 8));
  c.lineTo(Point(4, 12));
  c.lineTo(Point(8, 16));
  c.strokePath();
}

// An arrow turning back.
void undo(Context& c, const Color& ink) {
  pen(c, ink, 1.8);
  c.beginPath();
  c.moveTo(Point(5, 8));
  c.lineTo(Point(12, 8));
  c.curveTo(Point(12, 17), Point(20, 8), Point(20, 17));
  c.lineTo(Point(6, 17));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(8.5, 4.5));
  c.lineTo(Point(5, 8));
  c.lineTo(Point(8.5, 11.5));
  c.strokePath();
}

// A bin.
void clearAll(Context& c, const Color& ink) {
  pen(c, ink, 1.6);
  segment(c, Point(3, 5), Point(17, 5));
  c.beginPath();
  c.moveTo(Point(8, 5));
  c.lineTo(Point(8, 2.5));
  c.lineTo(Point(12, 2.5));
  c.lineTo(Point(12, 5));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(5, 7));
  c.lineTo(Point(6, 18));
  c.lineTo(Point(14, 18));
  c.lineTo(Point(15, 7));
  c.strokePath();
  segment(c, Point(8.5, 9), Point(8.5, 15));
  segment(c, Point(11.5, 9), Point(11.5, 15));
}

// A board on its stand.
void whiteboard(Context& c, const Color& ink) {
  pen(c, ink, 1.6);
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(2, 3, 16, 11), 1.5));
  c.strokePath();
  segment(c, Point(6, 14), Point(4, 18.5));
  segment(c, Point(14, 14), Point(16, 18.5));
  segment(c, Point(5, 7), Point(11, 7));
  segment(c, Point(5, 10), Point(14, 10));
}

// A rubber lying askew.
void rubber(Context& c, const Color& ink) {
  pen(c, ink, 1.6);
  c.beginPath();
  c.moveTo(Point(11, 3));
  c.lineTo(Point(18, 10));
  c.lineTo(Point(10, 18));
  c.lineTo(Point(3, 11));
  c.closePath();
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(7, 7));
  c.lineTo(Point(14, 14));
  c.lineTo(Point(10, 18));
  c.lineTo(Point(3, 11));
  c.closePath();
  c.fillPath();
}

std::vector<Artwork> artwork() {
  using Draw = std::function<void(Context&, const Color&)>;
  const std::vector<std::pair<std::string, Draw>> icons = {
      {"btn_icon_shouxie", handwriting}, {"btn_icon_width", widths}, {"btn_icon_color", colors},
      {"btn_icon_nextRow", nextRow},     {"btn_icon_undo", undo},    {"btn_icon_clear", clearAll},
      {"btn_icon_baiban", whiteboard},   {"btn_icon_erase", rubber},
  };
  std::vector<Artwork> all;
  for (const auto& [name, draw] : icons) {
    all.push_back({name + "_n", {20, 20}, [draw](Context& c) { draw(c, kGrey); }});
    all.push_back({name + "_h", {20, 20}, [draw](Context& c) { draw(c, kBlue); }});
  }
  return all;
}

}  // namespace

TEST(PaletteArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
