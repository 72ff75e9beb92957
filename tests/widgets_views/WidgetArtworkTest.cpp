// The pictures of the shared widgets (title-bar buttons, back arrows, web
// tool-bar buttons, the drop-down pointer) are our own artwork, drawn by the
// code below. The bundle holds them as @2x PNGs; this test keeps the two in
// step: each bundled picture must be what its code draws. After changing a
// drawing, run this test with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images
// to write the new PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const Color kWhite = Color::white();
const Color kPressed = Color::rgb255(31, 67, 106);
const Color kToolGrey = Color::rgb255(112, 112, 112);
const Color kToolBlue = Color::rgb255(1, 122, 253);

void chevronLeft(Context& c, Color color, double width) {
  c.setStrokeColor(color);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(7.0, 1.6));
  c.lineTo(Point(1.6, 8.0));
  c.lineTo(Point(7.0, 14.4));
  c.strokePath();
}

void menuLines(Context& c, Color color) {
  c.setFillColor(color);
  for (int i = 0; i < 3; ++i) {
    double y = 6 + i * 6.5;
    c.fillEllipseIn(Rect(3, y - 1.5, 3, 3));
    c.beginPath();
    c.addPath(Path::roundedRect(Rect(8.5, y - 1.25, 15, 2.5), 1.25));
    c.fillPath();
  }
}

void person(Context& c, Color color) {
  c.setFillColor(color);
  c.fillEllipseIn(Rect(8.5, 3, 9, 9));
  Path body;
  body.moveTo(Point(3.5, 23));
  body.curveTo(Point(13, 13.5), Point(3.5, 17), Point(8, 13.5));
  body.curveTo(Point(22.5, 23), Point(18, 13.5), Point(22.5, 17));
  body.close();
  c.fill(body, color);
}

void checkmark(Context& c, Color color) {
  c.setStrokeColor(color);
  c.setLineWidth(2.6);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(4.5, 13.5));
  c.lineTo(Point(10.5, 19.5));
  c.lineTo(Point(21.5, 6.5));
  c.strokePath();
}

void webBack(Context& c, Color color) {
  c.setStrokeColor(color);
  c.setLineWidth(2.2);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(13.5, 3.5));
  c.lineTo(Point(6, 11));
  c.lineTo(Point(13.5, 18.5));
  c.strokePath();
}

void webRefresh(Context& c, Color color) {
  const double pi = std::acos(-1.0);
  Point centre(11, 11.5);
  double r = 7;
  // A circle running clockwise from the top right round to the top left,
  // open at the top, with an arrow head at its end pointing on round.
  double from = -pi / 3, to = 4 * pi / 3;
  c.setStrokeColor(color);
  c.setLineWidth(2.2);
  c.setLineCap(LineCap::Butt);
  c.beginPath();
  c.addArc(centre, r, from, to, true);
  c.strokePath();
  Point end(centre.x + r * std::cos(to), centre.y + r * std::sin(to));
  Point along(-std::sin(to), std::cos(to));  // clockwise tangent
  Point out(std::cos(to), std::sin(to));     // away from the centre
  Path head;
  head.moveTo(Point(end.x + along.x * 4.2, end.y + along.y * 4.2));
  head.lineTo(Point(end.x + out.x * 3.4 - along.x * 0.6, end.y + out.y * 3.4 - along.y * 0.6));
  head.lineTo(Point(end.x - out.x * 3.4 - along.x * 0.6, end.y - out.y * 3.4 - along.y * 0.6));
  head.close();
  c.fill(head, color);
}

void pointer(Context& c) {
  Path tri;
  tri.moveTo(Point(0, 8));
  tri.lineTo(Point(8, 0.5));
  tri.lineTo(Point(16, 8));
  tri.close();
  c.fill(tri, Color::rgb255(235, 235, 235));
  c.setStrokeColor(Color::rgb255(174, 174, 174));
  c.setLineWidth(0.5);
  c.beginPath();
  c.moveTo(Point(0, 8));
  c.lineTo(Point(8, 0.5));
  c.lineTo(Point(16, 8));
  c.strokePath();
}

std::vector<Artwork> artwork() {
  return {
      {"wexin_backn", {8.5, 16}, [](Context& c) { chevronLeft(c, kWhite, 2.0); }},
      {"wexin_backh", {8.5, 16}, [](Context& c) { chevronLeft(c, kPressed, 2.0); }},
      {"leftbar", {26, 26}, [](Context& c) { menuLines(c, kWhite); }},
      {"rightbar", {26, 26}, [](Context& c) { person(c, kWhite); }},
      {"sure_normal", {26, 26}, [](Context& c) { checkmark(c, kWhite); }},
      {"sure_pressed", {26, 26}, [](Context& c) { checkmark(c, kPressed); }},
      {"webback", {22, 22}, [](Context& c) { webBack(c, kToolGrey); }},
      {"webbackhl", {22, 22}, [](Context& c) { webBack(c, kToolBlue); }},
      {"webrefresh", {22, 22}, [](Context& c) { webRefresh(c, kToolGrey); }},
      {"webrefreshhl", {22, 22}, [](Context& c) { webRefresh(c, kToolBlue); }},
      {"popmenu", {16, 8}, [](Context& c) { pointer(c); }},
  };
}

}  // namespace


TEST(WidgetArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
