// The drop-down list: its box, the highlight, picks through real taps, and
// a list replaced under a table that was not reloaded.
#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "tests/support/WindowFixture.h"
#include "widgets/PopoverView.h"

namespace {

using nimbra::PopoverView;
using platform::Color;
using platform::IndexPath;
using platform::Rect;

class Picks : public nimbra::PopoverViewDelegate {
 public:
  // Keeps row and name together, so a test can check that the reported name belongs to the
  // reported row.
  void didSelectRow(int row, const std::string& name) override { log.emplace_back(row, name); }
  std::vector<std::pair<int, std::string>> log;
};

class PopoverViewTest : public nimbra::test::WindowFixture {
 protected:
  // Makes the box as high as its rows, but no higher than five of them: four entries give 4 * 35 =
  // 140. The height is worked out before the entries are moved into the box, as the vector's size
  // could not be relied on afterwards. The layout at the end gives the table its cells before a
  // test asks for them.
  PopoverView::Ptr open(std::vector<std::string> entries) {
    double h = PopoverView::kRowHeight * static_cast<double>(std::min<size_t>(entries.size(), 5));
    auto box = PopoverView::initWithFrame(Rect(65, 64, 190, h), window, std::move(entries));
    box->delegate = picks;
    window->addSubview(box);
    window->layoutIfNeeded();
    return box;
  }
  // Finds the label by tag 100 in the cell's content view. Returns null when the table has no cell
  // for that row.
  static std::shared_ptr<platform::Label> labelOf(const PopoverView& box, int row) {
    auto cell = box.tableView->cellForRow(IndexPath(row, 0));
    return cell ? std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(100)) : nullptr;
  }
  // A row counts as highlighted only when the view tagged 200 has the blue background and the
  // label is white too. A missing cell gives false, and the label is looked up only once the cell
  // and the background have passed.
  static bool highlighted(const PopoverView& box, int row) {
    auto cell = box.tableView->cellForRow(IndexPath(row, 0));
    return cell && cell->contentView()->viewWithTag(200)->backgroundColor() == Color::rgb255(1, 123, 223) &&
           labelOf(box, row)->textColor() == Color::white();
  }
  // Held by the fixture, so the recorder lives through the whole test and can be read after the
  // taps.
  std::shared_ptr<Picks> picks = std::make_shared<Picks>();
};

TEST_F(PopoverViewTest, BoxLooksAndTheFirstEntryIsHighlighted) {
  auto box = open({"All", "Colleagues", "Friends", "Family"});
  EXPECT_FALSE(box->superview() == nullptr);
  EXPECT_EQ(box->backgroundColor(), Color::rgb255(235, 235, 235));
  EXPECT_EQ(box->layer().borderWidth, 0.5);
  EXPECT_EQ(box->layer().borderColor, Color::rgb255(174, 174, 174));
  EXPECT_TRUE(box->clipsToBounds());
  EXPECT_EQ(box->tableView->frame(), Rect(0, 0, 190, 140));
  EXPECT_EQ(box->tableView->separatorStyle, platform::TableViewCellSeparatorStyle::None);
  EXPECT_EQ(box->index, 0);
  EXPECT_EQ(box->tableView->numberOfRows(0), 4);
  // Row 1 starts one row height down, at 35. The label in it begins 20 points in and takes the
  // rest of the width: 190 - 20 = 170.
  EXPECT_EQ(box->tableView->rectForRow(IndexPath(1, 0)), Rect(0, 35, 190, 35));
  EXPECT_TRUE(highlighted(*box, 0));
  EXPECT_FALSE(highlighted(*box, 1));
  auto label = labelOf(*box, 1);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "Colleagues");
  EXPECT_EQ(label->frame(), Rect(20, 0, 170, 35));
  EXPECT_EQ(label->textColor(), Color::rgb255(80, 80, 80));
  EXPECT_EQ(label->font().pointSize(), 15);
}

TEST_F(PopoverViewTest, PickingTheLastOfFourReportsItAndTheHighlightMovesOnReload) {
  auto box = open({"All", "Colleagues", "Friends", "Family"});
  auto cell = box->tableView->cellForRow(IndexPath(3, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  // Stops the test if nothing was reported, since the next line reads the first entry.
  ASSERT_EQ(picks->log.size(), 1u);
  EXPECT_EQ(picks->log[0], std::make_pair(3, std::string("Family")));
  EXPECT_EQ(box->index, 3);
  // The table's own selection is cleared after a pick. What lasts is the box's index, from which
  // the highlight is drawn at the next reload.
  EXPECT_FALSE(box->tableView->indexPathForSelectedRow());
  // Not reloaded by the pick: the old highlight stays until the host reloads.
  EXPECT_TRUE(highlighted(*box, 0));
  box->tableView->reloadData();
  EXPECT_TRUE(highlighted(*box, 3));
  EXPECT_FALSE(highlighted(*box, 0));
}

TEST_F(PopoverViewTest, AStaleRowBeyondAShorterListReportsNothing) {
  auto box = open({"All", "Colleagues", "Friends", "Family"});
  // Fetched while the list still has four entries, so the test holds a real cell for row 3 after
  // the list has shrunk.
  auto stale = box->tableView->cellForRow(IndexPath(3, 0));
  box->groupArr = {"All", "Colleagues"};  // replaced, table not reloaded
  // Row 3 lies beyond the two names left, so the pick must be dropped before any name is read. The
  // index stays 0 as well, so a later reload cannot highlight a row that is gone.
  driver.tap(stale);
  EXPECT_TRUE(picks->log.empty());
  EXPECT_EQ(box->index, 0);
  // A row still in the list is picked as usual.
  driver.tap(box->tableView->cellForRow(IndexPath(1, 0)));
  ASSERT_EQ(picks->log.size(), 1u);
  EXPECT_EQ(picks->log[0], std::make_pair(1, std::string("Colleagues")));
}

TEST_F(PopoverViewTest, AnEmptyListShowsAnEmptyBoxAndLongListsScrollInside) {
  // No entries make a box of height 35 * 0 = 0, and the table must cope with having no rows.
  auto empty = open({});
  EXPECT_EQ(empty->tableView->numberOfRows(0), 0);
  EXPECT_TRUE(empty->tableView->visibleCells().empty());
  auto longList = open({"1", "2", "3", "4", "5", "6", "7"});
  // Seven entries are capped at five rows for the box, 5 * 35 = 175, while the content keeps its
  // full 7 * 35 = 245. The difference of 70 is what scrolls.
  EXPECT_EQ(longList->frame().height(), 175);
  EXPECT_EQ(longList->tableView->contentSize().height, 245);
}

}  // namespace
