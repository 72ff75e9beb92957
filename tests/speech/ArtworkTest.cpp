// The speech assistant's pictures are our own artwork, drawn below: the
// microphone (idle and hot), its level bar and recognising ring, the two
// speech bubbles, the help rows' arrows and their five icons. The bundle
// holds them at @2x; run with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images
// to write them after changing a drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using nimbra::test::Artwork;

namespace {

const Color kBlue = Color::rgb255(0, 122, 255);
const Color kGrey = Color::rgb255(110, 114, 122);

// `window`: the head is see-through, so the level bar behind the
// microphone rises inside it while listening.
void mic(Context& c, Color ring, Color fill, Color glyph, bool window = false) {
  c.setFillColor(ring);
  c.fillEllipseIn(Rect(1, 1, 44, 44));
  c.setFillColor(fill);
  c.fillEllipseIn(Rect(3, 3, 40, 40));
  if (window) {
    c.setBlendMode(BlendMode::Clear);
    c.fill(Path::roundedRect(Rect(17, 8, 12, 21), 6), Color::black());
    c.setBlendMode(BlendMode::Normal);
    c.setLineWidth(1.5);
    c.stroke(Path::roundedRect(Rect(17, 8, 12, 21), 6), glyph);
  } else {
    c.fill(Path::roundedRect(Rect(19, 10, 8, 17), 4), glyph);
  }
  c.setLineWidth(2);
  Path cup;
  cup.moveTo({15, 21});
  cup.curveTo({31, 21}, {15, 33}, {31, 33});
  c.stroke(cup, glyph);
  c.setStrokeColor(glyph);
  c.strokeLineSegments({{23, 30}, {23, 35}, {18.5, 35.5}, {27.5, 35.5}});
}

// Small, so that a one-line bubble (36 points high) is still taller than
// its two caps.
void bubble(Context& c, Color fill, bool tailLeft) {
  const Rect body(tailLeft ? 5 : 0, 0, 23, 28);
  c.fill(Path::roundedRect(body, 8), fill);
  c.setFillColor(fill);
  c.beginPath();
  if (tailLeft) {
    c.moveTo({6, 8});
    c.lineTo({0, 11});
    c.lineTo({6, 14});
  } else {
    c.moveTo({22, 8});
    c.lineTo({28, 11});
    c.lineTo({22, 14});
  }
  c.closePath();
  c.fillPath();
}

void arrow(Context& c, bool up) {
  c.setStrokeColor(Color::rgb255(160, 164, 170));
  c.setLineWidth(2);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo({5, up ? 13.0 : 8.0});
  c.lineTo({10, up ? 8.0 : 13.0});
  c.lineTo({15, up ? 13.0 : 8.0});
  c.strokePath();
}

// A round icon of a colour with a small white figure drawn by `figure`.
Artwork icon(const char* name, Color colour, void (*figure)(Context&)) {
  return {name, {26, 26}, [colour, figure](Context& c) {
            c.setFillColor(colour);
            c.fillEllipseIn(Rect(0, 0, 26, 26));
            c.setFillColor(Color::white());
            c.setStrokeColor(Color::white());
            c.setLineWidth(1.6);
            figure(c);
          }};
}

const std::vector<Artwork>& pictures() {
  static const std::vector<Artwork> all = {
      {"yuyin", {46, 46}, [](Context& c) { mic(c, Color::rgb255(210, 212, 216), Color::white(), kGrey); }},
      {"yuyin-hot", {46, 46}, [](Context& c) { mic(c, Color::rgb255(150, 200, 255), kBlue, Color::white(), true); }},
      {"voice_wave", {12, 40},
       [](Context& c) {
         c.setFillColor(Color::rgb255(90, 200, 120));
         for (int i = 0; i < 8; ++i) c.fillRect(Rect(1, 1 + i * 5, 10, 3.5));
       }},
      {"voice_recognize_load", {46, 46},
       [](Context& c) {
         c.setStrokeColor(kBlue);
         c.setLineWidth(3);
         c.setLineCap(LineCap::Round);
         c.beginPath();
         c.addArc({23, 23}, 21, -M_PI / 2, M_PI / 3, false);
         c.strokePath();
       }},
      {"speechBackground22.png", {28, 28}, [](Context& c) { bubble(c, Color::rgb255(64, 150, 240), true); }},
      {"speechBackground11.png", {28, 28}, [](Context& c) { bubble(c, Color::rgb255(226, 230, 236), false); }},
      {"down2", {20, 20}, [](Context& c) { arrow(c, false); }},
      {"up2", {20, 20}, [](Context& c) { arrow(c, true); }},
      icon("05", Color::rgb255(76, 175, 80),
           [](Context& c) {  // a handset
             c.setLineWidth(3);
             c.setLineCap(LineCap::Round);
             c.beginPath();
             c.addArc({13, 13}, 6, 0.75 * M_PI, 1.75 * M_PI, false);
             c.strokePath();
           }),
      icon("03", Color::rgb255(33, 150, 243),
           [](Context& c) {  // two speech balloons
             c.fillEllipseIn(Rect(5, 6, 11, 9));
             c.fillEllipseIn(Rect(11, 11, 10, 8));
           }),
      icon("04", Color::rgb255(255, 152, 0),
           [](Context& c) {  // an envelope
             c.strokeRect(Rect(6, 8, 14, 10));
             c.strokeLineSegments({{6, 8}, {13, 14}, {13, 14}, {20, 8}});
           }),
      icon("日程2", Color::rgb255(233, 30, 99),
           [](Context& c) {  // a calendar sheet
             c.strokeRect(Rect(7, 8, 12, 11));
             c.fillRect(Rect(7, 8, 12, 3));
           }),
      icon("流程", Color::rgb255(121, 85, 72),
           [](Context& c) {  // three steps joined
             c.fillEllipseIn(Rect(5, 11, 4, 4));
             c.fillEllipseIn(Rect(11, 11, 4, 4));
             c.fillEllipseIn(Rect(17, 11, 4, 4));
             c.strokeLineSegments({{9, 13}, {11, 13}, {15, 13}, {17, 13}});
           }),
  };
  return all;
}

TEST(SpeechArtwork, PicturesAreBundled) { nimbra::test::expectArtworkBundled(pictures()); }

}  // namespace
