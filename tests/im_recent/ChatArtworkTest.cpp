// The chat drawer's icons, the history's tab pointer and the broadcast
// avatar, drawn here and bundled under resources/images.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Context;
using platform::LineCap;
using platform::Path;
using platform::Point;
using platform::Rect;

// Draws a set of small pictures in code and passes them to a check against the bundled files. Each
// row of the table in the test pairs a file name with a size and the function that draws it, so a
// function works in the coordinates of that size, with the origin at a corner. Two shapes are
// shared: one takes a place and a scale, the other a colour, and thin functions reuse them for
// several pictures.
const Color kIconGrey = Color::rgb255(88, 98, 110);
const Color kBlue = Color::rgb255(1, 122, 253);

// Sets the pen and draws nothing itself, so callers run it before the stroke that needs it.
void stroked(Context& c, const Color& colour, double width) {
  c.setStrokeColor(colour);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
}

// A megaphone pointing right, in a box of `s` points from `o`.
void megaphone(Context& c, Point o, double s, const Color& colour) {
  Path horn;
  horn.moveTo(Point(o.x + s * 0.18, o.y + s * 0.38));
  horn.lineTo(Point(o.x + s * 0.72, o.y + s * 0.14));
  horn.lineTo(Point(o.x + s * 0.72, o.y + s * 0.86));
  horn.lineTo(Point(o.x + s * 0.18, o.y + s * 0.62));
  horn.close();
  c.fill(horn, colour);
  c.setFillColor(colour);
  // The block spans 0.08 to 0.20 of the width while the horn starts at 0.18, so the two overlap
  // and leave no gap.
  c.fillRect(Rect(o.x + s * 0.08, o.y + s * 0.38, s * 0.12, s * 0.24));
  stroked(c, colour, s * 0.07);
  c.beginPath();
  // The arc reaches 0.76 + 0.16 = 0.92 of the box, and half the pen's 0.07 takes it to 0.955,
  // still inside.
  c.addArc(Point(o.x + s * 0.76, o.y + s * 0.5), s * 0.16, -0.9, 0.9, false);
  c.strokePath();
}

void broadcastAvatar(Context& c) {
  c.setFillColor(Color::rgb255(255, 150, 40));
  c.fillEllipseIn(Rect(0, 0, 44, 44));
  // A box of 26 from 9 ends at 35, which leaves 9 points on each side of the 44 point circle.
  megaphone(c, Point(9, 9), 26, Color::white());
}

void discuss(Context& c) {
  Path back;
  back.addRoundedRect(Rect(9, 3, 13, 10), 3);
  c.fill(back, Color::rgb255(150, 160, 172));
  Path front;
  front.addRoundedRect(Rect(2, 8, 15, 11), 3);
  // The tail joins the bubble's path, so one fill paints both; its upper corners lie inside the
  // bubble, which ends at y 19.
  front.moveTo(Point(5, 18));
  front.lineTo(Point(4, 22));
  front.lineTo(Point(9, 18.5));
  front.close();
  c.fill(front, kIconGrey);
}

void guangbo(Context& c) { megaphone(c, Point(1, 1), 22, kIconGrey); }

void chathis(Context& c) {
  stroked(c, kIconGrey, 2);
  c.strokeEllipseIn(Rect(3, 3, 18, 18));
  c.beginPath();
  c.moveTo(Point(12, 7));
  c.lineTo(Point(12, 12));
  c.lineTo(Point(16, 14));
  c.strokePath();
}

void clearhis(Context& c) {
  stroked(c, kIconGrey, 2);
  c.beginPath();
  c.moveTo(Point(4, 6));
  c.lineTo(Point(20, 6));
  c.moveTo(Point(9.5, 6));
  c.lineTo(Point(10, 3));
  c.lineTo(Point(14, 3));
  c.lineTo(Point(14.5, 6));
  c.moveTo(Point(6, 8));
  c.lineTo(Point(7, 21));
  c.lineTo(Point(17, 21));
  c.lineTo(Point(18, 8));
  c.moveTo(Point(10, 10));
  c.lineTo(Point(10, 18));
  c.moveTo(Point(14, 10));
  c.lineTo(Point(14, 18));
  c.strokePath();
}

void bell(Context& c, const Color& colour) {
  Path body;
  body.moveTo(Point(5, 17));
  // The end point comes first, then the two control points: this curve runs from (5, 17) to (12,
  // 4).
  body.curveTo(Point(12, 4), Point(6, 13), Point(6, 4));
  body.curveTo(Point(19, 17), Point(18, 4), Point(18, 13));
  body.close();
  c.fill(body, colour);
  c.setFillColor(colour);
  c.fillRect(Rect(4, 16.5, 16, 2));
  c.fillEllipseIn(Rect(10, 18.5, 4, 4));
  c.fillEllipseIn(Rect(10.5, 2, 3, 3));
}

void notifyOn(Context& c) { bell(c, kIconGrey); }

void notifyOff(Context& c) {
  bell(c, Color::rgb255(170, 176, 184));
  stroked(c, Color::rgb255(220, 60, 50), 2);
  c.beginPath();
  c.moveTo(Point(3, 3));
  c.lineTo(Point(21, 21));
  c.strokePath();
}

// The tab pointer: a small bump in the strip's line, open at the bottom.
void tuqi(Context& c) {
  Path bump;
  bump.moveTo(Point(0, 6.5));
  bump.lineTo(Point(7, 0.5));
  bump.lineTo(Point(14, 6.5));
  bump.close();
  c.fill(bump, Color::rgb255(250, 250, 250));
  stroked(c, Color::rgb255(212, 212, 212), 1);
  // The outline is a second, unclosed path, because stroking the closed one would draw a line
  // along the bottom.
  c.beginPath();
  c.moveTo(Point(0, 6.5));
  c.lineTo(Point(7, 0.5));
  c.lineTo(Point(14, 6.5));
  c.strokePath();
}

TEST(ChatArtworkTest, BundledPicturesAreWhatTheirCodeDraws) {
  expectArtworkBundled({
      {"recente_borastcast.png", {44, 44}, broadcastAvatar},
      {"weixin_discuss.png", {24, 24}, discuss},
      {"weixin_guangbo.png", {24, 24}, guangbo},
      {"weixin_chathis.png", {24, 24}, chathis},
      {"weixin_clearhis.png", {24, 24}, clearhis},
      {"weixin_notify.png", {24, 24}, notifyOn},
      {"weixin_notify!.png", {24, 24}, notifyOff},
      {"tuqi.png", {14, 6.5}, tuqi},
  });
}

}  // namespace
}  // namespace nimbra::test
