// The entry form as a user meets it after a real login to the demo server:
// the personal centre's new-entry button opens a new entry for the user,
// a typed title is saved on the server and shows on the schedule page, a
// tap on its row opens it to modify, and Delete removes it everywhere.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/NetAccess.h"
#include "home/MainViewController.h"
#include "home/RightViewController.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "schedule/ScheduleNewView.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/LoginPages.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;

class FormEndToEnd : public HomeFixture {
 protected:
  std::vector<RecordedRequest> posts(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", "postjson"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  void render(const std::string& name) const {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  // Lets the clock, the server road and the store queue settle.
  void settleAll() {
    for (int i = 0; i < 2; ++i) {
      advance(0.5);
      ASSERT_TRUE(idle());
    }
    ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
    ASSERT_TRUE(idle());
  }
  // A row's tap reads the rows on the store's queue before its form opens.
  void rowOpened() {
    ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
    ASSERT_TRUE(idle());
  }
  static bool lists(const ScheduleView& page, const std::string& title) {
    for (const auto& e : page.datas())
      if (e.title == title) return true;
    return false;
  }
  // The menu's schedule entry; the page it shows.
  std::shared_ptr<ScheduleView> openPage() {
    const platform::Value modules = data().login().resultServerModules();
    int entry = -1;
    for (size_t i = 0; i < modules.size(); ++i)
      if (platform::stringOf(modules[i], "module") == "4") entry = static_cast<int>(i);
    EXPECT_GE(entry, 0);
    if (entry < 0 || !tapBarButton(1)) return nullptr;
    advance();
    driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + entry));
    advance();
    EXPECT_TRUE(idle());
    // The page's entries are read on the store's queue.
    EXPECT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
    EXPECT_TRUE(idle());
    auto container = centre<MainViewController>();
    return container ? std::dynamic_pointer_cast<ScheduleView>(container->scheduleView()) : nullptr;
  }
  // Draws a wheel of the picker up by `rows` rows (down for fewer than 0)
  // and lets it come to rest.
  void turn(const std::shared_ptr<platform::PickerView>& wheels, int component, int rows) {
    const platform::Rect column = wheels->convertRect(wheels->rectOfComponent(component), nullptr);
    const platform::Rect band = wheels->convertRect(wheels->bandRect(), nullptr);
    const double h = platform::PickerView::kRowHeight;
    const double from = band.midY() + (rows > 0 ? 1.5 : -1.5) * h;
    driver.drag(platform::Point(column.midX(), from), platform::Point(column.midX(), from - (rows + 0.2) * h), 0.3,
                12);
    advance();
  }
  // What the window's HUD says to the user ("" with none shown).
  std::string said() const {
    auto hud = platform::ProgressHUD::HUDForView(window);
    return hud && hud->isShowing() ? hud->labelText : "";
  }
  static std::string titleOf(const std::shared_ptr<ScheduleNewView>& form) {
    auto l = std::dynamic_pointer_cast<platform::Label>(form->tagged(ScheduleNewView::kTitleLabelTag));
    return l ? l->text() : "<none>";
  }
};

// Right after login the user's id may not have come yet: the personal
// centre's new entry waits for it (asking the server) before the form opens,
// so the entry is never made without its recipient.
TEST_F(FormEndToEnd, TheCentresNewEntryWaitsForTheUsersIdBeforeTheFormOpens) {
  ASSERT_NO_FATAL_FAILURE(settleAll());
  // Right after login: the schedule not opened yet, and no id.
  const std::string id = data().login().resultServerCurrentId();
  ASSERT_FALSE(id.empty());
  data().login().setResultServerCurrentId("");
  auto centrePanel = std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
  ASSERT_TRUE(centrePanel);
  centrePanel->btnClick(RightViewController::kNewScheduleTag);
  std::shared_ptr<ScheduleView> page;
  ASSERT_TRUE(waitFor([&] {
    advance();
    page = std::dynamic_pointer_cast<ScheduleView>(loginSchedulePage());
    return page && page->newScheduleVC() != nullptr;
  }));
  auto form = std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC());
  ASSERT_TRUE(form);
  EXPECT_EQ(data().login().resultServerCurrentId(), id);
  EXPECT_EQ(form->form().entry().touser, id);

  // Saved, the entry is the user's: on the server for them, and on the
  // page the form was opened over.
  driver.tap(form->titleField());
  ASSERT_TRUE(driver.typeText("迟来的日程"));
  driver.tap(form->tagged(ScheduleNewView::kSaveTag));
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    auto hud = platform::ProgressHUD::HUDForView(form->view());
    return !hud || !hud->isShowing();
  }));
  ASSERT_EQ(posts("create").size(), 1u);
  EXPECT_EQ(posts("create")[0].paramOr("touser"), id);
  advance(2.5);
  ASSERT_NO_FATAL_FAILURE(settleAll());
  EXPECT_FALSE(form->view()->superview());
  EXPECT_TRUE(lists(*page, "迟来的日程"));
}

TEST_F(FormEndToEnd, ANewEntryIsSavedShownModifiedAndDeleted) {
  ASSERT_NO_FATAL_FAILURE(settleAll());
  // The schedule page, from the menu.
  const platform::Value modules = data().login().resultServerModules();
  int entry = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "module") == "4") entry = static_cast<int>(i);
  ASSERT_GE(entry, 0);
  ASSERT_TRUE(tapBarButton(1));
  advance();
  driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + entry));
  advance();
  ASSERT_TRUE(idle());
  auto container = centre<MainViewController>();
  ASSERT_TRUE(container);
  auto page = std::dynamic_pointer_cast<ScheduleView>(container->scheduleView());
  ASSERT_TRUE(page);

  // The personal centre's new-entry button.
  auto centrePanel = std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
  ASSERT_TRUE(centrePanel);
  centrePanel->btnClick(RightViewController::kNewScheduleTag);
  advance();
  auto form = std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->view()->superview(), window);
  EXPECT_EQ(titleOf(form), platform::localizedString("New Shedule"));
  EXPECT_EQ(form->form().entry().touser, data().login().resultServerCurrentId());
  auto recipients = std::dynamic_pointer_cast<platform::Label>(form->tagged(ScheduleNewView::kRecipientValueTag));
  EXPECT_EQ(recipients->text(), data().login().resultServerCurrentName());
  render("schedule-form-e2e-new");

  // A title, typed; save.
  driver.tap(form->titleField());
  ASSERT_TRUE(form->titleField()->isFirstResponder());
  ASSERT_TRUE(driver.typeText("季度复盘"));
  driver.tap(form->tagged(ScheduleNewView::kSaveTag));
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    auto hud = platform::ProgressHUD::HUDForView(form->view());
    return !hud || !hud->isShowing();
  }));
  ASSERT_EQ(posts("create").size(), 1u);
  EXPECT_EQ(posts("create")[0].paramOr("title"), "季度复盘");
  // Said: over the saved form, and still over the page it goes back to.
  EXPECT_EQ(said(), platform::localizedString("Save success"));
  render("schedule-form-e2e-saved");
  advance(2.5);
  EXPECT_FALSE(form->view()->superview());
  EXPECT_EQ(said(), platform::localizedString("Save success"));
  render("schedule-form-e2e-saved-page");
  ASSERT_NO_FATAL_FAILURE(settleAll());
  EXPECT_EQ(said(), "");
  EXPECT_TRUE(lists(*page, "季度复盘"));

  // Today's row of the new entry opens it to modify.
  int today = 0;
  for (int s = 0; s < 7; ++s)
    if (dates::isSameDay(page->month().weekDay(s), platform::Clock::now())) today = s;
  const auto todays = ScheduleMonth::entriesOfDay(page->month().weekDay(today), page->datas());
  int index = -1;
  for (size_t i = 0; i < todays.size(); ++i)
    if (todays[i].title == "季度复盘") index = static_cast<int>(i);
  ASSERT_GE(index, 0);
  auto table = page->theTable();
  table->scrollToRow(platform::IndexPath(index, today), platform::TableViewScrollPosition::Top, false);
  advance();
  auto row = table->cellForRow(platform::IndexPath(index, today));
  ASSERT_TRUE(row);
  driver.tap(row);
  advance();
  ASSERT_NO_FATAL_FAILURE(rowOpened());
  auto modify = std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC());
  ASSERT_TRUE(modify);
  ASSERT_NE(modify, form);
  EXPECT_EQ(titleOf(modify), platform::localizedString("Modify"));
  EXPECT_EQ(modify->titleField()->text(), "季度复盘");
  render("schedule-form-e2e-modify");

  // Delete, OK: gone from the server and the page.
  driver.tap(modify->tagged(ScheduleNewView::kDeleteTag));
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  render("schedule-form-e2e-confirm");
  alert->pressButton(alert->firstOtherButtonIndex());
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    auto hud = platform::ProgressHUD::HUDForView(modify->view());
    return !hud || !hud->isShowing();
  }));
  ASSERT_NO_FATAL_FAILURE(settleAll());
  ASSERT_EQ(posts("del").size(), 1u);
  EXPECT_EQ(posts("del")[0].paramOr("detailid"), posts("create").empty() ? "" : modify->form().entry().EID);
  for (const auto& b : platform::Banner::visibleBanners())
    EXPECT_EQ(b->title(), platform::localizedString("Operation Success"));
  EXPECT_FALSE(modify->view()->superview());
  EXPECT_FALSE(lists(*page, "季度复盘"));
}

TEST_F(FormEndToEnd, TheWheelsAndChoosersChangeAStoredEntryThatIsSavedWithTheirValues) {
  ASSERT_NO_FATAL_FAILURE(settleAll());
  auto page = openPage();
  ASSERT_TRUE(page);
  // Today's demo meeting, 09:00 to 10:00 with a reminder by phone.
  int today = 0;
  for (int s = 0; s < 7; ++s)
    if (dates::isSameDay(page->month().weekDay(s), platform::Clock::now())) today = s;
  const auto todays = ScheduleMonth::entriesOfDay(page->month().weekDay(today), page->datas());
  int index = -1;
  for (size_t i = 0; i < todays.size(); ++i)
    if (todays[i].title == "部门例会") index = static_cast<int>(i);
  ASSERT_GE(index, 0);
  auto table = page->theTable();
  table->scrollToRow(platform::IndexPath(index, today), platform::TableViewScrollPosition::Top, false);
  advance();
  driver.tap(table->cellForRow(platform::IndexPath(index, today)));
  advance();
  ASSERT_NO_FATAL_FAILURE(rowOpened());
  auto form = std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC());
  ASSERT_TRUE(form);
  const std::string day = form->form().entry().enddate.substr(0, 10);
  ASSERT_EQ(form->form().entry().enddate, day + " 10:00:00");

  // The end an hour on.
  driver.tap(form->tagged(ScheduleNewView::kEndButtonTag));
  advance();
  turn(form->datePicker()->wheels(), 1, 1);
  auto endTime = std::dynamic_pointer_cast<platform::Label>(form->tagged(ScheduleNewView::kEndTimeTag));
  EXPECT_EQ(endTime->text(), "11:00");
  render("schedule-form-e2e-end-wheel");
  driver.tap(form->datePickerView()->viewWithTag(ScheduleNewView::kPanelCloseTag));
  advance();

  // The reminder section open, SMS chosen.
  driver.tap(form->tagged(ScheduleNewView::kAlarmButtonTag));
  advance();
  driver.tap(form->tagged(ScheduleNewView::kAlarmWayButtonTag));
  advance();
  auto ways = form->chooserView(ScheduleForm::Chooser::AlarmWay);
  driver.tap(ways->viewWithTag(ScheduleNewView::kChooserRowButtonTag + 10 * 2));
  driver.tap(ways->viewWithTag(ScheduleNewView::kChooserOkTag));
  advance();

  // One day two hours before the start (from 15 minutes).
  driver.tap(form->tagged(ScheduleNewView::kBeforeStartButtonTag));
  advance();
  auto wheels = form->timePicker();
  ASSERT_EQ(wheels->selectedRowInComponent(2), 15);
  turn(wheels, 0, 1);
  turn(wheels, 1, 2);
  turn(wheels, 2, -15);
  driver.tap(form->timePickerView()->viewWithTag(ScheduleNewView::kPanelCloseTag));
  advance();
  render("schedule-form-e2e-reminders");

  driver.tap(form->tagged(ScheduleNewView::kSaveTag));
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    auto hud = platform::ProgressHUD::HUDForView(form->view());
    return !hud || !hud->isShowing();
  }));
  const auto edits = posts("edit");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].paramOr("enddate"), day + " 11:00:00");
  EXPECT_EQ(edits[0].paramOr("alarmway"), "2");
  EXPECT_EQ(edits[0].paramOr("alarmstart"), "1560");
  EXPECT_EQ(edits[0].paramOr("startdate"), day + " 09:00:00");
  ASSERT_NO_FATAL_FAILURE(settleAll());
}

}  // namespace
}  // namespace nimbra::test
