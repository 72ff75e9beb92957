// The pictures of the people rows' action bar (call, SMS, chat, mail,
// schedule, the separator and the attention buttons) are our own artwork,
// drawn by the code below. The bundle holds them as @2x PNGs; this test
// keeps the two in step. After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new PNGs.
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

// Spans 1 to 31 on both axes, leaving a one-point margin on the 32-point canvas. It has to be
// drawn before the white symbol, which it would otherwise cover.
void disc(Context& c, Color color) { c.fill(Path::ellipseIn(Rect(1, 1, 30, 30)), color); }

void handset(Context& c) {
  disc(c, Color::rgb255(67, 184, 104));
  Path p;
  // One closed outline. The first point of each curveTo is where the curve ends and the other two
  // bend it, so the next segment sets off from that first point.
  p.moveTo(Point(11, 8));
  p.curveTo(Point(14.5, 12.5), Point(12.5, 8), Point(15, 10.5));
  p.lineTo(Point(13, 15));
  p.curveTo(Point(17, 19), Point(14, 17), Point(15, 18));
  p.lineTo(Point(19.5, 17));
  p.curveTo(Point(24, 20.5), Point(21.5, 17.5), Point(24, 19));
  p.lineTo(Point(22.5, 23.5));
  p.curveTo(Point(8.5, 9.5), Point(14, 23.5), Point(8.5, 18));
  p.close();
  c.fill(p, kWhite);
}

void bubble(Context& c) {
  disc(c, Color::rgb255(255, 152, 0));
  Path p = Path::roundedRect(Rect(8, 9, 16, 11), 3);
  // The tail joins the body's path, so one fill paints both. It starts at y 19, inside the body
  // that ends at y 20, which leaves no gap between them.
  p.moveTo(Point(11, 19));
  p.lineTo(Point(10, 24));
  p.lineTo(Point(15, 19.5));
  p.close();
  c.fill(p, kWhite);
  c.setFillColor(Color::rgb255(255, 152, 0));
  // The dots start at x 11, 15 and 19; the last ends at 21.2, inside the body's 8 to 24.
  for (int i = 0; i < 3; ++i) c.fillEllipseIn(Rect(11 + i * 4, 13.5, 2.2, 2.2));
}

void chat(Context& c) {
  disc(c, Color::rgb255(26, 173, 25));
  c.fill(Path::ellipseIn(Rect(6.5, 8.5, 13, 10.5)), kWhite);
  Path tail;
  tail.moveTo(Point(9, 17));
  tail.lineTo(Point(8, 20.5));
  tail.lineTo(Point(12, 18.5));
  tail.close();
  c.fill(tail, kWhite);
  c.setLineWidth(1.4);
  // A green ellipse one point larger on every side than the small white one after it. Without this
  // rim the two white bubbles would run together.
  c.fill(Path::ellipseIn(Rect(14, 13, 12, 9.5)), Color::rgb255(26, 173, 25));
  c.fill(Path::ellipseIn(Rect(15, 14, 10, 7.5)), kWhite);
}

void envelope(Context& c) {
  disc(c, Color::rgb255(33, 150, 243));
  c.fill(Path::roundedRect(Rect(8, 10.5, 16, 11), 1.5), kWhite);
  // The flap is stroked in the disc's colour, so it looks cut out of the white envelope.
  c.setStrokeColor(Color::rgb255(33, 150, 243));
  c.setLineWidth(1.3);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(8.5, 11.5));
  c.lineTo(Point(16, 17));
  c.lineTo(Point(23.5, 11.5));
  c.strokePath();
}

void calendar(Context& c) {
  const Color red = Color::rgb255(244, 67, 54);
  disc(c, red);
  c.fill(Path::roundedRect(Rect(8.5, 9.5, 15, 14), 2), kWhite);
  c.setFillColor(red);
  c.fillRect(Rect(8.5, 13, 15, 1.3));
  // Columns start at x 10.5, 14.5 and 18.5, rows at y 15.8 and 19.3. The last cell ends at 20.9 by
  // 21.3, inside the page, whose edges are at 23.5.
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) c.fillRect(Rect(10.5 + col * 4, 15.8 + row * 3.5, 2.4, 2));
  c.setFillColor(kWhite);
  // The two binding rings start at y 7.5, two points above the page, and run into its white below.
  c.fillRect(Rect(11.5, 7.5, 1.6, 4));
  c.fillRect(Rect(18.9, 7.5, 1.6, 4));
}

void separator(Context& c) {
  // A soft shadow falling to the right of a thin line.
  for (int i = 0; i < 5; ++i) {
    // Opacity falls from 0.22 in the first strip to 0.06 in the fifth, which ends at x 6 on a
    // canvas 6.5 wide.
    c.setFillColor(Color::white(0.5, 0.22 - i * 0.04));
    c.fillRect(Rect(1 + i, 0, 1, 59));
  }
  c.setFillColor(Color::rgb255(196, 196, 196));
  c.fillRect(Rect(0, 0, 1, 59));
}

void attention(Context& c, bool add) {
  const Color color = add ? Color::rgb255(1, 122, 253) : Color::rgb255(150, 150, 150);
  c.setStrokeColor(color);
  c.setLineWidth(2);
  // The stroke is two points wide and centred on the rectangle's edge, so the ring's ink reaches
  // from 1 to 29 of the 30 points.
  c.strokeEllipseIn(Rect(2, 2, 26, 26));
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(Point(9, 15));
  c.lineTo(Point(21, 15));
  // The upright bar turns the minus into a plus; both bars cross at the ring's centre, (15, 15).
  if (add) {
    c.moveTo(Point(15, 9));
    c.lineTo(Point(15, 21));
  }
  c.strokePath();
}

std::vector<Artwork> artwork() {
  // Sizes are in points, so at @2x the separator's 6.5 by 59 becomes 13 by 118 whole pixels.
  return {
      {"dianhua", {32, 32}, handset},
      {"duanxin", {32, 32}, bubble},
      {"weixin", {32, 32}, chat},
      {"youjian", {32, 32}, envelope},
      {"daiban", {32, 32}, calendar},
      {"kongtiao", {6.5, 59}, separator},
      {"blog_add", {30, 30}, [](Context& c) { attention(c, true); }},
      {"blog_cancel", {30, 30}, [](Context& c) { attention(c, false); }},
  };
}

}  // namespace

// A picture left out of artwork() is not checked here.
TEST(CellArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
