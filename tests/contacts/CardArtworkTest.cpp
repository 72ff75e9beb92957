// The pictures of the person cards (the buttons that save, dial, text and
// mail, and the row icons of the personnel information card) are our own
// artwork, drawn by the code below and bundled as @2x PNGs. After changing
// a drawing, run this test with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images
// to write the new files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// Shared shapes (disc, handset, envelope, bubble, head) take a position and a size, and the button
// and icon functions place them on a 24 pt or 20 pt canvas. The buttons paint a coloured disc and
// then a white glyph over it, while the icons use one grey-blue, with white for details inside a
// filled shape. Line width and stroke colour are context state, so a function sets what it needs
// before it strokes. artwork() ties the functions to their file names and hands the list to the
// test.
const Color kGreen = Color::rgb255(86, 192, 86);
const Color kBlue = Color::rgb255(9, 120, 236);
const Color kOrange = Color::rgb255(243, 150, 60);
const Color kWhite = Color::white();

void disc(Context& c, double size, const Color& color) {
  // One point stays free on all sides, so a size of 24 gives a 22 pt disc centred on (12, 12).
  c.fill(Path::ellipseIn(Rect(1, 1, size - 2, size - 2)), color);
}

// A handset inside a `size` box: a curved grip with the ear and mouth
// pieces at its ends.
void handset(Context& c, double x, double y, double size, const Color& color) {
  c.setStrokeColor(color);
  // The grip scales with the box: 2.16 pt for the 12 pt handset of the dial button and 2.52 pt for
  // the 14 pt one of the row icon.
  c.setLineWidth(size * 0.18);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(Point(x + size * 0.22, y + size * 0.2));
  c.curveTo(Point(x + size * 0.1, y + size * 0.5), Point(x + size * 0.5, y + size * 0.9),
            Point(x + size * 0.8, y + size * 0.78));
  c.strokePath();
  // The ear and mouth pieces sit over the two ends of the grip. The curve starts at (0.22, 0.2) of
  // the box, inside the first ellipse, and stops at (0.8, 0.78), inside the second.
  c.fill(Path::ellipseIn(Rect(x + size * 0.05, y + size * 0.02, size * 0.34, size * 0.28)), color);
  c.fill(Path::ellipseIn(Rect(x + size * 0.66, y + size * 0.62, size * 0.3, size * 0.34)), color);
}

void envelope(Context& c, double x, double y, double w, double h, const Color& color) {
  c.setLineWidth(w * 0.08);
  c.stroke(Path::roundedRect(Rect(x, y, w, h), w * 0.08), color);
  // The outline was given its colour as an argument, but strokePath uses the context's, so it is
  // set here for the flap. The flap dips to 0.55 of the height, which is y = 12.4 on the mail
  // button.
  c.setStrokeColor(color);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(x, y));
  c.lineTo(Point(x + w / 2, y + h * 0.55));
  c.lineTo(Point(x + w, y));
  c.strokePath();
}

void bubble(Context& c, double x, double y, double w, double h, const Color& color) {
  c.fill(Path::roundedRect(Rect(x, y, w, h * 0.75), h * 0.2), color);
  Path tail;
  // The body ends at 0.75 h and the tail starts at 0.7 h, so they overlap and leave no seam. On
  // the text button the body ends at y = 14.75 and the tail runs from 14.2 to 17.5.
  tail.moveTo(Point(x + w * 0.25, y + h * 0.7));
  tail.lineTo(Point(x + w * 0.2, y + h));
  tail.lineTo(Point(x + w * 0.5, y + h * 0.7));
  tail.close();
  c.fill(tail, color);
}

void head(Context& c, double x, double y, double w, const Color& color) {
  c.fill(Path::ellipseIn(Rect(x + w * 0.3, y, w * 0.4, w * 0.4)), color);
  Path body;
  body.moveTo(Point(x + w * 0.1, y + w));
  body.curveTo(Point(x + w * 0.1, y + w * 0.5), Point(x + w * 0.9, y + w * 0.5), Point(x + w * 0.9, y + w));
  body.close();
  c.fill(body, color);
}

// The 24 pt buttons of the card page: white glyphs on coloured discs.
void importButton(Context& c) {
  disc(c, 24, kGreen);
  head(c, 4, 5, 11, kWhite);
  // The two bars of the plus share the centre (18, 11), to the right of the head's 11 pt box,
  // which ends at x = 15.
  c.fill(Path::rect(Rect(15, 10, 6, 2)), kWhite);
  c.fill(Path::rect(Rect(17, 8, 2, 6)), kWhite);
}
void dialButton(Context& c) {
  disc(c, 24, kGreen);
  handset(c, 6, 6, 12, kWhite);
}
void smsButton(Context& c) {
  disc(c, 24, kBlue);
  bubble(c, 6, 6.5, 12, 11, kWhite);
}
void mailButton(Context& c) {
  disc(c, 24, kOrange);
  envelope(c, 6, 8, 12, 8, kWhite);
}

// The 20 pt row icons of the personnel information card.
const Color kIcon = Color::rgb255(90, 110, 140);
void mobileIcon(Context& c) {
  // stroke() takes a colour but no width, so the width has to be set before it.
  c.setLineWidth(1.6);
  c.stroke(Path::roundedRect(Rect(6, 2, 8, 16), 1.5), kIcon);
  c.fill(Path::ellipseIn(Rect(9, 14.5, 2, 2)), kIcon);
}
void officePhoneIcon(Context& c) { handset(c, 3, 3, 14, kIcon); }
void mailIcon(Context& c) { envelope(c, 2.5, 5, 15, 10, kIcon); }
void supervisorIcon(Context& c) {
  head(c, 1, 5, 12, kIcon);
  Path arrow;
  arrow.moveTo(Point(15.5, 2));
  arrow.lineTo(Point(19, 6.5));
  arrow.lineTo(Point(12, 6.5));
  arrow.close();
  c.fill(arrow, kIcon);
  // The shaft starts at y = 6, half a point inside the arrowhead, and is centred on the tip's x of
  // 15.5.
  c.fill(Path::rect(Rect(14.5, 6, 2, 8)), kIcon);
}
void dutyIcon(Context& c) {
  c.fill(Path::roundedRect(Rect(2, 6, 16, 11), 2), kIcon);
  c.setLineWidth(1.5);
  // The handle's lower edge lies at y = 7, inside the filled case that starts at 6. Being the same
  // colour it disappears there, and only the part above shows.
  c.stroke(Path::roundedRect(Rect(7, 3, 6, 4), 1), kIcon);
}
void departmentIcon(Context& c) {
  c.fill(Path::rect(Rect(8, 2, 4, 4)), kIcon);
  c.fill(Path::rect(Rect(2, 14, 4, 4)), kIcon);
  c.fill(Path::rect(Rect(14, 14, 4, 4)), kIcon);
  c.setLineWidth(1.2);
  c.setStrokeColor(kIcon);
  // The points are read in pairs, one pair for each line: the stem down to y = 10, the bar from x
  // = 4 to 16, and the two drops to the lower boxes. An added point must come with its partner.
  c.strokeLineSegments({Point(10, 6), Point(10, 10), Point(4, 10), Point(16, 10), Point(4, 10), Point(4, 14),
                        Point(16, 10), Point(16, 14)});
}
void subCompanyIcon(Context& c) {
  c.fill(Path::rect(Rect(3, 5, 8, 13)), kIcon);
  c.fill(Path::rect(Rect(12, 9, 5, 9)), kIcon);
  // The windows are painted white rather than cut out, so they must follow the building and stay
  // white on any background.
  for (double y : {7.0, 10.0, 13.0}) c.fill(Path::rect(Rect(5, y, 4, 1.5)), kWhite);
}
void stateIcon(Context& c) {
  c.setLineWidth(1.6);
  c.stroke(Path::ellipseIn(Rect(2.5, 2.5, 15, 15)), kIcon);
  c.setStrokeColor(kIcon);
  c.setLineCap(LineCap::Round);
  // Two separate lines from the centre (10, 10) make the clock's hands, so the centre is given
  // twice.
  c.strokeLineSegments({Point(10, 10), Point(10, 5.5), Point(10, 10), Point(13, 12)});
}
void officeIcon(Context& c) {
  c.fill(Path::ellipseIn(Rect(4, 1.5, 12, 12)), kIcon);
  Path tip;
  // The triangle's upper corners lie inside the circle: at y = 10 the circle is about 5.45 wide on
  // either side of x = 10, and the corners are 5 away. That joins the two without a notch.
  tip.moveTo(Point(5, 10));
  tip.lineTo(Point(15, 10));
  tip.lineTo(Point(10, 18.5));
  tip.close();
  c.fill(tip, kIcon);
  c.fill(Path::ellipseIn(Rect(7.5, 5, 5, 5)), kWhite);
}

std::vector<Artwork> artwork() {
  // These sizes only set the canvas. The drawings above have their coordinates written for 24 and
  // 20 points and do not grow with them.
  const Size button{24, 24}, row{20, 20};
  return {
      {"icon_import.png", button, importButton},
      {"icon_dial.png", button, dialButton},
      {"icon_sms.png", button, smsButton},
      {"icon_email.png", button, mailButton},
      {"手机.png", row, mobileIcon},
      {"telephone_icon.png", row, officePhoneIcon},
      {"邮件.png", row, mailIcon},
      {"上级.png", row, supervisorIcon},
      {"position_icon.png", row, dutyIcon},
      {"department_icon.png", row, departmentIcon},
      {"subsector.png", row, subCompanyIcon},
      {"state.png", row, stateIcon},
      {"办公地点.png", row, officeIcon},
  };
}

}  // namespace

TEST(CardArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
