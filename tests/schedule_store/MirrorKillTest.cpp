// The calendar mirror killed with SIGKILL at random instants of its work:
// a child process over a home of its own saves entries on the server (as
// the form does), adds events to the calendar file and runs both syncs,
// round after round, until it is killed; the client is then started again
// on the same files and syncs both ways twice. The server (the demo, in
// this process) outlives the kills, so what a kill between one side's
// write and its pair could leave shows: the two sides must agree, every
// title once on each, nothing the child had marked done missing, and every
// file must read.
//
// The instants are random (seeded; the seed is printed with a failure and
// NIMBRA_KILL_SEED runs the same instants again).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Registry.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "schedule/CalendarSync.h"
#include "schedule/DeviceCalendar.h"
#include "schedule/ScheduleServer.h"
#include "server/DemoSchedule.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;

constexpr const char* kChildTest = "MirrorKillJobs.DISABLED_Child";
constexpr const char* kPortVariable = "NIMBRA_MIRROR_KILL_PORT";
constexpr const char* kRowVariable = "NIMBRA_MIRROR_KILL_ROW";
constexpr int kInstants = 12;
constexpr double kLongest = 3.0;

// ---- The child -------------------------------------------------------------

class MirrorKillJobs : public DemoServerFixture {
 protected:
  void SetUp() override {
    if (!kill::childJob()) GTEST_SKIP() << "run by the mirror's kill test only";
    DemoServerFixture::SetUp();
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
    // The parent's server, which outlives this process.
    data().settings().setServerPort(kill::childValue(kPortVariable));
    loginToDemo();
    data().login().setResultServerCurrentId("1");
    data().initDB();
    ASSERT_TRUE(data().createData());
    services::Registry::set<ScheduleCalendar>(std::make_shared<DeviceCalendar>());
    services::Registry::set<platform::EventStore>(std::make_shared<platform::CalendarStore>());
  }
  void TearDown() override {
    services::Registry::set<platform::EventStore>(nullptr);
    services::Registry::set<ScheduleCalendar>(nullptr);
    DemoServerFixture::TearDown();
  }

  static void sync(bool toDevice) {
    bool ended = false;
    platform::Result<void> outcome = platform::success();
    auto done = [&](platform::Result<void> r) {
      ended = true;
      outcome = std::move(r);
    };
    if (toDevice) CalendarSync().syncScheduleToMobile(done);
    else CalendarSync().syncScheduleToServer(*ScheduleServer::scheduleModule(), done);
    ASSERT_TRUE(waitFor([&] { return ended; }, 60.0));
    ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
    ASSERT_TRUE(outcome.ok()) << outcome.error().describe();
  }

  // Round after round: an entry saved on the server, an event added to the
  // calendar, both syncs.
  void work() {
    const std::string row = kill::childValue(kRowVariable);
    const auto address = ScheduleServer::scheduleModule();
    ASSERT_TRUE(address);
    kill::mark("started");
    for (int i = 1;; ++i) {
      const double start = platform::Clock::now() + 86400 + 3600.0 * i;
      ScheduleData entry;
      entry.title = "server-" + row + "-" + std::to_string(i);
      entry.startdate = dates::format(start, ScheduleStore::kDateFormat);
      entry.enddate = dates::format(start + 1800, ScheduleStore::kDateFormat);
      entry.touser = "1";
      entry.urgentlevel = "1";
      bool ended = false, saved = false;
      ScheduleServer::current().operateSchedule(*address, entry, ScheduleServer::kCreate,
                                                [&](const platform::Result<void>& result) {
                                                  ended = true;
                                                  saved = result.ok();
                                                });
      ASSERT_TRUE(waitFor([&] { return ended; }, 60.0));
      ASSERT_TRUE(saved);
      platform::CalendarEvent event;
      event.title = "device-" + row + "-" + std::to_string(i);
      event.start = start + 900;
      event.end = start + 2700;
      ASSERT_TRUE(platform::CalendarStore().saveEvent(event));
      ASSERT_NO_FATAL_FAILURE(sync(false));
      ASSERT_NO_FATAL_FAILURE(sync(true));
      kill::mark("round:" + entry.title);
      kill::mark("round:" + event.title);
    }
  }

  // The client again on the files: two rounds of both syncs, then what the
  // calendar holds.
  void settleAgain() {
    for (int i = 0; i < 2; ++i) {
      ASSERT_NO_FATAL_FAILURE(sync(false));
      ASSERT_NO_FATAL_FAILURE(sync(true));
    }
    auto series = platform::CalendarStore().seriesIn(platform::CalendarStore::kDefaultCalendar);
    ASSERT_TRUE(series);
    for (const auto& e : *series) kill::mark("event:" + e.title);
    ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
    kill::mark("settled");
  }
};

TEST_F(MirrorKillJobs, DISABLED_Child) {
  const std::string job = *kill::childJob();
  if (job == "work") work();
  else if (job == "settle") settleAgain();
  else FAIL() << "no job " << job;
}

// ---- The parent --------------------------------------------------------------

class MirrorKill : public DemoServerFixture {
 protected:
  // The user's live entries on the server within the synced half years.
  std::multiset<std::string> serverTitles() {
    const double now = platform::Clock::now();
    const std::string from = dates::format(now - CalendarSync::kWindow, "yyyy-MM-dd");
    const std::string to = dates::format(now + CalendarSync::kWindow, "yyyy-MM-dd") + "~";
    std::multiset<std::string> out;
    for (const platform::Value& row : server::scheduleEntries(server.demo())) {
      const std::string start = platform::stringOf(row, "startdate");
      if (row.contains("finished") || start < from || start > to) continue;
      ScheduleData entry;
      entry.touser = platform::stringOf(row, "touser");
      if (!entry.isFor("1")) continue;
      out.insert(platform::stringOf(row, "title"));
    }
    return out;
  }
};

TEST_F(MirrorKill, AKilledMirrorLosesNothingAndDoublesNothingOnEitherSide) {
  const unsigned seed = kill::seed();
  SCOPED_TRACE("NIMBRA_KILL_SEED=" + std::to_string(seed));
  const std::string port = std::to_string(server.port());
  int index = 0;
  for (double instant : kill::instants(seed, kInstants, kLongest)) {
    ++index;
    SCOPED_TRACE("kill " + std::to_string(index) + " at " + std::to_string(instant) + " s");
    const std::string home = platform::fs::join(sandboxRoot(), "home-" + std::to_string(index));
    ASSERT_TRUE(platform::fs::makeDir(home));
    const std::map<std::string, std::string> env{{kPortVariable, port}, {kRowVariable, std::to_string(index)}};
    kill::Child worker(kChildTest, "work", home, env);
    ASSERT_TRUE(worker.started());
    ASSERT_TRUE(worker.waitForMark("started")) << "the work did not start";
    worker.killAfter(instant);
    kill::Child again(kChildTest, "settle", home, env);
    ASSERT_TRUE(again.started());
    ASSERT_EQ(again.finish(), 0) << "the client did not sync again on the files";
    ASSERT_TRUE(std::count(again.marks().begin(), again.marks().end(), "settled"));
    EXPECT_EQ(kill::damagedFiles(home), std::vector<std::string>{});

    std::multiset<std::string> onDevice;
    for (const std::string& title : again.marked("event:")) onDevice.insert(title);
    const std::multiset<std::string> onServer = serverTitles();
    EXPECT_EQ(onDevice, onServer);
    for (const std::string& title : onServer)
      EXPECT_EQ(onServer.count(title), 1u) << title << " is on the server " << onServer.count(title) << " times";
    for (const std::string& title : onDevice)
      EXPECT_EQ(onDevice.count(title), 1u) << title << " is in the calendar " << onDevice.count(title) << " times";
    for (const std::string& title : worker.marked("round:")) {
      EXPECT_TRUE(onServer.count(title)) << title << " was mirrored, and the server lost it";
      EXPECT_TRUE(onDevice.count(title)) << title << " was mirrored, and the calendar lost it";
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace nimbra::test
