// The pictures of the person picker's lists and fan menu (check boxes, the
// organisation tree's icons, the corner button, the items and their tab
// icons) are our own artwork, drawn by the code below. The bundle holds
// them as @2x PNGs; this test keeps the two in step. After changing a
// drawing, run it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to
// write the new PNGs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// Plain functions paint shapes into a Context, and artwork() pairs them with a file name and a
// canvas size in points for the one test at the end. The check box, house, folder, button and
// arrow drawings use fixed coordinates that fit the size listed for them, so a new size there
// needs new coordinates here. The glyphs and the capsule take a Size and scale with it, which lets
// one glyph serve both the tabs and the corner. Later shapes cover earlier ones, so the order of
// the fill and stroke calls is part of the picture.
const Color kBlue = Color::rgb255(9, 120, 236);
const Color kWhite = Color::white();

void checkBox(Context& c, bool on) {
  Path box = Path::roundedRect(Rect(1, 1, 14, 14), 3);
  // The ticked box needs no rim. Its tick goes through strokePath, which takes no colour argument,
  // so colour, width, caps and joins are set on the context first.
  if (on) {
    c.fill(box, kBlue);
    c.setStrokeColor(kWhite);
    c.setLineWidth(2);
    c.setLineCap(LineCap::Round);
    c.setLineJoin(LineJoin::Round);
    c.beginPath();
    c.moveTo(Point(4.5, 8.5));
    c.lineTo(Point(7, 11));
    c.lineTo(Point(11.5, 5));
    c.strokePath();
  } else {
    c.fill(box, kWhite);
    c.setLineWidth(1);
    // A stroke is centred on its path, so the rim is inset by half its 1 pt width: 1.5 - 0.5 = 1,
    // the edge of the filled box. The radius drops from 3 to 2.5 for the same reason, keeping the
    // corners concentric.
    c.stroke(Path::roundedRect(Rect(1.5, 1.5, 13, 13), 2.5), Color::rgb255(170, 170, 175));
  }
}

void house(Context& c) {
  const Color roof = Color::rgb255(220, 96, 52), wall = Color::rgb255(243, 180, 80);
  Path r;
  r.moveTo(Point(8.5, 1));
  r.lineTo(Point(16.5, 8));
  r.lineTo(Point(0.5, 8));
  r.close();
  c.fill(r, roof);
  c.fill(Path::rect(Rect(2.5, 8, 12, 7.5)), wall);
  // The door reuses the roof colour and must follow the wall, which would otherwise cover it. Both
  // end at y = 15.5, and the door is centred on x = 8.5 like the roof's peak.
  c.fill(Path::rect(Rect(7, 10.5, 3, 5)), roof);
}

void folder(Context& c, bool open) {
  const Color body = open ? Color::rgb255(67, 160, 71) : Color::rgb255(243, 180, 80);
  // The tab reaches down to y = 4.5 while the body starts at 2.5. The two overlap in one colour
  // and read as a single shape.
  c.fill(Path::roundedRect(Rect(0.5, 1.5, 4.5, 3), 1), body);
  c.fill(Path::roundedRect(Rect(0.5, 2.5, 9, 7), 1.2), body);
  if (open) {
    c.setStrokeColor(kWhite);
    c.setLineWidth(1.2);
    c.beginPath();
    c.moveTo(Point(5, 4));
    c.lineTo(Point(5, 9));
    // A second moveTo starts a new subpath, so one strokePath draws both bars of the plus, which
    // cross at (5, 6.5).
    c.moveTo(Point(2.5, 6.5));
    c.lineTo(Point(7.5, 6.5));
    c.strokePath();
  }
}

// A person: head and shoulders, `w` wide at (x, y).
void person(Context& c, double x, double y, double w, const Color& color) {
  c.fill(Path::ellipseIn(Rect(x + w * 0.3, y, w * 0.4, w * 0.4)), color);
  Path body;
  body.moveTo(Point(x, y + w * 1.0));
  body.curveTo(Point(x + w, y + w * 1.0), Point(x + w * 0.05, y + w * 0.45), Point(x + w * 0.95, y + w * 0.45));
  body.close();
  c.fill(body, color);
}

void peopleGlyph(Context& c, Size s, const Color& color) {
  // The figure takes 0.8 of the height and starts 0.1 down. On the 35 by 32 tab that gives w =
  // 25.6, x = 4.7 and y = 3.2.
  const double w = s.height * 0.8;
  person(c, (s.width - w) / 2, s.height * 0.1, w, color);
}

void treeGlyph(Context& c, Size s, const Color& color) {
  // Positions are fractions of the canvas and the two lower boxes mirror each other. At 35 by 32 a
  // box is 9.8 by 7.68, the left one spans x 3.5 to 13.3 and the right one 21.7 to 31.5.
  const double bw = s.width * 0.28, bh = s.height * 0.24;
  const double cx = s.width / 2;
  c.fill(Path::roundedRect(Rect(cx - bw / 2, s.height * 0.08, bw, bh), 2), color);
  c.fill(Path::roundedRect(Rect(s.width * 0.1, s.height * 0.66, bw, bh), 2), color);
  c.fill(Path::roundedRect(Rect(s.width * 0.9 - bw, s.height * 0.66, bw, bh), 2), color);
  c.setStrokeColor(color);
  // The line grows with the height but not below 1.5 pt: 32 gives 1.92 and 43 gives 2.58, so the
  // floor takes effect only under a height of 25.
  c.setLineWidth(std::max(1.5, s.height * 0.06));
  c.beginPath();
  // The trunk runs from the bottom of the top box to mid-height. The second subpath goes up from
  // the left box, across and down to the right box, meeting the trunk at 0.5 of the height.
  c.moveTo(Point(cx, s.height * 0.08 + bh));
  c.lineTo(Point(cx, s.height * 0.5));
  c.moveTo(Point(s.width * 0.1 + bw / 2, s.height * 0.66));
  c.lineTo(Point(s.width * 0.1 + bw / 2, s.height * 0.5));
  c.lineTo(Point(s.width * 0.9 - bw / 2, s.height * 0.5));
  c.lineTo(Point(s.width * 0.9 - bw / 2, s.height * 0.66));
  c.strokePath();
}

void groupGlyph(Context& c, Size s, const Color& color) {
  const double w = s.height * 0.62;
  // The two rear figures are translucent and overlap by 0.1 w around the centre. The front one is
  // larger, opaque and drawn last so that it covers them.
  person(c, s.width / 2 - w * 0.95, s.height * 0.3, w, color.withAlpha(0.75));
  person(c, s.width / 2 - w * 0.05, s.height * 0.3, w, color.withAlpha(0.75));
  person(c, (s.width - w * 1.1) / 2, s.height * 0.05, w * 1.1, color);
}

void cornerButton(Context& c) {
  Path p;
  // The path starts one radius below the corner, where the first arc begins. The top corners have
  // radii 8 and 16 (79 = 95 - 16), and the bottom corners stay square.
  p.moveTo(Point(0, 8));
  p.addArcToPoint(Point(0, 0), Point(8, 0), 8);
  p.lineTo(Point(79, 0));
  p.addArcToPoint(Point(95, 0), Point(95, 16), 16);
  p.lineTo(Point(95, 94));
  p.lineTo(Point(0, 94));
  p.close();
  c.fill(p, Color::rgb255(248, 248, 250));
  c.setLineWidth(1);
  c.stroke(p, Color::rgb255(190, 198, 210));
}

void itemBackground(Context& c) {
  c.fill(Path::ellipseIn(Rect(2, 2, 56, 56)), Color::rgb255(1, 122, 253));
  c.setLineWidth(2);
  // The ring is 2 pt wide on a circle inset by 1 pt, so it covers x from 2 to 4 on the left and
  // its outer edge meets the disc's.
  c.stroke(Path::ellipseIn(Rect(3, 3, 54, 54)), Color::white(1.0, 0.85));
}

// The picker's "Selected(" capsule: a white pill with a blue rim.
void capsule(Context& c, Size size) {
  // The radius is half the inset height, which makes the ends full semicircles: for 129 by 32 the
  // rectangle is 128 by 31 and the radius 15.5.
  c.fill(Path::roundedRect(Rect(0.5, 0.5, size.width - 1, size.height - 1), size.height / 2 - 0.5), kWhite);
  c.setLineWidth(1);
  c.stroke(Path::roundedRect(Rect(0.5, 0.5, size.width - 1, size.height - 1), size.height / 2 - 0.5),
           Color::rgb255(3, 121, 255));
}

// The basket of chosen people: two heads over a tray.
void basket(Context& c) {
  // This is the blue of the capsule's rim and of the bin, not kBlue, so a change to kBlue leaves
  // these three as they are.
  const Color blue = Color::rgb255(3, 121, 255);
  c.fill(Path::ellipseIn(Rect(3, 1, 5, 5)), blue);
  c.fill(Path::ellipseIn(Rect(8, 2, 4.5, 4.5)), blue);
  c.fill(Path::roundedRect(Rect(1, 7, 13, 3), 1.5), blue);
  c.fill(Path::roundedRect(Rect(0, 11, 15, 4), 1), blue);
}

// "Empty": a bin.
void bin(Context& c) {
  const Color blue = Color::rgb255(3, 121, 255);
  c.fill(Path::rect(Rect(1, 2.5, 13, 1.5)), blue);
  c.fill(Path::rect(Rect(5.5, 0.5, 4, 2)), blue);
  Path body;
  // The body starts at y = 5 and the lid ends at 4, and that gap sets them apart. The sides taper
  // from 10 pt to 8 pt around x = 7.5.
  body.moveTo(Point(2.5, 5));
  body.lineTo(Point(12.5, 5));
  body.lineTo(Point(11.5, 15.5));
  body.lineTo(Point(3.5, 15.5));
  body.close();
  c.fill(body, blue);
}

// The title's small arrow, pointing down or up.
void arrow(Context& c, bool down) {
  Path p;
  // Both directions fill the whole 7.5 by 6 canvas, with the tip at half the width.
  if (down) {
    p.moveTo(Point(0, 0));
    p.lineTo(Point(7.5, 0));
    p.lineTo(Point(3.75, 6));
  } else {
    p.moveTo(Point(0, 6));
    p.lineTo(Point(7.5, 6));
    p.lineTo(Point(3.75, 0));
  }
  p.close();
  c.fill(p, kWhite);
}

std::vector<Artwork> artwork() {
  // The lambdas below capture these sizes by copy because they are run after this function has
  // returned. The numbers in the names do not pair up: bg_group_expand2 is the tree and 3 the
  // group, while bg_group2 is the group and 3 the tree.
  const Size tab{35, 32}, corner{55, 43};
  return {
      {"cb_glossy_on.png", {16, 16}, [](Context& c) { checkBox(c, true); }},
      {"cb_glossy_off.png", {16, 16}, [](Context& c) { checkBox(c, false); }},
      {"org_house.png", {17, 16}, house},
      {"org_folder.png", {10, 10}, [](Context& c) { folder(c, false); }},
      {"org_plus.png", {10, 10}, [](Context& c) { folder(c, true); }},
      {"bottom_thumb", {95, 94}, cornerButton},
      {"thumb_item_bg.png", {60, 60}, itemBackground},
      {"bg_group_expand1.png", tab, [tab](Context& c) { peopleGlyph(c, tab, kWhite); }},
      {"bg_group_expand2.png", tab, [tab](Context& c) { treeGlyph(c, tab, kWhite); }},
      {"bg_group_expand3.png", tab, [tab](Context& c) { groupGlyph(c, tab, kWhite); }},
      {"bg_group1.png", corner, [corner](Context& c) { peopleGlyph(c, corner, kBlue); }},
      {"bg_group2.png", corner, [corner](Context& c) { groupGlyph(c, corner, kBlue); }},
      {"bg_group3.png", corner, [corner](Context& c) { treeGlyph(c, corner, kBlue); }},
      {"bottom_btn_r.png", {129, 32}, [](Context& c) { capsule(c, {129, 32}); }},
      {"bottom_btn_r_image.png", {15, 16}, basket},
      {"clear_all.png", {15, 16}, bin},
      {"navigationbar_arrow_down.png", {7.5, 6}, [](Context& c) { arrow(c, true); }},
      {"navigationbar_arrow_up.png", {7.5, 6}, [](Context& c) { arrow(c, false); }},
      {"title_line", {1, 49}, [](Context& c) { c.fill(Path::rect(Rect(0, 0, 1, 49)), Color::white(1.0, 0.35)); }},
      {"devide_line.png", {320, 1.5}, [](Context& c) { c.fill(Path::rect(Rect(0, 0, 320, 1.5)), Color::rgb255(220, 220, 224)); }},
      {"bg_bottom.png", {320, 55}, [](Context& c) {
         c.fill(Path::rect(Rect(0, 0, 320, 55)), kWhite);
         // Half a point is one pixel at @2x. The line must follow the white fill, which would hide
         // it.
         c.fill(Path::rect(Rect(0, 0, 320, 0.5)), Color::rgb255(168, 168, 168));
       }},
  };
}

}  // namespace

// A drawing is compared only if artwork() lists it, so a new picture needs an entry there.
TEST(ContactsArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
