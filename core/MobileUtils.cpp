// Calendar arithmetic and date texts on the platform's ICU calendar, in the
// device time zone and locale.
#include "core/MobileUtils.h"

#include "platform/base/Dates.h"

namespace nimbra {

namespace dates = platform::dates;

namespace {

// The weekday names, Sunday first, shown whatever the device language.
constexpr const char* kWeekdayNames[] = {"星期日", "星期一", "星期二", "星期三",
                                         "星期四", "星期五", "星期六"};

const char* formatOrDefault(const std::string& format) {
  return format.empty() ? MobileUtils::kDefaultDateFormat : format.c_str();
}

}  // namespace

double MobileUtils::getFirstDateOfWeek(double date) { return dates::startOfWeek(date); }

double MobileUtils::getLastDateOfWeek(double date) {
  // The week's true length: a week with a daylight-saving change is an hour
  // longer or shorter than seven times 24 hours.
  const double start = dates::startOfWeek(date);
  dates::Components next = dates::components(start);
  next.day += 7;
  next.hour = next.minute = next.second = next.millisecond = 0;
  return dates::makeDate(next) - 1.0;
}

double MobileUtils::getFirstDateOfMonth(double date) {
  const dates::Components parts = dates::components(date);
  return dates::makeDate(parts.year, parts.month, 1);
}

double MobileUtils::getLastDateOfMonth(double date) {
  // Day 0 of the next month is the last day of this one; the lenient
  // calendar carries December into January of the next year.
  const dates::Components parts = dates::components(date);
  return dates::makeDate(parts.year, parts.month + 1, 0);
}

std::optional<double> MobileUtils::getOperationDate(double date, unsigned component, int value) {
  dates::Components parts = dates::components(date);
  switch (component) {
    case kYear: parts.year += value; break;
    case kMonth: parts.month += value; break;
    case kDay: parts.day += value; break;
    case kHour: parts.hour += value; break;
    case kMinute: parts.minute += value; break;
    case kSecond: parts.second += value; break;
    // Moving the weekday moves the day; a quarter is three months.
    case kWeekday: parts.day += value; break;
    case kQuarter: parts.month += 3 * value; break;
    default: return std::nullopt;
  }
  return dates::makeDate(parts);
}

int MobileUtils::getNumWeekOfMonth(double date) { return dates::weeksInMonth(date); }

int MobileUtils::getNumDayOfMonth(double date) { return dates::daysInMonth(date); }

int MobileUtils::getDateComponent(unsigned component, double date) {
  const dates::Components parts = dates::components(date);
  switch (component) {
    case kYear: return parts.year;
    case kMonth: return parts.month;
    case kDay: return parts.day;
    case kHour: return parts.hour;
    case kMinute: return parts.minute;
    case kSecond: return parts.second;
    case kWeekday: return parts.weekday;
    case kQuarter: return parts.quarter;
    default: return 0;
  }
}

std::string MobileUtils::getFormatterDate(const std::string& format, double date) {
  return dates::format(date, formatOrDefault(format));
}

std::optional<double> MobileUtils::getDateFromString(const std::string& text,
                                                     const std::string& format) {
  return dates::parse(text, formatOrDefault(format));
}

std::string MobileUtils::getFormatterWeekDay(double date) {
  const int weekday = dates::components(date).weekday;
  if (weekday < 1 || weekday > 7) return "";
  return kWeekdayNames[weekday - 1];
}

bool MobileUtils::isSameDay(double a, double b) {
  return getDateComponent(kYear, a) == getDateComponent(kYear, b) &&
         getDateComponent(kMonth, a) == getDateComponent(kMonth, b) &&
         getDateComponent(kDay, a) == getDateComponent(kDay, b);
}

}  // namespace nimbra
