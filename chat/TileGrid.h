#pragma once
// A paged grid of people's tiles, each page ending with an add tile and a
// delete tile where its use asks for them: a broadcast's recipients in the
// composer, a room's members on its information page. It decides, without
// views, the pages, which tiles each page holds and where, the controls'
// tags, the panel's height and what the page indicator shows; the screens
// only lay views where it says. Its use is given by its shape.
//
// Tiles sit four to a row, 60 points square with 12 between them, rows 85
// apart (the tile and its name); the panel is 25 points taller than the
// first page's rows (its indicator and margins).
#include <vector>

#include "platform/graphics/Geometry.h"

namespace nimbra::chat {

struct TileGridShape {
  int peoplePerPage = 10;
  bool addTile = true;
  bool deleteTile = true;
  bool operator==(const TileGridShape&) const = default;
};

enum class TileKind { Person, Add, Delete };

struct GridTile {
  TileKind kind = TileKind::Person;
  int index = -1;  // the person's index; -1 for the add and delete tiles
  // The button's tag and the delete mark's: the person's index, 1000 and
  // 3000 for the add tile, 2000 and 4000 for the delete tile.
  int tag = 0;
  int markTag = 0;
  platform::Rect frame;      // the avatar and its button
  platform::Rect markFrame;  // the delete mark over the top-left corner
  platform::Rect labelFrame; // the name under the avatar
  bool operator==(const GridTile&) const = default;
};

class TileGrid {
 public:
  static constexpr int kAddTag = 1000;
  static constexpr int kDeleteTag = 2000;
  static constexpr int kAddMarkTag = 3000;
  static constexpr int kDeleteMarkTag = 4000;
  static constexpr int kColumns = 4;
  static constexpr double kTileSide = 60;
  static constexpr double kRowHeight = 85;
  static constexpr double kIndicatorHeight = 15;

  TileGrid(TileGridShape shape, int people) : shape_(shape), people_(people < 0 ? 0 : people) {}

  int people() const { return people_; }
  // At least one page, so the add tile stays reachable.
  int pages() const;
  int peopleOn(int page) const;
  // A page's tiles: its people in order, then the add and delete tiles.
  std::vector<GridTile> page(int page) const;
  // Rows of tiles on the first (the fullest) page.
  int rows() const;
  double panelHeight() const { return 25 + kRowHeight * rows(); }
  bool indicatorShown() const { return pages() > 1; }

  static platform::Rect tileFrame(int place);
  // The page the indicator shows while the grid is scrolled to `offsetX`:
  // the next page counts once more than half of it is in view.
  static int pageAt(double offsetX, double pageWidth);

 private:
  TileGridShape shape_;
  int people_;
};

}  // namespace nimbra::chat
