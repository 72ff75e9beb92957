// The chat screen's pictures are our own artwork, drawn by the code below:
// the input bar and its buttons, the panel's six items, the twenty faces
// and the delete key, the drawer buttons of the title bar, the recording
// overlay with its level pictures and the playing frames of voice bubbles.
// The bundle holds them at @2x; this test keeps the two in step. After
// changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chat/conversation/FaceToolBar.h"
#include "chat/conversation/FacialView.h"
#include "chat/conversation/MessageView.h"
#include "chat/conversation/RecordingOverlay.h"
#include "im/MessageBody.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// Angles in the drawings are radians written as multiples of this value. acos(-1) gives pi as a
// double without needing a platform macro.
const double kPi = std::acos(-1.0);
const Color kIcon = Color::rgb255(96, 100, 108);
const Color kFaceFill = Color::rgb255(255, 205, 64);
const Color kFaceLine = Color::rgb255(160, 100, 20);
const Color kWhite = Color::white();

// Paints a vertical gradient as strips half a point high, which at @2x is one pixel row each. A
// height of 45 makes 90 strips. All four channels are interpolated, alpha included, so a caller
// can also lay a growing shade over something already drawn.
void blend(Context& c, const Rect& r, Color top, Color bottom) {
  // The cast truncates, so heights should be multiples of 0.5; a smaller remainder at the bottom
  // would stay unpainted.
  const int bands = static_cast<int>(r.height() * 2);
  for (int i = 0; i < bands; ++i) {
    // Dividing by bands - 1 makes the first strip exactly `top` and the last exactly `bottom`.
    // With a single strip that would be 0 / 0, so t is then fixed at 0.
    const double t = bands > 1 ? double(i) / (bands - 1) : 0;
    c.setFillColor(Color(top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                         top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t));
    c.fillRect(Rect(r.x(), r.y() + i * 0.5, r.width(), 0.5));
  }
}

// Strokes the points as one open polyline. At least one point is required, since points[0] is read
// unchecked. The round caps reach half the width beyond both ends, which counts when a line runs
// near the picture's edge. Colour, width and cap stay set on the context afterwards.
void line(Context& c, std::vector<Point> points, Color colour, double width) {
  c.setStrokeColor(colour);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(points[0]);
  for (size_t i = 1; i < points.size(); ++i) c.lineTo(points[i]);
  c.strokePath();
}

// Strokes part of a circle from angle `from` to angle `to`. 0 points right, 0.5 pi down, pi left
// and 1.5 pi up, so 0.2 pi to 0.8 pi hangs below the centre like a smile and 1.2 pi to 1.8 pi
// arches above it like a frown.
void arc(Context& c, Point centre, double radius, double from, double to, Color colour, double width) {
  c.setStrokeColor(colour);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  // Angles grow downwards from the right, as the screen's y does.
  c.addArc(centre, radius, from, to, true);
  c.strokePath();
}

// ---- the bar --------------------------------------------------------------------

void barBack(Context& c) {
  blend(c, Rect(0, 0, 40, 45), Color::rgb255(250, 250, 251), Color::rgb255(232, 233, 237));
  // The hairline along the top edge has to follow the blend, whose first strip covers the same
  // half point.
  c.setFillColor(Color::rgb255(200, 201, 206));
  c.fillRect(Rect(0, 0, 40, 0.5));
}

void microphone(Context& c, Point at, double s, Color colour) {
  c.fill(Path::roundedRect(Rect(at.x - 2.5 * s, at.y - 6 * s, 5 * s, 8.5 * s), 2.5 * s), colour);
  arc(c, Point(at.x, at.y), 4.5 * s, 0, kPi, colour, 1.3 * s);
  line(c, {Point(at.x, at.y + 4.5 * s), Point(at.x, at.y + 7 * s)}, colour, 1.3 * s);
  line(c, {Point(at.x - 3 * s, at.y + 7 * s), Point(at.x + 3 * s, at.y + 7 * s)}, colour, 1.3 * s);
}

// The disc behind the three bar buttons. It fills the whole 24 × 24 picture, so it must be drawn
// before the symbol.
void roundBack(Context& c) { c.fill(Path::ellipseIn(Rect(0, 0, 24, 24)), Color::rgb255(252, 252, 253)); }

void voiceButton(Context& c) {
  roundBack(c);
  microphone(c, Point(12, 11.5), 1.0, kIcon);
}

void keyboardButton(Context& c) {
  roundBack(c);
  // The outline stroked next takes the width in force on the context, so it is set here rather
  // than passed along.
  c.setLineWidth(1.1);
  c.stroke(Path::roundedRect(Rect(4.5, 7.5, 15, 10), 1.5), kIcon);
  // Keys 1.8 wide stand 3.1 apart, so the fourth ends at 6.4 + 9.3 + 1.8 = 17.5, inside the
  // frame's right side at 19.5. The rows are 2.6 apart, and the space bar at 14.6 continues that
  // step as a third row.
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < 4; ++k) c.fill(Path::rect(Rect(6.4 + k * 3.1, 9.4 + row * 2.6, 1.8, 1.5)), kIcon);
  c.fill(Path::rect(Rect(8.5, 14.6, 7, 1.3)), kIcon);
}

void plusButton(Context& c) {
  roundBack(c);
  // Both bars cross at the centre (12, 12). With their round caps they reach from 5.2 to 18.8.
  line(c, {Point(12, 6), Point(12, 18)}, kIcon, 1.6);
  line(c, {Point(6, 12), Point(18, 12)}, kIcon, 1.6);
}

// ---- the panel's items (50 × 50) --------------------------------------------------

const Color kItem = Color::rgb255(110, 116, 128);

void itemFaces(Context& c) {
  c.setLineWidth(2);
  c.stroke(Path::ellipseIn(Rect(12, 12, 26, 26)), kItem);
  // The eyes lie mirrored about x 25, the middle of the picture: 19 to 22.4 on the left, 27.6 to
  // 31 on the right.
  c.fill(Path::ellipseIn(Rect(19, 19, 3.4, 4)), kItem);
  c.fill(Path::ellipseIn(Rect(27.6, 19, 3.4, 4)), kItem);
  arc(c, Point(25, 26), 6.5, 0.2 * kPi, 0.8 * kPi, kItem, 2);
}

void itemCamera(Context& c) {
  c.setLineWidth(2);
  c.stroke(Path::roundedRect(Rect(11, 17, 28, 19), 3), kItem);
  c.fill(Path::roundedRect(Rect(19, 13, 12, 5), 1.5), kItem);
  c.stroke(Path::ellipseIn(Rect(19.5, 20.5, 11, 11)), kItem);
}

void itemAlbum(Context& c) {
  c.setLineWidth(2);
  c.stroke(Path::roundedRect(Rect(11, 14, 28, 22), 2.5), kItem);
  c.fill(Path::ellipseIn(Rect(28, 18, 5, 5)), kItem);
  // The hills close along y 34, which leaves a gap above the frame's lower edge at y 36.
  Path hills;
  hills.moveTo(Point(13, 34));
  hills.lineTo(Point(21, 24));
  hills.lineTo(Point(27, 30));
  hills.lineTo(Point(31, 27));
  hills.lineTo(Point(37, 34));
  hills.close();
  c.fill(hills, kItem);
}

void itemDictation(Context& c) {
  microphone(c, Point(25, 24), 1.7, kItem);
  // The sound waves share the microphone's centre and spread 0.2 pi, or 36 degrees, to both sides
  // of straight right (0) and straight left (pi). The negative start lets the right one pass
  // through 0 in a single sweep.
  arc(c, Point(25, 24), 11, -0.2 * kPi, 0.2 * kPi, kItem, 1.6);
  arc(c, Point(25, 24), 11, 0.8 * kPi, 1.2 * kPi, kItem, 1.6);
}

void itemDrawing(Context& c) {
  Path pencil;
  // The outline starts at the tip, lower left, and runs round the shaft; the line below it is what
  // the pencil has drawn.
  pencil.moveTo(Point(15, 35));
  pencil.lineTo(Point(17, 29));
  pencil.lineTo(Point(32, 14));
  pencil.lineTo(Point(36, 18));
  pencil.lineTo(Point(21, 33));
  pencil.close();
  c.fill(pencil, kItem);
  line(c, {Point(13, 38), Point(37, 38)}, kItem, 1.5);
}

void itemPosition(Context& c) {
  Path pin;
  // The end angle is smaller than the start, so the sweep wraps past 2 pi: from the lower left
  // over the top to the lower right, three quarters of the circle. The line to (25, 37) and the
  // close then form the point.
  pin.addArc(Point(25, 21), 8, kPi * 0.75, kPi * 0.25, true);
  pin.lineTo(Point(25, 37));
  pin.close();
  c.fill(pin, kItem);
  // The hole is painted over the pin in a fixed light grey, not cut out, so it keeps that grey
  // whatever lies behind the picture.
  c.fill(Path::ellipseIn(Rect(22, 18, 6, 6)), Color::rgb255(243, 243, 243));
}

void facesBack(Context& c) {
  c.fill(Path::rect(Rect(0, 0, 20, 20)), Color::rgb255(238, 239, 242));
  c.fill(Path::ellipseIn(Rect(9, 9, 2, 2)), Color::rgb255(226, 228, 233));
}

// ---- faces (28 × 28) ---------------------------------------------------------------

enum Eyes { Dots, Arcs, Closed, Wide, Angry, Sad };
enum Mouth { Smile, Frown, Open, Grin, Flat, Small, Wavy, Big };
// A face is put together from shared parts: one pair of eyes, one mouth and at most one extra. The
// numbers in `extra` are the case labels of extra(), so the two must change together; 0 matches no
// case and draws nothing.
struct FaceLook {
  Eyes eyes;
  Mouth mouth;
  int extra;  // 0 none, 1 tear, 2 sweat, 3 blush, 4 spiral, 5 question, 6 zz, 7 thumb, 8 hands, 9 check, 10 wave, 11 fist, 12 v
};

// The disc is centred on (14, 14) with radius 12.5. Its outline straddles the edge and reaches
// from 1 to 27, so it is not clipped by the 28 point picture.
void faceBase(Context& c) {
  c.fill(Path::ellipseIn(Rect(1.5, 1.5, 25, 25)), kFaceFill);
  c.setLineWidth(1);
  c.stroke(Path::ellipseIn(Rect(1.5, 1.5, 25, 25)), kFaceLine);
}

// All variants sit around x 10 and x 18, mirrored about the face's middle at 14, so any of them
// goes with any mouth.
void eyes(Context& c, Eyes e) {
  const Color ink = Color::rgb255(70, 45, 10);
  switch (e) {
    case Dots:
      c.fill(Path::ellipseIn(Rect(8.5, 9.5, 3, 3.6)), ink);
      c.fill(Path::ellipseIn(Rect(16.5, 9.5, 3, 3.6)), ink);
      break;
    case Arcs:
      // 1.1 pi to 1.9 pi is the upper part of the circle, which gives the raised arches of
      // laughing eyes.
      arc(c, Point(10, 12), 2.3, 1.1 * kPi, 1.9 * kPi, ink, 1.2);
      arc(c, Point(18, 12), 2.3, 1.1 * kPi, 1.9 * kPi, ink, 1.2);
      break;
    case Closed:
      line(c, {Point(7.8, 11.5), Point(12, 11.5)}, ink, 1.2);
      line(c, {Point(16, 11.5), Point(20.2, 11.5)}, ink, 1.2);
      break;
    case Wide:
      // The whites come first, as the pupils lie on top of them.
      c.fill(Path::ellipseIn(Rect(7.5, 8, 5, 5.5)), kWhite);
      c.fill(Path::ellipseIn(Rect(15.5, 8, 5, 5.5)), kWhite);
      c.fill(Path::ellipseIn(Rect(9, 9.6, 2.2, 2.4)), ink);
      c.fill(Path::ellipseIn(Rect(17, 9.6, 2.2, 2.4)), ink);
      break;
    case Angry:
      // The brows make the expression: here the inner ends are lower (y 10 against 8), while in
      // Sad the inner ends are higher (8.2 against 10). The eye dots below are nearly the same in
      // both.
      line(c, {Point(7.5, 8), Point(12, 10)}, ink, 1.2);
      line(c, {Point(20.5, 8), Point(16, 10)}, ink, 1.2);
      c.fill(Path::ellipseIn(Rect(9, 10.5, 2.6, 2.8)), ink);
      c.fill(Path::ellipseIn(Rect(16.4, 10.5, 2.6, 2.8)), ink);
      break;
    case Sad:
      line(c, {Point(7.5, 10), Point(12, 8.2)}, ink, 1.1);
      line(c, {Point(20.5, 10), Point(16, 8.2)}, ink, 1.1);
      c.fill(Path::ellipseIn(Rect(9, 10.8, 2.6, 2.8)), ink);
      c.fill(Path::ellipseIn(Rect(16.4, 10.8, 2.6, 2.8)), ink);
      break;
  }
}

void mouth(Context& c, Mouth m) {
  const Color ink = Color::rgb255(120, 50, 20);
  switch (m) {
    // Smile and Frown use opposite parts of a circle, so their centres differ to keep both at the
    // same height on the face. The smile hangs from a centre at y 15 down to 20.5; the frown
    // arches over a centre at y 23 up to 18.
    case Smile: arc(c, Point(14, 15), 5.5, 0.2 * kPi, 0.8 * kPi, ink, 1.3); break;
    case Frown: arc(c, Point(14, 23), 5, 1.2 * kPi, 1.8 * kPi, ink, 1.3); break;
    case Open: c.fill(Path::ellipseIn(Rect(11, 17, 6, 5.5)), ink); break;
    case Grin:
      c.fill(Path::roundedRect(Rect(8.5, 16.5, 11, 5), 2.5), ink);
      // The teeth are a white strip over the dark mouth, one point narrower on either side so that
      // a dark rim remains.
      c.fill(Path::rect(Rect(9.5, 16.8, 9, 1.8)), kWhite);
      break;
    case Flat: line(c, {Point(10, 19.5), Point(18, 19.5)}, ink, 1.3); break;
    case Small: c.fill(Path::ellipseIn(Rect(12.6, 18, 2.8, 2.4)), ink); break;
    case Wavy: line(c, {Point(9, 20), Point(11.5, 18.5), Point(14, 20), Point(16.5, 18.5), Point(19, 20)}, ink, 1.2); break;
    case Big: {
      Path p;
      p.moveTo(Point(8, 16));
      p.lineTo(Point(20, 16));
      // The arc begins at (20, 16), where the line before it ended, and sweeps through the lowest
      // point (14, 22) to (8, 16). This gives a half disc with its flat side up.
      p.addArc(Point(14, 16), 6, 0, kPi, true);
      p.close();
      c.fill(p, ink);
      break;
    }
  }
}

// Draws the one addition a face may carry, over the finished face. Some additions lie partly
// across its edge, such as the sweat drop and the hands.
void extra(Context& c, int kind) {
  const Color blue = Color::rgb255(80, 160, 235);
  switch (kind) {
    case 1: c.fill(Path::ellipseIn(Rect(19, 13.5, 2.6, 4.2)), blue); break;
    case 2: c.fill(Path::ellipseIn(Rect(21, 3.5, 3, 5)), blue); break;
    case 3:
      c.fill(Path::ellipseIn(Rect(5, 14, 4.5, 2.6)), Color::rgb255(250, 130, 120, 200));
      c.fill(Path::ellipseIn(Rect(18.5, 14, 4.5, 2.6)), Color::rgb255(250, 130, 120, 200));
      break;
    case 4:
      // An open ring of 1.6 pi round each eye. eyes() has drawn already, so with Dots the dots
      // remain visible as the middles of the rings.
      arc(c, Point(10, 11), 2.4, 0, 1.6 * kPi, Color::rgb255(70, 45, 10), 1);
      arc(c, Point(18, 11), 2.4, 0, 1.6 * kPi, Color::rgb255(70, 45, 10), 1);
      break;
    case 5:
      // The hook of the question mark: from the left over the top and, past 2 pi, on to 0.3 pi
      // below the right side. The dot under it is a separate ellipse.
      arc(c, Point(23.5, 4.8), 2.3, 1.0 * kPi, 2.3 * kPi, blue, 1.3);
      c.fill(Path::ellipseIn(Rect(22.8, 10, 1.6, 1.6)), blue);
      break;
    case 6:
      // A single polyline through four points makes the z: across, diagonally back, across again.
      line(c, {Point(19.5, 2.5), Point(23.5, 2.5), Point(19.5, 6.5), Point(23.5, 6.5)}, blue, 1.1);
      break;
    case 7: {  // thumb up
      c.fill(Path::roundedRect(Rect(3, 15, 8, 10), 2), Color::rgb255(250, 220, 170));
      c.fill(Path::roundedRect(Rect(5, 10, 3.5, 7), 1.5), Color::rgb255(250, 220, 170));
      break;
    }
    case 8:
      c.fill(Path::roundedRect(Rect(2, 17, 9, 8), 3), Color::rgb255(250, 220, 170));
      c.fill(Path::roundedRect(Rect(17, 17, 9, 8), 3), Color::rgb255(250, 220, 170));
      break;
    case 9: line(c, {Point(17.5, 22), Point(20.5, 25), Point(26, 18)}, Color::rgb255(40, 160, 70), 1.8); break;
    case 10: c.fill(Path::roundedRect(Rect(20, 12, 7, 9), 3), Color::rgb255(250, 220, 170)); break;
    case 11: c.fill(Path::roundedRect(Rect(9, 20, 10, 7), 3), Color::rgb255(250, 220, 170)); break;
    case 12:
      line(c, {Point(21, 14), Point(23, 22), Point(26, 13)}, Color::rgb255(240, 110, 60), 1.6);
      break;
    default: break;
  }
}

// The looks of the faces in the emoticon table's order.
const FaceLook kLooks[20] = {
    {Arcs, Smile, 3},  {Sad, Frown, 1},   {Dots, Grin, 12},   {Angry, Flat, 2},  {Arcs, Big, 8},
    {Sad, Wavy, 0},    {Wide, Open, 0},   {Arcs, Grin, 0},    {Sad, Small, 1},   {Dots, Smile, 10},
    {Dots, Flat, 2},   {Dots, Wavy, 4},   {Dots, Small, 5},   {Closed, Smile, 3}, {Closed, Small, 6},
    {Arcs, Smile, 9},  {Angry, Frown, 0}, {Dots, Smile, 8},   {Closed, Flat, 11}, {Arcs, Grin, 7},
};

// The order matters: the base is an opaque disc that would cover the features, and the extra goes
// last because fists, hands and the check mark lie over the face.
void face(Context& c, const FaceLook& look) {
  faceBase(c);
  eyes(c, look.eyes);
  if (look.extra != 4) mouth(c, look.mouth);
  else mouth(c, look.mouth);
  extra(c, look.extra);
}

// The outline is shared by the normal and the pressed picture, which differ in `fill` alone. The
// cross is centred on (16.5, 14), in the key's rectangular part rather than in its arrow.
void deleteKey(Context& c, Color fill) {
  Path p;
  p.moveTo(Point(2, 14));
  p.lineTo(Point(9, 6));
  p.lineTo(Point(25, 6));
  p.lineTo(Point(25, 22));
  p.lineTo(Point(9, 22));
  p.close();
  c.fill(p, fill);
  line(c, {Point(13, 10.5), Point(20, 17.5)}, kWhite, 1.8);
  line(c, {Point(20, 10.5), Point(13, 17.5)}, kWhite, 1.8);
}

// ---- the title bar's drawer buttons (24 × 24, on the blue bar) ------------------------

void person(Context& c, Point at, double s, Color colour) {
  // The head spans 8 s to 1 s above `at`, and the shoulders begin at `at` itself, which leaves a
  // gap of one s between them. With y 11 and s 1.2 the head runs from 1.4 to 9.8 and the shoulders
  // from 11 to 18.2.
  c.fill(Path::ellipseIn(Rect(at.x - 3.5 * s, at.y - 8 * s, 7 * s, 7 * s)), colour);
  Path body;
  // pi to 2 pi goes over the top, so this is the upper half of a disc; closing it draws the flat
  // base.
  body.addArc(Point(at.x, at.y + 6 * s), 6 * s, kPi, 2 * kPi, true);
  body.close();
  c.fill(body, colour);
}

void personDrawer(Context& c, Color colour) { person(c, Point(12, 11), 1.2, colour); }
void roomDrawer(Context& c, Color colour) {
  // The two people at the sides are smaller, have three quarters of the colour's alpha and are
  // drawn first, so that the larger one in the middle stands in front.
  person(c, Point(8, 12), 0.85, colour.withAlpha(colour.a * 0.75));
  person(c, Point(16, 12), 0.85, colour.withAlpha(colour.a * 0.75));
  person(c, Point(12, 10.5), 1.05, colour);
}

}  // namespace

TEST(ChatArtwork, TheBarThePanelAndTheTitleBarAreDrawnByTheirCode) {
  const Color pressed = Color::rgb255(160, 200, 250);
  // An entry holds the picture's file name, its size in points and the code that draws it. Names
  // taken from the screen's constants follow a renaming there; the four title bar names are
  // literals and have to be changed by hand.
  std::vector<Artwork> artwork = {
      {nimbra::chat::FaceToolBar::Pictures::kBackground, {40, 45}, barBack},
      {nimbra::chat::FaceToolBar::Pictures::kVoice, {24, 24}, voiceButton},
      {nimbra::chat::FaceToolBar::Pictures::kKeyboard, {24, 24}, keyboardButton},
      {nimbra::chat::FaceToolBar::Pictures::kPlus, {24, 24}, plusButton},
      {nimbra::chat::FaceToolBar::Pictures::kFacesBack, {20, 20}, facesBack},
      {nimbra::chat::FacialView::kDeletePicture, {28, 28}, [](Context& c) { deleteKey(c, Color::rgb255(150, 155, 165)); }},
      {nimbra::chat::FacialView::kDeletePressedPicture, {28, 28}, [](Context& c) { deleteKey(c, Color::rgb255(90, 95, 105)); }},
      {"person_normal.png", {24, 24}, [](Context& c) { personDrawer(c, kWhite); }},
      {"person_pressed.png", {24, 24}, [=](Context& c) { personDrawer(c, pressed); }},
      {"menu_qun_normal.png", {24, 24}, [](Context& c) { roomDrawer(c, kWhite); }},
      {"menu_qun_pressed.png", {24, 24}, [=](Context& c) { roomDrawer(c, pressed); }},
  };
  // Matched by position with FaceToolBar::items(), so reordering the panel's table needs the same
  // reordering here.
  const std::vector<void (*)(Context&)> items = {itemFaces, itemCamera, itemAlbum, itemDictation, itemDrawing, itemPosition};
  const auto& table = nimbra::chat::FaceToolBar::items();
  // Stops the test before table[i] is read with differing lengths. A seventh panel item fails here
  // until it gets a drawing.
  ASSERT_EQ(table.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) artwork.push_back({table[i].picture, {50, 50}, items[i]});
  expectArtworkBundled(artwork);
}

TEST(ChatArtwork, EveryFaceOfTheTableHasItsOwnPicture) {
  const auto& table = nimbra::im::emoticons();
  // kLooks is matched with the table by index and has exactly 20 entries. Without this stop a 21st
  // emoticon would read past its end.
  ASSERT_EQ(table.size(), 20u);
  std::vector<Artwork> artwork;
  for (size_t i = 0; i < table.size(); ++i) {
    // A copy per round, which the lambda then copies again, so every stored drawing keeps its own
    // look after the loop has moved on.
    const FaceLook look = kLooks[i];
    artwork.push_back({nimbra::chat::FacialView::pictureOf(table[i].name), {28, 28}, [look](Context& c) { face(c, look); }});
  }
  expectArtworkBundled(artwork);
}

// ---- the recording overlay and the voice bubbles ----------------------------------

namespace {

const Color kOverlayInk = Color::white();

// The microphone of the overlay (36 × 64) with `bars` of the level beside it.
void levelMicrophone(Context& c, int bars) {
  c.fill(Path::roundedRect(Rect(4, 4, 16, 32), 8), kOverlayInk);
  arc(c, Point(12, 28), 12, 0, kPi, kOverlayInk, 2.4);
  line(c, {Point(12, 40), Point(12, 50)}, kOverlayInk, 2.4);
  line(c, {Point(5, 51), Point(19, 51)}, kOverlayInk, 2.4);
  // The bars climb from y 47 in steps of 6.5 and widen by 1.2. The seventh lies at y 8 and ends at
  // x 35.2, just inside the 36 wide picture; an eighth would be cut off at x 36.4.
  for (int i = 0; i < bars; ++i) c.fill(Path::roundedRect(Rect(25, 47 - i * 6.5, 3 + i * 1.2, 3.2), 1.2), kOverlayInk);
}

void overlayBox(Context& c) { c.fill(Path::roundedRect(Rect(0, 0, 217, 127), 10), Color(0, 0, 0, 0.62)); }

void tooShortMark(Context& c) {
  c.setLineWidth(3);
  // The ring's centre is (32.5, 32.5), and the stroke and dot of the exclamation mark stand on the
  // same x.
  c.stroke(Path::ellipseIn(Rect(6, 6, 53, 53)), kOverlayInk);
  line(c, {Point(32.5, 18), Point(32.5, 38)}, kOverlayInk, 5);
  c.fill(Path::ellipseIn(Rect(29.5, 44, 6, 6)), kOverlayInk);
}

// A voice bubble's symbol (22 × 22): a dot and `waves` arcs, opening to the
// left for an own clip (its bubble stands on the right), else to the right.
void voiceSymbol(Context& c, bool own, int waves, Color colour) {
  const double x = own ? 17 : 5;
  // The arcs are centred 4 points behind the dot, on the side they open away from. Radii 9 and 14
  // put an own clip's waves at x 12 and 7. The second reaches from about y 1.5 to 20.5, so two
  // waves are what the 22 point picture can hold.
  const Point centre(own ? 21 : 1, 11);
  c.fill(Path::ellipseIn(Rect(x - 2, 9, 4, 4)), colour);
  const double mid = own ? kPi : 0;
  for (int i = 1; i <= waves; ++i) arc(c, centre, 4 + i * 5, mid - 0.75, mid + 0.75, colour, 2);
}

}  // namespace

TEST(ChatArtwork, TheRecordingOverlayAndTheVoiceBubblesAreDrawnByTheirCode) {
  using nimbra::chat::RecordingOverlay;
  std::vector<Artwork> artwork = {
      {RecordingOverlay::Pictures::kBox, {217, 127}, overlayBox},
      {RecordingOverlay::Pictures::kMicrophone, {36, 64}, [](Context& c) { levelMicrophone(c, 0); }},
      {RecordingOverlay::Pictures::kMark, {65, 65}, tooShortMark},
  };
  // The seven level pictures, quietest first.
  for (int level = 2; level <= 8; ++level) {
    // The file numbers start at 2, the bars at one: picture 2 shows one bar and picture 8 all
    // seven. The picture without bars is kMicrophone above.
    artwork.push_back({"语音图片" + std::to_string(level) + ".png", {36, 64},
                       [level](Context& c) { levelMicrophone(c, level - 1); }});
  }
  const Color ownInk = Color::rgb255(50, 90, 30), theirInk = Color::rgb255(90, 95, 105);
  const auto pictures = nimbra::chat::MessageList::voicePictures();
  ASSERT_EQ(pictures.own.size(), 3u);
  // The frame number is also the number of waves: the dot alone, then one arc, then two. The
  // lambdas capture it by value because they run after the loop variable is gone.
  for (int frame = 0; frame < 3; ++frame) {
    artwork.push_back({pictures.own[frame], {22, 22}, [=](Context& c) { voiceSymbol(c, true, frame, ownInk); }});
    artwork.push_back(
        {pictures.received[frame], {22, 22}, [=](Context& c) { voiceSymbol(c, false, frame, theirInk); }});
  }
  expectArtworkBundled(artwork);
}

namespace {

// A bubble's tail: a triangle in the bubble's colour pointing at the avatar.
void tail(Context& c, bool own) {
  // An own bubble stands on the right, so its tail has the tip at x 10; a received one has it at x
  // 0. Both tips are at y 5, half the height.
  c.setFillColor(own ? Color::rgb255(50, 192, 251) : Color::rgb255(227, 227, 232));
  c.beginPath();
  if (own) {
    c.moveTo(Point(0, 1));
    c.lineTo(Point(10, 5));
    c.lineTo(Point(0, 9));
  } else {
    c.moveTo(Point(10, 1));
    c.lineTo(Point(0, 5));
    c.lineTo(Point(10, 9));
  }
  c.closePath();
  c.fillPath();
}

// The mark of a message not sent: a red disc with a white "!".
void failMark(Context& c) {
  c.setFillColor(Color::rgb255(230, 60, 50));
  c.fillEllipseIn(Rect(3, 3, 22, 22));
  line(c, {Point(14, 8.5), Point(14, 16)}, kWhite, 3);
  // line() sets only the stroke colour, so the fill is still the disc's red and must be changed
  // for the dot.
  c.setFillColor(kWhite);
  c.fillEllipseIn(Rect(12.4, 18.4, 3.2, 3.2));
}

// A position's map: blocks, streets, water and a pin, the lower part
// darker for the white address over it.
void map(Context& c) {
  // Painted from back to front: ground, water, green, streets, pin and finally the shade. The
  // streets run from edge to edge and would be hidden in part if the areas came later.
  c.setFillColor(Color::rgb255(236, 232, 222));
  c.fillRect(Rect(0, 0, 119, 119));
  c.setFillColor(Color::rgb255(170, 210, 240));
  c.beginPath();
  c.moveTo(Point(0, 30));
  c.lineTo(Point(40, 22));
  c.lineTo(Point(58, 0));
  c.lineTo(Point(0, 0));
  c.closePath();
  c.fillPath();
  c.setFillColor(Color::rgb255(200, 228, 180));
  c.fillRect(Rect(78, 8, 32, 24));
  line(c, {Point(0, 52), Point(119, 44)}, kWhite, 5);
  line(c, {Point(66, 0), Point(52, 119)}, kWhite, 4);
  line(c, {Point(0, 90), Point(119, 98)}, Color::rgb255(250, 214, 120), 4);
  // The pin.
  c.setFillColor(Color::rgb255(225, 60, 50));
  c.fillEllipseIn(Rect(50, 24, 18, 18));
  c.beginPath();
  // The triangle's upper corners lie inside the disc: at y 37 the disc is about 8 wide on either
  // side of x 59, the triangle 7.5. The two shapes therefore join without a visible corner.
  c.moveTo(Point(51.5, 37));
  c.lineTo(Point(59, 52));
  c.lineTo(Point(66.5, 37));
  c.closePath();
  c.fillPath();
  c.setFillColor(kWhite);
  c.fillEllipseIn(Rect(55.5, 29.5, 7, 7));
  // Last, so that it darkens the streets as well. It starts at y 70, below the pin's tip at 52,
  // and goes from 5 to 55 percent black.
  blend(c, Rect(0, 70, 119, 49), Color(0, 0, 0, 0.05), Color(0, 0, 0, 0.55));
}

// A picture still on its way, or one that cannot be shown.
void picturePlaceholder(Context& c) {
  c.setFillColor(Color::rgb255(214, 216, 222));
  c.fillRect(Rect(0, 0, 90, 90));
  c.setFillColor(Color::rgb255(250, 250, 250));
  c.fillEllipseIn(Rect(56, 18, 14, 14));
  c.setFillColor(Color::rgb255(168, 172, 182));
  c.beginPath();
  c.moveTo(Point(12, 72));
  c.lineTo(Point(36, 40));
  c.lineTo(Point(52, 60));
  c.lineTo(Point(62, 50));
  c.lineTo(Point(78, 72));
  c.closePath();
  c.fillPath();
}

// The copy / forward bubble: a dark rounded box with an arrow down to the
// pressed message, parted in the middle; the screen writes the two words
// over its halves.
void copyBubble(Context& c) {
  c.setFillColor(Color(0.12, 0.12, 0.14, 0.92));
  c.addPath(Path::roundedRect(Rect(0.5, 0.5, 114, 37), 6));
  c.fillPath();
  // The arrow starts exactly on the box's lower edge at y 37.5. The colour is slightly
  // transparent, so overlapping shapes filled one after the other would show a darker seam.
  c.beginPath();
  c.moveTo(Point(51, 37.5));
  c.lineTo(Point(57.5, 44.5));
  c.lineTo(Point(64, 37.5));
  c.closePath();
  c.fillPath();
  line(c, {Point(57.5, 8), Point(57.5, 30)}, Color(1, 1, 1, 0.35), 1);
}

}  // namespace

TEST(ChatArtwork, TheBubblesTailsMarksAndMapAreDrawnByTheirCode) {
  // The file names do not tell the sides apart: 222 is the tail of an own bubble, 111 that of a
  // received one.
  const std::vector<Artwork> artwork = {
      {"bulle222.png", {10, 10}, [](Context& c) { tail(c, true); }},
      {"bulle111.png", {10, 10}, [](Context& c) { tail(c, false); }},
      {"MessageSendFail_ios7.png", {28, 28}, failMark},
      {"map_located.png", {119, 119}, map},
      {"chat_picture_placeholder.png", {90, 90}, picturePlaceholder},
      {"copy.png", {115, 45}, copyBubble},
  };
  expectArtworkBundled(artwork);
}
