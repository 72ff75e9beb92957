// The syncs' state without views: the automatic syncs' ticks on the
// virtual clock (switch, last date, busy flag, the server's 120 s wait),
// the event conversion and the import of device events as entries.
#include <gtest/gtest.h>

#include "core/NetAccess.h"
#include "home/services/Schedule.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"
#include "platform/ui/AlertView.h"
#include "schedule/CalendarSync.h"
#include "schedule/CalendarSyncModel.h"
#include "schedule/DeviceCalendar.h"
#include "tests/schedule_store/ScheduleFixture.h"
#include "tests/support/MemoryEventStore.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra::test {
namespace {

using platform::CalendarEvent;
using platform::Clock;
using platform::Value;
using Direction = CalendarSyncModel::Direction;

// The parsed value is dereferenced without a check, so the text must be a date the store can read,
// such as "2026-03-03 09:00:00".
double at(const std::string& text) { return *ScheduleStore::parseDate(text); }

CalendarEvent event(const std::string& id, const std::string& title, const std::string& start,
                    const std::string& end, const std::string& calendar = "default") {
  CalendarEvent e;
  e.identifier = id;
  e.title = title;
  e.start = at(start);
  e.end = at(end);
  e.calendar = calendar;
  return e;
}

// Drives a CalendarSyncModel against the demo server, with an in-memory event store in place of
// the device's and the switch and last date read straight from the private cache. Tests act
// through tick or start, then compare the cache, the event store, the server's request log and the
// ended records.
class CalendarSyncModelTest : public ScheduleFixture {
 protected:
  void SetUp() override {
    ScheduleFixture::SetUp();
    // An ASSERT that fails inside a helper returns from that helper alone; this wrapper makes it
    // stop the set-up as well.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    NetAccess::sharedNetAccess().reset();
    // The user id behind the "1" that later checks expect in touser and in the import's query.
    data().login().setResultServerCurrentId("1");
    services::Registry::set<ScheduleCalendar>(std::make_shared<DeviceCalendar>());
    services::Registry::set<platform::EventStore>(events);
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
    // The busy flag and last date are read inside the callback, not after it, so a test can tell
    // whether both were already updated when the end was announced.
    model->onEnded = [this](Direction d, const platform::Result<void>& outcome) {
      ended.push_back({d, outcome.ok(), model->isBusy(d), lastDate(d)});
    };
  }
  void TearDown() override {
    // The registry keeps a shared reference to this fixture's store. It is dropped here so that a
    // later test cannot find these events.
    services::Registry::set<platform::EventStore>(nullptr);
    ScheduleFixture::TearDown();
  }
  static std::shared_ptr<NetAccessCache> cache() { return NetAccess::sharedNetAccess().egoPrivateCache(); }
  // A missing or non-numeric value comes back as nullopt, so "never stamped" can be compared
  // directly with an expected optional date.
  static std::optional<double> lastDate(Direction d) {
    auto v = cache()->objectForKey(CalendarSyncModel::lastDateKey(d));
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
  }
  // Returns void because ASSERT macros need that, and callers wrap it in ASSERT_NO_FATAL_FAILURE.
  // An empty last removes the key, so a stamp from an earlier case cannot linger.
  static void set(Direction d, const char* on, std::optional<double> last) {
    ASSERT_TRUE(cache()->setString(on, CalendarSyncModel::switchKey(d)));
    if (last) ASSERT_TRUE(cache()->setObject(Value(*last), CalendarSyncModel::lastDateKey(d)));
    else cache()->removeObjectForKey(CalendarSyncModel::lastDateKey(d));
  }
  // The result is taken before settling. The settle then gives leftover work a chance to run, so a
  // second end of the same run would still show up in ended.
  bool waitIdle(Direction d) {
    const bool idle = waitFor([&] { return !model->isBusy(d); });
    settle();
    return idle;
  }
  size_t saves() const { return server.requestsTo("client.do", "postjson").size(); }

  // A snapshot taken at the moment a run ended; busyThen and dateThen are the model's state at
  // that point, not at the time of the check.
  struct Ended {
    Direction direction;
    bool ok;
    bool busyThen;
    std::optional<double> dateThen;
  };
  std::vector<Ended> ended;
  std::shared_ptr<MemoryEventStore> events = std::make_shared<MemoryEventStore>();
  std::shared_ptr<CalendarSyncModel> model = CalendarSyncModel::make();
};

// The cases bracket the ten-minute limit: 599 s since the last run stays idle, 601 s runs,
// provided the switch says YES. With no last date the tick stamps now without running, so the
// first run has to wait out a whole interval.
TEST_F(CalendarSyncModelTest, ATickRunsASwitchedOnDirectionOnlyOverTenMinutesAfterTheLastRun) {
  (void)stored(entry("站会", "2026-03-03 09:00:00", "2026-03-03 09:15:00", "1"));
  // Read once and compared exactly later on, which works because the virtual clock is not advanced
  // in this test.
  const double now = Clock::now();
  struct Case {
    const char* name;
    const char* on;
    std::optional<double> last;
    bool runs;
    std::optional<double> dateAfter;  // the last date once the tick is over
  };
  const std::vector<Case> cases = {
      {"no last date: only stamped", "YES", std::nullopt, false, now},
      {"599 s ago", "YES", now - 599, false, now - 599},
      {"601 s ago, switched off", "NO", now - 601, false, now - 601},
      {"601 s ago, switched on", "YES", now - 601, true, now},
      {"the distant past of a login's start", "YES", services::kDistantPast, true, now},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty calendar and no recorded ends. Assigning into *events keeps
    // the object that the registry holds; pointing events at a new store would leave the sync
    // writing to the old one.
    SCOPED_TRACE(c.name);
    *events = MemoryEventStore();
    ended.clear();
    ASSERT_NO_FATAL_FAILURE(set(Direction::ToMobile, c.on, c.last));
    model->tick(Direction::ToMobile);
    // Checked before any waiting: the tick itself must raise the flag, otherwise the two ticks
    // below could start further runs.
    EXPECT_EQ(model->isBusy(Direction::ToMobile), c.runs);
    // While it runs, ticks change nothing.
    model->tick(Direction::ToMobile);
    model->tick(Direction::ToMobile);
    ASSERT_TRUE(waitIdle(Direction::ToMobile));
    // A run writes the calendar (the server's entries); no run, nothing.
    EXPECT_EQ(events->log.empty(), !c.runs);
    // One end despite three ticks shows that the two made while busy were dropped, not queued.
    EXPECT_EQ(ended.size(), c.runs ? 1u : 0u);
    EXPECT_EQ(lastDate(Direction::ToMobile), c.dateAfter);
    if (c.runs) {
      // The flag was down and the date stamped by the time the run ended.
      EXPECT_FALSE(ended[0].busyThen);
      EXPECT_EQ(ended[0].dateThen, now);
    }
  }
}

// The last date lies 601 s back, so the tick is due and the flag goes up at once, but the calendar
// is left alone until 120 s have passed. The clock is moved 119 s and then 1 s to pin both sides
// of that limit.
TEST_F(CalendarSyncModelTest, TheServerDirectionReadsTheCalendar120SecondsAfterItsTick) {
  events->add(event("A", "周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00"));
  const double tick = Clock::now();
  ASSERT_NO_FATAL_FAILURE(set(Direction::ToServer, "YES", tick - 601));
  // The counter is compared as a difference, so requests made before this point do not matter.
  const int asked = platform::CalendarAccess::requestCount();
  model->tick(Direction::ToServer);
  EXPECT_TRUE(model->isBusy(Direction::ToServer));
  Clock::advance(119);
  settle();
  EXPECT_EQ(platform::CalendarAccess::requestCount(), asked);
  EXPECT_EQ(saves(), 0u);
  model->tick(Direction::ToServer);  // busy: nothing more
  Clock::advance(1);
  ASSERT_TRUE(waitIdle(Direction::ToServer));
  EXPECT_EQ(platform::CalendarAccess::requestCount(), asked + 1);
  EXPECT_EQ(saves(), 1u);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended[0].ok);
  EXPECT_FALSE(ended[0].busyThen);
  // The stamp is the time the run ended, 120 s after the tick, and not the time of the tick. The
  // next ten minutes therefore count from the end.
  EXPECT_EQ(lastDate(Direction::ToServer), tick + 120);
  // The login's schedule module went with it.
  EXPECT_EQ(server.requestsTo("client.do", "postjson")[0].paramOr("module"), "4");
}

TEST_F(CalendarSyncModelTest, ARefusedCalendarShowsTheAlertAndStillEndsTheRunOnce) {
  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Deny);
  events->add(event("A", "周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00"));
  // The first start is accepted and the second returns false because the direction is busy. The
  // single record in ended confirms that the rejected call leaves no end of its own.
  ASSERT_TRUE(model->start(Direction::ToServer, ScheduleServer::scheduleModule()));
  EXPECT_FALSE(model->start(Direction::ToServer, ScheduleServer::scheduleModule()));
  ASSERT_TRUE(waitIdle(Direction::ToServer));
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_FALSE(ended[0].ok);
  EXPECT_EQ(saves(), 0u);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, platform::localizedString(CalendarSync::kRefusedTitle));
  EXPECT_EQ(alert->message, platform::localizedString(CalendarSync::kRefusedMessage));
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), platform::localizedString("OK"));
  alert->pressButton(0);
  // Nothing was written on the phone either.
  EXPECT_TRUE(rows().empty());
}

TEST_F(CalendarSyncModelTest, ARefusedCalendarIsToldOnceToAutomaticRunsAndEachTimeToTheUser) {
  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Deny);
  int alerts = 0;
  for (int run = 0; run < 3; ++run) {
    // The date is rewound in every round so that the tick is due, whatever the round before left
    // in the cache.
    ASSERT_NO_FATAL_FAILURE(set(Direction::ToMobile, "YES", services::kDistantPast));
    model->tick(Direction::ToMobile);
    ASSERT_TRUE(waitIdle(Direction::ToMobile));
    // Pressing the button clears the alert, so one found in a later round would have to be new.
    if (auto alert = platform::AlertView::topAlert()) {
      ++alerts;
      EXPECT_EQ(alert->message, platform::localizedString(CalendarSync::kRefusedMessage));
      alert->pressButton(0);
    }
  }
  EXPECT_EQ(alerts, 1);
  // The two quiet runs still report their end; only the alert is held back.
  EXPECT_EQ(ended.size(), 3u);
  // A run the user starts is told again.
  ASSERT_TRUE(model->start(Direction::ToMobile));
  ASSERT_TRUE(waitIdle(Direction::ToMobile));
  EXPECT_TRUE(platform::AlertView::topAlert());
}

// Checks the conversion by itself, without a sync: first an event with no known server id, then
// the same event once the id pair is saved.
TEST_F(CalendarSyncModelTest, AnEventBecomesAnEntryOfTheUserAndAKnownOneKeepsItsStoredFields) {
  CalendarEvent weekly = event("EV7", "周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00");
  weekly.notes = "三楼";
  weekly.alarms = {at("2026-03-03 08:45:00")};
  CalendarSync sync;
  ScheduleData e = sync.convertEvent(weekly);
  EXPECT_EQ(e.title, "周会");
  EXPECT_EQ(e.notes, "三楼");
  EXPECT_EQ(e.startdate, "2026-03-03 09:00:00");
  EXPECT_EQ(e.enddate, "2026-03-03 10:00:00");
  EXPECT_EQ(e.touser, "1");
  EXPECT_EQ(e.MID, "EV7");
  EXPECT_EQ(e.EID, "");
  EXPECT_EQ(e.ID, "");
  EXPECT_EQ(e.scheduletype, "0");
  EXPECT_EQ(e.urgentlevel, "1");
  // The event's reminder stays a reminder: 15 minutes before the start.
  EXPECT_EQ(e.alarmway, "0");
  // Minutes between the alarm and the start, as text: 09:00 minus 08:45 gives "15". The single
  // alarm fills alarmstart and leaves alarmend empty.
  EXPECT_EQ(e.alarmstart, "15");
  EXPECT_EQ(e.alarmend, "");
  EXPECT_EQ(e.canedit, "1");
  EXPECT_EQ(e.canfinish, "1");
  EXPECT_EQ(e.isdeleted, 0);

  // The pair is stored under the event's id, and the conversion looks it up there to fill EID,
  // which was empty above.
  WorkCenterUtility::save("EV7", Value("5001"));
  EXPECT_EQ(sync.convertEvent(weekly).EID, "5001");
}

// An event is left out for either of two reasons: its id is already some row's MID, or its title
// is already some row's title. The events KNOWN and T each meet just one of them.
TEST_F(CalendarSyncModelTest, TheImportMakesOneEntryPerNewEventFromItsFirstToItsLastOccurrence) {
  ScheduleData known = entry("已有标题", "2026-03-01 09:00:00", "2026-03-01 10:00:00", "1");
  // A row marked deleted still counts, so event T with the same title must not bring the entry
  // back.
  known.isdeleted = ScheduleData::kDeleted;
  (void)stored(known);
  // The title differs from that of event KNOWN, so the match can come from the MID alone.
  ScheduleData mirrored = entry("另一个", "2026-03-01 11:00:00", "2026-03-01 12:00:00", "1");
  mirrored.MID = "KNOWN";
  (void)stored(mirrored);

  // Occurrences in no particular order, as several calendars give them.
  CalendarEvent third = event("W", "周会", "2026-03-17 09:00:00", "2026-03-17 10:00:00");
  CalendarEvent first = event("W", "周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00");
  first.alarms = {at("2026-03-03 08:50:00")};
  CalendarEvent second = event("W", "周会", "2026-03-10 09:00:00", "2026-03-10 10:00:00");
  // The last occurrence goes in first. An import that trusted the order of arrival would start the
  // entry on 17 March instead of 3 March.
  events->add(third);
  events->add(first);
  events->add(second);
  // This event is in another calendar and is imported all the same.
  events->add(event("N", "体检", "2026-03-12 08:00:00", "2026-03-12 11:00:00", "other"));
  events->add(event("KNOWN", "改了名", "2026-03-13 08:00:00", "2026-03-13 09:00:00"));
  events->add(event("T", "已有标题", "2026-03-14 08:00:00", "2026-03-14 09:00:00"));
  events->add(event("LATE", "四月", "2026-04-02 08:00:00", "2026-04-02 09:00:00"));

  int calls = 0;
  // The CalendarSync is a temporary that is gone before the wait below, so an import that finishes
  // later must not depend on it.
  CalendarSync().loadScheduleDataFromMobile("2026-03-01", "2026-04-01", [&](platform::Result<void> r) {
    ++calls;
    EXPECT_TRUE(r) << r.error().describe();
  });
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  settle();
  EXPECT_EQ(calls, 1);

  ScheduleQuery imported;
  imported.user = "1";
  // Keyed by MID, this map would hide a second row for the same event; the list of titles at the
  // end would reveal it.
  std::map<std::string, ScheduleData> byId;
  for (const ScheduleData& e : store.getSchedules(imported))
    if (e.MID == "W" || e.MID == "N") byId[e.MID] = e;
  ASSERT_EQ(byId.size(), 2u);
  const ScheduleData& w = byId["W"];
  EXPECT_EQ(w.title, "周会");
  EXPECT_EQ(w.startdate, "2026-03-03 09:00:00");
  // The start comes from the occurrence on 3 March and the end from the one on 17 March, so one
  // entry spans the whole series.
  EXPECT_EQ(w.enddate, "2026-03-17 10:00:00");
  EXPECT_EQ(w.touser, "1");
  EXPECT_EQ(w.EID, "");
  // The import's defaults differ from those of convertEvent, which gives scheduletype "0" and
  // urgentlevel "1".
  EXPECT_EQ(w.scheduletype, "");
  EXPECT_EQ(w.urgentlevel, "0");
  // Its reminder came with it: 10 minutes before the start.
  EXPECT_EQ(w.alarmway, "0");
  EXPECT_EQ(w.alarmstart, "10");
  EXPECT_EQ(w.canedit, "1");
  EXPECT_EQ(w.canfinish, "1");
  // Without an alarm the field stays empty; "0" would mean a phone reminder.
  EXPECT_EQ(byId["N"].alarmway, "");
  // Known ids and titles were left out; nothing outside the days came in.
  EXPECT_EQ(titles(rows()), (std::vector<std::string>{"已有标题", "另一个", "周会", "体检"}));
}

}  // namespace
}  // namespace nimbra::test
