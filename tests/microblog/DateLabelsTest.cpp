// The micro-blog's day labels and ages, at a fixed now in a fixed zone:
// the virtual clock's 2026-03-02 08:00 UTC is Monday 16:00 in Shanghai.
#include <gtest/gtest.h>

#include "microblog/models/StatusTool.h"
#include "platform/base/Dates.h"
#include "platform/base/Device.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using microblog::StatusTool;

// The zone, the preferred language and the device locale are set through calls that take no
// object, so a value left by one test would reach the next. TearDown blanks all three, whichever
// of them the test changed.
class DateLabelsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::dates::setTimeZone("Asia/Shanghai"); }
  void TearDown() override {
    platform::dates::setTimeZone("");
    platform::setPreferredLanguage("");
    platform::Device::setLocale("");
  }
};

// Two languages take part in a row: the one passed to the labels and the one set as preferred.
// They differ for zh-Hant, which takes the Chinese forms, and for fr, which is neither Chinese nor
// English and gets the English ones.
TEST_F(DateLabelsTest, DaysInEachLanguage) {
  struct Language {
    const char* client;  // as the labels take it
    const char* tables;  // the localisation tables' language
    const char *today, *yesterday;
    bool chinese;
  } languages[] = {
      {"en", "en", "Today", "Yesterday", false},
      {"zh-Hans", "zh-Hans", "今天", "昨天", true},
      {"zh-Hant", "zh-Hans", "今天", "昨天", true},
      {"fr", "en", "Today", "Yesterday", false},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.client);
    // Set again on each pass, because the row's words for today and yesterday are those of this
    // language.
    platform::setPreferredLanguage(l.tables);
    struct Case {
      const char* day;
      // Both texts are built for each day and the row's chinese flag picks one. For zh-Hant,
      // 2026-03-02 must give "3月2日/今天"; for fr it must give "Mar. 2/Today".
      std::string english, chinese;  // getDateFromString
    } cases[] = {
        {"2026-03-02", std::string("Mar. 2/") + l.today, std::string("3月2日/") + l.today},
        {"2026-03-01", std::string("Mar. 1/") + l.yesterday, std::string("3月1日/") + l.yesterday},
        {"2026-02-27", "Feb. 27/Friday", "2月27日/星期五"},
        {"2026-03-03", "Mar. 3/Tuesday", "3月3日/星期二"},  // tomorrow: its weekday
        {"2025-12-25", "Dec. 25/Thursday", "12月25日/星期四"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.day);
      EXPECT_EQ(StatusTool::getDateFromString(c.day, l.client), l.chinese ? c.chinese : c.english);
    }
    // The day word alone, the weekday alone (never today), the month-day alone.
    EXPECT_EQ(StatusTool::getWorkDateFromString("2026-03-02", l.client), l.today);
    EXPECT_EQ(StatusTool::getWorkDateFromString("2026-03-01", l.client), l.yesterday);
    // Two days back lies beyond the day words, so the same method now answers with the weekday: 28
    // February 2026 is the Saturday before Monday 2 March.
    EXPECT_EQ(StatusTool::getWorkDateFromString("2026-02-28", l.client), l.chinese ? "星期六" : "Saturday");
    EXPECT_EQ(StatusTool::getWeekDateFromString("2026-03-02", l.client), l.chinese ? "星期一" : "Monday");
    EXPECT_EQ(StatusTool::getWeekDateFromString("2026-03-01", l.client), l.chinese ? "星期日" : "Sunday");
    EXPECT_EQ(StatusTool::getWorkDateFormatterFromString("2026-03-07", l.client), l.chinese ? "3月7日" : "Mar. 7");
  }
}

TEST_F(DateLabelsTest, EachMonthsAbbreviation) {
  // "May." carries the dot like the others, though nothing is cut from it.
  const char* months[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.", "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
  for (int m = 1; m <= 12; ++m) {
    char day[32];
    std::snprintf(day, sizeof day, "2025-%02d-15", m);
    // The year is dropped and the month loses its leading zero: with m = 3, "2025-03-15" gives
    // "Mar. 15" and "3月15日".
    EXPECT_EQ(StatusTool::getWorkDateFormatterFromString(day, "en"), std::string(months[m - 1]) + " 15");
    EXPECT_EQ(StatusTool::getWorkDateFormatterFromString(day, "zh-Hans"), std::to_string(m) + "月15日");
  }
}

TEST_F(DateLabelsTest, AgesInDaysAndMinutes) {
  // Ages count back from today, so a coming day is negative. 23 February is 5 days before the
  // month's end on the 28th and 2 more to 2 March, hence 7.
  EXPECT_EQ(StatusTool::getNumberFromDateString("2026-03-03"), -1.0);
  EXPECT_EQ(StatusTool::getNumberFromDateString("2026-03-02"), 0.0);
  EXPECT_EQ(StatusTool::getNumberFromDateString("2026-02-23"), 7.0);
  // 16:00:00 now: a moment 90 seconds back, and one of a fraction of a second.
  EXPECT_EQ(StatusTool::getMinuteFromDateString("2026-03-02 15:58:30"), 1.5);
  // Now becomes 16:00:00.7. Counting the fraction would give about 0.012 minutes instead of 0.
  platform::Clock::advance(0.7);
  EXPECT_EQ(StatusTool::getMinuteFromDateString("2026-03-02 16:00:00"), 0.0) << "now is read to the whole second";
}

TEST_F(DateLabelsTest, AnUnreadableTextGivesNoLabelAndNoAge) {
  // The last text is a valid moment, yet the day methods refuse it: they want the bare day and
  // nothing after it.
  for (const char* text : {"", "yesterday", "2026-13-01", "2026/03/02", "2026-03-02 10:00:00"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StatusTool::getDateFromString(text, "en"), "");
    EXPECT_EQ(StatusTool::getWorkDateFromString(text, "en"), "");
    EXPECT_EQ(StatusTool::getWeekDateFromString(text, "zh-Hans"), "");
    EXPECT_EQ(StatusTool::getWorkDateFormatterFromString(text, "zh-Hans"), "");
    EXPECT_FALSE(StatusTool::getNumberFromDateString(text));
  }
  // The reverse of the rule above: minutes need a time of day, so a bare day has no age here.
  EXPECT_FALSE(StatusTool::getMinuteFromDateString("2026-03-02"));
  EXPECT_FALSE(StatusTool::getMinuteFromDateString("four minutes ago"));
}

TEST_F(DateLabelsTest, TheLanguageFromTheDeviceLocale) {
  struct Case {
    const char* locale;
    const char* language;
  } cases[] = {
      {"zh_CN", "zh-Hans"}, {"zh_SG", "zh-Hans"}, {"zh", "zh-Hans"},  {"zh_TW", "zh-Hant"},
      {"zh-HK", "zh-Hant"}, {"zh_MO", "zh-Hant"}, {"en_US", "en"},    {"fr_FR", "fr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // Underscore and hyphen both separate the region. Taiwan, Hong Kong and Macau give zh-Hant,
    // the other Chinese locales here zh-Hans, and the rest keep just their language part.
    platform::Device::setLocale(c.locale);
    EXPECT_EQ(StatusTool::clientLanguage(), c.language);
  }
  // The labels follow it when given no language.
  platform::Device::setLocale("zh_TW");
  EXPECT_EQ(StatusTool::getWeekDateFromString("2026-03-02"), "星期一");
  platform::Device::setLocale("en_GB");
  // The second locale takes effect at once, so the language is read again at each call and not
  // kept from the first.
  EXPECT_EQ(StatusTool::getWeekDateFromString("2026-03-02"), "Monday");
}

}  // namespace
}  // namespace nimbra::test
