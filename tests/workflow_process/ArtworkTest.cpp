// The pictures of the operation bars, the "More" cover and the opinion
// panel are our own artwork, drawn by the code below. The bundle holds
// them at @2x; this test keeps the two in step. After changing a drawing,
// run it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the
// new files.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// Builds a list of named pictures, each with a size in points and a function that draws it, and
// passes the list to expectArtworkBundled, which sets the drawings against the bundle. The drawing
// functions paint straight onto the Context they are given, so a later shape covers an earlier one
// and the order of calls is part of the picture. Fill colour and line width stay set on that
// context between calls, so each function sets the ones it uses. Coordinates are fixed for one
// canvas size: moving a glyph to another size means drawing it again.
const Color kWhite = Color::white();

// An operation button: a disc with its glyph above the caption's line;
// pressed, the button gets a light plate and the disc darkens.
void operationButton(Context& c, Color disc, bool pressed, void (*glyph)(Context&)) {
  // The plate is painted before the disc, or it would hide it. The disc is a copy of the caller's
  // colour, so darkening it here leaves the shared constant alone: kGreen's 160 becomes 128, for
  // instance.
  if (pressed) {
    c.fill(Path::roundedRect(Rect(4, 2, 72, 41), 6), Color::rgb255(226, 232, 240));
    disc = Color::rgba(disc.r * 0.8, disc.g * 0.8, disc.b * 0.8, 1);
  }
  c.setFillColor(disc);
  // The disc is centred on (40, 12) with radius 10, and the glyphs are laid out around that same
  // point.
  c.fillEllipseIn(Rect(30, 2, 20, 20));
  glyph(c);
}

void check(Context& c) {
  Path p;
  p.moveTo(Point(34.5, 12));
  p.lineTo(Point(38.5, 16));
  p.lineTo(Point(45.5, 8));
  c.setLineWidth(2.2);
  c.stroke(p, kWhite);
}

// Two separate strokes in one path: the second moveTo lifts the pen, so the ends are not joined
// into a Z.
void cross(Context& c) {
  Path p;
  p.moveTo(Point(35.5, 7.5));
  p.lineTo(Point(44.5, 16.5));
  p.moveTo(Point(44.5, 7.5));
  p.lineTo(Point(35.5, 16.5));
  c.setLineWidth(2.2);
  c.stroke(p, kWhite);
}

void arrow(Context& c) {
  Path p;
  p.moveTo(Point(34, 12));
  p.lineTo(Point(45, 12));
  p.moveTo(Point(41, 8));
  p.lineTo(Point(45.5, 12));
  p.lineTo(Point(41, 16));
  c.setLineWidth(2.2);
  c.stroke(p, kWhite);
}

void seal(Context& c) {
  c.setLineWidth(1.8);
  c.stroke(Path::roundedRect(Rect(35, 7, 10, 10), 2), kWhite);
  c.setFillColor(kWhite);
  // A 3 point square from 38.5 and 10.5 has its middle at (40, 12), the middle of the outline and
  // of the disc.
  c.fillRect(Rect(38.5, 10.5, 3, 3));
}

void dots(Context& c) {
  c.setFillColor(kWhite);
  // Each x is a dot's centre, so half the 3.2 width is taken off: the first dot runs from 32.9 to
  // 36.1. Vertically 10.4 + 1.6 gives 12, the disc's middle.
  for (double x : {34.5, 40.0, 45.5}) c.fillEllipseIn(Rect(x - 1.6, 10.4, 3.2, 3.2));
}

const Color kGreen = Color::rgb255(46, 160, 90);
const Color kRed = Color::rgb255(214, 64, 54);
const Color kBlue = Color::rgb255(1, 122, 253);
const Color kOrange = Color::rgb255(232, 120, 36);
const Color kGrey = Color::rgb255(140, 148, 160);

// The panel's function button: a blue disc with a plus (turned when open).
void functionButton(Context& c, Color disc) {
  c.setFillColor(disc);
  c.fillEllipseIn(Rect(5, 5, 40, 40));
  Path p;
  p.moveTo(Point(25, 15));
  p.lineTo(Point(25, 35));
  p.moveTo(Point(15, 25));
  p.lineTo(Point(35, 25));
  c.setLineWidth(3);
  c.stroke(p, kWhite);
}

void closeButton(Context& c, Color disc) {
  c.setFillColor(disc);
  c.fillEllipseIn(Rect(2, 2, 24, 24));
  Path p;
  p.moveTo(Point(9.5, 9.5));
  p.lineTo(Point(18.5, 18.5));
  p.moveTo(Point(18.5, 9.5));
  p.lineTo(Point(9.5, 18.5));
  c.setLineWidth(2);
  c.stroke(p, kWhite);
}

// Menu icons, 28 points square: a tinted tile with a white sign.
void tile(Context& c, Color color) { c.fill(Path::roundedRect(Rect(1, 1, 26, 26), 6), color); }

void penIcon(Context& c) {
  tile(c, Color::rgb255(92, 107, 192));
  Path p;
  p.moveTo(Point(8, 20));
  p.lineTo(Point(18, 8));
  p.lineTo(Point(21, 11));
  p.lineTo(Point(11, 22));
  p.lineTo(Point(7.5, 22.5));
  p.close();
  c.fill(p, kWhite);
}

// The ring's lower edge is y 20 and its 2 point line reaches 1 further, to 21, just where the bar
// starts.
void markIcon(Context& c) {
  tile(c, kOrange);
  c.setLineWidth(2);
  c.stroke(Path::ellipseIn(Rect(7, 6, 14, 14)), kWhite);
  c.setFillColor(kWhite);
  c.fillRect(Rect(7, 21, 14, 2.5));
}

void micIcon(Context& c) {
  tile(c, kGreen);
  c.fill(Path::roundedRect(Rect(11, 5, 6, 11), 3), kWhite);
  Path p;
  p.addArc(Point(14, 13), 6, 0, std::numbers::pi, false);
  // Without this moveTo the stem would be joined to the arc's end by a slanting line. It starts at
  // y 19, the arc's centre 13 plus its radius 6.
  p.moveTo(Point(14, 19));
  p.lineTo(Point(14, 23));
  c.setLineWidth(1.8);
  c.stroke(p, kWhite);
}

void cameraIcon(Context& c) {
  tile(c, kBlue);
  c.fill(Path::roundedRect(Rect(5, 9, 18, 12), 2), kWhite);
  c.setFillColor(kWhite);
  // The hump runs from y 7 to 10 and the body starts at 9, so they overlap by a point and no seam
  // shows.
  c.fillRect(Rect(10, 7, 8, 3));
  c.setFillColor(kBlue);
  // The lens has the tile's own blue, so it looks like a hole in the white body. Both are centred
  // on (14, 15).
  c.fillEllipseIn(Rect(10.5, 11.5, 7, 7));
}

void albumIcon(Context& c) {
  tile(c, Color::rgb255(200, 80, 150));
  c.setLineWidth(1.8);
  c.stroke(Path::rect(Rect(6, 7, 16, 14)), kWhite);
  Path hill;
  hill.moveTo(Point(7, 20));
  hill.lineTo(Point(12, 14));
  hill.lineTo(Point(16, 18));
  hill.lineTo(Point(18, 16));
  hill.lineTo(Point(21, 20));
  hill.close();
  c.fill(hill, kWhite);
}

std::vector<Artwork> artwork() {
  using P = void (*)(Context&);
  struct Op {
    const char* normal;
    const char* pressed;
    Color disc;
    P glyph;
  };
  const Op ops[] = {{"X-approval.png", "X-approval-1.png", kGreen, check},
                    {"X-Refused.png", "X-Refused-1.png", kRed, cross},
                    {"X-forwarding.png", "X-forwarding-1.png", kBlue, arrow},
                    {"qz.png", "qz1.png", kOrange, seal},
                    {"X-more.png", "X-more-1.png", kGrey, dots}};
  std::vector<Artwork> all;
  // The drawings run after this function has returned, when ops is gone, so the lambdas capture
  // copies of the colour and the glyph and never op itself.
  for (const Op& op : ops) {
    const Color disc = op.disc;
    const P glyph = op.glyph;
    all.push_back({op.normal, {80, 45}, [disc, glyph](Context& c) { operationButton(c, disc, false, glyph); }});
    all.push_back({op.pressed, {80, 45}, [disc, glyph](Context& c) { operationButton(c, disc, true, glyph); }});
  }
  all.push_back({"bottom-bg.png", {320, 56}, [](Context& c) {
                   c.setFillColor(Color::rgb255(248, 249, 251));
                   c.fillRect(Rect(0, 0, 320, 56));
                   c.setFillColor(Color::rgb255(214, 219, 226));
                   c.fillRect(Rect(0, 0, 320, 1));
                 }});
  all.push_back({"menban.png", {16, 16}, [](Context& c) {
                   c.setFillColor(Color::rgba(0, 0, 0, 0.4));
                   c.fillRect(Rect(0, 0, 16, 16));
                 }});
  // The first fill covers the whole 320 by 47, which leaves no transparent pixel; a JPEG cannot
  // store any.
  all.push_back({"oponion.jpg", {320, 47}, [](Context& c) {
                   c.setFillColor(Color::rgb255(240, 245, 252));
                   c.fillRect(Rect(0, 0, 320, 47));
                   c.setFillColor(kBlue);
                   c.fillRect(Rect(0, 0, 320, 3));
                   c.setFillColor(Color::rgb255(214, 222, 234));
                   c.fillRect(Rect(0, 46, 320, 1));
                   // penIcon draws from its own origin, so it is shifted into place; save and
                   // restore keep the shift from reaching whatever is drawn next.
                   c.save();
                   c.translateBy(8, 10);
                   penIcon(c);
                   c.restore();
                 }});
  all.push_back({"shut2.png", {28, 28}, [](Context& c) { closeButton(c, Color::rgb255(160, 168, 180)); }});
  all.push_back({"shut1.png", {28, 28}, [](Context& c) { closeButton(c, Color::rgb255(110, 118, 130)); }});
  all.push_back({"p3-3.png", {50, 50}, [](Context& c) { functionButton(c, kBlue); }});
  all.push_back({"p3-8.png", {50, 50}, [](Context& c) { functionButton(c, Color::rgb255(0, 84, 180)); }});
  all.push_back({"p3-4.png", {17, 17}, [](Context& c) {
                   Path p;
                   p.moveTo(Point(4, 6.5));
                   p.lineTo(Point(8.5, 11));
                   p.lineTo(Point(13, 6.5));
                   c.setLineWidth(2);
                   c.stroke(p, kBlue);
                 }});
  all.push_back({"p3-7.png", {130, 46}, [](Context& c) {
                   c.fill(Path::roundedRect(Rect(1, 1, 128, 44), 22), kWhite);
                   c.setLineWidth(1);
                   // The outline is inset by half its 1 point width, so its outer edge falls on
                   // the fill's edge: 1.5 - 0.5 = 1 on the left, and radius 21.5 + 0.5 = 22.
                   c.stroke(Path::roundedRect(Rect(1.5, 1.5, 127, 43), 21.5), Color::rgb255(200, 208, 220));
                 }});
  all.push_back({"p3-icon1.png", {28, 28}, penIcon});
  all.push_back({"p3-icon2.png", {28, 28}, markIcon});
  all.push_back({"p3-icon3.png", {28, 28}, micIcon});
  all.push_back({"p3-icon4.png", {28, 28}, cameraIcon});
  all.push_back({"p3-icon5.png", {28, 28}, albumIcon});
  // The sign-opinion cards: link icons (documents, workflows, attachments),
  // the expand and collapse arrows, the clip's play and pause buttons.
  struct LinkIcon {
    const char* name;
    Color color;
  };
  for (const LinkIcon& icon : {LinkIcon{"a.png", kBlue}, LinkIcon{"b.png", kGreen}, LinkIcon{"c.png", kOrange}}) {
    const Color color = icon.color;
    // Held as a std::string so that the comparison below is of the text; two const char pointers
    // would be compared by address.
    const std::string name = icon.name;
    all.push_back({icon.name, {20, 20}, [color, name](Context& c) {
                     c.fill(Path::roundedRect(Rect(3, 2, 14, 16), 2), color);
                     c.setFillColor(kWhite);
                     // Three text lines at y 6, 9.5 and 13. The last is 5 wide and ends at x 11,
                     // which leaves room for the dot of b.png from 11.5.
                     for (int i = 0; i < 3; ++i) c.fillRect(Rect(6, 6 + 3.5 * i, i == 2 ? 5 : 8, 1.5));
                     if (name == "b.png") c.fillEllipseIn(Rect(11.5, 12.5, 4, 4));
                   }});
  }
  // Returns the drawing for one direction, with up captured by value because the returned lambda
  // outlives the call. Up puts the tip at y 5 and the ends at 9; down swaps the two.
  auto chevron = [](bool up) {
    return [up](Context& c) {
      Path p;
      p.moveTo(Point(3, up ? 9 : 5));
      p.lineTo(Point(7, up ? 5 : 9));
      p.lineTo(Point(11, up ? 9 : 5));
      c.setLineWidth(1.8);
      c.stroke(p, kGrey);
    };
  };
  all.push_back({"11.png", {14, 14}, chevron(true)});
  all.push_back({"12.png", {14, 14}, chevron(false)});
  all.push_back({"pause2.png", {28, 28}, [](Context& c) {
                   c.setFillColor(kBlue);
                   c.fillEllipseIn(Rect(1, 1, 26, 26));
                   Path p;
                   p.moveTo(Point(11, 8));
                   p.lineTo(Point(20, 14));
                   p.lineTo(Point(11, 20));
                   p.close();
                   c.fill(p, kWhite);
                 }});
  all.push_back({"play2.png", {28, 28}, [](Context& c) {
                   c.setFillColor(kBlue);
                   c.fillEllipseIn(Rect(1, 1, 26, 26));
                   c.setFillColor(kWhite);
                   c.fillRect(Rect(10, 8.5, 3, 11));
                   c.fillRect(Rect(15, 8.5, 3, 11));
                 }});
  return all;
}

TEST(WorkflowArtworkTest, ThePicturesAreOurDrawings) {
  ArtworkOptions options;
  options.opaqueJpeg = true;
  // JPEG coding loses detail, so oponion.jpg, the one JPEG in the list, cannot be asked to match
  // its drawing exactly.
  options.jpeg = {.channel = 48, .meanBelow = 3.0};
  options.jpegQuality = 0.92;
  expectArtworkBundled(artwork(), options);
}

}  // namespace
