// The two-way mirror of the schedule and the device calendar, on the real
// iCalendar file and the demo server: histories of edits and deletes on
// either side, each followed by two rounds of both syncs in either order,
// end with both sides holding the same entries, the latest version of every
// edit, nothing reverted and nothing lost; a seeded random walk of such
// steps ends the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "schedule/CalendarMirror.h"
#include "schedule/CalendarMirrorStore.h"
#include "schedule/CalendarSync.h"
#include "schedule/DeviceCalendar.h"
#include "schedule/ScheduleServer.h"
#include "server/DemoSchedule.h"
#include "tests/schedule_store/ScheduleFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;
using platform::CalendarEvent;
using platform::CalendarStore;
using platform::Value;

std::string dateText(double t) { return dates::format(t, ScheduleStore::kDateFormat); }

class CalendarMirrorTest : public ScheduleFixture {
 public:
  void SetUp() override {
    ScheduleFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    // What the home's first downloads tell of the user.
    data().login().setResultServerCurrentId("1");
    services::Registry::set<ScheduleCalendar>(std::make_shared<DeviceCalendar>());
    services::Registry::set<platform::EventStore>(std::make_shared<CalendarStore>());
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
  }
  void TearDown() override {
    services::Registry::set<platform::EventStore>(nullptr);
    ScheduleFixture::TearDown();
  }
  using DemoServerFixture::server;

  // One sync; its outcome.
  platform::Result<void> sync(bool toDevice) {
    int calls = 0;
    platform::Result<void> outcome = platform::Error(platform::Error::Code::Cancelled, "not ended");
    auto done = [&](platform::Result<void> r) {
      ++calls;
      outcome = r;
    };
    if (toDevice) CalendarSync().syncScheduleToMobile(done);
    else CalendarSync().syncScheduleToServer(*ScheduleServer::scheduleModule(), done);
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    EXPECT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
    settle();
    EXPECT_EQ(calls, 1);
    return outcome;
  }
  void round(bool deviceFirst) {
    auto first = sync(deviceFirst);
    EXPECT_TRUE(first) << first.error().describe();
    auto second = sync(!deviceFirst);
    EXPECT_TRUE(second) << second.error().describe();
  }

  // The server's live entries of the user within the synced half years.
  std::vector<Value> serverEntries() {
    const double now = platform::Clock::now();
    const std::string from = dates::format(now - CalendarSync::kWindow, "yyyy-MM-dd");
    const std::string to = dates::format(now + CalendarSync::kWindow, "yyyy-MM-dd") + "~";
    std::vector<Value> out;
    for (const Value& row : server::scheduleEntries(server.demo())) {
      const std::string start = platform::stringOf(row, "startdate");
      if (row.contains("finished") || start < from || start > to) continue;
      if (!ScheduleData{.touser = platform::stringOf(row, "touser")}.isFor("1")) continue;
      out.push_back(row);
    }
    return out;
  }
  std::optional<Value> serverEntry(const std::string& id) {
    for (const Value& row : serverEntries())
      if (platform::stringOf(row, "id") == id) return row;
    return std::nullopt;
  }
  std::multiset<std::string> serverTitles() {
    std::multiset<std::string> out;
    for (const Value& row : serverEntries()) out.insert(platform::stringOf(row, "title"));
    return out;
  }
  static std::vector<CalendarEvent> events() {
    return CalendarStore().seriesIn(CalendarStore::kDefaultCalendar).valueOr({});
  }
  static std::multiset<std::string> eventTitles() {
    std::multiset<std::string> out;
    for (const CalendarEvent& e : events()) out.insert(e.title);
    return out;
  }
  static std::optional<CalendarEvent> eventTitled(const std::string& title) {
    for (const CalendarEvent& e : events())
      if (e.title == title) return e;
    return std::nullopt;
  }
  static void retitleEvent(const std::string& from, const std::string& to) {
    auto e = eventTitled(from);
    ASSERT_TRUE(e) << from;
    e->title = to;
    ASSERT_TRUE(CalendarStore().saveEvent(*e));
  }
  static void removeEvent(const std::string& title) {
    auto e = eventTitled(title);
    ASSERT_TRUE(e) << title;
    ASSERT_TRUE(CalendarStore().removeSeries(e->identifier));
  }
  // Both sides hold the same entries: title and start, each as often.
  void expectAgree() {
    std::multiset<std::string> onServer, onDevice;
    for (const Value& row : serverEntries())
      onServer.insert(platform::stringOf(row, "title") + " @ " + platform::stringOf(row, "startdate"));
    for (const CalendarEvent& e : events()) onDevice.insert(e.title + " @ " + dateText(e.start));
    EXPECT_EQ(onServer, onDevice);
  }
  std::vector<RecordedRequest> saves() const { return server.requestsTo("client.do", "postjson"); }
};

// ---------------------------------------------------------------------------
// Two-sided histories

struct History {
  const char* name;
  std::function<void(CalendarMirrorTest&)> act;
  std::function<void(CalendarMirrorTest&)> check;
};

void PrintTo(const History& h, std::ostream* os) { *os << h.name; }

const std::string kMeeting = "部门例会";   // 5001, today, editable
const std::string kBudget = "年度预算编制";  // 5003, five days ago, read only

const History kHistories[] = {
    {"EditInTheCalendar", [](CalendarMirrorTest& t) { t.retitleEvent(kMeeting, "例会·手机改"); },
     [](CalendarMirrorTest& t) {
       EXPECT_EQ(platform::stringOf(*t.serverEntry("5001"), "title"), "例会·手机改");
       EXPECT_EQ(t.eventTitles().count("例会·手机改"), 1u);
       EXPECT_EQ(t.eventTitles().count(kMeeting), 0u);
     }},
    {"EditOnTheServer",
     [](CalendarMirrorTest& t) {
       ASSERT_TRUE(server::editScheduleEntry(t.server.demo(), "5001", Value{{"title", "例会·网页改"}}));
     },
     [](CalendarMirrorTest& t) {
       EXPECT_EQ(platform::stringOf(*t.serverEntry("5001"), "title"), "例会·网页改");
       EXPECT_EQ(t.eventTitles().count("例会·网页改"), 1u);
       EXPECT_EQ(t.eventTitles().count(kMeeting), 0u);
       // Nothing went back to the server.
       EXPECT_TRUE(t.saves().empty());
     }},
    {"EditOnBothSidesKeepsBoth",
     [](CalendarMirrorTest& t) {
       t.retitleEvent(kMeeting, "例会·手机改");
       ASSERT_TRUE(server::editScheduleEntry(t.server.demo(), "5001", Value{{"title", "例会·网页改"}}));
     },
     [](CalendarMirrorTest& t) {
       EXPECT_EQ(platform::stringOf(*t.serverEntry("5001"), "title"), "例会·网页改");
       EXPECT_EQ(t.serverTitles().count("例会·手机改"), 1u);
       EXPECT_EQ(t.eventTitles().count("例会·网页改"), 1u);
       EXPECT_EQ(t.eventTitles().count("例会·手机改"), 1u);
     }},
    {"DeleteInTheCalendar", [](CalendarMirrorTest& t) { t.removeEvent(kMeeting); },
     [](CalendarMirrorTest& t) {
       EXPECT_FALSE(t.serverEntry("5001"));
       EXPECT_EQ(t.eventTitles().count(kMeeting), 0u);
     }},
    {"DeleteOnTheServer",
     [](CalendarMirrorTest& t) { ASSERT_TRUE(server::removeScheduleEntry(t.server.demo(), "5001")); },
     [](CalendarMirrorTest& t) {
       EXPECT_EQ(t.eventTitles().count(kMeeting), 0u);
       EXPECT_EQ(t.serverTitles().count(kMeeting), 0u);
     }},
    {"DeleteInTheCalendarEditOnTheServerRestoresTheEdit",
     [](CalendarMirrorTest& t) {
       t.removeEvent(kMeeting);
       ASSERT_TRUE(server::editScheduleEntry(t.server.demo(), "5001", Value{{"title", "例会·网页改"}}));
     },
     [](CalendarMirrorTest& t) {
       EXPECT_EQ(platform::stringOf(*t.serverEntry("5001"), "title"), "例会·网页改");
       EXPECT_EQ(t.eventTitles().count("例会·网页改"), 1u);
     }},
    {"DeleteOnTheServerEditInTheCalendarRestoresTheEdit",
     [](CalendarMirrorTest& t) {
       ASSERT_TRUE(server::removeScheduleEntry(t.server.demo(), "5001"));
       t.retitleEvent(kMeeting, "例会·手机改");
     },
     [](CalendarMirrorTest& t) {
       EXPECT_EQ(t.serverTitles().count("例会·手机改"), 1u);
       EXPECT_EQ(t.eventTitles().count("例会·手机改"), 1u);
     }},
    {"AReadOnlyEntryIsNeverSentItsEditIsKeptApart", [](CalendarMirrorTest& t) { t.retitleEvent(kBudget, "预算·手机改"); },
     [](CalendarMirrorTest& t) {
       for (const auto& r : t.saves()) EXPECT_NE(r.paramOr("detailid"), "5003");
       EXPECT_EQ(platform::stringOf(*t.serverEntry("5003"), "title"), kBudget);
       EXPECT_EQ(t.eventTitles().count(kBudget), 1u);
       EXPECT_EQ(t.eventTitles().count("预算·手机改"), 1u);
       EXPECT_EQ(t.serverTitles().count("预算·手机改"), 1u);
     }},
    {"ARepeatingEventIsMirroredAsItsSeries",
     [](CalendarMirrorTest& t) {
       const std::string path = CalendarStore::pathOf(CalendarStore::kDefaultCalendar);
       std::string file = platform::fs::readFile(path).value_or("");
       const double first = dates::add(platform::Clock::now(), dates::Unit::Day, 2);
       const std::string stamp = dates::format(first, "yyyyMMdd'T'HHmmss'Z'", "UTC");
       const std::string stampEnd = dates::format(first + 3600, "yyyyMMdd'T'HHmmss'Z'", "UTC");
       file.insert(file.rfind("END:VCALENDAR"), "BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:周会\r\nDTSTART:" + stamp +
                                                    "\r\nDTEND:" + stampEnd +
                                                    "\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\nEND:VEVENT\r\n");
       ASSERT_TRUE(platform::fs::writeFileAtomic(path, file));
     },
     [](CalendarMirrorTest& t) {
       int creates = 0;
       for (const auto& r : t.saves()) creates += r.paramOr("title") == "周会" && r.paramOr("operation") == "create";
       EXPECT_EQ(creates, 1);
       auto weeks = CalendarStore().events(platform::Clock::now() - 86400, platform::Clock::now() + 60 * 86400);
       std::vector<double> starts;
       for (const auto& e : weeks)
         if (e.identifier == "weekly") starts.push_back(e.start);
       ASSERT_EQ(starts.size(), 5u);
       // The first week stays where it was, not on the last one's day.
       for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 7 * 86400);
       std::string serverStart;
       for (const Value& row : t.serverEntries())
         if (platform::stringOf(row, "title") == "周会") serverStart = platform::stringOf(row, "startdate");
       EXPECT_EQ(serverStart, dateText(starts[0]));
     }},
};

class TwoSidedHistory : public CalendarMirrorTest,
                        public ::testing::WithParamInterface<std::tuple<History, bool>> {};

TEST_P(TwoSidedHistory, EndsWithBothSidesAgreedAndNothingLost) {
  const auto& [history, deviceFirst] = GetParam();
  // Everything mirrored once, then the history, then two rounds.
  round(true);
  expectAgree();
  server.clearLog();
  ASSERT_NO_FATAL_FAILURE(history.act(*this));
  round(deviceFirst);
  round(deviceFirst);
  history.check(*this);
  expectAgree();
  // Settled: one more round sends nothing.
  server.clearLog();
  round(!deviceFirst);
  EXPECT_TRUE(saves().empty());
}

INSTANTIATE_TEST_SUITE_P(CalendarMirror, TwoSidedHistory,
                         ::testing::Combine(::testing::ValuesIn(kHistories), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_DeviceFirst" : "_ServerFirst");
                         });

// ---------------------------------------------------------------------------

TEST_F(CalendarMirrorTest, ARunOverUnchangedEntriesWritesNothing) {
  round(true);
  const std::string path = CalendarStore::pathOf(CalendarStore::kDefaultCalendar);
  const auto before = platform::fs::modificationTime(path);
  const auto mirrorBefore = platform::fs::modificationTime(CalendarMirrorStore::path());
  ASSERT_TRUE(before);
  const std::string text = platform::fs::readFile(path).value_or("");
  server.clearLog();
  // A rebuilt cache would show as a new day index object; none is made.
  round(true);
  round(false);
  EXPECT_EQ(platform::fs::modificationTime(path), before);
  EXPECT_EQ(platform::fs::readFile(path).value_or(""), text);
  EXPECT_EQ(platform::fs::modificationTime(CalendarMirrorStore::path()), mirrorBefore);
  EXPECT_TRUE(saves().empty());
  // Only the lists were asked for.
  for (const auto& r : server.requestsTo("client.do")) EXPECT_EQ(r.paramOr("func"), "list");
}

// Many new and changed entries in one run: the calendar's file is written
// once, and every entry is paired with its event and its row with the
// event's id (what a run cut short between the two would lose is the
// pairs, never an event the pairs name).
TEST_F(CalendarMirrorTest, ARunWritesTheCalendarFileOnceHoweverManyEntriesChanged) {
  round(true);
  const double now = platform::Clock::now();
  std::set<std::string> added;
  for (int i = 0; i < 40; ++i) {
    const std::string title = "批量 " + std::to_string(i);
    added.insert(title);
    server::addScheduleEntry(server.demo(), Value{{"title", title},
                                                  {"startdate", dateText(now + 3600.0 * (i + 1))},
                                                  {"enddate", dateText(now + 3600.0 * (i + 2))},
                                                  {"touser", "1"},
                                                  {"alarmway", "0"},
                                                  {"alarmstart", "15"},
                                                  {"alarmend", "0"}});
  }
  ASSERT_TRUE(server::editScheduleEntry(server.demo(), "5001", Value{{"title", "改了标题"}}));
  const long long before = CalendarStore::filesWritten();
  ASSERT_TRUE(sync(true));
  EXPECT_EQ(CalendarStore::filesWritten() - before, 1);
  expectAgree();
  // Each listed entry is paired with its event and its row knows it.
  auto pairs = CalendarMirrorStore::open()->all();
  ASSERT_TRUE(pairs);
  std::map<std::string, std::string> uidOf;
  for (const MirrorPair& p : *pairs) uidOf[p.eid] = p.uid;
  std::set<std::string> uids;
  for (const CalendarEvent& e : events()) uids.insert(e.identifier);
  for (const Value& row : serverEntries()) {
    const std::string eid = platform::stringOf(row, "id");
    SCOPED_TRACE(platform::stringOf(row, "title"));
    ASSERT_TRUE(uidOf.count(eid));
    EXPECT_TRUE(uids.count(uidOf[eid]));
    EXPECT_EQ(store.getScheduleWithEID(eid).MID, uidOf[eid]);
  }
  // A second run finds nothing to write.
  EXPECT_TRUE(sync(true));
  EXPECT_EQ(CalendarStore::filesWritten() - before, 1);
}

// New entries mirrored into the calendar the client mirrored before: the
// file as the client left it is parsed by no step of the run (its title,
// its series, the batch of saves), one another program rewrote since is
// parsed once; either way it is written once and holds the new entries.
TEST_F(CalendarMirrorTest, ARunParsesTheCalendarFileAtMostOnce) {
  round(true);
  const std::string path = CalendarStore::pathOf(CalendarStore::kDefaultCalendar);
  const double now = platform::Clock::now();
  struct Case {
    const char* name;
    bool rewritten;
    long long parses;
  };
  const Case cases[] = {{"the file as the client left it", false, 0}, {"the file rewritten by another program", true, 1}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 20; ++i, ++n)
      server::addScheduleEntry(server.demo(), Value{{"title", "新增 " + std::to_string(n)},
                                                    {"startdate", dateText(now + 3600.0 * (n + 1))},
                                                    {"enddate", dateText(now + 3600.0 * (n + 2))},
                                                    {"touser", "1"}});
    if (c.rewritten) {
      const auto text = platform::fs::readFile(path);
      ASSERT_TRUE(text);
      ASSERT_TRUE(platform::fs::writeFileAtomic(path, *text));
    }
    const long long parsed = CalendarStore::filesParsed(), written = CalendarStore::filesWritten();
    ASSERT_TRUE(sync(true));
    EXPECT_EQ(CalendarStore::filesParsed() - parsed, c.parses);
    EXPECT_EQ(CalendarStore::filesWritten() - written, 1);
    for (int i = n - 20; i < n; ++i) EXPECT_TRUE(eventTitled("新增 " + std::to_string(i))) << i;
    expectAgree();
  }
}

// A run after a run that changed nothing reads nothing it read before:
// not the pairs (10,000 rows in a large calendar), not the calendar's file,
// and no event of it is printed again.
TEST_F(CalendarMirrorTest, ARunWithNothingNewReadsNoPairAndPrintsNoEvent) {
  round(true);
  ASSERT_TRUE(sync(true));
  ASSERT_GT(events().size(), 3u);
  const long long pairs = CalendarMirrorStore::pairsRead(), prints = CalendarMirror::eventPrints(),
                  parsed = CalendarStore::filesParsed();
  ASSERT_TRUE(sync(true));
  ASSERT_TRUE(sync(true));
  EXPECT_EQ(CalendarMirrorStore::pairsRead() - pairs, 0);
  EXPECT_EQ(CalendarMirror::eventPrints() - prints, 0);
  EXPECT_EQ(CalendarStore::filesParsed() - parsed, 0);
  expectAgree();
}

// A run after a run that wrote reads no pair and no event of the calendar
// either, and prints only the events that run saved: what it stored is
// brought into what the next run keeps as it is written, not read again
// whole. What is kept is what the files hold.
TEST_F(CalendarMirrorTest, ARunAfterARunThatWroteReadsNoPairAndPrintsOnlyWhatItSaved) {
  round(true);
  ASSERT_TRUE(sync(true));
  const double now = platform::Clock::now();
  for (int i = 0; i < 3; ++i)
    server::addScheduleEntry(server.demo(), Value{{"title", "写后 " + std::to_string(i)},
                                                  {"startdate", dateText(now + 3600.0 * (i + 1))},
                                                  {"enddate", dateText(now + 3600.0 * (i + 2))},
                                                  {"touser", "1"}});
  ASSERT_TRUE(server::editScheduleEntry(server.demo(), "5001", Value{{"title", "写后改过"}}));
  ASSERT_TRUE(sync(true));  // three events made, one written over, four pairs stored
  const long long pairs = CalendarMirrorStore::pairsRead(), prints = CalendarMirror::eventPrints(),
                  parsed = CalendarStore::filesParsed(), read = CalendarStore::eventsRead(),
                  written = CalendarStore::filesWritten();
  const size_t sent = saves().size();
  ASSERT_TRUE(sync(true));
  ASSERT_TRUE(sync(false));
  EXPECT_EQ(CalendarStore::filesWritten() - written, 0);
  EXPECT_EQ(saves().size(), sent);
  EXPECT_EQ(CalendarMirrorStore::pairsRead() - pairs, 0);
  EXPECT_EQ(CalendarMirror::eventPrints() - prints, 4);
  EXPECT_EQ(CalendarStore::filesParsed() - parsed, 0);
  EXPECT_EQ(CalendarStore::eventsRead() - read, 0);
  auto mirror = CalendarMirrorStore::open();
  ASSERT_TRUE(mirror);
  auto kept = mirror->snapshot();
  auto onDisk = mirror->all();
  ASSERT_TRUE(kept && onDisk);
  EXPECT_EQ(**kept, *onDisk);
  EXPECT_TRUE(eventTitled("写后改过"));
  expectAgree();
}

// The pairs' own writes keep the snapshot the next run takes true to the
// file without reading it again; a change another connection made before
// them has the file read again. Either way the snapshot is the file's pairs,
// in the file's order.
TEST_F(CalendarMirrorTest, ThePairsOwnWritesKeepTheSnapshotTrueToTheFile) {
  auto pair = [](const std::string& account, int n, const std::string& uid) {
    return MirrorPair{account, "e" + std::to_string(n), uid, "S" + std::to_string(n), "E" + std::to_string(n),
                      "2026-03-0" + std::to_string(n % 9 + 1) + " 09:00:00"};
  };
  struct Case {
    const char* name;
    std::function<void()> before;  // another connection's change, or nothing
    std::function<platform::Result<void>(const CalendarMirrorStore&)> write;
    bool readAgain;
  };
  auto others = [] {
    auto other = platform::DatabaseQueue::open(CalendarMirrorStore::path());
    ASSERT_TRUE(other);
    ASSERT_TRUE((*other)->inTransaction([](platform::Db& db) { return db.execute("DELETE FROM MIRROR WHERE eid = 'e2'"); }));
  };
  const Case cases[] = {
      {"pairs put", nullptr, [&](const CalendarMirrorStore& m) { return m.putAll({pair("a", 7, "u7"), pair("b", 8, "u8")}); },
       false},
      {"a pair replaced, one taking another's event",
       nullptr,
       [&](const CalendarMirrorStore& m) { return m.putAll({pair("a", 1, "u1x"), pair("a", 9, "u3")}); }, false},
      {"one put", nullptr, [&](const CalendarMirrorStore& m) { return m.put(pair("b", 4, "u4")); }, false},
      {"one forgotten", nullptr, [](const CalendarMirrorStore& m) { return m.forget("a", "e5"); }, false},
      {"another connection's delete first", others,
       [&](const CalendarMirrorStore& m) { return m.put(pair("a", 6, "u6x")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mirror = CalendarMirrorStore::open();
    ASSERT_TRUE(mirror);
    ASSERT_TRUE(mirror->putAll({pair("a", 1, "u1"), pair("a", 2, "u2"), pair("a", 3, "u3"), pair("b", 4, "u4"),
                                pair("a", 5, "u5"), pair("a", 6, "u6")}));
    ASSERT_TRUE(mirror->snapshot());
    if (c.before) { ASSERT_NO_FATAL_FAILURE(c.before()); }
    ASSERT_TRUE(c.write(*mirror));
    const long long read = CalendarMirrorStore::pairsRead();
    auto kept = mirror->snapshot();
    const long long readNow = CalendarMirrorStore::pairsRead() - read;
    auto onDisk = mirror->all();
    ASSERT_TRUE(kept && onDisk);
    EXPECT_EQ(**kept, *onDisk);
    EXPECT_EQ(readNow > 0, c.readAgain);
    ASSERT_TRUE(platform::fs::remove(CalendarMirrorStore::path()));
  }
}

// What the mirror keeps from run to run stands only while nothing changed
// behind its back: after runs with nothing new, or after a run that wrote,
// a change another program made (on the pairs or the calendar) or the
// server's is seen by the next run, which acts on it as a mirror that had
// kept nothing would.
TEST_F(CalendarMirrorTest, AChangeBehindItsBackIsSeenByTheNextRun) {
  struct Case {
    const char* name;
    // Each with the title it may give (another each time).
    std::function<void(CalendarMirrorTest&, const std::string&)> change;
    bool toDevice;
    std::function<void(CalendarMirrorTest&, const std::string&)> check;
  };
  // Every listed entry paired with an event that exists, none twice.
  auto paired = [](CalendarMirrorTest& t, const std::string&) {
    auto pairs = CalendarMirrorStore::open()->all();
    ASSERT_TRUE(pairs);
    std::set<std::string> uids;
    for (const CalendarEvent& e : events()) uids.insert(e.identifier);
    std::map<std::string, std::string> uidOf;
    for (const MirrorPair& p : *pairs) uidOf[p.eid] = p.uid;
    for (const Value& row : t.serverEntries()) {
      SCOPED_TRACE(platform::stringOf(row, "title"));
      ASSERT_TRUE(uidOf.count(platform::stringOf(row, "id")));
      EXPECT_TRUE(uids.count(uidOf[platform::stringOf(row, "id")]));
    }
    EXPECT_EQ(events().size(), t.serverEntries().size());
  };
  const Case cases[] = {
      {"the pairs deleted by another program",
       [](CalendarMirrorTest&, const std::string&) {
         auto other = platform::DatabaseQueue::open(CalendarMirrorStore::path());
         ASSERT_TRUE(other);
         ASSERT_TRUE((*other)->inTransaction([](platform::Db& db) { return db.execute("DELETE FROM MIRROR"); }));
       },
       true, paired},
      {"the pairs' database removed",
       [](CalendarMirrorTest&, const std::string&) {
         for (const char* end : {"", "-journal", "-wal", "-shm"})
           if (platform::fs::exists(CalendarMirrorStore::path() + end)) {
             ASSERT_TRUE(platform::fs::remove(CalendarMirrorStore::path() + end));
           }
       },
       true, paired},
      {"an entry edited on the server",
       [](CalendarMirrorTest& t, const std::string& title) {
         ASSERT_TRUE(server::editScheduleEntry(t.server.demo(), "5001", Value{{"title", "服务器" + title}}));
       },
       true,
       [](CalendarMirrorTest&, const std::string& title) { EXPECT_TRUE(eventTitled("服务器" + title)); }},
      // What a run keeps of a pair by its place (the text that agreed with
      // its print, where its entry stood in the list) stands only while the
      // place holds that pair, that print and that entry.
      {"a pair's server print written over in place by another program",
       [](CalendarMirrorTest&, const std::string&) {
         auto other = platform::DatabaseQueue::open(CalendarMirrorStore::path());
         ASSERT_TRUE(other);
         ASSERT_TRUE((*other)->inTransaction(
             [](platform::Db& db) { return db.execute("UPDATE MIRROR SET serverprint = 'NOT A PRINT' WHERE eid = '5001'"); }));
       },
       true,
       [](CalendarMirrorTest&, const std::string&) {
         // The entry no longer agrees with its pair: its event is written
         // from it and the pair takes its print again.
         auto pairs = CalendarMirrorStore::open()->all();
         ASSERT_TRUE(pairs);
         for (const MirrorPair& p : *pairs)
           if (p.eid == "5001") { EXPECT_NE(p.serverPrint, "NOT A PRINT"); }
       }},
      {"an entry before the others deleted on the server",
       [](CalendarMirrorTest& t, const std::string&) {
         // Every entry listed after it stands one place earlier (5001 stays:
         // the cases after this one edit it).
         std::string first;
         for (const Value& row : t.serverEntries())
           if (const std::string id = platform::stringOf(row, "id"); id != "5001" && (first.empty() || id < first))
             first = id;
         ASSERT_FALSE(first.empty());
         ASSERT_TRUE(server::removeScheduleEntry(t.server.demo(), first));
       },
       true, paired},
      {"an event retitled by the calendar's own program",
       [](CalendarMirrorTest& t, const std::string& retitled) {
         const std::string title = platform::stringOf(*t.serverEntry("5001"), "title");
         const std::string path = CalendarStore::pathOf(CalendarStore::kDefaultCalendar);
         auto text = platform::fs::readFile(path);
         ASSERT_TRUE(text);
         const size_t at = text->find("SUMMARY:" + title + "\r\n");
         ASSERT_NE(at, std::string::npos) << title;
         text->replace(at, 8 + title.size(), "SUMMARY:日历里" + retitled);
         ASSERT_TRUE(platform::fs::writeFileAtomic(path, *text));
       },
       false,
       [](CalendarMirrorTest& t, const std::string& retitled) {
         EXPECT_EQ(platform::stringOf(*t.serverEntry("5001"), "title"), "日历里" + retitled);
       }},
  };
  int n = 0;
  // The last run before the change wrote nothing, or wrote: then what it
  // stored was brought into what the next run keeps.
  for (const bool wrote : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(wrote ? "after a run that wrote" : "after runs with nothing new");
      const std::string title = "改过 " + std::to_string(++n);
      round(true);
      // Runs with nothing new: what the next one may keep is in place.
      ASSERT_TRUE(sync(true));
      ASSERT_TRUE(sync(false));
      if (wrote) {
        const double now = platform::Clock::now();
        server::addScheduleEntry(server.demo(), Value{{"title", "又一条 " + std::to_string(n)},
                                                      {"startdate", dateText(now + 3600.0 * n)},
                                                      {"enddate", dateText(now + 3600.0 * n + 1800)},
                                                      {"touser", "1"}});
        ASSERT_TRUE(sync(true));
        ASSERT_TRUE(eventTitled("又一条 " + std::to_string(n)));
      }
      ASSERT_NO_FATAL_FAILURE(c.change(*this, title));
      ASSERT_TRUE(sync(c.toDevice));
      ASSERT_NO_FATAL_FAILURE(c.check(*this, title));
      round(true);
      expectAgree();
    }
}

// The user's calendar program gives a mirrored event a place, guests and
// properties of its own; the server, which keeps none of them, edits the
// entry twice: each edit reaches the event and the place, the guests and
// the program's own properties stay.
TEST_F(CalendarMirrorTest, AServerEditKeepsWhatTheServerDoesNotCarry) {
  round(true);
  auto mirrored = eventTitled(kMeeting);
  ASSERT_TRUE(mirrored);
  const std::string path = CalendarStore::pathOf(CalendarStore::kDefaultCalendar);
  std::string file = platform::fs::readFile(path).value_or("");
  const std::string uidLine = "UID:" + mirrored->identifier + "\r\n";
  const size_t at = file.find(uidLine);
  ASSERT_NE(at, std::string::npos);
  const std::string added =
      "LOCATION:三楼会议室\r\nATTENDEE;CN=卫四:mailto:weisi@example.com\r\nX-OTHER-PROGRAM-COLOUR:teal\r\n";
  file.insert(at + uidLine.size(), added);
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, file));
  // The calendar program's edit is no change the server carries.
  round(true);
  ASSERT_EQ(eventTitled(kMeeting)->location, "三楼会议室");
  for (const char* title : {"例会·第一次改", "例会·第二次改"}) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(server::editScheduleEntry(server.demo(), "5001", Value{{"title", title}}));
    round(true);
    auto event = eventTitled(title);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->location, "三楼会议室");
    const std::string text = platform::fs::readFile(path).value_or("");
    EXPECT_NE(text.find("ATTENDEE;CN=卫四:mailto:weisi@example.com"), std::string::npos);
    EXPECT_NE(text.find("X-OTHER-PROGRAM-COLOUR:teal"), std::string::npos);
  }
  expectAgree();
}

TEST_F(CalendarMirrorTest, MirrorsArePerAccountAndASwitchSendsNoneOfTheEarlierAccountsEvents) {
  round(true);
  const auto mirrored = eventTitles();
  ASSERT_TRUE(mirrored.count(kMeeting));
  // Another user logs in on the same phone; the calendar keeps the first
  // user's events.
  data().login().setLoginID("demo.finance");
  ASSERT_NO_FATAL_FAILURE(loginToDemo());
  data().login().setResultServerCurrentId("6");
  data().initDB();
  ASSERT_TRUE(data().createData());
  server.clearLog();
  round(false);
  round(true);
  for (const auto& r : saves()) ADD_FAILURE() << "sent as the new account's: " << r.paramOr("title");
  // The first user's events are where they were.
  for (const std::string& title : mirrored) EXPECT_TRUE(eventTitles().count(title)) << title;
}

TEST_F(CalendarMirrorTest, ARefusedCalendarWritesNothingOnEitherSide) {
  round(true);
  const auto before = eventTitles();
  ASSERT_TRUE(server::removeScheduleEntry(server.demo(), "5001"));
  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Deny);
  server.clearLog();
  EXPECT_FALSE(sync(true));
  EXPECT_FALSE(sync(false));
  EXPECT_TRUE(saves().empty());
  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
  EXPECT_EQ(eventTitles(), before);
}

// What a run killed between one side's write and the pair's leaves: an
// entry and an event holding the same thing, neither paired (no pair, no
// row id, no keychain entry). The next rounds take them as one; making each
// again on the other side would double both.
TEST_F(CalendarMirrorTest, AnEntryAndItsEventLeftUnpairedByARunCutShortAreOneEntry) {
  round(true);
  const double start = std::floor(platform::Clock::now() / 3600) * 3600 + 2 * 86400;
  ScheduleData entry;
  entry.title = "孪生";
  entry.notes = "被打断的一轮留下的";
  entry.startdate = dateText(start);
  entry.enddate = dateText(start + 3600);
  entry.touser = "1";
  entry.scheduletype = "1";
  entry.urgentlevel = "1";
  entry.alarmway = "1";
  entry.alarmstart = "0";
  entry.alarmend = "0";
  // Left by the run to the server: the event, and the entry its "create"
  // made on the server.
  CalendarEvent made = DeviceCalendar::eventFor(entry, std::nullopt, CalendarStore::kDefaultCalendar);
  made.occurrence = 0;
  ASSERT_TRUE(CalendarStore().saveEvent(made));
  const ScheduleData sent = CalendarMirror::entryOf(made, "1");
  ASSERT_FALSE(server::addScheduleEntry(server.demo(),
                                        Value{{"title", sent.title}, {"notes", sent.notes},
                                              {"startdate", sent.startdate}, {"enddate", sent.enddate},
                                              {"touser", "1"}, {"scheduletype", sent.scheduletype},
                                              {"urgentlevel", sent.urgentlevel}, {"alarmtype", sent.alarmway},
                                              {"alarmstart", sent.alarmstart}, {"alarmend", sent.alarmend}})
                   .empty());
  server.clearLog();
  round(true);
  round(false);
  EXPECT_EQ(eventTitles().count("孪生"), 1u);
  EXPECT_EQ(serverTitles().count("孪生"), 1u);
  EXPECT_TRUE(saves().empty());
  expectAgree();
  // Paired now: an edit on one side reaches the other, and only there.
  retitleEvent("孪生", "孪生·改");
  round(false);
  EXPECT_EQ(serverTitles().count("孪生·改"), 1u);
  EXPECT_EQ(serverTitles().count("孪生"), 0u);
  expectAgree();
}

// The demo's calendar (what a demo run gives a device without one): its
// weekly meeting goes to the server as one entry at its first occurrence,
// and the server's change of it comes back into the series, every
// occurrence kept where the rule puts it.
TEST_F(CalendarMirrorTest, TheDemoCalendarsRepeatingEventIsMirroredAsItsSeries) {
  const double now = platform::Clock::now();
  ASSERT_TRUE(platform::fs::writeFileAtomic(CalendarStore::pathOf(CalendarStore::kDefaultCalendar),
                                            server::demoCalendarText(now)));
  auto occurrences = [] {
    std::vector<CalendarEvent> out;
    const double at = platform::Clock::now();
    for (const CalendarEvent& e : CalendarStore().events(at - 400 * 86400.0, at + 400 * 86400.0))
      if (e.title.rfind(server::kDemoSeriesTitle, 0) == 0) out.push_back(e);
    return out;
  };
  const auto before = occurrences();
  ASSERT_EQ(before.size(), static_cast<size_t>(server::kDemoSeriesCount));
  EXPECT_EQ(dates::format(before[0].start, "yyyy-MM-dd HH:mm"),
            dates::format(dates::add(now, dates::Unit::Day, -14), "yyyy-MM-dd") + " 08:30");
  EXPECT_EQ(before[1].start - before[0].start, 7 * 86400.0);

  round(false);
  std::vector<Value> sent;
  for (const Value& row : serverEntries())
    if (platform::stringOf(row, "title") == server::kDemoSeriesTitle) sent.push_back(row);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(platform::stringOf(sent[0], "startdate"), dateText(before[0].start));

  const std::string changed = std::string(server::kDemoSeriesTitle) + "·改到线上";
  ASSERT_TRUE(server::editScheduleEntry(server.demo(), platform::stringOf(sent[0], "id"), Value{{"title", changed}}));
  round(true);
  const auto after = occurrences();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].title, changed) << i;
    EXPECT_EQ(after[i].start, before[i].start) << i;
  }
  expectAgree();
}

// A seeded walk of edits, additions and deletes on both sides between
// syncs: every title an edit or addition made, and that nothing touched
// afterwards, is on both sides at the end, and the sides agree.
TEST_F(CalendarMirrorTest, ARandomWalkOfTwoHundredStepsLosesNoLatestVersion) {
  round(true);
  std::mt19937 random(20261214);
  std::set<std::string> mustSurvive;
  int made = 0;
  auto fresh = [&] { return "步" + std::to_string(++made); };
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const double now = platform::Clock::now();
  for (int step = 0; step < 200; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    switch (random() % 8) {
      case 0: {  // edit an event
        auto all = events();
        if (all.empty()) break;
        CalendarEvent e = all[pick(all.size())];
        mustSurvive.erase(e.title);
        e.title = fresh();
        mustSurvive.insert(e.title);
        ASSERT_TRUE(CalendarStore().saveEvent(e));
        break;
      }
      case 1: {  // add an event
        CalendarEvent e;
        e.title = fresh();
        e.start = now + 3600.0 * static_cast<double>(pick(2000));
        e.end = e.start + 1800;
        mustSurvive.insert(e.title);
        ASSERT_TRUE(CalendarStore().saveEvent(e));
        break;
      }
      case 2: {  // delete an event
        auto all = events();
        if (all.empty()) break;
        const CalendarEvent& e = all[pick(all.size())];
        mustSurvive.erase(e.title);
        ASSERT_TRUE(CalendarStore().removeSeries(e.identifier));
        break;
      }
      case 3: {  // edit on the server
        auto all = serverEntries();
        if (all.empty()) break;
        const Value& row = all[pick(all.size())];
        mustSurvive.erase(platform::stringOf(row, "title"));
        const std::string title = fresh();
        mustSurvive.insert(title);
        ASSERT_TRUE(server::editScheduleEntry(server.demo(), platform::stringOf(row, "id"), Value{{"title", title}}));
        break;
      }
      case 4: {  // add on the server
        const double start = now + 3600.0 * static_cast<double>(pick(2000));
        const std::string title = fresh();
        mustSurvive.insert(title);
        server::addScheduleEntry(server.demo(), Value{{"title", title},
                                                      {"notes", ""},
                                                      {"startdate", dateText(start)},
                                                      {"enddate", dateText(start + 3600)},
                                                      {"touser", "1"},
                                                      {"alarmtype", "1"},
                                                      {"alarmstart", "0"},
                                                      {"alarmend", "0"},
                                                      {"scheduletype", "0"},
                                                      {"urgentlevel", "1"}});
        break;
      }
      case 5: {  // delete on the server
        auto all = serverEntries();
        if (all.empty()) break;
        const Value& row = all[pick(all.size())];
        mustSurvive.erase(platform::stringOf(row, "title"));
        ASSERT_TRUE(server::removeScheduleEntry(server.demo(), platform::stringOf(row, "id")));
        break;
      }
      case 6:
        (void)sync(true);
        break;
      case 7:
        (void)sync(false);
        break;
    }
  }
  round(true);
  round(false);
  expectAgree();
  const auto onServer = serverTitles();
  const auto onDevice = eventTitles();
  for (const std::string& title : mustSurvive) {
    EXPECT_TRUE(onServer.count(title)) << title << " lost on the server";
    EXPECT_TRUE(onDevice.count(title)) << title << " lost in the calendar";
  }
}

}  // namespace
}  // namespace nimbra::test
