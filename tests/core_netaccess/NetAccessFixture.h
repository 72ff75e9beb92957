#pragma once
// The request helper pointed at an in-process demo server on loopback, with
// the real directory store of the active server wired in the way the
// application wires it at start.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/net/HttpClient.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace netaccesstest {

using nimbra::Session;
using nimbra::NetAccess;
using nimbra::PersonLists;
using nimbra::test::RecordedRequest;
using nimbra::test::Reply;
using nimbra::test::TestServer;
using nimbra::ServerReply;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

inline platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
inline Session& data() { return Session::current(); }
inline NetAccess& net() { return NetAccess::sharedNetAccess(); }
inline PersonLists& lists() { return *PersonLists::sharedInstance(); }

// An address book as the list jobs' observer: records every notice and
// whether it came on the main thread (the lock lets a stray call from
// another thread be recorded, and seen, rather than race).
class Recorder {
 public:
  struct Call {
    std::string name;
    Value arg;
    Value arg2;
    bool onMainThread = true;
  };
  virtual ~Recorder() = default;

  virtual void changeHrmResourceDataForWorkMateAndSubMate() { add("changeWorkMate"); }
  virtual void changeHrmResourceDataForOrgArrayAndAllPerson() { add("changeOrgArray"); }

  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& c : calls()) out.push_back(c.name);
    return out;
  }
  size_t count() const { return calls().size(); }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  void add(std::string name, Value arg = nullptr, Value arg2 = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({std::move(name), std::move(arg), std::move(arg2), platform::isMainThread()});
  }
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

class NetAccessFixture : public nimbra::test::DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    data().login().setResultServerSessionKey("KEY1");
    ASSERT_TRUE(defaults().setString("4.60", Session::kDefaultsServerVersion));
    wireDirectory();
  }

  void TearDown() override {
    net().waitForJobs();
    DemoServerFixture::TearDown();
  }

  // `book` hears the helper's list notices, as an address book does, until
  // the next listen() or the end of the session.
  void listen(const std::shared_ptr<Recorder>& book) {
    std::weak_ptr<Recorder> weak = book;
    listening_ = lists().observeListChanges([weak](nimbra::PersonLists::ListChange change) {
      auto heard = weak.lock();
      if (!heard) return;
      if (change == nimbra::PersonLists::ListChange::Colleagues) heard->changeHrmResourceDataForWorkMateAndSubMate();
      else heard->changeHrmResourceDataForOrgArrayAndAllPerson();
    });
  }

  // The active server's directory database, opened by the session and
  // reached by the store, which the helper reaches through its interface:
  // wired as the application wires them.
  void wireDirectory() {
    data().initDB();
    ASSERT_TRUE(data().dbQueue_Old());
    nimbra::app::wireServices();
    ASSERT_EQ(nimbra::QuelorDBUtils::contactsSqlitePath(), data().directoryDatabasePath());
    auto created = nimbra::QuelorDBUtils::createTable();
    ASSERT_TRUE(created) << created.error().describe();
  }

  platform::Subscription listening_;
};

}  // namespace netaccesstest
