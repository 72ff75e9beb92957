// The pictures of a colleague's blog page's segments, our own artwork
// drawn by the code below; the bundle holds them as @2x PNGs and this test
// keeps the two in step. After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the files anew.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

namespace nimbra::test {
namespace user_blog_artwork {

using platform::Color;
using platform::Context;
using platform::Point;
using platform::Rect;

const Color kGrey = Color::rgb255(150, 150, 150);
const Color kHot = Color::rgb255(1, 122, 253);

// A written page: the entries.
void page(Context& c, const Color& colour) {
  c.setStrokeColor(colour);
  c.setLineWidth(2);
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(5, 3, 16, 20), 2.5));
  c.strokePath();
  c.setLineWidth(1.6);
  c.setLineCap(platform::LineCap::Round);
  for (double y : {9.0, 13.0, 17.0}) {
    c.beginPath();
    c.moveTo(Point(9, y));
    c.lineTo(Point(y == 17.0 ? 14 : 17, y));
    c.strokePath();
  }
}

// A head and shoulders at `x`.
void person(Context& c, double x, double size) {
  c.fillEllipseIn(Rect(x - size * 0.22, 4, size * 0.44, size * 0.44));
  c.beginPath();
  c.addArc(Point(x, 6 + size * 0.95), size * 0.48, M_PI, 0, true);
  c.closePath();
  c.fillPath();
}

// A person with an arrow going out: whom he follows.
void followed(Context& c, const Color& colour) {
  c.setFillColor(colour);
  person(c, 10, 14);
  c.setStrokeColor(colour);
  c.setLineWidth(2);
  c.setLineCap(platform::LineCap::Round);
  c.setLineJoin(platform::LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(17, 13));
  c.lineTo(Point(24, 13));
  c.moveTo(Point(21, 10));
  c.lineTo(Point(24, 13));
  c.lineTo(Point(21, 16));
  c.strokePath();
}

// Two people: who follow him.
void followers(Context& c, const Color& colour) {
  c.setFillColor(colour.withAlpha(0.6));
  person(c, 17, 12);
  c.setFillColor(colour);
  person(c, 10, 14);
}

TEST(UserBlogArtwork, BundledPicturesAreWhatTheirCodeDraws) {
  expectArtworkBundled({
      {"blog_blog.png", {26, 26}, [](Context& c) { page(c, kGrey); }},
      {"blog_blog_hot.png", {26, 26}, [](Context& c) { page(c, kHot); }},
      {"blog_my_attention.png", {26, 26}, [](Context& c) { followed(c, kGrey); }},
      {"blog_my_attention_hot.png", {26, 26}, [](Context& c) { followed(c, kHot); }},
      {"blog_attention_me.png", {26, 26}, [](Context& c) { followers(c, kGrey); }},
      {"blog_attention_me_hot.png", {26, 26}, [](Context& c) { followers(c, kHot); }},
  });
}

}  // namespace user_blog_artwork
}  // namespace nimbra::test
