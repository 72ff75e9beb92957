// The pictures of the address book and the colleague card are our own
// artwork, drawn by the code below and bundled as @2x PNGs: the card's
// background, call and SMS buttons, strip backdrop and eight row icons, the
// address book's title arrows, drop-down sheet and the tree's icons. After
// changing a drawing, run this test with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const Color kTeal = Color::rgb255(54, 122, 125);
const Color kIcon = Color::rgb255(92, 150, 152);
const Color kWhite = Color::white();
const Color kBlue = Color::rgb255(1, 122, 253);

// A wide band of teal fading to a lighter shade, with a few soft circles.
void personBackground(Context& c) {
  c.fill(Path::rect(Rect(0, 0, 320, 200)), kTeal);
  for (int i = 0; i < 10; ++i)
    c.fill(Path::rect(Rect(0, 100 + i * 10, 320, 10)), Color::rgb255(54 + i * 6, 122 + i * 5, 125 + i * 5));
  c.fill(Path::ellipseIn(Rect(-40, -60, 180, 180)), Color(1, 1, 1, 0.08));
  c.fill(Path::ellipseIn(Rect(210, 20, 150, 150)), Color(1, 1, 1, 0.06));
}

void ring(Context& c, double size) {
  c.setLineWidth(1.5);
  c.stroke(Path::ellipseIn(Rect(1, 1, size - 2, size - 2)), kWhite);
}

// A handset in a white ring.
void callButton(Context& c) {
  ring(c, 42);
  c.setStrokeColor(kWhite);
  c.setLineWidth(4);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(Point(15, 13));
  c.curveTo(Point(12, 21), Point(20, 30), Point(29, 28));
  c.strokePath();
  c.fill(Path::ellipseIn(Rect(11, 10, 7, 6)), kWhite);
  c.fill(Path::ellipseIn(Rect(26, 25, 6, 7)), kWhite);
}

// A speech bubble with three dots in a white ring.
void smsButton(Context& c) {
  ring(c, 42);
  c.fill(Path::roundedRect(Rect(11, 12, 20, 14), 4), kWhite);
  Path tail;
  tail.moveTo(Point(15, 25));
  tail.lineTo(Point(13, 31));
  tail.lineTo(Point(21, 25));
  tail.close();
  c.fill(tail, kWhite);
  for (double x : {15.5, 20.5, 25.5}) c.fill(Path::ellipseIn(Rect(x - 1.5, 17.5, 3, 3)), kTeal);
}

// The strip's backdrop: a translucent dark band.
void alphaColor(Context& c) { c.fill(Path::rect(Rect(0, 0, 320, 45)), Color(0, 0, 0, 0.25)); }

void phoneIcon(Context& c) {
  c.fill(Path::roundedRect(Rect(5, 1, 10, 18), 2), kIcon);
  c.fill(Path::rect(Rect(6.5, 3, 7, 12)), kWhite);
  c.fill(Path::ellipseIn(Rect(9, 16, 2, 2)), kWhite);
}
void deskPhoneIcon(Context& c) {
  c.fill(Path::roundedRect(Rect(2, 8, 16, 10), 2), kIcon);
  c.fill(Path::roundedRect(Rect(1, 3, 18, 4), 2), kIcon);
  for (double x : {6.0, 9.0, 12.0}) c.fill(Path::rect(Rect(x, 11, 2, 2)), kWhite);
}
void mailIcon(Context& c) {
  c.fill(Path::roundedRect(Rect(1, 4, 18, 12), 1.5), kIcon);
  c.setStrokeColor(kWhite);
  c.setLineWidth(1.4);
  c.beginPath();
  c.moveTo(Point(2, 5));
  c.lineTo(Point(10, 11));
  c.lineTo(Point(18, 5));
  c.strokePath();
}
void superiorIcon(Context& c) {
  c.fill(Path::ellipseIn(Rect(6.5, 1, 7, 7)), kIcon);
  c.fill(Path::roundedRect(Rect(4, 9, 12, 9), 3), kIcon);
  c.fill(Path::rect(Rect(9, 10, 2, 6)), kWhite);
}
void departmentIcon(Context& c) {
  c.fill(Path::rect(Rect(8, 1, 4, 4)), kIcon);
  c.fill(Path::rect(Rect(1, 14, 5, 5)), kIcon);
  c.fill(Path::rect(Rect(14, 14, 5, 5)), kIcon);
  c.setLineWidth(1.2);
  c.setStrokeColor(kIcon);
  c.strokeLineSegments({Point(10, 5), Point(10, 9), Point(3.5, 9), Point(16.5, 9), Point(3.5, 9), Point(3.5, 14),
                        Point(16.5, 9), Point(16.5, 14)});
}
void subCompanyIcon(Context& c) {
  c.fill(Path::rect(Rect(3, 4, 9, 15)), kIcon);
  c.fill(Path::rect(Rect(13, 9, 5, 10)), kIcon);
  for (double y : {6.0, 9.5, 13.0}) c.fill(Path::rect(Rect(5, y, 5, 1.5)), kWhite);
}
void workModeIcon(Context& c) {
  c.setLineWidth(1.6);
  c.stroke(Path::ellipseIn(Rect(2, 2, 16, 16)), kIcon);
  c.setStrokeColor(kIcon);
  c.setLineCap(LineCap::Round);
  c.strokeLineSegments({Point(10, 10), Point(10, 5), Point(10, 10), Point(13.5, 12.5)});
}
void officeIcon(Context& c) {
  c.fill(Path::ellipseIn(Rect(4, 1, 12, 12)), kIcon);
  Path tip;
  tip.moveTo(Point(5, 9.5));
  tip.lineTo(Point(15, 9.5));
  tip.lineTo(Point(10, 19));
  tip.close();
  c.fill(tip, kIcon);
  c.fill(Path::ellipseIn(Rect(7.5, 4.5, 5, 5)), kWhite);
}

// The title's arrow: a white chevron down (closed sheet) or up (open).
void chevron(Context& c, bool up) {
  c.setStrokeColor(kWhite);
  c.setLineWidth(2);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(2.5, up ? 9.5 : 4.5));
  c.lineTo(Point(7, up ? 4.5 : 9.5));
  c.lineTo(Point(11.5, up ? 9.5 : 4.5));
  c.strokePath();
}

// The sheet: a white rounded panel with a thin border and a notch on top
// pointing at the title.
void sheetPanel(Context& c) {
  Path panel = Path::roundedRect(Rect(1, 9, 158, 134), 5);
  c.fill(panel, kWhite);
  Path notch;
  notch.moveTo(Point(72, 10));
  notch.lineTo(Point(80, 1));
  notch.lineTo(Point(88, 10));
  notch.close();
  c.fill(notch, kWhite);
  c.setLineWidth(0.8);
  c.stroke(panel, Color::rgb255(200, 200, 200));
}

void company(Context& c) {
  c.fill(Path::rect(Rect(3, 6, 12, 11)), kBlue);
  Path roof;
  roof.moveTo(Point(1, 7));
  roof.lineTo(Point(9, 1));
  roof.lineTo(Point(17, 7));
  roof.close();
  c.fill(roof, kBlue);
  c.fill(Path::rect(Rect(7.5, 11, 3, 6)), kWhite);
}
// A boxed minus (open or empty) or plus (closed).
void box(Context& c, bool plus) {
  c.setLineWidth(1.2);
  c.stroke(Path::roundedRect(Rect(1, 1, 13, 13), 2), Color::rgb255(120, 120, 120));
  c.fill(Path::rect(Rect(4, 6.8, 7, 1.4)), Color::rgb255(120, 120, 120));
  if (plus) c.fill(Path::rect(Rect(6.8, 4, 1.4, 7)), Color::rgb255(120, 120, 120));
}

std::vector<Artwork> artwork() {
  const Size row{20, 20};
  return {
      {"personbackground", {320, 200}, personBackground},
      {"personcall", {42, 42}, callButton},
      {"personsms", {42, 42}, smsButton},
      {"alphacolor", {320, 45}, alphaColor},
      {"person08", row, phoneIcon},
      {"person07", row, deskPhoneIcon},
      {"person06", row, mailIcon},
      {"person05", row, superiorIcon},
      {"person04", row, departmentIcon},
      {"person03", row, subCompanyIcon},
      {"person02", row, workModeIcon},
      {"person01", row, officeIcon},
      {"down-w", {14, 14}, [](Context& c) { chevron(c, false); }},
      {"down-up.png", {14, 14}, [](Context& c) { chevron(c, true); }},
      {"xialakaung", {160, 144}, sheetPanel},
      {"workhome", {18, 18}, company},
      {"workjia", {15, 15}, [](Context& c) { box(c, true); }},
      {"workjian", {15, 15}, [](Context& c) { box(c, false); }},
  };
}

}  // namespace

TEST(AddressbookArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
