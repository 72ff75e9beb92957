// Tables against a data source: counts, layout, reuse, updates, selection,
// editing and the section index.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/WindowFixture.h"

using namespace platform;

namespace {

// Sections of strings; the table's delegate too. Counts how many cells it
// had to create.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> data;
  int created = 0;
  std::vector<std::string> events;
  bool useIndex = false;

  int numberOfSections(TableView&) override { return static_cast<int>(data.size()); }
  int numberOfRows(TableView&, int s) override { return static_cast<int>(data[static_cast<size_t>(s)].size()); }
  TableViewCell::Ptr cellForRow(TableView& t, const IndexPath& p) override {
    auto cell = t.dequeueReusableCell("row");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
      ++created;
    }
    cell->textLabel()->setText(data[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)]);
    return cell;
  }
  std::optional<std::string> titleForHeader(TableView&, int s) override {
    if (static_cast<size_t>(s) < titles.size()) return titles[static_cast<size_t>(s)];
    return std::nullopt;
  }
  void commitEditingStyle(TableView& t, TableViewCellEditingStyle style, const IndexPath& p) override {
    if (style != TableViewCellEditingStyle::Delete) return;
    auto& sec = data[static_cast<size_t>(p.section)];
    sec.erase(sec.begin() + p.row);
    t.deleteRows({p}, TableViewRowAnimation::Fade);
  }
  bool canMoveRow(TableView&, const IndexPath&) override { return true; }
  void moveRow(TableView&, const IndexPath& from, const IndexPath& to) override {
    auto v = data[static_cast<size_t>(from.section)][static_cast<size_t>(from.row)];
    auto& a = data[static_cast<size_t>(from.section)];
    a.erase(a.begin() + from.row);
    auto& b = data[static_cast<size_t>(to.section)];
    b.insert(b.begin() + to.row, v);
  }
  std::vector<std::string> sectionIndexTitles(TableView&) override {
    return useIndex ? titles : std::vector<std::string>{};
  }
  void didSelectRow(TableView&, const IndexPath& p) override {
    events.push_back("select " + std::to_string(p.section) + "." + std::to_string(p.row));
  }
  void didDeselectRow(TableView&, const IndexPath& p) override {
    events.push_back("deselect " + std::to_string(p.section) + "." + std::to_string(p.row));
  }
};

std::string textOf(const TableViewCell::Ptr& c) { return c ? c->textLabel()->text() : "<none>"; }

class TableTest : public nimbra::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    rows = std::make_shared<Rows>();
    rows->titles = {"A", "B"};
    rows->data = {{"a0", "a1", "a2"}, {"b0", "b1"}};
    table = std::make_shared<TableView>(Rect(0, 0, 320, 568), TableViewStyle::Plain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
  }
  std::shared_ptr<Rows> rows;
  TableView::Ptr table;
};

TEST_F(TableTest, LaysOutSectionsHeadersAndRows) {
  EXPECT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->numberOfRows(0), 3);
  // Plain: a 22-point header per titled section, 44-point rows.
  EXPECT_EQ(table->rectForHeader(0), Rect(0, 0, 320, 22));
  EXPECT_EQ(table->rectForRow(IndexPath(0, 0)), Rect(0, 22, 320, 44));
  EXPECT_EQ(table->rectForHeader(1), Rect(0, 22 + 3 * 44, 320, 22));
  EXPECT_EQ(table->rectForRow(IndexPath(1, 1)), Rect(0, 22 + 132 + 22 + 44, 320, 44));
  EXPECT_EQ(table->contentSize().height, 22 * 2 + 5 * 44);
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(2, 0))), "a2");
  EXPECT_EQ(table->visibleCells().size(), 5u);
  auto cell = table->cellForRow(IndexPath(1, 1));
  EXPECT_EQ(table->indexPathForCell(cell.get()), IndexPath(1, 1));
  EXPECT_EQ(table->indexPathForRowAt(Point(10, 30)), IndexPath(0, 0));
  EXPECT_EQ(table->indexPathForRowAt(Point(10, 10)), std::nullopt) << "a header is no row";
  ASSERT_TRUE(table->headerView(1));
}

TEST_F(TableTest, InsertAndDeleteRoundTrips) {
  // Insert: the data source changes first, then the table is told.
  rows->data[0].insert(rows->data[0].begin() + 1, "new");
  table->insertRows({IndexPath(1, 0)}, TableViewRowAnimation::Automatic);
  EXPECT_EQ(table->numberOfRows(0), 4);
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(1, 0))), "new");
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(2, 0))), "a1");
  EXPECT_EQ(table->lastRowAnimation(), TableViewRowAnimation::Automatic);

  // Several changes checked together in one batch.
  table->beginUpdates();
  rows->data[1].erase(rows->data[1].begin());
  table->deleteRows({IndexPath(0, 1)}, TableViewRowAnimation::Left);
  rows->data[1].push_back("b2");
  rows->data[1].push_back("b3");
  table->insertRows({IndexPath(1, 1), IndexPath(2, 1)}, TableViewRowAnimation::Right);
  table->endUpdates();
  EXPECT_EQ(table->numberOfRows(1), 3);
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(0, 1))), "b1");
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(2, 1))), "b3");
  EXPECT_EQ(table->inconsistentUpdateCount(), 0);

  // Sections come and go too.
  rows->data.push_back({"c0"});
  table->insertSections({2}, TableViewRowAnimation::Fade);
  EXPECT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(0, 2))), "c0");
  rows->data.erase(rows->data.begin());
  table->deleteSections({0}, TableViewRowAnimation::Fade);
  EXPECT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(0, 0))), "b1");
}

TEST_F(TableTest, AnUpdateThatDisagreesWithTheDataReloadsInstead) {
  // The data source lost two rows but the table is told of one.
  rows->data[0].erase(rows->data[0].begin(), rows->data[0].begin() + 2);
  table->deleteRows({IndexPath(0, 0)}, TableViewRowAnimation::Fade);
  EXPECT_EQ(table->inconsistentUpdateCount(), 1);
  EXPECT_EQ(table->numberOfRows(0), 1) << "what the data source holds, not the arithmetic";
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(0, 0))), "a2");
  EXPECT_EQ(table->cellForRow(IndexPath(1, 0)), nullptr);
}

TEST_F(TableTest, CellsAreReusedWhenRowsScrollAway) {
  rows->data = {{}};
  for (int i = 0; i < 200; ++i) rows->data[0].push_back("row " + std::to_string(i));
  rows->titles.clear();
  rows->created = 0;
  table->reloadData();
  EXPECT_LT(rows->created, 30) << "only rows near the screen get cells";
  table->setContentOffset(Point(0, 44 * 100));
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(100, 0))), "row 100");
  EXPECT_EQ(table->cellForRow(IndexPath(0, 0)), nullptr);
  int enough = rows->created;
  EXPECT_LT(enough, 45);
  table->setContentOffset(Point(0, 44 * 150));
  table->setContentOffset(Point(0, 44 * 20));
  EXPECT_EQ(rows->created, enough) << "scrolling further makes no new cells";
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(20, 0))), "row 20");
  table->scrollToRow(IndexPath(199, 0), TableViewScrollPosition::Bottom, false);
  EXPECT_EQ(table->contentOffset().y, 200 * 44 - 568);
  EXPECT_EQ(textOf(table->visibleCells().back()), "row 199");
}

TEST_F(TableTest, TapsSelectThroughTheCellAndDelegate) {
  window->addSubview(table);
  auto cell = table->cellForRow(IndexPath(1, 0));
  EXPECT_EQ(driver.tap(cell), cell->contentView());
  EXPECT_EQ(rows->events, (std::vector<std::string>{"select 0.1"}));
  EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(1, 0));
  EXPECT_TRUE(cell->isSelected());
  driver.tap(table->cellForRow(IndexPath(0, 1)));
  EXPECT_EQ(rows->events, (std::vector<std::string>{"select 0.1", "deselect 0.1", "select 1.0"}));
  EXPECT_FALSE(cell->isSelected());
  // Programmatic deselection tells no one.
  table->deselectRow(IndexPath(0, 1), true);
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_EQ(rows->events.size(), 3u);
  // A drag over the rows scrolls and selects nothing.
  driver.drag(Point(100, 200), Point(100, 100), 0.3, 6);
  EXPECT_EQ(rows->events.size(), 3u);
}

// A finger that stays put while the content moves under it (a header
// scrolled away as a load ends, an animated scroll landing) still taps the
// row it pressed: the row is judged by where the finger went on the content
// as it stood at the press, not by what the content brought under it.
TEST_F(TableTest, ATapWhoseContentScrollsUnderTheStillFingerSelectsThePressedRow) {
  rows->data = {{"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12"}};
  table->reloadData();
  window->addSubview(table);
  table->layoutIfNeeded();
  const double h = table->rectForRow(IndexPath(0, 0)).height();
  ASSERT_GT(h, 0);
  const Point finger = table->convertPoint(table->rectForRow(IndexPath(2, 0)).center(), nullptr);
  TouchDispatcher::touchDown(finger);
  table->setContentOffset(Point(0, h * 1.5), false);
  TouchDispatcher::touchUp(finger);
  EXPECT_EQ(rows->events, (std::vector<std::string>{"select 0.2"}));
}

TEST_F(TableTest, EditingDeletesAndMovesThroughTheDataSource) {
  table->setEditing(true);
  EXPECT_TRUE(table->cellForRow(IndexPath(0, 0))->isEditing());
  table->userCommitDelete(IndexPath(0, 0));
  EXPECT_EQ(rows->data[0], (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(table->numberOfRows(0), 2);
  EXPECT_EQ(table->lastRowAnimation(), TableViewRowAnimation::Fade);
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(0, 0))), "a1");

  table->userMoveRow(IndexPath(1, 0), IndexPath(0, 1));
  EXPECT_EQ(rows->data[0], (std::vector<std::string>{"a1"}));
  EXPECT_EQ(rows->data[1], (std::vector<std::string>{"a2", "b0", "b1"}));
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(0, 1))), "a2");
  EXPECT_EQ(table->inconsistentUpdateCount(), 0);
}

TEST_F(TableTest, SectionIndexScrollsToItsSection) {
  rows->titles.clear();
  rows->data.clear();
  for (char c = 'A'; c <= 'Z'; ++c) {
    rows->titles.push_back(std::string(1, c));
    rows->data.push_back({std::string(1, c) + "1", std::string(1, c) + "2"});
  }
  rows->useIndex = true;
  table->reloadData();
  auto index = table->sectionIndexView();
  ASSERT_TRUE(index);
  EXPECT_EQ(index->titles().size(), 26u);
  EXPECT_EQ(index->frame().x(), 320 - 15);
  table->userPickSectionIndex(3);  // "D"
  EXPECT_EQ(table->contentOffset().y, table->rectForSection(3).y());
  // A touch on the strip does the same; the strip stays at the right edge.
  window->addSubview(table);
  table->setContentOffset(Point(0, 0));
  int pick = index->indexAt(index->bounds().height() / 2);
  Point mid = index->convertPoint(Point(7, index->bounds().height() / 2), nullptr);
  EXPECT_EQ(driver.tapAt(mid), index);
  EXPECT_EQ(table->contentOffset().y, std::min(table->rectForSection(pick).y(), table->maximumContentOffset().y));
  EXPECT_EQ(index->frame().y(), table->contentOffset().y);
}

TEST_F(TableTest, TableHeaderAndFooterViewsFrameTheSections) {
  auto head = std::make_shared<View>(Rect(0, 0, 320, 100));
  auto foot = std::make_shared<View>(Rect(0, 0, 320, 30));
  table->setTableHeaderView(head);
  table->setTableFooterView(foot);
  EXPECT_EQ(head->frame(), Rect(0, 0, 320, 100));
  EXPECT_EQ(table->rectForHeader(0).y(), 100);
  EXPECT_EQ(table->rectForRow(IndexPath(0, 0)).y(), 122);
  EXPECT_EQ(foot->frame().y(), 100 + 22 * 2 + 5 * 44);
  EXPECT_EQ(table->contentSize().height, 100 + 22 * 2 + 5 * 44 + 30);
  // An empty data source leaves only the two views.
  rows->data.clear();
  table->reloadData();
  EXPECT_EQ(table->numberOfSections(), 0);
  EXPECT_TRUE(table->visibleCells().empty());
  EXPECT_EQ(foot->frame().y(), 100);
}

// A reload inside someone's animation (a screen sliding its list in while
// showing it again): the reused cells are placed at their rows at once and
// stay there, with a second reload before the animation ends as well; what
// the block itself moved still animates.
TEST_F(TableTest, AReloadInsideAnAnimationPlacesEveryCellAtItsRow) {
  window->addSubview(table);
  rows->data = {{}};
  for (int i = 0; i < 10; ++i) rows->data[0].push_back("r" + std::to_string(i));
  rows->titles.clear();
  table->reloadData();
  auto strip = std::make_shared<View>(Rect(0, 0, 320, 40));
  window->addSubview(strip);
  const auto reversed = [&] { std::reverse(rows->data[0].begin(), rows->data[0].end()); };
  const auto expectCellsAtTheirRows = [&](const char* when) {
    for (int r = 0; r < 10; ++r) {
      auto cell = table->cellForRow(IndexPath(r, 0));
      ASSERT_TRUE(cell) << when << " row " << r;
      EXPECT_EQ(cell->frame(), table->rectForRow(IndexPath(r, 0))) << when << " row " << r;
      EXPECT_EQ(textOf(cell), rows->data[0][static_cast<size_t>(r)]) << when;
      EXPECT_EQ(table->indexPathForRowAt(cell->frame().center()), IndexPath(r, 0)) << when;
    }
  };
  Animation::animate(0.3, [&] {
    strip->setFrame(Rect(0, 100, 320, 40));
    reversed();
    table->reloadData();
  });
  expectCellsAtTheirRows("during the animation");
  EXPECT_EQ(strip->frame().minY(), 0) << "the block's own move still animates";
  // The rows come again before the animation ends, in the first order.
  Clock::advance(0.1);
  MainLoop::shared().drainMain();
  reversed();
  table->reloadData();
  expectCellsAtTheirRows("after a second reload");
  Clock::advance(0.5);
  MainLoop::shared().drainMain();
  expectCellsAtTheirRows("after the animation");
  EXPECT_EQ(strip->frame().minY(), 100);
}

// Rows whose heights the delegate gives: one height for a whole section,
// or a height of its own for every row.
class SizedRows : public Rows {
 public:
  std::vector<std::vector<double>> heights;
  double heightForRow(TableView&, const IndexPath& p) override {
    return heights[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)];
  }
};

TEST_F(TableTest, RowsOfOneHeightAndOfSeveralAreFoundWhereTheyAreDrawn) {
  // 44.1 is not exact in binary: a row found by arithmetic must still be the
  // one drawn there. The middle section's rows differ; the last one's rows
  // change from one height to another part-way.
  auto sized = std::make_shared<SizedRows>();
  sized->titles = {"A", "B", "C"};
  sized->data.assign(3, {});
  sized->heights.assign(3, {});
  for (int i = 0; i < 400; ++i) {
    sized->data[0].push_back("a" + std::to_string(i));
    sized->heights[0].push_back(44.1);
    sized->data[1].push_back("b" + std::to_string(i));
    sized->heights[1].push_back(30 + (i % 7) * 5);
    sized->data[2].push_back("c" + std::to_string(i));
    sized->heights[2].push_back(i < 250 ? 50 : 61.3);
  }
  table->setDataSource(sized);
  table->setDelegate(sized);
  table->reloadData();

  double top = 0;
  for (int s = 0; s < 3; ++s) {
    top += 22;  // the section's header
    for (int r = 0; r < 400; ++r) {
      double h = sized->heights[static_cast<size_t>(s)][static_cast<size_t>(r)];
      Rect rect = table->rectForRow(IndexPath(r, s));
      ASSERT_NEAR(rect.minY(), top, 1e-6) << "row " << r << " of section " << s;
      ASSERT_EQ(rect.height(), h);
      ASSERT_EQ(table->indexPathForRowAt(Point(10, top + 0.01)), IndexPath(r, s)) << "row " << r << "." << s;
      ASSERT_EQ(table->indexPathForRowAt(Point(10, top + h - 0.01)), IndexPath(r, s)) << "row " << r << "." << s;
      top += h;
    }
  }
  EXPECT_NEAR(table->contentSize().height, top, 1e-6);

  // Scrolled anywhere, the cells shown are the rows under the screen.
  for (double offset : {0.0, 44.1 * 123 + 7, 22 * 2 + 44.1 * 400 + 1500.5, top - 568}) {
    table->setContentOffset(Point(0, offset));
    for (const auto& cell : table->visibleCells()) {
      auto path = table->indexPathForCell(cell.get());
      ASSERT_TRUE(path);
      Rect rect = table->rectForRow(*path);
      EXPECT_TRUE(rect.maxY() > offset && rect.minY() < offset + 568) << textOf(cell) << " at offset " << offset;
      EXPECT_EQ(textOf(cell), sized->data[static_cast<size_t>(path->section)][static_cast<size_t>(path->row)]);
    }
    auto under = table->indexPathForRowAt(Point(10, offset + 300));
    ASSERT_TRUE(under) << "offset " << offset;
    EXPECT_TRUE(table->cellForRow(*under)) << "the row under the screen's middle has its cell";
  }
}

TEST_F(TableTest, HalfAMillionRowsOfOneHeightScrollToAnyRow) {
  rows->titles.clear();
  rows->data = {std::vector<std::string>(500000, "")};
  for (int i : {0, 1, 249999, 499998, 499999}) rows->data[0][static_cast<size_t>(i)] = "row " + std::to_string(i);
  table->reloadData();
  EXPECT_EQ(table->contentSize().height, 500000.0 * 44);
  table->scrollToRow(IndexPath(249999, 0), TableViewScrollPosition::Top, false);
  EXPECT_EQ(table->contentOffset().y, 249999.0 * 44);
  EXPECT_EQ(textOf(table->cellForRow(IndexPath(249999, 0))), "row 249999");
  EXPECT_EQ(table->indexPathForRowAt(Point(10, 249999.0 * 44 + 1)), IndexPath(249999, 0));
  EXPECT_LT(table->visibleCells().size(), 20u);
  table->scrollToRow(IndexPath(499999, 0), TableViewScrollPosition::Bottom, false);
  EXPECT_EQ(textOf(table->visibleCells().back()), "row 499999");
  EXPECT_EQ(table->indexPathForRowAt(Point(10, 500000.0 * 44 - 1)), IndexPath(499999, 0));
  EXPECT_EQ(table->indexPathForRowAt(Point(10, 500000.0 * 44 + 1)), std::nullopt) << "below the last row";
}

// Rows of several heights that count the heights the table asks for.
class CountedRows : public SizedRows {
 public:
  int asked = 0;
  double heightForRow(TableView& t, const IndexPath& p) override {
    ++asked;
    return SizedRows::heightForRow(t, p);
  }
  // `count` rows named `prefix`0.. with heights of their own at `at`.
  void put(int section, int at, int count, const std::string& prefix) {
    auto& texts = data[static_cast<size_t>(section)];
    auto& sizes = heights[static_cast<size_t>(section)];
    for (int i = 0; i < count; ++i) {
      texts.insert(texts.begin() + at + i, prefix + std::to_string(i));
      sizes.insert(sizes.begin() + at + i, 20 + (i * 7 + at) % 13 * 3.5);
    }
  }
};

// A history page put above a long list: the table asks the new rows their
// heights, not the rows it holds, and every row is still drawn and found
// where its height puts it; so with a row the page changed (reloaded in the
// same batch), rows deleted, a row grown alone and rows put in the middle.
TEST_F(TableTest, AnUpdateAsksOnlyTheRowsItNamesAndEveryRowStaysInPlace) {
  auto counted = std::make_shared<CountedRows>();
  counted->titles = {"A", "B"};
  counted->data.assign(2, {});
  counted->heights.assign(2, {});
  counted->put(0, 0, 3, "a");
  counted->put(1, 0, 2000, "b");
  table->setDataSource(counted);
  table->setDelegate(counted);
  table->reloadData();
  window->addSubview(table);
  ASSERT_EQ(counted->asked, 2003);

  const auto expectRowsInPlace = [&](const std::string& when) {
    double top = 0;
    for (int s = 0; s < 2; ++s) {
      top += 22;
      const auto& sizes = counted->heights[static_cast<size_t>(s)];
      ASSERT_EQ(table->numberOfRows(s), static_cast<int>(sizes.size())) << when;
      for (int r = 0; r < static_cast<int>(sizes.size()); ++r) {
        const double h = sizes[static_cast<size_t>(r)];
        const Rect rect = table->rectForRow(IndexPath(r, s));
        ASSERT_NEAR(rect.minY(), top, 1e-6) << when << ": row " << r << " of section " << s;
        ASSERT_EQ(rect.height(), h) << when << ": row " << r << " of section " << s;
        ASSERT_EQ(table->indexPathForRowAt(Point(10, top + h / 2)), IndexPath(r, s)) << when << ": row " << r;
        top += h;
      }
    }
    EXPECT_NEAR(table->contentSize().height, top, 1e-6) << when;
    for (const auto& cell : table->visibleCells()) {
      auto path = table->indexPathForCell(cell.get());
      ASSERT_TRUE(path) << when;
      EXPECT_EQ(cell->frame(), table->rectForRow(*path)) << when;
      EXPECT_EQ(textOf(cell), counted->data[static_cast<size_t>(path->section)][static_cast<size_t>(path->row)])
          << when;
    }
  };
  const auto paths = [](int section, int from, int count) {
    std::vector<IndexPath> out;
    for (int r = from; r < from + count; ++r) out.emplace_back(r, section);
    return out;
  };
  table->setContentOffset(Point(0, 22 * 2 + 400));

  struct Case {
    std::string what;
    std::function<void()> change;
    int asked;
  };
  const std::vector<Case> cases = {
      {"twenty rows put above two thousand",
       [&] {
         counted->put(1, 0, 20, "older");
         table->insertRows(paths(1, 0, 20), TableViewRowAnimation::None);
       },
       20},
      {"a page above, with the row that was first reloaded (named as it was)",
       [&] {
         counted->put(1, 0, 5, "oldest");
         counted->heights[1][5] += 16;  // its time label goes
         table->beginUpdates();
         table->insertRows(paths(1, 0, 5), TableViewRowAnimation::None);
         table->reloadRows({IndexPath(0, 1)}, TableViewRowAnimation::None);
         table->endUpdates();
       },
       6},
      {"three rows deleted near the end",
       [&] {
         auto& texts = counted->data[1];
         auto& sizes = counted->heights[1];
         texts.erase(texts.end() - 5, texts.end() - 2);
         sizes.erase(sizes.end() - 5, sizes.end() - 2);
         const int n = static_cast<int>(texts.size());  // the rows left: the three were n - 2 to n
         table->deleteRows(paths(1, n - 2, 3), TableViewRowAnimation::None);
       },
       0},
      {"one row grown",
       [&] {
         counted->heights[1][700] = 333;
         table->reloadRows({IndexPath(700, 1)}, TableViewRowAnimation::None);
       },
       1},
      {"rows put in the middle of both sections",
       [&] {
         counted->put(0, 1, 2, "mid");
         counted->put(1, 1200, 4, "mid");
         table->insertRows({IndexPath(1, 0), IndexPath(2, 0), IndexPath(1200, 1), IndexPath(1201, 1),
                            IndexPath(1202, 1), IndexPath(1203, 1)},
                           TableViewRowAnimation::None);
       },
       6},
  };
  for (const Case& c : cases) {
    counted->asked = 0;
    c.change();
    EXPECT_EQ(counted->asked, c.asked) << c.what;
    EXPECT_EQ(table->inconsistentUpdateCount(), 0) << c.what;
    expectRowsInPlace(c.what);
  }
  // A batch naming nothing lays every row out again, as a reload does.
  counted->asked = 0;
  table->beginUpdates();
  table->endUpdates();
  EXPECT_EQ(counted->asked, table->numberOfRows(0) + table->numberOfRows(1));
  expectRowsInPlace("after an empty batch");
}

}  // namespace
