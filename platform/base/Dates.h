#pragma once
// Gregorian calendar and date texts (ICU). Times are seconds since 1970 UTC,
// like Clock::now(). Weeks begin on Sunday; weekday 1 is Sunday.
//
// Every function takes a time zone id ("Asia/Shanghai", "UTC") and a locale
// ("zh_CN"); an empty one means the device's: the zone from setTimeZone(),
// else $TZ, else the system's; the locale from Device.
#include <optional>
#include <string>
#include <string_view>

namespace platform::dates {

// The device time zone ("" goes back to $TZ / the system).
std::string timeZone();
void setTimeZone(const std::string& zoneId);

struct Components {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 0;      // 1 = Sunday .. 7 = Saturday
  int weekOfYear = 0;   // Sunday-first weeks, week 1 holds 1 January
  int weekOfMonth = 0;  // Sunday-first weeks, week 1 holds the 1st
  int dayOfYear = 0;
  int quarter = 0;      // 1..4
};

Components components(double time, const std::string& zone = "");
// Builds a time from year, month, day, hour, minute, second and millisecond
// (other fields ignored). Lenient: out-of-range fields carry over, so month
// 13 is January of the next year and day 0 the last day of the month before.
double makeDate(const Components& parts, const std::string& zone = "");
double makeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                const std::string& zone = "");

enum class Unit { Year, Month, Day, Hour, Minute, Second, Week };
// Adds `amount` units by the calendar: a month or year that lacks the day
// clamps it (31 January + 1 month = 28/29 February); time of day kept.
double add(double time, Unit unit, int amount, const std::string& zone = "");

double startOfDay(double time, const std::string& zone = "");
// 00:00 of the Sunday that begins the week of `time`.
double startOfWeek(double time, const std::string& zone = "");
// 00:00 of the 1st of the month.
double startOfMonth(double time, const std::string& zone = "");
int daysInMonth(double time, const std::string& zone = "");
// Number of Sunday-first weeks the month touches (4..6).
int weeksInMonth(double time, const std::string& zone = "");
bool isSameDay(double a, double b, const std::string& zone = "");

// Pattern letters as ICU/Unicode TR 35 ("yyyy-MM-dd HH:mm:ss.SSS").
std::string format(double time, std::string_view pattern, const std::string& zone = "",
                   const std::string& locale = "");
// nullopt when the whole text does not match the pattern (or names a day
// that does not exist). Fields the pattern lacks take their values from
// 1970-01-01 00:00:00 in the zone ("HH:mm" gives a time on that day).
std::optional<double> parse(std::string_view text, std::string_view pattern,
                            const std::string& zone = "", const std::string& locale = "");

}  // namespace platform::dates
