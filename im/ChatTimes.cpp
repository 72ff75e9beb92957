/*
 * Turns a stored chat time into a day label by comparing weekdays within five days, and cuts date
 * and clock texts by position, without parsing.
 */
#include "im/ChatTimes.h"

#include "platform/base/Dates.h"

namespace nimbra::im {

ChatDay chatDay(const std::string& time, double now) {
  const auto moment = platform::dates::parse(time, "yyyy-MM-dd HH:mm:ss");
  if (!moment) return {};
  const double diff = now - *moment;
  if (diff <= 0 || diff > 432000) return {};
  const int weekdayNow = platform::dates::components(now).weekday;
  const int weekdayThen = platform::dates::components(*moment).weekday;
  // The 432000-second limit is five days, less than a week, so equal weekdays can only mean the
  // same date.
  if (weekdayNow == weekdayThen) return {ChatDay::Kind::Today, weekdayThen};
  // Across a week's start Sunday (1) follows Saturday (7).
  const int step = weekdayNow - weekdayThen;
  if (step == 1 || step == -6) return {ChatDay::Kind::Yesterday, weekdayThen};
  return {ChatDay::Kind::Weekday, weekdayThen};
}

std::string chatShortDate(const std::string& time) { return time.size() > 2 ? time.substr(2, 8) : time; }

// "2024-03-09 14:05:33" gives "14:05"; the 16 characters needed end with the minutes, so seconds
// may be missing.
std::string chatClock(const std::string& time) { return time.size() >= 16 ? time.substr(11, 5) : ""; }

const char* weekdayKey(int weekday) {
  static const char* kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return weekday >= 1 && weekday <= 7 ? kNames[weekday - 1] : "";
}

}  // namespace nimbra::im
