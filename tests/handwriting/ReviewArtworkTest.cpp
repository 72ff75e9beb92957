// The review's own pictures are our artwork, drawn by the code below: the
// pen and text tools of its bottom bar (grey normal, blue pressed, 20 × 20
// points, like the palette's) and the floating mode button (48 × 48): a
// blue disc with a pen while editing ("icon_fw_n"), a grey disc with an
// open book while reading ("icon_fw_h"); and the catalogue button (36 × 36):
// a disc with a row of three small pages, grey while the strip is hidden
// ("icon_catalog_n"), blue while it shows ("icon_catalog_h"). The bundle holds them as @2x
// PNGs; this test keeps the two in step. After changing a drawing, run it
// with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new PNGs.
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

// A pen held slanted, its nib down at the left, over a short line.
void penTool(Context& c, const Color& ink) {
  pen(c, ink, 1.6);
  c.beginPath();
  c.moveTo(Point(14, 2.5));
  c.lineTo(Point(17.5, 6));
  c.lineTo(Point(7, 16.5));
  c.lineTo(Point(2.5, 17.5));
  c.lineTo(Point(3.5, 13));
  c.closePath();
  c.strokePath();
  segment(c, Point(12, 4.5), Point(15.5, 8));
  segment(c, Point(9, 18.5), Point(17.5, 18.5));
}

// A capital T in a frame.
void textTool(Context& c, const Color& ink) {
  pen(c, ink, 1.4);
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(2, 2, 16, 16), 2));
  c.strokePath();
  pen(c, ink, 2.2);
  segment(c, Point(6, 6), Point(14, 6));
  segment(c, Point(10, 6), Point(10, 15));
}

// The mode button: a disc with a ring, and its sign.
void disc(Context& c, const Color& fill) {
  c.setFillColor(Color::rgb255(255, 255, 255, 0.9));
  c.fillEllipseIn(Rect(1, 1, 46, 46));
  c.setFillColor(fill);
  c.fillEllipseIn(Rect(4, 4, 40, 40));
}

void editing(Context& c) {
  disc(c, kBlue);
  pen(c, Color::white(), 2.4);
  c.beginPath();
  c.moveTo(Point(29, 13));
  c.lineTo(Point(35, 19));
  c.lineTo(Point(20, 34));
  c.lineTo(Point(13, 35));
  c.lineTo(Point(14, 28));
  c.closePath();
  c.strokePath();
  segment(c, Point(26, 16), Point(32, 22));
}

void reading(Context& c) {
  disc(c, Color::rgb255(120, 120, 120));
  pen(c, Color::white(), 2.2);
  c.beginPath();
  c.moveTo(Point(24, 17));
  c.curveTo(Point(20, 14), Point(15, 14), Point(11, 15));
  c.lineTo(Point(11, 33));
  c.curveTo(Point(15, 32), Point(20, 32), Point(24, 35));
  c.curveTo(Point(28, 32), Point(33, 32), Point(37, 33));
  c.lineTo(Point(37, 15));
  c.curveTo(Point(33, 14), Point(28, 14), Point(24, 17));
  c.closePath();
  c.strokePath();
  segment(c, Point(24, 17), Point(24, 35));
}

// The catalogue button: three pages side by side, the middle one raised.
void catalogue(Context& c, const Color& fill) {
  c.setFillColor(Color::rgb255(255, 255, 255, 0.9));
  c.fillEllipseIn(Rect(0.5, 0.5, 35, 35));
  c.setFillColor(fill);
  c.fillEllipseIn(Rect(2.5, 2.5, 31, 31));
  pen(c, Color::white(), 1.4);
  for (double x : {8.0, 15.0, 22.0}) {
    const double y = x == 15.0 ? 10 : 12.5;
    c.beginPath();
    c.addPath(Path::roundedRect(Rect(x, y, 6, 10), 1));
    c.strokePath();
  }
  segment(c, Point(9, 26), Point(27, 26));
}

std::vector<Artwork> artwork() {
  using Draw = std::function<void(Context&, const Color&)>;
  const std::vector<std::pair<std::string, Draw>> icons = {{"btn_icon_pen", penTool}, {"btn_icon_text", textTool}};
  std::vector<Artwork> all;
  for (const auto& [name, draw] : icons) {
    all.push_back({name + "_n", {20, 20}, [draw](Context& c) { draw(c, kGrey); }});
    all.push_back({name + "_h", {20, 20}, [draw](Context& c) { draw(c, kBlue); }});
  }
  all.push_back({"icon_fw_n", {48, 48}, editing});
  all.push_back({"icon_fw_h", {48, 48}, reading});
  all.push_back({"icon_catalog_n", {36, 36}, [](Context& c) { catalogue(c, Color::rgb255(120, 120, 120)); }});
  all.push_back({"icon_catalog_h", {36, 36}, [](Context& c) { catalogue(c, kBlue); }});
  return all;
}

}  // namespace

TEST(ReviewArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
