// The calendar reader's bounds against files written to hold it: a repeat
// rule that never matches, one that matches so rarely that libical would
// walk centuries of seconds between two occurrences, and a time zone that
// changes every second. Each read comes back within the store's bound
// with what it could read and a reason saying what it cut short; a write
// to another calendar is not held behind such a read for longer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"

namespace platform {
namespace {

// The files below write their times in UTC.
double utcAt(int y, int mo, int d, int h = 0, int mi = 0) { return dates::makeDate(y, mo, d, h, mi, 0, "UTC"); }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a busy machine may add to the bound before the read is late: the
// unbounded reads these files caused took minutes to hours.
constexpr double kSlack = 20;

std::string calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& uid, const std::string& rule, const std::string& start = "20260302T090000Z") {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\nDTSTART:" + start +
         "\r\nDURATION:PT1H\r\n" + (rule.empty() ? "" : "RRULE:" + rule + "\r\n") + "END:VEVENT\r\n";
}

// A zone whose two observances take turns every second, from 1970 on.
std::string perSecondZone(const std::string& tzid) {
  return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
         "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nRRULE:FREQ=SECONDLY;INTERVAL=2\r\n"
         "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0800\r\nEND:STANDARD\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:19700101T000001\r\nRRULE:FREQ=SECONDLY;INTERVAL=2\r\n"
         "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0900\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

struct Case {
  const char* name;
  std::string text;
  // The titles the read still gives from March 2026 on, in order.
  std::vector<std::string> titles;
  // A word of the reason the read gives for what it cut ("" when nothing).
  const char* reason;
};

TEST(CalendarReaderBounds, EachHostileFileReadsWithinTheBoundSayingWhatItCut) {
  const Case cases[] = {
      {"a rule stepping by the minute whose date never comes",
       calendar(event("never", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30") + event("plain", "")),
       {"plain"},
       "never"},
      // Its three seconds come two years on, found without walking there.
      {"a rule stepping by the second whose date comes once in four years",
       calendar(event("leap", "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=29;COUNT=3") + event("plain", "")),
       {"plain", "leap", "leap", "leap"},
       ""},
      {"many daily rules whose date never comes",
       [] {
         std::string body;
         for (int i = 0; i < 400; ++i) body += event("d" + std::to_string(i), "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=31");
         return calendar(body + event("plain", ""));
       }(),
       {"plain"},
       "d"},
      {"a zone of the file's own that changes every second",
       calendar(perSecondZone("Elsewhere/Seconds") +
                "BEGIN:VEVENT\r\nUID:zoned\r\nSUMMARY:zoned\r\nDTSTART;TZID=Elsewhere/Seconds:20260305T090000\r\n"
                "DURATION:PT1H\r\nEND:VEVENT\r\n"),
       {"zoned"},
       "Elsewhere/Seconds"},
      // A sound hourly rule still expands, every occurrence of it.
      {"an hourly rule on two days",
       calendar(event("hourly", "FREQ=HOURLY;INTERVAL=5;BYMONTHDAY=3,4;UNTIL=20260305T000000Z")),
       std::vector<std::string>(10, "hourly"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    auto read = CalendarStore::readEvents(c.text, utcAt(2026, 3, 1), utcAt(3000, 1, 1), "c");
    const double took = secondsSince(start);
    ASSERT_TRUE(read) << read.error().describe();
    EXPECT_LT(took, CalendarStore::kMaxReadSeconds + kSlack);
    std::vector<std::string> titles;
    for (const auto& e : *read) titles.push_back(e.title);
    EXPECT_EQ(titles, c.titles);
    const std::string note = CalendarStore::lastReadNote();
    if (*c.reason) EXPECT_NE(note.find(c.reason), std::string::npos) << note;
    else EXPECT_EQ(note, "");
  }
}

TEST(CalendarReaderBounds, AnHourlyRuleKeepsItsStepAcrossDaysItSkips) {
  // Every five hours from 2 March 09:00, on the 3rd and 4th only, read
  // from the 3rd on: the steps stay where 09:00 on the 2nd puts them.
  auto read = CalendarStore::readEvents(calendar(event("h", "FREQ=HOURLY;INTERVAL=5;BYMONTHDAY=3,4")),
                                        utcAt(2026, 3, 3), utcAt(2026, 3, 5), "c");
  ASSERT_TRUE(read) << read.error().describe();
  std::vector<double> starts;
  for (const auto& e : *read) starts.push_back(e.start);
  EXPECT_EQ(starts, (std::vector<double>{utcAt(2026, 3, 3, 0), utcAt(2026, 3, 3, 5), utcAt(2026, 3, 3, 10), utcAt(2026, 3, 3, 15),
                                         utcAt(2026, 3, 3, 20), utcAt(2026, 3, 4, 1), utcAt(2026, 3, 4, 6), utcAt(2026, 3, 4, 11),
                                         utcAt(2026, 3, 4, 16), utcAt(2026, 3, 4, 21)}));
}

TEST(CalendarReaderBounds, AZoneTooBusyToUseFallsBackToTheSystemsZoneOfItsName) {
  const std::string text =
      calendar(perSecondZone("Asia/Shanghai") +
               "BEGIN:VEVENT\r\nUID:z\r\nSUMMARY:z\r\nDTSTART;TZID=Asia/Shanghai:20260305T090000\r\n"
               "DURATION:PT1H\r\nEND:VEVENT\r\n");
  const auto start = std::chrono::steady_clock::now();
  auto read = CalendarStore::readEvents(text, utcAt(2026, 3, 1), utcAt(2026, 4, 1), "c");
  EXPECT_LT(secondsSince(start), CalendarStore::kMaxReadSeconds + kSlack);
  ASSERT_TRUE(read) << read.error().describe();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].start, dates::makeDate(2026, 3, 5, 9, 0, 0, "Asia/Shanghai"));
  EXPECT_NE(CalendarStore::lastReadNote().find("Asia/Shanghai"), std::string::npos) << CalendarStore::lastReadNote();
}

TEST(CalendarReaderBounds, AWriteIsNotHeldBehindAHostileReadForLongerThanTheBound) {
  CalendarAccess::setAnswer(CalendarAnswer::Grant);
  std::string body;
  for (int i = 0; i < 400; ++i) body += event("d" + std::to_string(i), "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=31");
  ASSERT_TRUE(fs::writeFileAtomic(CalendarStore::pathOf("hostile"), calendar(body)));

  CalendarStore store;
  // The store's lock is held for the whole of each call: the reader's own
  // time is how long it can hold a writer.
  std::atomic<bool> reading{false};
  double readTook = 0;
  std::thread reader([&] {
    reading = true;
    const auto start = std::chrono::steady_clock::now();
    (void)store.events(utcAt(2026, 3, 1), utcAt(2026, 4, 1), {"hostile"});
    readTook = secondsSince(start);
  });
  while (!reading) std::this_thread::yield();
  CalendarEvent mine;
  mine.title = "mine";
  mine.start = utcAt(2026, 3, 9, 9);
  mine.end = utcAt(2026, 3, 9, 10);
  const auto start = std::chrono::steady_clock::now();
  auto saved = store.saveEvent(mine);
  const double took = secondsSince(start);
  reader.join();
  ASSERT_TRUE(saved) << saved.error().describe();
  EXPECT_LT(readTook, CalendarStore::kMaxReadSeconds + kSlack);
  EXPECT_LT(took, CalendarStore::kMaxReadSeconds + kSlack);
  EXPECT_EQ(store.events(utcAt(2026, 3, 1), utcAt(2026, 4, 1), {CalendarStore::kDefaultCalendar}).size(), 1u);
}

}  // namespace
}  // namespace platform
