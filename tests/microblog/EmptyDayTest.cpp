// The empty day of a blog's day cell and its reminder button.
#include <gtest/gtest.h>

#include <memory>

#include "microblog/entries/NoReferView.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/ui/Label.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::NoReferView;
using microblog::Status;
using platform::Rect;
using platform::Value;

// Counts from the platform clock, so the cases keep their distance from today whenever the test
// runs. A negative number gives a day still to come: daysBack(-1) is tomorrow.
std::string daysBack(int days) {
  namespace dates = platform::dates;
  return dates::format(dates::add(platform::Clock::now(), dates::Unit::Day, -days), "yyyy-MM-dd");
}

// Keeps the tag of each button it is handed, so a test sees both which button was reported and how
// often.
class RecordingDayCell : public microblog::NoReferViewDelegate {
 public:
  void NoReferViewbtnClick(platform::Button& button) override { tags.push_back(button.tag()); }
  std::vector<int64_t> tags;
};

class EmptyDayTest : public ScreenFixture {
 protected:
  // Starts with an empty frame, so a frame found later can only come from showDay.
  std::shared_ptr<NoReferView> dayView() {
    auto view = NoReferView::initWithFrame(Rect());
    window->addSubview(view);
    return view;
  }
  const Rect kEmptyDay{5, 60, 310, 50};
};

// The edge lies between seven and eight days back. A coming day still has the button, while a date
// that cannot be parsed has none.
TEST_F(EmptyDayTest, TheReminderOnlyForTheLastSevenDays) {
  struct Case {
    const char* name;
    std::string workdate;
    bool button;
  } cases[] = {
      {"today", daysBack(0), true},          {"three days back", daysBack(3), true},
      {"seven days back", daysBack(7), true}, {"eight days back", daysBack(8), false},
      {"a month back", daysBack(31), false},  {"tomorrow", daysBack(-1), true},
      {"a day that cannot be read", "last week", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = dayView();
    view->showDay(Status::initWithDict(Value{{"workdate", c.workdate}, {"createdate", ""}}), kEmptyDay);
    EXPECT_EQ(view->frame(), kEmptyDay);
    EXPECT_EQ(view->btn->isHidden(), !c.button);
    if (c.button) {
      EXPECT_EQ(view->btn->frame(), Rect(195, 14, 28, 28));
    }
    // The free function must agree with the view: it gives no frame on exactly the days the button
    // is hidden.
    EXPECT_EQ(microblog::reminderFrame(c.workdate).has_value(), c.button);
  }
  // A day with an entry shows none of it.
  auto written = dayView();
  // Yesterday would qualify for the button, but the filled createdate makes it a written day, so
  // the view keeps its empty frame.
  written->showDay(Status::initWithDict(Value{{"workdate", daysBack(1)}, {"createdate", daysBack(1)}}), kEmptyDay);
  EXPECT_EQ(written->frame(), Rect());
}

TEST_F(EmptyDayTest, ItsLookAndTheTapGoesToTheCellWhileTheCellLives) {
  auto view = dayView();
  ASSERT_EQ(view->subviews().size(), 3u);
  EXPECT_EQ(view->viewWithTag(NoReferView::kIconTag)->frame(), Rect(100, 19, 12, 12));
  auto text = std::dynamic_pointer_cast<platform::Label>(view->subviews()[1]);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), platform::localizedString("Unsubmit Weibo"));
  EXPECT_EQ(view->btn->tag(), NoReferView::kReminderTag);
  EXPECT_EQ(view->btn->currentTitle(), platform::localizedString("Reminder"));
  // The title sits under the icon.
  const Rect content(0, 0, 28, 28);
  EXPECT_EQ(view->btn->imageRectForContentRect(content), Rect(0, 0, 18, 18));
  // The title reaches from -10 to 28, so its middle is at 9, the same as that of the 18-point
  // icon.
  EXPECT_EQ(view->btn->titleRectForContentRect(content), Rect(-10, 10, 38, 28));

  view->showDay(Status::initWithDict(Value{{"workdate", daysBack(2)}}), kEmptyDay);
  auto cell = std::make_shared<RecordingDayCell>();
  view->setDelegate(cell);
  driver.tap(view->btn);
  EXPECT_EQ(cell->tags, (std::vector<int64_t>{5}));

  // Held weakly: a cell that has gone is not kept alive nor called.
  std::weak_ptr<RecordingDayCell> gone = cell;
  // The test held the only strong reference, so expiry here proves that the view added none.
  cell.reset();
  EXPECT_TRUE(gone.expired());
  driver.tap(view->btn);
  EXPECT_FALSE(view->delegate());
}

}  // namespace
}  // namespace nimbra::test
