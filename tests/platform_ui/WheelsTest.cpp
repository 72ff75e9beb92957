// The two wheels turned by a finger on the virtual clock: the picker view
// (what a drag, a tap and a turn from code select, and what its delegate
// hears and when) and the date picker over it (its days in the locale's
// words, the range it holds to, and its value-changed reports).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// Three wheels of 11, 24 and 60 rows, recording every selection reported.
class Rows : public PickerViewDataSource, public PickerViewDelegate {
 public:
  int numberOfComponentsInPickerView(PickerView&) override { return 3; }
  int numberOfRowsInComponent(PickerView&, int component) override { return counts[component]; }
  std::string titleForRow(PickerView&, int row, int component) override {
    return std::to_string(row) + units[component];
  }
  void didSelectRow(PickerView&, int row, int component) override { selected.push_back({component, row}); }
  int counts[3] = {11, 24, 60};
  const char* units[3] = {"d", "h", "m"};
  std::vector<std::pair<int, int>> selected;
};

class WheelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dates::setTimeZone("Asia/Shanghai");
    window = Window::make();
    window->makeKeyAndVisible();
  }
  void TearDown() override { dates::setTimeZone(""); }

  // A point of `component`'s column, `rows` rows below the band's middle.
  static Point inColumn(const std::shared_ptr<PickerView>& picker, int component, double rows = 0) {
    const Rect column = picker->convertRect(picker->rectOfComponent(component), nullptr);
    const Rect band = picker->convertRect(picker->bandRect(), nullptr);
    return Point(column.midX(), band.midY() + rows * PickerView::kRowHeight);
  }
  // Draws `component` up by `rows` rows (down for a negative count).
  void turn(const std::shared_ptr<PickerView>& picker, int component, double rows) {
    driver.drag(inColumn(picker, component, 1.5), inColumn(picker, component, 1.5 - rows), 0.3, 12);
  }
  void render(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, fs::join(dir ? dir : fs::tmpDir(), name + ".png"), 2));
  }

  Window::Ptr window;
  TouchDriver driver;
};

TEST_F(WheelsTest, AFingerTurnsOneWheelAndTheDelegateHearsOnlyWhenItRests) {
  auto rows = std::make_shared<Rows>();
  auto picker = std::make_shared<PickerView>(Rect(0, 352, 320, 216));
  picker->setBackgroundColor(Color::white());
  window->addSubview(picker);
  picker->setDataSource(rows);
  picker->setDelegate(rows);
  ASSERT_EQ(picker->numberOfComponents(), 3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(picker->numberOfRowsInComponent(c), rows->counts[c]);
  EXPECT_EQ(picker->titleFor(23, 1), "23h");

  // From code: no report, the wheel still moving half-way, the row taken at once.
  picker->selectRow(15, 2, true);
  EXPECT_EQ(picker->selectedRowInComponent(2), 15);
  Clock::advance(PickerView::kSelectDuration / 3);
  EXPECT_GT(picker->positionOf(2), 0.5);
  EXPECT_LT(picker->positionOf(2), 14.5);
  Clock::advance(PickerView::kSelectDuration);
  EXPECT_DOUBLE_EQ(picker->positionOf(2), 15);
  EXPECT_TRUE(rows->selected.empty());

  // A little over three rows up on the hours: nothing while it settles
  // back onto the third, one report after.
  turn(picker, 1, 3.3);
  EXPECT_TRUE(picker->isMoving());
  EXPECT_TRUE(rows->selected.empty());
  driver.wait(PickerView::kSettleDuration + 0.05);
  EXPECT_FALSE(picker->isMoving());
  ASSERT_EQ(rows->selected.size(), 1u);
  EXPECT_EQ(rows->selected[0], (std::pair{1, 3}));
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);
  EXPECT_EQ(picker->selectedRowInComponent(2), 15);

  // A drag that ends on the row it started from reports nothing.
  rows->selected.clear();
  driver.drag(inColumn(picker, 2, 1), inColumn(picker, 2, 0.6), 0.3, 6);
  driver.drag(inColumn(picker, 2, 0.6), inColumn(picker, 2, 1.1), 0.3, 6);
  driver.wait(0.5);
  EXPECT_EQ(picker->selectedRowInComponent(2), 15);
  EXPECT_TRUE(rows->selected.empty());

  // A tap a row below the band brings that row in.
  driver.tapAt(inColumn(picker, 0, 1));
  driver.wait(0.5);
  EXPECT_EQ(picker->selectedRowInComponent(0), 1);
  ASSERT_EQ(rows->selected.size(), 1u);
  EXPECT_EQ(rows->selected[0], (std::pair{0, 1}));

  // Far past the end: the last row.
  rows->selected.clear();
  turn(picker, 0, 40);
  driver.wait(0.5);
  EXPECT_EQ(picker->selectedRowInComponent(0), 10);
  EXPECT_EQ(rows->selected, (std::vector<std::pair<int, int>>{{0, 10}}));
  render("wheels-picker-view");

  // Fewer rows: the selection moves to the new last row.
  rows->counts[0] = 4;
  picker->reloadAllComponents();
  EXPECT_EQ(picker->selectedRowInComponent(0), 3);
}

TEST_F(WheelsTest, TheDatePickerWritesItsDaysInTheLocalesWords) {
  DatePicker picker(Rect(0, 0, 320, 216));
  picker.setLocale("zh_CN");
  EXPECT_EQ(picker.dayTitle(dates::makeDate(2016, 8, 9)), "8月9日周二");
  EXPECT_EQ(picker.dayTitle(Clock::now()), "今天");
  picker.setLocale("en_US");
  EXPECT_EQ(picker.dayTitle(dates::makeDate(2016, 8, 9)), "Tue, Aug 9");
  picker.setLocale("zh_CN");
  picker.setDate(dates::makeDate(2016, 8, 9, 7, 45));
  const auto& wheels = picker.wheels();
  EXPECT_EQ(wheels->numberOfComponents(), 3);
  EXPECT_EQ(wheels->titleFor(wheels->selectedRowInComponent(0), 0), "8月9日周二");
  EXPECT_EQ(wheels->titleFor(7, 1), "07");
  EXPECT_EQ(wheels->selectedRowInComponent(1), 7);
  EXPECT_EQ(wheels->selectedRowInComponent(2), 45);
  picker.setMode(DatePickerMode::Time);
  EXPECT_EQ(wheels->numberOfComponents(), 2);
  EXPECT_EQ(wheels->selectedRowInComponent(0), 7);
}

TEST_F(WheelsTest, TheDatePickerReportsTurnsWithinItsRangeToItsTargets) {
  const double start = dates::makeDate(2016, 8, 9, 7, 45);
  auto picker = std::make_shared<DatePicker>(Rect(0, 352, 320, 216));
  picker->setBackgroundColor(Color::white());
  picker->setLocale("zh_CN");
  picker->setMinimumDate(start - 86400 * 2);
  picker->setMaximumDate(start + 86400 * 2);
  picker->setDate(start, false);
  window->addSubview(picker);
  const auto& wheels = picker->wheels();
  EXPECT_EQ(wheels->numberOfRowsInComponent(0), 5);

  std::vector<double> reports;
  Subscription target = picker->addTarget([&](Control& c) { reports.push_back(static_cast<DatePicker&>(c).date()); },
                                          ControlEvent::ValueChanged);
  // Setting the date from code is not a change by the user.
  picker->setDate(start + 60, true);
  picker->setDate(start, true);
  driver.wait(0.5);
  EXPECT_TRUE(reports.empty());

  // One hour on, then 45 minutes back: each rest reports the wheels' date.
  turn(wheels, 1, 1);
  driver.wait(0.5);
  turn(wheels, 2, -45);
  driver.wait(0.5);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(dates::format(reports[0], "yyyy-MM-dd HH:mm:ss"), "2016-08-09 08:45:00");
  EXPECT_EQ(dates::format(reports[1], "yyyy-MM-dd HH:mm:ss"), "2016-08-09 08:00:00");
  render("wheels-date-picker");

  // Past the last day's hour the date holds at the maximum and the wheels
  // turn back to it.
  turn(wheels, 0, 4);
  driver.wait(0.5);
  turn(wheels, 1, 5);
  driver.wait(0.5);
  EXPECT_EQ(dates::format(picker->date(), "yyyy-MM-dd HH:mm"), "2016-08-11 07:45");
  driver.wait(0.5);
  EXPECT_EQ(wheels->selectedRowInComponent(1), 7);
  EXPECT_EQ(wheels->selectedRowInComponent(2), 45);

  // A target whose subscription ended hears nothing.
  const size_t heard = reports.size();
  target = {};
  turn(wheels, 1, -2);
  driver.wait(0.5);
  EXPECT_EQ(reports.size(), heard);
  EXPECT_EQ(dates::format(picker->date(), "HH:mm"), "05:45");
}

}  // namespace
