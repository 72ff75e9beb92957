// The wheel and a click right after it in the desktop window. The wheel
// drags the list under the pointer the way a finger would, and only a pause
// in its notches lifts that finger; a click is a new finger, so it ends the
// wheel's drag first and then chooses the row it lands on, however soon it
// follows the last notch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/DesktopWindow.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "tests/host/HostFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;
using platform::Point;
using platform::Rect;
using platform::TableView;

// Forty numbered rows; records what the list told its delegate.
class Rows : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  int numberOfRows(TableView&, int) override { return 40; }
  platform::TableViewCell::Ptr cellForRow(TableView& t, const IndexPath& p) override {
    auto cell = t.dequeueReusableCell("row");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "row");
    cell->textLabel()->setText("Row " + std::to_string(p.row));
    return cell;
  }
  void didSelectRow(TableView&, const IndexPath& p) override { events.push_back("select " + std::to_string(p.row)); }
  void scrollViewWillBeginDragging(platform::ScrollView&) override { events.push_back("drag"); }
  void scrollViewDidEndDragging(platform::ScrollView&, bool) override { events.push_back("end drag"); }
  std::vector<std::string> events;
};

class WheelThenClickTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    rows = std::make_shared<Rows>();
    table = std::make_shared<TableView>(Rect(0, 0, 320, 568));
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    window->addSubview(table);
  }
  void TearDown() override {
    table->removeFromSuperview();
    HostFixture::TearDown();
  }
  // The row under window point `p`.
  int rowAt(Point p) const {
    auto path = table->indexPathForRowAt(table->convertPointFrom(p, nullptr));
    return path ? path->row : -1;
  }

  std::shared_ptr<Rows> rows;
  TableView::Ptr table;
};

// The window's own input path, with no turn of the loop in between: the
// click comes before the wheel's pause could end, on any machine.
TEST_F(WheelThenClickTest, AClickWithinTheWheelsPauseChoosesTheRowUnderIt) {
  auto& w = desktop->window();
  const Point where(160, 200);
  ASSERT_TRUE(w.scroll(where, Point(0, 120)));
  ASSERT_TRUE(table->isDragging()) << "the wheel drags the list until its notches pause";
  const int row = rowAt(where);
  ASSERT_EQ(row, 7) << "the wheel moved the list 120 points";

  ASSERT_TRUE(w.pointerDown(where));
  // The press lifted the wheel's finger: the list stands still under the
  // new one, at the place the wheel left it.
  EXPECT_FALSE(table->isDragging());
  EXPECT_EQ(table->contentOffset().y, 120);
  ASSERT_TRUE(w.pointerUp(where));
  EXPECT_EQ(rows->events, (std::vector<std::string>{"drag", "end drag", "select " + std::to_string(row)}));

  // The pause that was due finds nothing left to end. Work scheduled as
  // long after the click as the wheel's was after the notch runs after it.
  bool due = false;
  platform::dispatchAfter(host::DesktopWindow::kWheelPause, [&due] { due = true; });
  ASSERT_TRUE(waitUntil([&] { return due; }));
  EXPECT_EQ(rows->events.size(), 3u);
  EXPECT_EQ(table->contentOffset().y, 120);
}

// A press within the pause that is held past it: the wheel's drag still
// ends once, before the press, and the release chooses the row.
TEST_F(WheelThenClickTest, APressWithinThePauseHeldPastItChoosesTheRowOnRelease) {
  auto& w = desktop->window();
  const Point where(160, 250);
  ASSERT_TRUE(w.scroll(where, Point(0, 40)));
  const int row = rowAt(where);
  ASSERT_TRUE(w.pointerDown(where));
  // Past the pause's end, with the button still down.
  ASSERT_TRUE(waitUntil([&] { return !table->isDragging(); }));
  ASSERT_TRUE(w.pointerUp(where));
  EXPECT_EQ(rows->events, (std::vector<std::string>{"drag", "end drag", "select " + std::to_string(row)}));
}

// After the pause, as before: the drag ended by itself, a click chooses.
TEST_F(WheelThenClickTest, AClickAfterTheWheelsPauseChoosesTheRowUnderIt) {
  auto& w = desktop->window();
  const Point where(160, 300);
  ASSERT_TRUE(w.scroll(where, Point(0, 80)));
  ASSERT_TRUE(waitUntil([&] { return !table->isDragging(); })) << "the wheel's pause never ended its drag";
  const int row = rowAt(where);
  ASSERT_TRUE(w.pointerDown(where));
  ASSERT_TRUE(w.pointerUp(where));
  EXPECT_EQ(rows->events, (std::vector<std::string>{"drag", "end drag", "select " + std::to_string(row)}));
}

}  // namespace
}  // namespace nimbra::test
