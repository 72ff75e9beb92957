#pragma once
// How a chat time ("yyyy-MM-dd HH:mm:ss", the device's zone) is named
// against now: the recent chats and the conversation's time labels name a
// day alike (today, yesterday, a weekday within five days, else the short
// date), and each adds the clock time in its own way.
#include <string>

namespace nimbra::im {

struct ChatDay {
  enum class Kind { ShortDate, Today, Yesterday, Weekday };
  Kind kind = Kind::ShortDate;
  int weekday = 0;  // 1 = Sunday … 7 = Saturday (the message's)
};

// The day of `time` seen at `now` (seconds since 1970): a time in the
// future, more than five days back or unreadable is named by its date.
ChatDay chatDay(const std::string& time, double now);
// "yy-MM-dd", cut from the stored text (what a shorter text has).
std::string chatShortDate(const std::string& time);
// "HH:mm", cut from the stored text ("" when it has none).
std::string chatClock(const std::string& time);
// The localisation key of a weekday: "Sunday" … "Saturday" ("" outside 1…7).
const char* weekdayKey(int weekday);

}  // namespace nimbra::im
