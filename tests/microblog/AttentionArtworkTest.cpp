// The pictures of the attention lists and of the page for a closed blog,
// our own artwork drawn by the code below; the bundle holds them as @2x
// PNGs and this test keeps the two in step. After changing a drawing, run
// it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the files
// anew.
#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

namespace nimbra::test {
namespace attention_artwork {

using platform::Color;
using platform::Context;
using platform::Point;
using platform::Rect;

const Color kBlue = Color::rgb255(1, 122, 253);
const Color kPressedBlue = Color::rgb255(0, 92, 200);
const Color kOrange = Color::rgb255(245, 166, 35);
const Color kGreen = Color::rgb255(46, 158, 91);

// The group sheet: a white card with a grey rim and a soft shade below,
// stretched from its middle, so its corners keep their round.
void sheet(Context& c) {
  c.setFillColor(Color::rgba(0, 0, 0, 0.12));
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(1, 2, 38, 37), 6));
  c.fillPath();
  c.setFillColor(Color::white());
  c.setStrokeColor(Color::rgb255(200, 200, 200));
  c.setLineWidth(1);
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(1.5, 1.5, 37, 35), 5));
  c.fillAndStroke();
}

// An exclamation mark in an orange disc: the blog is closed.
void notice(Context& c) {
  c.setFillColor(kOrange);
  c.fillEllipseIn(Rect(2, 2, 44, 44));
  c.setFillColor(Color::white());
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(21.5, 10, 5, 20), 2.5));
  c.fillPath();
  c.fillEllipseIn(Rect(21, 33, 6, 6));
}

// A tick in a green disc: the application went out.
void tick(Context& c) {
  c.setFillColor(kGreen);
  c.fillEllipseIn(Rect(2, 2, 44, 44));
  c.setStrokeColor(Color::white());
  c.setLineWidth(4.5);
  c.setLineCap(platform::LineCap::Round);
  c.setLineJoin(platform::LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(13, 24.5));
  c.lineTo(Point(21, 32));
  c.lineTo(Point(35, 16.5));
  c.strokePath();
}

// The apply button's ground (its words are the button's title).
void button(Context& c, const Color& colour) {
  c.setFillColor(colour);
  c.beginPath();
  c.addPath(platform::Path::roundedRect(Rect(0.5, 0.5, 141, 32), 5));
  c.fillPath();
}


TEST(AttentionArtwork, BundledPicturesAreWhatTheirCodeDraws) {
  expectArtworkBundled({
      {"xialakuang", {40, 40}, sheet},
      {"blog_tanhao.png", {48, 48}, notice},
      {"blog_gou.png", {48, 48}, tick},
      {"blog_apply_attention_normal.png", {142, 33}, [](Context& c) { button(c, kBlue); }},
      {"blog_apply_attention_press.png", {142, 33}, [](Context& c) { button(c, kPressedBlue); }},
      // The corner mark of a person new to the list is the entry cell's own
      // "blog_angle.png", drawn by its artwork test.
  });
}

}  // namespace attention_artwork
}  // namespace nimbra::test
