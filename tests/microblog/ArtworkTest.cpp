// The micro-blog's pictures are our own artwork, drawn by the code below;
// the bundle holds them as @2x PNGs and this test keeps the two in step.
// After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the files anew.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Context;
using platform::Point;
using platform::Rect;

const Color kBlue = Color::rgb255(1, 123, 255);
const Color kReminderBlue = Color::rgb255(12, 97, 252);
const Color kGrey = Color::rgb255(150, 150, 150);
const Color kRed = Color::rgb255(226, 69, 56);

void pen(Context& c, const Color& colour, double width = 1.4) {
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

// A speech bubble with three dots: the comment button.
void bubble(Context& c) {
  pen(c, kBlue);
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(2.5, 3.5, 15, 10.5), 3));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(6, 14));
  c.lineTo(Point(5, 17.5));
  c.lineTo(Point(9.5, 14));
  c.strokePath();
  for (double x : {6.5, 10.0, 13.5}) c.fillEllipseIn(Rect(x - 0.9, 7.9, 1.8, 1.8));
}

// A bin: the delete button.
void bin(Context& c) {
  pen(c, kRed);
  line(c, Point(4, 5.5), Point(16, 5.5));
  c.beginPath();
  c.moveTo(Point(8, 5.5));
  c.lineTo(Point(8.5, 3.5));
  c.lineTo(Point(11.5, 3.5));
  c.lineTo(Point(12, 5.5));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(5.5, 5.5));
  c.lineTo(Point(6.5, 16.5));
  c.lineTo(Point(13.5, 16.5));
  c.lineTo(Point(14.5, 5.5));
  c.strokePath();
  for (double x : {8.5, 10.0, 11.5}) line(c, Point(x, 8), Point(x, 14));
}

// A pen over a sheet, crossed: a day without an entry.
void unsubmitted(Context& c) {
  pen(c, kGrey, 1.0);
  c.strokeEllipseIn(Rect(1, 1, 10, 10));
  line(c, Point(6, 3.5), Point(6, 6.5));
  c.fillEllipseIn(Rect(5.35, 7.8, 1.3, 1.3));
}

// A bell: the reminder.
void bell(Context& c) {
  pen(c, kReminderBlue, 1.3);
  c.beginPath();
  c.moveTo(Point(4, 13));
  c.curveTo(Point(9, 3), Point(5.5, 11), Point(5, 3.5));
  c.curveTo(Point(14, 13), Point(13, 3.5), Point(12.5, 11));
  c.closePath();
  c.strokePath();
  line(c, Point(3, 13), Point(15, 13));
  c.fillEllipseIn(Rect(7.6, 13.6, 2.8, 2.8));
  line(c, Point(9, 1.5), Point(9, 3));
}

// A five-pointed star filling `size`.
void star(Context& c, double size, const Color& colour) {
  const double cx = size / 2, cy = size / 2 + 0.6, outer = size * 0.47, inner = outer * 0.42;
  c.beginPath();
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? inner : outer;
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const Point p(cx + r * std::cos(a), cy + r * std::sin(a));
    if (i == 0) c.moveTo(p);
    else c.lineTo(p);
  }
  c.closePath();
  c.setFillColor(colour);
  c.fillPath();
}

const Color kDockGrey = Color::rgb255(111, 111, 111);

// The dock's three tabs, 30 points square, each in the grey of a tab not
// chosen and the blue of the chosen one.
void timeline(Context& c, const Color& colour) {
  pen(c, colour, 1.6);
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(6, 6, 18, 18), 3));
  c.strokePath();
  line(c, Point(10, 11.5), Point(20, 11.5));
  line(c, Point(10, 15.5), Point(20, 15.5));
  line(c, Point(10, 19.5), Point(16, 19.5));
}

void mine(Context& c, const Color& colour) {
  pen(c, colour, 1.6);
  c.strokeEllipseIn(Rect(10, 5, 8, 8));
  c.beginPath();
  c.moveTo(Point(5.5, 24));
  c.curveTo(Point(22.5, 24), Point(6.5, 15.5), Point(21.5, 15.5));
  c.strokePath();
  line(c, Point(20, 25), Point(25.5, 19.5));
}

void toMe(Context& c, const Color& colour) {
  pen(c, colour, 1.6);
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(5, 6, 20, 14), 4));
  c.strokePath();
  c.beginPath();
  c.moveTo(Point(10, 20));
  c.lineTo(Point(9, 25));
  c.lineTo(Point(15, 20));
  c.strokePath();
  for (double x : {10.5, 15.0, 19.5}) c.fillEllipseIn(Rect(x - 1.1, 11.9, 2.2, 2.2));
}

std::vector<Artwork> artwork() {
  return {
      {"blog_pinlun.png", {20, 20}, bubble},
      {"blog_delete.png", {20, 20}, bin},
      {"blog_unsubmit_icon.png", {12, 12}, unsubmitted},
      {"blog_remind1.png", {18, 18}, bell},
      {"blog_grey_rating.png", {14, 14}, [](Context& c) { star(c, 14, Color::rgb255(208, 208, 208)); }},
      {"blog_rating_show.png", {14, 14}, [](Context& c) { star(c, 14, Color::rgb255(255, 176, 0)); }},
      {"微博主页-1.png", {30, 30}, [](Context& c) { timeline(c, kDockGrey); }},
      {"微博主页.png", {30, 30}, [](Context& c) { timeline(c, kBlue); }},
      {"我的微博.png", {30, 30}, [](Context& c) { mine(c, kDockGrey); }},
      {"我的微博-2.png", {30, 30}, [](Context& c) { mine(c, kBlue); }},
      {"评论我的.png", {30, 30}, [](Context& c) { toMe(c, kDockGrey); }},
      {"评论我的-2.png", {30, 30}, [](Context& c) { toMe(c, kBlue); }},
  };
}

TEST(MicroBlogArtwork, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }

}  // namespace
}  // namespace nimbra::test
