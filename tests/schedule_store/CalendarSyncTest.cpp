// The schedule's device steps over the device's event store, and the two
// bulk syncs: entries to the calendar, and the client's calendar to the
// demo server.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/Keychain.h"
#include "schedule/CalendarSync.h"
#include "schedule/DeviceCalendar.h"
#include "schedule/ScheduleServer.h"
#include "tests/schedule_store/ScheduleFixture.h"
#include "tests/support/MemoryEventStore.h"
#include "tests/support/WaitScale.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra::test {
namespace {

using platform::CalendarEvent;
using platform::Value;

// Dereferenced without a check, so the text has to be a date that the store can parse.
double at(const std::string& text) { return *ScheduleStore::parseDate(text); }

// Sorted, so that comparisons do not depend on the order in which the keychain lists its items.
std::vector<std::string> keychainAccounts() {
  std::vector<std::string> out;
  for (const auto& item : platform::Keychain::items()) out.push_back(item.account);
  std::sort(out.begin(), out.end());
  return out;
}

// Runs CalendarSync and the real DeviceCalendar over an in-memory event store, with the demo
// server recording what is sent. Both the calendar and the server's log can then be inspected
// after each sync.
class CalendarSyncTest : public ScheduleFixture {
 protected:
  void SetUp() override {
    ScheduleFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    // (The home's user request names the user; here the test does.)
    data().login().setResultServerCurrentId("1");
    services::Registry::set<ScheduleCalendar>(std::make_shared<DeviceCalendar>());
    services::Registry::set<platform::EventStore>(events);
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
  }
  void TearDown() override {
    // Releases the registry's reference to this fixture's events before the base class tears down
    // the rest.
    services::Registry::set<platform::EventStore>(nullptr);
    ScheduleFixture::TearDown();
  }
  static CalendarEvent event(const std::string& id, const std::string& title, const std::string& start,
                             const std::string& end, const std::string& calendar = "default") {
    CalendarEvent e;
    e.identifier = id;
    e.title = title;
    e.start = at(start);
    e.end = at(end);
    e.calendar = calendar;
    return e;
  }
  // Runs one sync to its end and returns its result. It settles after the first callback and then
  // checks the count, so a sync that reports twice fails here for every test that uses this
  // helper.
  platform::Result<void> syncToServer() {
    int calls = 0;
    // Starts as an error, so a sync that does not call back cannot pass for a success.
    platform::Result<void> outcome = platform::Error(platform::Error::Code::Cancelled, "not ended");
    sync.syncScheduleToServer(*ScheduleServer::scheduleModule(), [&](platform::Result<void> r) {
      ++calls;
      outcome = r;
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    settle();
    EXPECT_EQ(calls, 1);
    return outcome;
  }
  std::vector<RecordedRequest> saves() const { return server.requestsTo("client.do", "postjson"); }

  std::shared_ptr<MemoryEventStore> events = std::make_shared<MemoryEventStore>();
  CalendarSync sync;
};

// Each case varies the reminder kind and the ids through which the event is found. The device id
// in MID leads straight to EVX, a server id in EID reaches it through the keychain, and with
// neither a new event EV1 is made.
TEST_F(CalendarSyncTest, TheDeviceSaveWritesTheEntrysEventWithItsReminders) {
  struct Case {
    const char* name;
    const char* way;
    const char* mid;
    const char* eid;
    // The server id the keychain maps to the existing event "EVX" ("" none).
    const char* mapped;
    bool refuse;
    bool result;
    // On a refusal the entry must keep the MID it came with, so this field is not used for that
    // case.
    const char* event;  // the entry's MID afterwards
    // Way "0" replaces the alarms with two: 14:00 less 45 minutes is 13:15, and 16:00 less 20
    // minutes is 15:40. Ways "1" and "2" write none, so EVX keeps its 09:00 alarm and a new event
    // has no alarm.
    std::vector<std::string> alarms;
    // The accounts expected afterwards, in sorted order. In the mapped case both the server id and
    // the event id are accounts, though the test saves under the server id alone.
    std::vector<std::string> keychain;
  };
  const std::vector<Case> cases = {
      {"phone reminder, new event", "0", "", "", "", false, true, "EV1",
       {"2026-03-05 13:15:00", "2026-03-05 15:40:00"}, {}},
      {"SMS keeps the event's alarms", "2", "EVX", "", "", false, true, "EVX", {"2026-03-05 09:00:00"}, {}},
      {"no device id, a mapped server id", "2", "", "88", "88", false, true, "EVX", {"2026-03-05 09:00:00"},
       {"88", "EVX"}},
      {"neither id", "1", "", "", "", false, true, "EV1", {}, {}},
      {"refused", "0", "", "88", "", true, false, "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pairs left by the previous case would let an EID resolve to an event, so the keychain is
    // emptied along with the store.
    for (const auto& item : platform::Keychain::items()) platform::Keychain::remove(item.service, item.account);
    *events = MemoryEventStore();
    // Title, time and calendar all differ from the entry's, so the checks below can tell an
    // updated event from an untouched one.
    CalendarEvent existing = event("EVX", "old", "2026-03-05 10:00:00", "2026-03-05 11:00:00", "other");
    existing.alarms = {at("2026-03-05 09:00:00")};
    events->add(existing);
    if (*c.mapped) WorkCenterUtility::save(c.mapped, Value("EVX"));
    events->refuseSave = c.refuse;

    ScheduleData e = entry("会议", "2026-03-05 14:00:00", "2026-03-05 16:00:00", "1");
    e.alarmway = c.way;
    e.alarmstart = "45";
    e.alarmend = "20";
    e.MID = c.mid;
    e.EID = c.eid;
    // The entry is changed in place: after a successful save its MID names the event that was
    // written.
    EXPECT_EQ(ScheduleServer::current().saveScheduleToMobile(e), c.result);
    EXPECT_EQ(e.MID, std::string(c.result ? c.event : c.mid));
    EXPECT_EQ(keychainAccounts(), c.keychain);
    // A refused save leaves no event to examine; the MID and keychain checks above have covered
    // that case.
    if (!c.result) continue;
    auto saved = events->eventWithIdentifier(c.event);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, "会议");
    // EVX began in "other", so saving an entry onto an existing event also moves it to the default
    // calendar.
    EXPECT_EQ(saved->calendar, "default");
    EXPECT_EQ(saved->start, at("2026-03-05 14:00:00"));
    std::vector<std::string> alarms;
    for (double alarm : saved->alarms) alarms.push_back(platform::dates::format(alarm, ScheduleStore::kDateFormat));
    EXPECT_EQ(alarms, c.alarms);
    // The row carries the event.
    ScheduleQuery byEvent;
    byEvent.MID = c.event;
    // The save also stores the entry locally, as one row that can be found by its event.
    EXPECT_EQ(store.getSchedules(byEvent).size(), 1u);
  }
}

// The calendar is filled from the server's answer and not from the local rows, so the row stored
// below must not appear among the written events.
TEST_F(CalendarSyncTest, TheServersLiveEntriesOfTheUserWithinHalfAYearAreWrittenToTheCalendar) {
  // A row the phone holds alone is no entry of the server's.
  (void)stored(entry("mine", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1"));
  int calls = 0;
  sync.syncScheduleToMobile([&](platform::Result<void> r) {
    ++calls;
    EXPECT_TRUE(r);
  });
  EXPECT_TRUE(waitFor([&] { return calls > 0; }));
  // The callback alone is not taken as the end: the store's queue is drained as well before the
  // events are read.
  EXPECT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
  settle();
  EXPECT_EQ(calls, 1);
  std::vector<std::string> written;
  for (const auto& e : events->occurrences) written.push_back(e.title);
  std::sort(written.begin(), written.end());
  // The demo user's: not a colleague's (5006), not one a year away (5007).
  std::vector<std::string> expected{"部门例会", "华东区客户拜访", "年度预算编制", "项目评审会", "季度总结"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);
  // This direction reads from the server and must not send any entry back to it.
  EXPECT_TRUE(saves().empty());
}

// Occurrences that share an identifier count as one event, so the three of A give a single create.
// With B and C that makes three requests, and P is not sent.
TEST_F(CalendarSyncTest, TheClientsCalendarReachesTheServerOncePerEvent) {
  // Three events of the client's calendar, one of them weekly, and one of
  // another calendar, which stays the user's own.
  events->add(event("A", "周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00"));
  events->add(event("A", "周会", "2026-03-10 09:00:00", "2026-03-10 10:00:00"));
  events->add(event("A", "周会", "2026-03-17 09:00:00", "2026-03-17 10:00:00"));
  events->add(event("B", "面试", "2026-03-04 14:00:00", "2026-03-04 15:00:00"));
  events->add(event("C", "出差", "2026-04-01 08:00:00", "2026-04-03 18:00:00"));
  events->add(event("P", "私事", "2026-03-05 18:00:00", "2026-03-05 19:00:00", "other"));
  ASSERT_TRUE(syncToServer());
  std::vector<std::string> sent;
  // Operation and title are joined into one string and sorted, so the check does not depend on the
  // order of sending.
  for (const auto& r : saves()) sent.push_back(r.paramOr("operation") + " " + r.paramOr("title"));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"create 出差", "create 周会", "create 面试"}));
  // Each is now a row with both ids, and the keychain pairs them.
  for (const char* id : {"A", "B", "C"}) {
    ScheduleQuery byEvent;
    byEvent.MID = id;
    auto rows = store.getSchedules(byEvent);
    ASSERT_EQ(rows.size(), 1u) << id;
    // The server's id must have been written back to the row; without it the next sync could not
    // recognise the entry as known.
    EXPECT_FALSE(rows[0].EID.empty());
    auto mapped = WorkCenterUtility::load(id);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(platform::textOf(*mapped), rows[0].EID);
  }
}

// A sync to the phone first creates the event and its row, then the event is changed on the device
// and synced back. The title and times must come from the event, and the remaining fields from the
// stored row.
TEST_F(CalendarSyncTest, AnEditedEventTheServerKnowsIsSentAsAnEditKeepingTheStoredFields) {
  // Mirrored once: 5001 is the demo's 部门例会 for users 1, with a phone
  // reminder 15 minutes ahead.
  int calls = 0;
  sync.syncScheduleToMobile([&](platform::Result<void>) { ++calls; });
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
  settle();
  ScheduleQuery byServerId;
  byServerId.EID = "5001";
  const auto mirrored = store.getSchedules(byServerId);
  ASSERT_EQ(mirrored.size(), 1u);
  ASSERT_FALSE(mirrored[0].MID.empty());
  auto event = events->eventWithIdentifier(mirrored[0].MID);
  ASSERT_TRUE(event);
  event->title = "部门例会（改到下午）";
  // Start and end move by the same six hours, so the length stays the same: 09:00 becomes 15:00.
  event->start += 6 * 3600;
  event->end += 6 * 3600;
  ASSERT_TRUE(events->saveEvent(*event));
  // The log is emptied so that the count below covers the second sync alone.
  server.clearLog();

  ASSERT_TRUE(syncToServer());
  const auto sent = saves();
  // The first sync mirrored several events, yet one request goes out: those left unedited are not
  // sent again.
  ASSERT_EQ(sent.size(), 1u);
  const auto& r = sent[0];
  EXPECT_EQ(r.paramOr("operation"), "edit");
  EXPECT_EQ(r.paramOr("detailid"), "5001");
  EXPECT_EQ(r.paramOr("title"), "部门例会（改到下午）");
  // The first 11 characters are the date and the space after it, so the expected day follows the
  // demo data instead of being fixed here.
  EXPECT_EQ(r.paramOr("startdate"), mirrored[0].startdate.substr(0, 11) + "15:00:00");
  EXPECT_EQ(r.paramOr("touser"), "1");
  // Taken from the stored row; an event converted without one would get "0" here.
  EXPECT_EQ(r.paramOr("scheduletype"), "1");
  EXPECT_EQ(r.paramOr("urgentlevel"), "1");
  EXPECT_EQ(r.paramOr("alarmway"), "0");
  EXPECT_EQ(r.paramOr("alarmstart"), "15");
  EXPECT_EQ(r.paramOr("alarmend"), "0");
  // One row for the entry still.
  EXPECT_EQ(store.getSchedules(byServerId).size(), 1u);
}

// Covers two failures in turn: access denied, where no request is made, and one event of two
// refused by the server, where the other is still saved.
TEST_F(CalendarSyncTest, ARefusedCalendarOrAFailedSaveEndsTheSyncOnceWithItsReason) {
  events->add(event("A", "周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00"));
  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Deny);
  auto refused = syncToServer();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "access to the calendar was refused");
  EXPECT_TRUE(saves().empty());

  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
  events->add(event("B", "面试", "2026-03-04 14:00:00", "2026-03-04 15:00:00"));
  // Result "0" stands for a refusal and is given to 面试 alone; the other event is accepted and
  // receives the id 77.
  server.onMethod("postjson", [](const RecordedRequest& r) {
    return Reply::json(r.paramOr("title") == "面试" ? Value{{"result", "0"}}
                                                    : Value{{"result", "1"}, {"data", Value{{"id", "77"}}}});
  });
  auto partly = syncToServer();
  ASSERT_FALSE(partly);
  // The words name the event the server refused.
  EXPECT_EQ(partly.error().message().rfind("面试: ", 0), 0u) << partly.error().message();
  EXPECT_EQ(saves().size(), 2u);
  // The next run sends the refused one again, and only it.
  server.clearLog();
  (void)syncToServer();
  // Event A was accepted in the run before and has not changed, so it is skipped, while the
  // refused one is still due.
  ASSERT_EQ(saves().size(), 1u);
  EXPECT_EQ(saves()[0].paramOr("title"), "面试");
}

TEST_F(CalendarSyncTest, AnEmptyCalendarEndsTheSyncOnceWithNothingSent) {
  // The store is not really empty: an event from January 2025 lies outside the days the sync
  // reads, and must count as nothing to do.
  events->add(event("OLD", "去年", "2025-01-03 09:00:00", "2025-01-03 10:00:00"));
  EXPECT_TRUE(syncToServer());
  EXPECT_TRUE(saves().empty());
}

// Removal is judged by its outcome: an event that is already gone is a success, whereas a refusal
// by the store is a failure and leaves the event in place for another try.
TEST_F(CalendarSyncTest, RemovingAMissingEventCountsAsDone) {
  DeviceCalendar calendar;
  events->add(event("A", "周会", "2026-03-03 09:00:00", "2026-03-03 10:00:00"));
  EXPECT_TRUE(calendar.removeEvent("gone"));
  events->refuseRemove = true;
  EXPECT_FALSE(calendar.removeEvent("A"));
  events->refuseRemove = false;
  EXPECT_TRUE(calendar.removeEvent("A"));
  // There is no "remove gone", so a missing event does not get as far as a removal in the store.
  // The refused attempt is logged like the successful one, which gives two equal lines.
  EXPECT_EQ(events->log, (std::vector<std::string>{"remove A", "remove A"}));
  EXPECT_TRUE(events->occurrences.empty());
}

}  // namespace
}  // namespace nimbra::test
