#pragma once
// The shared directory object logged into the in-process demo server, with
// the active server's directory database opened and the services wired as
// the application wires them. Ticks are called by hand on the virtual
// clock; quiet() lets the real network, the directory's queue and the
// request helper's jobs run dry in between.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/BrowserData.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "server/DemoDirectory.h"
#include "tests/directory/SyncLog.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {

class SyncFixture : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    loginToDemo();
    if (HasFatalFailure()) return;
    data().initDB();
    app::wireServices();
    net().reset();
    browser = BrowserData::sharedInstance();
    browser->reset();
  }
  void TearDown() override {
    quiet();
    net().waitForJobs();
    DemoServerFixture::TearDown();
  }

  static NetAccess& net() { return NetAccess::sharedNetAccess(); }
  const BrowserData::SyncState& state() const { return browser->syncState(); }

  // One tick; answers when the next one has something to do.
  double tick() { return browser->updateData(); }
  // Moves the virtual clock, then ticks.
  double tickAfter(double seconds) {
    platform::Clock::advance(seconds);
    return tick();
  }
  // Pumps until nothing of the directory is under way: no call out, the
  // directory's queue and the request helper's jobs dry, their replies run.
  // The limit is the shared guard against a hang: a whole run of the sync
  // under a sanitizer on a busy machine takes longer than half a minute.
  bool quiet(double timeout = kHangGuard) {
    return waitFor(
        [&] {
          if (browser->pendingCalls() > 0) return false;
          return browser->waitForJobs() && net().waitForJobs() && browser->pendingCalls() == 0 &&
                 ServerCall::shared().pending() == 0;
        },
        timeout);
  }
  // A whole run from an idle state: started, answered, completed, cached.
  // Ticked all through the wait (a tick with nothing due changes nothing):
  // a wait for quiet between two ticks can end between two steps of the
  // run, since each queue's wait also runs the other's replies.
  void runToCompletion() {
    const bool done = waitFor([&] {
      tick();
      return state().isUpdated && state().isCached && net().waitForJobs();
    });
    ASSERT_TRUE(done) << "the directory run never completed: " << state().lastFailure;
    ASSERT_TRUE(quiet());
  }
  // Past the hour after the last completed run: the tick there resets.
  void pastTheHour() {
    ASSERT_TRUE(state().lastUpdatedData);
    platform::Clock::advance(*state().lastUpdatedData + BrowserData::kRunInterval + 0.001 - platform::Clock::now());
    tick();
    ASSERT_FALSE(state().isUpdated);
  }

  std::vector<RecordedRequest> questions() const { return syncQuestions(server); }
  std::vector<std::string> downloads() const { return syncDownloads(server); }

  // One column of the directory database, as text ("NULL" for NULL).
  std::vector<std::string> column(const std::string& sql, const platform::SqlValues& values = {}) {
    std::vector<std::string> out;
    data().dbQueue_Old()->inDatabase([&](platform::Db& db) {
      auto result = db.query(sql, values);
      for (const auto& row : result) out.push_back(row.at(0).isNull() ? "NULL" : row.at(0).toText());
    });
    return out;
  }
  std::string storedStamp(const std::string& row) {
    auto v = column("SELECT syncLastTime FROM SyncInfo WHERE syncType = ?", {row});
    return v.size() == 1 ? v[0] : "<" + std::to_string(v.size()) + " rows>";
  }
  std::string demoStamp(const std::string& table) { return server::directoryStamp(server.demo(), table); }

  std::shared_ptr<BrowserData> browser;
};

}  // namespace nimbra::test
