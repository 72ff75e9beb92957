// Creation of the data object, its start-up defaults and the hand-over list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <thread>

#include "core/MobileData.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra {
namespace {

using platform::Value;

TEST(MobileDataTest, SharedInstanceIsOneObjectOnEveryThread) {
  MobileData* first = &MobileData::sharedInstance();
  MobileData* fromThread = nullptr;
  std::thread other([&] { fromThread = &MobileData::sharedInstance(); });
  other.join();
  EXPECT_EQ(first, fromThread);
  EXPECT_EQ(first, &MobileData::sharedInstance());
}

TEST(MobileDataTest, FirstStartDefaultsAndTheFileItWrites) {
  MobileData& data = MobileData::sharedInstance();
  EXPECT_EQ(data.identity().clientType(), "iPhone");
  EXPECT_EQ(data.identity().clientUDID(), platform::Device::deviceId());
  EXPECT_EQ(data.identity().clientVersion(), platform::Device::bundleVersion());
  EXPECT_EQ(data.identity().clientOSVersion(), platform::Device::systemVersion());
  EXPECT_EQ(data.identity().clientLanguage(), platform::Device::localeLanguage());
  EXPECT_EQ(data.identity().clientCountry(), platform::Device::localeCountry());
  EXPECT_TRUE(data.settings().serverID().empty());
  EXPECT_TRUE(data.settings().serverIP().empty());
  EXPECT_TRUE(data.settings().serverProtocol().empty());
  EXPECT_TRUE(data.login().loginID().empty());
  EXPECT_EQ(data.settings().serverPort(), "");
  EXPECT_EQ(data.settings().serverContext(), "");
  EXPECT_EQ(data.settings().serverTimeOut(), "60");
  EXPECT_EQ(data.settings().clientCheckVersionPolicy(), "0");
  EXPECT_EQ(data.viewSettings().resultConfigScheduleView(), "1");
  EXPECT_TRUE(data.viewSettings().resultConfigWorkflowView().empty());
  EXPECT_TRUE(data.parentVCArr.empty());
  EXPECT_TRUE(data.clientSpeedData().is_array() && data.clientSpeedData().empty());
  EXPECT_TRUE(data.clientLoadModuleData().empty());
  ASSERT_TRUE(data.requestQueue);
  ASSERT_TRUE(data.tempRequestQueue);
  EXPECT_EQ(data.requestQueue->maxConcurrent(), 100);
  EXPECT_EQ(data.tempRequestQueue->maxConcurrent(), 100);
  EXPECT_FALSE(data.dbQueue());
  EXPECT_FALSE(data.dbQueue_Old);

  // The first start writes the current format: an empty server list and
  // none of the general keys (they were unset when it was written), once
  // the background writer has caught up.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush());
  auto file = platform::plist::readFile(MobileData::settingsFilePath());
  ASSERT_TRUE(file.ok());
  Value expected = {{MobileData::kKeyConfig, {{MobileData::kKeyServerList, Value::array()}}}};
  EXPECT_EQ(*file, expected);
  struct stat info {};
  ASSERT_EQ(::stat(MobileData::settingsFilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(MobileDataTest, GUIDStringIsANewUpperCaseUuidEachTime) {
  const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string guid = MobileData::GUIDString();
    EXPECT_EQ(guid.size(), 36u);
    EXPECT_TRUE(std::regex_match(guid, form)) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 50u);
}

// Hand-over list trimming. The controllers are only compared by identity,
// so distinct markers stand in for them.
struct Markers {
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  int slots[8] = {};
  std::shared_ptr<platform::ViewController> at(int i) {
    return std::shared_ptr<platform::ViewController>(
        owner, reinterpret_cast<platform::ViewController*>(&slots[i]));
  }
};

TEST(MobileDataTest, QueueFinishKeepsTheNewestThreeNewestFirst) {
  Markers m;
  enum { A, B, C, D, E };
  struct Case {
    std::vector<int> before;
    std::vector<int> after;
  } cases[] = {
      {{}, {}},
      {{A}, {A}},
      {{A, B, C}, {A, B, C}},              // three or fewer: unchanged
      {{A, B, C, D}, {D, C, B}},
      {{A, B, C, D, E}, {E, D, C}},
      {{A, B, C, B}, {B, A}},              // last one met first at position 1
      {{A, B, C, D, A}, {A}},              // ... at the very front
      {{B, A, C, D, A}, {A, B}},
      {{A, B, C, D, C}, {C, B, A}},
  };
  MobileData& data = MobileData::sharedInstance();
  for (const auto& c : cases) {
    data.parentVCArr.clear();
    for (int i : c.before) data.parentVCArr.push_back(m.at(i));
    data.queueFinish(data.tempRequestQueue.get());
    std::vector<std::shared_ptr<platform::ViewController>> expected;
    for (int i : c.after) expected.push_back(m.at(i));
    EXPECT_EQ(data.parentVCArr, expected) << "list of " << c.before.size();
  }
}

TEST(MobileDataTest, ResetHookGivesAFreshObject) {
  MobileData& data = MobileData::sharedInstance();
  data.settings().setServerIP("10.9.9.9");
  data.login().setResultServerSessionKey("K");
  platform::runResetHooks();
  MobileData& fresh = MobileData::sharedInstance();
  EXPECT_TRUE(fresh.settings().serverIP().empty());
  EXPECT_TRUE(fresh.login().resultServerSessionKey().empty());
}

// The process's end with screens still kept in the hand-over list (as a
// push message's screen, or a request's, leaves them): the data object is
// destroyed by the exit handlers, after the view layer's own statics, made
// later, are gone. It used to erase its screens from the destroyed registry
// of view owners: a segmentation fault or "double free" at SIGTERM.
TEST(ProcessEnd, DISABLED_Child) {
  if (!test::kill::childJob()) GTEST_SKIP() << "run by ProcessEnd.ScreensKeptAtExitEndCleanly only";
  MobileData& data = MobileData::sharedInstance();
  for (int i = 0; i < 3; ++i) {
    auto screen = std::make_shared<platform::ViewController>();
    screen->setView(std::make_shared<platform::View>());
    ASSERT_EQ(platform::ViewController::controllerOfView(screen->view().get()), screen);
    data.parentVCArr.push_back(screen);
  }
  test::kill::mark("kept");
  // As the program's end does: the exit handlers, no test teardown.
  std::exit(0);
}

TEST(ProcessEnd, ScreensKeptAtExitEndCleanly) {
  const std::string home = platform::fs::join(test::sandboxRoot(), "end");
  ASSERT_TRUE(platform::fs::makeDir(home));
  test::kill::Child child("ProcessEnd.DISABLED_Child", "end", home);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForMark("kept"));
  EXPECT_EQ(child.finish(), 0) << "the exit handlers crashed";
}

}  // namespace
}  // namespace nimbra
