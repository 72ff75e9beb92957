// The schedule page's model without views, in a fixed zone: the grid of 42
// days, each day's look and mark, the days an entry touches, the sideways
// and vertical drags' decisions, the pull that reloads, and the week list's
// headers, row heights and reminder texts.
#include <gtest/gtest.h>

#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "schedule/ScheduleMonth.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;
using platform::Color;
using Circle = ScheduleMonth::Circle;

double day(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return dates::makeDate(y, m, d, h, mi, s); }
std::string text(double t) { return dates::format(t, "yyyy-MM-dd"); }
std::string tr(const char* key) { return platform::localizedString(key); }

const Color kBlue = Color::rgb255(1, 122, 253);
const Color kDark = Color::rgb255(107, 108, 108);
const Color kGrey = Color::rgb255(208, 208, 208);

ScheduleData entry(const std::string& start, const std::string& end, const std::string& title = "e") {
  ScheduleData e;
  e.title = title;
  e.startdate = start;
  e.enddate = end;
  return e;
}

class ScheduleMonthTest : public ::testing::Test {
 protected:
  void SetUp() override { dates::setTimeZone("Asia/Shanghai"); }
  void TearDown() override { dates::setTimeZone(""); }
};

TEST_F(ScheduleMonthTest, TheGridIsSixWeeksFromTheSundayOnOrBeforeTheFirst) {
  struct Case {
    const char* name;
    double selected;
    const char* first;     // grid day 0
    const char* last;      // grid day 41
    int greyBefore;        // grey days before the 1st
    int greyAfter;         // grey days after the month's last
  };
  const Case cases[] = {
      // February 2026 starts on a Sunday: no grey week before, two of March after.
      {"February 2026", day(2026, 2, 14), "2026-02-01", "2026-03-14", 0, 14},
      // August 2026 starts on a Saturday: six grey days of July first.
      {"August 2026", day(2026, 8, 20), "2026-07-26", "2026-09-05", 6, 5},
      {"December 2026 into January", day(2026, 12, 31, 23, 30), "2026-11-29", "2027-01-09", 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleMonth month(c.selected);
    EXPECT_EQ(text(month.gridDay(0)), c.first);
    EXPECT_EQ(text(month.gridEnd()), c.last);
    EXPECT_EQ(month.gridDay(0), dates::startOfDay(month.gridDay(0)));
    int before = 0, after = 0;
    for (int n = 0; n < ScheduleMonth::kGridDays; ++n) {
      const auto look = month.dayLook(n, day(2020, 1, 1), {});
      if (look.numberColour == kGrey) (n < 7 ? before : after)++;
    }
    EXPECT_EQ(before, c.greyBefore);
    EXPECT_EQ(after, c.greyAfter);
  }
}

TEST_F(ScheduleMonthTest, TodayTheChosenDayAndMarksLookAsTheyShould) {
  // March 2026 is chosen (the 18th); today is 1 April, a grey cell.
  ScheduleMonth month(day(2026, 3, 18));
  const std::vector<ScheduleData> entries = {entry("2026-03-18 09:00:00", "2026-03-18 10:00:00"),
                                             entry("2026-04-01 09:00:00", "2026-04-01 10:00:00")};
  auto at = [&](const char* date) {
    for (int n = 0; n < ScheduleMonth::kGridDays; ++n)
      if (text(month.gridDay(n)) == date) return n;
    ADD_FAILURE() << date << " is not in the grid";
    return 0;
  };
  const double today = day(2026, 4, 1, 10, 30);
  struct Case {
    const char* date;
    ScheduleMonth::DayLook look;
  };
  const Case cases[] = {
      {"2026-03-18", {"18", Color::white(), Circle::Filled, true, Color::white()}},
      {"2026-04-01", {"1", kDark, Circle::Ring, true, kBlue}},
      {"2026-03-19", {"19", kDark, Circle::None, false, Color::clear()}},
      {"2026-04-02", {"2", kGrey, Circle::None, false, Color::clear()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(month.dayLook(at(c.date), today, entries), c.look);
  }
  // The chosen day being today: filled, not ringed.
  ScheduleMonth onToday(today);
  const auto look = onToday.dayLook(3, today, {});  // 1 April 2026 is a Wednesday
  EXPECT_EQ(text(onToday.gridDay(3)), "2026-04-01");
  EXPECT_EQ(look.circle, Circle::Filled);
  EXPECT_EQ(look.numberColour, Color::white());
}

TEST_F(ScheduleMonthTest, AnEntryTouchesEveryDayFromItsStartToItsEnd) {
  struct Case {
    const char* name;
    ScheduleData e;
    std::vector<std::string> days;  // of 29 Sep to 3 Oct 2026
  };
  const std::vector<Case> cases = {
      {"overnight", entry("2026-09-30 22:00:00", "2026-10-01 08:00:00"), {"2026-09-30", "2026-10-01"}},
      {"ending at midnight", entry("2026-09-30 10:00:00", "2026-10-01 00:00:00"), {"2026-09-30", "2026-10-01"}},
      {"three days", entry("2026-09-29 12:00:00", "2026-10-01 12:00:00"), {"2026-09-29", "2026-09-30", "2026-10-01"}},
      {"within a day", entry("2026-10-02 09:00:00", "2026-10-02 09:30:00"), {"2026-10-02"}},
      {"unreadable start", entry("2026/10/02 09:00", "2026-10-02 09:30:00"), {}},
      {"no end", entry("2026-10-02 09:00:00", ""), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> touched;
    for (double d = day(2026, 9, 29); d <= day(2026, 10, 3); d = dates::add(d, dates::Unit::Day, 1))
      if (!ScheduleMonth::entriesOfDay(d, {c.e}).empty()) touched.push_back(text(d));
    EXPECT_EQ(touched, c.days);
  }
}

// The page files its entries under the grid's days once per read; a day
// outside the grid is worked out when asked for. Either way an entry is
// under every day it runs through, and each day keeps the entries' order.
TEST_F(ScheduleMonthTest, TheGridsDayIndexFilesEachEntryUnderEveryDayItTouches) {
  // October 2026: the grid runs from Sunday 27 September to Saturday 7 November.
  const ScheduleMonth month(day(2026, 10, 14));
  ASSERT_EQ(text(month.gridStart()), "2026-09-27");
  ASSERT_EQ(text(month.gridEnd()), "2026-11-07");
  struct Case {
    const char* name;
    ScheduleData e;
    std::vector<std::pair<std::string, std::string>> runs;  // first and last day touched
  };
  const std::vector<Case> cases = {
      {"spanning three months", entry("2026-09-20 10:00:00", "2026-11-20 10:00:00"), {{"2026-09-20", "2026-11-20"}}},
      {"all day", entry("2026-10-15 00:00:00", "2026-10-15 23:59:59"), {{"2026-10-15", "2026-10-15"}}},
      {"crossing midnight into the next month", entry("2026-10-31 22:00:00", "2026-11-01 02:00:00"),
       {{"2026-10-31", "2026-11-01"}}},
      {"ending at midnight", entry("2026-10-05 10:00:00", "2026-10-06 00:00:00"), {{"2026-10-05", "2026-10-06"}}},
      {"starting at midnight", entry("2026-10-07 00:00:00", "2026-10-07 01:00:00"), {{"2026-10-07", "2026-10-07"}}},
      {"from before the grid into its first day", entry("2026-09-26 20:00:00", "2026-09-27 01:00:00"),
       {{"2026-09-26", "2026-09-27"}}},
      {"from its last day out of the grid", entry("2026-11-07 23:00:00", "2026-11-08 01:00:00"),
       {{"2026-11-07", "2026-11-08"}}},
      {"ending before it starts", entry("2026-10-20 09:00:00", "2026-10-10 09:00:00"),
       {{"2026-10-10", "2026-10-10"}, {"2026-10-20", "2026-10-20"}}},
      {"unreadable end", entry("2026-10-12 09:00:00", "2026/10/12 10:00"), {}},
  };
  auto expected = [](const Case& c, const std::string& d) {
    for (const auto& [first, last] : c.runs)
      if (first <= d && d <= last) return true;
    return false;
  };
  std::vector<ScheduleData> all;
  for (const Case& c : cases) all.push_back(c.e);
  for (size_t i = 0; i < cases.size(); ++i) all[i].title = cases[i].name;
  const ScheduleDayIndex index = month.indexOf(all);
  // The days around the grid too: 24 September to 10 November.
  for (double d = day(2026, 9, 24); d <= day(2026, 11, 10); d = dates::add(d, dates::Unit::Day, 1)) {
    SCOPED_TRACE(text(d));
    std::vector<std::string> want;
    for (const Case& c : cases)
      if (expected(c, text(d))) want.push_back(c.name);
    // Asked at midnight and later in the day alike.
    for (double at : {d, d + 13 * 3600.0}) {
      std::vector<std::string> got;
      for (const ScheduleData& e : index.on(at)) got.push_back(e.title);
      EXPECT_EQ(got, want);
    }
    std::vector<std::string> alone;
    for (const ScheduleData& e : ScheduleMonth::entriesOfDay(d, all)) alone.push_back(e.title);
    EXPECT_EQ(alone, want);
  }
  // The grid's marks read the index: 12 October has only the unreadable one.
  for (int n = 0; n < ScheduleMonth::kGridDays; ++n)
    EXPECT_EQ(month.dayLook(n, day(2020, 1, 1), index).marked, !index.on(month.gridDay(n)).empty());
  EXPECT_TRUE(month.dayLook(0, day(2020, 1, 1), index).marked);
}

TEST_F(ScheduleMonthTest, DragsAndTapsChooseTheDateAndTheMode) {
  struct Case {
    const char* name;
    ScheduleMonth::Mode mode;
    double selected;
    // A sideways drag ended at this offset of 320 points, or (when NaN) a tap on `tapped`.
    double offset;
    double tapped;
    int slide;
    const char* chosen;
  };
  const double none = std::nan("");
  using M = ScheduleMonth::Mode;
  const Case cases[] = {
      {"under a quarter: back", M::Month, day(2026, 3, 18), 79, none, 0, "2026-03-18"},
      {"right past a quarter: the 1st before", M::Month, day(2026, 3, 18), 81, none, -1, "2026-02-01"},
      {"left past a quarter: the 1st after", M::Month, day(2026, 3, 18), -81, none, 1, "2026-04-01"},
      {"week mode, right: the Sunday before", M::Week, day(2026, 3, 18), 100, none, -1, "2026-03-08"},
      {"week mode, left: the Sunday after", M::Week, day(2026, 3, 18), -100, none, 1, "2026-03-22"},
      {"a grey next-month day slides in", M::Month, day(2026, 3, 18), none, day(2026, 4, 2), 1, "2026-04-02"},
      {"a grey day before slides back", M::Month, day(2026, 3, 18), none, day(2026, 2, 28), -1, "2026-02-28"},
      {"in week mode it does not slide", M::Week, day(2026, 3, 31), none, day(2026, 4, 2), 0, "2026-04-02"},
      {"same month, no slide", M::Month, day(2026, 3, 18), none, day(2026, 3, 3), 0, "2026-03-03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleMonth month(c.selected);
    month.setMode(c.mode);
    if (std::isnan(c.offset)) {
      EXPECT_EQ(month.slideForTap(c.tapped), c.slide);
      month.setSelectedDate(c.tapped);
    } else {
      const int slide = ScheduleMonth::slideForDrag(c.offset, 320);
      EXPECT_EQ(slide, c.slide);
      month.endSideways(slide);
    }
    EXPECT_EQ(text(month.selectedDate()), c.chosen);
  }

  // Vertical drags: upward folds, downward expands only from 64 points on.
  EXPECT_FALSE(ScheduleMonth::expandsAfterDrag(-300, 192));
  EXPECT_FALSE(ScheduleMonth::expandsAfterDrag(0, 192));
  EXPECT_FALSE(ScheduleMonth::expandsAfterDrag(200, 63));
  EXPECT_TRUE(ScheduleMonth::expandsAfterDrag(200, 64));
  // Folding with the chosen day in the fifth row puts that row on top.
  ScheduleMonth month(day(2026, 3, 30));
  EXPECT_EQ(month.weekRow(month.selectedDate()), 4);
  month.endVertical(false);
  EXPECT_EQ(month.mode(), ScheduleMonth::Mode::Week);
  EXPECT_EQ(month.calendarHeight(), 32);
  EXPECT_EQ(month.rowY(4), 0);
  EXPECT_EQ(month.rowY(0), -128);
  EXPECT_EQ(month.rowY(5), 32);
  month.endVertical(true);
  EXPECT_EQ(month.rowY(4), 128);
  EXPECT_EQ(month.calendarHeight(), 192);
}

TEST_F(ScheduleMonthTest, APullOf52PointsReloadsAnd51DoesNot) {
  EXPECT_TRUE(ScheduleMonth::pullStartsReload(-52));
  EXPECT_TRUE(ScheduleMonth::pullStartsReload(-80));
  EXPECT_FALSE(ScheduleMonth::pullStartsReload(-51));
  EXPECT_FALSE(ScheduleMonth::pullStartsReload(0));
}

TEST_F(ScheduleMonthTest, TheWeekListHasItsHeadersHeightsAndReminderTexts) {
  // Chosen Friday 20 March 2026; today Wednesday 18 March.
  ScheduleMonth month(day(2026, 3, 20));
  const double today = day(2026, 3, 18, 15);
  EXPECT_EQ(text(month.weekDay(0)), "2026-03-15");
  const auto todays = month.header(3, today);
  EXPECT_EQ(todays.text, tr("Today") + " 星期三");
  EXPECT_EQ(todays.colour, kBlue);
  const auto chosen = month.header(5, today);
  EXPECT_EQ(chosen.text, "03月20日 星期五");
  EXPECT_EQ(chosen.colour, kBlue);
  const auto other = month.header(0, today);
  EXPECT_EQ(other.text, "03月15日 星期日");
  EXPECT_EQ(other.colour, Color::rgb255(102, 101, 101));

  // An empty day: one 40-point row.
  EXPECT_EQ(ScheduleMonth::rowHeight({}, 0), 40);
  struct Way {
    const char* way;
    double height;
    const char* text;
  };
  const Way ways[] = {{"", 40, ""}, {"1", 40, "不提醒"}, {"0", 120, "手机"}, {"2", 120, "短信"},
                      {"3", 120, "邮件"}, {"x", 120, ""}};
  for (const Way& w : ways) {
    SCOPED_TRACE(w.way);
    ScheduleData e = entry("2026-03-20 09:00:00", "2026-03-20 10:00:00");
    e.alarmway = w.way;
    EXPECT_EQ(ScheduleMonth::rowHeight({e}, 0), w.height);
    EXPECT_EQ(ScheduleMonth::reminderWay(w.way), w.text);
  }

  const std::string start = tr("Before the start") + ":";
  const std::string end = tr("Before the end") + ":";
  const std::string d = tr("day"), h = tr("hour"), m = tr("minute");
  struct Lead {
    const char* start;
    const char* end;
    std::string text;
  };
  const Lead leads[] = {
      {"2880", "0", start + "2" + d},
      {"60", "0", start + "1" + h},
      {"90", "", start + "1" + h + "30" + m},
      {"1530", "0", start + "1" + d + "1" + h + "30" + m},
      {"75", "0", start + "1" + h + "15" + m},
      {"0", "20", end + "20" + m},
      {"30", "15", start + "30" + m + " | " + end + "15" + m},
      {"abc", "0", ""},
      {"0", "0", ""},
  };
  for (const Lead& l : leads) {
    SCOPED_TRACE(std::string(l.start) + " / " + l.end);
    EXPECT_EQ(ScheduleMonth::reminderTimes(l.start, l.end), l.text);
  }
}

}  // namespace
}  // namespace nimbra::test
