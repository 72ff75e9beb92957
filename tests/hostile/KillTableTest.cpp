// The client killed with SIGKILL at random instants of its work on the
// disk: a directory sync, schedule saves, the schedule mirrored into the
// device calendar. Each row of the table runs the work in a child process
// over a home of its own, kills it, starts the client again over the same
// files, and checks that every database passes its integrity check, every
// property list and calendar file reads, and nothing the child had shown
// as saved before the kill is missing.
//
// The instants are random (seeded; the seed is printed with a failure and
// NIMBRA_KILL_SEED runs the same instants again). The longest instant is
// longer than one unit of work on a quiet machine, so the kills fall
// before, inside and between writes; on a loaded one they fall earlier in
// the work, which only moves where they land.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/BrowserData.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "schedule/CalendarSync.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/HeldPort.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

constexpr const char* kChildTest = "KillJobs.DISABLED_Child";
constexpr const char* kPortVariable = "NIMBRA_KILL_PORT";
constexpr int kInstants = 20;

// ---- The child: the client's work, marked as it goes ----------------------

class KillJobs : public DemoServerFixture {
 protected:
  void SetUp() override {
    if (!kill::childJob()) GTEST_SKIP() << "run by the kill table only";
    platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
    DemoServerFixture::SetUp();
    // The same port in every child of a row: the files name the server.
    TestServerOptions options;
    options.port = std::atoi(kill::childValue(kPortVariable).c_str());
    own = std::make_unique<TestServer>(options);
    pointAt(data(), *own);
  }

  // The client as it starts on a home: the user's and the directory's
  // databases opened, the services wired.
  void start() {
    data().initDB();
    ASSERT_TRUE(data().createData().ok());
    app::wireServices();
  }
  static bool quiet(const std::shared_ptr<BrowserData>& browser) {
    return waitFor(
        [&] {
          return browser->pendingCalls() == 0 && browser->waitForJobs() &&
                 NetAccess::sharedNetAccess().waitForJobs() && ServerCall::shared().pending() == 0;
        },
        60.0);
  }
  static std::vector<ScheduleData> rows() {
    ScheduleQuery all;
    all.includeDeleted = true;
    return ScheduleStore::current().getSchedules(all);
  }

  // Directory sync runs, one after the other, each downloading every table.
  void directory() {
    loginToDemo();
    start();
    NetAccess::sharedNetAccess().reset();
    auto browser = BrowserData::sharedInstance();
    browser->reset();
    kill::mark("started");
    for (;;) {
      browser->updateData();
      ASSERT_TRUE(quiet(browser));
      browser->updateData();
      ASSERT_TRUE(browser->syncState().isUpdated) << browser->syncState().lastFailure;
      ASSERT_TRUE(quiet(browser));
      kill::mark("synced:" + std::to_string(QuelorDBUtils::queryData().size()));
      // The next run asks for every table again.
      ASSERT_TRUE(QuelorDBUtils::createTable().ok());
      browser->reset();
    }
  }

  // Entries created one after the other, as the entry form saves them.
  void schedule() {
    loginToDemo();
    start();
    const auto address = ScheduleServer::scheduleModule();
    ASSERT_TRUE(address);
    const std::string user = data().login().resultServerCurrentId();
    kill::mark("started");
    for (int i = 1;; ++i) {
      ScheduleData entry;
      entry.title = "kill-" + std::to_string(i);
      entry.startdate = "2026-03-0" + std::to_string(1 + i % 9) + " 09:00:00";
      entry.enddate = "2026-03-0" + std::to_string(1 + i % 9) + " 10:00:00";
      entry.touser = user;
      entry.urgentlevel = "1";
      bool ended = false, saved = false;
      ScheduleServer::current().operateSchedule(*address, entry, ScheduleServer::kCreate,
                                                [&](const platform::Result<void>& result) {
                                                  ended = true;
                                                  saved = result.ok();
                                                });
      ASSERT_TRUE(waitFor([&] { return ended; }, 60.0));
      ASSERT_TRUE(saved);
      kill::mark("saved:" + entry.title);
    }
  }

  // The schedule mirrored into the device calendar again after each new
  // entry.
  void calendar() {
    loginToDemo();
    start();
    const std::string user = data().login().resultServerCurrentId();
    kill::mark("started");
    for (int i = 1;; ++i) {
      ScheduleData entry;
      entry.title = "mirror-" + std::to_string(i);
      entry.startdate = "2026-03-02 1" + std::to_string(i % 10) + ":00:00";
      entry.enddate = "2026-03-02 1" + std::to_string(i % 10) + ":30:00";
      entry.touser = user;
      ASSERT_TRUE(ScheduleStore::current().updateScheduleData({entry}).ok());
      bool ended = false;
      platform::Result<void> mirrored = platform::success();
      CalendarSync().syncScheduleToMobile([&](platform::Result<void> r) {
        ended = true;
        mirrored = std::move(r);
      });
      ASSERT_TRUE(waitFor([&] { return ended; }, 60.0));
      ASSERT_TRUE(mirrored.ok()) << mirrored.error().describe();
      kill::mark("mirrored:" + entry.title);
    }
  }

  // The client started again on the files: what it finds.
  void reopen() {
    start();
    for (const ScheduleData& row : rows()) kill::mark("row:" + row.title);
    for (const auto& event : platform::CalendarStore().events(0, 4102444800.0)) kill::mark("event:" + event.title);
    kill::mark("people:" + std::to_string(QuelorDBUtils::queryData().size()));
    ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
    kill::mark("reopened");
  }

  std::unique_ptr<TestServer> own;
};

TEST_F(KillJobs, DISABLED_Child) {
  const std::string job = *kill::childJob();
  if (job == "directory") directory();
  else if (job == "schedule") schedule();
  else if (job == "calendar") calendar();
  else if (job == "reopen") reopen();
  else FAIL() << "no job " << job;
}

// ---- The parent: the table ------------------------------------------------

struct Row {
  const char* job;
  double longest;  // seconds after "started" the kill may fall
};

class KillTable : public ::testing::TestWithParam<Row> {
 protected:
  // A child doing `job` over `home`; killed `delay` seconds after it
  // started, or run to its end when `delay` is negative.
  static std::unique_ptr<kill::Child> run(const std::string& job, const std::string& home, int port,
                                          double delay = -1) {
    auto child = std::make_unique<kill::Child>(kChildTest, job, home,
                                               std::map<std::string, std::string>{{kPortVariable, std::to_string(port)}});
    EXPECT_TRUE(child->started());
    if (delay < 0) {
      EXPECT_EQ(child->finish(), 0) << job << " ended badly; marks: " << child->marks().size();
    } else {
      EXPECT_TRUE(child->waitForMark("started")) << job << " did not start";
      child->killAfter(delay);
    }
    return child;
  }
};

TEST_P(KillTable, NothingShownAsSavedIsLostAndEveryFileReads) {
  const Row row = GetParam();
  const unsigned seed = kill::seed();
  SCOPED_TRACE("NIMBRA_KILL_SEED=" + std::to_string(seed));
  // Held by this process through the row: between two children nothing
  // listens on it, and another test's server must not be handed it.
  const HeldPort held;
  const int port = held.port();
  ASSERT_GT(port, 0);
  // The directory as a run that was not killed leaves it, in a home of
  // its own.
  std::string wholeDirectory;
  if (std::string(row.job) == "directory") {
    const std::string home = platform::fs::join(sandboxRoot(), "home-whole");
    ASSERT_TRUE(platform::fs::makeDir(home));
    kill::Child whole(kChildTest, "directory", home, {{kPortVariable, std::to_string(port)}});
    ASSERT_TRUE(whole.waitForMarkStartingWith("synced:"));
    wholeDirectory = whole.marked("synced:")[0];
    ASSERT_NE(wholeDirectory, "0");
  }
  int index = 0;
  for (double instant : kill::instants(seed, kInstants, row.longest)) {
    SCOPED_TRACE("kill " + std::to_string(++index) + " at " + std::to_string(instant) + " s");
    const std::string home = platform::fs::join(sandboxRoot(), "home-" + std::to_string(index));
    ASSERT_TRUE(platform::fs::makeDir(home));
    const auto killed = run(row.job, home, port, instant);
    const auto reopened = run("reopen", home, port);
    ASSERT_TRUE(std::find(reopened->marks().begin(), reopened->marks().end(), "reopened") != reopened->marks().end())
        << "the client did not start again on the files";
    EXPECT_EQ(kill::damagedFiles(home), std::vector<std::string>{});

    const std::string job = row.job;
    if (job == "directory") {
      // A run marked complete left the whole directory; an interrupted one
      // left the people table as it was or whole, never in part.
      const auto people = reopened->marked("people:");
      ASSERT_EQ(people.size(), 1u);
      if (!killed->marked("synced:").empty()) { EXPECT_EQ(people[0], wholeDirectory); }
      EXPECT_TRUE(people[0] == "0" || people[0] == wholeDirectory) << people[0] << " of " << wholeDirectory;
    } else if (job == "schedule") {
      const auto found = reopened->marked("row:");
      for (const std::string& title : killed->marked("saved:"))
        EXPECT_NE(std::find(found.begin(), found.end(), title), found.end()) << title << " was saved, and is gone";
    } else if (job == "calendar") {
      const auto events = reopened->marked("event:");
      for (const std::string& title : killed->marked("mirrored:"))
        EXPECT_NE(std::find(events.begin(), events.end(), title), events.end()) << title << " was mirrored, and is gone";
    }
  }
}

// ---- The port the children share -------------------------------------------

// The port the kernel hands another program asking for any free loopback
// port, its choice narrowed to `port` alone (it picks at random otherwise):
// `port`, or 0 when that port is not free to give. Nullopt when the kernel
// cannot narrow a socket's choice.
std::optional<int> portGivenToAnotherProgram(int port) {
  constexpr int kLocalPortRange = 51;  // IP_LOCAL_PORT_RANGE, Linux 6.3 and later
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const uint32_t range = static_cast<uint32_t>(port) | static_cast<uint32_t>(port) << 16;
  if (::setsockopt(s, IPPROTO_IP, kLocalPortRange, &range, sizeof range) != 0) {
    ::close(s);
    return std::nullopt;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int given = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    given = ntohs(address.sin_port);
  ::close(s);
  return given;
}

bool listening(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return connected;
}

// Between two children no server listens on the row's port; one handed to
// another test's server then would leave the next child without its server.
TEST(KillTablePort, NoOtherProgramIsGivenTheHeldPortAndEachServerBindsItInTurn) {
  const HeldPort held;
  ASSERT_GT(held.port(), 0);
  for (int turn = 1; turn <= 2; ++turn) {
    SCOPED_TRACE("server " + std::to_string(turn));
    EXPECT_FALSE(listening(held.port()));
    if (auto given = portGivenToAnotherProgram(held.port())) {
      EXPECT_EQ(*given, 0) << "the held port was handed to another program";
    }
    TestServerOptions options;
    options.port = held.port();
    TestServer server(options);
    EXPECT_TRUE(listening(held.port())) << "the server did not bind the held port";
  }
}

INSTANTIATE_TEST_SUITE_P(Points, KillTable,
                         ::testing::Values(Row{"directory", 3.0}, Row{"schedule", 3.0}, Row{"calendar", 3.0}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.job); });

}  // namespace
}  // namespace nimbra::test
