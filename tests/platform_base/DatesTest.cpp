#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

namespace {
// Sets $TZ for a test and puts the one before back.
struct TzVariable {
  explicit TzVariable(const char* value) {
    if (const char* before = std::getenv("TZ")) saved = before;
    set(value);
  }
  ~TzVariable() {
    if (saved)
      setenv("TZ", saved->c_str(), 1);
    else
      unsetenv("TZ");
  }
  static void set(const char* value) {
    if (value)
      setenv("TZ", value, 1);
    else
      unsetenv("TZ");
  }
  std::optional<std::string> saved;
};

int hourIn(const std::string& zone) { return dates::components(nimbra::test::kTestEpoch, zone).hour; }
}  // namespace

// Each thread keeps a calendar per zone: what one call leaves in it (a
// cleared and lenient building, an addition, another zone's use) must not
// show in the next.
TEST(Dates, CallsInTurnInSeveralZonesOnOneThread) {
  const double epoch = nimbra::test::kTestEpoch;  // 08:00 UTC, 16:00 Shanghai, 03:00 New York
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(hourIn(kShanghai), 16);
    EXPECT_EQ(hourIn(kNewYork), 3);
    EXPECT_EQ(hourIn("UTC"), 8);
    // A building that carries over in one zone, then a plain reading there
    // and in the other.
    EXPECT_EQ(dates::makeDate(2026, 14, 1, 0, 0, 0, kShanghai), dates::makeDate(2027, 2, 1, 0, 0, 0, kShanghai));
    auto c = dates::components(epoch, kShanghai);
    EXPECT_EQ(c.year, 2026);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 2);
    EXPECT_EQ(c.weekday, 2);
    EXPECT_EQ(dates::startOfDay(epoch, kNewYork), dates::makeDate(2026, 3, 2, 0, 0, 0, kNewYork));
    EXPECT_EQ(dates::startOfDay(epoch, kShanghai), epoch - 16 * 3600);
    // A month added in one zone leaves no field behind for a building in it.
    EXPECT_EQ(dates::add(dates::makeDate(2026, 1, 31, 9, 0, 0, kNewYork), Unit::Month, 1, kNewYork),
              dates::makeDate(2026, 2, 28, 9, 0, 0, kNewYork));
    EXPECT_EQ(dates::makeDate(2026, 3, 8, 12, 0, 0, kNewYork) - dates::makeDate(2026, 3, 7, 12, 0, 0, kNewYork),
              23 * 3600);
    EXPECT_EQ(dates::daysInMonth(dates::makeDate(2016, 2, 10, 0, 0, 0, kShanghai), kShanghai), 29);
    EXPECT_EQ(dates::daysInMonth(epoch, kNewYork), 31);
  }
}

// The device's zone is looked up at every call, not kept with a calendar:
// a zone set, a zone set again, and the host's zone when none is set, as
// $TZ names it, each seen at the next call. A zone id that names nothing
// falls back to the host's zone of the moment.
TEST(Dates, TheDeviceZoneChangesAtTheNextCall) {
  ZoneGuard guard;
  TzVariable tz("Asia/Tokyo");
  dates::setTimeZone(kShanghai);
  EXPECT_EQ(hourIn(""), 16);
  EXPECT_EQ(dates::format(nimbra::test::kTestEpoch, "HH:mm"), "16:00");
  dates::setTimeZone(kNewYork);
  EXPECT_EQ(hourIn(""), 3);
  EXPECT_EQ(dates::startOfDay(nimbra::test::kTestEpoch), dates::makeDate(2026, 3, 2, 0, 0, 0, kNewYork));

  dates::setTimeZone("");
  EXPECT_EQ(hourIn(""), 17);
  EXPECT_EQ(hourIn("No/Such_Zone"), 17);
  EXPECT_EQ(dates::format(nimbra::test::kTestEpoch, "HH:mm", "No/Such_Zone"), "17:00");
  TzVariable::set("Europe/London");
  EXPECT_EQ(hourIn(""), 8);
  EXPECT_EQ(hourIn("No/Such_Zone"), 8);
  EXPECT_EQ(dates::format(nimbra::test::kTestEpoch, "HH:mm", "No/Such_Zone"), "08:00");
  EXPECT_EQ(dates::format(nimbra::test::kTestEpoch, "HH:mm"), "08:00");
}

// Two threads reading and building dates at once in the same two zones,
// at their own hours, each get their own answers all along; the calendars
// they kept go with them.
TEST(Dates, ThreadsKeepCalendarsOfTheirOwn) {
  auto work = [](int hour, int* wrong) {
    for (int i = 0; i < 4000; ++i) {
      const char* zone = i % 2 ? kShanghai : kNewYork;
      const int day = 1 + i % 28;  // New York's summer time starts on the 8th
      const double at = dates::makeDate(2026, 3, day, hour, 0, 0, zone);
      const auto c = dates::components(at, zone);
      if (c.day != day || c.hour != hour || dates::startOfDay(at, zone) != dates::makeDate(2026, 3, day, 0, 0, 0, zone))
        ++*wrong;
    }
  };
  int wrongA = 0, wrongB = 0;
  std::thread a(work, 13, &wrongA);
  std::thread b(work, 5, &wrongB);
  a.join();
  b.join();
  EXPECT_EQ(wrongA, 0);
  EXPECT_EQ(wrongB, 0);
  EXPECT_EQ(hourIn(kShanghai), 16);  // this thread's own calendars untouched
}

// Threads that each make their first calendar of the host's zone at once
// (every new thread keeps calendars of its own, so each asks for the zone)
// all get the zone the main thread gets. The host's zone is read from the
// system's link when $TZ is unset; the thread sanitizer saw that read made
// by two threads into one buffer at once.
TEST(Dates, ThreadsDetectTheHostsZoneAtOnce) {
  ZoneGuard guard;
  TzVariable tz(nullptr);
  dates::setTimeZone("");
  const int expected = hourIn("");
  for (int round = 0; round < 4; ++round) {
    constexpr int kThreads = 6;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        if (hourIn("") != expected) wrong.fetch_add(1);
        if (dates::format(nimbra::test::kTestEpoch, "HH") != dates::format(nimbra::test::kTestEpoch, "HH", "", "en"))
          wrong.fetch_add(1);
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
  }
}
