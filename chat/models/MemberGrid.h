#pragma once
// A paged grid of people's tiles (avatar, name, delete badge) with an
// optional add tile and delete tile at the end of every page: the members
// of a room on its information page, the recipients of a broadcast in its
// composer. It decides, without views, how many pages there are, which
// tiles each page holds and where, which tag a control carries, which
// badges show in delete mode and which page the indicator shows; the
// screens only lay views where it says.
//
// People are counted by their records (a person without a directory
// record has no tile); a tile of a person carries the index of its record.
// Record 0 is the user himself and never shows a badge: he cannot remove
// himself.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace nimbra::chat {

// What a grid holds on every page.
struct GridShape {
  int peoplePerPage = 12;  // tiles of people on a full page
  bool addTile = false;    // an add tile after the people of every page
  bool deleteTile = false; // then a delete tile
  bool operator==(const GridShape&) const = default;
};

enum class TileKind { Person, Add, Delete };

// One tile of a page, in the page's coordinates.
struct GridTile {
  TileKind kind = TileKind::Person;
  // A person's record index; -1 for the add and delete tiles.
  int record = -1;
  // The button's and the badge's tags: the record index for a person,
  // 1000 / 3000 for the add tile, 2000 / 4000 for the delete tile.
  int tag = 0;
  int badgeTag = 0;
  platform::Rect frame;       // avatar and button
  platform::Rect badgeFrame;  // the delete badge, over the top-left corner
  platform::Rect labelFrame;  // the name, under the avatar
  bool operator==(const GridTile&) const = default;
};

class MemberGrid {
 public:
  static constexpr int kAddTag = 1000;
  static constexpr int kDeleteTag = 2000;
  static constexpr int kAddBadgeTag = 3000;
  static constexpr int kDeleteBadgeTag = 4000;
  static constexpr int kColumns = 4;
  static constexpr double kTileSide = 60;
  static constexpr double kRowHeight = 85;   // a tile and its name
  static constexpr double kIndicatorHeight = 15;

  // `records` people with records; a shape with no people per page (an
  // unknown kind of chat) has no pages.
  MemberGrid(GridShape shape, std::size_t records);

  const GridShape& shape() const { return shape_; }
  std::size_t records() const { return records_; }

  // Pages: ceil(records / people per page); at least one whenever the
  // shape has tiles, so the add tile stays reachable with nobody known.
  int pages() const;
  // People on page `page`.
  int peopleOn(int page) const;
  // The tiles of one page: its people in record order, then the add and
  // delete tiles the shape asks for.
  std::vector<GridTile> page(int page) const;

  // Rows of tiles on the first page (the tallest); 1 to 3.
  int rows() const;
  // The panel's height that holds the first page's rows and the indicator.
  double panelHeight() const { return 25 + kRowHeight * rows(); }
  // The indicator shows only with more than one page.
  bool indicatorShown() const { return pages() > 1; }

  // A tile's frame by its place on a page (column i mod 4, row i div 4).
  static platform::Rect tileFrame(int index);

  // Whether a badge with this tag shows: only in delete mode, never for the
  // user himself (tag 0) and never for the add and delete tiles.
  static bool badgeShown(int badgeTag, bool deleteMode) {
    return deleteMode && badgeTag != 0 && badgeTag != kAddBadgeTag && badgeTag != kDeleteBadgeTag;
  }

  // The page the indicator shows while the grid is scrolled to `offsetX`:
  // the next page counts once it is more than half in view.
  static int pageAt(double offsetX, double pageWidth);

 private:
  GridShape shape_;
  std::size_t records_;
};

// The people of a grid in the order it shows them: the user first and
// once, the others in their order. Without a login for the user (not yet
// known) the list stays as it is.
std::vector<std::string> userFirst(const std::vector<std::string>& people, const std::string& me);

}  // namespace nimbra::chat
