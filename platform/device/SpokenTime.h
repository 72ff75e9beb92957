#pragma once
// The day and the time of day in a spoken Chinese sentence, as people say
// them: 今天/明天/后天/大后天/昨天, 今晚/明晚/明早/今早/昨晚, 周三/星期三,
// 这周三, 下周一, 12月20日, 20号; 凌晨/早上/上午/中午/下午/傍晚/晚上 with
// 八点, 八点半, 八点一刻, 八点二十, 8:20. Each kind of word is a row of a
// table in SpokenTime.cpp, the one place that knows them.
//
// Readings:
// - 周三 / 星期三 alone is the next Wednesday after today; 这周三 the one of
//   this week (Monday to Sunday), 下周三 the one of the next week.
// - 20号 is the next 20th from today on; 12月20日 the next 20 December from
//   today on; with a year, that day.
// - An hour after 下午, 傍晚 or 晚上 is in the afternoon or the evening
//   (晚上八点 is 20:00), and 十二点 in the evening is the midnight that ends
//   it (明天晚上十二点 is 00:00 of the day after tomorrow). A part of the day
//   without an hour is at that part's usual hour (下午 15:00); a day without
//   either has no time.
// - Words that name a day or a time that does not exist (二十五点, 2月30日,
//   八点七十分) are kept as said and give no date or time: nothing is put in
//   their place.
// - A day before today is read as that day; whether it will do is the
//   reader's caller's to say.
//
// Dates are read relative to `now` (seconds since 1970) in the device's time
// zone. Any thread.
#include <optional>
#include <string>

namespace platform {

struct SpokenTime {
  std::optional<std::string> date;  // "yyyy-MM-dd", when a day was said or a time was
  std::optional<std::string> time;  // "HH:mm:ss", when a time (or a part of the day) was said
  std::string dateWords;            // the day as said ("明晚", "下周一"); "" none
  std::string timeWords;            // the time as said ("八点半", "下午"); "" none
  std::string rest;                 // the sentence without the words read

  bool said() const { return !dateWords.empty() || !timeWords.empty(); }
  // Words were said that name no day or time that exists.
  bool unreadable() const { return (!dateWords.empty() && !date) || (!timeWords.empty() && !time); }
};

SpokenTime readSpokenTime(const std::string& sentence, double now);

// A regular expression (ECMAScript, on UTF-8 bytes) that matches where the
// words of a day or a time begin: what comes before them in 提醒张三明晚八点开会
// is the person.
const std::string& spokenTimeStart();

}  // namespace platform
