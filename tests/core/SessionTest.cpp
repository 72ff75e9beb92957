// Creation of the session and its start-up defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <thread>

#include "core/Session.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra {
namespace {

using platform::Value;

// These tests look at the session from outside: its identity across threads, the values of a first
// start, the file that start writes, and its replacement by the reset hooks. The file goes through
// the background writer, so it is read after a flush. A reset ends the use of references taken
// before it, and Session::current() has to be asked again.
TEST(SessionTest, SharedInstanceIsOneObjectOnEveryThread) {
  Session* first = &Session::current();
  Session* fromThread = nullptr;
  std::thread other([&] { fromThread = &Session::current(); });
  // Joining first makes sure the thread's write to fromThread is finished and visible to the
  // comparison.
  other.join();
  EXPECT_EQ(first, fromThread);
  EXPECT_EQ(first, &Session::current());
}

TEST(SessionTest, FirstStartDefaultsAndTheFileItWrites) {
  Session& data = Session::current();
  EXPECT_EQ(data.identity().clientType(), "iPhone");
  // Device values are compared with what the platform reports rather than with literals, so the
  // test does not depend on the machine it runs on.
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
  EXPECT_TRUE(data.clientSpeedData().is_array() && data.clientSpeedData().empty());
  EXPECT_TRUE(data.clientLoadModuleData().empty());
  // Asserted, not just expected, because the queues are dereferenced below.
  ASSERT_TRUE(data.requestQueue());
  ASSERT_TRUE(data.tempRequestQueue());
  EXPECT_EQ(data.requestQueue()->maxConcurrent(), 100);
  EXPECT_EQ(data.tempRequestQueue()->maxConcurrent(), 100);
  EXPECT_FALSE(data.dbQueue());
  EXPECT_FALSE(data.dbQueue_Old());

  // The first start writes the current format: an empty server list and
  // none of the general keys (they were unset when it was written), once
  // the background writer has caught up.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  auto file = platform::plist::readFile(Session::settingsFilePath());
  ASSERT_TRUE(file.ok());
  // The whole dictionary is compared, so an extra key fails too. The time-out reads as "60" above,
  // yet that default is not in the file.
  Value expected = {{Session::kKeyConfig, {{Session::kKeyServerList, Value::array()}}}};
  EXPECT_EQ(*file, expected);
  struct stat info {};
  ASSERT_EQ(::stat(Session::settingsFilePath().c_str(), &info), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner, as saved
  // entries can hold a login password.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SessionTest, GUIDStringIsANewUpperCaseUuidEachTime) {
  // Groups of 8, 4, 4, 4 and 12 digits make 32, and the four hyphens bring the length to 36.
  const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  // A set drops duplicates, so 50 entries at the end prove that no two of the 50 ids were equal.
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string guid = Session::GUIDString();
    EXPECT_EQ(guid.size(), 36u);
    EXPECT_TRUE(std::regex_match(guid, form)) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(SessionTest, ResetHookGivesAFreshObject) {
  Session& data = Session::current();
  data.settings().setServerIP("10.9.9.9");
  data.login().setResultServerSessionKey("K");
  platform::runResetHooks();
  // Fetched again because data was bound before the reset; the checks must read the new object.
  Session& fresh = Session::current();
  EXPECT_TRUE(fresh.settings().serverIP().empty());
  EXPECT_TRUE(fresh.login().resultServerSessionKey().empty());
}

}  // namespace
}  // namespace nimbra
