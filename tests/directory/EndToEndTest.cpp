// The directory as a user's login meets it: the home's one-second timer
// drives the sync against the demo server until the directory is ready for
// the pickers, a later login asks with the stamps it stored, and an hour on
// only what changed is fetched.
#include <gmock/gmock.h>

#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "platform/base/NotificationCenter.h"
#include "server/DemoDirectory.h"
#include "tests/directory/SyncLog.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class DirectoryEndToEndTest : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    // The hub's hourly check also syncs the user's own organisation tables
    // with syncData (seven tables, no workflow types). Here it is told that
    // nothing changed, so the log holds the directory's own requests.
    server.onMethod("syncData", [this](const RecordedRequest& r) {
      if (r.param("tablename") && !isDirectoryQuestion(r)) {
        platform::Value entries = platform::Value::array();
        for (const auto& [name, value] : r.query)
          if (name == "tablename") entries.push_back({{"tablename", value}, {"hasSync", "0"}});
        return Reply::json(platform::Value{{"data", entries}});
      }
      return server.demo().handle(r);
    });
  }
  static bool isDirectoryQuestion(const RecordedRequest& r) {
    for (const auto& [name, value] : r.query)
      if (name == "tablename" && value == "WorkFlowType") return true;
    return false;
  }

  static std::shared_ptr<BrowserData> browser() { return BrowserData::sharedInstance(); }

  // Lets the home's timers run a second at a time until `done`, the
  // network and the directory's queues running dry in between.
  bool secondsUntil(const std::function<bool()>& done, int seconds = 30) {
    for (int i = 0; i <= seconds; ++i) {
      const bool quiet = waitFor([] {
        return browser()->pendingCalls() == 0 && browser()->waitForJobs() &&
               NetAccess::sharedNetAccess().waitForJobs() && browser()->pendingCalls() == 0;
      });
      if (!quiet) return false;
      if (done()) return true;
      advance(1.0);
    }
    return false;
  }
  static std::string describe() {
    const auto& s = browser()->syncState();
    std::string out = "updating " + std::to_string(s.isUpdating) + " updated " + std::to_string(s.isUpdated) +
                      " caching " + std::to_string(s.isCaching) + " cached " + std::to_string(s.isCached) +
                      " ready " + std::to_string(browser()->isDirectoryReady()) + " tables";
    for (bool t : s.tables) out += t ? " 1" : " 0";
    return out + " calls " + std::to_string(browser()->pendingCalls()) + " failure: " + s.lastFailure;
  }
  bool cachedAndReady() {
    return browser()->syncState().isCached && browser()->isDirectoryReady();
  }

  std::vector<RecordedRequest> questions() const {
    auto all = syncQuestions(server);
    std::erase_if(all, [](const RecordedRequest& r) { return !isDirectoryQuestion(r); });
    return all;
  }
  std::vector<std::string> downloads() const { return syncDownloads(server); }
};

TEST_F(DirectoryEndToEndTest, ALoginSyncsTheDirectoryAndLaterRunsFetchOnlyWhatChanged) {
  std::vector<bool> hidden;
  auto observation = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kHideLoading,
      [&](const platform::Notification&) { hidden.push_back(platform::isMainThread()); });

  ASSERT_TRUE(secondsUntil([&] { return cachedAndReady(); })) << describe();
  EXPECT_EQ(questions().size(), 1u);
  EXPECT_THAT(downloads(), UnorderedElementsAre("HrmResource", "HrmDepartment", "HrmSubCompany", "HrmGroup",
                                                "HrmGroupMember", "HrmCompany", "WorkPlanType", "WorkFlowType"));
  EXPECT_THAT(hidden, ElementsAre(true)) << "one \"hideLoading\", on the main thread";
  EXPECT_EQ(browser()->getAllArray()->size(), 40u);
  EXPECT_EQ(browser()->getGroupNameData()->size(), 3u);

  // The next login asks with the stamps the first one stored.
  server.clearLog();
  loginAndBuildHome();
  ASSERT_FALSE(browser()->syncState().isCached) << "a login starts a fresh run";
  ASSERT_TRUE(secondsUntil([&] { return cachedAndReady(); })) << describe();
  ASSERT_EQ(questions().size(), 1u);
  const std::string stamp = server::directoryStamp(server.demo(), "HrmResource");
  EXPECT_EQ(questions()[0].paramOr("timestamp"), stamp) << "the people's stamp comes first";
  EXPECT_THAT(downloads(), ElementsAre("WorkPlanType"));

  // Departments change on the server: the run after the hour fetches them,
  // and not the people.
  server::touchDirectoryTable(server.demo(), "HrmDepartment");
  const double completed = *browser()->syncState().lastUpdatedData;
  server.clearLog();
  advance(BrowserData::kRunInterval);
  ASSERT_TRUE(secondsUntil([&] {
    return cachedAndReady() && *browser()->syncState().lastUpdatedData > completed;
  })) << describe();
  EXPECT_EQ(questions().size(), 1u);
  EXPECT_THAT(downloads(), UnorderedElementsAre("HrmDepartment", "WorkPlanType"));
  EXPECT_EQ(browser()->getAllArray()->size(), 40u);
}

}  // namespace
}  // namespace nimbra::test
