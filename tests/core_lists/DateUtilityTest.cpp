// Calendar arithmetic and date texts of MobileUtils, in the device time zone
// with Sunday-first weeks.
#include <gtest/gtest.h>

#include "core/MobileUtils.h"
#include "platform/base/Dates.h"

namespace nimbra {
namespace {

namespace dates = platform::dates;

// Checks month, week, offset, component and text functions by building instants from wall-clock
// fields and comparing the results, mostly as formatted text down to the millisecond. The time
// zone is shared state: the fixture sets it before each test, and both at() and text() work in
// whatever zone is set when they are called. A test that changes zone must therefore do so before
// it builds its dates. The text comparisons also rest on the default format, which the last test
// checks on its own.
class DateUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override { dates::setTimeZone("Asia/Shanghai"); }
  // Runs even after a failed ASSERT, so a test that switched zone cannot leave it set for the next
  // one.
  void TearDown() override { dates::setTimeZone(""); }
  // Dates are seconds held in a double, so tests may add 86400.0 for a day or 0.042 for
  // milliseconds.
  static double at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return dates::makeDate(y, mo, d, h, mi, s);
  }
  static std::string text(double date) { return MobileUtils::getFormatterDate("", date); }
};

TEST_F(DateUtilityTest, FirstAndLastDayOfMonthAcrossLeapYearsAndYearEnd) {
  // Both ends of a month are midnights: the last day is given as its start, unlike the end of a
  // week, which is 23:59:59.
  struct Case {
    double date;
    const char* first;
    const char* last;
    int days;
  } cases[] = {
      {at(2016, 2, 1), "2016-02-01 00:00:00.000", "2016-02-29 00:00:00.000", 29},
      {at(2016, 2, 29, 23, 59, 59), "2016-02-01 00:00:00.000", "2016-02-29 00:00:00.000", 29},
      {at(2015, 2, 14, 12), "2015-02-01 00:00:00.000", "2015-02-28 00:00:00.000", 28},
      {at(1900, 2, 10), "1900-02-01 00:00:00.000", "1900-02-28 00:00:00.000", 28},  // no leap day
      {at(2000, 2, 10), "2000-02-01 00:00:00.000", "2000-02-29 00:00:00.000", 29},  // a leap 400th
      {at(2026, 12, 15, 9, 30), "2026-12-01 00:00:00.000", "2026-12-31 00:00:00.000", 31},
      {at(2026, 4, 30, 23, 59), "2026-04-01 00:00:00.000", "2026-04-30 00:00:00.000", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text(c.date));
    EXPECT_EQ(text(MobileUtils::getFirstDateOfMonth(c.date)), c.first);
    EXPECT_EQ(text(MobileUtils::getLastDateOfMonth(c.date)), c.last);
    EXPECT_EQ(MobileUtils::getNumDayOfMonth(c.date), c.days);
  }
}

TEST_F(DateUtilityTest, SundayFirstWeeks) {
  struct Case {
    double date;
    const char* first;
    const char* last;
  } cases[] = {
      // A Sunday begins its own week; a Saturday belongs to the Sunday before.
      {at(2026, 3, 1, 15), "2026-03-01 00:00:00.000", "2026-03-07 23:59:59.000"},
      {at(2026, 3, 7, 23, 59), "2026-03-01 00:00:00.000", "2026-03-07 23:59:59.000"},
      {at(2026, 3, 2, 8), "2026-03-01 00:00:00.000", "2026-03-07 23:59:59.000"},
      // A week across the new year.
      {at(2026, 1, 1), "2025-12-28 00:00:00.000", "2026-01-03 23:59:59.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text(c.date));
    EXPECT_EQ(text(MobileUtils::getFirstDateOfWeek(c.date)), c.first);
    EXPECT_EQ(text(MobileUtils::getLastDateOfWeek(c.date)), c.last);
  }
  // Weeks a month touches: February 2015 fills exactly four, August 2026
  // spreads over six, March 2026 over five.
  EXPECT_EQ(MobileUtils::getNumWeekOfMonth(at(2015, 2, 10)), 4);
  // 1 August 2026 is a Saturday, so it is a week by itself; the other 30 days need four full weeks
  // and the 30th and 31st a sixth.
  EXPECT_EQ(MobileUtils::getNumWeekOfMonth(at(2026, 8, 10)), 6);
  EXPECT_EQ(MobileUtils::getNumWeekOfMonth(at(2026, 3, 10)), 5);
}

TEST_F(DateUtilityTest, LastDateOfWeekFollowsADaylightSavingWeek) {
  // Clocks in New York jump forward on Sunday 8 March 2026: that week is an
  // hour short, and its end is still Saturday 23:59:59 on the wall clock.
  dates::setTimeZone("America/New_York");
  // Built after the zone change, so noon means noon in New York.
  const double wednesday = at(2026, 3, 11, 12);
  EXPECT_EQ(text(MobileUtils::getFirstDateOfWeek(wednesday)), "2026-03-08 00:00:00.000");
  // Adding 7 * 86400 - 1 seconds to the week's start would give Sunday 15 March 00:59:59, because
  // the lost hour pushes the sum past midnight.
  EXPECT_EQ(text(MobileUtils::getLastDateOfWeek(wednesday)), "2026-03-14 23:59:59.000");
}

TEST_F(DateUtilityTest, OperationDatesCarryLeniently) {
  // A day the target month lacks runs over into the next one. 31 January 2015 plus a month is 31
  // February, three days past the 28th, hence 3 March; in leap year 2016 it is 2 March. The time
  // of day is kept.
  struct Case {
    double date;
    unsigned component;
    int value;
    const char* result;
  } cases[] = {
      {at(2015, 1, 31, 10, 20, 30), MobileUtils::kMonth, 1, "2015-03-03 10:20:30.000"},
      {at(2016, 1, 31, 10, 20, 30), MobileUtils::kMonth, 1, "2016-03-02 10:20:30.000"},
      {at(2015, 3, 31), MobileUtils::kMonth, -1, "2015-03-03 00:00:00.000"},
      {at(2016, 3, 31), MobileUtils::kMonth, -1, "2016-03-02 00:00:00.000"},
      {at(2026, 3, 1, 8), MobileUtils::kDay, -1, "2026-02-28 08:00:00.000"},
      {at(2024, 3, 1, 8), MobileUtils::kDay, -1, "2024-02-29 08:00:00.000"},
      {at(2026, 12, 28), MobileUtils::kDay, 7, "2027-01-04 00:00:00.000"},
      {at(2026, 5, 15), MobileUtils::kMonth, 13, "2027-06-15 00:00:00.000"},
      {at(2016, 2, 29), MobileUtils::kYear, 1, "2017-03-01 00:00:00.000"},
      {at(2026, 5, 15), MobileUtils::kYear, -1, "2025-05-15 00:00:00.000"},
      {at(2026, 5, 15, 23), MobileUtils::kHour, 2, "2026-05-16 01:00:00.000"},
      {at(2026, 5, 15, 23, 59), MobileUtils::kMinute, 2, "2026-05-16 00:01:00.000"},
      {at(2026, 5, 15, 23, 59, 59), MobileUtils::kSecond, 1, "2026-05-16 00:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text(c.date) + " + " + std::to_string(c.value) + " of " +
                 std::to_string(c.component));
    auto result = MobileUtils::getOperationDate(c.date, c.component, c.value);
    // Stops before an empty result is dereferenced.
    ASSERT_TRUE(result);
    EXPECT_EQ(text(*result), c.result);
  }
  // An unknown code gives nothing.
  EXPECT_FALSE(MobileUtils::getOperationDate(at(2026, 5, 15), 1024, 1));
  EXPECT_FALSE(MobileUtils::getOperationDate(at(2026, 5, 15), 0, 1));
}

TEST_F(DateUtilityTest, ComponentsWeekdayNamesAndSameDay) {
  const double date = at(2026, 3, 1, 13, 45, 7);  // a Sunday
  EXPECT_EQ(MobileUtils::getDateComponent(MobileUtils::kYear, date), 2026);
  EXPECT_EQ(MobileUtils::getDateComponent(MobileUtils::kMonth, date), 3);
  EXPECT_EQ(MobileUtils::getDateComponent(MobileUtils::kDay, date), 1);
  EXPECT_EQ(MobileUtils::getDateComponent(MobileUtils::kHour, date), 13);
  EXPECT_EQ(MobileUtils::getDateComponent(MobileUtils::kMinute, date), 45);
  EXPECT_EQ(MobileUtils::getDateComponent(MobileUtils::kSecond, date), 7);
  // Weekdays count from 1 for Sunday, while the names array below starts at 0.
  EXPECT_EQ(MobileUtils::getDateComponent(MobileUtils::kWeekday, date), 1);
  EXPECT_EQ(MobileUtils::getDateComponent(MobileUtils::kQuarter, date), 1);
  // An unknown code gives 0 here, whereas getOperationDate gives an empty result.
  EXPECT_EQ(MobileUtils::getDateComponent(1024, date), 0);

  const char* names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(MobileUtils::getFormatterWeekDay(date + i * 86400.0), names[i]);

  EXPECT_TRUE(MobileUtils::isSameDay(at(2026, 3, 1), at(2026, 3, 1, 23, 59)));
  // One second apart, yet different days: the calendar date decides, not the distance.
  EXPECT_FALSE(MobileUtils::isSameDay(at(2026, 3, 1, 23, 59, 59), at(2026, 3, 2)));
  EXPECT_FALSE(MobileUtils::isSameDay(at(2026, 3, 1), at(2027, 3, 1)));
}

TEST_F(DateUtilityTest, FormattingAndParsingInTheDeviceZone) {
  const double date = at(2026, 3, 2, 16, 5, 9) + 0.042;
  EXPECT_EQ(MobileUtils::getFormatterDate("", date), "2026-03-02 16:05:09.042");
  EXPECT_EQ(MobileUtils::getFormatterDate("yyyyMMddHHmmss", date), "20260302160509");
  // The same instant reads differently in another zone.
  dates::setTimeZone("UTC");
  EXPECT_EQ(MobileUtils::getFormatterDate("", date), "2026-03-02 08:05:09.042");
  // Must come before parsing: the text names no zone, so read as UTC it would be eight hours off.
  dates::setTimeZone("Asia/Shanghai");

  auto parsed = MobileUtils::getDateFromString("2026-03-02 16:05:09.042", "");
  ASSERT_TRUE(parsed);
  // A fraction such as 0.042 is not exact in a double, so half a millisecond is allowed; the
  // whole-second date below is compared exactly.
  EXPECT_NEAR(*parsed, date, 0.0005);
  auto day = MobileUtils::getDateFromString("2016-02-29", "yyyy-MM-dd");
  ASSERT_TRUE(day);
  EXPECT_EQ(*day, at(2016, 2, 29));
  // Parsing is strict where date arithmetic is lenient: 29 February 2015 is refused, not moved to
  // 1 March.
  EXPECT_FALSE(MobileUtils::getDateFromString("2015-02-29", "yyyy-MM-dd"));
  EXPECT_FALSE(MobileUtils::getDateFromString("not a date", ""));
  EXPECT_FALSE(MobileUtils::getDateFromString("", ""));
}

}  // namespace
}  // namespace nimbra
