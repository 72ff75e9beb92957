// The room page's pictures are our own artwork, drawn by the code below:
// the add and delete tiles of the member grid, the red badge that removes a
// member and the background of the quit / dissolve button. The bundle holds
// them at @2x; this test keeps the two in step. After changing a drawing,
// run it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the
// new files.
#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

const Color kTileLine = Color::rgb255(236, 236, 238);

// A dashed-looking square outline with a sign in it, as the grid's tools.
void toolTile(Context& c, bool plus) {
  c.setStrokeColor(kTileLine);
  c.setLineWidth(2);
  c.stroke(Path::roundedRect(Rect(2, 2, 56, 56), 8), kTileLine);
  c.fill(Path::rect(Rect(16, 29, 28, 2)), kTileLine);
  if (plus) c.fill(Path::rect(Rect(29, 16, 2, 28)), kTileLine);
}

void redBadge(Context& c) {
  c.fill(Path::ellipseIn(Rect(4, 4, 22, 22)), Color::white());
  c.fill(Path::ellipseIn(Rect(6, 6, 18, 18)), Color::rgb255(228, 52, 48));
  c.fill(Path::rect(Rect(10, 14, 10, 2)), Color::white());
}

void quitButton(Context& c) {
  c.fill(Path::roundedRect(Rect(0, 0, 290, 42), 8), Color::rgb255(226, 72, 64));
  c.fill(Path::rect(Rect(8, 41, 274, 1)), Color::rgb255(190, 50, 44));
}

}  // namespace

TEST(RoomArtwork, TheGridsToolsTheBadgeAndTheButtonAreDrawnByTheirCode) {
  std::vector<Artwork> artwork = {
      {"grid_add.png", {60, 60}, [](Context& c) { toolTile(c, true); }},
      {"grid_del.png", {60, 60}, [](Context& c) { toolTile(c, false); }},
      {"AlbumRedDelete.png", {30, 30}, redBadge},
      {"退出.png", {290, 42}, quitButton},
  };
  expectArtworkBundled(artwork);
}
