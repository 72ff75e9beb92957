/*
 * Computes the layout of a paged tile grid from two inputs, the shape and the number of records,
 * with no stored results. pages sets the bounds that peopleOn and page check, and page places the
 * people first and then the extra tiles, each at the next free index. A page outside the bounds
 * gives zero people or no tiles.
 */
#include "chat/models/MemberGrid.h"

#include <algorithm>
#include <cmath>

namespace nimbra::chat {

namespace {
int extraTiles(const GridShape& shape) { return (shape.addTile ? 1 : 0) + (shape.deleteTile ? 1 : 0); }
}  // namespace

MemberGrid::MemberGrid(GridShape shape, std::size_t records) : shape_(shape), records_(records) {}

int MemberGrid::pages() const {
  if (shape_.peoplePerPage <= 0) return 0;
  const int k = shape_.peoplePerPage;
  const int n = static_cast<int>(records_);
  if (n == 0) return extraTiles(shape_) > 0 ? 1 : 0;
  // Rounds up: 25 records at 12 per page give 36 / 12 = 3 pages, and peopleOn(2) then gives 25 -
  // 24 = 1.
  return (n + k - 1) / k;
}

int MemberGrid::peopleOn(int page) const {
  if (page < 0 || page >= pages()) return 0;
  const int k = shape_.peoplePerPage;
  const int n = static_cast<int>(records_);
  return std::min(k, n - page * k);
}

std::vector<GridTile> MemberGrid::page(int page) const {
  std::vector<GridTile> tiles;
  if (page < 0 || page >= pages()) return tiles;
  const int people = peopleOn(page);
  auto place = [&](TileKind kind, int record, int tag, int badgeTag) {
    GridTile tile;
    tile.kind = kind;
    tile.record = record;
    tile.tag = tag;
    tile.badgeTag = badgeTag;
    // The index is the number of tiles placed so far, so the order of the place calls alone
    // decides the positions.
    const int index = static_cast<int>(tiles.size());
    tile.frame = tileFrame(index);
    tile.badgeFrame = {tile.frame.x() - 10, tile.frame.y() - 10, 30, 30};
    tile.labelFrame = {tile.frame.x(), tile.frame.maxY(), kTileSide, 25};
    tiles.push_back(tile);
  };
  for (int i = 0; i < people; ++i) {
    const int record = page * shape_.peoplePerPage + i;
    place(TileKind::Person, record, record, record);
  }
  if (shape_.addTile) place(TileKind::Add, -1, kAddTag, kAddBadgeTag);
  if (shape_.deleteTile) place(TileKind::Delete, -1, kDeleteTag, kDeleteBadgeTag);
  return tiles;
}

int MemberGrid::rows() const {
  const int tiles = peopleOn(0) + extraTiles(shape_);
  return std::clamp((tiles + kColumns - 1) / kColumns, 1, 3);
}

platform::Rect MemberGrid::tileFrame(int index) {
  // Index 5 is column 1, row 1, which puts the tile at x = 12 + 72 = 84 and y = 10 + 85 = 95.
  const int column = index % kColumns;
  const int row = index / kColumns;
  return {12 + (kTileSide + 12) * column, 10 + (kTileSide + 25) * row, kTileSide, kTileSide};
}

int MemberGrid::pageAt(double offsetX, double pageWidth) {
  if (pageWidth <= 0) return 0;
  // With a width of 320, offset 159 gives floor(-0.003) + 1 = 0 and offset 161 gives 1. A plain
  // cast would round the negative value up to 0, and so show page 1 too early.
  return static_cast<int>(std::floor((offsetX - pageWidth / 2) / pageWidth)) + 1;
}

std::vector<std::string> userFirst(const std::vector<std::string>& people, const std::string& me) {
  if (me.empty()) return people;
  // The user is put first even when the list does not contain him.
  std::vector<std::string> out{me};
  for (const auto& id : people)
    if (id != me) out.push_back(id);
  return out;
}

}  // namespace nimbra::chat
