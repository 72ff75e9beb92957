#include <gtest/gtest.h>

#include "platform/base/Dates.h"
#include "tests/support/TestEnvironment.h"

namespace dates = platform::dates;
using dates::Unit;

namespace {
const char* kShanghai = "Asia/Shanghai";
const char* kNewYork = "America/New_York";

struct ZoneGuard {
  ~ZoneGuard() { dates::setTimeZone(""); }
};
}  // namespace

TEST(Dates, PatternsRoundTripInTwoZones) {
  const char* patterns[] = {"yyyy-MM-dd HH:mm:ss", "yyyyMMddHHmmss", "yyyy-MM-dd HH:mm:ss.SSS"};
  for (const char* zone : {kShanghai, kNewYork}) {
    double t = dates::makeDate(2026, 3, 8, 1, 5, 9, zone) + 0.123;  // New York's DST starts at 2:00 that day
    for (const char* p : patterns) {
      std::string text = dates::format(t, p, zone, "en_US");
      auto back = dates::parse(text, p, zone, "en_US");
      ASSERT_TRUE(back) << zone << " " << p << " " << text;
      double expected = std::string(p).find("SSS") != std::string::npos ? t : t - 0.123;
      EXPECT_NEAR(*back, expected, 1e-6) << zone << " " << p << " " << text;
    }
  }
  // The same instant in both zones.
  double epoch = nimbra::test::kTestEpoch;
  EXPECT_EQ(dates::format(epoch, "yyyy-MM-dd HH:mm:ss", kShanghai), "2026-03-02 16:00:00");
  EXPECT_EQ(dates::format(epoch, "yyyy-MM-dd HH:mm:ss", kNewYork), "2026-03-02 03:00:00");
  EXPECT_EQ(dates::format(epoch + 0.5, "yyyy-MM-dd HH:mm:ss.SSS", "UTC"), "2026-03-02 08:00:00.500");
  EXPECT_EQ(dates::format(epoch, "yyyyMMddHHmmss", "UTC"), "20260302080000");
  EXPECT_EQ(dates::parse("2026-03-02", "yyyy-MM-dd", kShanghai), epoch - 16 * 3600);
  EXPECT_EQ(dates::parse("16:30", "HH:mm", "UTC"), 16 * 3600 + 30 * 60);
}

TEST(Dates, ParseRefusesWhatDoesNotMatch) {
  for (const char* text : {"", "2026-02-30 10:00:00", "2026-03-02 10:00", "2026-03-02 10:00:00x", "tomorrow"})
    EXPECT_FALSE(dates::parse(text, "yyyy-MM-dd HH:mm:ss", "UTC")) << text;
}

TEST(Dates, DefaultZoneIsSettable) {
  ZoneGuard guard;
  dates::setTimeZone(kShanghai);
  EXPECT_EQ(dates::timeZone(), kShanghai);
  EXPECT_EQ(dates::format(nimbra::test::kTestEpoch, "HH:mm"), "16:00");
  dates::setTimeZone(kNewYork);
  EXPECT_EQ(dates::format(nimbra::test::kTestEpoch, "HH:mm"), "03:00");
}

TEST(Dates, ComponentsUseSundayFirstWeeks) {
  // 2026-03-02 is a Monday; March 2026 begins on a Sunday.
  auto c = dates::components(dates::makeDate(2026, 3, 2, 16, 5, 9, kShanghai), kShanghai);
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.month, 3);
  EXPECT_EQ(c.day, 2);
  EXPECT_EQ(c.hour, 16);
  EXPECT_EQ(c.minute, 5);
  EXPECT_EQ(c.second, 9);
  EXPECT_EQ(c.weekday, 2);
  EXPECT_EQ(c.weekOfMonth, 1);
  EXPECT_EQ(c.dayOfYear, 61);
  EXPECT_EQ(c.quarter, 1);
  EXPECT_EQ(dates::components(dates::makeDate(2026, 3, 8, 0, 0, 0, "UTC"), "UTC").weekOfMonth, 2);
  EXPECT_EQ(dates::components(dates::makeDate(2026, 3, 1, 0, 0, 0, "UTC"), "UTC").weekday, 1);

  auto sunday = dates::makeDate(2026, 3, 1, 15, 0, 0, "UTC");
  auto saturday = dates::makeDate(2026, 3, 7, 23, 0, 0, "UTC");
  EXPECT_EQ(dates::startOfWeek(sunday, "UTC"), dates::makeDate(2026, 3, 1, 0, 0, 0, "UTC"));
  EXPECT_EQ(dates::startOfWeek(saturday, "UTC"), dates::makeDate(2026, 3, 1, 0, 0, 0, "UTC"));
  EXPECT_EQ(dates::startOfDay(saturday, "UTC"), dates::makeDate(2026, 3, 7, 0, 0, 0, "UTC"));
  EXPECT_EQ(dates::startOfMonth(saturday, "UTC"), dates::makeDate(2026, 3, 1, 0, 0, 0, "UTC"));
  EXPECT_EQ(dates::daysInMonth(dates::makeDate(2016, 2, 10, 0, 0, 0, "UTC"), "UTC"), 29);
  EXPECT_EQ(dates::weeksInMonth(dates::makeDate(2015, 2, 10, 0, 0, 0, "UTC"), "UTC"), 4);
  EXPECT_EQ(dates::weeksInMonth(dates::makeDate(2026, 5, 10, 0, 0, 0, "UTC"), "UTC"), 6);
  EXPECT_TRUE(dates::isSameDay(dates::makeDate(2026, 3, 2, 0, 0, 0, kShanghai),
                               dates::makeDate(2026, 3, 2, 23, 59, 0, kShanghai), kShanghai));
  EXPECT_FALSE(dates::isSameDay(dates::makeDate(2026, 3, 2, 23, 59, 0, kShanghai),
                                dates::makeDate(2026, 3, 3, 0, 0, 0, kShanghai), kShanghai));
}

TEST(Dates, AddingAndLenientBuilding) {
  auto at = [](int y, int m, int d, int h = 0) { return dates::makeDate(y, m, d, h, 0, 0, "UTC"); };
  // Adding clamps the day like the platform calendar.
  EXPECT_EQ(dates::add(at(2026, 1, 31, 9), Unit::Month, 1, "UTC"), at(2026, 2, 28, 9));
  EXPECT_EQ(dates::add(at(2016, 2, 29), Unit::Year, 1, "UTC"), at(2017, 2, 28));
  EXPECT_EQ(dates::add(at(2026, 3, 1), Unit::Day, -1, "UTC"), at(2026, 2, 28));
  EXPECT_EQ(dates::add(at(2026, 3, 1), Unit::Week, 1, "UTC"), at(2026, 3, 8));
  // Building carries out-of-range fields over.
  EXPECT_EQ(dates::makeDate(2026, 2, 31, 0, 0, 0, "UTC"), at(2026, 3, 3));
  EXPECT_EQ(dates::makeDate(2016, 3, 0, 0, 0, 0, "UTC"), at(2016, 2, 29));
  EXPECT_EQ(dates::makeDate(2026, 13, 0, 0, 0, 0, "UTC"), at(2026, 12, 31));
  EXPECT_EQ(dates::makeDate(2026, 14, 1, 0, 0, 0, "UTC"), at(2027, 2, 1));
  // A day added across the start of summer time keeps the wall-clock time.
  double before = dates::makeDate(2026, 3, 7, 12, 0, 0, kNewYork);
  double after = dates::add(before, Unit::Day, 1, kNewYork);
  EXPECT_EQ(after - before, 23 * 3600);
  EXPECT_EQ(dates::format(after, "yyyy-MM-dd HH:mm", kNewYork), "2026-03-08 12:00");
}
