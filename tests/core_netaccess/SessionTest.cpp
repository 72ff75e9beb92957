// What the helper keeps for a session and ends with it: the modules the
// login has, the own record, the chat session and the global cache.
#include <memory>

#include "directory/PersonLists.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "tests/core_netaccess/NetAccessFixture.h"
#include "tests/support/WaitScale.h"

namespace netaccesstest {
namespace {

// Checks state the network helper holds apart from any single request. One test reads module codes
// out of a scripted login and follows a module list to disk; the other fills the own record and
// the global cache, puts a counting chat engine in the registry and cancels everything. The helper
// is reset after the fixture's set-up, so each test fills in what it needs.
class SessionTest : public NetAccessFixture {
 protected:
  void SetUp() override {
    NetAccessFixture::SetUp();
    net().reset();
  }
};

TEST_F(SessionTest, ModuleHelpers) {
  EXPECT_FALSE(net().foundModuleWithModule(1));  // before defineModuleDict
  data().login().setResultServerModules(
      Value::parse(R"([{"component":"1"},{"component":"12x"},{"component":7},{"name":"none"}])"));
  net().defineModuleDict();
  EXPECT_TRUE(net().foundModuleWithModule(1));
  // "12x" is read up to its first non-digit, so it counts as 12; the numeric 7 is accepted like
  // the string "1".
  EXPECT_TRUE(net().foundModuleWithModule(12));
  EXPECT_TRUE(net().foundModuleWithModule(7));
  EXPECT_TRUE(net().foundModuleWithModule(0));  // a module without a code counts as 0
  EXPECT_FALSE(net().foundModuleWithModule(2));

  EXPECT_TRUE(net().readMouleArray().is_null());
  ASSERT_TRUE(defaults().setString(R"({"sessionkey":"k","wctmodules":[{"id":"1"}]})", Session::kDefaultsJsonString));
  EXPECT_EQ(net().readMouleArray(), Value::parse(R"([{"id":"1"}])"));

  ASSERT_TRUE(net().insertModuleArrayWhichNeedShow(Value::parse(R"([{"id":"1"},{"id":"2"}])")));
  // The insert returns before the file need exist, so the flush has to come before the check on
  // disk.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));  // written in the background
  EXPECT_TRUE(platform::fs::exists(net().getArrayPathWithFileName(NetAccess::kModulePlist)));
  EXPECT_EQ(net().getArrayPathWithFileName(".."), "");
  EXPECT_EQ(net().getArrayPathWithFileName("a/b"), "");
}


class CountingChat : public nimbra::services::ChatEngine {
 public:
  void disconnect() override { ++disconnects; }
  void loginMessgeServicer() override {}
  std::string checkAllunreadCount() override { return "0"; }
  int disconnects = 0;
};

TEST_F(SessionTest, CancelAllEndsTheChatSessionTheOwnRecordAndTheGlobalCache) {
  auto chat = std::make_shared<CountingChat>();
  nimbra::services::Registry::set<nimbra::services::ChatEngine>(chat);
  ASSERT_TRUE(lists().myPersonMode());
  ASSERT_TRUE(NetAccess::globalCache()->setString("x", "array", NetAccess::kGlobalTimeout));
  ASSERT_TRUE(NetAccess::globalCache()->setString("y", "schedules"));
  net().cancelAllNetWork();
  // The registry outlives this test, so the engine is taken out before the checks. The local
  // pointer keeps it alive for reading its counter.
  nimbra::services::Registry::set<nimbra::services::ChatEngine>(nullptr);
  EXPECT_EQ(chat->disconnects, 1);
  EXPECT_FALSE(lists().myPersonMode());
  EXPECT_FALSE(NetAccess::globalCache()->hasObjectForKey("array"));
  EXPECT_FALSE(NetAccess::globalCache()->hasObjectForKey("schedules"));
  net().cancelAllNetWork();  // without a chat engine: nothing to end
  EXPECT_EQ(chat->disconnects, 1);
}

}  // namespace
}  // namespace netaccesstest
