// The picture of the QR-login confirmation ("pc_login": a computer whose
// screen shows a QR code, and a phone in front of it) is our own artwork,
// drawn by the code below. The bundle holds it as an @2x PNG; this test
// keeps the two in step. After changing the drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new PNG.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

void rounded(Context& c, const Rect& r, double radius, const Color& color) {
  c.setFillColor(color);
  c.beginPath();
  c.addPath(Path::roundedRect(r, radius));
  c.fillPath();
}

void pcLogin(Context& c) {
  const Color blue = Color::rgb255(1, 122, 253);
  const Color dark = Color::rgb255(60, 66, 77);
  // The computer.
  rounded(c, Rect(4, 4, 112, 76), 6, dark);
  rounded(c, Rect(10, 10, 100, 62), 2, Color::white());
  c.setFillColor(dark);
  c.beginPath();
  c.moveTo(Point(52, 80));
  c.lineTo(Point(68, 80));
  c.lineTo(Point(72, 94));
  c.lineTo(Point(48, 94));
  c.closePath();
  c.fillPath();
  rounded(c, Rect(36, 93, 48, 5), 2.5, dark);
  // A QR code on its screen: three finder squares and a few modules.
  auto finder = [&](double x, double y) {
    c.setFillColor(Color::black());
    c.fillRect(Rect(x, y, 14, 14));
    c.setFillColor(Color::white());
    c.fillRect(Rect(x + 2, y + 2, 10, 10));
    c.setFillColor(Color::black());
    c.fillRect(Rect(x + 4, y + 4, 6, 6));
  };
  finder(38, 16);
  finder(62, 16);
  finder(38, 40);
  c.setFillColor(Color::black());
  for (auto [x, y] : {std::pair{64.0, 42.0}, {70.0, 46.0}, {66.0, 50.0}, {74.0, 40.0}, {56.0, 22.0}, {56.0, 44.0},
                      {44.0, 34.0}, {72.0, 34.0}})
    c.fillRect(Rect(x, y, 4, 4));
  // The phone in front, its screen blue with a tick.
  rounded(c, Rect(98, 48, 36, 62), 5, dark);
  rounded(c, Rect(101, 55, 30, 46), 1.5, blue);
  c.setFillColor(Color::white());
  c.fillEllipseIn(Rect(113.5, 103, 5, 5));
  c.setStrokeColor(Color::white());
  c.setLineWidth(3);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(108, 78));
  c.lineTo(Point(114, 84));
  c.lineTo(Point(125, 70));
  c.strokePath();
}

}  // namespace

TEST(NativeArtworkTest, TheQRLoginPictureIsWhatItsCodeDraws) {
  expectArtworkBundled({{"pc_login", {140, 113.5}, pcLogin}});
}
