// The pictures of the login screen, its saved-account list and its
// challenge dialogs are our own artwork, drawn by the code below. The
// bundle holds them as PNGs; this test keeps the two in step: each bundled
// picture must be what its code draws. After changing a drawing, run this
// test with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new
// PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const Color kBrandBlue = Color::rgb255(0, 122, 253);
const Color kIconGrey = Color::rgb255(139, 139, 139);

// A vertical gradient in bands of one point, as the first four backgrounds.
void gradient(Context& c, Size size, Color top, Color bottom) {
  for (int y = 0; y < static_cast<int>(size.height); ++y) {
    const double t = y / (size.height - 1);
    c.setFillColor(Color(top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                         top.b + (bottom.b - top.b) * t, 1));
    c.fillRect(Rect(0, y, size.width, 1));
  }
}

// Soft rings low on the picture, so the backgrounds differ in more than hue.
void rings(Context& c, Size size, Color tint) {
  c.setLineWidth(1.5);
  for (int i = 0; i < 4; ++i) {
    c.setStrokeColor(Color(tint.r, tint.g, tint.b, 0.08 - i * 0.015));
    const double r = 140 + i * 60;
    c.strokeEllipseIn(Rect(size.width * 0.8 - r, size.height * 0.85 - r, 2 * r, 2 * r));
  }
}

void cloud(Context& c, Point at, double unit, Color color) {
  c.setFillColor(color);
  c.fillEllipseIn(Rect(at.x, at.y + unit * 1.1, unit * 2.2, unit * 2.2));
  c.fillEllipseIn(Rect(at.x + unit * 1.2, at.y, unit * 3, unit * 3));
  c.fillEllipseIn(Rect(at.x + unit * 3.1, at.y + unit * 1.0, unit * 2.4, unit * 2.4));
  c.fillRect(Rect(at.x + unit * 1.1, at.y + unit * 2.0, unit * 3.2, unit * 1.3));
}

// A cloud in a rounded square, then the client's name and what it is, in
// `ink` (white on the login's dark backgrounds, dark on the About screen).
void logo(Context& c, Color ink) {
  c.fill(Path::roundedRect(Rect(14, 6, 55, 55), 12), kBrandBlue);
  cloud(c, Point(20.5, 20), 7.8, Color::white());
  drawText(c, "Nimbra", Point(80, 8), Font("Noto Sans CJK SC", 26, true), ink);
  drawText(c, "Mobile Office", Point(82, 42), Font("Noto Sans CJK SC", 12), Color(ink.r, ink.g, ink.b, 0.75));
}

void loginLogo(Context& c) { logo(c, Color::white()); }
void aboutLogo(Context& c) { logo(c, Color::rgb255(40, 48, 60)); }

void serverIcon(Context& c) {
  for (int i = 0; i < 3; ++i) {
    c.fill(Path::roundedRect(Rect(2.5, 2 + i * 5.6, 15, 4.4), 1.2), kIconGrey);
    c.setFillColor(Color::white());
    c.fillEllipseIn(Rect(13, 3.4 + i * 5.6, 1.6, 1.6));
  }
}

void userIcon(Context& c) {
  c.setFillColor(kIconGrey);
  c.fillEllipseIn(Rect(6.5, 2, 7, 7));
  Path body;
  body.moveTo(Point(3, 18));
  body.curveTo(Point(10, 10.5), Point(3, 13.5), Point(6, 10.5));
  body.curveTo(Point(17, 18), Point(14, 10.5), Point(17, 13.5));
  body.close();
  c.fill(body, kIconGrey);
}

void passwordIcon(Context& c) {
  // The shackle, then the body over its lower half, then the key hole.
  c.setStrokeColor(kIconGrey);
  c.setLineWidth(2);
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(6, 2.5, 8, 11), 4));
  c.strokePath();
  c.fill(Path::roundedRect(Rect(3.5, 8.5, 13, 10), 1.5), kIconGrey);
  c.setFillColor(Color::white());
  c.fillEllipseIn(Rect(8.7, 11.7, 2.6, 2.6));
  c.fillRect(Rect(9.5, 13.5, 1, 2.5));
}

void downChevron(Context& c) {
  c.setFillColor(Color::rgb255(232, 238, 245));
  c.fillEllipseIn(Rect(1, 1, 26, 26));
  c.setStrokeColor(kBrandBlue);
  c.setLineWidth(2.4);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(Point(8.5, 11.5));
  c.lineTo(Point(14, 17));
  c.lineTo(Point(19.5, 11.5));
  c.strokePath();
}

void loadingBox(Context& c) {
  c.fill(Path::roundedRect(Rect(0.5, 0.5, 249, 64), 8), Color(1, 1, 1, 0.95));
  c.setStrokeColor(Color::rgb255(200, 200, 200));
  c.setLineWidth(1);
  c.beginPath();
  c.addPath(Path::roundedRect(Rect(0.5, 0.5, 249, 64), 8));
  c.strokePath();
}

void closeIcon(Context& c) {
  c.setFillColor(Color(0.15, 0.15, 0.15, 0.85));
  c.fillEllipseIn(Rect(1, 1, 22, 22));
  c.setStrokeColor(Color::white());
  c.setLineWidth(2.2);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(Point(8, 8));
  c.lineTo(Point(16, 16));
  c.moveTo(Point(16, 8));
  c.lineTo(Point(8, 16));
  c.strokePath();
}

void dimming(Context& c) {
  c.setFillColor(Color(0, 0, 0, 0.55));
  c.fillRect(Rect(0, 0, 8, 8));
}

void dialogBox(Context& c) {
  c.fill(Path::roundedRect(Rect(0, 0, 284, 180), 10), Color::rgb255(247, 247, 247));
}

std::vector<Artwork> artwork() {
  const Size screen{320, 568};
  auto background = [screen](Color top, Color bottom, Color tint) {
    return [=](Context& c) {
      gradient(c, screen, top, bottom);
      rings(c, screen, tint);
    };
  };
  // The full-screen backgrounds and the dimming are bundled at one pixel a
  // point, the rest at @2x.
  return {
      {"bg_5.png", screen, background(Color::rgb255(58, 74, 92), Color::rgb255(22, 28, 38), Color::white()), 1},
      {"bg_6.png", screen, background(Color::rgb255(29, 128, 148), Color::rgb255(10, 48, 66), Color::white()), 1},
      {"bg_7.png", screen, background(Color::rgb255(150, 48, 62), Color::rgb255(58, 16, 26), Color::white()), 1},
      {"bg_8.png", screen, background(Color::rgb255(110, 118, 52), Color::rgb255(40, 44, 18), Color::white()), 1},
      {"bg_9.png", screen, background(Color::rgb255(70, 70, 74), Color::rgb255(18, 18, 20), Color::white()), 1},
      {"loginlogo.png", {220, 67}, loginLogo},
      {"aboutlogo.png", {220, 67}, aboutLogo},
      {"loginserver", {20, 20}, serverIcon},
      {"loginuser", {20, 20}, userIcon},
      {"loginpassword", {20, 20}, passwordIcon},
      {"login_down.png", {28, 28}, downChevron},
      {"loading_bg.png", {250, 65}, loadingBox},
      {"icon_close.png", {24, 24}, closeIcon},
      {"black.png", {8, 8}, dimming, 1},
      {"alert.png", {284, 180}, dialogBox},
  };
}

}  // namespace

TEST(LoginArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }

// Every picture of the nine built-in backgrounds is there: a shake cycles
// through all of them.
TEST(LoginArtworkTest, NineBackgroundsOfTheScreenSize) {
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "bg_" + std::to_string(n) + ".png";
    SCOPED_TRACE(name);
    auto image = Image::named(name);
    ASSERT_TRUE(image);
    EXPECT_DOUBLE_EQ(image->size().width, 320);
    EXPECT_DOUBLE_EQ(image->size().height, 568);
  }
}
