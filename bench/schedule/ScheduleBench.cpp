// The schedule at the size of a large organisation's calendar: 10,000
// entries of the user over the year around today (one in ten running over
// three days, one in seven all day, one in thirteen crossing midnight),
// logged in to the in-process demo server with the client's files on the
// real disk.
//
//   open    the schedule page made and shown on the 320 x 568 window, its
//           grid marked and its week's list laid out;
//   month   a switch to the next (or previous) month: the tap on a day of
//           it, the slide, the grid marked and the week's list laid out;
//   floor   the least work that tells what the page shows: the month's
//           rows read by one statement, both dates of each parsed once,
//           and each row put under the grid days it touches;
//   tap     a row of the week's list tapped (the entry's form made and
//           shown), with the pictures the first tap decoded on the main
//           thread;
//   mirror  at 10,000 and at 30,000 entries (a run's cost that grows
//           with them shows as it grows): the whole schedule mirrored to
//           the device calendar (the real iCalendar file), from the
//           request to the end, the worst main-thread item of it and a
//           second run with nothing changed; then 20 new entries mirrored
//           into the full calendar (3 rounds), the same with the calendar
//           file rewritten by another program just before (the client
//           must read it again), and a run with nothing new (3 rounds).
//           20 new go against their floor: the server's list as the
//           mirror asks for it (its rows stored), plus libical parsing the
//           calendar file once, adding 20 events, writing the text out and
//           the durable write of it (the least a mirror that adds 20 can
//           do). Nothing new goes against its own: the server's list read
//           and compared, entry by entry, with what is kept of it (the
//           same request through the client's request road, the reply
//           parsed, each row made an entry and compared with the stored
//           row of its server id in a hash map). Each in wall time and in
//           the process's CPU time (every thread: the store queue's and
//           the in-process demo server's too); their budgets are in CPU
//           time, which a busy machine's waits do not swell. The device's
//           side of a run with nothing new (reading the pairs and the
//           calendar, deciding, freeing what the run held) is timed on the
//           store queue's thread by the run itself, each round against
//           50 ms (the first comes right after the rounds that wrote, when
//           what the mirror keeps from run to run has just changed).
//
// Printed: per measure the median and min-max of its rounds (wall time)
// and the median of the main thread's CPU time, the page's ratio to its
// floor in both, then one line per budget, each with what its floor holds
// (open and month switch at most 50 ms, in wall and in CPU time; at each
// size the mirror at most 1 ms an entry with no main-thread item over 50 ms, 20 new
// at most 3x their floor, nothing new at most 3x its floor and its
// device's side at most 50 ms in each round) and a verdict line.
//
//   build/bench/schedule/bench_schedule          (NIMBRA_BENCH_ENTRIES and
//                                                 NIMBRA_BENCH_ROUNDS for the
//                                                 page's size and rounds,
//                                                 NIMBRA_BENCH_MIRROR=10000,30000
//                                                 for the mirror's sizes;
//                                                 --gtest_filter=*Page* or
//                                                 *Mirror* for one part)
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/support/ScheduleEntries.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "schedule/CalendarSync.h"
#include "schedule/ScheduleMonth.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"
#include "schedule/ScheduleView.h"
#include "server/DemoSchedule.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;
using platform::Value;

constexpr double kPageBudgetMs = 50;
// The first mirror writes every entry into the calendar: 10 s for 10,000,
// and as much again for each 10,000 more.
constexpr double kMirrorBudgetSPerEntry = 10.0 / 10000;

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The main thread's own CPU time: on a machine busy with other work, what
// the client spends without the time other processes took the core away.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Figures {
  std::vector<double> ms, cpu;
  double median() const { return medianOf(ms); }
  double cpuMedian() const { return medianOf(cpu); }
  double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
  double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  void print(const char* what, const char* cpuOf = "main thread's") const {
    std::printf("%-34s median %9.1f ms  (%.1f-%.1f, %zu rounds); %s CPU median %.1f ms\n", what, median(), min(),
                max(), ms.size(), cpuOf, cpuMedian());
  }
};

// Times `work` into `f`: wall and main-thread CPU.
template <typename Work>
void timed(Figures& f, Work&& work) {
  const double cpu = threadCpuMs();
  const auto t = std::chrono::steady_clock::now();
  work();
  f.ms.push_back(msSince(t));
  f.cpu.push_back(threadCpuMs() - cpu);
}

// The budget lines, printed after every part, each with what its floor
// holds (a ratio's), or why it has none (an absolute budget).
struct Line {
  std::string what;
  double value;
  double budget;
  const char* unit;
  std::string floor;
};
std::vector<Line> gLines;

double loadAverage() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

class Summary : public ::testing::Environment {
 public:
  void TearDown() override {
    if (gLines.empty()) return;
    std::printf("\n");
    bool all = true;
    for (const Line& l : gLines) {
      const bool meets = l.value <= l.budget;
      all = all && meets;
      std::printf("%-58s %9.1f %s  budget %6.0f %s  %s\n", l.what.c_str(), l.value, l.unit, l.budget, l.unit,
                  meets ? "meets" : "misses");
      std::printf("    floor: %s\n", l.floor.c_str());
    }
    std::printf("load average (1 min) at the end: %.2f on %ld cores\n", loadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("verdict: %s\n", all ? "every budget met" : "a budget missed");
  }
};
const auto* const gSummary = ::testing::AddGlobalTestEnvironment(new Summary);

std::string dateText(double t) { return dates::format(t, ScheduleStore::kDateFormat); }

ScheduleData entryOf(int i, int n, double now, const std::string& user) {
  return bench::scheduleEntryOf(i, n, now, user);
}

class ScheduleBench : public ScreenFixture {
 protected:
  void beforeLogin() override { dates::setTimeZone("Asia/Shanghai"); }
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    data().initDB();
    ASSERT_TRUE(data().createData());
    NetAccess::sharedNetAccess().reset();
    data().login().setResultServerCurrentId("1");
  }
  void TearDown() override { dates::setTimeZone(""); }

  // The page reads its month on the store's queue: shown is once the read
  // has landed and the page laid out.
  void entriesShown(ScheduleView& page) {
    EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return page.readsUnderWay() == 0; }, 120))
        << "the month's read never answered";
    platform::MainLoop::shared().drainMain();
    window->layoutIfNeeded();
  }

  std::shared_ptr<ScheduleView> showPage() {
    auto page = std::make_shared<ScheduleView>();
    page->setModuleInfo(Value{{"scope", "5"}, {"module", "4"}});
    window->setRootViewController(platform::NavigationController::withRoot(page));
    entriesShown(*page);
    return page;
  }
};

// The least work behind what the page shows of `month`: its grid's rows,
// each parsed once and put under the days it touches, the marks and the
// week's rows.
size_t floorOf(const ScheduleMonth& month, const std::string& user) {
  std::vector<double> days;
  for (int n = 0; n <= ScheduleMonth::kGridDays; ++n)
    days.push_back(dates::add(month.gridStart(), dates::Unit::Day, n));
  std::vector<std::vector<ScheduleData>> byDay(ScheduleMonth::kGridDays);
  const std::string from = dates::format(days.front(), ScheduleStore::kDateFormat);
  const std::string to = dates::format(days.back(), ScheduleStore::kDateFormat);
  Session::current().dbQueue()->inReader([&](platform::Db& db) {
    auto st = db.prepare("SELECT * FROM SCHEDULEDATA WHERE startdate < ? AND enddate >= ? AND isdeleted = '0'");
    if (!st || !st->bindText(1, to) || !st->bindText(2, from)) return;
    (void)st->each([&](platform::Statement& row) {
      ScheduleData e;
      e.ID = row.string("id");
      e.MID = row.string("mid");
      e.EID = row.string("eid");
      e.title = row.string("title");
      e.startdate = row.string("startdate");
      e.enddate = row.string("enddate");
      e.touser = row.string("touser");
      e.alarmway = row.string("alarmway");
      e.alarmstart = row.string("alarmstart");
      e.alarmend = row.string("alarmend");
      e.notes = row.string("notes");
      if (!e.isFor(user)) return;
      const auto s = ScheduleStore::parseDate(e.startdate);
      const auto en = ScheduleStore::parseDate(e.enddate);
      if (!s || !en) return;
      auto first = std::upper_bound(days.begin(), days.end(), *s) - days.begin() - 1;
      auto last = std::upper_bound(days.begin(), days.end(), *en) - days.begin() - 1;
      for (auto d = std::max<long>(first, 0); d <= std::min<long>(last, ScheduleMonth::kGridDays - 1); ++d)
        byDay[static_cast<size_t>(d)].push_back(e);
    });
  });
  size_t shown = 0;
  for (int n = 0; n < ScheduleMonth::kGridDays; ++n) shown += !byDay[static_cast<size_t>(n)].empty();
  for (int s = 0; s < 7; ++s)
    for (int n = 0; n < ScheduleMonth::kGridDays; ++n)
      if (month.gridDay(n) == month.weekDay(s)) shown += byDay[static_cast<size_t>(n)].size();
  return shown;
}

TEST_F(ScheduleBench, Page) {
  const int n = envInt("NIMBRA_BENCH_ENTRIES", 10000);
  const int rounds = envInt("NIMBRA_BENCH_ROUNDS", 5);
  const double now = platform::Clock::now();
  std::vector<ScheduleData> entries;
  for (int i = 0; i < n; ++i) entries.push_back(entryOf(i, n, now, "1"));
  ASSERT_TRUE(ScheduleStore().updateScheduleData(entries));
  std::printf("schedule page at %d entries (today %s)\n", n, dateText(now).c_str());

  Figures open, month, floor, tap;
  long long tapDecodes = -1;
  for (int r = 0; r < rounds; ++r) {
    std::shared_ptr<ScheduleView> page;
    timed(open, [&] { page = showPage(); });
    timed(floor, [&] { (void)floorOf(page->month(), "1"); });

    for (int step : {1, -1}) {
      const double target = step > 0 ? page->month().nextPeriod() : page->month().previousPeriod();
      timed(month, [&] {
        page->switchCalendar(dates::add(target, dates::Unit::Day, 14));
        driver.wait(ScheduleView::kSlideSeconds + 0.1);
        entriesShown(*page);
      });
      ScheduleMonth next(dates::add(target, dates::Unit::Day, 14));
      timed(floor, [&] { (void)floorOf(next, "1"); });
    }

    // A row of the chosen day, once its pictures had the time to decode
    // aside (a user reads the month before tapping).
    ASSERT_TRUE(platform::waitGlobalIdle());
    int section = 0;
    for (int s = 0; s < 7; ++s)
      if (dates::isSameDay(page->month().weekDay(s), page->month().selectedDate())) section = s;
    const long long decodes = platform::Image::decodesOnMainThread();
    timed(tap, [&] {
      page->didSelectRow(*page->theTable(), platform::IndexPath(0, section));
      // The form opens once the tap's read of the rows has answered.
      EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return page->newScheduleVC() != nullptr; }, 120))
          << "the row's form";
      platform::MainLoop::shared().drainMain();
      window->layoutIfNeeded();
    });
    if (tapDecodes < 0) tapDecodes = platform::Image::decodesOnMainThread() - decodes;
    driver.wait(0.5);
  }
  open.print("open (page shown)");
  month.print("month switch");
  floor.print("floor (a month's least work)");
  tap.print("tap on a row (form shown)");
  std::printf("pictures decoded on the main thread by the first tap: %lld\n", tapDecodes);
  std::printf("page against its floor (medians): open %.1fx, month %.1fx; in CPU time open %.1fx, month %.1fx\n",
              open.median() / floor.median(), month.median() / floor.median(), open.cpuMedian() / floor.cpuMedian(),
              month.cpuMedian() / floor.cpuMedian());
  const std::string size = std::to_string(n) + " entries";
  char least[48];
  std::snprintf(least, sizeof least, "%.1f ms", floor.median());
  const std::string pageFloor =
      std::string("none, a budget of its own (the month's least work, printed above: ") + least + ")";
  gLines.push_back({"page open at " + size, open.median(), kPageBudgetMs, "ms", pageFloor});
  gLines.push_back({"page open at " + size + " (CPU)", open.cpuMedian(), kPageBudgetMs, "ms", pageFloor});
  gLines.push_back({"month switch at " + size, month.median(), kPageBudgetMs, "ms", pageFloor});
  gLines.push_back({"month switch at " + size + " (CPU)", month.cpuMedian(), kPageBudgetMs, "ms", pageFloor});
}

// The least work of storing `entries` as new rows: one transaction, one
// prepared insert, each row's values bound as they are.
void floorInsert(const std::vector<ScheduleData>& entries) {
  auto queue = Session::current().dbQueue();
  auto done = queue->inTransaction([&](platform::Db& db) {
    auto st = db.prepare(
        "INSERT INTO SCHEDULEDATA(mid,eid,title,startdate,enddate,touser,scheduletype,urgentlevel,alarmway,"
        "alarmstart,alarmend,notes,canedit,canfinish,isdeleted) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!st) return false;
    for (const ScheduleData& e : entries) {
      int i = 0;
      for (const std::string* text : {&e.MID, &e.EID, &e.title, &e.startdate, &e.enddate, &e.touser,
                                      &e.scheduletype, &e.urgentlevel, &e.alarmway, &e.alarmstart, &e.alarmend,
                                      &e.notes, &e.canedit, &e.canfinish})
        if (!st->bindTextNoCopy(++i, *text)) return false;
      if (!st->bindInt64(15, e.isdeleted) || !st->run()) return false;
    }
    return true;
  });
  EXPECT_TRUE(done);
}

// The rows whose title starts with `prefix` (the ones a round added).
void removeTitled(const std::string& prefix) {
  Session::current().dbQueue()->inDatabase([&](platform::Db& db) {
    EXPECT_TRUE(db.execute("DELETE FROM SCHEDULEDATA WHERE title LIKE ?", {prefix + "%"}));
  });
}

// The process's CPU time: the store's work on any of its threads.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The CPU time of the schedule store's queue thread, where a mirror reads
// both sides, decides and writes the device's side (asked on the thread
// itself, between the jobs queued before and after).
double storeQueueCpuMs() {
  double ms = 0;
  ScheduleServer::storeQueue()->sync([&] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    ms = static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  });
  return ms;
}

// Every row gone, as the logout leaves the schedule.
void emptySchedule(const ScheduleStore& store) { ASSERT_TRUE(store.deleteAllScheduleData()); }

template <typename Work>
void timedProcess(Figures& f, Work&& work) {
  const double cpu = processCpuMs();
  const auto t = std::chrono::steady_clock::now();
  work();
  f.ms.push_back(msSince(t));
  f.cpu.push_back(processCpuMs() - cpu);
}

// Storing the schedule: a list of N entries written in one call into an
// empty table, and 20 new entries written into a table of N (the writes a
// list load and a mirror make), each against a prepared insert of the same
// rows. The page's query has read the table before (its copy is kept), as
// when the list comes while the page is open; the writer is flushed after
// each write, so what it leaves for later is counted too.
TEST_F(ScheduleBench, Store) {
  const int n = envInt("NIMBRA_BENCH_ENTRIES", 10000);
  const int rounds = envInt("NIMBRA_BENCH_ROUNDS", 5);
  const double now = platform::Clock::now();
  std::vector<ScheduleData> entries;
  for (int i = 0; i < n; ++i) entries.push_back(entryOf(i, n, now, "1"));
  ScheduleStore store(Session::current().dbQueue());
  ASSERT_TRUE(store.updateScheduleData({entries.front()}));  // the table's id indexes made
  ScheduleQuery all;
  all.includeDeleted = true;

  Figures bulk, bulkCold, bulkFloor, few, fewFloor;
  for (int r = 0; r < rounds; ++r) {
    // Nothing read yet (the hourly list stored before the page was ever
    // opened): the write reads the rows back for the page.
    ASSERT_NO_FATAL_FAILURE(emptySchedule(store));
    ASSERT_TRUE(platform::BackgroundWriter::shared().flush());
    timedProcess(bulkCold, [&] {
      ASSERT_TRUE(store.updateScheduleData(entries));
      ASSERT_TRUE(platform::BackgroundWriter::shared().flush());
    });
    ASSERT_EQ(store.getSchedules(all).size(), entries.size());
    // The page's read before the list comes: an empty schedule, kept.
    ASSERT_NO_FATAL_FAILURE(emptySchedule(store));
    ASSERT_TRUE(platform::BackgroundWriter::shared().flush());
    ASSERT_TRUE(store.getSchedules(all).empty());
    timedProcess(bulk, [&] {
      ASSERT_TRUE(store.updateScheduleData(entries));
      ASSERT_TRUE(platform::BackgroundWriter::shared().flush());
    });
    ASSERT_EQ(store.getSchedules(all).size(), entries.size());
    ASSERT_NO_FATAL_FAILURE(emptySchedule(store));
    timedProcess(bulkFloor, [&] { floorInsert(entries); });
    ASSERT_NO_FATAL_FAILURE(emptySchedule(store));
  }
  // A table of N, read by the page; 20 new entries a round.
  ASSERT_TRUE(store.updateScheduleData(entries));
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush());
  for (int r = 0; r < rounds * 4; ++r) {
    std::vector<ScheduleData> added;
    for (int i = 0; i < 20; ++i) {
      ScheduleData e = entryOf((r * 20 + i) * 37 % n, n, now, "1");
      e.title = "新增 " + std::to_string(r) + "-" + std::to_string(i);
      e.EID = "new-" + std::to_string(r) + "-" + std::to_string(i);
      added.push_back(e);
    }
    ASSERT_EQ(store.getSchedules(all).size(), entries.size());
    timedProcess(few, [&] {
      ASSERT_TRUE(store.updateScheduleData(added));
      ASSERT_TRUE(platform::BackgroundWriter::shared().flush());
    });
    ASSERT_EQ(store.getSchedules(all).size(), entries.size() + added.size());
    ASSERT_TRUE(store.deleteScheduleData(added, ScheduleStore::Events::Keep));
    ASSERT_TRUE(platform::BackgroundWriter::shared().flush());
    timedProcess(fewFloor, [&] { floorInsert(added); });
    removeTitled("新增 ");
  }
  std::printf("schedule store at %d entries\n", n);
  bulk.print("write of all entries in one call", "process");
  bulkCold.print("  the same with nothing read yet", "process");
  bulkFloor.print("  floor: prepared insert", "process");
  few.print("20 new entries into the table", "process");
  fewFloor.print("  floor: prepared insert", "process");
  std::printf("ratios (medians, wall / process CPU): all %.1fx / %.1fx (nothing read yet %.1fx / %.1fx), "
              "20 new %.1fx / %.1fx\n",
              bulk.median() / bulkFloor.median(), bulk.cpuMedian() / bulkFloor.cpuMedian(),
              bulkCold.median() / bulkFloor.median(), bulkCold.cpuMedian() / bulkFloor.cpuMedian(),
              few.median() / fewFloor.median(), few.cpuMedian() / fewFloor.cpuMedian());
  const std::string size = std::to_string(n);
  const std::string insertFloor = "the same rows by one prepared insert in one transaction";
  gLines.push_back(
      {"write of " + size + " vs its floor (CPU)", bulk.cpuMedian() / bulkFloor.cpuMedian(), 3, "x", insertFloor});
  gLines.push_back({"write of " + size + ", nothing read yet (CPU)", bulkCold.cpuMedian() / bulkFloor.cpuMedian(), 3,
                    "x", insertFloor});
  gLines.push_back(
      {"20 new into " + size + " vs its floor (CPU)", few.cpuMedian() / fewFloor.cpuMedian(), 3, "x", insertFloor});
}

// The sizes the mirror runs at: NIMBRA_BENCH_MIRROR ("10000,30000"), else
// 10,000 and 30,000 (where the cost of a run that grows with the entries
// shows as it grows).
std::vector<int> mirrorSizes() {
  std::vector<int> sizes;
  if (const char* text = std::getenv("NIMBRA_BENCH_MIRROR"))
    for (const char* at = text; *at;) {
      char* end = nullptr;
      const long n = std::strtol(at, &end, 10);
      if (end == at) break;
      if (n > 0) sizes.push_back(static_cast<int>(n));
      at = *end ? end + 1 : end;
    }
  if (sizes.empty()) sizes = {10000, 30000};
  return sizes;
}

class MirrorBench : public ScheduleBench, public ::testing::WithParamInterface<int> {};

TEST_P(MirrorBench, Mirror) {
  const int n = GetParam();
  const double now = platform::Clock::now();
  for (int i = 0; i < n; ++i) {
    const ScheduleData e = entryOf(i, n, now, "1");
    server::addScheduleEntry(server.demo(), Value{{"title", e.title},
                                                  {"notes", e.notes},
                                                  {"startdate", e.startdate},
                                                  {"enddate", e.enddate},
                                                  {"touser", e.touser},
                                                  {"urgentlevel", e.urgentlevel},
                                                  {"scheduletype", e.scheduletype},
                                                  {"alarmway", e.alarmway},
                                                  {"alarmstart", e.alarmstart},
                                                  {"alarmend", e.alarmend}});
  }
  services::Registry::set<platform::EventStore>(std::make_shared<platform::CalendarStore>());
  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
  std::vector<platform::stallprobe::Stall> stalls;
  platform::stallprobe::setSink([&](const platform::stallprobe::Stall& s) { stalls.push_back(s); });
  platform::stallprobe::setBoundMs(16);

  double lastCpuMs = 0;  // the process's CPU time of the last run (every thread, the demo server's too)
  double lastQueueMs = 0;  // the store queue's CPU time of the last run (the list's storing with it)
  auto run = [&](const char* what) {
    stalls.clear();
    int calls = 0;
    platform::Result<void> outcome = platform::Error(platform::Error::Code::Cancelled, "not ended");
    const double queue = storeQueueCpuMs();
    const auto t = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    CalendarSync().syncScheduleToMobile([&](platform::Result<void> r) {
      ++calls;
      outcome = r;
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }, 7200));
    const double s = msSince(t) / 1000;
    lastCpuMs = processCpuMs() - cpu;
    lastQueueMs = storeQueueCpuMs() - queue;
    EXPECT_TRUE(outcome) << outcome.error().describe();
    double worst = 0;
    std::string where;
    for (const auto& st : stalls)
      if (st.ms > worst) {
        worst = st.ms;
        where = st.label;
      }
    std::printf("%-34s %9.2f s, process CPU %.2f s, the store queue's %.1f ms; worst main-thread item %.1f ms %s\n",
                what, s, lastCpuMs / 1000, lastQueueMs, worst, where.c_str());
    return std::make_pair(s, worst);
  };
  std::printf("mirror of %d entries to the device calendar\n", n);
  const auto first = run("first mirror");
  const auto again = run("again, nothing changed");

  // The server's list alone, as the mirror asks for it: every mirror's
  // part that is not the calendar's.
  const auto address = ScheduleServer::scheduleModule();
  ASSERT_TRUE(address);
  std::vector<double> listQueue;  // the store queue's CPU of each list alone (it stores the rows listed)
  auto listOnly = [&] {
    const double at = platform::Clock::now();
    const std::string from = dates::format(at - CalendarSync::kWindow, ScheduleStore::kDayFormat);
    const std::string to = dates::format(at + CalendarSync::kWindow, ScheduleStore::kDayFormat);
    bool ended = false;
    const double queue = storeQueueCpuMs();
    const auto t = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    ScheduleServer().fetchScheduleList(*address, from, to,
                                       [&](platform::Result<std::vector<ScheduleData>> listed) {
                                         EXPECT_TRUE(listed);
                                         ended = true;
                                       });
    EXPECT_TRUE(waitFor([&] { return ended; }, 600));
    const auto figures = std::make_pair(msSince(t), processCpuMs() - cpu);
    listQueue.push_back(storeQueueCpuMs() - queue);
    return figures;
  };
  // The least a mirror adding 20 events does to the calendar: libical
  // parses the file once, 20 events are added, the text written out and
  // durably replaced (beside it, so the client's file stays as it is).
  const std::string calendarFile = platform::CalendarStore::pathOf(platform::CalendarStore::kDefaultCalendar);
  auto calendarFloor = [&](int round) {
    const auto t = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    const auto bytes = platform::fs::readFile(calendarFile);
    EXPECT_TRUE(bytes);
    icalcomponent* root = icalparser_parse_string(bytes ? bytes->c_str() : "");
    EXPECT_TRUE(root);
    const double at = platform::Clock::now();
    for (int i = 0; root && i < 20; ++i) {
      icalcomponent* e = icalcomponent_vanew(
          ICAL_VEVENT_COMPONENT,
          icalproperty_new_uid(("floor-" + std::to_string(round) + "-" + std::to_string(i)).c_str()),
          icalproperty_new_summary("floor"), icalproperty_new_dtstart(icaltime_from_timet_with_zone(
                                                 static_cast<time_t>(at) + i * 3600, 0, icaltimezone_get_utc_timezone())),
          icalproperty_new_dtend(icaltime_from_timet_with_zone(static_cast<time_t>(at) + i * 3600 + 1800, 0,
                                                               icaltimezone_get_utc_timezone())),
          nullptr);
      icalcomponent_add_component(root, e);
    }
    char* text = root ? icalcomponent_as_ical_string_r(root) : nullptr;
    EXPECT_TRUE(platform::fs::writeFileAtomic(calendarFile + ".floor", text ? std::string(text) : std::string()));
    if (text) icalmemory_free_buffer(text);
    if (root) icalcomponent_free(root);
    return std::make_pair(msSince(t), processCpuMs() - cpu);
  };
  auto addEntries = [&](int round) {
    for (int i = 0; i < 20; ++i) {
      const ScheduleData e = entryOf(n / 2 + round * 20 + i, n, now, "1");
      server::addScheduleEntry(server.demo(), Value{{"title", "new " + std::to_string(round) + "-" + std::to_string(i)},
                                                    {"notes", e.notes},
                                                    {"startdate", e.startdate},
                                                    {"enddate", e.enddate},
                                                    {"touser", e.touser},
                                                    {"urgentlevel", e.urgentlevel},
                                                    {"scheduletype", e.scheduletype},
                                                    {"alarmway", e.alarmway},
                                                    {"alarmstart", e.alarmstart},
                                                    {"alarmend", e.alarmend}});
    }
  };
  // The floor of a run with nothing new: the server's list read and
  // compared entry by entry with what is kept of it. The same list request
  // through the client's request road (the reply parsed as it parses it),
  // then, on a worker, each listed row made an entry and compared with the
  // stored row of its server id, held in a hash map made before (off the
  // clock): the least a mirror that finds nothing new can do.
  std::unordered_map<std::string, ScheduleData> kept;
  auto keep = [&] {
    kept.clear();
    ScheduleQuery mine;
    mine.user = "1";
    mine.includeDeleted = true;
    for (ScheduleData& row : ScheduleStore().getSchedules(mine))
      if (!row.EID.empty()) kept.try_emplace(row.EID, std::move(row));
  };
  auto readAndCompare = [&] {
    const double at = platform::Clock::now();
    const std::string from = dates::format(at - CalendarSync::kWindow, ScheduleStore::kDayFormat);
    const std::string to = dates::format(at + CalendarSync::kWindow, ScheduleStore::kDayFormat);
    bool ended = false;
    size_t listed = 0, differ = 0;
    const auto t = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    ServerCall::shared().send(ScheduleServer::listRequest(*address, from, to), [&](ServerReply&& reply) {
      EXPECT_TRUE(reply.ok());
      if (!reply.ok()) {
        ended = true;
        return;
      }
      platform::postTaskAndReply(
          nullptr,
          [&kept, json = std::move(reply.result).value()] {
            std::pair<size_t, size_t> counts{0, 0};
            if (!json.contains("data")) return counts;
            for (const Value& row : json["data"]) {
              ScheduleData entry = ScheduleServer::entryFromListRow(row);
              ++counts.first;
              auto it = kept.find(entry.EID);
              if (it == kept.end()) {
                ++counts.second;
                continue;
              }
              entry.ID = it->second.ID;
              entry.MID = it->second.MID;
              counts.second += !(entry == it->second);
            }
            return counts;
          },
          [&](std::pair<size_t, size_t> counts) {
            listed = counts.first;
            differ = counts.second;
            ended = true;
          });
    });
    EXPECT_TRUE(waitFor([&] { return ended; }, 600));
    const auto figures = std::make_pair(msSince(t), processCpuMs() - cpu);
    EXPECT_GE(listed, static_cast<size_t>(n));
    EXPECT_EQ(differ, 0u) << "the floor found entries new to the store";
    return figures;
  };

  // Wall and process CPU (ms) of each round.
  std::vector<double> fewMs, fewColdMs, noneMs, listMs, floorMs, fewWorst;
  std::vector<double> fewCpu, fewColdCpu, noneCpu, listCpu, floorCpu, noneQueue, noneDevice;
  int round = 0;
  for (int r = 0; r < 3; ++r, ++round) {
    const auto list = listOnly();
    const auto calendar = calendarFloor(round);
    listMs.push_back(list.first);
    listCpu.push_back(list.second);
    floorMs.push_back(list.first + calendar.first);
    floorCpu.push_back(list.second + calendar.second);
    addEntries(round);
    const auto few = run("20 new entries");
    fewMs.push_back(few.first * 1000);
    fewCpu.push_back(lastCpuMs);
    fewWorst.push_back(few.second);
  }
  for (int r = 0; r < 3; ++r, ++round) {
    addEntries(round);
    // Another program's write of the same text: a new file the client
    // has not read.
    const auto bytes = platform::fs::readFile(calendarFile);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(platform::fs::writeFileAtomic(calendarFile, *bytes));
    fewColdMs.push_back(run("20 new, the file rewritten by another").first * 1000);
    fewColdCpu.push_back(lastCpuMs);
  }
  std::vector<double> readMs, readCpu;
  for (int r = 0; r < 3; ++r) {
    noneMs.push_back(run("nothing new").first * 1000);
    noneCpu.push_back(lastCpuMs);
    noneQueue.push_back(lastQueueMs);
    noneDevice.push_back(CalendarSync::lastDeviceSideCpuMs());
    keep();
    const auto read = readAndCompare();
    readMs.push_back(read.first);
    readCpu.push_back(read.second);
  }
  const double list = medianOf(listMs), floor = medianOf(floorMs);
  const double listC = medianOf(listCpu), floorC = medianOf(floorCpu);
  std::printf("floor of 20 new: the list %.1f ms + the calendar parsed once, 20 added, written out and durably "
              "replaced %.1f ms = %.1f ms wall; process CPU %.1f + %.1f = %.1f ms (medians of 3)\n",
              list, floor - list, floor, listC, floorC - listC, floorC);
  std::printf("20 new: median %.1f ms wall (%.2fx the floor), %.1f ms CPU (%.2fx), worst main-thread item %.1f ms\n",
              medianOf(fewMs), medianOf(fewMs) / floor, medianOf(fewCpu), medianOf(fewCpu) / floorC,
              *std::max_element(fewWorst.begin(), fewWorst.end()));
  std::printf("20 new, the file rewritten by another first: median %.1f ms wall (%.2fx), %.1f ms CPU (%.2fx)\n",
              medianOf(fewColdMs), medianOf(fewColdMs) / floor, medianOf(fewColdCpu), medianOf(fewColdCpu) / floorC);
  std::printf("nothing new: median %.1f ms wall, %.1f ms past the list; %.1f ms CPU, %.1f ms past the list's\n",
              medianOf(noneMs), medianOf(noneMs) - list, medianOf(noneCpu), medianOf(noneCpu) - listC);
  const double listQ = medianOf(listQueue);
  std::printf("nothing new, the store queue's CPU: median %.1f ms (min-max %.1f-%.1f), the list's alone %.1f ms: "
              "the device's side %.1f ms\n",
              medianOf(noneQueue), *std::min_element(noneQueue.begin(), noneQueue.end()),
              *std::max_element(noneQueue.begin(), noneQueue.end()), listQ, medianOf(noneQueue) - listQ);
  std::printf("nothing new, the device's side timed on the queue itself: %.1f ms right after the rounds that "
              "wrote, then %.1f and %.1f ms\n",
              noneDevice.at(0), noneDevice.at(1), noneDevice.at(2));
  const double read = medianOf(readMs), readC = medianOf(readCpu);
  std::printf("floor of nothing new: the list read and compared entry by entry %.1f ms wall, %.1f ms process CPU "
              "(medians of 3); the whole run %.2fx in wall time, %.2fx in CPU\n",
              read, readC, medianOf(noneMs) / read, medianOf(noneCpu) / readC);
  platform::stallprobe::setBoundMs(0);
  platform::stallprobe::setSink(nullptr);
  (void)platform::fs::remove(calendarFile + ".floor");
  const auto events = platform::CalendarStore().seriesIn(platform::CalendarStore::kDefaultCalendar);
  ASSERT_TRUE(events);
  // The demo's own entries of the user come too.
  EXPECT_GE(events->size(), static_cast<size_t>(n + round * 20));
  services::Registry::set<platform::EventStore>(nullptr);
  const std::string at = " at " + std::to_string(n);
  gLines.push_back({"first mirror" + at, first.first, kMirrorBudgetSPerEntry * n, "s",
                    "none, a budget of its own (1 ms an entry: it writes every one)"});
  gLines.push_back({"mirror's worst main-thread item" + at, first.second, 50, "ms", "none, a budget of its own"});
  const std::string fewFloor =
      "the server's list as the mirror asks for it (request, reply parsed, its rows stored) plus libical parsing "
      "the calendar file once, adding 20 events, writing the text out and durably replacing the file";
  gLines.push_back({"20 new vs its floor (CPU)" + at, medianOf(fewCpu) / floorC, 3, "x", fewFloor});
  gLines.push_back({"20 new, file rewritten, vs its floor (CPU)" + at, medianOf(fewColdCpu) / floorC, 3, "x", fewFloor});
  const std::string noneFloor =
      "the server's list read and compared: the same request through the client's request road, its reply "
      "parsed, each row made an entry and compared with the stored row of its server id (a hash map)";
  // In CPU time, as the other ratios: the run's hops between the main
  // thread and the store queue wait for the core on a busy machine, and the
  // wall time's ratio (printed above) swings with them.
  gLines.push_back({"nothing new, the whole run vs its floor (CPU)" + at, medianOf(noneCpu) / readC, 3, "x", noneFloor});
  // The budget of a mirror with nothing new is on its own side, timed on
  // the store queue's thread. "Past the list" (a whole run less a separate
  // run of the list alone, printed above) is no measure of it: the list's
  // own storing swings by more than the budget from one run to the next,
  // and the process's CPU holds the in-process demo server's work; with
  // other work on the machine it has read from -127 to +207 ms. Each round
  // is held to it, the one right after the writes included.
  gLines.push_back({"nothing new, the device's side, worst round (queue CPU)" + at,
                    *std::max_element(noneDevice.begin(), noneDevice.end()), 50, "ms",
                    "none, a budget of its own (the run times its own side on the store queue's thread)"});
  (void)again;
}

INSTANTIATE_TEST_SUITE_P(Sizes, MirrorBench, ::testing::ValuesIn(mirrorSizes()),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace nimbra::test
