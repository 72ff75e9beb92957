// The pictures of the conversation page (input bar, mode and photo
// buttons, the photo popup, bubble arrows, the failure mark and the voice
// symbol with its four playing frames) are our own artwork, drawn by the
// code below. The bundle holds them at @2x; this test keeps the two in
// step. After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const double kPi = std::acos(-1.0);
const Color kIconGrey = Color::rgb255(96, 100, 108);
const Color kBorderGrey = Color::rgb255(178, 180, 186);

// A vertical blend from `top` to `bottom`, in thin bands.
void verticalBlend(Context& c, const Rect& r, Color top, Color bottom) {
  const int bands = static_cast<int>(r.height() * 2);
  for (int i = 0; i < bands; ++i) {
    const double t = bands > 1 ? double(i) / (bands - 1) : 0;
    c.setFillColor(Color(top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                         top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t));
    c.fillRect(Rect(r.x(), r.y() + i * 0.5, r.width(), 0.5));
  }
}

void inputBar(Context& c) {
  verticalBlend(c, Rect(0, 0, 40, 46), Color::rgb255(250, 250, 251), Color::rgb255(226, 228, 232));
  c.setFillColor(Color::rgb255(196, 198, 204));
  c.fillRect(Rect(0, 0, 40, 0.5));
}

// A rounded field: `fill` inside a thin border.
void field(Context& c, Size size, Color fill, Color border, Color fill2) {
  const Rect box(0.75, 0.75, size.width - 1.5, size.height - 1.5);
  c.save();
  c.beginPath();
  c.addPath(Path::roundedRect(box, 6));
  c.clip();
  verticalBlend(c, box, fill, fill2);
  c.restore();
  c.setLineWidth(1);
  c.stroke(Path::roundedRect(box, 6), border);
}

void textField(Context& c) { field(c, {40, 35}, Color::white(), kBorderGrey, Color::white()); }
void recordArea(Context& c) {
  field(c, {40, 35}, Color::rgb255(252, 252, 253), kBorderGrey, Color::rgb255(222, 224, 228));
}
void recording(Context& c) {
  field(c, {40, 35}, Color::rgb255(196, 200, 208), Color::rgb255(140, 144, 152), Color::rgb255(172, 176, 186));
}

// A microphone: the button of the typing mode offers the voice mode.
void microphone(Context& c) {
  c.setStrokeColor(kIconGrey);
  c.setLineWidth(1.6);
  c.setLineCap(LineCap::Round);
  c.stroke(Path::ellipseIn(Rect(1, 1, 33, 33)), kIconGrey);
  c.fill(Path::roundedRect(Rect(14, 8, 7, 13), 3.5), kIconGrey);
  c.beginPath();
  c.addArc(Point(17.5, 16.5), 6.5, 0, kPi, true);
  c.strokePath();
  c.strokeLineSegments({Point(17.5, 23), Point(17.5, 27), Point(13.5, 27), Point(21.5, 27)});
}

// A keyboard: the button of the voice mode offers typing again.
void keyboard(Context& c) {
  c.setLineWidth(1.6);
  c.stroke(Path::ellipseIn(Rect(1, 1, 33, 33)), kIconGrey);
  c.stroke(Path::roundedRect(Rect(8, 11, 19, 13), 2), kIconGrey);
  c.setFillColor(kIconGrey);
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 4; ++col) c.fillRect(Rect(10.5 + col * 4, 13.5 + row * 3.5, 2, 2));
  c.fillRect(Rect(12.5, 20.5, 10, 1.6));
}

// A picture: the button that opens the photo choice.
void photo(Context& c) {
  c.setLineWidth(1.6);
  c.stroke(Path::ellipseIn(Rect(1, 1, 33, 33)), kIconGrey);
  c.stroke(Path::roundedRect(Rect(9, 10, 17, 15), 2), kIconGrey);
  c.setFillColor(kIconGrey);
  c.fillEllipseIn(Rect(19.5, 12.5, 4, 4));
  Path hills;
  hills.moveTo(Point(10, 24));
  hills.lineTo(Point(15.5, 17));
  hills.lineTo(Point(19, 21));
  hills.lineTo(Point(21, 19));
  hills.lineTo(Point(25, 24));
  hills.close();
  c.fill(hills, kIconGrey);
}

// The dark popup over the photo button, its point towards the button.
void photoPopup(Context& c) {
  const Color fill = Color::rgb255(38, 40, 46, 0.92);
  c.fill(Path::roundedRect(Rect(0, 0, 160, 63), 7), fill);
  Path point;
  point.moveTo(Point(128, 62.5));
  point.lineTo(Point(142.5, 62.5));
  point.lineTo(Point(135.25, 70));
  point.close();
  c.fill(point, fill);
}

void camera(Context& c) {
  const Color white = Color::white();
  c.fill(Path::roundedRect(Rect(10, 8, 24, 17), 3), white);
  c.fill(Path::roundedRect(Rect(17, 5, 10, 5), 1.5), white);
  c.setFillColor(Color::rgb255(38, 40, 46));
  c.fillEllipseIn(Rect(16.5, 10.5, 11, 11));
  c.setFillColor(white);
  c.fillEllipseIn(Rect(19, 13, 6, 6));
}

void album(Context& c) {
  const Color white = Color::white();
  c.setLineWidth(1.5);
  c.stroke(Path::roundedRect(Rect(12.5, 5.5, 19, 15), 2), white.withAlpha(0.6));
  c.fill(Path::roundedRect(Rect(9, 9, 21, 17), 2), white);
  c.setFillColor(Color::rgb255(38, 40, 46));
  c.fillEllipseIn(Rect(22, 11.5, 4, 4));
  Path hills;
  hills.moveTo(Point(10.5, 24.5));
  hills.lineTo(Point(16.5, 16.5));
  hills.lineTo(Point(20.5, 21));
  hills.lineTo(Point(23, 18.5));
  hills.lineTo(Point(28.5, 24.5));
  hills.close();
  c.fill(hills, Color::rgb255(38, 40, 46));
}

void pressed(Context& c) { c.fill(Path::roundedRect(Rect(2, 2, 58, 58), 6), Color::white().withAlpha(0.18)); }

// The bubble's point towards the head: right for own rows, left for others.
void arrow(Context& c, bool towardsRight, Color color) {
  Path tri;
  if (towardsRight) {
    tri.moveTo(Point(0, 0.5));
    tri.lineTo(Point(8.5, 5.5));
    tri.lineTo(Point(0, 10.5));
  } else {
    tri.moveTo(Point(9, 0.5));
    tri.lineTo(Point(0.5, 5.5));
    tri.lineTo(Point(9, 10.5));
  }
  tri.close();
  c.fill(tri, color);
}

void sendFailed(Context& c) {
  c.setFillColor(Color::rgb255(226, 60, 48));
  c.fillEllipseIn(Rect(1, 1, 20, 20));
  c.setFillColor(Color::white());
  c.fill(Path::roundedRect(Rect(9.75, 5, 2.5, 8.5), 1.25), Color::white());
  c.fillEllipseIn(Rect(9.6, 15, 2.8, 2.8));
}

// The voice symbol: a dot and up to three arcs opening away from the
// bubble's head (`frame` 0 to 3 arcs; the still picture has all three).
void voice(Context& c, bool own, int arcs) {
  const Color ink = Color::rgb255(70, 74, 80);
  c.save();
  if (own) {
    // Own clips sit right, by the user's head: the waves open to the left.
    c.translateBy(20, 0);
    c.scaleBy(-1, 1);
  }
  c.setFillColor(ink);
  c.fillEllipseIn(Rect(3, 8.2, 3.6, 3.6));
  c.setStrokeColor(ink);
  c.setLineWidth(1.8);
  c.setLineCap(LineCap::Round);
  for (int i = 1; i <= arcs; ++i) {
    c.beginPath();
    c.addArc(Point(4.8, 10), 3.6 + i * 3.6, -kPi / 4, kPi / 4, true);
    c.strokePath();
  }
  c.restore();
}

std::vector<Artwork> artwork() {
  std::vector<Artwork> all = {
      {"convo_input_bar", {40, 46}, inputBar},
      {"convo_text_field", {40, 35}, textField},
      {"convo_record_area", {40, 35}, recordArea},
      {"convo_recording", {40, 35}, recording},
      {"convo_mode_text", {35, 35}, microphone},
      {"convo_mode_voice", {35, 35}, keyboard},
      {"convo_photo", {35, 35}, photo},
      {"convo_photo_popup", {160, 70}, photoPopup},
      {"convo_camera", {44, 32}, camera},
      {"convo_album", {41, 32}, album},
      {"convo_pressed", {62, 62}, pressed},
      {"convo_arrow_own", {9, 11}, [](Context& c) { arrow(c, true, Color::rgb255(228, 228, 228)); }},
      {"convo_arrow_other", {9, 11}, [](Context& c) { arrow(c, false, Color::rgb255(184, 232, 75)); }},
      {"convo_send_failed", {22, 22}, sendFailed},
  };
  for (bool own : {true, false}) {
    const std::string stem = own ? "convo_voice_own" : "convo_voice_other";
    all.push_back({stem, {20, 20}, [own](Context& c) { voice(c, own, 3); }});
    for (int frame = 0; frame <= 3; ++frame)
      all.push_back({stem + std::to_string(frame), {20, 20}, [own, frame](Context& c) { voice(c, own, frame); }});
  }
  return all;
}

}  // namespace

TEST(ConvoArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }

// The playing frames differ from one another, so the symbol visibly moves.
TEST(ConvoArtworkTest, PlayingFramesOfTheVoiceSymbolDiffer) {
  for (const char* stem : {"convo_voice_own", "convo_voice_other"}) {
    SCOPED_TRACE(stem);
    std::vector<int> ink;
    for (int frame = 0; frame <= 3; ++frame) {
      auto image = Image::named(std::string(stem) + std::to_string(frame));
      ASSERT_TRUE(image);
      int count = 0;
      for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) count += image->pixel(x, y).a > 128;
      ink.push_back(count);
    }
    for (int frame = 1; frame <= 3; ++frame) EXPECT_GT(ink[frame], ink[frame - 1]);
  }
}
