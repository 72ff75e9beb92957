// The pictures of the home (the module menu's background, its module icons
// "work-00<n>", the scroll hints and the Home button, the work centre's
// guide pictures) are our own artwork, drawn by the code below. The bundle
// holds them as @2x PNGs; this test keeps the two in step: each bundled
// picture must be what its code draws. After changing a drawing, run this
// test with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new
// PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const Color kWhite = Color::white();
constexpr double kPi = std::numbers::pi;

void pen(Context& c, double width = 1.5) {
  c.setStrokeColor(kWhite);
  c.setFillColor(kWhite);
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

void roundBox(Context& c, const Rect& r, double radius) {
  c.beginPath();
  c.addPath(Path::roundedRect(r, radius));
  c.strokePath();
}

void ring(Context& c, Point centre, double radius) { c.strokeEllipseIn(Rect(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius)); }

void dot(Context& c, Point centre, double radius) { c.fillEllipseIn(Rect(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius)); }

// A sheet of paper with a folded corner.
void sheet(Context& c, double x, double y, double w, double h) {
  c.beginPath();
  c.moveTo(Point(x, y));
  c.lineTo(Point(x + w - 4, y));
  c.lineTo(Point(x + w, y + 4));
  c.lineTo(Point(x + w, y + h));
  c.lineTo(Point(x, y + h));
  c.closePath();
  c.strokePath();
}

void check(Context& c, Point at, double size) {
  c.beginPath();
  c.moveTo(Point(at.x, at.y));
  c.lineTo(Point(at.x + size * 0.35, at.y + size * 0.35));
  c.lineTo(Point(at.x + size, at.y - size * 0.45));
  c.strokePath();
}

void person(Context& c, Point head, double scale) {
  ring(c, head, 2.6 * scale);
  c.beginPath();
  c.addArc(Point(head.x, head.y + 8 * scale), 5 * scale, kPi, 2 * kPi, true);
  c.strokePath();
}

// The module icons, 20 x 20 points, white lines on a clear ground.
std::function<void(Context&)> moduleIcon(int n) {
  return [n](Context& c) {
    pen(c);
    switch (n) {
      case 1:  // requests to handle: a sheet with a tick
        sheet(c, 4, 2.5, 12, 15);
        check(c, Point(6.5, 11), 7);
        break;
      case 2:  // documents: two sheets
        sheet(c, 6, 2.5, 11, 13);
        sheet(c, 3, 5, 11, 13);
        line(c, Point(5.5, 10), Point(11.5, 10));
        line(c, Point(5.5, 13.5), Point(11.5, 13.5));
        break;
      case 3:  // news: a loudspeaker
        c.beginPath();
        c.moveTo(Point(3, 8));
        c.lineTo(Point(7, 8));
        c.lineTo(Point(13, 4));
        c.lineTo(Point(13, 16));
        c.lineTo(Point(7, 12));
        c.lineTo(Point(3, 12));
        c.closePath();
        c.strokePath();
        c.beginPath();
        c.addArc(Point(13, 10), 4, -kPi / 4, kPi / 4, true);
        c.strokePath();
        break;
      case 4:  // schedule: a calendar sheet
        roundBox(c, Rect(3, 4.5, 14, 12.5), 2);
        line(c, Point(3, 8.5), Point(17, 8.5));
        line(c, Point(7, 2.5), Point(7, 6));
        line(c, Point(13, 2.5), Point(13, 6));
        dot(c, Point(7, 12.5), 1);
        dot(c, Point(10, 12.5), 1);
        dot(c, Point(13, 12.5), 1);
        break;
      case 5:  // meetings: two people at a table
        person(c, Point(6.5, 5.5), 0.75);
        person(c, Point(13.5, 5.5), 0.75);
        line(c, Point(3, 15.5), Point(17, 15.5));
        break;
      case 6:  // address book: a book with a person
        roundBox(c, Rect(4, 2.5, 12, 15), 1.5);
        line(c, Point(2.5, 6), Point(5.5, 6));
        line(c, Point(2.5, 10), Point(5.5, 10));
        line(c, Point(2.5, 14), Point(5.5, 14));
        person(c, Point(10.5, 7.5), 0.6);
        break;
      case 7:  // handled requests: a sheet with a seal
        sheet(c, 3, 2.5, 11, 15);
        ring(c, Point(14, 13.5), 3.5);
        check(c, Point(12.3, 13.7), 3.6);
        break;
      case 8:  // a person card
        roundBox(c, Rect(2.5, 4.5, 15, 11), 2);
        person(c, Point(7, 8), 0.5);
        line(c, Point(10.5, 8), Point(15, 8));
        line(c, Point(10.5, 11.5), Point(14, 11.5));
        break;
      case 9:  // a folder
        c.beginPath();
        c.moveTo(Point(2.5, 5));
        c.lineTo(Point(8, 5));
        c.lineTo(Point(9.5, 7));
        c.lineTo(Point(17.5, 7));
        c.lineTo(Point(17.5, 16));
        c.lineTo(Point(2.5, 16));
        c.closePath();
        c.strokePath();
        break;
      case 10:  // statistics: bars
        line(c, Point(3, 17), Point(17, 17));
        line(c, Point(5.5, 16), Point(5.5, 11));
        line(c, Point(10, 16), Point(10, 5));
        line(c, Point(14.5, 16), Point(14.5, 8));
        break;
      case 11:  // micro-blog: a speech bubble with a pen stroke
        c.beginPath();
        c.addPath(Path::roundedRect(Rect(2.5, 3.5, 15, 10.5), 3));
        c.strokePath();
        c.beginPath();
        c.moveTo(Point(6, 14));
        c.lineTo(Point(5, 17.5));
        c.lineTo(Point(9.5, 14));
        c.strokePath();
        line(c, Point(6.5, 8.75), Point(13.5, 8.75));
        break;
      case 12:  // chat: two bubbles
        roundBox(c, Rect(2.5, 3, 11, 8), 2.5);
        roundBox(c, Rect(7.5, 9.5, 10, 7), 2.5);
        break;
      case 13:  // server pages: a globe
        ring(c, Point(10, 10), 7);
        c.strokeEllipseIn(Rect(6.5, 3, 7, 14));
        line(c, Point(3, 10), Point(17, 10));
        break;
      case 14:  // notices: a bell
        c.beginPath();
        c.moveTo(Point(4, 14.5));
        c.lineTo(Point(16, 14.5));
        c.lineTo(Point(14.5, 12.5));
        c.lineTo(Point(14.5, 8.5));
        c.addArc(Point(10, 8.5), 4.5, 0, kPi, false);
        c.lineTo(Point(5.5, 12.5));
        c.closePath();
        c.strokePath();
        dot(c, Point(10, 16.5), 1.2);
        break;
      case 15:  // favourites: a star
      {
        Path star;
        for (int k = 0; k < 10; ++k) {
          double r = k % 2 ? 3.2 : 7.5, a = -kPi / 2 + k * kPi / 5;
          Point p(10 + r * std::cos(a), 10.5 + r * std::sin(a));
          if (k == 0) star.moveTo(p);
          else star.lineTo(p);
        }
        star.close();
        c.beginPath();
        c.addPath(star);
        c.strokePath();
        break;
      }
      case 16:  // settings: a gear
        ring(c, Point(10, 10), 3);
        for (int k = 0; k < 8; ++k) {
          double a = k * kPi / 4;
          line(c, Point(10 + 5.2 * std::cos(a), 10 + 5.2 * std::sin(a)),
               Point(10 + 7.5 * std::cos(a), 10 + 7.5 * std::sin(a)));
        }
        ring(c, Point(10, 10), 5.2);
        break;
      default:  // anything else: a grid of four
        roundBox(c, Rect(3, 3, 6, 6), 1.5);
        roundBox(c, Rect(11, 3, 6, 6), 1.5);
        roundBox(c, Rect(3, 11, 6, 6), 1.5);
        roundBox(c, Rect(11, 11, 6, 6), 1.5);
        break;
    }
  };
}

// The menu's ground: a deep sea-green that darkens downwards, with a soft
// lighter patch where the entries start.
void menuBackground(Context& c) {
  const Size s = c.size();
  const int bands = static_cast<int>(s.height * 2);
  for (int i = 0; i < bands; ++i) {
    double t = double(i) / (bands - 1);
    c.setFillColor(Color::rgb255(28 - 14 * t, 86 - 36 * t, 104 - 38 * t));
    c.fillRect(Rect(0, i / 2.0, s.width, 0.5));
  }
  for (int k = 12; k > 0; --k) {
    c.setFillColor(Color::rgba(1, 1, 1, 0.012));
    double r = k * 9;
    c.fillEllipseIn(Rect(50 - r, 40 - r * 0.8, 2 * r, 1.6 * r));
  }
}

void scrollHint(Context& c, bool down) {
  pen(c, 1.4);
  ring(c, Point(12.5, 12.5), 11);
  c.beginPath();
  if (down) {
    c.moveTo(Point(7.5, 10.5));
    c.lineTo(Point(12.5, 15.5));
    c.lineTo(Point(17.5, 10.5));
  } else {
    c.moveTo(Point(7.5, 14.5));
    c.lineTo(Point(12.5, 9.5));
    c.lineTo(Point(17.5, 14.5));
  }
  c.strokePath();
}

void house(Context& c) {
  pen(c, 1.8);
  c.beginPath();
  c.moveTo(Point(4, 15));
  c.lineTo(Point(15, 5));
  c.lineTo(Point(26, 15));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(7.5, 13));
  c.lineTo(Point(7.5, 25));
  c.lineTo(Point(22.5, 25));
  c.lineTo(Point(22.5, 13));
  c.strokePath();
  roundBox(c, Rect(12.5, 18, 5, 7), 1);
}

// A pointing finger (tip at `tip`, hand below it).
void finger(Context& c, Point tip) {
  pen(c, 2);
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(tip.x - 3.5, tip.y, 7, 18), 3.5));
  c.strokePath();
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(tip.x - 9, tip.y + 12, 18, 16), 6));
  c.strokePath();
}

void doubleTap(Context& c) {
  finger(c, Point(25, 16));
  pen(c, 1.6);
  ring(c, Point(25, 16), 6);
  ring(c, Point(25, 16), 11);
}

void swipeLeft(Context& c) {
  finger(c, Point(30, 18));
  pen(c, 2);
  line(c, Point(24, 8), Point(6, 8));
  c.beginPath();
  c.moveTo(Point(11, 3.5));
  c.lineTo(Point(6, 8));
  c.lineTo(Point(11, 12.5));
  c.strokePath();
}

std::vector<Artwork> artwork() {
  std::vector<Artwork> all = {
      {"work_center_left_bg", {160, 284}, menuBackground},
      {"scrollhintdown", {25, 25}, [](Context& c) { scrollHint(c, true); }},
      {"scrollhintup", {25, 25}, [](Context& c) { scrollHint(c, false); }},
      {"home", {30, 30}, house},
      {"Double_Tap", {50, 50}, doubleTap},
      {"Swipe_Left", {50, 50}, swipeLeft},
  };
  // work-001 ... work-0017: the icon of each component number.
  for (int n = 1; n <= 17; ++n) all.push_back({"work-00" + std::to_string(n), {20, 20}, moduleIcon(n)});
  return all;
}

}  // namespace

TEST(HomeArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
