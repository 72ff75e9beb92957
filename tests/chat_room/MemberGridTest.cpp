// The paged grid of people: pages, tiles per page, frames, tags, badges and
// the page indicator, for the shapes the room page and the broadcast
// composer use.
#include "chat/models/MemberGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbra::chat {
namespace {

// Fields are people per page, then whether an add and a delete tile follow them. All three shapes
// come to twelve tiles on a full page, for example 10 + 2 here and 11 + 1 for kRoom.
constexpr GridShape kCreator{10, true, true};
constexpr GridShape kMember{12, false, false};
constexpr GridShape kRoom{11, true, false};

// A page's tiles in short: "p3" a person with record 3, "+" the add tile,
// "-" the delete tile.
std::string sketch(const std::vector<GridTile>& tiles) {
  // Tiles are joined by single spaces in page order, so one string comparison checks kind, record
  // and order together; an empty page gives "".
  std::string out;
  for (const auto& t : tiles) {
    if (!out.empty()) out += ' ';
    out += t.kind == TileKind::Person ? "p" + std::to_string(t.record) : t.kind == TileKind::Add ? "+" : "-";
  }
  return out;
}

// One row of the table. A grid with a single page repeats its sketch, because its first and last
// page are the same.
struct GridCase {
  const char* name;
  GridShape shape;
  int records;
  int pages;
  // Follows the rows of the fullest page: 110 for one, 85 more for each further one. Three records
  // plus two tools are five tiles, so two rows and 195.
  double panelHeight;
  std::vector<std::string> pageSketches;  // first and last page
  bool indicator;
};

class GridTable : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridTable, PagesTilesAndIndicator) {
  const auto& c = GetParam();
  MemberGrid grid(c.shape, c.records);
  EXPECT_EQ(grid.pages(), c.pages);
  EXPECT_EQ(grid.panelHeight(), c.panelHeight);
  EXPECT_EQ(grid.indicatorShown(), c.indicator);
  // Stops the test here if a row lacks a sketch, since the lines below index both.
  ASSERT_EQ(c.pageSketches.size(), 2u);
  EXPECT_EQ(sketch(grid.page(0)), c.pageSketches[0]);
  // Needs at least one page, or the index would be -1; the shape without pages has its own test
  // below.
  EXPECT_EQ(sketch(grid.page(grid.pages() - 1)), c.pageSketches[1]);
  // Asking one page past the end must give an empty list.
  EXPECT_TRUE(grid.page(grid.pages()).empty());
}

// The last argument turns each row's name into the test's suffix, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GridTable,
    ::testing::Values(
        GridCase{"creator_one_row", kCreator, 2, 1, 110, {"p0 p1 + -", "p0 p1 + -"}, false},
        GridCase{"creator_two_rows", kCreator, 3, 1, 195, {"p0 p1 p2 + -", "p0 p1 p2 + -"}, false},
        GridCase{"creator_full_page", kCreator, 10, 1, 280,
                 {"p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 + -", "p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 + -"}, false},
        GridCase{"creator_past_one_page", kCreator, 11, 2, 280,
                 {"p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 + -", "p10 + -"}, true},
        GridCase{"member_full_page", kMember, 12, 1, 280,
                 {"p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 p11", "p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 p11"}, false},
        GridCase{"member_past_one_page", kMember, 13, 2, 280,
                 {"p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 p11", "p12"}, true},
        GridCase{"room_full_page", kRoom, 11, 1, 280,
                 {"p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 +", "p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 +"}, false},
        GridCase{"room_past_one_page", kRoom, 12, 2, 280,
                 {"p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 +", "p11 +"}, true},
        GridCase{"room_three_pages", kRoom, 23, 3, 280,
                 {"p0 p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 +", "p22 +"}, true},
        // Nobody known, not even the user: the add tile stays reachable.
        GridCase{"room_nobody_known", kRoom, 0, 1, 110, {"+", "+"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Five records with room for zero people per page must still give no pages.
TEST(MemberGrid, AnUnknownKindOfChatHasNoPages) {
  MemberGrid grid(GridShape{0, false, false}, 5);
  EXPECT_EQ(grid.pages(), 0);
  EXPECT_TRUE(grid.page(0).empty());
  EXPECT_FALSE(grid.indicatorShown());
}

// Eleven records at ten a page put one person and both tools on page 2. Columns are 72 apart from
// x 12 and rows 85 apart from y 10.
TEST(MemberGrid, TilesCarryTagsAndFramesOfTheirPlace) {
  MemberGrid grid(kCreator, 11);
  const auto second = grid.page(1);
  ASSERT_EQ(second.size(), 3u);
  // The one person of page 2 keeps the index of his record.
  EXPECT_EQ(second[0].tag, 10);
  EXPECT_EQ(second[0].badgeTag, 10);
  EXPECT_EQ(second[1].tag, MemberGrid::kAddTag);
  EXPECT_EQ(second[1].badgeTag, MemberGrid::kAddBadgeTag);
  EXPECT_EQ(second[2].tag, MemberGrid::kDeleteTag);
  EXPECT_EQ(second[2].badgeTag, MemberGrid::kDeleteBadgeTag);
  // Third column of the first row: 12 + 2 * 72 = 156.
  EXPECT_EQ(second[2].frame, platform::Rect(156, 10, 60, 60));

  const auto first = grid.page(0);
  // Fifth tile: second row, first column; its badge over the corner, its
  // name under it.
  EXPECT_EQ(first[4].frame, platform::Rect(12, 95, 60, 60));
  // The badge starts 10 left of and 10 above its tile: 12 - 10 = 2, 95 - 10 = 85.
  EXPECT_EQ(first[4].badgeFrame, platform::Rect(2, 85, 30, 30));
  EXPECT_EQ(first[4].labelFrame, platform::Rect(12, 155, 60, 25));
  // Twelfth tile, the delete tool: 12 + 3 * 72 = 228 and 10 + 2 * 85 = 180.
  EXPECT_EQ(first[11].frame, platform::Rect(228, 180, 60, 60));
}

// Tag 0 is the first record, the place userFirst gives the user, so it has no badge even in delete
// mode.
TEST(MemberGrid, BadgesShowInDeleteModeButNeverForTheUserOrTheTools) {
  struct Case {
    int tag;
    bool deleteMode;
    bool shown;
  };
  for (const Case& c : {Case{5, true, true}, Case{5, false, false}, Case{0, true, false},
                        Case{MemberGrid::kAddBadgeTag, true, false}, Case{MemberGrid::kDeleteBadgeTag, true, false}})
    EXPECT_EQ(MemberGrid::badgeShown(c.tag, c.deleteMode), c.shown) << c.tag << " " << c.deleteMode;
}

TEST(MemberGrid, IndicatorTurnsPastTheMiddleOfAPage) {
  const double width = 300;
  EXPECT_EQ(MemberGrid::pageAt(0, width), 0);
  EXPECT_EQ(MemberGrid::pageAt(149, width), 0);
  EXPECT_EQ(MemberGrid::pageAt(151, width), 1);
  EXPECT_EQ(MemberGrid::pageAt(300, width), 1);
  EXPECT_EQ(MemberGrid::pageAt(451, width), 2);
}

TEST(MemberGrid, TheUserComesFirstAndOnce) {
  using V = std::vector<std::string>;
  // Both entries of the user collapse into one at the front, and the others keep their order.
  EXPECT_EQ(userFirst(V{"li", "wang", "zhao", "wang"}, "wang"), (V{"wang", "li", "zhao"}));
  // A user missing from the list is put in.
  EXPECT_EQ(userFirst(V{"li", "zhao"}, "wang"), (V{"wang", "li", "zhao"}));
  // With an empty user nothing is added, so no blank entry leads the list.
  EXPECT_EQ(userFirst(V{"li", "zhao"}, ""), (V{"li", "zhao"}));
}

}  // namespace
}  // namespace nimbra::chat
