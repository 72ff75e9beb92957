// The date labels and ages of the server's dates. The server writes its
// days and moments in the device's zone; they are read with fixed digits
// (en_US) and compared with platform::Clock.
#include <unicode/locid.h>

#include <array>
#include <cmath>

#include "microblog/models/StatusTool.h"
#include "platform/base/Dates.h"
#include "platform/base/Device.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"

namespace nimbra::microblog {

namespace dates = platform::dates;

namespace {

constexpr const char* kLocale = "en_US";
constexpr const char* kDay = "yyyy-MM-dd";
constexpr const char* kMoment = "yyyy-MM-dd HH:mm:ss";

constexpr std::array<const char*, 12> kMonths = {"Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.",
                                                 "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
// Both weekday tables begin with Sunday because the weekday part counts from 1 for Sunday:
// 2015-03-07 has weekday 7, index 6, a Saturday.
constexpr std::array<const char*, 7> kWeekdaysChinese = {"星期日", "星期一", "星期二", "星期三",
                                                         "星期四", "星期五", "星期六"};
constexpr std::array<const char*, 7> kWeekdaysEnglish = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                         "Thursday", "Friday", "Saturday"};

// Both scripts share one set of labels, as these characters are written alike in them. A bare "zh"
// is not matched and would get the English labels, which is why clientLanguage adds the script.
bool chinese(const std::string& language) { return language == "zh-Hans" || language == "zh-Hant"; }

std::string languageOr(const std::string& language) {
  return language.empty() ? StatusTool::clientLanguage() : language;
}

// The day's midnight and its calendar parts, or nothing.
struct Day {
  double midnight = 0;
  dates::Components parts;
};
// The one gate for all four labels: text that does not parse stops here, and the label functions
// return "" before they ask for a language.
std::optional<Day> readDay(const std::string& text) {
  const auto at = dates::parse(text, kDay, "", kLocale);
  if (!at) return std::nullopt;
  return Day{*at, dates::components(*at)};
}

std::string monthDay(const Day& day, const std::string& language) {
  if (chinese(language)) return std::to_string(day.parts.month) + "月" + std::to_string(day.parts.day) + "日";
  const int m = day.parts.month;
  return std::string(m >= 1 && m <= 12 ? kMonths[static_cast<size_t>(m - 1)] : "") + " " + std::to_string(day.parts.day);
}

// The range test guards the table index; a weekday outside 1 to 7 gives an empty label.
std::string weekday(const Day& day, const std::string& language) {
  const int w = day.parts.weekday;
  if (w < 1 || w > 7) return "";
  return chinese(language) ? kWeekdaysChinese[static_cast<size_t>(w - 1)] : kWeekdaysEnglish[static_cast<size_t>(w - 1)];
}

std::string dayWord(const Day& day, const std::string& language) {
  const double now = platform::Clock::now();
  // Exact comparison of doubles works because both sides are a midnight in the same zone, not
  // moments within the day.
  if (day.midnight == dates::startOfDay(now)) return platform::localizedString("Today");
  if (day.midnight == dates::startOfDay(now - 86400)) return platform::localizedString("Yesterday");
  return weekday(day, language);
}

}  // namespace

std::string StatusTool::clientLanguage() {
  const std::string language = platform::Device::localeLanguage();
  if (language != "zh") return language;
  // The script the region writes (zh_TW → zh_Hant_TW), as ICU's likely
  // subtags tell it.
  icu::Locale locale(("zh_" + platform::Device::localeCountry()).c_str());
  // ICU functions do nothing when they are handed a failed status, so it must start as
  // U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  locale.addLikelySubtags(status);
  // Region TW gives Hant and so "zh-Hant"; CN gives Hans. A failed lookup also falls to "zh-Hans".
  return U_SUCCESS(status) && std::string(locale.getScript()) == "Hant" ? "zh-Hant" : "zh-Hans";
}

std::string StatusTool::getDateFromString(const std::string& text, const std::string& language) {
  const auto day = readDay(text);
  if (!day) return "";
  // Resolved once, so the two halves agree on the language. On a later date, "2015-03-07" in "en"
  // gives "Mar. 7/Saturday".
  const std::string lang = languageOr(language);
  return monthDay(*day, lang) + "/" + dayWord(*day, lang);
}

std::string StatusTool::getWorkDateFromString(const std::string& text, const std::string& language) {
  const auto day = readDay(text);
  return day ? dayWord(*day, languageOr(language)) : "";
}

std::string StatusTool::getWeekDateFromString(const std::string& text, const std::string& language) {
  const auto day = readDay(text);
  return day ? weekday(*day, languageOr(language)) : "";
}

std::string StatusTool::getWorkDateFormatterFromString(const std::string& text, const std::string& language) {
  const auto day = readDay(text);
  return day ? monthDay(*day, languageOr(language)) : "";
}

std::optional<double> StatusTool::getNumberFromDateString(const std::string& day) {
  const auto then = dates::parse(day, kDay, "", kLocale);
  if (!then) return std::nullopt;
  // Counts from midnight to midnight, so the hour of the call does not matter: at 15:00 on
  // 2015-03-07, "2015-03-05" is 172800 seconds back, 172800 / 3600 / 24 = 2.
  const double today = dates::startOfDay(platform::Clock::now());
  return (today - *then) / 3600 / 24;
}

std::optional<double> StatusTool::getMinuteFromDateString(const std::string& moment) {
  const auto then = dates::parse(moment, kMoment, "", kLocale);
  if (!then) return std::nullopt;
  // The stored moment has no fraction of a second, so the clock's is dropped too. 09:05:00 asked
  // at 09:07:30.8 is 150 / 60 = 2.5 minutes. The result keeps its fraction, and is negative for a
  // moment still ahead.
  const double now = std::floor(platform::Clock::now());
  return (now - *then) / 60;
}

}  // namespace nimbra::microblog
