// The schedule in the home after a real login to the demo server: the
// hub's hourly refresh fetches the user's entries of two years into
// "nimbra.db", an expired session is renewed on the way, and a new entry
// reaches the server with its fields in order.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "core/Session.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"
#include "server/DemoSchedule.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;

class ScheduleEndToEnd : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }

  // The home is built and its first checks have run: the refresh is out
  // and back.
  void buildAndRefresh() {
    ASSERT_NO_FATAL_FAILURE(loginAndBuildHome());
    advance(0.5);
    ASSERT_TRUE(idle());
    advance(0.5);
    ASSERT_TRUE(idle());
    // The reply's rows are written on the schedule's own queue.
    ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
    ASSERT_TRUE(idle());
  }
  std::vector<RecordedRequest> listRequests() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", "getjson"))
      if (r.paramOr("func") == "list") out.push_back(r);
    return out;
  }
  static std::set<std::string> storedTitles() {
    ScheduleQuery all;
    all.includeDeleted = true;
    std::set<std::string> out;
    for (const ScheduleData& e : ScheduleStore().getSchedules(all)) out.insert(e.title);
    return out;
  }
  static std::string dayFromNow(int years) {
    return dates::format(dates::add(platform::Clock::now(), dates::Unit::Year, years), "yyyy-MM-dd");
  }
};

const std::set<std::string> kDemoUsersEntries = {"部门例会", "华东区客户拜访", "年度预算编制", "项目评审会", "季度总结"};

TEST_F(ScheduleEndToEnd, TheHubsRefreshBringsTheUsersEntriesOfTwoYearsIntoTheDatabase) {
  ASSERT_NO_FATAL_FAILURE(buildAndRefresh());
  const auto lists = listRequests();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].paramOr("module"), "4");
  EXPECT_EQ(lists[0].paramOr("scope"), "5");
  EXPECT_EQ(lists[0].paramOr("fromdate"), dayFromNow(-1));
  EXPECT_EQ(lists[0].paramOr("enddate"), dayFromNow(1));
  EXPECT_EQ(lists[0].paramOr("sessionkey"), data().login().resultServerSessionKey());

  // The demo user's entries of the range (not a colleague's, not next
  // year's), in the user's own database.
  EXPECT_EQ(storedTitles(), kDemoUsersEntries);
  ScheduleData budget;
  for (const ScheduleData& e : ScheduleStore().getSchedules({})) if (e.EID == "5003") budget = e;
  EXPECT_EQ(budget.enddate, budget.startdate.substr(0, 4) + "-12-31 12:00:00");
  EXPECT_EQ(budget.touser, "3,1");
}

TEST_F(ScheduleEndToEnd, AnExpiredSessionOnTheRefreshIsRenewedOnceAndTheReplayStored) {
  std::atomic<int> lists{0};
  server.onMethod("getjson", [&](const RecordedRequest& r) {
    if (r.paramOr("func") == "list" && ++lists == 1) return server::DemoServer::sessionExpired();
    return server.demo().handle(r);
  });
  ASSERT_NO_FATAL_FAILURE(buildAndRefresh());
  EXPECT_EQ(listRequests().size(), 2u);
  size_t relogins = 0;
  for (const auto& r : server.requestsTo("client.do", "login")) relogins += r.paramOr("relogin") == "1";
  EXPECT_EQ(relogins, 1u);
  EXPECT_EQ(listRequests().back().paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_EQ(storedTitles(), kDemoUsersEntries);
}

TEST_F(ScheduleEndToEnd, ANewEntryReachesTheServerWithItsFieldsInOrderAndKeepsItsId) {
  ASSERT_NO_FATAL_FAILURE(buildAndRefresh());
  ScheduleData e;
  e.title = "产品发布会";
  e.notes = "带上样机";
  e.startdate = "2026-03-10 14:00:00";
  e.enddate = "2026-03-10 16:00:00";
  e.touser = "1,2";
  e.urgentlevel = "2";
  e.scheduletype = "1";
  e.alarmway = "0";
  e.alarmstart = "30";
  e.alarmend = "0";
  e.canedit = "1";
  e.canfinish = "1";
  auto address = ScheduleServer::scheduleModule();
  ASSERT_TRUE(address);
  int calls = 0;
  bool result = false;
  ScheduleServer().operateSchedule(*address, e, ScheduleServer::kCreate, [&](platform::Result<void> done) {
    ++calls;
    result = done.ok();
  });
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(result);

  const auto posts = server.requestsTo("client.do", "postjson");
  ASSERT_EQ(posts.size(), 1u);
  std::vector<std::string> names;
  for (const auto& [name, value] : posts[0].form) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"method", "sessionkey", "module", "scope", "operation", "detailid",
                                             "title", "notes", "startdate", "enddate", "urgentlevel", "touser",
                                             "scheduletype", "alarmway", "alarmstart", "alarmend"}));
  EXPECT_EQ(posts[0].paramOr("operation"), "create");
  EXPECT_EQ(posts[0].paramOr("title"), "产品发布会");

  // The server keeps it under a new id, and so does the phone's row.
  const auto kept = server::scheduleEntries(server.demo());
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(platform::stringOf(kept.back(), "title"), "产品发布会");
  const std::string id = platform::stringOf(kept.back(), "id");
  ScheduleQuery byServerId;
  byServerId.EID = id;
  const auto rows = ScheduleStore().getSchedules(byServerId);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "产品发布会");
}

}  // namespace
}  // namespace nimbra::test
