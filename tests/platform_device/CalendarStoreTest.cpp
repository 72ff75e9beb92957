// The device calendar's iCalendar files: what a save writes reads back
// through a fresh store and through libical alone, repeating events are
// expanded with one identifier, occurrences are removed and saved one by
// one, and a file that does not read is never written over.
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"

namespace platform {
namespace {

double at(int y, int mo, int d, int h = 0, int mi = 0) { return dates::makeDate(y, mo, d, h, mi); }

std::string defaultFile() { return CalendarStore::pathOf(CalendarStore::kDefaultCalendar); }

class CalendarStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { CalendarAccess::setAnswer(CalendarAnswer::Grant); }

  // A weekly meeting (Mondays 09:00-10:00 from 2 March 2026, nine weeks)
  // written into the default calendar's file as another program would.
  static void writeWeekly(const std::string& calendar = CalendarStore::kDefaultCalendar) {
    const std::string start = dates::format(at(2026, 3, 2, 9), "yyyyMMdd'T'HHmmss'Z'", "UTC");
    const std::string end = dates::format(at(2026, 3, 2, 10), "yyyyMMdd'T'HHmmss'Z'", "UTC");
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VEVENT\r\nUID:weekly\r\n"
        "SUMMARY:周会\r\nDTSTART:" + start + "\r\nDTEND:" + end +
        "\r\nRRULE:FREQ=WEEKLY;COUNT=9\r\nX-OTHER-APP:kept\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(fs::writeFileAtomic(CalendarStore::pathOf(calendar), text));
  }
  static std::vector<double> starts(const std::vector<CalendarEvent>& events) {
    std::vector<double> out;
    for (const auto& e : events) out.push_back(e.start);
    return out;
  }

  CalendarStore store;
};

TEST_F(CalendarStoreTest, ASavedEventReadsBackThroughAFreshStoreAndThroughLibicalAlone) {
  CalendarEvent event;
  event.title = "项目评审：第二轮";
  event.notes = "带上电脑\n第二行; 逗号, 反斜杠\\";
  event.location = "三楼";
  event.start = at(2026, 3, 5, 14);
  event.end = at(2026, 3, 5, 16);
  event.alarms = {at(2026, 3, 5, 13, 15), at(2026, 3, 5, 15, 40)};
  auto saved = store.saveEvent(event);
  ASSERT_TRUE(saved) << saved.error().describe();
  EXPECT_FALSE(saved->empty());

  CalendarStore fresh;
  auto back = fresh.eventWithIdentifier(*saved);
  ASSERT_TRUE(back);
  CalendarEvent expected = event;
  expected.identifier = *saved;
  expected.calendar = CalendarStore::kDefaultCalendar;
  EXPECT_EQ(*back, expected);
  // The file is private and a calendar any iCalendar reader takes.
  struct stat st {};
  ASSERT_EQ(stat(defaultFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string text = fs::readFile(defaultFile()).value_or("");
  icalcomponent* root = icalparser_parse_string(text.c_str());
  ASSERT_TRUE(root);
  EXPECT_EQ(icalcomponent_count_errors(root), 0);
  icalcomponent* vevent = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
  ASSERT_TRUE(vevent);
  EXPECT_EQ(std::string(icalcomponent_get_uid(vevent)), *saved);
  EXPECT_EQ(std::string(icalcomponent_get_summary(vevent)), event.title);
  EXPECT_EQ(std::string(icalcomponent_get_description(vevent)), event.notes);
  EXPECT_EQ(icaltime_as_timet(icalcomponent_get_dtstart(vevent)), static_cast<time_t>(event.start));
  std::vector<double> alarms;
  for (icalcomponent* a = icalcomponent_get_first_component(vevent, ICAL_VALARM_COMPONENT); a;
       a = icalcomponent_get_next_component(vevent, ICAL_VALARM_COMPONENT))
    alarms.push_back(icaltime_as_timet(
        icalproperty_get_trigger(icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY)).time));
  EXPECT_EQ(alarms, event.alarms);
  icalcomponent_free(root);

  // Saved again, the same event changes in place.
  expected.title = "项目评审：改期";
  expected.alarms.clear();
  auto again = store.saveEvent(expected);
  ASSERT_TRUE(again) << again.error().describe();
  EXPECT_EQ(*again, *saved);
  auto all = fresh.events(at(2026, 1, 1), at(2027, 1, 1));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], expected);
}

TEST_F(CalendarStoreTest, AWeeklyEventIsItsOccurrencesUnderOneIdentifier) {
  ASSERT_NO_FATAL_FAILURE(writeWeekly());
  auto weeks = store.events(at(2026, 3, 1), at(2026, 6, 1));
  ASSERT_EQ(weeks.size(), 9u);
  std::set<std::string> ids;
  for (size_t i = 0; i < weeks.size(); ++i) {
    ids.insert(weeks[i].identifier);
    EXPECT_EQ(weeks[i].start, dates::add(at(2026, 3, 2, 9), dates::Unit::Day, 7 * static_cast<int>(i)));
    EXPECT_EQ(weeks[i].end - weeks[i].start, 3600);
    EXPECT_EQ(weeks[i].title, "周会");
    EXPECT_EQ(weeks[i].occurrence, weeks[i].start);
  }
  EXPECT_EQ(ids, std::set<std::string>{"weekly"});
  // A range sees only its own weeks; the lookup gives the first.
  EXPECT_EQ(store.events(at(2026, 3, 20), at(2026, 4, 1)).size(), 2u);
  EXPECT_EQ(store.eventWithIdentifier("weekly")->start, at(2026, 3, 2, 9));

  // One week removed, one moved: the others stay as they were.
  ASSERT_TRUE(store.removeOccurrence(weeks[2]));
  CalendarEvent moved = weeks[4];
  moved.start = at(2026, 3, 31, 15);
  moved.end = at(2026, 3, 31, 16);
  moved.title = "周会（改到周二）";
  ASSERT_TRUE(store.saveEvent(moved));
  auto after = CalendarStore().events(at(2026, 3, 1), at(2026, 6, 1));
  ASSERT_EQ(after.size(), 8u);
  std::vector<double> expected = starts(weeks);
  expected.erase(expected.begin() + 2);
  expected[3] = moved.start;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(starts(after), expected);
  for (const auto& e : after) {
    EXPECT_EQ(e.identifier, "weekly");
    EXPECT_EQ(e.title, e.start == moved.start ? moved.title : "周会");
  }
  // What the other program wrote is still there.
  EXPECT_NE(fs::readFile(defaultFile()).value_or("").find("X-OTHER-APP:kept"), std::string::npos);
}

TEST_F(CalendarStoreTest, ADamagedFileIsRefusedWithItsReasonAndNeverWrittenOver) {
  const std::string damaged =
      "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:a\nSUMMARY:keep me\nDTSTART:20260305T010000Z\n"
      "DTEND:20260305T020000Z\nEND:VEVENT\nBEGIN:VEVENT\nUID:b\nDTSTART:2026-03-0";
  ASSERT_TRUE(fs::writeFileAtomic(defaultFile(), damaged));
  auto check = CalendarStore::check(CalendarStore::kDefaultCalendar);
  ASSERT_FALSE(check);
  EXPECT_NE(check.error().message().find("cannot be read"), std::string::npos) << check.error().message();

  CalendarEvent event;
  event.title = "new";
  event.start = at(2026, 3, 6, 9);
  event.end = at(2026, 3, 6, 10);
  auto saved = store.saveEvent(event);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), check.error().message());
  // Its events are out of sight: a removal finds none and writes nothing.
  (void)store.removeEvent("a");
  EXPECT_EQ(fs::readFile(defaultFile()), damaged);
  EXPECT_TRUE(store.events(at(2026, 1, 1), at(2027, 1, 1)).empty());
  // Another calendar still works beside it.
  ASSERT_NO_FATAL_FAILURE(writeWeekly("home"));
  EXPECT_EQ(store.events(at(2026, 3, 1), at(2026, 3, 8)).size(), 1u);

  // Text that is no calendar at all is refused too.
  auto notIcal = CalendarStore::readEvents("hello\nworld\n", 0, 1e10, "x");
  ASSERT_FALSE(notIcal);
  EXPECT_FALSE(notIcal.error().message().empty());
}

TEST_F(CalendarStoreTest, RefusedAccessReadsNothingAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(writeWeekly());
  const auto before = fs::readFile(defaultFile());
  CalendarAccess::setAnswer(CalendarAnswer::Deny);
  EXPECT_TRUE(store.events(at(2026, 3, 1), at(2026, 6, 1)).empty());
  EXPECT_FALSE(store.eventWithIdentifier("weekly"));
  EXPECT_TRUE(store.calendars().empty());
  CalendarEvent event;
  event.title = "x";
  auto saved = store.saveEvent(event);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "access to the calendar was refused");
  EXPECT_FALSE(store.removeEvent("weekly"));
  EXPECT_EQ(fs::readFile(defaultFile()), before);
}

TEST_F(CalendarStoreTest, AnEventSavedToTheDefaultCalendarLeavesTheOtherOne) {
  ASSERT_TRUE(fs::writeFileAtomic(CalendarStore::pathOf("home"),
                                  "BEGIN:VCALENDAR\nVERSION:2.0\nX-WR-CALNAME:家里\nBEGIN:VEVENT\nUID:h1\n"
                                  "SUMMARY:私事\nDTSTART:20260305T100000Z\nDTEND:20260305T110000Z\nEND:VEVENT\n"
                                  "END:VCALENDAR\n"));
  auto calendars = store.calendars();
  ASSERT_EQ(calendars.size(), 2u);
  EXPECT_EQ(calendars[0].identifier, CalendarStore::kDefaultCalendar);
  EXPECT_EQ(calendars[1].identifier, "home");
  EXPECT_EQ(calendars[1].title, "家里");
  EXPECT_EQ(store.events(0, 1e10, {"home"}).size(), 1u);

  auto event = store.eventWithIdentifier("h1");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->calendar, "home");
  event->calendar = store.defaultCalendarForNewEvents().identifier;
  ASSERT_TRUE(store.saveEvent(*event));
  EXPECT_TRUE(store.events(0, 1e10, {"home"}).empty());
  auto mine = store.events(0, 1e10, {CalendarStore::kDefaultCalendar});
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].identifier, "h1");
  EXPECT_EQ(mine[0].title, "私事");
}

TEST_F(CalendarStoreTest, TimesInZonesDatesAndRelativeAlarmsReadAsTheDeviceSeesThem) {
  const std::string text =
      "BEGIN:VCALENDAR\nVERSION:2.0\n"
      "BEGIN:VEVENT\nUID:tz\nSUMMARY:zoned\nDTSTART;TZID=Asia/Tokyo:20260405T090000\nDURATION:PT90M\n"
      "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER;RELATED=END:-PT15M\nEND:VALARM\n"
      "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT10M\nEND:VALARM\nEND:VEVENT\n"
      "BEGIN:VEVENT\nUID:day\nSUMMARY:all day\nDTSTART;VALUE=DATE:20260406\nEND:VEVENT\n"
      "BEGIN:VEVENT\nUID:floating\nSUMMARY:local\nDTSTART:20260407T080000\nDTEND:20260407T083000\nEND:VEVENT\n"
      "END:VCALENDAR\n";
  auto read = CalendarStore::readEvents(text, at(2026, 4, 1), at(2026, 5, 1), "c");
  ASSERT_TRUE(read) << read.error().describe();
  ASSERT_EQ(read->size(), 3u);
  const auto& zoned = (*read)[0];
  const double tokyoNine = dates::makeDate(2026, 4, 5, 9, 0, 0, "Asia/Tokyo");
  EXPECT_EQ(zoned.start, tokyoNine);
  EXPECT_EQ(zoned.end, tokyoNine + 5400);
  EXPECT_EQ(zoned.alarms, (std::vector<double>{tokyoNine + 5400 - 900, tokyoNine - 600}));
  EXPECT_EQ((*read)[1].start, at(2026, 4, 6));
  EXPECT_EQ((*read)[1].end, at(2026, 4, 7));
  EXPECT_EQ((*read)[2].start, at(2026, 4, 7, 8));
}

// Calendar programs write a fixed-time reminder in the zone the user picked
// (a TZID on the trigger): it rings at that instant, not shifted by that
// zone's difference from the device's. A repeating event's reminder rings
// before each occurrence, not only before the first.
TEST_F(CalendarStoreTest, AZonedReminderRingsAtItsInstantAndEveryOccurrenceHasItsOwn) {
  const std::string text =
      "BEGIN:VCALENDAR\nVERSION:2.0\n"
      "BEGIN:VEVENT\nUID:fixed\nSUMMARY:fixed\nDTSTART:20260405T010000Z\nDURATION:PT1H\n"
      "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER;VALUE=DATE-TIME;TZID=Asia/Tokyo:20260405T084500\nEND:VALARM\n"
      "END:VEVENT\n"
      "BEGIN:VEVENT\nUID:weekly\nSUMMARY:weekly\nDTSTART:20260406T010000Z\nDURATION:PT1H\n"
      "RRULE:FREQ=WEEKLY;COUNT=3\n"
      "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT10M\nEND:VALARM\nEND:VEVENT\n"
      "END:VCALENDAR\n";
  auto read = CalendarStore::readEvents(text, at(2026, 4, 1), at(2026, 5, 1), "c");
  ASSERT_TRUE(read) << read.error().describe();
  ASSERT_EQ(read->size(), 4u);
  std::vector<CalendarEvent> weeks;
  for (const auto& e : *read) {
    if (e.identifier == "fixed")
      EXPECT_EQ(e.alarms, std::vector<double>{dates::makeDate(2026, 4, 5, 8, 45, 0, "Asia/Tokyo")});
    else
      weeks.push_back(e);
  }
  ASSERT_EQ(weeks.size(), 3u);
  for (const auto& week : weeks) EXPECT_EQ(week.alarms, std::vector<double>{week.start - 600}) << week.start;
}

// A batch of saves: each outcome as a save of its own would give, what is
// read back the same, and each calendar file written once for the batch
// (the plain events) while a repeating series, an event moving to another
// calendar and an event named twice are still saved as single saves are.
TEST_F(CalendarStoreTest, ABatchSavesAsSingleSavesDoWritingEachFileOnce) {
  writeWeekly();
  const std::string kept = *fs::readFile(defaultFile());
  CalendarEvent old;
  old.title = "旧的";
  old.start = at(2026, 3, 3, 9);
  old.end = at(2026, 3, 3, 10);
  auto oldId = store.saveEvent(old);
  ASSERT_TRUE(oldId);
  CalendarEvent elsewhere = old;
  elsewhere.title = "别处";
  elsewhere.calendar = "other";
  auto elsewhereId = store.saveEvent(elsewhere);
  ASSERT_TRUE(elsewhereId);

  std::vector<CalendarEvent> batch;
  for (int i = 0; i < 20; ++i) {
    CalendarEvent e;
    e.title = "新 " + std::to_string(i);
    e.start = at(2026, 4, 1 + i, 9);
    e.end = at(2026, 4, 1 + i, 10);
    e.alarms = {at(2026, 4, 1 + i, 8, 30)};
    batch.push_back(e);
  }
  CalendarEvent changed = old;  // a plain event, changed in place
  changed.identifier = *oldId;
  changed.title = "改过";
  batch.push_back(changed);
  CalendarEvent series = store.seriesIn(CalendarStore::kDefaultCalendar)->front();  // the weekly rule
  ASSERT_EQ(series.identifier, "weekly");
  series.title = "周会（改）";
  batch.push_back(series);
  CalendarEvent moving = elsewhere;  // from "other" to the default calendar
  moving.identifier = *elsewhereId;
  moving.calendar = "";
  batch.push_back(moving);
  CalendarEvent twice = changed;  // named twice: the later one wins
  twice.title = "再改";
  batch.push_back(twice);

  const long long before = CalendarStore::filesWritten();
  const auto results = store.saveEvents(batch);
  ASSERT_EQ(results.size(), batch.size());
  for (const auto& r : results) ASSERT_TRUE(r) << r.error().describe();
  // The default file once for the plain events, then once each for the
  // series, the move (into the default calendar, out of the other one) and
  // the second naming.
  EXPECT_EQ(CalendarStore::filesWritten() - before, 1 + 1 + 2 + 1);
  EXPECT_EQ(*results[20], *oldId);
  EXPECT_EQ(*results[21], "weekly");
  EXPECT_EQ(*results[22], *elsewhereId);

  CalendarStore fresh;
  auto mine = fresh.seriesIn(CalendarStore::kDefaultCalendar);
  ASSERT_TRUE(mine);
  std::map<std::string, CalendarEvent> byId;
  for (const auto& e : *mine) byId[e.identifier] = e;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(byId.count(*results[static_cast<size_t>(i)]));
    const CalendarEvent& e = byId[*results[static_cast<size_t>(i)]];
    EXPECT_EQ(e.title, batch[static_cast<size_t>(i)].title);
    EXPECT_EQ(e.start, batch[static_cast<size_t>(i)].start);
    EXPECT_EQ(e.alarms, batch[static_cast<size_t>(i)].alarms);
  }
  EXPECT_EQ(byId[*oldId].title, "再改");
  EXPECT_EQ(byId["weekly"].title, "周会（改）");
  EXPECT_EQ(fresh.events(at(2026, 3, 1), at(2026, 6, 1), {CalendarStore::kDefaultCalendar}).size(),
            20u + 1 + 9 + 1);  // the rule kept: nine Mondays
  EXPECT_EQ(byId[*elsewhereId].title, "别处");
  EXPECT_TRUE(fresh.seriesIn("other")->empty());
  // The other program's rule keeps its own property.
  EXPECT_NE(fs::readFile(defaultFile())->find("X-OTHER-APP:kept"), std::string::npos);
  EXPECT_NE(kept, *fs::readFile(defaultFile()));
}

// A calendar read or written is kept parsed: while its file is as the
// store left it, a mirror's calls (title, series, a batch, a removal, an
// occurrence saved on its own) parse nothing, and what they see and write
// is what the file holds, read by libical alone; a file another program
// replaced, even with one of the same size, is read again.
TEST_F(CalendarStoreTest, AFileIsParsedOnceUntilAnotherProgramChangesIt) {
  writeWeekly();
  long long parsed = CalendarStore::filesParsed();
  ASSERT_TRUE(store.seriesIn(CalendarStore::kDefaultCalendar));
  EXPECT_EQ(CalendarStore::filesParsed() - parsed, 1);

  parsed = CalendarStore::filesParsed();
  EXPECT_EQ(store.defaultCalendarForNewEvents().identifier, CalendarStore::kDefaultCalendar);
  const CalendarEvent weekly = store.seriesIn(CalendarStore::kDefaultCalendar)->front();
  std::vector<CalendarEvent> batch;
  for (int i = 0; i < 20; ++i) {
    CalendarEvent e;
    e.title = "新 " + std::to_string(i);
    e.start = at(2026, 4, 1 + i, 9);
    e.end = at(2026, 4, 1 + i, 10);
    batch.push_back(e);
  }
  const auto saved = store.saveEvents(batch);
  for (const auto& r : saved) ASSERT_TRUE(r) << r.error().describe();
  ASSERT_TRUE(store.removeSeries(*saved[3]));
  CalendarEvent moved = store.events(at(2026, 3, 9), at(2026, 3, 10)).at(0);  // the second Monday
  ASSERT_EQ(moved.identifier, weekly.identifier);
  moved.start += 3600;
  moved.end += 3600;
  ASSERT_TRUE(store.saveEvent(moved));
  CalendarEvent again = batch[5];
  again.identifier = *saved[5];
  again.title = "改过";
  ASSERT_TRUE(store.saveEvents({again})[0]);
  const auto mine = store.seriesIn(CalendarStore::kDefaultCalendar);
  ASSERT_TRUE(mine);
  EXPECT_EQ(CalendarStore::filesParsed() - parsed, 0) << "the file as the store left it was parsed again";

  // What the store sees is what the file holds.
  const std::string text = fs::readFile(defaultFile()).value_or("");
  const auto onDisk = CalendarStore::readEvents(text, at(2026, 1, 1), at(2027, 1, 1), CalendarStore::kDefaultCalendar);
  ASSERT_TRUE(onDisk) << onDisk.error().describe();
  EXPECT_EQ(store.events(at(2026, 1, 1), at(2027, 1, 1), {CalendarStore::kDefaultCalendar}), *onDisk);
  EXPECT_EQ(onDisk->size(), 19u + 9);
  size_t vevents = 0;
  for (size_t at = text.find("BEGIN:VEVENT"); at != std::string::npos; at = text.find("BEGIN:VEVENT", at + 1))
    ++vevents;
  EXPECT_EQ(vevents, 19u + 1 + 1) << "each event once, the moved Monday beside its rule";
  EXPECT_EQ(mine->size(), 19u + 1);
  EXPECT_NE(text.find("X-OTHER-APP:kept"), std::string::npos);
  EXPECT_NE(text.find("SUMMARY:改过"), std::string::npos);

  // Another program's file of the same size in its place: read again.
  std::string other = text;
  other.replace(other.find("周会"), std::string("周会").size(), "例会");
  ASSERT_EQ(other.size(), text.size());
  ASSERT_TRUE(fs::writeFileAtomic(defaultFile(), other));
  parsed = CalendarStore::filesParsed();
  const auto theirs = store.seriesIn(CalendarStore::kDefaultCalendar);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(CalendarStore::filesParsed() - parsed, 1);
  EXPECT_TRUE(std::any_of(theirs->begin(), theirs->end(), [](const CalendarEvent& e) { return e.title == "例会"; }));
}

// The series a batch leaves is made from its saves: each saved plain event
// read from its component, the others as they were. It is what the file
// gives when read again, in the same order, whatever the batch held: new
// events, edits of plain ones, a repeating series or an event named twice
// (those are saved on their own, and the tree is read again after them).
TEST_F(CalendarStoreTest, TheSeriesAfterABatchIsTheFileReadAgainMadeFromTheSavesAlone) {
  auto plain = [](const std::string& title, int day) {
    CalendarEvent e;
    e.title = title;
    e.notes = "备注：" + title;
    e.start = at(2026, 4, day, 9);
    e.end = at(2026, 4, day, 10);
    e.alarms = {at(2026, 4, day, 8, 45)};
    return e;
  };
  writeWeekly();
  std::vector<std::string> ids;  // the plain events' identifiers
  std::vector<CalendarEvent> first;
  for (int i = 0; i < 6; ++i) first.push_back(plain("旧 " + std::to_string(i), 1 + i));
  for (const auto& r : store.saveEvents(first)) {
    ASSERT_TRUE(r) << r.error().describe();
    ids.push_back(*r);
  }
  auto edited = [&](size_t which, const std::string& title) {
    CalendarEvent e = *store.eventWithIdentifier(ids.at(which));
    e.title = title;
    e.start += 1800;
    e.alarms.push_back(e.end);
    return e;
  };
  struct Case {
    const char* name;
    std::function<std::vector<CalendarEvent>()> batch;
    bool fromTheSavesAlone;
  };
  const Case cases[] = {
      {"new events", [&] { return std::vector{plain("新 1", 10), plain("新 2", 11), plain("新 3", 12)}; }, true},
      {"plain events edited", [&] { return std::vector{edited(0, "改 0"), edited(2, "改 2")}; }, true},
      {"every plain event edited",
       [&] {
         std::vector<CalendarEvent> all;
         for (size_t i = 0; i < ids.size(); ++i) all.push_back(edited(i, "全改 " + std::to_string(i)));
         return all;
       },
       true},
      {"new and edited together", [&] { return std::vector{plain("新 4", 13), edited(4, "改 4")}; }, true},
      {"a repeating series with them",
       [&] {
         CalendarEvent weekly = store.seriesIn(CalendarStore::kDefaultCalendar)->front();
         weekly.title = "周会（改）";
         return std::vector{plain("新 5", 14), weekly};
       },
       false},
      {"an event named twice", [&] { return std::vector{edited(1, "一改"), edited(1, "再改")}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store.sharedSeriesIn(CalendarStore::kDefaultCalendar));  // the series kept before the batch
    const std::vector<CalendarEvent> batch = c.batch();
    const long long read = CalendarStore::eventsRead();
    for (const auto& r : store.saveEvents(batch)) ASSERT_TRUE(r) << r.error().describe();
    const auto after = store.sharedSeriesIn(CalendarStore::kDefaultCalendar);
    ASSERT_TRUE(after);
    if (c.fromTheSavesAlone) { EXPECT_EQ(CalendarStore::eventsRead() - read, static_cast<long long>(batch.size())); }
    // The same text under another stamp: read from the file again.
    const auto text = fs::readFile(defaultFile());
    ASSERT_TRUE(text);
    ASSERT_TRUE(fs::writeFileAtomic(defaultFile(), *text));
    const auto again = store.sharedSeriesIn(CalendarStore::kDefaultCalendar);
    ASSERT_TRUE(again);
    ASSERT_NE(again->get(), after->get()) << "the file was not read again";
    EXPECT_EQ(**after, **again);
    // Each saved, the later of an event named twice standing.
    for (size_t i = 0; i < batch.size(); ++i) {
      const bool namedLater = std::any_of(batch.begin() + static_cast<long>(i) + 1, batch.end(), [&](const auto& e) {
        return !e.identifier.empty() && e.identifier == batch[i].identifier;
      });
      const bool present = std::any_of((*after)->begin(), (*after)->end(),
                                       [&](const CalendarEvent& s) { return s.title == batch[i].title; });
      EXPECT_EQ(present, !namedLater) << batch[i].title;
    }
  }
}

// A floating time reads in the device's zone of each read, also when the
// file has not changed since the last one.
TEST_F(CalendarStoreTest, AFloatingTimeReadsInTheDevicesZoneOfEachRead) {
  ASSERT_TRUE(fs::writeFileAtomic(defaultFile(),
                                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VEVENT\r\n"
                                  "UID:floating\r\nSUMMARY:早会\r\nDTSTART:20260305T090000\r\nDTEND:20260305T093000\r\n"
                                  "END:VEVENT\r\nEND:VCALENDAR\r\n"));
  double shanghai = 0, berlin = 0;
  dates::setTimeZone("Asia/Shanghai");
  for (int read = 0; read < 2; ++read) shanghai = store.seriesIn(CalendarStore::kDefaultCalendar)->at(0).start;
  dates::setTimeZone("Europe/Berlin");
  berlin = store.seriesIn(CalendarStore::kDefaultCalendar)->at(0).start;
  dates::setTimeZone("");
  EXPECT_EQ(berlin - shanghai, 7 * 3600.0) << "09:00 in Berlin is seven hours after 09:00 in Shanghai";
}

// The series kept from before a batch was read in the device's zone of
// then; a batch saved after the zone changed does not bring that series up
// to date with its saves (its floating times would still read in the old
// zone): the series after the batch reads every floating time in the zone
// of now, the kept one's and the saved one's alike.
TEST_F(CalendarStoreTest, ASeriesKeptAcrossAZoneChangeAndABatchReadsFloatingTimesInTheNewZone) {
  ASSERT_TRUE(fs::writeFileAtomic(defaultFile(),
                                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VEVENT\r\n"
                                  "UID:floating\r\nSUMMARY:早会\r\nDTSTART:20260305T090000\r\nDTEND:20260305T093000\r\n"
                                  "END:VEVENT\r\nEND:VCALENDAR\r\n"));
  struct ZoneBack {
    ~ZoneBack() { dates::setTimeZone(""); }
  } zoneBack;
  auto floatingStart = [](const std::vector<CalendarEvent>& series) {
    for (const auto& e : series)
      if (e.identifier == "floating") return e.start;
    return 0.0;
  };
  dates::setTimeZone("Asia/Shanghai");
  const auto before = store.sharedSeriesIn(CalendarStore::kDefaultCalendar);
  ASSERT_TRUE(before);
  const double shanghai = floatingStart(**before);
  ASSERT_NE(shanghai, 0.0);

  dates::setTimeZone("Europe/Berlin");
  CalendarEvent added;
  added.title = "新";
  added.start = at(2026, 3, 6, 9);
  added.end = at(2026, 3, 6, 10);
  for (const auto& r : store.saveEvents({added})) ASSERT_TRUE(r) << r.error().describe();
  auto check = [&](const std::vector<CalendarEvent>& after) {
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(floatingStart(after) - shanghai, 7 * 3600.0)
        << "09:00 read in Berlin is seven hours after 09:00 in Shanghai";
    EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                            [&](const CalendarEvent& e) { return e.title == "新" && e.start == added.start; }));
  };
  const auto shared = store.sharedSeriesIn(CalendarStore::kDefaultCalendar);
  ASSERT_TRUE(shared);
  check(**shared);
  const auto series = store.seriesIn(CalendarStore::kDefaultCalendar);
  ASSERT_TRUE(series);
  check(*series);
}

TEST_F(CalendarStoreTest, ABatchIsRefusedEventByEventWithoutAccessAndWritesNothing) {
  CalendarAccess::setAnswer(CalendarAnswer::Deny);
  CalendarEvent e;
  e.title = "x";
  e.start = at(2026, 4, 1, 9);
  e.end = at(2026, 4, 1, 10);
  const long long before = CalendarStore::filesWritten();
  const auto results = store.saveEvents({e, e});
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) EXPECT_FALSE(r);
  EXPECT_EQ(CalendarStore::filesWritten(), before);
  EXPECT_FALSE(fs::exists(defaultFile()));
}

}  // namespace
}  // namespace platform
