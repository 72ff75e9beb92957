#include "platform/device/SpokenTime.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>
#include <vector>

#include "platform/base/Dates.h"
#include "platform/device/SpeechUnderstanding.h"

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
// An hour and its minutes: the number, 点, then 半, 一刻, 三刻 or minutes.
#define SPOKEN_CLOCK SPOKEN_NUMBER "(?:点钟|点|时|:|：)(?:(半)|(一刻)|(三刻)|" SPOKEN_NUMBER "(?:分钟|分)?)?(?:整)?"
// The groups of one SPOKEN_CLOCK.
constexpr int kClockGroups = 5;

// ---- the tables -------------------------------------------------------------------------

// The parts of the day. An hour said after one is moved into it:
enum class Shift {
  None,       // as said (早上八点 8:00)
  Small,      // 凌晨十二点, 半夜十二点 are 00:00
  Noon,       // 中午一点 is 13:00, 中午十二点 12:00
  Afternoon,  // 下午三点 15:00
  Evening,    // 晚上八点 20:00, 晚上十二点 the midnight that ends the evening
};
struct Period {
  const char* word;
  Shift shift;
  int usualHour;  // when no hour is said
  int endHour;    // the part is under way until this hour
};
const Period kPeriods[] = {
    {"凌晨", Shift::Small, 6, 6},       {"半夜", Shift::Small, 0, 4},      {"早上", Shift::None, 8, 10},
    {"早晨", Shift::None, 8, 10},       {"清晨", Shift::None, 7, 8},       {"上午", Shift::None, 9, 12},
    {"中午", Shift::Noon, 12, 14},      {"下午", Shift::Afternoon, 15, 18}, {"傍晚", Shift::Afternoon, 18, 19},
    {"晚上", Shift::Evening, 19, 24},   {"夜里", Shift::Evening, 21, 24},   {"夜晚", Shift::Evening, 19, 24},
};
const Period* period(const char* word) {
  for (const auto& p : kPeriods)
    if (std::string(word) == p.word) return &p;
  return nullptr;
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

// The days of the week, Monday 1 to Sunday 7; 末 is the weekend's Saturday.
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
                           {"本", Week::This},        {"上", Week::Last}};

// Units of a relative time or a length, in minutes.
struct Unit {
  const char* word;
  int minutes;
};
const Unit kUnits[] = {{"小时", 60}, {"钟头", 60}, {"分钟", 1}};

// Words that join the two ends of a range.
#define SPOKEN_RANGE "(?:到|至|~|～|-|—)"
// Words that only hedge an hour or a length (大概三点, 两个小时左右): read
// with it, never left in a title.
#define SPOKEN_ABOUT "(?:大概|大约|约莫|差不多|估计|大致|约)?"
#define SPOKEN_OR_SO "(?:左右|上下|前后)?"

// The holidays on fixed days of the year. Their words, longest first where
// one holds another.
struct FixedHoliday {
  const char* word;
  int month, day;
};
const FixedHoliday kFixedHolidays[] = {
    {"五一劳动节", 5, 1}, {"五一节", 5, 1}, {"十一国庆节", 10, 1}, {"元旦节", 1, 1}, {"元旦", 1, 1},     {"情人节", 2, 14},  {"妇女节", 3, 8},   {"三八节", 3, 8},
    {"植树节", 3, 12},  {"劳动节", 5, 1},   {"青年节", 5, 4},   {"儿童节", 6, 1},   {"建党节", 7, 1},
    {"建军节", 8, 1},   {"教师节", 9, 10},  {"国庆节", 10, 1},  {"国庆", 10, 1},    {"平安夜", 12, 24},
    {"圣诞节", 12, 25}, {"圣诞", 12, 25},
};
// Said in numbers (五一, 十一), the day of a holiday only where no number
// is read: not after another numeral, a week or 第, not before a unit.
const FixedHoliday kNumberHolidays[] = {{"五一", 5, 1}, {"十一", 10, 1}};

// The holidays of the Chinese calendar, and Qingming (a solar term), move
// from year to year: their days are this table's, for the years it holds.
// The days are those of the calendar as published for China (Beijing
// time): a new moon close to midnight puts a festival on the day the
// observatory reckons, which a rule of thumb gets wrong (2027's and 2030's
// Spring Festival). A year past the table's last is asked back, never
// guessed.
enum MovingHoliday { kSpringFestival, kLantern, kDragonBoat, kQixi, kMidAutumn, kDoubleNinth, kQingming, kMoving };
constexpr int kFirstTableYear = 2024, kLastTableYear = 2040;
// Month * 100 + day, per year from kFirstTableYear, in MovingHoliday order.
const int kMovingDays[kLastTableYear - kFirstTableYear + 1][kMoving] = {
    {210, 224, 610, 810, 917, 1011, 404},   // 2024
    {129, 212, 531, 829, 1006, 1029, 404},  // 2025
    {217, 303, 619, 819, 925, 1018, 405},   // 2026
    {206, 220, 609, 808, 915, 1008, 405},   // 2027
    {126, 209, 528, 826, 1003, 1026, 404},  // 2028
    {213, 227, 616, 816, 922, 1016, 404},   // 2029
    {203, 217, 605, 805, 912, 1005, 405},   // 2030
    {123, 206, 624, 824, 1001, 1024, 405},  // 2031
    {211, 225, 612, 812, 919, 1012, 404},   // 2032
    {131, 214, 601, 801, 908, 1001, 404},   // 2033
    {219, 305, 620, 820, 927, 1020, 405},   // 2034
    {208, 222, 610, 810, 916, 1009, 405},   // 2035
    {128, 211, 530, 828, 1004, 1027, 404},  // 2036
    {215, 301, 618, 817, 924, 1017, 404},   // 2037
    {204, 218, 607, 807, 913, 1007, 405},   // 2038
    {124, 207, 527, 826, 1002, 1026, 405},  // 2039
    {212, 226, 614, 814, 920, 1014, 404},   // 2040
};
struct MovingWord {
  const char* word;
  MovingHoliday holiday;
  int daysAfter;  // 除夕 is the day before the Spring Festival
};
const MovingWord kMovingWords[] = {
    {"春节", kSpringFestival, 0},  {"过年", kSpringFestival, 0},   {"大年初一", kSpringFestival, 0},
    {"大年三十", kSpringFestival, -1}, {"年三十", kSpringFestival, -1}, {"除夕", kSpringFestival, -1},
    {"元宵节", kLantern, 0},        {"元宵", kLantern, 0},           {"正月十五", kLantern, 0},
    {"清明节", kQingming, 0},       {"清明", kQingming, 0},          {"端午节", kDragonBoat, 0},
    {"端午", kDragonBoat, 0},       {"七夕节", kQixi, 0},            {"七夕", kQixi, 0},
    {"中秋节", kMidAutumn, 0},      {"中秋", kMidAutumn, 0},         {"重阳节", kDoubleNinth, 0},
    {"重阳", kDoubleNinth, 0},
};

// The office's own times of day, at the hours of its working day (9:00 to
// 18:00, lunch 11:30 to 13:30). Longer words first where one holds another.
struct OfficeTime {
  const char* word;
  int hour, minute;
};
const OfficeTime kOfficeTimes[] = {
    {"上班后第一件事", 9, 0}, {"上班第一件事", 9, 0}, {"早上第一件事", 9, 0}, {"中午下班前", 11, 30}, {"中午下班", 11, 30}, {"下午一上班", 13, 30}, {"下午上班", 13, 30},
    {"上班之前", 8, 30},    {"上班以前", 8, 30},  {"上班前", 8, 30},      {"一上班", 9, 0},
    {"刚上班", 9, 0},       {"上班以后", 9, 0},   {"上班之后", 9, 0},     {"上班后", 9, 0},
    {"上班的时候", 9, 0},   {"上班时", 9, 0},     {"一大早", 9, 0},       {"一早", 9, 0},
    {"吃午饭前", 11, 30},   {"午饭前", 11, 30},   {"午餐前", 11, 30},     {"午休前", 11, 30},
    {"吃完午饭", 13, 30},   {"午饭后", 13, 30},   {"午餐后", 13, 30},     {"午休后", 13, 30},
    {"午休结束", 13, 30},   {"下班之前", 17, 30}, {"下班以前", 17, 30},   {"下班前", 17, 30},
    {"快下班", 17, 30},     {"临下班", 17, 30},   {"下班以后", 18, 0},    {"下班之后", 18, 0},
    {"下班后", 18, 0},      {"下了班", 18, 0},    {"下班的时候", 18, 0},  {"下班时", 18, 0},
    {"下班", 18, 0},        {"上班", 9, 0},
};

// What an activity tells of the part of the day, for an hour said without
// one (七点吃早饭 is the morning's, 十点吃夜宵 the evening's).
struct Activity {
  const char* word;
  const char* periodOf;
};
const Activity kActivities[] = {
    {"早饭", "早上"}, {"早餐", "早上"}, {"早茶", "早上"}, {"早会", "早上"}, {"晨会", "早上"},
    {"晨跑", "早上"}, {"晨练", "早上"}, {"早操", "早上"}, {"早读", "早上"}, {"早班", "早上"},
    {"起床", "早上"}, {"午饭", "中午"}, {"午餐", "中午"}, {"午休", "中午"}, {"午睡", "中午"},
    {"午觉", "中午"}, {"晚饭", "晚上"}, {"晚餐", "晚上"}, {"夜宵", "晚上"}, {"宵夜", "晚上"},
    {"晚宴", "晚上"}, {"晚会", "晚上"}, {"晚班", "晚上"}, {"夜班", "晚上"}, {"夜跑", "晚上"},
    {"看球", "晚上"}, {"球赛", "晚上"}, {"看比赛", "晚上"}, {"直播", "晚上"}, {"看电视", "晚上"},
    {"睡觉", "晚上"},
};

// Words of a time that names no day or hour the reader can place (改天,
// 月底, 节后): asked back, never taken for now. A holiday said with 前, 后
// or 期间 is one too: which day before or after is not said.
const char* const kUnplaced[] = {
    "改天",     "改日",   "回头",   "过几天", "过两天", "过些天", "过段时间", "过阵子", "过一阵",
    "晚些时候", "晚点时候", "稍后", "有空的时候", "有时间的时候", "找个时间", "找时间", "抽空",
    "抽个时间", "月底",   "月初",   "月中",   "月末",   "年底",   "年初",     "年末",   "年中",
    "季度末",   "年前",   "年后",   "节前",   "节后",   "放假前", "放假后",   "下次",   "到时候",
    "某天",
};
#define SPOKEN_AROUND_A_HOLIDAY "(?:之前|以前|之后|以后|前|后|期间|假期|长假|放假)"

// ---- reading ----------------------------------------------------------------------------

struct Clock {
  int hour = 0, minute = 0;
  bool unreadable = false;
};

struct Reading {
  std::string text;  // what is left
  std::string dateWords, timeWords;
  std::optional<int> days;                // from today
  std::optional<std::array<int, 3>> ymd;  // a date said (year 0: the next such day; month 0: this month's or the next's)
  bool dayUnreadable = false;
  const Period* period = nullptr;
  std::optional<Clock> clock;
  std::optional<Clock> endClock;
  const Period* endPeriod = nullptr;
  bool relative = false;  // from now; its minutes none when they name no number
  std::optional<int> relativeMinutes;
  bool length = false;
  std::optional<int> lengthMinutes;
  const OfficeTime* office = nullptr;  // an office time said (下班前)
  std::string unplaced;                // words of a time that cannot be placed
};

// Takes the first match of `re` out of the text; `m` points into `held`, the
// text as it was. A match after 每 (每周一, 每天) names no one day: it is
// left in the text.
bool take(Reading& r, const std::regex& re, std::smatch& m, std::string& held) {
  held = r.text;
  static const std::string every = "每";
  for (auto from = held.cbegin(); std::regex_search(from, held.cend(), m, re);) {
    const std::string before(held.cbegin(), m[0].first);
    if (before.size() >= every.size() && before.compare(before.size() - every.size(), every.size(), every) == 0) {
      from = m[0].second;
      continue;
    }
    r.text = before + std::string(m[0].second, held.cend());
    return true;
  }
  return false;
}

// "一个半" of a unit: N, and a half when 半 follows; 半 alone is a half.
std::optional<int> minutesOf(const std::string& number, bool andAHalf, const std::string& unit) {
  int perUnit = 0;
  for (const auto& u : kUnits)
    if (unit == u.word) perUnit = u.minutes;
  if (number == "半") return perUnit / 2;
  const auto n = numberOf(number);
  if (!n || *n > 10000) return std::nullopt;
  return *n * perUnit + (andAHalf ? perUnit / 2 : 0);
}

void readRelative(Reading& r) {
  static const std::regex later("(?:再过|过)?(" SPOKEN_NUMBER "|半)(?:个)?(半)?(小时|钟头|分钟)(?:以后|之后|后)");
  static const std::regex after("(?:再过|过)(" SPOKEN_NUMBER "|半)(?:个)?(半)?(小时|钟头|分钟)");
  static const std::regex days(SPOKEN_NUMBER "天(?:以后|之后|后)");
  std::smatch m;
  std::string held;
  if (take(r, later, m, held) || take(r, after, m, held)) {
    r.timeWords += m[0].str();
    r.relative = true;
    r.relativeMinutes = minutesOf(m[1].str(), m[3].matched, m[4].str());
    return;
  }
  if (take(r, days, m, held)) {
    r.dateWords += m[0].str();
    if (const auto n = numberOf(m[1].str()); n && *n <= 3660) r.days = *n;
    else r.dayUnreadable = true;
  }
}

void readLength(Reading& r) {
  static const std::regex length(SPOKEN_ABOUT "(" SPOKEN_NUMBER "|半)(?:个)?(?:多)?(半)?(小时|钟头|分钟)" SPOKEN_OR_SO "(?:的)?");
  std::smatch m;
  std::string held;
  if (!take(r, length, m, held)) return;
  r.timeWords += m[0].str();
  r.length = true;
  r.lengthMinutes = minutesOf(m[1].str(), m[3].matched, m[4].str());
}

void readWeekday(Reading& r, int todayWeekday) {
  static const std::regex re("(下下|下|这|本|上)?(?:个)?(?:周|星期|礼拜)(一|二|三|四|五|六|日|天|末)");
  static const std::regex weekAlone("(下下|下|这|本|上)(?:个)?(?:周|星期|礼拜)");
  std::smatch m;
  std::string held;
  if (r.days || r.ymd) return;
  if (!take(r, re, m, held)) {
    // A week alone (下周有什么会): its Monday; this week's, today.
    if (!take(r, weekAlone, m, held)) return;
    r.dateWords += m[0].str();
    const std::string week = m[1].str();
    const int monday = 1 - todayWeekday;
    r.days = week == "下下" ? monday + 14 : week == "下" ? monday + 7 : week == "上" ? monday - 7 : 0;
    return;
  }
  r.dateWords += m[0].str();
  int weekday = 0;
  for (const auto& w : kWeekdays)
    if (m[2].str() == w.word) weekday = w.weekday;
  const bool weekend = m[2].str() == "末";
  if (!m[1].matched) {
    // 周三 alone: the next Wednesday after today; 周末 alone, this one.
    const int ahead = (weekday - todayWeekday + 7) % 7;
    r.days = weekend && todayWeekday >= 6 ? 0 : ahead == 0 ? 7 : ahead;
    return;
  }
  Week week = Week::Next;
  for (const auto& w : kWeeks)
    if (m[1].str() == w.word) week = w.week;
  const int monday = 1 - todayWeekday;  // this week's Monday, from today
  switch (week) {
    // This weekend, said on its Sunday, is today.
    case Week::This: r.days = weekend && todayWeekday == 7 ? 0 : monday + weekday - 1; break;
    case Week::Next: r.days = monday + 7 + weekday - 1; break;
    case Week::Following: r.days = monday + 14 + weekday - 1; break;
    case Week::Last: r.days = monday - 7 + weekday - 1; break;
  }
}

void readDate(Reading& r, const dates::Components& today) {
  static const std::regex ofMonth("(下|这|本)(?:个)?月" SPOKEN_NUMBER "(?:日|号)");
  static const std::regex full("(?:" SPOKEN_NUMBER "年)?" SPOKEN_NUMBER "月" SPOKEN_NUMBER "(?:日|号)");
  static const std::regex dayOfMonth(SPOKEN_NUMBER "(?:日|号)");
  std::smatch m;
  std::string held;
  if (r.days || r.ymd) return;
  if (take(r, ofMonth, m, held)) {
    r.dateWords += m[0].str();
    const auto day = numberOf(m[2].str());
    int year = today.year, month = today.month;
    if (m[1].str() == "下" && ++month > 12) month = 1, ++year;
    if (!day) r.dayUnreadable = true;
    else r.ymd = std::array<int, 3>{year, month, *day};
    return;
  }
  static const std::regex monthAlone("(下|这|本)(?:个)?月");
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
    return;
  }
  // A month alone (下个月开会): the next month's first day; this month's, today.
  if (take(r, monthAlone, m, held)) {
    r.dateWords += m[0].str();
    if (m[1].str() != "下") {
      r.days = 0;
      return;
    }
    const int month = today.month == 12 ? 1 : today.month + 1;
    r.ymd = std::array<int, 3>{today.month == 12 ? today.year + 1 : today.year, month, 1};
  }
}

// The character before byte `at` of `text` and the one at `at` ("" none).
std::string characterBefore(const std::string& text, size_t at) {
  size_t from = at;
  while (from > 0 && (static_cast<unsigned char>(text[--from]) & 0xC0) == 0x80) {
  }
  return text.substr(from, at - from);
}
std::string characterAt(const std::string& text, size_t at) {
  size_t to = at + (at < text.size() ? 1 : 0);
  while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
  return text.substr(at, to - at);
}
bool isOneOf(const std::string& c, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (c == w) return true;
  return false;
}

// A holiday: its day this year, or next year's once this year's has gone;
// with a year said (今年, 明年, 2027年), that year's. A day the table does
// not know, or a holiday said with 前, 后 or 期间, is a time that cannot be
// placed.
void readHoliday(Reading& r, const dates::Components& today, double startOfToday) {
  if (r.days || r.ymd || r.dayUnreadable) return;
  size_t at = std::string::npos, length = 0;
  int month = 0, day = 0, daysAfter = 0;
  std::optional<MovingHoliday> moving;
  auto consider = [&](const char* word, size_t found) {
    if (found == std::string::npos || found >= at) return false;
    at = found;
    length = std::char_traits<char>::length(word);
    return true;
  };
  for (const auto& h : kFixedHolidays)
    if (consider(h.word, r.text.find(h.word))) month = h.month, day = h.day, moving.reset();
  for (const auto& h : kMovingWords)
    if (consider(h.word, r.text.find(h.word))) moving = h.holiday, daysAfter = h.daysAfter;
  for (const auto& h : kNumberHolidays) {
    for (size_t found = r.text.find(h.word); found != std::string::npos; found = r.text.find(h.word, found + 1)) {
      const std::string before = characterBefore(r.text, found);
      const std::string after = characterAt(r.text, found + std::char_traits<char>::length(h.word));
      const bool number = isOneOf(before, {"零", "一", "二", "两", "三", "四", "五", "六", "七", "八", "九", "十",
                                          "周", "期", "拜", "第", "初", "月"}) ||
                          (before.size() == 1 && std::isdigit(static_cast<unsigned char>(before[0]))) ||
                          isOneOf(after, {"零", "一", "二", "两", "三", "四", "五", "六", "七", "八", "九", "十",
                                          "点", "时", "号", "日", "月", "年", "分", "个", "天", "刻", ":", "：",
                                          "岁", "次", "楼", "层", "块", "元", "人", "位", "份", "张", "条", "倍",
                                          "周", "%", "半"});
      if (number) continue;
      if (consider(h.word, found)) month = h.month, day = h.day, moving.reset();
      break;
    }
  }
  if (at == std::string::npos) return;
  // A year said before it.
  static const std::regex yearBefore("(?:" SPOKEN_NUMBER "年|今年|明年|后年)$");
  std::smatch m;
  const std::string head = r.text.substr(0, at);
  std::optional<int> year;
  size_t from = at;
  bool yearUnreadable = false;
  if (std::regex_search(head, m, yearBefore)) {
    from = size_t(m.position(0));
    const std::string said = m[0].str();
    if (said == "今年") year = today.year;
    else if (said == "明年") year = today.year + 1;
    else if (said == "后年") year = today.year + 2;
    else if (const auto n = numberOf(m[1].str()); n && *n >= 1000) year = *n;
    else yearUnreadable = true;
  }
  size_t to = at + length;
  // 那天, 当天 are the day itself; 前, 后, 期间 no day said.
  static const std::regex around("^(?:节)?" SPOKEN_AROUND_A_HOLIDAY);
  static const std::regex itself("^(?:节)?(?:那天|那一天|当天|的时候|那会儿)");
  const std::string tail = r.text.substr(to);
  bool placed = !yearUnreadable;
  if (std::regex_search(tail, m, around)) {
    to += size_t(m.length(0));
    placed = false;
  } else if (std::regex_search(tail, m, itself)) {
    to += size_t(m.length(0));
  }
  const std::string words = r.text.substr(from, to - from);
  r.text.erase(from, to - from);
  if (!placed) {
    r.unplaced += words;
    return;
  }
  auto dayIn = [&](int y) -> std::optional<double> {
    int mo = month, d = day;
    if (moving) {
      if (y < kFirstTableYear || y > kLastTableYear) return std::nullopt;
      const int md = kMovingDays[y - kFirstTableYear][*moving];
      mo = md / 100, d = md % 100;
    }
    return dates::add(dates::makeDate(y, mo, d), dates::Unit::Day, daysAfter);
  };
  std::optional<double> when = dayIn(year.value_or(today.year));
  if (!year && (!when || *when < startOfToday)) when = dayIn(today.year + 1);
  if (!when) {
    r.unplaced += words;
    return;
  }
  r.dateWords += words;
  const auto c = dates::components(*when);
  r.ymd = std::array<int, 3>{c.year, c.month, c.day};
}

// An office time, when no hour is said (六点下班 is about leaving at six).
void readOfficeTime(Reading& r) {
  static const std::regex clock(SPOKEN_CLOCK);
  if (r.text.find("班") == std::string::npos && r.text.find("午") == std::string::npos &&
      r.text.find("早") == std::string::npos)
    return;
  if (std::regex_search(r.text, clock)) return;
  for (const auto& o : kOfficeTimes) {
    const size_t at = r.text.find(o.word);
    if (at == std::string::npos) continue;
    r.text.erase(at, std::char_traits<char>::length(o.word));
    r.timeWords += o.word;
    r.office = &o;
    return;
  }
}

// The part of the day an activity tells, for an hour said without one.
void readActivity(Reading& r) {
  if (!r.clock || r.period || r.office) return;
  for (const auto& a : kActivities)
    if (r.text.find(a.word) != std::string::npos) {
      r.period = period(a.periodOf);
      return;
    }
}

void readUnplaced(Reading& r) {
  for (const char* word : kUnplaced) {
    const size_t at = r.text.find(word);
    if (at == std::string::npos) continue;
    r.text.erase(at, std::char_traits<char>::length(word));
    r.unplaced += word;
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
    if (*d.periodOf) r.period = period(d.periodOf);
    return;
  }
}

// The earliest part of the day said in `text`, taken out of it.
const Period* takePeriod(std::string& text, std::string& words) {
  size_t best = std::string::npos;
  const Period* found = nullptr;
  for (const auto& p : kPeriods) {
    const size_t at = text.find(p.word);
    if (at < best) best = at, found = &p;
  }
  if (!found) return nullptr;
  text.erase(best, std::string(found->word).size());
  words += found->word;
  return found;
}

Clock clockOf(const std::smatch& m, int first) {
  Clock c;
  const auto hour = numberOf(m[first].str());
  int minute = 0;
  if (m[first + 1].matched) minute = 30;
  else if (m[first + 2].matched) minute = 15;
  else if (m[first + 3].matched) minute = 45;
  else if (m[first + 4].matched) {
    const auto said = numberOf(m[first + 4].str());
    minute = said ? *said : 60;
  }
  if (!hour || *hour > 24 || minute >= 60) c.unreadable = true;
  else c.hour = *hour, c.minute = minute;
  return c;
}

void readClock(Reading& r) {
  // A range first, so that its end is not left in the text.
  static const std::regex range(SPOKEN_ABOUT SPOKEN_CLOCK SPOKEN_RANGE
                                "(凌晨|半夜|早上|早晨|清晨|上午|中午|下午|傍晚|晚上|夜里|夜晚)?" SPOKEN_CLOCK SPOKEN_OR_SO);
  static const std::regex clock(SPOKEN_ABOUT SPOKEN_CLOCK SPOKEN_OR_SO);
  std::smatch m;
  std::string held;
  if (take(r, range, m, held)) {
    r.timeWords += m[0].str();
    r.clock = clockOf(m, 1);
    r.endClock = clockOf(m, kClockGroups + 2);
    if (m[kClockGroups + 1].matched) r.endPeriod = period(m[kClockGroups + 1].str().c_str());
    return;
  }
  if (take(r, clock, m, held)) {
    r.timeWords += m[0].str();
    r.clock = clockOf(m, 1);
  }
}

// The hour said, moved into the part of the day said with it (rule 1); 24
// stands for the midnight that ends the day.
int hourOfDay(int said, const Period* p) {
  if (said > 12 || said == 0) return said;
  if (!p) return said <= 6 ? said + 12 : said;  // the office rule
  switch (p->shift) {
    case Shift::None: return said;
    case Shift::Small: return said == 12 ? 0 : said;
    case Shift::Noon: return said <= 5 ? said + 12 : said;
    case Shift::Afternoon: return said == 12 ? 12 : said + 12;
    case Shift::Evening: return said == 12 ? 24 : said + 12;
  }
  return said;
}

// A bare hour that may be the morning's or the evening's (rule 3).
bool eitherHalf(const Clock& c, const Period* p) { return !p && c.hour >= 7 && c.hour <= 11; }

std::optional<double> dayOf(const std::array<int, 3>& ymd, const dates::Components& today, double startOfToday) {
  auto exists = [](int y, int m, int d) -> std::optional<double> {
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1 || y > 9999) return std::nullopt;
    const double t = dates::makeDate(y, m, d);
    const auto c = dates::components(t);
    if (c.year != y || c.month != m || c.day != d) return std::nullopt;
    return t;
  };
  auto [year, month, dayOfMonth] = ymd;
  if (year > 0) return exists(year, month, dayOfMonth);
  std::optional<double> day;
  if (month > 0) {
    // The next such day from today on.
    day = exists(today.year, month, dayOfMonth);
    if (!day || *day < startOfToday) day = exists(today.year + 1, month, dayOfMonth);
    return day;
  }
  // The next such day of a month from today on: this month's or the next's.
  day = exists(today.year, today.month, dayOfMonth);
  if (!day || *day < startOfToday)
    day = today.month == 12 ? exists(today.year + 1, 1, dayOfMonth) : exists(today.year, today.month + 1, dayOfMonth);
  return day;
}

std::string hourText(double t) {
  char text[16];
  const auto c = dates::components(t);
  std::snprintf(text, sizeof text, "%02d:%02d:00", c.hour, c.minute);
  return text;
}

}  // namespace spoken_time

const std::string& spokenTimeStart() {
  static const std::string pattern = [] {
    std::string p = "(?:";
    for (const auto& d : spoken_time::kDayWords) p += std::string(d.word) + "|";
    for (const auto& d : spoken_time::kPeriods) p += std::string(d.word) + "|";
    for (const auto& h : spoken_time::kFixedHolidays) p += std::string(h.word) + "|";
    for (const auto& h : spoken_time::kMovingWords) p += std::string(h.word) + "|";
    for (const auto& o : spoken_time::kOfficeTimes) p += std::string(o.word) + "|";
    for (const char* u : spoken_time::kUnplaced) p += std::string(u) + "|";
    p += "(?:下下|下|这|本|上)?(?:个)?(?:周|星期|礼拜)(?:一|二|三|四|五|六|日|天|末)|";
    p += "(?:下|这|本)(?:个)?月|(?:再过|过)|";
    p += SPOKEN_NUMBER "(?:点|时|:|：|月|日|号|年|天|个|分钟|小时)|半(?:个)?小时)";
    return p;
  }();
  return pattern;
}

SpokenTime readSpokenTime(const std::string& sentence, double now) {
  using namespace spoken_time;
  const dates::Components today = dates::components(now);
  const int todayWeekday = today.weekday == 1 ? 7 : today.weekday - 1;  // Monday 1 .. Sunday 7
  const double startOfToday = dates::startOfDay(now);
  const double thisMinute = std::floor(now / 60) * 60;
  Reading r;
  r.text = sentence;
  readRelative(r);
  readLength(r);
  readWeekday(r, todayWeekday);
  readDate(r, today);
  readHoliday(r, today, startOfToday);
  readDayWord(r);
  readOfficeTime(r);
  if (const Period* p = takePeriod(r.text, r.timeWords)) r.period = p;
  readClock(r);
  readActivity(r);
  readUnplaced(r);

  SpokenTime out;
  out.dateWords = r.dateWords;
  out.timeWords = r.timeWords;
  out.unplacedWords = r.unplaced;
  out.rest = r.text;
  // Rule 8: a time that cannot be placed gives none.
  if (!r.unplaced.empty()) return out;
  auto write = [&](double start, std::optional<double> end) {
    out.date = dates::format(start, "yyyy-MM-dd");
    out.time = hourText(start);
    if (end) {
      out.endDate = dates::format(*end, "yyyy-MM-dd");
      out.endTime = hourText(*end);
    }
  };
  auto withLength = [&](double start) -> std::optional<double> {
    if (!r.lengthMinutes) return std::nullopt;
    return dates::add(start, dates::Unit::Minute, *r.lengthMinutes);
  };

  // Rule 5: a length that names no number gives no time at all.
  if (r.length && !r.lengthMinutes) return out;
  // Rule 6: from now, whatever else was said.
  if (r.relative) {
    if (!r.relativeMinutes) return out;
    const double start = dates::add(thisMinute, dates::Unit::Minute, *r.relativeMinutes);
    write(start, withLength(start));
    return out;
  }

  // The day (rule 5: a day that does not exist gives nothing).
  std::optional<double> day;
  const bool daySaid = r.days || r.ymd || r.dayUnreadable;
  if (r.ymd) day = dayOf(*r.ymd, today, startOfToday);
  else if (r.days) day = dates::add(startOfToday, dates::Unit::Day, *r.days);
  if (r.dayUnreadable || (r.ymd && !day)) return out;
  if (r.clock && r.clock->unreadable) {
    if (day) out.date = dates::format(*day, "yyyy-MM-dd");
    else out.date = dates::format(startOfToday, "yyyy-MM-dd");
    return out;
  }
  if (!r.length && !daySaid && !r.period && !r.clock && !r.office) return out;  // nothing said

  // The hour (rules 1 and 2), in minutes from the start of the day.
  std::optional<int> minutes;
  bool partAlone = false, dayAlone = false;
  if (r.clock) {
    minutes = hourOfDay(r.clock->hour, r.period) * 60 + r.clock->minute;
  } else if (r.office) {
    minutes = r.office->hour * 60 + r.office->minute;
  } else if (r.period) {
    minutes = r.period->usualHour * 60;
    partAlone = true;
  } else if (daySaid) {
    minutes = kDefaultScheduleHour * 60;
    dayAlone = true;
  }
  const double base = day.value_or(startOfToday);
  if (!minutes) {
    // A length alone: from now.
    write(thisMinute, withLength(thisMinute));
    return out;
  }
  double start = dates::add(base, dates::Unit::Minute, *minutes);
  // Rule 3: never read into the past when the words allow another reading.
  if (start < thisMinute && (!daySaid || base == startOfToday)) {
    const double underWayUntil = r.period ? dates::add(base, dates::Unit::Hour, r.period->endHour) : 0;
    if (r.clock && eitherHalf(*r.clock, r.period) &&
        dates::add(start, dates::Unit::Hour, 12) >= thisMinute) {
      start = dates::add(start, dates::Unit::Hour, 12);
    } else if ((partAlone && thisMinute < underWayUntil) || (dayAlone && base == startOfToday)) {
      start = thisMinute;
    } else if (!daySaid) {
      start = dates::add(start, dates::Unit::Day, 1);
    }
  }
  // An office time without a day is the next working day's.
  if (r.office && !daySaid)
    for (int i = 0; i < 2 && dates::components(start).weekday % 6 == 1; ++i)
      start = dates::add(start, dates::Unit::Day, 1);
  // The end of a range: in the start's part of the day, after the start.
  std::optional<double> end = withLength(start);
  if (r.endClock) {
    if (r.endClock->unreadable) {
      out.date = dates::format(start, "yyyy-MM-dd");
      return out;
    }
    const Period* p = r.endPeriod ? r.endPeriod : r.period;
    const double startDay = dates::startOfDay(start);
    double e = dates::add(startDay, dates::Unit::Minute, hourOfDay(r.endClock->hour, p) * 60 + r.endClock->minute);
    // 八点到十点 read as 20:00: its end is 22:00, not the morning's ten.
    for (int i = 0; i < 2 && e <= start; ++i) e = dates::add(e, dates::Unit::Hour, 12);
    end = e;
  }
  write(start, end);
  return out;
}

namespace {

const char* const kWeekdayNames[] = {"", "星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};

// "3月13日 星期五".
std::string dateInWords(const dates::Components& c) {
  return std::to_string(c.month) + "月" + std::to_string(c.day) + "日 " + kWeekdayNames[c.weekday];
}

// The part of the day and the hour: {"下午", "4点"}, {"上午", "9点半"},
// {"晚上", "8点20分"}, {"半夜", "12点"}.
std::pair<std::string, std::string> hourInWords(const dates::Components& c) {
  std::string part;
  int hour = c.hour;
  if (hour == 0) part = "半夜", hour = 12;
  else if (hour < 6) part = "凌晨";
  else if (hour < 9) part = "早上";
  else if (hour < 12) part = "上午";
  else if (hour < 13) part = "中午";
  else if (hour < 18) part = "下午", hour -= 12;
  else if (hour < 19) part = "傍晚", hour -= 12;
  else part = "晚上", hour -= 12;
  std::string minutes;
  if (c.minute == 30) minutes = "半";
  else if (c.minute != 0) minutes = std::to_string(c.minute) + "分";
  return {part, std::to_string(hour) + "点" + minutes};
}

const char* nearDay(double day, double now) {
  const double today = dates::startOfDay(now);
  static const std::pair<int, const char*> near[] = {{-1, "昨天"}, {0, "今天"}, {1, "明天"}, {2, "后天"}};
  for (const auto& [days, word] : near)
    if (dates::isSameDay(day, dates::add(today, dates::Unit::Day, days))) return word;
  return nullptr;
}

}  // namespace

std::string sayDay(double day, double now) {
  const std::string date = dateInWords(dates::components(day));
  const char* near = nearDay(day, now);
  return near ? std::string(near) + "（" + date + "）" : date;
}

std::string sayWhen(double start, std::optional<double> end, double now) {
  // "明天（…）下午4点", "3月16日 星期一 上午9点半".
  auto dayThenHour = [now](double t) {
    const std::string day = sayDay(t, now);
    const auto [part, hour] = hourInWords(dates::components(t));
    return day + (nearDay(t, now) ? "" : " ") + part + hour;
  };
  std::string text = dayThenHour(start);
  if (end && *end > start) {
    // The end's day only when it is not the start's, its part of the day
    // only when it is another (下午3点到5点).
    const auto [startPart, startHour] = hourInWords(dates::components(start));
    const auto [endPart, endHour] = hourInWords(dates::components(*end));
    if (!dates::isSameDay(start, *end)) text += "到" + dayThenHour(*end);
    else text += "到" + (endPart == startPart ? std::string() : endPart) + endHour;
  }
  return text;
}

}  // namespace platform

#undef SPOKEN_NUMBER
#undef SPOKEN_CLOCK
#undef SPOKEN_RANGE
#undef SPOKEN_ABOUT
#undef SPOKEN_OR_SO
#undef SPOKEN_AROUND_A_HOLIDAY
