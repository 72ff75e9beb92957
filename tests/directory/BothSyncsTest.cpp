// A login's two syncs of the organisation (the per-server directory and
// the user's own copy in "nimbra.db") against the demo server: each table
// is downloaded once for both, and both store it.
#include <gmock/gmock.h>

#include <algorithm>

#include "core/SessionOrganisation.h"
#include "tests/directory/SyncFixture.h"

namespace nimbra::test {
namespace {

class BothSyncsTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    ASSERT_TRUE(data().createData());
    server::generateDirectory(server.demo(), 500);
    server.clearLog();
  }
  size_t rowsOf(const std::shared_ptr<platform::DatabaseQueue>& db, const std::string& table) {
    size_t n = 0;
    db->inDatabase([&](platform::Db& d) {
      auto result = d.query("SELECT COUNT(*) FROM " + table, {});
      for (const auto& row : result) n = static_cast<size_t>(row.at(0).toInt());
    });
    return n;
  }
  static long count(const std::vector<std::string>& tables, const std::string& table) {
    return std::count(tables.begin(), tables.end(), table);
  }
};

TEST_F(BothSyncsTest, EachTableIsDownloadedOnceAndStoredByBoth) {
  // As the home starts them at a login: the user's own copy at the first
  // check, the directory at the first tick.
  bool organised = false;
  data().loadSyncData([&] { organised = true; });
  tick();
  ASSERT_TRUE(waitFor([&] { return organised; }, 60)) << data().organisation().lastFailure();
  ASSERT_TRUE(quiet(60));
  tick();
  ASSERT_TRUE(state().isUpdated) << state().lastFailure;
  ASSERT_TRUE(quiet(60));

  const auto tables = downloads();
  for (const char* table : {"HrmResource", "HrmDepartment", "HrmSubCompany", "HrmGroup", "HrmGroupMember",
                            "HrmCompany", "WorkPlanType"})
    EXPECT_EQ(count(tables, table), 1) << table;
  EXPECT_EQ(count(tables, "WorkFlowType"), 1) << "the directory's alone";
  EXPECT_EQ(rowsOf(data().dbQueue_Old(), "HrmResource"), 500u) << "the directory's people";
  data().dbQueue()->waitForQueuedWork();
  EXPECT_EQ(rowsOf(data().dbQueue(), "HRMRESOURCE"), 500u) << "the user's own copy";

  // Each sync's next cycle downloads what changed afresh.
  server::touchDirectoryTable(server.demo(), "HrmResource");
  server.clearLog();
  organised = false;
  data().loadSyncData([&] { organised = true; });
  ASSERT_TRUE(waitFor([&] { return organised; }, 60));
  EXPECT_EQ(count(downloads(), "HrmResource"), 1);
}

}  // namespace
}  // namespace nimbra::test
