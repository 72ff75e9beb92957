// The schedule page as a user meets it after a real login to the demo
// server: the menu's schedule entry opens the month with the demo user's
// entries marked, a swipe left brings the next month, a pull reloads the
// month from the server, and a tap on a row opens the form with that entry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "home/MainViewController.h"
#include "home/RightViewController.h"
#include "core/NetAccess.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/RecordingScheduleForm.h"
#include "tests/support/LoginPages.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;

class SchedulePageEndToEnd : public HomeFixture {
 protected:
  void registerScreens() override { RecordingScheduleForm::registerAs(); }
  void TearDown() override {
    RecordingScheduleForm::unregister();
    HomeFixture::TearDown();
  }
  std::vector<RecordedRequest> lists() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", "getjson"))
      if (r.paramOr("func") == "list") out.push_back(r);
    return out;
  }
  void render(const std::string& name) const {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  // The page's entries are read on the store's queue: read, and landed.
  void entriesRead() {
    ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
    ASSERT_TRUE(idle());
  }
  bool marked(const ScheduleView& page, double day) const {
    for (int n = 0; n < ScheduleMonth::kGridDays; ++n)
      if (dates::isSameDay(page.month().gridDay(n), day)) {
        auto mark = page.dayCell(n)->viewWithTag(ScheduleView::kMarkTag);
        return mark && !mark->isHidden();
      }
    return false;
  }
};

TEST_F(SchedulePageEndToEnd, TheMenusEntryShowsTheMonthASwipeAPullAndARowOpenTheForm) {
  // The hourly refresh has brought the demo user's entries in.
  for (int i = 0; i < 2; ++i) {
    advance(0.5);
    ASSERT_TRUE(idle());
  }
  ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
  ASSERT_TRUE(idle());

  // The menu's schedule entry.
  const platform::Value modules = data().login().resultServerModules();
  int entry = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "module") == "4") entry = static_cast<int>(i);
  ASSERT_GE(entry, 0) << "the demo login lists no schedule module";
  ASSERT_TRUE(tapBarButton(1));
  advance();
  driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + entry));
  advance();
  ASSERT_TRUE(idle());
  ASSERT_NO_FATAL_FAILURE(entriesRead());
  auto container = centre<MainViewController>();
  ASSERT_TRUE(container);
  auto page = std::dynamic_pointer_cast<ScheduleView>(container->scheduleView());
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->isViewLoaded());
  // 部门例会 is today's (the demo dates its entries from the day it answers).
  EXPECT_TRUE(marked(*page, platform::Clock::now()));
  render("schedule-page-home");
  // The title bar's drawer buttons are whole on the screen: both corners of
  // each reach the button, none lies under the date row below the bar.
  for (const auto& button : {page->titleView()->leftControl, page->titleView()->rightControl}) {
    ASSERT_TRUE(button);
    const platform::Rect f = button->convertRect(button->bounds(), nullptr);
    for (const platform::Point p : {platform::Point(f.minX() + 2, f.minY() + 2), platform::Point(f.maxX() - 2, f.maxY() - 2)}) {
      const auto hit = window->hitTest(p);
      EXPECT_TRUE(hit && (hit == button || hit->isDescendantOf(button.get())))
          << "the bar's button at (" << p.x << ", " << p.y << ") is covered";
    }
  }

  // A swipe left: the next month.
  const auto before = page->month().monthFirst();
  const platform::Point from = page->calendarView()->convertPoint(platform::Point(260, 60), nullptr);
  driver.drag(from, platform::Point(from.x - 200, from.y), 0.2, 10);
  advance();
  EXPECT_EQ(page->month().selectedDate(), dates::add(before, dates::Unit::Month, 1));

  // A pull: the month goes to the server.
  server.clearLog();
  auto table = page->theTable();
  table->setContentOffset(platform::Point(0, 0), false);
  const platform::Point top = page->view()->convertPoint(platform::Point(160, table->frame().minY() + 20), nullptr);
  driver.drag(top, platform::Point(top.x, top.y + 150), 0.4, 20);
  ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
  ASSERT_TRUE(idle());
  ASSERT_EQ(lists().size(), 1u);
  EXPECT_EQ(lists()[0].paramOr("fromdate"), dates::format(page->month().gridStart(), "yyyy-MM-dd"));

  // Back to today's month, and a tap on today's entry opens the form.
  const platform::Point back = page->calendarView()->convertPoint(platform::Point(60, 60), nullptr);
  driver.drag(back, platform::Point(back.x + 200, back.y), 0.2, 10);
  advance();
  ASSERT_TRUE(idle());
  // Today's cell chosen (a tap), then today's row in the week below.
  int todayCell = -1;
  for (int n = 0; n < ScheduleMonth::kGridDays; ++n)
    if (dates::isSameDay(page->month().gridDay(n), platform::Clock::now())) todayCell = n;
  ASSERT_GE(todayCell, 0);
  driver.tap(page->dayCell(todayCell)->viewWithTag(ScheduleView::kDayButtonTag));
  advance();
  ASSERT_NO_FATAL_FAILURE(entriesRead());
  int today = 0;
  for (int s = 0; s < 7; ++s)
    if (dates::isSameDay(page->month().weekDay(s), platform::Clock::now())) today = s;
  // Today's entries run in start order; 部门例会 is among them.
  const auto todays = ScheduleMonth::entriesOfDay(page->month().weekDay(today), page->datas());
  int meeting = -1;
  for (size_t i = 0; i < todays.size(); ++i)
    if (todays[i].title == "部门例会") meeting = static_cast<int>(i);
  ASSERT_GE(meeting, 0);
  table->scrollToRow(platform::IndexPath(meeting, today), platform::TableViewScrollPosition::Top, false);
  advance();
  auto row = table->cellForRow(platform::IndexPath(meeting, today));
  ASSERT_TRUE(row);
  driver.tap(row);
  advance();
  ASSERT_NO_FATAL_FAILURE(entriesRead());  // the rows read again before the form opens
  ASSERT_EQ(RecordingScheduleForm::made().size(), 1u);
  const auto& form = RecordingScheduleForm::made()[0];
  EXPECT_EQ(form->entry.title, "部门例会");
  EXPECT_EQ(form->address.module, "4");
  render("schedule-page-form-opened");
}

TEST_F(SchedulePageEndToEnd, TheCentresNewEntryOpensTheFormForTheUser) {
  auto centrePanel = std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
  ASSERT_TRUE(centrePanel);
  // The module container made the login's schedule page; the button opens
  // a new entry starting now, for the user.
  ASSERT_TRUE(loginSchedulePage());
  centrePanel->btnClick(RightViewController::kNewScheduleTag);
  // Right after the login the user's details may still be on their way:
  // the button then asks for them and opens the form once they come.
  ASSERT_TRUE(waitFor([] { return !RecordingScheduleForm::made().empty(); }))
      << "the new entry's form never opened (user id: \"" << data().login().resultServerCurrentId() << "\")";
  ASSERT_EQ(RecordingScheduleForm::made().size(), 1u);
  const auto& form = RecordingScheduleForm::made()[0];
  EXPECT_EQ(form->entry.startdate, dates::format(platform::Clock::now(), "yyyy-MM-dd HH:mm:ss"));
  EXPECT_EQ(form->address.module, "4");
  EXPECT_EQ(data().scheduleHandOver().ToUserId(), data().login().resultServerCurrentId());
  EXPECT_EQ(data().scheduleHandOver().ToUserName(), data().login().resultServerCurrentName());
  EXPECT_FALSE(data().scheduleHandOver().ToUserId().empty());
}

}  // namespace
}  // namespace nimbra::test
