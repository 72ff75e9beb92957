// The pictures of the start and the locks (the splash, the fingerprint
// cover, the lock settings' icons and switch) are our own artwork, drawn by
// the code below. The bundle holds them as @2x files; this test keeps the
// two in step: each bundled picture must be what its code draws. After
// changing a drawing, run this test with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const double kPi = std::acos(-1.0);
const Color kBlue = Color::rgb255(1, 123, 223);
const Color kSwitchOff = Color::rgb255(190, 190, 190);

Color mix(Color a, Color b, double t) {
  return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

// Top-to-bottom colour ramp in half-point bands (one pixel row at @2x).
void verticalRamp(Context& c, Size size, Color top, Color bottom) {
  for (double y = 0; y < size.height; y += 0.5) {
    c.setFillColor(mix(top, bottom, y / size.height));
    c.fillRect(Rect(0, y, size.width, 0.5));
  }
}

void arc(Context& c, Point centre, double r, double from, double to) {
  c.beginPath();
  c.addArc(centre, r, from, to, true);
  c.strokePath();
}

// Ridges of a fingertip: nested arcs open at the bottom, the inner ones
// shorter, in `color` with strokes of `width`, inside a circle of radius
// `size` around `centre`.
void fingerprint(Context& c, Point centre, double size, Color color, double width) {
  c.setStrokeColor(color);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  const int ridges = 5;
  for (int i = 0; i < ridges; ++i) {
    double r = size * (0.18 + 0.82 * i / (ridges - 1));
    // Each ridge leaves a gap at the bottom, a little off-centre, so the
    // ridges look drawn by hand rather than by compass.
    double gap = 0.55 - 0.06 * i;
    double tilt = (i % 2 ? 0.12 : -0.1);
    arc(c, centre, r, kPi / 2 + gap + tilt, kPi / 2 - gap + tilt + 2 * kPi);
  }
  // The core: a short line up the middle.
  c.beginPath();
  c.moveTo(Point(centre.x, centre.y + size * 0.18));
  c.lineTo(Point(centre.x, centre.y - size * 0.05));
  c.strokePath();
}

void welcome(Context& c) {
  const Size size(320, 568);
  verticalRamp(c, size, Color::rgb255(9, 44, 84), Color::rgb255(22, 118, 156));
  // Two faint discs give the plain ramp some depth.
  c.setFillColor(Color::rgb255(255, 255, 255, 0.05));
  c.fillEllipseIn(Rect(150, -40, 300, 300));
  c.fillEllipseIn(Rect(-150, 330, 380, 380));
  // The mark: an "N" of one stroke on a white tile.
  const Point centre(160, 220);
  c.setFillColor(Color::rgb255(0, 0, 0, 0.18));
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(centre.x - 48, centre.y - 44, 96, 96), 24));
  c.fillPath();
  c.setFillColor(Color::white());
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(centre.x - 48, centre.y - 48, 96, 96), 24));
  c.fillPath();
  c.setStrokeColor(Color::rgb255(14, 84, 140));
  c.setLineWidth(12);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(centre.x - 22, centre.y + 24));
  c.lineTo(Point(centre.x - 22, centre.y - 24));
  c.lineTo(Point(centre.x + 22, centre.y + 24));
  c.lineTo(Point(centre.x + 22, centre.y - 24));
  c.strokePath();
  // Three dots: the client is starting.
  c.setFillColor(Color::rgb255(255, 255, 255, 0.7));
  for (int i = -1; i <= 1; ++i) c.fillEllipseIn(Rect(centre.x + 18 * i - 4, 340, 8, 8));
}

void fingerprintCover(Context& c) {
  const Size size(320, 568);
  verticalRamp(c, size, Color::rgb255(92, 96, 102), Color::rgb255(58, 61, 66));
  const Point centre(160, 270);
  c.setFillColor(Color::rgb255(255, 255, 255, 0.08));
  c.fillEllipseIn(Rect(centre.x - 80, centre.y - 80, 160, 160));
  fingerprint(c, centre, 46, Color::rgb255(255, 255, 255, 0.92), 4);
}

void padlock(Context& c) {
  c.setStrokeColor(kBlue);
  c.setLineWidth(2.6);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(Point(10, 14));
  c.lineTo(Point(10, 10.5));
  c.addArc(Point(15, 10.5), 5, kPi, 2 * kPi, true);
  c.lineTo(Point(20, 14));
  c.strokePath();
  c.setFillColor(kBlue);
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(6.5, 13, 17, 13), 2.5));
  c.fillPath();
  // Four dots of a pattern on the body.
  c.setFillColor(Color::white());
  for (double x : {11.5, 18.5})
    for (double y : {16.5, 22.5}) c.fillEllipseIn(Rect(x - 1.4, y - 1.4, 2.8, 2.8));
}

void redoLock(Context& c) {
  const Point centre(15, 15);
  c.setStrokeColor(kBlue);
  c.setLineWidth(2.4);
  c.setLineCap(LineCap::Round);
  const double from = -kPi / 2 + 0.5, to = -kPi / 2 + 2 * kPi - 0.4;
  arc(c, centre, 10, from, to);
  // The arrow head where the circle ends, pointing on round.
  Point end(centre.x + 10 * std::cos(to), centre.y + 10 * std::sin(to));
  Point along(-std::sin(to), std::cos(to));
  Point out(std::cos(to), std::sin(to));
  Path head;
  head.moveTo(Point(end.x + along.x * 4.5, end.y + along.y * 4.5));
  head.lineTo(Point(end.x + out.x * 3.6 - along.x * 0.8, end.y + out.y * 3.6 - along.y * 0.8));
  head.lineTo(Point(end.x - out.x * 3.6 - along.x * 0.8, end.y - out.y * 3.6 - along.y * 0.8));
  head.close();
  c.fill(head, kBlue);
  // A pattern's dots inside.
  c.setFillColor(kBlue);
  for (int i = 0; i < 3; ++i) c.fillEllipseIn(Rect(centre.x - 6 + 6 * i - 1.3, centre.y - 1.3, 2.6, 2.6));
}

void switchOn(Context& c) {
  c.setFillColor(kBlue);
  c.fillEllipseIn(Rect(4, 4, 22, 22));
  c.setStrokeColor(Color::white());
  c.setLineWidth(2.4);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(9.5, 15.5));
  c.lineTo(Point(13.5, 19.5));
  c.lineTo(Point(20.5, 11));
  c.strokePath();
}

void switchOff(Context& c) {
  c.setStrokeColor(kSwitchOff);
  c.setLineWidth(1.6);
  c.strokeEllipseIn(Rect(4.8, 4.8, 20.4, 20.4));
}

std::vector<Artwork> artwork() {
  return {
      {"bg_welcome.png", {320, 568}, welcome},
      {"fingerprint.jpg", {320, 568}, fingerprintCover},
      {"settinglock.png", {30, 30}, padlock},
      {"settingFingerprint.png", {30, 30}, [](Context& c) { fingerprint(c, Point(15, 15.5), 11, kBlue, 1.8); }},
      {"work_center_redo_lock.png", {30, 30}, redoLock},
      {"workfClick.png", {30, 30}, switchOn},
      {"workfNoClick.png", {30, 30}, switchOff},
  };
}

}  // namespace

TEST(ShellArtworkTest, BundledPicturesAreWhatTheirCodeDraws) {
  // PNGs match to the rounding of a channel; a JPEG only on average, its
  // compression moving single pixels further. A JPEG keeps no alpha, so its
  // pictures are drawn on white.
  ArtworkOptions options;
  options.png = {.channel = 2, .meanBelow = 0.5};
  options.jpeg = {.channel = 40, .meanBelow = 2.0};
  options.jpegQuality = 0.9;
  options.opaqueJpeg = true;
  expectArtworkBundled(artwork(), options);
}
