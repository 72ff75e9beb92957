// The schedule page's reload without views, against the demo server: what
// a reload leaves of the month, and which reload may end the header.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/Session.h"
#include "platform/base/Dates.h"
#include "schedule/ScheduleMonthReload.h"
#include "tests/schedule_store/ScheduleFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

class MonthReloadTest : public ScheduleFixture {
 protected:
  void SetUp() override {
    ScheduleFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    user = data().login().resultServerCurrentId();
  }
  struct Ended {
    bool ok;
    bool newest;
  };
  ScheduleMonth march{platform::dates::makeDate(2026, 3, 2, 9, 0)};
  std::string user;
};

TEST_F(MonthReloadTest, TheMonthLosesOnlyTheServersRowsItNoLongerListsAndOnlyOnceItAnswered) {
  (void)stored(entry("本地草稿", "2026-03-05 09:00:00", "2026-03-05 10:00:00", user));
  ScheduleData gone = entry("已删除", "2026-03-06 09:00:00", "2026-03-06 10:00:00", user);
  gone.EID = "9999";
  (void)stored(gone);
  // A failed reply leaves the month as it was.
  server.onMethod("getjson", [](const RecordedRequest&) { return Reply::withStatus(500); });
  ScheduleMonthReload reload;
  std::vector<Ended> ended;
  auto done = [&](const platform::Result<void>& loaded, bool newest) { ended.push_back({loaded.ok(), newest}); };
  reload.reload(march, user, done);
  ASSERT_TRUE(waitFor([&] { return ended.size() == 1; }));
  settle();
  EXPECT_FALSE(ended[0].ok);
  EXPECT_TRUE(ended[0].newest);
  EXPECT_EQ(titles(rows()), (std::vector<std::string>{"本地草稿", "已删除"}));

  server.clearScripts();
  reload.reload(march, user, done);
  ASSERT_TRUE(waitFor([&] { return ended.size() == 2; }));
  ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
  settle();
  EXPECT_TRUE(ended[1].ok);
  const auto left = titles(rows());
  EXPECT_NE(std::find(left.begin(), left.end(), "本地草稿"), left.end());
  EXPECT_EQ(std::find(left.begin(), left.end(), "已删除"), left.end());
  EXPECT_EQ(reload.running(), 0);

  // Again, with nothing changed on the server: every row it lists stays.
  // (Unchanged entries keep their rows, and a reload that took a kept row
  // for one the server no longer lists emptied the month.)
  ASSERT_GT(left.size(), 1u);
  reload.reload(march, user, done);
  ASSERT_TRUE(waitFor([&] { return ended.size() == 3; }));
  ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
  settle();
  EXPECT_TRUE(ended[2].ok);
  EXPECT_EQ(titles(rows()), left);
}

TEST_F(MonthReloadTest, OnlyTheNewestReloadEndsTheHeaderAndEachEndsOnce) {
  // The first reload's answer comes last: the server holds it until the
  // second reload has ended on the client (a delay alone is overtaken on a
  // busy machine, where the second answer can take longer than the delay).
  // The two ask for different months, so the server knows which to hold:
  // on two connections the second request may well arrive first.
  const ScheduleMonth april{platform::dates::makeDate(2026, 4, 20, 9, 0)};
  std::atomic<int> held{0};
  std::promise<void> secondEnded;
  std::shared_future<void> secondHasEnded = secondEnded.get_future().share();
  auto list = server.demo().methodHandler("getjson");
  server.onMethod("getjson", [&held, secondHasEnded, list, this](const RecordedRequest& r) {
    Reply reply = list(server.demo(), r);
    if (r.paramOr("fromdate") < "2026-03-15") {
      ++held;
      secondHasEnded.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(60)));
    }
    return reply;
  });
  ScheduleMonthReload reload;
  std::vector<std::string> ended;
  reload.reload(march, user, [&](const platform::Result<void>&, bool newest) {
    ended.push_back(std::string("first ") + (newest ? "newest" : "overtaken"));
  });
  reload.reload(april, user, [&](const platform::Result<void>&, bool newest) {
    ended.push_back(std::string("second ") + (newest ? "newest" : "overtaken"));
    secondEnded.set_value();
  });
  EXPECT_EQ(reload.running(), 2);
  ASSERT_TRUE(waitFor([&] { return ended.size() == 2; }));
  settle();
  EXPECT_EQ(ended, (std::vector<std::string>{"second newest", "first overtaken"}));
  EXPECT_EQ(held.load(), 1);
  EXPECT_EQ(reload.running(), 0);
}

// The reload stores the server's list on the store queue while the page
// reads on the main thread: the month read after it is the rows read
// before, changed by what was stored, not every row parsed again (seconds
// of the main thread at ten thousand entries).
TEST_F(MonthReloadTest, TheMonthReadAfterAReloadParsesOnlyWhatWasStored) {
  (void)stored(entry("本地草稿", "2026-03-05 09:00:00", "2026-03-05 10:00:00", user));
  ScheduleQuery shown;
  shown.user = user;
  shown.start = march.gridStart();
  shown.end = march.gridEnd();
  ASSERT_EQ(titles(ScheduleStore().getSchedules(shown)), std::vector<std::string>{"本地草稿"});
  const uint64_t fullReads = ScheduleStore::fullReads();

  ScheduleMonthReload reload;
  std::optional<bool> loaded;
  reload.reload(march, user, [&](const platform::Result<void>& result, bool) { loaded = result.ok(); });
  ASSERT_TRUE(waitFor([&] { return loaded.has_value(); }));
  ASSERT_TRUE(*loaded);
  ASSERT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
  const auto month = ScheduleStore().getSchedules(shown);
  EXPECT_EQ(ScheduleStore::fullReads(), fullReads);
  // The server's entries of the month are among them.
  EXPECT_GT(month.size(), 1u);
  EXPECT_TRUE(std::any_of(month.begin(), month.end(), [](const ScheduleData& e) { return !e.EID.empty(); }));
}

}  // namespace
}  // namespace nimbra::test
