// The user's own organisation tables as a login brings them: the hub's
// check starts the session's sync through the directory, which asks the
// demo server about its seven tables, downloads them into "nimbra.db", and
// an hour later asks again and stores the tables that changed meanwhile.
#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/hub/LoginTimers.h"
#include "platform/db/DatabaseQueue.h"
#include "server/DemoDirectory.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

class OrganisationSyncTest : public HomeFixture {
 protected:
  // The questions of the user's own sync: seven tables, no workflow types
  // (those belong to the per-server directory's question).
  size_t ownQuestions() const {
    size_t count = 0;
    for (const auto& r : server.requests()) {
      if (r.param("method") != "syncData" || r.param("type")) continue;
      size_t tables = 0;
      bool workflow = false;
      for (const auto& [name, value] : r.query) {
        if (name == "tablename") ++tables;
        if (name == "tablename" && value == "WorkFlowType") workflow = true;
      }
      if (tables == 7 && !workflow) ++count;
    }
    return count;
  }
  static std::string stamp(const std::string& table) {
    std::string out = "(none)";
    data().dbQueue()->inDatabase([&](platform::Db& db) {
      if (auto value = db.scalar("SELECT synclasttime FROM SYNCINFO WHERE synctable = ?", {table}))
        out = value->toText();
    });
    return out;
  }
  // Lets the clock run in the hub's steps until its check has started the
  // user's sync, then waits (in real time: downloads and stores) until the
  // cycle has completed.
  void runUntilSynced() {
    for (int i = 0; i < 50 && !data().organisation().isLoading() && data().clientLoadSyncData().empty(); ++i)
      advance(hub::LoginTimers::kUpdateFireInterval);
    ASSERT_TRUE(waitFor([] { return !data().organisation().isLoading(); }))
        << data().organisation().lastFailure();
    settle();
  }
};

TEST_F(OrganisationSyncTest, ALoginSyncsTheUsersOwnTablesAndAnHourLaterStoresWhatChanged) {
  runUntilSynced();
  if (HasFatalFailure()) return;
  EXPECT_EQ(ownQuestions(), 1u);
  EXPECT_EQ(stamp("WorkPlanType"), server::directoryStamp(server.demo(), "WorkPlanType"));
  EXPECT_EQ(stamp("HrmResource"), server::directoryStamp(server.demo(), "HrmResource"));
  EXPECT_EQ(data().getScheduleTypeArray("", "").size(), 3u);
  auto person = data().getUserID("李四");
  ASSERT_TRUE(person);
  EXPECT_EQ(person->userID, "2");

  // Within the hour nothing is asked again.
  server.clearLog();
  advance(600);
  idle();
  EXPECT_EQ(ownQuestions(), 0u);

  // An hour on the hub asks again; the table changed meanwhile is stored
  // with its new stamp.
  const std::string touched = server::touchDirectoryTable(server.demo(), "WorkPlanType");
  for (int i = 0; i < 40 && ownQuestions() == 0; ++i) {
    advance(100);
    idle();
  }
  ASSERT_EQ(ownQuestions(), 1u);
  ASSERT_TRUE(waitFor([] { return !data().organisation().isLoading(); }));
  settle();
  EXPECT_EQ(stamp("WorkPlanType"), touched);
  EXPECT_EQ(stamp("HrmResource"), server::directoryStamp(server.demo(), "HrmResource"));
}

}  // namespace
}  // namespace nimbra::test
