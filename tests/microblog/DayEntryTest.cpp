// The look at one day of a blog that comes before a write sent again after
// a lost answer: the page is asked from the day after (across a month's and
// a year's end), the day's entry is found among the page's days (a day
// without an entry is none), and a page the client cannot read is said so
// rather than taken for a day without the write.
#include <gtest/gtest.h>

#include "microblog/models/DayEntry.h"
#include "platform/base/Value.h"

namespace nimbra::test {
namespace {

using microblog::DayEntry;
using platform::Value;

TEST(DayEntry, ThePageIsAskedFromTheDayAfter) {
  const std::pair<const char*, const char*> cases[] = {
      {"2026-03-02", "2026-03-03"}, {"2026-02-28", "2026-03-01"}, {"2024-02-28", "2024-02-29"},
      {"2026-12-31", "2027-01-01"}, {"no day", "no day"},
  };
  for (const auto& [day, cursor] : cases) EXPECT_EQ(DayEntry::cursorFor(day), cursor) << day;
}

TEST(DayEntry, TheDaysEntryIsFoundAndADayWithoutOneIsNone) {
  const Value page = Value::parse(R"({"discessList": [
      {"workdate": "2026-03-03", "userid": "1", "contents": null},
      {"id": "77", "workdate": "2026-03-02", "userid": "1",
       "contents": {"htmlstr": "早上&lt;开会&gt;\n</br>下午写周报", "textstr": "早上<开会>\n下午写周报"},
       "replyVoArray": [{"id": "9", "userid": "4", "content": "收到"}]}]})");
  auto found = DayEntry::readDay(page, "2026-03-02");
  ASSERT_TRUE(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->Id, "77");
  EXPECT_TRUE(microblog::entryHoldsText(**found, "早上<开会>")) << "in its markup, escaped as sent";
  EXPECT_TRUE(microblog::entryHoldsText(**found, "下午写周报"));
  EXPECT_FALSE(microblog::entryHoldsText(**found, "晚上"));
  EXPECT_TRUE(microblog::entryHasComment(**found, "4", "收到"));
  EXPECT_FALSE(microblog::entryHasComment(**found, "1", "收到")) << "another's comment";

  auto empty = DayEntry::readDay(page, "2026-03-03");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty) << "a day without an entry";
  auto absent = DayEntry::readDay(Value::parse(R"({"discessList": null})"), "2026-03-02");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);

  for (const char* unreadable : {R"([])", R"({"discessList": {}})", R"({"discessList": [1]})"})
    EXPECT_FALSE(DayEntry::readDay(Value::parse(unreadable), "2026-03-02")) << unreadable;
}

}  // namespace
}  // namespace nimbra::test
