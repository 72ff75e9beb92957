// The schedule store on the user's real "nimbra.db": the day index, the
// query's date, user, state and id filters, the writes and the rows kept
// between them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "core/NetAccess.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/device/Keychain.h"
#include "schedule/ScheduleServer.h"
#include "tests/schedule_store/ScheduleFixture.h"
#include "core/text/WorkCenterUtility.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

double at(const std::string& text) { return *ScheduleStore::parseDate(text); }

using ScheduleStoreTest = ScheduleFixture;

// Stored dates are read by a direct path (a day met before by its
// midnight); every text reads as the general parser reads it, in a zone
// without and one with summer time (the hour skipped and the hour
// repeated), the same texts in both, and what it cannot read stays unread.
TEST(ScheduleStoreDates, TheDirectReadOfADateAgreesWithTheGeneralParser) {
  const char* const texts[] = {
      "2026-03-02 16:00:00", "2026-01-01 00:00:00", "2026-12-31 23:59:59", "2024-02-29 12:00:00",
      "2026-02-29 12:00:00", "2026-04-31 10:00:00", "2026-03-08 02:30:00", "2026-11-01 01:30:00",
      "1970-01-01 00:00:00", "9999-12-31 23:59:59", "2026-13-01 00:00:00", "2026-03-02 24:00:00",
      "2026-03-02 9:00:00",  "2026/03/02 09:00:00", "2026-03-02T09:00:00", "2026-03-02 09:00",
      "２０２６-03-02 09:00:00", "2026-0a-02 09:00:00", "",
      // Days met before: a regular one, and the two days of the summer
      // time changes read again around their changes.
      "2026-03-02 09:30:00", "2026-03-08 00:30:00", "2026-03-08 01:59:59", "2026-03-08 03:00:00",
      "2026-03-08 02:00:00", "2026-11-01 00:59:59", "2026-11-01 01:00:00", "2026-11-01 02:00:00",
      "2026-11-01 23:59:59", "2024-02-29 00:00:00", "2026-02-29 00:00:00", "2026-12-31 00:00:00",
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
      {"over a leap day", "2024-02-28 22:00:00", "2024-03-01 01:00:00", {"2024-02-28", "2024-02-29", "2024-03-01"}},
      {"over the year's end", "2025-12-31 20:00:00", "2026-01-01 08:00:00", {"2025-12-31", "2026-01-01"}},
      {"back over a month's end", "2026-05-01 08:00:00", "2026-04-30 20:00:00", {"2026-04-30", "2026-05-01"}},
      {"another form", "2024/04/02 09:00:00", "2024-04-03 09:00:00", {}},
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

// The rows read from the table are kept: while they are, the query reads
// no table, and a write changes them by what it wrote without reading it
// either. Nothing of them goes into the global cache; what an earlier
// version kept there (it would stand for the table before the write) is
// removed by the first write.
TEST_F(ScheduleStoreTest, WhileKeptAQueryRunsNoStatement) {
  auto cache = NetAccess::globalCache();
  ASSERT_TRUE(cache->setObject(platform::Value::array({ScheduleData{}.archive()}), ScheduleStore::kCacheAll,
                               ScheduleStore::kCacheTimeout));
  ASSERT_TRUE(cache->setObject(platform::Value::object(), ScheduleStore::kCacheDate, ScheduleStore::kCacheTimeout));
  (void)stored(entry("known", "2024-03-05 09:00:00", "2024-03-05 10:00:00"));
  EXPECT_FALSE(cache->hasObjectForKey(ScheduleStore::kCacheAll));
  EXPECT_FALSE(cache->hasObjectForKey(ScheduleStore::kCacheDate));

  // A row written behind the store's back stays unseen while the rows are
  // kept: the query reads no table.
  ASSERT_TRUE(data().dbQueue()->inTransaction([](platform::Db& db) {
    return db.execute("INSERT INTO SCHEDULEDATA(title, startdate, enddate, touser, isdeleted) VALUES (?,?,?,?,0)",
                      {"behind", "2024-03-05 11:00:00", "2024-03-05 12:00:00", "7"});
  }));
  const uint64_t fullReads = ScheduleStore::fullReads();
  ScheduleQuery day;
  day.start = at("2024-03-05 00:00:00");
  EXPECT_EQ(titles(store.getSchedules(day)), std::vector<std::string>{"known"});

  // A write of the store changes what it read by what it wrote and reads
  // no table either: the row behind its back stays unseen.
  (void)stored(entry("later", "2024-03-06 09:00:00", "2024-03-06 10:00:00"));
  EXPECT_EQ(titles(store.getSchedules(day)), std::vector<std::string>{"known"});
  EXPECT_EQ(ScheduleStore::fullReads(), fullReads);
  EXPECT_FALSE(cache->hasObjectForKey(ScheduleStore::kCacheAll));

  // Expired, the rows are read again from the table.
  platform::Clock::advance(360001);
  EXPECT_EQ(titles(store.getSchedules(day)), (std::vector<std::string>{"known", "behind"}));
  EXPECT_EQ(ScheduleStore::fullReads(), fullReads + 1);
}

// The server's replies are stored on the store queue while the page reads
// on the main thread. Each write changes the rows the reads share by what
// it did, parsing only what it wrote (at ten thousand entries a read of
// every row is seconds of the main thread); what the reads then give is
// what the table holds, and nothing stands for it in the global cache.
TEST_F(ScheduleStoreTest, AWriteOnTheStoreQueueChangesTheKeptRowsByWhatItDid) {
  std::vector<ScheduleData> month;
  for (int i = 0; i < 30; ++i) {
    char day[32];
    std::snprintf(day, sizeof day, "2024-03-%02d", i + 1);
    ScheduleData e = entry("e" + std::to_string(i), std::string(day) + " 09:00:00", std::string(day) + " 10:00:00");
    e.EID = "s" + std::to_string(i);
    e.MID = i % 3 == 0 ? "EV" + std::to_string(i) : "";
    month.push_back(e);
  }
  month.push_back(entry("three days", "2024-03-10 18:00:00", "2024-03-12 09:00:00"));
  month.push_back(entry("unreadable", "soon", "later"));
  ASSERT_TRUE(store.updateScheduleData(month));

  // What the reads give: every row in order, the day index, a month's
  // rows, and the cache entries.
  struct Read {
    std::vector<ScheduleData> all;
    std::map<std::string, std::vector<std::string>> days;
    std::vector<std::string> march;
    std::vector<ScheduleData> cachedRows;
    platform::Value cachedDays;
    bool operator==(const Read&) const = default;
  };
  auto read = [&] {
    Read r;
    r.all = rows();
    r.days = store.dayIndex();
    ScheduleQuery q;
    q.start = at("2024-03-01 00:00:00");
    q.end = at("2024-03-31 23:59:59");
    r.march = titles(store.getSchedules(q));
    auto cache = NetAccess::globalCache();
    if (auto archives = cache->objectForKey(ScheduleStore::kCacheAll); archives && archives->is_array())
      for (const auto& a : *archives) r.cachedRows.push_back(ScheduleData::fromArchive(a));
    r.cachedDays = cache->objectForKey(ScheduleStore::kCacheDate).value_or(nullptr);
    return r;
  };
  // A row as the writing store reads it (on the store queue).
  auto row = [&](const ScheduleStore& s, const std::string& title) {
    ScheduleQuery all;
    all.includeDeleted = true;
    for (const ScheduleData& e : s.getSchedules(all))
      if (e.title == title) return e;
    ADD_FAILURE() << "no row " << title;
    return ScheduleData{};
  };
  (void)read();

  using Write = std::function<platform::Result<void>(const ScheduleStore&)>;
  struct Step {
    const char* what;
    Write write;
  };
  const std::vector<Step> steps = {
      {"an entry replaced by its local id, moved to another day",
       [&](const ScheduleStore& s) {
         ScheduleData e = row(s, "e4");
         e.MID = e.EID = "";
         e.startdate = "2024-03-20 08:00:00";
         e.enddate = "2024-03-20 09:00:00";
         return s.updateScheduleData({e});
       }},
      {"a new entry starting at the second another starts",
       [&](const ScheduleStore& s) {
         return s.updateScheduleData({entry("tie", "2024-03-20 08:00:00", "2024-03-20 08:30:00")});
       }},
      {"an entry replaced by its server id, now over three days",
       [&](const ScheduleStore& s) {
         ScheduleData e = entry("e7, longer", "2024-03-07 09:00:00", "2024-03-09 18:00:00");
         e.EID = "s7";
         return s.updateScheduleData({e});
       }},
      {"entries deleted by device, server and local id",
       [&](const ScheduleStore& s) {
         ScheduleData byLocal = row(s, "e11");
         byLocal.MID = byLocal.EID = "";
         ScheduleData byServer = row(s, "e13");
         byServer.MID = "";
         return s.deleteScheduleData({row(s, "e9"), byServer, byLocal}, ScheduleStore::Events::Keep);
       }},
      {"a week's starts deleted",
       [&](const ScheduleStore& s) {
         return s.deleteScheduleDataWithStart("2024-03-15 00:00:00", "2024-03-21 23:59:59");
       }},
      {"an entry of thousands of years and a finished one in one write",
       [&](const ScheduleStore& s) {
         ScheduleData done = row(s, "three days");
         done.isdeleted = ScheduleData::kFinished;
         return s.updateScheduleData({entry("for ever", "2024-03-25 09:00:00", "9999-12-31 12:00:00"), done});
       }},
      {"an unreadable entry made readable", [&](const ScheduleStore& s) {
         ScheduleData e = row(s, "unreadable");
         e.startdate = "2024-03-31 23:00:00";
         e.enddate = "2024-04-01 01:00:00";
         return s.updateScheduleData({e});
       }}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const uint64_t fullReads = ScheduleStore::fullReads();
    platform::Result<void> written = platform::success();
    ScheduleServer::storeQueue()->sync([&] { written = step.write(ScheduleStore::current()); });
    ASSERT_TRUE(written);
    const Read kept = read();
    EXPECT_EQ(ScheduleStore::fullReads(), fullReads) << "every row read again after the write";
    // Expired, the rows are read from the table.
    platform::Clock::advance(ScheduleStore::kCacheTimeout + 1);
    const Read fresh = read();
    ASSERT_GT(ScheduleStore::fullReads(), fullReads);
    EXPECT_EQ(titles(kept.all), titles(fresh.all));
    EXPECT_EQ(kept.all, fresh.all);
    EXPECT_EQ(kept.days, fresh.days);
    EXPECT_EQ(kept.march, fresh.march);
    EXPECT_TRUE(kept.cachedRows.empty());
    EXPECT_TRUE(kept.cachedDays.is_null());
  }
}

// Rows replaced again and again (a list reloaded every hour) leave the
// rows they replaced behind the kept ones; once more have gone than live,
// the live rows move on by themselves. Through all of it the kept rows are
// what the table holds, and no write reads the table.
TEST_F(ScheduleStoreTest, RowsReplacedManyTimesStayWhatTheTableHolds) {
  std::vector<ScheduleData> list;
  for (int i = 0; i < 60; ++i) {
    char start[32];
    std::snprintf(start, sizeof start, "2024-03-%02d %02d:00:00", 1 + i % 28, 8 + i % 10);
    ScheduleData e = entry("r" + std::to_string(i), start, start);
    e.EID = "s" + std::to_string(i);
    list.push_back(e);
  }
  ASSERT_TRUE(store.updateScheduleData(list));
  (void)rows();
  uint64_t fullReads = ScheduleStore::fullReads();
  for (int round = 1; round <= 40; ++round) {
    for (ScheduleData& e : list) e.notes = "round " + std::to_string(round);
    // Moved a day on every fourth round, so days fill and empty.
    if (round % 4 == 0)
      for (ScheduleData& e : list) e.startdate = e.enddate = "2024-04-" + e.startdate.substr(8);
    ASSERT_TRUE(store.updateScheduleData(list));
    if (round % 10) continue;
    SCOPED_TRACE("round " + std::to_string(round));
    const auto kept = rows();
    const auto days = store.dayIndex();
    EXPECT_EQ(ScheduleStore::fullReads(), fullReads);
    platform::Clock::advance(ScheduleStore::kCacheTimeout + 1);
    EXPECT_EQ(kept, rows());
    EXPECT_EQ(days, store.dayIndex());
    ASSERT_EQ(kept.size(), list.size());
    EXPECT_EQ(kept.front().notes, "round " + std::to_string(round));
    fullReads = ScheduleStore::fullReads();
  }
}

// The page reads on the main thread while the server's replies are
// written on the store queue: every read sees each write whole or not at
// all, and the last read what the table holds.
TEST_F(ScheduleStoreTest, ReadsWhileTheStoreQueueWritesSeeEachWriteWhole) {
  (void)rows();
  constexpr int kWrites = 60;
  std::atomic<int> written{0};
  for (int w = 0; w < kWrites; ++w)
    ScheduleServer::storeQueue()->async([w, &written] {
      std::vector<ScheduleData> batch;
      for (int i = 0; i < 20; ++i) {
        char start[32];
        std::snprintf(start, sizeof start, "2024-03-%02d %02d:%02d:00", 1 + (w + i) % 28, 8 + i % 10, w % 60);
        ScheduleData e = entry("w" + std::to_string(w), start, start);
        e.EID = "w" + std::to_string(w) + "-" + std::to_string(i);
        batch.push_back(e);
      }
      EXPECT_TRUE(ScheduleStore::current().updateScheduleData(batch));
      written.fetch_add(1);
    });
  ScheduleQuery march;
  march.start = at("2024-03-01 00:00:00");
  march.end = at("2024-03-31 23:59:59");
  for (bool last = false; !last;) {
    last = written.load() == kWrites;
    std::map<std::string, int> perWrite;
    for (const ScheduleData& e : store.getSchedules(march)) ++perWrite[e.title];
    for (const auto& [title, count] : perWrite) EXPECT_EQ(count, 20) << title << " seen in part";
    if (last) {
      EXPECT_EQ(perWrite.size(), static_cast<size_t>(kWrites));
    }
  }
  ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
  const auto kept = rows();
  platform::Clock::advance(ScheduleStore::kCacheTimeout + 1);
  EXPECT_EQ(kept, rows());
}

// A write that is rolled back leaves the rows as they were, and the reads
// keep what they had.
TEST_F(ScheduleStoreTest, AFailedWriteLeavesTheKeptRows) {
  (void)stored(entry("kept", "2024-03-05 09:00:00", "2024-03-05 10:00:00"));
  const auto before = rows();
  const uint64_t fullReads = ScheduleStore::fullReads();
  ASSERT_TRUE(data().dbQueue()->inTransaction([](platform::Db& db) {
    return db.execute("CREATE TRIGGER refuse BEFORE INSERT ON SCHEDULEDATA BEGIN SELECT RAISE(ABORT, 'full'); END");
  }));
  ScheduleData changed = before[0];
  changed.title = "changed";
  EXPECT_FALSE(store.updateScheduleData({changed}));
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(ScheduleStore::fullReads(), fullReads);
  platform::Clock::advance(ScheduleStore::kCacheTimeout + 1);
  EXPECT_EQ(rows(), before);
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
