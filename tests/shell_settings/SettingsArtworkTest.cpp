// The pictures of the settings, account and about screens are our own
// artwork, drawn by the code below. The bundle holds them as @2x files; this
// test keeps the two in step: each bundled picture must be what its code
// draws. After changing a drawing, run this test with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const double kPi = std::acos(-1.0);
const Color kBlue = Color::rgb255(1, 123, 223);
const Color kRed = Color::rgb255(222, 72, 62);
const Color kGrey = Color::rgb255(170, 174, 178);
const Color kBorder = Color::rgb255(200, 204, 207);
const Color kRule = Color::rgb255(226, 229, 231);

void pen(Context& c, const Color& color, double width) {
  c.setStrokeColor(color);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
}

void line(Context& c, Point a, Point b) {
  c.beginPath();
  c.moveTo(a);
  c.lineTo(b);
  c.strokePath();
}

// Menu layout: a small list beside a small grid.
void menuLayout(Context& c) {
  pen(c, kBlue, 2);
  for (double y : {9.0, 15.0, 21.0}) {
    c.setFillColor(kBlue);
    c.fillEllipseIn(Rect(4, y - 1.3, 2.6, 2.6));
    line(c, Point(9, y), Point(14, y));
  }
  c.setFillColor(kBlue);
  for (double x : {17.0, 23.0})
    for (double y : {7.0, 13.0, 19.0}) {
      c.beginPath();
      c.addPath(Path::roundedRect(Rect(x, y, 4.5, 4.5), 1));
      c.fillPath();
    }
}

// Check for updates: an arrow down into a tray.
void checkVersion(Context& c) {
  pen(c, kBlue, 2.4);
  line(c, Point(15, 5), Point(15, 18));
  c.beginPath();
  c.moveTo(Point(9.5, 13));
  c.lineTo(Point(15, 18.5));
  c.lineTo(Point(20.5, 13));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(6, 18));
  c.lineTo(Point(6, 24));
  c.lineTo(Point(24, 24));
  c.lineTo(Point(24, 18));
  c.strokePath();
}

// Rate this app: a five-pointed star.
void comment(Context& c) {
  const Point centre(15, 15.8);
  Path star;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 4.6 : 11;
    const double a = -kPi / 2 + i * kPi / 5;
    Point p(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
    if (i == 0)
      star.moveTo(p);
    else
      star.lineTo(p);
  }
  star.close();
  c.fill(star, Color::rgb255(245, 166, 35));
}

// About: an "i" in a ring.
void about(Context& c) {
  pen(c, kBlue, 2.2);
  c.strokeEllipseIn(Rect(4, 4, 22, 22));
  c.setFillColor(kBlue);
  c.fillEllipseIn(Rect(13.6, 8.6, 2.8, 2.8));
  pen(c, kBlue, 2.6);
  line(c, Point(15, 14), Point(15, 21));
}

// Log out: the power sign.
void logout(Context& c) {
  pen(c, kRed, 2.4);
  c.beginPath();
  c.addArc(Point(15, 16), 9, -kPi / 2 + 0.65, -kPi / 2 - 0.65 + 2 * kPi, true);
  c.strokePath();
  line(c, Point(15, 4.5), Point(15, 14));
}

// The menu-mode pill: an outline with the list or the grid inside, the
// chosen half filled.
void modePill(Context& c, bool grid) {
  const Size size(54, 24);
  Path pill = Path::roundedRect(Rect(1, 1, size.width - 2, size.height - 2), 11);
  c.fill(pill, Color::white());
  const Rect chosen = grid ? Rect(27, 1, 26, 22) : Rect(1, 1, 26, 22);
  c.save();
  c.beginPath();
  c.addPath(pill);
  c.clip();
  c.setFillColor(kBlue);
  c.fillRect(chosen);
  c.restore();
  pen(c, kBlue, 1.2);
  c.beginPath();
  c.addPath(pill);
  c.strokePath();
  // The list at the left, the grid at the right.
  const Color listInk = grid ? kBlue : Color::white();
  const Color gridInk = grid ? Color::white() : kBlue;
  pen(c, listInk, 1.6);
  for (double y : {8.0, 12.0, 16.0}) line(c, Point(9, y), Point(19, y));
  c.setFillColor(gridInk);
  for (double x : {34.0, 40.0})
    for (double y : {7.0, 13.0}) c.fillRect(Rect(x, y, 4, 4));
}

// The row's arrow.
void disclosure(Context& c) {
  pen(c, kGrey, 1.8);
  c.beginPath();
  c.moveTo(Point(5, 2.5));
  c.lineTo(Point(10.5, 7.5));
  c.lineTo(Point(5, 12.5));
  c.strokePath();
}

// The account switch's confirm button on the blue bar: a white tick.
void confirm(Context& c) {
  pen(c, Color::white(), 2.6);
  c.beginPath();
  c.moveTo(Point(5, 13.5));
  c.lineTo(Point(10.5, 19));
  c.lineTo(Point(21, 7.5));
  c.strokePath();
}

// The about block: a white card with a thin border, cut in three so each
// row stretches its own part. `top` and `bottom` say which rounded ends the
// part shows; all but the bottom part end in a light rule.
void cardPart(Context& c, bool top, bool bottom) {
  const Size size(20, 20);
  c.clipToRect(Rect(0, 0, size.width, size.height));
  const double y0 = top ? 0.5 : -10;
  const double y1 = bottom ? size.height - 0.5 : size.height + 10;
  Path card = Path::roundedRect(Rect(0.5, y0, size.width - 1, y1 - y0), 6);
  c.fill(card, Color::white());
  c.stroke(card, kBorder);
  if (!bottom) {
    c.setFillColor(kRule);
    c.fillRect(Rect(1, size.height - 0.5, size.width - 2, 0.5));
  }
}

std::vector<Artwork> artwork() {
  return {
      {"settingnavtype.png", {30, 30}, menuLayout},
      {"setting04.png", {30, 30}, checkVersion},
      {"setting03.png", {30, 30}, comment},
      {"setting02.png", {30, 30}, about},
      {"setting01.png", {30, 30}, logout},
      {"module_list.png", {54, 24}, [](Context& c) { modePill(c, false); }},
      {"module_grid.png", {54, 24}, [](Context& c) { modePill(c, true); }},
      {"discol.png", {15, 15}, disclosure},
      {"personsure.png", {26, 26}, confirm},
      {"aboutView_top_background.png", {20, 20}, [](Context& c) { cardPart(c, true, false); }},
      {"aboutView_middle_background.png", {20, 20}, [](Context& c) { cardPart(c, false, false); }},
      {"aboutView_bottom_background.png", {20, 20}, [](Context& c) { cardPart(c, false, true); }},
  };
}

}  // namespace

TEST(SettingsArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
