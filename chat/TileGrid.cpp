/*
 * Splits a number of people into pages and works out each tile's place by arithmetic alone. page()
 * fills places in order through tileFrame(), while rows() measures page 0, which no later page
 * exceeds, so one panel height fits them all.
 */
#include "chat/TileGrid.h"

#include <algorithm>
#include <cmath>

namespace nimbra::chat {

int TileGrid::pages() const {
  if (shape_.peoplePerPage <= 0 || people_ == 0) return 1;
  // Rounds up: at 10 to a page, 10 people give 9 / 10 + 1 = 1 page and 11 give 2.
  return (people_ - 1) / shape_.peoplePerPage + 1;
}

int TileGrid::peopleOn(int p) const {
  if (p < 0 || p >= pages() || shape_.peoplePerPage <= 0) return 0;
  return std::min(shape_.peoplePerPage, people_ - shape_.peoplePerPage * p);
}

platform::Rect TileGrid::tileFrame(int place) {
  const int column = place % kColumns, row = place / kColumns;
  return platform::Rect(12 + (kTileSide + 12) * column, 10 + (kTileSide + 25) * row, kTileSide, kTileSide);
}

std::vector<GridTile> TileGrid::page(int p) const {
  std::vector<GridTile> tiles;
  const int people = peopleOn(p);
  auto add = [&tiles](TileKind kind, int index, int tag, int markTag) {
    GridTile tile;
    tile.kind = kind;
    tile.index = index;
    tile.tag = tag;
    tile.markTag = markTag;
    tile.frame = tileFrame(static_cast<int>(tiles.size()));
    tile.markFrame = platform::Rect(tile.frame.x() - 10, tile.frame.y() - 10, 30, 30);
    tile.labelFrame = platform::Rect(tile.frame.x(), tile.frame.maxY(), kTileSide, 25);
    tiles.push_back(tile);
  };
  for (int k = 0; k < people; ++k) {
    const int index = shape_.peoplePerPage * p + k;
    add(TileKind::Person, index, index, index);
  }
  if (shape_.addTile) add(TileKind::Add, -1, kAddTag, kAddMarkTag);
  if (shape_.deleteTile) add(TileKind::Delete, -1, kDeleteTag, kDeleteMarkTag);
  return tiles;
}

int TileGrid::rows() const {
  const int tiles = peopleOn(0) + (shape_.addTile ? 1 : 0) + (shape_.deleteTile ? 1 : 0);
  return std::max(1, (tiles + kColumns - 1) / kColumns);
}

int TileGrid::pageAt(double offsetX, double pageWidth) {
  if (pageWidth <= 0) return 0;
  // The floor matters below half a page: at width 320 and offset 100 the quotient is about -0.19,
  // which must become -1 to give page 0; a bare cast would give page 1.
  return static_cast<int>(std::floor((offsetX - pageWidth / 2) / pageWidth)) + 1;
}

}  // namespace nimbra::chat
