// The hub's repeating work on the virtual clock: the background refreshes
// of the organisation tables and the schedules with the calendar-access
// question before the first, the directory tick, the automatic calendar
// syncs, and that all of it ends with the hub's login.
#include "platform/base/Dates.h"
#include "home/hub/LoginTimers.h"
#include "platform/device/CalendarAccess.h"
#include "tests/support/HubFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::CalendarAccess;
using platform::CalendarAnswer;
using platform::Clock;

class TimersTest : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    data().settings().setClientCheckVersionPolicy("1");
  }

  // Lets the answer of a calendar-access question reach the main thread.
  static void answerCalendar() {
    ASSERT_TRUE(CalendarAccess::waitIdle(nimbra::test::scaledWait(10)));
    platform::MainLoop::shared().drainMain();
  }
};

TEST_F(TimersTest, TheFirstTickStartsBothRefreshesAskingForTheCalendarFirst) {
  startLogin();
  EXPECT_EQ(directory->loads, 0);
  EXPECT_TRUE(schedules->ranges.empty());

  Clock::advance(hub::LoginTimers::kUpdateFireInterval);
  EXPECT_EQ(directory->loads, 1);
  ASSERT_EQ(schedules->ranges.size(), 1u);
  // From this day a year ago to this day next year (the clock stands at 2 March 2026).
  EXPECT_EQ(schedules->ranges[0], std::make_pair(std::string("2025-03-02"), std::string("2027-03-02")));
  EXPECT_EQ(CalendarAccess::requestCount(), 1);
  EXPECT_TRUE(timers().isUpdatingSyncData());
  EXPECT_TRUE(timers().isUpdatingScheduleData());

  // Refused, and the schedules not yet in: every tick asks again, and no
  // second refresh starts while one runs.
  answerCalendar();
  EXPECT_FALSE(data().calendarAccess().clientCanAccessToCalendar());
  Clock::advance(hub::LoginTimers::kUpdateFireInterval);
  answerCalendar();
  Clock::advance(hub::LoginTimers::kUpdateFireInterval);
  answerCalendar();
  EXPECT_EQ(CalendarAccess::requestCount(), 3);
  EXPECT_EQ(directory->loads, 1);
  EXPECT_EQ(schedules->ranges.size(), 1u);

  // Once the schedules are in, nobody asks for an hour.
  schedules->completeAll();
  directory->completeAll();
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(timers().isUpdatingScheduleData());
  EXPECT_FALSE(timers().isUpdatingSyncData());
  EXPECT_EQ(timers().updatedHistory(hub::LoginTimers::kLastUpdatedScheduleDate), Clock::now());
  Clock::advance(10);
  EXPECT_EQ(CalendarAccess::requestCount(), 3);
  EXPECT_EQ(directory->loads, 1);
  EXPECT_EQ(schedules->ranges.size(), 1u);
}

// The range's days are the device's: west of UTC the test clock's
// morning of 2 March is still the evening of the 1st there.
TEST_F(TimersTest, TheRefreshRangeIsOfTheDaysInTheDevicesZone) {
  struct Case {
    const char* zone;
    const char* start;
    const char* end;
  };
  struct DeviceZoneBack {
    ~DeviceZoneBack() { platform::dates::setTimeZone(""); }
  } back;
  for (const Case& c : {Case{"Pacific/Honolulu", "2025-03-01", "2027-03-01"},
                        Case{"Asia/Shanghai", "2025-03-02", "2027-03-02"}}) {
    SCOPED_TRACE(c.zone);
    platform::dates::setTimeZone(c.zone);
    startLogin();
    timers().stopTimer();
    const size_t before = schedules->ranges.size();
    timers().updateFire();
    ASSERT_EQ(schedules->ranges.size(), before + 1);
    EXPECT_EQ(schedules->ranges.back(), std::make_pair(std::string(c.start), std::string(c.end)));
    schedules->completeAll();
    directory->completeAll();
    endLogin();
  }
}

TEST_F(TimersTest, AGrantedCalendarIsNotAskedAgainAndAQuestionUnderWayIsNotRepeated) {
  CalendarAccess::setAnswer(CalendarAnswer::Grant);
  startLogin();
  // Two ticks before the answer comes: one question.
  timers().updateFire();
  timers().updateFire();
  EXPECT_EQ(CalendarAccess::requestCount(), 1);
  answerCalendar();
  EXPECT_TRUE(data().calendarAccess().clientCanAccessToCalendar());
  Clock::advance(1.0);
  EXPECT_EQ(CalendarAccess::requestCount(), 1);
}

TEST_F(TimersTest, ACompletedRefreshIsDueOnlyAfterMoreThanAnHour) {
  startLogin();
  // Driven by hand, so that a tick falls exactly on the hour.
  timers().stopTimer();
  timers().updateFire();
  directory->completeAll();
  schedules->completeAll();
  platform::MainLoop::shared().drainMain();
  const double done = Clock::now();
  ASSERT_EQ(timers().updatedHistory(hub::LoginTimers::kLastUpdatedSyncDate), done);

  Clock::advance(hub::LoginTimers::kRefreshInterval);
  timers().updateFire();
  EXPECT_EQ(directory->loads, 1) << "at 3600 s exactly it is not yet due";
  EXPECT_EQ(schedules->ranges.size(), 1u);

  Clock::advance(0.001);
  timers().updateFire();
  EXPECT_EQ(directory->loads, 2);
  EXPECT_EQ(schedules->ranges.size(), 2u);
  // A later refresh does not ask for the calendar: only the first does.
  EXPECT_EQ(CalendarAccess::requestCount(), 1);
}

// An idle home must not wake ten times a second for a check whose answer
// changes once an hour: with nothing to ask and nothing due, the check
// sleeps until the first refresh falls due, and wakes for it.
TEST_F(TimersTest, WithNothingDueTheCheckSleepsUntilARefreshFallsDue) {
  CalendarAccess::setAnswer(CalendarAnswer::Grant);
  startLogin();
  Clock::advance(hub::LoginTimers::kUpdateFireInterval);
  answerCalendar();
  Clock::advance(hub::LoginTimers::kUpdateFireInterval);
  EXPECT_EQ(timers().updateTimer()->fireDate(), platform::kDistantFuture) << "both under way: their ends set the check";

  directory->completeAll();
  platform::MainLoop::shared().drainMain();
  const double due = Clock::now() + hub::LoginTimers::kRefreshInterval + hub::LoginTimers::kUpdateFireInterval;
  EXPECT_EQ(timers().updateTimer()->fireDate(), due);
  Clock::advance(30);
  schedules->completeAll();
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(timers().updateTimer()->fireDate(), due) << "the earlier of the two";

  Clock::advance(due - Clock::now() - 0.01);
  EXPECT_EQ(directory->loads, 1);
  Clock::advance(0.01);
  EXPECT_EQ(directory->loads, 2) << "the organisation refreshed past its hour";
  EXPECT_EQ(schedules->ranges.size(), 1u) << "the schedules not yet";
  Clock::advance(30);
  EXPECT_EQ(schedules->ranges.size(), 2u);
}

// The tick sleeps until the time the directory named, and never runs more
// than once a second, whatever it names.
TEST_F(TimersTest, TheDirectoryTickSleepsUntilTheDirectoryHasWork) {
  startLogin();
  const double start = Clock::now();
  directory->nextTickAt = start + 100;
  Clock::advance(hub::LoginTimers::kBrowserDataInterval);
  EXPECT_EQ(directory->ticks, 1);
  Clock::advance(start + 99.5 - Clock::now());
  EXPECT_EQ(directory->ticks, 1);
  Clock::advance(1.0);
  EXPECT_EQ(directory->ticks, 2);

  directory->nextTickAt = start;  // past: as often as the tick runs
  Clock::advance(3.0);
  EXPECT_EQ(directory->ticks, 5);
}

TEST_F(TimersTest, WithoutTheSubsystemsARefreshIsDoneAtOnce) {
  services::Registry::set<services::DirectorySync>(nullptr);
  services::Registry::set<services::ScheduleLoads>(nullptr);
  startLogin();
  Clock::advance(hub::LoginTimers::kUpdateFireInterval);
  EXPECT_FALSE(timers().isUpdatingSyncData());
  EXPECT_FALSE(timers().isUpdatingScheduleData());
  EXPECT_TRUE(timers().updatedHistory(hub::LoginTimers::kLastUpdatedSyncDate));
  EXPECT_TRUE(timers().updatedHistory(hub::LoginTimers::kLastUpdatedScheduleDate));
  // The calendar timers and the directory tick find nobody and do nothing.
  Clock::advance(hub::LoginTimers::kCalendarSyncInterval);
}

TEST_F(TimersTest, DirectoryTickEverySecondAndCalendarSyncsEveryMinute) {
  startLogin();
  Clock::advance(3.0);
  EXPECT_EQ(directory->ticks, 3);
  EXPECT_EQ(schedules->toMobile, 0);
  Clock::advance(57.0);
  EXPECT_EQ(schedules->toMobile, 1);
  EXPECT_EQ(schedules->toServer, 1);
  Clock::advance(60.0);
  EXPECT_EQ(schedules->toMobile, 2);
  EXPECT_EQ(schedules->toServer, 2);

  // stopTimer ends the check and the tick; the calendar syncs go on.
  timers().stopTimer();
  const int ticks = directory->ticks;
  const int loads = directory->loads;
  directory->completeAll();
  Clock::advance(hub::LoginTimers::kRefreshInterval + 60);
  EXPECT_EQ(directory->ticks, ticks);
  EXPECT_EQ(directory->loads, loads);
  EXPECT_GT(schedules->toMobile, 2);
}

TEST_F(TimersTest, EverythingEndsWithTheLogin) {
  startLogin();
  Clock::advance(1.0);
  std::weak_ptr<platform::Timer> check = timers().updateTimer();
  endLogin();
  const int ticks = directory->ticks, loads = directory->loads;
  const size_t ranges = schedules->ranges.size();
  const int asked = CalendarAccess::requestCount();
  // Refreshes under way end after the login: their completions change nothing.
  directory->completeAll();
  schedules->completeAll();
  Clock::advance(2 * hub::LoginTimers::kRefreshInterval);
  EXPECT_EQ(directory->ticks, ticks);
  EXPECT_EQ(directory->loads, loads);
  EXPECT_EQ(schedules->ranges.size(), ranges);
  EXPECT_EQ(schedules->toMobile, 0) << "the 60 s calendar timers end too";
  EXPECT_EQ(schedules->toServer, 0);
  EXPECT_EQ(CalendarAccess::requestCount(), asked);
  // The check went with the login: nothing can start it again.
  EXPECT_TRUE(check.expired());
}

TEST_F(TimersTest, AHubThatGoesLeavesNoTimerBehind) {
  std::weak_ptr<hub::LoginHub> gone;
  startLogin();
  gone = loginHub;
  endLogin();
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(gone.expired());
  Clock::advance(hub::LoginTimers::kCalendarSyncInterval * 2);
  EXPECT_EQ(schedules->toMobile, 0);
  EXPECT_EQ(directory->ticks, 0);
  EXPECT_EQ(directory->loads, 0);
}

}  // namespace
}  // namespace nimbra::test
