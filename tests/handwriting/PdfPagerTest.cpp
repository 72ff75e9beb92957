// Paging a document without a window: which group a page lies in, the
// flags and the strip's width, every tile with its tags, frames and label,
// the page each strip button loads, the red frame of the page shown, and
// the marks every page keeps while the user moves between pages.
#include <gtest/gtest.h>

#include <vector>

#include "handwriting/PdfPager.h"

namespace nimbra::test {
namespace {

using handwriting::PdfPager;
using handwriting::StrokeData;
using platform::Point;
using platform::Rect;
using Kind = PdfPager::TileKind;

// Marks that say which they are: `n` pen lines at height `y`.
StrokeData marks(int n, double y) {
  StrokeData data;
  for (int i = 0; i < n; ++i)
    data.entries.push_back({handwriting::LineItem{{Point(10, y + i), Point(90, y + i)}}, 1 + i % 6, 3});
  return data;
}

TEST(PdfPagerTest, GroupsTilesAndWhatTheirButtonsLoad) {
  struct Case {
    int pages;
    int shown;
    int group;
    bool previous, next;
    double width;
    std::vector<int> tilePages;
    int previousLoads, nextLoads;  // 0: no such tile
  };
  const Case cases[] = {
      {10, 1, 1, false, false, 510, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0},
      {10, 10, 1, false, false, 510, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0},
      {11, 1, 1, false, true, 560, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 11},
      {11, 11, 2, true, false, 560, {11}, 1, 0},
      {23, 5, 1, false, true, 560, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 11},
      {23, 15, 2, true, true, 610, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 1, 21},
      {23, 20, 2, true, true, 610, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 1, 21},
      {23, 21, 3, true, false, 560, {21, 22, 23}, 11, 0},
      {23, 23, 3, true, false, 560, {21, 22, 23}, 11, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pages << " pages, page " << c.shown);
    PdfPager pager;
    pager.open(c.pages);
    EXPECT_EQ(pager.pdfPageCount(), (c.pages + 9) / 10);
    (void)pager.loadPDFPage(c.shown, {});
    EXPECT_EQ(pager.pdfCurrentFrame(), c.shown);
    EXPECT_EQ(pager.pdfCurrentPage(), c.group);
    EXPECT_EQ(pager.pdfIsHavePrevious(), c.previous);
    EXPECT_EQ(pager.pdfIsHaveNext(), c.next);
    EXPECT_EQ(pager.stripContentWidth(), c.width);

    const auto tiles = pager.tiles();
    ASSERT_EQ(tiles.size(), c.tilePages.size() + (c.previous ? 1 : 0) + (c.next ? 1 : 0));
    size_t i = 0;
    if (c.previous) {
      const auto& t = tiles[i++];
      EXPECT_EQ(t.kind, Kind::Previous);
      EXPECT_EQ(t.imageTag, -1);
      EXPECT_EQ(t.buttonTag, -2);
      EXPECT_EQ(t.imageFrame, Rect(10, 5, 40, 50));
      EXPECT_EQ(t.buttonFrame, Rect(5, 0, 35, 45));
      EXPECT_EQ(t.labelFrame, Rect(10, 25, 40, 10));
      EXPECT_EQ(t.label, "前10页");
      EXPECT_EQ(t.fontSize, 7);
      EXPECT_EQ(pager.pageForButton(t.buttonTag), c.previousLoads);
    }
    const double left = c.previous ? 60 : 10;
    for (size_t k = 0; k < c.tilePages.size(); ++k) {
      const auto& t = tiles[i++];
      const int page = c.tilePages[k];
      const double x = left + 50.0 * static_cast<double>(k);
      EXPECT_EQ(t.kind, Kind::Page);
      EXPECT_EQ(t.imageTag, page);
      EXPECT_EQ(t.buttonTag, page + 1000);
      EXPECT_EQ(t.imageFrame, Rect(x, 5, 40, 50)) << page;
      EXPECT_EQ(t.buttonFrame, Rect(x - 5, 0, 35, 45));
      EXPECT_EQ(t.labelFrame, Rect(x, 44, 40, 10));
      EXPECT_EQ(t.label, std::to_string(page));
      EXPECT_EQ(t.fontSize, 8);
      EXPECT_EQ(t.shown, page == c.shown) << "red for the page shown, black for the rest";
      EXPECT_EQ(pager.pageForButton(t.buttonTag), page);
    }
    if (c.next) {
      const auto& t = tiles[i++];
      EXPECT_EQ(t.kind, Kind::Next);
      EXPECT_EQ(t.imageTag, -3);
      EXPECT_EQ(t.buttonTag, -4);
      EXPECT_EQ(t.imageFrame, Rect(c.width - 50, 5, 40, 50));
      EXPECT_EQ(t.labelFrame, Rect(c.width - 50, 25, 40, 10));
      EXPECT_EQ(t.label, "后10页");
      EXPECT_EQ(pager.pageForButton(t.buttonTag), c.nextLoads);
    }
  }
}

TEST(PdfPagerTest, TheStripIsRebuiltWhenTheGroupChangesAndTheFrameFollowsThePageShown) {
  PdfPager pager;
  pager.open(23);
  EXPECT_TRUE(pager.loadPDFPage(1, {}).groupChanged) << "the first page builds the strip";
  EXPECT_FALSE(pager.loadPDFPage(7, {}).groupChanged);
  auto shown = [&pager] {
    std::vector<int> red;
    for (const auto& t : pager.tiles())
      if (t.shown) red.push_back(t.page);
    return red;
  };
  EXPECT_EQ(shown(), std::vector<int>{7}) << "within a group the frame moves";
  EXPECT_TRUE(pager.loadPDFPage(pager.pageForButton(-4), {}).groupChanged);
  EXPECT_EQ(pager.pdfCurrentFrame(), 11);
  EXPECT_EQ(pager.pdfPreviousFrame(), 7);
  EXPECT_EQ(pager.pdfPreviousPage(), 1);
  EXPECT_EQ(shown(), std::vector<int>{11});
  EXPECT_EQ(pager.pageAfterDragToBottom(), 12);

  // A page outside the document (only a direct call asks for one): the
  // group is clamped and nothing is shown.
  const auto outside = pager.loadPDFPage(40, {});
  EXPECT_FALSE(outside.showsPage);
  EXPECT_EQ(pager.pdfCurrentPage(), 3);
  EXPECT_FALSE(pager.pdfIsHaveNext());
  EXPECT_FALSE(pager.loadPDFPage(0, {}).showsPage);
  EXPECT_EQ(pager.pdfCurrentPage(), 1);

  (void)pager.loadPDFPage(23, {});
  EXPECT_EQ(pager.pageAfterDragToBottom(), 23) << "the last page turns to itself";
}

TEST(PdfPagerTest, EveryPageKeepsItsOwnMarks) {
  PdfPager pager;
  pager.open(5);
  EXPECT_FALSE(pager.loadPDFPage(1, {}).marks);
  (void)pager.loadPDFPage(3, {});
  const StrokeData on3 = marks(2, 100), on4 = marks(1, 300);
  EXPECT_FALSE(pager.loadPDFPage(4, on3).marks) << "page 4 starts without marks";
  const auto back = pager.loadPDFPage(3, on4);
  ASSERT_TRUE(back.marks);
  EXPECT_EQ(*back.marks, on3) << "page 3 has its marks again";
  EXPECT_EQ(pager.pdfHistory().at(4), on4) << "and 4 its own";

  // Switching to the page shown saves it.
  const StrokeData more = marks(3, 100);
  const auto same = pager.loadPDFPage(3, more);
  ASSERT_TRUE(same.marks);
  EXPECT_EQ(*same.marks, more);
  EXPECT_EQ(pager.pdfHistory().at(3), more);

  // The result is written from the history with the page shown at its newest.
  const auto all = pager.historyWith(marks(4, 50));
  EXPECT_EQ(all.at(3), marks(4, 50));
  EXPECT_EQ(all.at(4), on4);
  EXPECT_EQ(all.size(), 3u) << "pages 1, 3 and 4 were visited";
}

TEST(PdfPagerTest, ASecondDocumentStartsWithAnEmptyHistoryAndCarriesNoMarks) {
  PdfPager pager;
  pager.open(5);
  (void)pager.loadPDFPage(1, {});
  (void)pager.loadPDFPage(2, marks(1, 100));
  pager.open(3);
  EXPECT_TRUE(pager.pdfHistory().empty());
  EXPECT_EQ(pager.pdfCurrentFrame(), 0);
  // The layer still holds page 2's marks of the old document when the new
  // one's first page is shown: they are not kept for any page.
  const auto first = pager.loadPDFPage(1, marks(2, 200));
  EXPECT_TRUE(first.groupChanged) << "the strip is built for the new document";
  EXPECT_FALSE(first.marks);
  EXPECT_TRUE(pager.pdfHistory().empty());
  (void)pager.loadPDFPage(2, {});
  EXPECT_EQ(pager.pdfHistory().size(), 1u);
  EXPECT_TRUE(pager.pdfHistory().at(1).empty()) << "page 1 of the new document has no marks";
}

TEST(PdfPagerTest, ADocumentWithoutPagesHasNoTiles) {
  PdfPager pager;
  pager.open(0);
  const auto turn = pager.loadPDFPage(1, {});
  EXPECT_FALSE(turn.showsPage);
  EXPECT_TRUE(pager.tiles().empty());
  EXPECT_TRUE(pager.groupPages().empty());
}

}  // namespace
}  // namespace nimbra::test
