// The pictures of the module list (the new-item badge, the default avatars
// and the pull-down arrow) are our own artwork, drawn by the code below. The
// bundle holds them at @2x; this test keeps the two in step. After changing
// a drawing, run it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to
// write the new files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// A person's head and shoulders in `color`, centred in a 48-point circle.
void bust(Context& c, Color color, bool longHair) {
  if (longHair) {
    Path hair;
    hair.moveTo(Point(13, 33));
    hair.curveTo(Point(24, 9), Point(12, 20), Point(15, 9));
    hair.curveTo(Point(35, 33), Point(33, 9), Point(36, 20));
    hair.close();
    c.fill(hair, color.withAlpha(0.55));
  }
  c.setFillColor(color);
  c.fillEllipseIn(Rect(17, 11, 14, 15));
  Path body;
  body.moveTo(Point(9, 41));
  body.curveTo(Point(24, 28), Point(9, 33), Point(15, 28));
  body.curveTo(Point(39, 41), Point(33, 28), Point(39, 33));
  body.close();
  c.fill(body, color);
}

void avatarDisc(Context& c, Color fill) {
  c.setFillColor(fill);
  c.fillEllipseIn(Rect(0, 0, 48, 48));
}

void userIcon(Context& c) {
  avatarDisc(c, Color::rgb255(74, 144, 226));
  bust(c, Color::white(), false);
}

void womanIcon(Context& c) {
  // A JPEG has no transparency: the corners are white like the list.
  c.setFillColor(Color::white());
  c.fillRect(Rect(0, 0, 48, 48));
  avatarDisc(c, Color::rgb255(236, 128, 160));
  bust(c, Color::white(), true);
}

void documentIcon(Context& c) {
  avatarDisc(c, Color::rgb255(232, 238, 245));
  Path page;
  page.moveTo(Point(15, 10));
  page.lineTo(Point(28, 10));
  page.lineTo(Point(34, 16));
  page.lineTo(Point(34, 38));
  page.lineTo(Point(15, 38));
  page.close();
  c.fill(page, Color::white());
  c.stroke(page, Color::rgb255(120, 144, 170));
  Path fold;
  fold.moveTo(Point(28, 10));
  fold.lineTo(Point(28, 16));
  fold.lineTo(Point(34, 16));
  c.stroke(fold, Color::rgb255(120, 144, 170));
  c.setFillColor(Color::rgb255(150, 170, 192));
  for (int i = 0; i < 4; ++i) c.fillRect(Rect(18.5, 20 + i * 4.5, i == 3 ? 8 : 12, 1.6));
}

void newBadge(Context& c) {
  // A red corner: the row's top right, where the badge sits.
  Path corner;
  corner.moveTo(Point(0, 0));
  corner.lineTo(Point(12, 0));
  corner.lineTo(Point(12, 12));
  corner.close();
  c.fill(corner, Color::rgb255(230, 58, 48));
  c.setFillColor(Color::white());
  c.fillEllipseIn(Rect(7.2, 1.8, 3, 3));
}

void pullArrow(Context& c) {
  const Color grey = Color::rgb255(150, 150, 150);
  c.setStrokeColor(grey);
  c.setLineWidth(2.4);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(Point(8.5, 3));
  c.lineTo(Point(8.5, 33));
  c.strokePath();
  Path head;
  head.moveTo(Point(2, 31));
  head.lineTo(Point(15, 31));
  head.lineTo(Point(8.5, 42));
  head.close();
  c.fill(head, grey);
}

std::vector<Artwork> artwork() {
  return {
      {"isnew", {12, 12}, newBadge},
      {"icon_user", {48, 48}, userIcon},
      {"icon_default", {48, 48}, documentIcon},
      {"icon_w.jpeg", {48, 48}, womanIcon},
      {"refresh_arrow", {17, 45}, pullArrow},
  };
}

}  // namespace

TEST(ListArtworkTest, BundledPicturesAreWhatTheirCodeDraws) {
  // JPEG is lossy: its pixels may stray a little, in a few places more. The
  // woman's avatar paints its own white corners, so its canvas stays clear.
  ArtworkOptions options;
  options.jpeg.channel = 24;
  options.jpeg.oneStrayIn = 50;
  options.jpegQuality = 0.92;
  expectArtworkBundled(artwork(), options);
}
