// The pictures of an entry's row are our own artwork, drawn by the code
// below; the bundle holds them as @2x PNGs and this test keeps the two in
// step. After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the files anew.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

namespace nimbra::test {
namespace entry_artwork {

using platform::Color;
using platform::Context;
using platform::Point;
using platform::Rect;

const Color kBlue = Color::rgb255(1, 123, 255);
const Color kPinBlue = Color::rgb255(0, 89, 255);
const Color kGrey = Color::rgb255(170, 170, 170);
const Color kStripGrey = Color::rgb255(160, 168, 178);
const Color kOrange = Color::rgb255(255, 150, 0);
const Color kRed = Color::rgb255(232, 76, 61);
const Color kSad = Color::rgb255(120, 144, 170);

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

// A clock face at a quarter past: the time of an entry.
void clock(Context& c) {
  pen(c, kGrey, 1.1);
  c.strokeEllipseIn(Rect(1.5, 1.5, 11, 11));
  line(c, Point(7, 7), Point(7, 3.8));
  line(c, Point(7, 7), Point(9.6, 7));
}

// A red corner, the right angle at the top right: an unread entry.
void corner(Context& c) {
  c.beginPath();
  c.moveTo(Point(0, 0));
  c.lineTo(Point(12, 0));
  c.lineTo(Point(12, 12));
  c.closePath();
  c.setFillColor(kRed);
  c.fillPath();
}

// A face; its mouth bends up for a good day, down for a bad one.
void face(Context& c, const Color& colour, bool happy) {
  c.setFillColor(colour);
  c.fillEllipseIn(Rect(0.5, 0.5, 13, 13));
  c.setFillColor(Color::white());
  c.fillEllipseIn(Rect(3.9, 4.2, 1.8, 2.2));
  c.fillEllipseIn(Rect(8.3, 4.2, 1.8, 2.2));
  pen(c, Color::white(), 1.2);
  c.beginPath();
  if (happy) {
    c.moveTo(Point(3.8, 8.3));
    c.curveTo(Point(10.2, 8.3), Point(5.2, 11.2), Point(8.8, 11.2));
  } else {
    c.moveTo(Point(4.2, 10.8));
    c.curveTo(Point(9.8, 10.8), Point(5.5, 8.6), Point(8.5, 8.6));
  }
  c.strokePath();
}

// A speech bubble: the comment button of the bottom strip.
void bubble(Context& c) {
  pen(c, kStripGrey, 1.1);
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(1.5, 2, 11, 8), 2.2));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(4.2, 10));
  c.lineTo(Point(3.5, 12.8));
  c.lineTo(Point(7, 10));
  c.strokePath();
}

// A bubble with a padlock: the private comment.
void lockedBubble(Context& c) {
  bubble(c);
  c.setFillColor(kStripGrey);
  c.fillRect(Rect(5, 5.8, 4, 3));
  pen(c, kStripGrey, 0.9);
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(5.7, 3.8, 2.6, 3.2), 1.2));
  c.strokePath();
}

// A map pin with its hole: a recorded position.
void pin(Context& c) {
  c.beginPath();
  c.moveTo(Point(8.5, 16));
  c.curveTo(Point(3, 7), Point(5.5, 12), Point(3, 9.5));
  c.curveTo(Point(14, 7), Point(3, 1.5), Point(14, 1.5));
  c.curveTo(Point(8.5, 16), Point(14, 9.5), Point(11.5, 12));
  c.closePath();
  c.setFillColor(kPinBlue);
  c.fillPath();
  c.setFillColor(Color::white());
  c.fillEllipseIn(Rect(6.3, 4.8, 4.4, 4.4));
}

// A chevron pointing down: more positions below.
void chevron(Context& c) {
  pen(c, kGrey, 1.2);
  c.beginPath();
  c.moveTo(Point(1, 2.5));
  c.lineTo(Point(4, 5.5));
  c.lineTo(Point(7, 2.5));
  c.strokePath();
}

std::vector<Artwork> artwork() {
  return {
      {"shijian.png", {14, 14}, clock},
      {"blog_angle.png", {12, 12}, corner},
      {"blog_kaixin_hot.png", {14, 14}, [](Context& c) { face(c, kOrange, true); }},
      {"blog_bukaixin_hot1.png", {14, 14}, [](Context& c) { face(c, kSad, false); }},
      {"pinlun.png", {14, 14}, bubble},
      {"sipin.png", {14, 14}, lockedBubble},
      {"blog_loaction_ok.png", {17, 17}, pin},
      {"下拉.png", {8, 8}, chevron},
  };
}

TEST(EntryArtwork, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }

}  // namespace entry_artwork
}  // namespace nimbra::test
