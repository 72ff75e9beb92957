// The schedule store on the user's real "nimbra.db": the day index, the
// query's date, user, state and id filters, the writes and the two cache
// entries the query reads instead of the table.
#include <gtest/gtest.h>

#include <set>

#include "core/NetAccess.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/device/Keychain.h"
#include "tests/schedule_store/ScheduleFixture.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra::test {
namespace {

double at(const std::string& text) { return *ScheduleStore::parseDate(text); }

using ScheduleStoreTest = ScheduleFixture;

// Stored dates are read by a direct path; every text reads as the general
// parser reads it, in a zone without and one with summer time (the hour
// skipped and the hour repeated), and what it cannot read stays unread.
TEST(ScheduleStoreDates, TheDirectReadOfADateAgreesWithTheGeneralParser) {
  const char* const texts[] = {
      "2026-03-02 16:00:00", "2026-01-01 00:00:00", "2026-12-31 23:59:59", "2024-02-29 12:00:00",
      "2026-02-29 12:00:00", "2026-04-31 10:00:00", "2026-03-08 02:30:00", "2026-11-01 01:30:00",
      "1970-01-01 00:00:00", "9999-12-31 23:59:59", "2026-13-01 00:00:00", "2026-03-02 24:00:00",
      "2026-03-02 9:00:00",  "2026/03/02 09:00:00", "2026-03-02T09:00:00", "2026-03-02 09:00",
      "２０２６-03-02 09:00:00", "2026-0a-02 09:00:00", "",
  };
  for (const char* zone : {"Asia/Shanghai", "America/New_York"}) {
    platform::dates::setTimeZone(zone);
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(zone) + " " + text);
      const auto general =
          *text ? platform::dates::parse(text, ScheduleStore::kDateFormat) : std::optional<double>();
      EXPECT_EQ(ScheduleStore::parseDate(text), general);
    }
  }
  platform::dates::setTimeZone("");
}

TEST_F(ScheduleStoreTest, TheDayIndexListsAnEntryUnderEveryDayItRunsThrough) {
  struct Case {
    const char* title;
    const char* start;
    const char* end;
    std::set<std::string> days;
  };
  const std::vector<Case> cases = {
      {"one day", "2024-03-05 09:00:00", "2024-03-05 10:00:00", {"2024-03-05"}},
      {"several days", "2024-03-01 10:00:00", "2024-03-03 09:00:00", {"2024-03-01", "2024-03-02", "2024-03-03"}},
      {"end before start", "2024-03-10 10:00:00", "2024-03-08 09:00:00", {"2024-03-08", "2024-03-09", "2024-03-10"}},
      {"unparsable start", "soon", "2024-03-12 09:00:00", {}},
      {"unparsable end", "2024-03-20 10:00:00", "", {"2024-03-20"}},
  };
  for (const Case& c : cases) (void)stored(entry(c.title, c.start, c.end));

  std::map<std::string, std::set<std::string>> daysOf;  // title -> days
  std::map<std::string, std::string> titleOf;
  for (const ScheduleData& e : rows()) titleOf[e.ID] = e.title;
  for (const auto& [day, ids] : store.dayIndex())
    for (const std::string& id : ids) daysOf[titleOf[id]].insert(day);
  for (const Case& c : cases) EXPECT_EQ(daysOf[c.title], c.days) << c.title;
}

TEST_F(ScheduleStoreTest, ADateQueryKeepsTheEntriesOverlappingTheRange) {
  // S and E of the query; each entry names the comparison that keeps it,
  // or why none does.
  const double S = at("2024-03-01 00:00:00");
  const double E = at("2024-03-31 00:00:00");
  struct Case {
    const char* title;
    const char* start;
    const char* end;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"inside: s > S and e < E", "2024-03-10 09:00:00", "2024-03-11 18:00:00", true},
      {"starts inside: S < s < E", "2024-03-30 09:00:00", "2024-04-03 09:00:00", true},
      {"ends inside: S < e < E", "2024-02-27 09:00:00", "2024-03-02 09:00:00", true},
      {"covers the range: s < S < e, s < E < e", "2024-02-01 09:00:00", "2024-04-30 09:00:00", true},
      // Our choice: the range itself is in the range.
      {"exactly S to E", "2024-03-01 00:00:00", "2024-03-31 00:00:00", true},
      {"ends exactly at S", "2024-02-27 09:00:00", "2024-03-01 00:00:00", false},
      {"starts exactly at E", "2024-03-31 00:00:00", "2024-04-01 09:00:00", false},
      {"on the last day, after E", "2024-03-31 08:00:00", "2024-04-02 09:00:00", false},
      {"ends before S", "2024-02-20 09:00:00", "2024-02-25 09:00:00", false},
  };
  for (const Case& c : cases) (void)stored(entry(c.title, c.start, c.end));
  ScheduleQuery query;
  query.start = S;
  query.end = E;
  std::set<std::string> kept;
  for (const ScheduleData& e : store.getSchedules(query)) EXPECT_TRUE(kept.insert(e.title).second) << e.title;
  for (const Case& c : cases) EXPECT_EQ(kept.count(c.title) == 1, c.kept) << c.title;
}

TEST_F(ScheduleStoreTest, TheDateTestWithUnreadableDatesNeedsTheOtherStrictlyInside) {
  const double S = at("2024-03-01 00:00:00");
  const double E = at("2024-03-31 00:00:00");
  struct Case {
    const char* start;
    const char* end;
    bool passes;
  };
  for (const Case& c : std::vector<Case>{{"2024-03-05 10:00:00", "", true},
                                         {"2024-04-05 10:00:00", "", false},
                                         {"", "2024-03-05 10:00:00", true},
                                         {"", "2024-03-31 00:00:00", false},
                                         {"", "", true}})
    EXPECT_EQ(ScheduleStore::overlaps(entry("x", c.start, c.end), S, E), c.passes)
        << "'" << c.start << "' to '" << c.end << "'";
}

TEST_F(ScheduleStoreTest, AnEntryMetThroughThreeDaysIsReturnedOnce) {
  (void)stored(entry("three days", "2024-03-01 10:00:00", "2024-03-03 09:00:00"));
  ScheduleQuery query;
  query.start = at("2024-03-01 00:00:00");
  query.end = at("2024-03-03 23:00:00");
  EXPECT_EQ(titles(store.getSchedules(query)), std::vector<std::string>{"three days"});
  // A day query finds it on its middle day.
  query.end.reset();
  query.start = at("2024-03-02 12:00:00");
  EXPECT_EQ(titles(store.getSchedules(query)), std::vector<std::string>{"three days"});
}

TEST_F(ScheduleStoreTest, AnEntryOfThousandsOfYearsIsFoundWithoutListingEveryDay) {
  (void)stored(entry("for ever", "2024-01-01 09:00:00", "9999-12-31 12:00:00"));
  (void)stored(entry("today", "2024-06-01 09:00:00", "2024-06-01 10:00:00"));
  EXPECT_EQ(store.dayIndex().size(), 1u);
  ScheduleQuery day;
  day.start = at("2024-06-01 08:00:00");
  EXPECT_EQ(titles(store.getSchedules(day)), (std::vector<std::string>{"today", "for ever"}));
  day.start = at("2023-06-01 08:00:00");
  EXPECT_TRUE(store.getSchedules(day).empty());
}

TEST_F(ScheduleStoreTest, TheUserIsOneOfTheRecipients) {
  struct Case {
    const char* touser;
    bool matches;
  };
  const std::vector<Case> cases = {{"7", true},       {"7,21", true}, {"21,7", true}, {"3,7,21", true},
                                   {"70", false},     {"17,3", false}, {"", false}};
  for (const Case& c : cases) (void)stored(entry(c.touser, "2024-03-05 09:00:00", "2024-03-05 10:00:00", c.touser));
  ScheduleQuery query;
  query.user = "7";
  std::set<std::string> found;
  for (const ScheduleData& e : store.getSchedules(query)) found.insert(e.touser);
  for (const Case& c : cases) EXPECT_EQ(found.count(c.touser) == 1, c.matches) << "'" << c.touser << "'";
  // A list of ids matches itself (the form finds its row by its recipients).
  query.user = "3,7,21";
  EXPECT_EQ(titles(store.getSchedules(query)), std::vector<std::string>{"3,7,21"});
  // An empty user switches the filter off.
  query.user = "";
  EXPECT_EQ(store.getSchedules(query).size(), cases.size());
}

TEST_F(ScheduleStoreTest, DeletedAndFinishedRowsShowOnlyWithTheFlag) {
  for (int state : {ScheduleData::kLive, ScheduleData::kDeleted, ScheduleData::kFinished}) {
    ScheduleData e = entry("state " + std::to_string(state), "2024-03-05 09:00:00", "2024-03-05 10:00:00");
    e.isdeleted = state;
    (void)stored(e);
  }
  ScheduleQuery query;
  query.start = at("2024-03-05 00:00:00");
  EXPECT_EQ(titles(store.getSchedules(query)), std::vector<std::string>{"state 0"});
  query.includeDeleted = true;
  EXPECT_EQ(titles(store.getSchedules(query)), (std::vector<std::string>{"state 0", "state 1", "state 2"}));
}

TEST_F(ScheduleStoreTest, ReplaceFindsTheRowByItsIdsAndOnlyInsertsWithoutThem) {
  ScheduleData first = entry("first", "2024-03-05 09:00:00", "2024-03-05 10:00:00");
  first.MID = "EV1";
  first.EID = "88";
  first = stored(first);
  const std::string oldId = first.ID;

  // Found by its local id (and its device and server ids): one row, a new id.
  first.title = "first, edited";
  ASSERT_TRUE(store.updateScheduleData({first}));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].title, "first, edited");
  EXPECT_NE(rows()[0].ID, oldId);
  EXPECT_EQ(rows()[0].MID, "EV1");

  // The same entry without any id is a new row beside it.
  ScheduleData copy = rows()[0];
  copy.ID = copy.MID = copy.EID = "";
  ASSERT_TRUE(store.updateScheduleData({copy}));
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(store.getScheduleWithEID("88").MID, "EV1");
  EXPECT_TRUE(store.getScheduleWithEID("99").ID.empty());
}

TEST_F(ScheduleStoreTest, WhileCachedAQueryRunsNoStatement) {
  (void)stored(entry("known", "2024-03-05 09:00:00", "2024-03-05 10:00:00"));
  auto cache = NetAccess::globalCache();
  ASSERT_TRUE(cache->hasObjectForKey(ScheduleStore::kCacheAll));
  ASSERT_TRUE(cache->hasObjectForKey(ScheduleStore::kCacheDate));
  EXPECT_NEAR(*cache->store().expiryForKey(ScheduleStore::kCacheAll), platform::Clock::now() + 360000, 1);

  // A row written behind the store's back stays unseen while the entries
  // are cached: the query reads no table.
  ASSERT_TRUE(data().dbQueue()->inTransaction([](platform::Db& db) {
    return db.execute("INSERT INTO SCHEDULEDATA(title, startdate, enddate, touser, isdeleted) VALUES (?,?,?,?,0)",
                      {"behind", "2024-03-05 11:00:00", "2024-03-05 12:00:00", "7"});
  }));
  ScheduleQuery day;
  day.start = at("2024-03-05 00:00:00");
  EXPECT_EQ(titles(store.getSchedules(day)), std::vector<std::string>{"known"});

  // The next write of the store rebuilds both entries from the table.
  (void)stored(entry("later", "2024-03-06 09:00:00", "2024-03-06 10:00:00"));
  EXPECT_EQ(titles(store.getSchedules(day)), (std::vector<std::string>{"known", "behind"}));
  // So does an expired entry.
  ASSERT_TRUE(data().dbQueue()->inTransaction(
      [](platform::Db& db) { return db.execute("DELETE FROM SCHEDULEDATA WHERE title = ?", {"behind"}); }));
  platform::Clock::advance(360001);
  EXPECT_EQ(titles(store.getSchedules(day)), std::vector<std::string>{"known"});
}

TEST_F(ScheduleStoreTest, DeleteRemovesTheRowAndItsDeviceEvent) {
  ScheduleData withEvent = entry("with event", "2024-03-05 09:00:00", "2024-03-05 10:00:00");
  withEvent.MID = "EV5";
  ScheduleData serverOnly = entry("server only", "2024-03-06 09:00:00", "2024-03-06 10:00:00");
  serverOnly.EID = "91";
  ScheduleData local = entry("local", "2024-03-07 09:00:00", "2024-03-07 10:00:00");
  withEvent = stored(withEvent);
  serverOnly = stored(serverOnly);
  local = stored(local);
  // The server-only entry's event is found through the keychain map.
  WorkCenterUtility::save("91", platform::Value("EV6"));

  ASSERT_TRUE(store.deleteScheduleData({withEvent, serverOnly, local}));
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(calendar->log, (std::vector<std::string>{"remove EV5", "remove EV6"}));
}

TEST_F(ScheduleStoreTest, DeleteByRangeTakesTheStartsBetweenTheBoundsIncluded) {
  for (const char* start : {"2024-02-29 23:59:59", "2024-03-01 00:00:00", "2024-03-15 09:00:00",
                            "2024-03-31 00:00:00", "2024-03-31 09:00:00"})
    (void)stored(entry(start, start, start));
  ASSERT_TRUE(store.deleteScheduleDataWithStart("2024-03-01 00:00:00", "2024-03-31 00:00:00"));
  EXPECT_EQ(titles(rows()), (std::vector<std::string>{"2024-02-29 23:59:59", "2024-03-31 09:00:00"}));
  EXPECT_TRUE(calendar->log.empty());
}

TEST_F(ScheduleStoreTest, RecordsArchiveAsJsonAndBack) {
  ScheduleData e = entry("年度预算", "2024-03-05 09:00:00", "2024-03-05 10:00:00", "3,7");
  e.ID = "12";
  e.MID = "EV1";
  e.EID = "88";
  e.alarmway = "0";
  e.alarmstart = "30";
  e.isdeleted = ScheduleData::kFinished;
  EXPECT_EQ(ScheduleData::fromArchive(e.archive()), e);
  EXPECT_EQ(e.archive()["isdeleted"], 2);
  const ScheduleType type{"1", "会议", "#ff0000"};
  EXPECT_EQ(ScheduleType::fromArchive(type.archive()), type);
  EXPECT_EQ(ScheduleData::fromArchive(platform::Value("not an object")), ScheduleData{});
}

TEST(ScheduleStoreClosed, WithoutTheUsersDatabaseWritesSayWhyAndTheQueryIsEmpty) {
  ScheduleStore store;
  ScheduleData e;
  e.title = "x";
  auto written = store.updateScheduleData({e});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code(), platform::Error::Code::Storage);
  EXPECT_TRUE(store.getSchedules({}).empty());
}

}  // namespace
}  // namespace nimbra::test
