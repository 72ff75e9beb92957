#include "platform/device/SpokenTime.h"

#include <array>
#include <cstdio>
#include <regex>
#include <vector>

#include "platform/base/Dates.h"

namespace platform {

namespace spoken_time {

// "三" 3, "十一" 11, "二十三" 23, "两" 2, "零五" 5, "12" 12; none when the
// text is not a number.
std::optional<int> numberOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  if (text.find_first_not_of("0123456789") == std::string::npos) {
    if (text.size() > 4) return std::nullopt;
    return std::stoi(text);
  }
  static const std::vector<std::pair<std::string, int>> digits = {
      {"零", 0}, {"〇", 0}, {"一", 1}, {"二", 2}, {"两", 2}, {"三", 3}, {"四", 4},
      {"五", 5}, {"六", 6}, {"七", 7}, {"八", 8}, {"九", 9}};
  int total = 0, current = -1;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 3, "十") == 0) {
      total += (current < 0 ? 1 : current) * 10;
      current = -1;
      i += 3;
      continue;
    }
    bool found = false;
    for (const auto& [word, value] : digits) {
      if (text.compare(i, word.size(), word) == 0) {
        current = (current > 0 ? current * 10 : 0) + value;
        i += word.size();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return total + (current < 0 ? 0 : current);
}

// Alternatives, not a bracket: the regex reads bytes, and a bracket of
// three-byte characters would match their bytes one by one.
#define SPOKEN_NUMBER "([0-9]+|(?:零|〇|一|二|两|三|四|五|六|七|八|九|十)+)"

// ---- the tables -------------------------------------------------------------------------

// The parts of the day. An hour said after one is moved into it:
enum class Shift {
  None,       // as said (早上八点 8:00)
  Small,      // 凌晨十二点 is 00:00
  Noon,       // 中午一点 is 13:00, 中午十二点 12:00
  Afternoon,  // 下午三点 15:00
  Evening,    // 晚上八点 20:00, 晚上十二点 the midnight that ends the evening
};
struct Period {
  const char* word;
  Shift shift;
  int usualHour;  // when no hour is said
};
const Period kPeriods[] = {
    {"凌晨", Shift::Small, 6},          {"早上", Shift::None, 8},          {"早晨", Shift::None, 8},
    {"清晨", Shift::None, 7},           {"上午", Shift::None, 9},          {"中午", Shift::Noon, 12},
    {"下午", Shift::Afternoon, 15},     {"傍晚", Shift::Afternoon, 18},    {"晚上", Shift::Evening, 19},
    {"夜里", Shift::Evening, 21},       {"夜晚", Shift::Evening, 19},
};
const Period& period(const char* word) {
  for (const auto& p : kPeriods)
    if (std::string(word) == p.word) return p;
  return kPeriods[0];
}

// Days said by a word, some with their part of the day (今晚: today, in the
// evening). Longer words first: 大后天 holds 后天.
struct DayWord {
  const char* word;
  int days;              // from today
  const char* periodOf;  // "" none
};
const DayWord kDayWords[] = {
    {"今晚上", 0, "晚上"}, {"明晚上", 1, "晚上"}, {"昨晚上", -1, "晚上"},
    {"大后天", 3, ""}, {"大前天", -3, ""}, {"后天", 2, ""},       {"明天", 1, ""},       {"明日", 1, ""},
    {"今天", 0, ""},   {"今日", 0, ""},    {"昨天", -1, ""},      {"前天", -2, ""},      {"今晚", 0, "晚上"},
    {"明晚", 1, "晚上"}, {"昨晚", -1, "晚上"}, {"今早", 0, "早上"}, {"明早", 1, "早上"}, {"今晨", 0, "早上"},
    {"明晨", 1, "早上"},
};

// The days of the week, Monday 1 to Sunday 7.
struct WeekdayWord {
  const char* word;
  int weekday;
};
const WeekdayWord kWeekdays[] = {{"一", 1}, {"二", 2}, {"三", 3}, {"四", 4}, {"五", 5},
                                 {"六", 6}, {"日", 7}, {"天", 7}, {"末", 6}};

// Which week a weekday is in.
enum class Week { Next, This, Following, Last };
struct WeekWord {
  const char* word;
  Week week;
};
const WeekWord kWeeks[] = {{"下下", Week::Following}, {"下", Week::Next}, {"这", Week::This},
                           {"本", Week::This},        {"上", Week::Last}, {"", Week::Next}};

// ---- reading ----------------------------------------------------------------------------

struct Reading {
  std::string text;  // what is left
  std::string dateWords, timeWords;
  std::optional<int> days;                  // from today
  std::optional<std::array<int, 3>> ymd;    // a date said (year 0: the next such day)
  bool dayUnreadable = false;
  const Period* period = nullptr;
  std::optional<int> hour, minute;
  bool timeUnreadable = false;
};

// Takes the first match of `re` out of the text; `m` points into `held`, the
// text as it was.
bool take(Reading& r, const std::regex& re, std::smatch& m, std::string& held) {
  held = r.text;
  if (!std::regex_search(held, m, re)) return false;
  r.text = m.prefix().str() + m.suffix().str();
  return true;
}

void readWeekday(Reading& r, int todayWeekday) {
  static const std::regex re(
      "(下下|下|这|本|上)?(?:个)?(?:周|星期|礼拜)(一|二|三|四|五|六|日|天|末)");
  std::smatch m;
  std::string held;
  if (r.days || r.ymd || !take(r, re, m, held)) return;
  r.dateWords += m[0].str();
  int weekday = 0;
  for (const auto& w : kWeekdays)
    if (m[2].str() == w.word) weekday = w.weekday;
  Week week = Week::Next;
  for (const auto& w : kWeeks)
    if (m[1].str() == w.word) {
      week = w.week;
      break;
    }
  if (!m[1].matched) {
    // 周三 alone: the next Wednesday after today.
    int ahead = (weekday - todayWeekday + 7) % 7;
    r.days = ahead == 0 ? 7 : ahead;
    return;
  }
  const int monday = 1 - todayWeekday;  // this week's Monday, from today
  switch (week) {
    case Week::This: r.days = monday + weekday - 1; break;
    case Week::Next: r.days = monday + 7 + weekday - 1; break;
    case Week::Following: r.days = monday + 14 + weekday - 1; break;
    case Week::Last: r.days = monday - 7 + weekday - 1; break;
  }
}

void readDate(Reading& r) {
  static const std::regex full("(?:" SPOKEN_NUMBER "年)?" SPOKEN_NUMBER "月" SPOKEN_NUMBER "(?:日|号)");
  static const std::regex dayOfMonth(SPOKEN_NUMBER "(?:日|号)");
  std::smatch m;
  std::string held;
  if (r.days || r.ymd) return;
  if (take(r, full, m, held)) {
    r.dateWords += m[0].str();
    const auto year = m[1].matched ? numberOf(m[1].str()) : std::optional<int>(0);
    const auto month = numberOf(m[2].str()), day = numberOf(m[3].str());
    if (!year || !month || !day) r.dayUnreadable = true;
    else r.ymd = std::array<int, 3>{*year, *month, *day};
    return;
  }
  if (take(r, dayOfMonth, m, held)) {
    r.dateWords += m[0].str();
    const auto day = numberOf(m[1].str());
    if (!day) r.dayUnreadable = true;
    else r.ymd = std::array<int, 3>{0, 0, *day};
  }
}

void readDayWord(Reading& r) {
  if (r.days || r.ymd || r.dayUnreadable) return;
  for (const auto& d : kDayWords) {
    const size_t at = r.text.find(d.word);
    if (at == std::string::npos) continue;
    r.text.erase(at, std::string(d.word).size());
    r.dateWords += d.word;
    r.days = d.days;
    if (*d.periodOf) r.period = &period(d.periodOf);
    return;
  }
}

void readPeriod(Reading& r) {
  // The earliest part of the day said; 明天晚上 gives 晚上 even after 今晚.
  size_t best = std::string::npos;
  const Period* found = nullptr;
  for (const auto& p : kPeriods) {
    const size_t at = r.text.find(p.word);
    if (at < best) best = at, found = &p;
  }
  if (!found) return;
  r.text.erase(best, std::string(found->word).size());
  r.timeWords += found->word;
  r.period = found;
}

void readClock(Reading& r) {
  static const std::regex clock(SPOKEN_NUMBER "(?:点钟|点|时|:|：)(?:(半)|(一刻)|(三刻)|" SPOKEN_NUMBER
                                "(?:分钟|分)?)?(?:整)?");
  std::smatch m;
  std::string held;
  if (!take(r, clock, m, held)) return;
  r.timeWords += m[0].str();
  const auto hour = numberOf(m[1].str());
  int minute = 0;
  if (m[2].matched) minute = 30;
  else if (m[3].matched) minute = 15;
  else if (m[4].matched) minute = 45;
  else if (m[5].matched) {
    const auto said = numberOf(m[5].str());
    minute = said ? *said : 60;
  }
  if (!hour || minute >= 60) {
    r.timeUnreadable = true;
    return;
  }
  r.hour = *hour;
  r.minute = minute;
}

// The hour said, moved into the part of the day said with it; 24 stands
// for the midnight that ends the day. None: no such hour.
std::optional<int> hourOfDay(int said, const Period* p) {
  if (said < 0 || said > 24) return std::nullopt;
  // A 24-hour clock hour needs no part of the day.
  if (!p || said > 12) return said;
  switch (p->shift) {
    case Shift::None: return said;
    case Shift::Small: return said == 12 ? 0 : said;
    case Shift::Noon: return said <= 5 ? said + 12 : said;
    case Shift::Afternoon: return said == 12 ? 12 : said + 12;
    case Shift::Evening: return said == 12 || said == 0 ? 24 : said + 12;
  }
  return said;
}

}  // namespace spoken_time

const std::string& spokenTimeStart() {
  static const std::string pattern = [] {
    std::string p = "(?:";
    for (const auto& d : spoken_time::kDayWords) p += std::string(d.word) + "|";
    for (const auto& d : spoken_time::kPeriods) p += std::string(d.word) + "|";
    p += "(?:下下|下|这|本|上)?(?:个)?(?:周|星期|礼拜)(?:一|二|三|四|五|六|日|天|末)|";
    p += SPOKEN_NUMBER "(?:点|时|:|：|月|日|号|年))";
    return p;
  }();
  return pattern;
}

SpokenTime readSpokenTime(const std::string& sentence, double now) {
  using namespace spoken_time;
  const dates::Components today = dates::components(now);
  const int todayWeekday = today.weekday == 1 ? 7 : today.weekday - 1;  // Monday 1 .. Sunday 7
  Reading r;
  r.text = sentence;
  readWeekday(r, todayWeekday);
  readDate(r);
  readDayWord(r);
  readPeriod(r);
  readClock(r);

  SpokenTime out;
  out.dateWords = r.dateWords;
  out.timeWords = r.timeWords;
  out.rest = r.text;
  // The day.
  std::optional<double> day;
  const double startOfToday = dates::startOfDay(now);
  if (r.ymd) {
    auto [year, month, dayOfMonth] = *r.ymd;
    auto exists = [](int y, int m, int d) -> std::optional<double> {
      if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1 || y > 9999) return std::nullopt;
      const double t = dates::makeDate(y, m, d);
      const auto c = dates::components(t);
      if (c.year != y || c.month != m || c.day != d) return std::nullopt;
      return t;
    };
    if (year > 0) {
      day = exists(year, month, dayOfMonth);
    } else if (month > 0) {
      // The next such day from today on.
      day = exists(today.year, month, dayOfMonth);
      if (!day || *day < startOfToday) day = exists(today.year + 1, month, dayOfMonth);
    } else {
      // The next such day of a month from today on: this month's or the next's.
      day = exists(today.year, today.month, dayOfMonth);
      if (!day || *day < startOfToday)
        day = today.month == 12 ? exists(today.year + 1, 1, dayOfMonth) : exists(today.year, today.month + 1, dayOfMonth);
    }
  } else if (r.days) {
    day = dates::add(startOfToday, dates::Unit::Day, *r.days);
  } else if (!r.dayUnreadable && (r.period || r.hour || r.timeUnreadable)) {
    day = startOfToday;  // a time alone is today's
  }

  // The time.
  std::optional<int> hour;
  int minute = 0;
  if (r.hour) {
    hour = hourOfDay(*r.hour, r.period);
    minute = *r.minute;
  } else if (r.period && !r.timeUnreadable) {
    hour = r.period->usualHour;
  }
  if (day && !(r.dayUnreadable)) {
    if (hour == 24) {
      // Midnight at the end of the day said (晚上十二点半 is half past it).
      day = dates::add(*day, dates::Unit::Day, 1);
      hour = 0;
    }
    out.date = dates::format(*day, "yyyy-MM-dd");
    if (hour) {
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:00", *hour, minute);
      out.time = text;
    }
  }
  return out;
}

}  // namespace platform

#undef SPOKEN_NUMBER
