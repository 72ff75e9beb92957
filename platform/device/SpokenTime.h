#pragma once
// The day and the time in a spoken Chinese sentence, as an office worker
// says them. Each kind of word is a row of a table in SpokenTime.cpp, the
// one place that knows them; this is what they mean.
//
// The words:
//
//   words                                   | read as
//   ----------------------------------------+------------------------------------------------
//   今天 今日 明天 明日 后天 大后天            | today and the next three days
//   昨天 前天 大前天                         | days gone by
//   今晚 明晚 昨晚 今早 明早 今晨 明晨         | that day, with its part of the day
//   N天后 N天以后 N天之后                     | N days from today
//   周N 星期N 礼拜N (N: 一…六, 日, 天)        | the next such day after today
//   这周N 本周N / 下周N / 下下周N / 上周N      | that day of this week (Monday to Sunday) / of
//                                           | the next / of the one after / of the last
//   这周 本周 / 下周 / 下下周 / 上周 (alone)    | today / that week's Monday
//   周末 这周末 / 下周末                      | this week's Saturday (on a Sunday: today) /
//                                           | the next week's Saturday
//   N号 N日                                  | the next Nth from today on (this month's or
//                                           | the next month's)
//   下个月N号 / 这个月N号 本月N号              | the Nth of the next month / of this month
//   下个月 / 这个月 本月 (alone)               | the next month's first day / today
//   N月N号 N月N日 (N年N月N日)                 | the next such day from today on (that day)
//   凌晨 早上 早晨 清晨 上午 中午 下午 傍晚     | a part of the day: its hours and usual hour
//   晚上 夜里 夜晚 半夜                       | are in kPeriods (下午 15:00, 晚上 19:00)
//   N点 N点钟 N时 H:MM                       | the hour (N in digits or Chinese numerals,
//                                           | 两 for 2)
//   …半 …一刻 …三刻 …N分 …零N                 | the minutes: 30, 15, 45, N
//   N分钟后 半小时后 N个(半)小时以后 过N分钟    | that long from now
//   …到… …至… (九点到十一点)                   | a range: the end is read in the start's part
//                                           | of the day, after the start
//   N个(半)小时 半小时 N分钟 (without 后)       | a length: the end that far after the start
//   大概/大约/差不多… 三点/两个小时 左右/上下  | the hour or the length; the hedge is no
//                                           | part of a title
//   元旦 情人节 妇女节 劳动节 五一 儿童节       | a holiday on its fixed day (kFixedHolidays):
//   国庆(节) 十一 圣诞(节) …                  | the next one to come (today on the day)
//   春节 过年 除夕 元宵 清明 端午 七夕 中秋     | a holiday that moves: its day in the table
//   重阳                                     | kMovingDays, which holds 2024 to 2040
//   今年/明年/2027年 + a holiday               | that year's
//   上班前 8:30; 一上班 上班后 一早 一大早 9:00;| the office's times of day (kOfficeTimes),
//   午饭前 午休前 11:30; 午饭后 午休后 下午上班 | when no hour is said
//   13:30; 下班前 快下班 17:30; 下班后 下了班  |
//   下班 18:00                               |
//   早饭 晨跑 早会… / 午饭 午休… / 晚饭 夜宵    | the part of the day of an hour said without
//   看球 直播… (kActivities)                  | one (morning / noon / evening)
//   改天 回头 过几天 月底 年底 节后 下次 找个   | a time that cannot be placed
//   时间… (kUnplaced); a holiday with 前, 后,  |
//   期间; a holiday in a year past the table  |
//
// The rules, in the order they apply:
// 1. An hour said without its part of the day takes the part its activity
//    tells (七点吃早饭 7:00, 十点吃夜宵 22:00, 一点午休 13:00). Else the
//    office rule: a bare hour (no part of the day said) from 1 to 6 is
//    in the afternoon (周五四点 is 16:00), from 7 to 11 in the morning, 12
//    at noon; 13 to 24 and 0 are the 24-hour clock. After 下午, 傍晚 or
//    晚上 the hour is moved into the afternoon or the evening (晚上八点
//    20:00), after 中午 one to five o'clock are after noon; 凌晨十二点 and
//    半夜十二点 are 0:00, and 晚上十二点 is the midnight that ends the
//    evening (明天晚上十二点 is 00:00 of the day after tomorrow).
// 2. A part of the day without an hour is at its usual hour (下午 15:00); a
//    day without a time at kDefaultScheduleHour (SpeechUnderstanding.h).
// 3. A time is never read into the past when the words allow another
//    reading: said without a day, a time already past today is the next
//    such time (a bare 7-11 o'clock is that evening: 八点 at 10:20 is
//    20:00; anything else is tomorrow's: 凌晨三点 said in the day is
//    tonight's); with 今天, a bare 7-11 o'clock that has passed is that
//    evening. A part of the day, or a day, said without an hour while it
//    is under way is now (今天下午 at 16:00; 今天 at 10:20).
// 4. What is still before now after that is read as said: a day gone by
//    (昨天, 上周一, 这周五 on a Sunday), an hour gone on a day said
//    (今天上午八点 at 10:20). Whether it will do is the caller's to say.
// 5. Words that name a day or a time that does not exist (二十五点, 2月30日,
//    八点七十分) are kept as said and give no date or time: nothing is put
//    in their place.
// 6. A relative time is from now, to the minute; a day or an hour said
//    with it is not read again.
// 7. An office time said without a day is the next working day's when
//    today's has passed or today is a Saturday or a Sunday (下班前 said at
//    ten on a Thursday is 17:30 that day; 下班后 on a Sunday is Monday's).
// 8. Words of a time that cannot be placed (unplacedWords) give no date
//    and no time at all, whatever else is said: the caller asks when.
//
// Dates are read relative to `now` (seconds since 1970) in the device's time
// zone. Any thread.
#include <optional>
#include <string>

namespace platform {

struct SpokenTime {
  std::optional<std::string> date;     // "yyyy-MM-dd", when a day was said or a time was
  std::optional<std::string> time;     // "HH:mm:ss", when a time (or a part of the day, or a day) was said
  std::optional<std::string> endDate;  // the end of a range or a length, "yyyy-MM-dd"
  std::optional<std::string> endTime;  // and "HH:mm:ss"
  std::string dateWords;               // the day as said ("明晚", "下周一"); "" none
  std::string timeWords;               // the time as said ("八点半", "下午", "二十分钟后"); "" none
  std::string unplacedWords;           // a time that cannot be placed ("改天", "国庆后"); "" none
  std::string rest;                    // the sentence without the words read

  bool said() const { return !dateWords.empty() || !timeWords.empty() || !unplacedWords.empty(); }
  bool placed() const { return unplacedWords.empty(); }
  // Words were said that name no day or time that exists.
  bool unreadable() const { return (!dateWords.empty() && !date) || (!timeWords.empty() && !time); }
};

SpokenTime readSpokenTime(const std::string& sentence, double now);

// A regular expression (ECMAScript, on UTF-8 bytes) that matches where the
// words of a day or a time begin: what comes before them in 提醒张三明晚八点开会
// is the person.
const std::string& spokenTimeStart();

// A time as the assistant says it back, the day and the hour in words:
// "明天（3月13日 星期五）下午4点", "今天上午9点半", "3月20日 星期五 下午2点15分";
// with an end, "…下午2点到4点" (another day's end with its own day).
std::string sayWhen(double start, std::optional<double> end, double now);
// A day alone as the assistant says it back: "后天（3月14日 星期六）".
std::string sayDay(double day, double now);

}  // namespace platform
