// The entry editor's pictures are our own artwork, drawn by the code below;
// the bundle holds them as @2x PNGs and this test keeps the two in step.
// After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the files anew.
#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

namespace nimbra::test {
namespace editor_artwork {

using platform::Color;
using platform::Context;
using platform::Point;
using platform::Rect;

const Color kGrey = Color::rgb255(130, 136, 144);
const Color kLightGrey = Color::rgb255(190, 194, 198);
const Color kOrange = Color::rgb255(255, 150, 0);
const Color kSad = Color::rgb255(120, 144, 170);
const Color kRed = Color::rgb255(232, 76, 61);

void pen(Context& c, const Color& colour, double width) {
  c.setStrokeColor(colour);
  c.setFillColor(colour);
  c.setLineWidth(width);
  c.setLineCap(platform::LineCap::Round);
  c.setLineJoin(platform::LineJoin::Round);
}

void line(Context& c, Point a, Point b) {
  c.beginPath();
  c.moveTo(a);
  c.lineTo(b);
  c.strokePath();
}

// A large face; its mouth bends up for a good day, down for a bad one.
void face(Context& c, const Color& colour, bool happy) {
  c.setFillColor(colour);
  c.fillEllipseIn(Rect(2, 2, 26, 26));
  c.setFillColor(Color::white());
  c.fillEllipseIn(Rect(9, 9.5, 3.5, 4.5));
  c.fillEllipseIn(Rect(17.5, 9.5, 3.5, 4.5));
  pen(c, Color::white(), 2.2);
  c.beginPath();
  if (happy) {
    c.moveTo(Point(8.5, 17.5));
    c.curveTo(Point(21.5, 17.5), Point(11.5, 23.5), Point(18.5, 23.5));
  } else {
    c.moveTo(Point(9.5, 22.5));
    c.curveTo(Point(20.5, 22.5), Point(12, 18), Point(18, 18));
  }
  c.strokePath();
}

// A red disc with a white cross: delete this picture.
void deleteBadge(Context& c) {
  c.setFillColor(kRed);
  c.fillEllipseIn(Rect(1, 1, 18, 18));
  pen(c, Color::white(), 2);
  line(c, Point(6.5, 6.5), Point(13.5, 13.5));
  line(c, Point(13.5, 6.5), Point(6.5, 13.5));
}

// A dashed square with a plus: add a picture.
void addPicture(Context& c) {
  pen(c, kLightGrey, 1.5);
  c.setLineDash(0, {4, 3});
  c.strokeRect(Rect(2, 2, 40, 40));
  c.setLineDash(0, {});
  pen(c, kLightGrey, 2.5);
  line(c, Point(22, 12), Point(22, 32));
  line(c, Point(12, 22), Point(32, 22));
}

// A grey map pin: no position yet.
void pin(Context& c) {
  c.beginPath();
  c.moveTo(Point(10, 19));
  c.curveTo(Point(3.5, 8.5), Point(6.5, 14), Point(3.5, 11));
  c.curveTo(Point(16.5, 8.5), Point(3.5, 1.5), Point(16.5, 1.5));
  c.curveTo(Point(10, 19), Point(16.5, 11), Point(13.5, 14));
  c.closePath();
  c.setFillColor(kGrey);
  c.fillPath();
  c.setFillColor(Color::white());
  c.fillEllipseIn(Rect(7.4, 5.6, 5.2, 5.2));
}

// A chevron pointing down in a ring: put the dictation panel away.
void back(Context& c) {
  pen(c, kGrey, 1.6);
  c.strokeEllipseIn(Rect(5, 5, 30, 30));
  c.beginPath();
  c.moveTo(Point(13, 17));
  c.lineTo(Point(20, 24));
  c.lineTo(Point(27, 17));
  c.strokePath();
}

std::vector<Artwork> artwork() {
  return {
      {"blog_kaixin_big", {30, 30}, [](Context& c) { face(c, kOrange, true); }},
      {"blog_bukaixin_big", {30, 30}, [](Context& c) { face(c, kSad, false); }},
      {"blog_photo_delete", {20, 20}, deleteBadge},
      {"blog_addpic_unfocused", {44, 44}, addPicture},
      {"blog_location", {20, 20}, pin},
      {"blog_back", {40, 40}, back},
  };
}

TEST(EditorArtwork, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }

}  // namespace editor_artwork
}  // namespace nimbra::test
