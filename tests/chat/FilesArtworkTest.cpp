// The pictures of a room's shared files and of the broadcast composer are
// our own artwork, drawn by the code below: the upload button's
// background, a file row's delete mark and fold arrows, and the composer's
// round add and delete tiles. The bundle holds them at @2x; this test
// keeps the two in step. After changing a drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new files.
#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const Color kUploadBlue = Color::rgb255(30, 130, 230);
const Color kArrowGrey = Color::rgb255(150, 150, 155);
const Color kTileGrey = Color::rgb255(190, 190, 195);
const Color kRed = Color::rgb255(230, 70, 60);

void stroke(Context& c, const std::vector<Point>& points, const Color& colour, double width) {
  c.setStrokeColor(colour);
  c.setLineWidth(width);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.moveTo(points[0]);
  for (size_t i = 1; i < points.size(); ++i) c.lineTo(points[i]);
  c.strokePath();
}

// A rounded blue bar the title is written over.
void uploadBack(Context& c) {
  const double w = 300, h = 43, r = 6;
  c.setFillColor(kUploadBlue);
  c.fillRect(Rect(r, 0, w - 2 * r, h));
  c.fillRect(Rect(0, r, w, h - 2 * r));
  for (const Point corner : {Point(0, 0), Point(w - 2 * r, 0), Point(0, h - 2 * r), Point(w - 2 * r, h - 2 * r)})
    c.fillEllipseIn(Rect(corner.x, corner.y, 2 * r, 2 * r));
}

// A red disc with a white cross.
void clearMark(Context& c) {
  c.setFillColor(kRed);
  c.fillEllipseIn(Rect(1, 1, 22, 22));
  stroke(c, {Point(8, 8), Point(16, 16)}, Color::white(), 2.2);
  stroke(c, {Point(16, 8), Point(8, 16)}, Color::white(), 2.2);
}

void arrow(Context& c, bool up) {
  if (up) stroke(c, {Point(2, 12), Point(8, 6), Point(14, 12)}, kArrowGrey, 2);
  else stroke(c, {Point(2, 6), Point(8, 12), Point(14, 6)}, kArrowGrey, 2);
}

// A grey ring with a plus or a minus.
void roundTile(Context& c, bool add) {
  c.setStrokeColor(kTileGrey);
  c.setLineWidth(1.5);
  c.strokeEllipseIn(Rect(1, 1, 58, 58));
  stroke(c, {Point(18, 30), Point(42, 30)}, kTileGrey, 2.5);
  if (add) stroke(c, {Point(30, 18), Point(30, 42)}, kTileGrey, 2.5);
}

}  // namespace

TEST(FilesArtwork, TheSharedFilesAndTheComposerAreDrawnByTheirCode) {
  const std::vector<Artwork> artwork = {
      {"上传文件.png", {300, 43}, uploadBack},
      {"清除.png", {24, 24}, clearMark},
      {"wechat_down.png", {16, 18}, [](Context& c) { arrow(c, false); }},
      {"wechat_up.png", {16, 18}, [](Context& c) { arrow(c, true); }},
      {"grid_add_round.png", {60, 60}, [](Context& c) { roundTile(c, true); }},
      {"grid_del_round.png", {60, 60}, [](Context& c) { roundTile(c, false); }},
  };
  expectArtworkBundled(artwork);
}
