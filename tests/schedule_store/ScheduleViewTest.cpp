// The schedule page on a 320 × 568 window against the demo server, driven
// by taps and drags: the month with its marks, today and the chosen day;
// a tap on a grey day slides the next month in; a drag up folds to the
// week; a pull reloads the month from the server (keeping what the server
// does not know, and everything when it fails); the list's rows open the
// form. Each state is rendered to a PNG.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/NetAccess.h"
#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/DrawerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "schedule/ScheduleLoadsService.h"
#include "schedule/ScheduleRight.h"
#include "schedule/ScheduleStore.h"
#include "schedule/ScheduleView.h"
#include "schedule/ScheduleServer.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/RecordingScheduleForm.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;

class ScheduleViewTest : public ScreenFixture {
 protected:
  void beforeLogin() override { dates::setTimeZone("Asia/Shanghai"); }
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    data().initDB();
    ASSERT_TRUE(data().createData());
    NetAccess::sharedNetAccess().reset();
    data().login().setResultServerCurrentId("1");
    RecordingScheduleForm::registerAs();
  }
  void TearDown() override {
    RecordingScheduleForm::unregister();
    dates::setTimeZone("");
    ScreenFixture::TearDown();
  }

  void show() {
    page = std::make_shared<ScheduleView>();
    page->setModuleInfo(platform::Value{{"scope", "5"}, {"module", "4"}});
    auto nav = platform::NavigationController::withRoot(page);
    window->setRootViewController(nav);
    driver.wait(0.5);
    read();
  }
  // Until the page's reads of the store (on the store's queue) have
  // answered and their entries show.
  void read() { ASSERT_TRUE(waitFor([&] { return page->readsUnderWay() == 0; })) << "a read never answered"; }
  // A row's tap, and the read it opens the row's entry after.
  void tapRow(const platform::IndexPath& path) {
    page->didSelectRow(*page->theTable(), path);
    read();
  }
  void store(const std::string& title, const std::string& start, const std::string& end,
             const std::string& eid = "", const std::string& way = "1") {
    ScheduleData e;
    e.title = title;
    e.startdate = start;
    e.enddate = end;
    e.touser = "1";
    e.EID = eid;
    e.alarmway = way;
    e.alarmstart = "30";
    e.alarmend = "0";
    e.urgentlevel = "2";
    ASSERT_TRUE(ScheduleStore().updateScheduleData({e}));
  }
  std::string monthLabel() const {
    auto label = std::dynamic_pointer_cast<platform::Label>(page->view()->viewWithTag(ScheduleView::kMonthLabelTag));
    return label ? label->text() : "<none>";
  }
  bool marked(int n) const {
    auto mark = page->dayCell(n)->viewWithTag(ScheduleView::kMarkTag);
    return mark && !mark->isHidden();
  }
  int gridIndex(const std::string& day) const {
    for (int n = 0; n < ScheduleMonth::kGridDays; ++n)
      if (dates::format(page->month().gridDay(n), "yyyy-MM-dd") == day) return n;
    ADD_FAILURE() << day << " not in the grid";
    return 0;
  }
  void render(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  std::vector<RecordedRequest> lists() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", "getjson"))
      if (r.paramOr("func") == "list") out.push_back(r);
    return out;
  }
  std::vector<std::string> storedTitles() const {
    std::vector<std::string> out;
    ScheduleQuery all;
    all.includeDeleted = true;
    for (const auto& e : ScheduleStore().getSchedules(all)) out.push_back(e.title);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Pulls the list down by `points` of finger travel and lets go (past its
  // top the list follows at half speed).
  void pull(double points) {
    const auto table = page->theTable();
    // From the top of the list, as a user who has scrolled up.
    table->setContentOffset(platform::Point(0, 0), false);
    const platform::Point top =
        page->view()->convertPoint(platform::Point(160, table->frame().minY() + 20), nullptr);
    driver.drag(top, platform::Point(top.x, top.y + points), 0.4, 20);
  }

  std::shared_ptr<ScheduleView> page;
};

TEST_F(ScheduleViewTest, TheMonthShowsMarksTodayAndTheChosenDayAndATapOnAGreyDaySlidesTheNextMonthIn) {
  // Today is 2 March 2026 (the virtual clock), chosen too.
  ASSERT_NO_FATAL_FAILURE(store("周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00"));
  ASSERT_NO_FATAL_FAILURE(store("出差", "2026-03-10 22:00:00", "2026-03-11 08:00:00"));
  ASSERT_NO_FATAL_FAILURE(store("四月", "2026-04-02 09:00:00", "2026-04-02 10:00:00"));
  show();
  EXPECT_EQ(monthLabel(), "2026.3");
  EXPECT_EQ(page->calendarView()->frame(), platform::Rect(0, 90, 320, 192));
  EXPECT_EQ(page->theTable()->frame(), platform::Rect(0, 282, 320, 568 - 110 - 192));
  EXPECT_TRUE(marked(gridIndex("2026-03-03")));
  EXPECT_TRUE(marked(gridIndex("2026-03-10")));
  EXPECT_TRUE(marked(gridIndex("2026-03-11")));
  EXPECT_FALSE(marked(gridIndex("2026-03-04")));
  EXPECT_TRUE(marked(gridIndex("2026-04-02")));  // a grey day of April, in the grid
  render("schedule-month");

  // A grey day of April: the month slides in and the day is chosen.
  auto cell = page->dayCell(gridIndex("2026-04-02"));
  driver.tap(cell->viewWithTag(ScheduleView::kDayButtonTag));
  driver.wait(0.5);
  read();
  EXPECT_EQ(dates::format(page->month().selectedDate(), "yyyy-MM-dd"), "2026-04-02");
  EXPECT_EQ(monthLabel(), "2026.4");
  EXPECT_EQ(dates::format(page->month().gridDay(0), "yyyy-MM-dd"), "2026-03-29");
  EXPECT_TRUE(page->currSender());
  render("schedule-april-chosen");

  // Chosen elsewhere meanwhile (a swipe back to March), then the main
  // screen's form closes: the last tapped day is chosen again.
  page->switchCalendar(page->month().previousPeriod());
  driver.wait(0.5);
  read();
  EXPECT_EQ(monthLabel(), "2026.3");
  page->reselectCurrentDay();
  driver.wait(0.5);
  read();
  EXPECT_EQ(dates::format(page->month().selectedDate(), "yyyy-MM-dd"), "2026-04-02");
  EXPECT_EQ(monthLabel(), "2026.4");
}

// The page files its entries by day once per read of the store: a change
// of the store shows at the next read (a tap on a day, a reload), with the
// marks and the week's rows filed anew, never the ones filed before.
TEST_F(ScheduleViewTest, AChangeOfTheStoreIsFiledAnewAtTheNextRead) {
  ASSERT_NO_FATAL_FAILURE(store("周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00", "5001"));
  show();
  const int tuesday = gridIndex("2026-03-03"), thursday = gridIndex("2026-03-05");
  EXPECT_TRUE(marked(tuesday));
  EXPECT_FALSE(marked(thursday));
  auto table = page->theTable();
  auto rows = [&](int section) { return page->numberOfRows(*table, section); };
  auto titleOfRow = [&](int section, int row) -> std::string {
    RecordingScheduleForm::made().clear();
    tapRow(platform::IndexPath(row, section));
    return RecordingScheduleForm::made().empty() ? "" : RecordingScheduleForm::made().back()->entry.title;
  };
  EXPECT_EQ(rows(4), 1);  // Thursday: its empty row

  // Another run overnight, Wednesday into Thursday, and the meeting moves
  // off Tuesday.
  ASSERT_NO_FATAL_FAILURE(store("夜班", "2026-03-04 22:00:00", "2026-03-05 06:00:00", "5002"));
  ASSERT_NO_FATAL_FAILURE(store("周会", "2026-03-06 09:00:00", "2026-03-06 10:00:00", "5001"));
  // Not read yet: the page shows what it filed.
  EXPECT_TRUE(marked(tuesday));
  driver.tap(page->dayCell(thursday)->viewWithTag(ScheduleView::kDayButtonTag));
  driver.wait(0.5);
  read();
  EXPECT_FALSE(marked(tuesday));
  EXPECT_TRUE(marked(gridIndex("2026-03-04")));
  EXPECT_TRUE(marked(thursday));
  EXPECT_TRUE(marked(gridIndex("2026-03-06")));
  EXPECT_EQ(rows(2), 1);
  EXPECT_EQ(titleOfRow(2, 0), "");
  EXPECT_EQ(titleOfRow(3, 0), "夜班");
  EXPECT_EQ(titleOfRow(4, 0), "夜班");
  EXPECT_EQ(titleOfRow(5, 0), "周会");
}

// The page reads its entries on the store's queue, never on the main
// thread: while the queue is held the page is shown and the month switched
// all the same. Each read carries the month it was read for and lands only
// as the newest read of the month shown: March's read, answering after the
// switch to April, shows nothing; April's then shows April.
TEST_F(ScheduleViewTest, TheEntriesAreReadAsideAndOnlyTheNewestReadOfTheMonthShownLands) {
  ASSERT_NO_FATAL_FAILURE(store("周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00", "5001"));
  ASSERT_NO_FATAL_FAILURE(store("四月会", "2026-04-20 09:00:00", "2026-04-20 10:00:00", "5002"));
  nettest::Gate beforeMarch(scaledWait(120)), beforeApril(scaledWait(120));
  ScheduleServer::storeQueue()->async(beforeMarch.waiter());
  page = std::make_shared<ScheduleView>();
  page->setModuleInfo(platform::Value{{"scope", "5"}, {"module", "4"}});
  window->setRootViewController(platform::NavigationController::withRoot(page));
  driver.wait(0.5);
  // Shown, with March's read waiting on the queue.
  EXPECT_EQ(monthLabel(), "2026.3");
  EXPECT_EQ(page->readsUnderWay(), 1);
  EXPECT_TRUE(page->datas().empty());
  EXPECT_FALSE(marked(gridIndex("2026-03-03")));

  ScheduleServer::storeQueue()->async(beforeApril.waiter());
  page->switchCalendar(dates::startOfDay(platform::Clock::now()) + 49 * 86400.0);  // 20 April
  driver.wait(0.5);
  EXPECT_EQ(monthLabel(), "2026.4");
  EXPECT_EQ(page->readsUnderWay(), 2);

  // March's read answers: April shows, so it lands nowhere.
  beforeMarch.open();
  ASSERT_TRUE(waitFor([&] { return page->readsUnderWay() == 1; })) << "March's read never answered";
  EXPECT_TRUE(page->datas().empty());
  for (int n = 0; n < ScheduleMonth::kGridDays; ++n) EXPECT_FALSE(marked(n)) << "grid day " << n;

  beforeApril.open();
  read();
  ASSERT_EQ(page->datas().size(), 1u);
  EXPECT_EQ(page->datas()[0].title, "四月会");
  EXPECT_TRUE(marked(gridIndex("2026-04-20")));
  EXPECT_FALSE(marked(gridIndex("2026-04-21")));
}

// A row's tap reads the rows again on the store's queue and opens the
// tapped row's entry as the store has it then; the page goes on meanwhile.
// Switched to April before that read answers, the page keeps April's rows:
// the tap's read opens its form and stands for no rows of the page.
TEST_F(ScheduleViewTest, ARowsTapReadsAsideAndOpensTheTappedEntryWhileThePageGoesOn) {
  ASSERT_NO_FATAL_FAILURE(store("周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00", "5001"));
  ASSERT_NO_FATAL_FAILURE(store("四月会", "2026-04-20 09:00:00", "2026-04-20 10:00:00", "5002"));
  show();
  auto table = page->theTable();
  ASSERT_EQ(page->numberOfRows(*table, 2), 1);
  nettest::Gate beforeTap(scaledWait(120)), beforeApril(scaledWait(120));
  ScheduleServer::storeQueue()->async(beforeTap.waiter());
  page->didSelectRow(*table, platform::IndexPath(0, 2));  // Tuesday's 周会
  EXPECT_TRUE(RecordingScheduleForm::made().empty());
  EXPECT_EQ(page->readsUnderWay(), 1);
  // Moved to the afternoon meanwhile: the form gets it as it is now.
  ASSERT_NO_FATAL_FAILURE(store("周会", "2026-03-03 14:00:00", "2026-03-03 15:00:00", "5001"));

  ScheduleServer::storeQueue()->async(beforeApril.waiter());
  page->switchCalendar(dates::startOfDay(platform::Clock::now()) + 49 * 86400.0);  // 20 April
  driver.wait(0.5);
  ASSERT_EQ(monthLabel(), "2026.4");
  beforeTap.open();
  ASSERT_TRUE(waitFor([&] { return page->readsUnderWay() == 1; })) << "the tap's read never answered";
  ASSERT_EQ(RecordingScheduleForm::made().size(), 1u);
  EXPECT_EQ(RecordingScheduleForm::made()[0]->entry.title, "周会");
  EXPECT_EQ(RecordingScheduleForm::made()[0]->entry.startdate, "2026-03-03 14:00:00");
  // April shows: the tap's read of March's grid does not stand for its
  // rows, which stay those filed before until April's read answers.
  ASSERT_EQ(page->datas().size(), 1u);
  EXPECT_EQ(page->datas()[0].startdate, "2026-03-03 09:00:00") << "the tap's rows stand for April's";

  beforeApril.open();
  read();
  ASSERT_EQ(page->datas().size(), 1u);
  EXPECT_EQ(page->datas()[0].title, "四月会");
}

// A page let go while its read waits on the queue takes no answer.
TEST_F(ScheduleViewTest, APageLetGoWhileItsReadIsUnderWayTakesNoAnswer) {
  ASSERT_NO_FATAL_FAILURE(store("周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00", "5001"));
  nettest::Gate held(scaledWait(120));
  ScheduleServer::storeQueue()->async(held.waiter());
  page = std::make_shared<ScheduleView>();
  window->setRootViewController(platform::NavigationController::withRoot(page));
  driver.wait(0.5);
  ASSERT_EQ(page->readsUnderWay(), 1);
  std::weak_ptr<ScheduleView> gone = page;
  window->setRootViewController(nullptr);
  page.reset();
  driver.wait(0.5);
  EXPECT_TRUE(gone.expired()) << "the read under way keeps the page";
  held.open();
  ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(scaledWait(120)));
  EXPECT_TRUE(waitUntilQuiet());
}

TEST_F(ScheduleViewTest, TheRoutersParametersAreKeptAndNoDayIsReselectedBeforeATap) {
  show();
  const double chosen = page->month().selectedDate();
  page->reselectCurrentDay();  // nothing tapped yet
  EXPECT_EQ(page->month().selectedDate(), chosen);
  page->initData(platform::Value{{"module", "4"}, {"detail", "0"}});
  EXPECT_EQ(page->routerParameters(), (platform::Value{{"module", "4"}, {"detail", "0"}}));
  EXPECT_EQ(page->scheduleModuleAddress().module, "4");  // its module stays its creator's
}

// Under the window's drawer the page hangs the schedule's sync panel on the
// drawer's right, two thirds of the page wide; shown again, it keeps that
// panel rather than making another.
TEST_F(ScheduleViewTest, UnderTheWindowsDrawerThePageHangsItsSyncPanelOnTheRightTwoThirdsWide) {
  ASSERT_TRUE(platform::ClassRegistry::shared().has(services::classname::kScheduleRight));  // the wiring's
  page = std::make_shared<ScheduleView>();
  page->setModuleInfo(platform::Value{{"scope", "5"}, {"module", "4"}});
  // As in the client: the drawer is the window's root before the page
  // comes to its centre.
  auto drawer = std::make_shared<platform::DrawerController>();
  drawer->setCenterViewController(std::make_shared<platform::ViewController>());
  window->setRootViewController(drawer);
  drawer->setCenterViewController(platform::NavigationController::withRoot(page));
  driver.wait(0.5);
  auto right = drawer->rightDrawerViewController();
  ASSERT_TRUE(right);
  EXPECT_TRUE(std::dynamic_pointer_cast<ScheduleRight>(right));
  EXPECT_DOUBLE_EQ(drawer->maximumRightDrawerWidth(), 320.0 * 2 / 3);
  EXPECT_DOUBLE_EQ(right->view()->frame().width(), 320.0 * 2 / 3);
  page->showView();
  EXPECT_EQ(drawer->rightDrawerViewController(), right);
  window->setRootViewController(nullptr);
}

TEST_F(ScheduleViewTest, ADragUpFoldsToTheChosenWeekAndTheListFollows) {
  ASSERT_NO_FATAL_FAILURE(store("周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00", "", "0"));
  ASSERT_NO_FATAL_FAILURE(store("面试", "2026-03-04 14:00:00", "2026-03-04 15:00:00", "", "1"));
  show();
  const platform::Point from = page->calendarView()->convertPoint(platform::Point(160, 150), nullptr);
  driver.drag(from, platform::Point(from.x, from.y - 140), 0.3, 12);
  driver.wait(0.5);
  EXPECT_EQ(page->month().mode(), ScheduleMonth::Mode::Week);
  EXPECT_EQ(page->calendarView()->frame().height(), 32);
  EXPECT_EQ(page->theTable()->frame().minY(), 90 + 32);
  // The week of 2 March (row 0) stays on top.
  EXPECT_EQ(page->calendarView()->viewWithTag(ScheduleView::kRowTagBase)->frame().minY(), 0);
  // A week with a reminder row (120) and one without (40).
  auto table = page->theTable();
  EXPECT_EQ(table->numberOfSections(), 7);
  EXPECT_EQ(page->heightForRow(*table, platform::IndexPath(0, 2)), 120);
  EXPECT_EQ(page->heightForRow(*table, platform::IndexPath(0, 3)), 40);
  EXPECT_EQ(page->heightForRow(*table, platform::IndexPath(0, 0)), 40);
  render("schedule-week");
}

TEST_F(ScheduleViewTest, APullReloadsTheMonthAndKeepsWhatOnlyThePhoneHas) {
  // Saved only here (no server id), and one the server no longer lists.
  ASSERT_NO_FATAL_FAILURE(store("本地草稿", "2026-03-05 09:00:00", "2026-03-05 10:00:00"));
  ASSERT_NO_FATAL_FAILURE(store("已删除", "2026-03-06 09:00:00", "2026-03-06 10:00:00", "9999"));
  show();
  pull(90);  // the list some 45 points down: not enough
  driver.wait(0.5);
  EXPECT_TRUE(lists().empty());
  EXPECT_FALSE(page->isLoading());
  pull(150);
  EXPECT_TRUE(page->isLoading());
  render("schedule-loading");
  ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
  settle();
  const auto sent = lists();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].paramOr("fromdate"), "2026-03-01");
  EXPECT_EQ(sent[0].paramOr("enddate"), "2026-04-11");
  const auto titles = storedTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "本地草稿"), titles.end());
  EXPECT_EQ(std::find(titles.begin(), titles.end(), "已删除"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "部门例会"), titles.end());

  // A failed reply: everything stays and the header ends.
  server.onMethod("getjson", [](const RecordedRequest&) { return Reply::withStatus(500); });
  const auto before = storedTitles();
  pull(150);
  ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
  settle();
  EXPECT_EQ(storedTitles(), before);
}

TEST_F(ScheduleViewTest, AnHourlyLoadRacingAPullStillEndsTheHeader) {
  show();
  pull(150);
  ASSERT_TRUE(page->isLoading());
  // The hub's hourly refresh goes out while the page's is on its way.
  int hourly = 0;
  ScheduleLoadsService().loadScheduleData("2026-03-01", "2026-03-03", [&] { ++hourly; });
  ASSERT_TRUE(waitFor([&] { return hourly == 1 && !page->isLoading(); }));
  settle();
  EXPECT_EQ(lists().size(), 2u);
  EXPECT_FALSE(page->isLoading());
}

// A day's list reads in time order by the start each row shows, whatever
// order the store gives, and a tap on a row opens the entry it shows.
TEST_F(ScheduleViewTest, ADaysListShowsItsEntriesByTheirStartAndATapOpensTheOneShown) {
  struct Stored {
    const char* title;
    const char* start;
    const char* end;
  };
  // In the store's order (by the start's full date, then as stored).
  const std::vector<Stored> stored = {
      {"昨天起的新日程", "2026-03-02 10:30:00", "2026-03-03 10:30:00"},  // the form's new entry: a day long
      {"晚会", "2026-03-03 19:00:00", "2026-03-03 21:00:00"},
      {"全天培训", "2026-03-03 00:00:00", "2026-03-03 23:59:59"},
      {"部门例会", "2026-03-03 09:00:00", "2026-03-03 10:00:00"},
      {"早到", "2026-03-03 06:04:00", "2026-03-04 06:04:00"},
      {"同时开始甲", "2026-03-03 14:00:00", "2026-03-03 15:00:00"},
      {"同时开始乙", "2026-03-03 14:00:00", "2026-03-03 14:30:00"},
      {"夜班", "2026-03-03 23:00:00", "2026-03-04 07:00:00"},
  };
  for (size_t i = 0; i < stored.size(); ++i)
    ASSERT_NO_FATAL_FAILURE(
        store(stored[i].title, stored[i].start, stored[i].end, std::to_string(6001 + i)));
  show();
  auto table = page->theTable();
  const int tuesday = 2;
  const std::vector<std::pair<std::string, std::string>> want = {
      {"00:00", "全天培训"}, {"06:04", "早到"},       {"09:00", "部门例会"},      {"10:30", "昨天起的新日程"},
      {"14:00", "同时开始甲"}, {"14:00", "同时开始乙"}, {"19:00", "晚会"}, {"23:00", "夜班"},
  };
  ASSERT_EQ(page->numberOfRows(*table, tuesday), static_cast<int>(want.size()));
  std::vector<std::pair<std::string, std::string>> shown, opened;
  for (int r = 0; r < static_cast<int>(want.size()); ++r) {
    const platform::IndexPath path(r, tuesday);
    table->scrollToRow(path, platform::TableViewScrollPosition::Top, false);
    driver.wait(0.1);
    auto cell = table->cellForRow(path);
    ASSERT_TRUE(cell) << r;
    auto label = [&](int tag) {
      auto l = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(tag));
      return l ? l->text() : "<none>";
    };
    shown.emplace_back(label(10005), label(10006));
    RecordingScheduleForm::made().clear();
    tapRow(path);
    opened.emplace_back(RecordingScheduleForm::made().empty() ? ""
                                                               : RecordingScheduleForm::made().back()->entry.startdate.substr(11, 5),
                        RecordingScheduleForm::made().empty() ? "" : RecordingScheduleForm::made().back()->entry.title);
  }
  EXPECT_EQ(shown, want);
  EXPECT_EQ(opened, want);
  // The day before and after list the entries running into them in the
  // same order.
  std::vector<std::string> monday, wednesday;
  RecordingScheduleForm::made().clear();
  for (int r = 0; r < page->numberOfRows(*table, 1); ++r) tapRow(platform::IndexPath(r, 1));
  for (const auto& f : RecordingScheduleForm::made()) monday.push_back(f->entry.title);
  RecordingScheduleForm::made().clear();
  for (int r = 0; r < page->numberOfRows(*table, 3); ++r) tapRow(platform::IndexPath(r, 3));
  for (const auto& f : RecordingScheduleForm::made()) wednesday.push_back(f->entry.title);
  EXPECT_EQ(monday, std::vector<std::string>{"昨天起的新日程"});
  EXPECT_EQ(wednesday, (std::vector<std::string>{"早到", "夜班"}));
  table->scrollToRow(platform::IndexPath(0, tuesday), platform::TableViewScrollPosition::Top, false);
  driver.wait(0.1);
  render("schedule-day-in-time-order");
}

TEST_F(ScheduleViewTest, RowsAndAddScheduleOpenTheFormAndASecondOpenReplacesTheFirst) {
  // Never shown: the form still opens over the window.
  auto hidden = std::make_shared<ScheduleView>();
  hidden->setModuleInfo(platform::Value{{"scope", "5"}, {"module", "4"}});
  hidden->addSchedule();
  ASSERT_EQ(RecordingScheduleForm::made().size(), 1u);
  auto first = RecordingScheduleForm::made()[0];
  const double now = platform::Clock::now();
  EXPECT_EQ(first->entry.startdate, dates::format(now, ScheduleStore::kDateFormat));
  EXPECT_EQ(first->entry.enddate, dates::format(dates::add(now, dates::Unit::Day, 1), ScheduleStore::kDateFormat));
  EXPECT_EQ(first->entry.canedit, "1");
  EXPECT_EQ(first->entry.canfinish, "0");
  EXPECT_EQ(first->address.module, "4");
  EXPECT_EQ(first->view()->superview(), window);
  EXPECT_EQ(first->view()->frame(), platform::Rect(0, 20, 320, 548));

  ASSERT_NO_FATAL_FAILURE(store("周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00", "5001"));
  show();
  auto table = page->theTable();
  // Tuesday's row opens its entry; Wednesday's empty row opens nothing.
  tapRow(platform::IndexPath(0, 2));
  ASSERT_EQ(RecordingScheduleForm::made().size(), 2u);
  EXPECT_EQ(RecordingScheduleForm::made()[1]->entry.title, "周会");
  EXPECT_EQ(RecordingScheduleForm::made()[1]->page.lock().get(), static_cast<ScheduleFormHost*>(page.get()));
  tapRow(platform::IndexPath(0, 3));
  EXPECT_EQ(RecordingScheduleForm::made().size(), 2u);
  page->addSchedule();
  ASSERT_EQ(RecordingScheduleForm::made().size(), 3u);
  EXPECT_FALSE(RecordingScheduleForm::made()[1]->view()->superview());
  EXPECT_EQ(RecordingScheduleForm::made()[2]->view()->superview(), window);
}

}  // namespace
}  // namespace nimbra::test
