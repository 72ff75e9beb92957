// The pictures of the photo upload strip (its background, the pressed
// button and the four icons) are our own artwork, drawn by the code below.
// The bundle holds them as @2x PNGs; this test keeps the two in step. After
// changing a drawing, run it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images
// to write the new PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// The stroking helpers set this ink themselves, so a drawing that strokes a path of its own after
// calling one of them inherits it.
const Color kInk = Color::white();

void roundedFill(Context& c, const Rect& r, double radius, const Color& color) {
  c.setFillColor(color);
  c.beginPath();
  c.addPath(Path::roundedRect(r, radius));
  c.fillPath();
}

void roundedStroke(Context& c, const Rect& r, double radius, double width) {
  c.setStrokeColor(kInk);
  c.setLineWidth(width);
  c.beginPath();
  c.addPath(Path::roundedRect(r, radius));
  c.strokePath();
}

void line(Context& c, Point a, Point b, double width) {
  c.setStrokeColor(kInk);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(a);
  c.lineTo(b);
  c.strokePath();
}

// The frame has to be stroked first: the hump above it sets no colour or width and uses the ink
// and the 2-point line that roundedStroke leaves in the context.
void camera(Context& c) {
  c.setLineJoin(LineJoin::Round);
  roundedStroke(c, Rect(3, 8, 38, 22), 4, 2);
  // This path stays open because both ends sit at y = 8, on the top edge of the frame, which
  // closes the shape.
  c.beginPath();
  c.moveTo(Point(14, 8));
  c.lineTo(Point(17, 3.5));
  c.lineTo(Point(27, 3.5));
  c.lineTo(Point(30, 8));
  c.strokePath();
  c.setLineWidth(2);
  c.strokeEllipseIn(Rect(15, 12, 14, 14));
  c.setFillColor(kInk);
  c.fillEllipseIn(Rect(34, 11, 3, 3));
}

void album(Context& c) {
  c.setAlpha(0.6);
  roundedStroke(c, Rect(9, 2, 30, 21), 2, 1.6);
  // Alpha stays in the context until changed; without this reset the front frame, the hills and
  // the sun would be as faint as the back frame.
  c.setAlpha(1);
  roundedStroke(c, Rect(2, 8, 30, 22), 2, 2);
  c.setFillColor(kInk);
  c.beginPath();
  c.moveTo(Point(5, 27));
  c.lineTo(Point(13, 17));
  c.lineTo(Point(19, 23));
  c.lineTo(Point(23, 19));
  c.lineTo(Point(29, 27));
  c.closePath();
  c.fillPath();
  c.fillEllipseIn(Rect(22, 11, 4.5, 4.5));
}

// The first line call leaves ink, width 2 and round caps for the two open paths that follow. The
// bars come last because they narrow the width to 1.6.
void trash(Context& c) {
  line(c, Point(5, 8), Point(28, 8), 2);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(13, 8));
  c.lineTo(Point(13, 4));
  c.lineTo(Point(20, 4));
  c.lineTo(Point(20, 8));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(8, 11));
  c.lineTo(Point(10, 29));
  c.lineTo(Point(23, 29));
  c.lineTo(Point(25, 11));
  c.strokePath();
  // The bars stand 3.5 points apart around x = 16.5, the middle of the 33-point picture and of the
  // lid, which runs from 5 to 28.
  for (double x : {13.0, 16.5, 20.0}) line(c, Point(x, 14), Point(x, 25), 1.6);
}

void cancelMark(Context& c) {
  c.setStrokeColor(kInk);
  c.setLineWidth(2);
  c.strokeEllipseIn(Rect(3, 3, 26, 26));
  line(c, Point(11, 11), Point(21, 21), 2.2);
  line(c, Point(21, 11), Point(11, 21), 2.2);
}

// Each entry gives the picture's name, its size in points and its drawing. The coordinates in a
// drawing must fit that size: the camera frame, stroked 2 wide, covers x 2 to 42 of 44.
std::vector<Artwork> artwork() {
  return {
      {"upload_bg", {300, 70}, [](Context& c) { roundedFill(c, Rect(0, 0, 300, 70), 10, Color::rgba(0, 0, 0, 0.72)); }},
      {"upload_selected", {62, 62}, [](Context& c) { roundedFill(c, Rect(1, 1, 60, 60), 8, Color::rgba(1, 1, 1, 0.22)); }},
      {"upload_camera", {44, 32}, camera},
      {"upload_album", {41, 32}, album},
      {"upload_clear", {33, 32}, trash},
      {"upload_cancel", {32, 32}, cancelMark},
  };
}

}  // namespace

TEST(UploadArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
