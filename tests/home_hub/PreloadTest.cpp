// The module preload against the demo server: which modules are fetched
// and how, the stamps it leaves, the download-cache entries the lists then
// answer from, and a stamp removed while a run is under way.
#include <algorithm>
#include <map>

#include "content/ListView.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/net/DownloadCache.h"
#include "tests/support/HubFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Value;

Value entry(const char* group, const char* module, const char* scope) {
  return Value{{"group", group}, {"module", module}, {"scope", scope}, {"label", std::string("M") + module}};
}

std::string stampAt(double time) { return platform::dates::format(time, hub::ModulePreload::kStampPattern); }

class PreloadTest : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    data().settings().setClientCheckVersionPolicy("1");
    scriptConfig({{"preload", "1"}, {"cachetime", "30"}});
    loginToDemo();
  }

  // Starts the login's hub with `modules` as the login's and lets its
  // preload run.
  void runPreload(const Value& modules) {
    data().login().setResultServerModules(modules);
    startLogin();
    server.clearLog();
    Clock::advance(hub::ModulePreload::kPreloadDelay);
    ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10)));
    EXPECT_TRUE(idle());
  }

  // The preload's requests: everything on client.do but the configuration.
  std::vector<RecordedRequest> moduleRequests() const {
    std::vector<RecordedRequest> found;
    for (auto& r : server.requestsTo("client.do"))
      if (r.paramOr("method") != "getconfig") found.push_back(r);
    return found;
  }

  static std::shared_ptr<NetAccessCache> global() { return NetAccess::globalCache(); }
  static Value stamps() { return global()->objectForKey(hub::ModulePreload::kPreloadStampsKey).value_or(Value()); }
};

TEST_F(PreloadTest, FetchesTheFirstListPageOrThePageOfEveryModuleOnce) {
  const Value modules = Value::array({entry("1", "1", "1"), entry("5", "6", "8"), entry("6", "12", "9"),
                                      entry("3", "4", "5"), entry("4", "5", "6"), entry("7", "11", "7"),
                                      entry("7", "-2", "10"), entry("7", "-3", "11")});
  runPreload(modules);

  struct Expected {
    const char* method;
    const char* module;
  };
  const Expected expected[] = {{"getwfpages", "1"}, {"getadrpages", "6"}, {"getlist", "12"}, {"getpage", "4"},
                               {"getpage", "5"},    {"getpage", "11"},    {"getpage", "-2"}, {"getpage", "-3"}};
  // The requests go out together and reach the server in any order.
  std::map<std::string, RecordedRequest> byModule;
  for (auto& r : moduleRequests()) byModule.emplace(r.paramOr("module"), r);
  ASSERT_EQ(moduleRequests().size(), std::size(expected));
  ASSERT_EQ(byModule.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].module);
    ASSERT_TRUE(byModule.count(expected[i].module));
    const auto& r = byModule.at(expected[i].module);
    EXPECT_EQ(r.paramOr("method"), expected[i].method);
    EXPECT_EQ(r.paramOr("module"), expected[i].module);
    EXPECT_EQ(r.paramOr("sessionkey"), data().login().resultServerSessionKey());
    EXPECT_TRUE(r.header("Accept-Language"));
    if (std::string(expected[i].method) == "getpage") {
      // The page of the module, not an item: detail "0" (a new-item page for -3).
      if (std::string(expected[i].module) == "-3") {
        EXPECT_TRUE(r.param("quicknew"));
      } else {
        EXPECT_EQ(r.paramOr("detailid"), "0");
      }
    } else {
      EXPECT_EQ(r.paramOr("pageindex"), "1");
      EXPECT_FALSE(r.param("keyword"));
      EXPECT_FALSE(r.param("detailid"));
    }
  }

  // Every module is stamped with the time its request was queued.
  const Value s = stamps();
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s.size(), modules.size());
  for (const Value& m : modules) {
    const std::string key = "module_" + m["group"].get<std::string>() + "_" + m["module"].get<std::string>() + "_" +
                            m["scope"].get<std::string>();
    EXPECT_EQ(platform::stringOf(s, key), stampAt(Clock::now())) << key;
  }
  EXPECT_EQ(preload().preloadCount(), 8);

  // The replies wait in the download cache for the cache time, for good.
  auto record = platform::DownloadCache::shared().cachedRecord(data().textOf(data().getListURL("1", "1", "", "1", "1", "")));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->storage, platform::CacheStorage::Lasting);
  EXPECT_DOUBLE_EQ(record->expiresAt, Clock::now() + 30);

  // A login preloads once.
  preload().doPreload();
  EXPECT_FALSE(preload().isPreload());
  Clock::advance(10);
  EXPECT_TRUE(idle());
  EXPECT_EQ(moduleRequests().size(), std::size(expected));
}

TEST_F(PreloadTest, TheListOfAPreloadedModuleOpensFromTheDownloadCache) {
  runPreload(Value::array({entry("1", "2", "3")}));
  ASSERT_EQ(moduleRequests().size(), 1u);

  auto list = std::dynamic_pointer_cast<ListView>(
      platform::ClassRegistry::shared().create<services::ListPage>(services::classname::kListView));
  ASSERT_TRUE(list);
  window->addSubview(list->view());
  list->setAddress(ModuleAddress{"1", "2", "3", "1", {}, {}});
  list->showView(true);
  ASSERT_TRUE(waitFor([&] { return !list->isLoading(); }));
  EXPECT_FALSE(list->data().empty());
  // (The list goes on to prefetch the pages of its rows, as preloading asks.)
  EXPECT_EQ(server.requestsTo("client.do", "getdocpages").size(), 1u) << "answered without the server";
}

TEST_F(PreloadTest, OffFetchesNothingAndStampsNothing) {
  scriptConfig({{"preload", "0"}});
  runPreload(Value::array({entry("1", "1", "1"), entry("3", "4", "5")}));
  EXPECT_TRUE(moduleRequests().empty());
  EXPECT_TRUE(stamps().is_null());
  EXPECT_FALSE(preload().isPreload());
}

TEST_F(PreloadTest, AModuleIsDueWhenItsStampIsOlderThanTheCacheTimeOrNoTime) {
  struct Case {
    const char* cachetime;
    std::vector<std::string> fetched;  // modules
  };
  // "2" was stamped 10 s ago; "3" 31 s ago; "4" holds no time; "5" none.
  const Case cases[] = {{"30", {"3", "4", "5"}}, {"0", {"2", "3", "4", "5"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cachetime);
    scriptConfig({{"preload", "1"}, {"cachetime", c.cachetime}});
    const double now = Clock::now() + hub::ModulePreload::kPreloadDelay;
    ASSERT_TRUE(global()->setObject(
        Value{{"module_1_2_1", stampAt(now - 10)}, {"module_1_3_1", stampAt(now - 31)}, {"module_1_4_1", "yesterday"}},
        hub::ModulePreload::kPreloadStampsKey, hub::ModulePreload::kPreloadStampsTimeout));
    runPreload(Value::array({entry("1", "2", "1"), entry("1", "3", "1"), entry("1", "4", "1"), entry("1", "5", "1")}));
    std::vector<std::string> fetched;
    for (auto& r : moduleRequests()) fetched.push_back(r.paramOr("module"));
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, c.fetched);
    EXPECT_EQ(preload().preloadCount(), 4) << "skipped modules count at once, fetched ones as they end";
    // A skipped module keeps its stamp; fetched ones have a new one.
    EXPECT_EQ(platform::stringOf(stamps(), "module_1_2_1"),
              c.fetched.size() == 4 ? stampAt(Clock::now()) : stampAt(now - 10));
    EXPECT_EQ(platform::stringOf(stamps(), "module_1_5_1"), stampAt(Clock::now()));
    endLogin();
  }
}

TEST_F(PreloadTest, AStampRemovedWhileARunLooksAtTheModulesStaysRemoved) {
  data().login().setResultServerModules(
      Value::array({entry("1", "2", "1"), entry("1", "3", "1"), entry("1", "4", "1")}));
  startLogin();
  server.clearLog();
  const std::string young = stampAt(Clock::now() - 5);
  ASSERT_TRUE(global()->setObject(Value{{"module_1_2_1", young}, {"module_1_3_1", young}},
                                  hub::ModulePreload::kPreloadStampsKey, hub::ModulePreload::kPreloadStampsTimeout));

  // The run reads the stamps in the background; its requests and stamps
  // come on the main thread, after a page reported module 2 changed.
  preload().doPreload();
  ASSERT_TRUE(platform::waitGlobalIdle(nimbra::test::scaledWait(10)));
  platform::NotificationCenter::defaultCenter().post(
      "refreshListByWeb", nullptr, Value{{"group", "1"}, {"module", "2"}, {"scope", "1"}, {"detail", ""}});
  EXPECT_TRUE(idle());

  const Value s = stamps();
  EXPECT_FALSE(s.contains("module_1_2_1")) << "the list of module 2 must ask the server";
  EXPECT_EQ(platform::stringOf(s, "module_1_3_1"), young);
  EXPECT_EQ(platform::stringOf(s, "module_1_4_1"), stampAt(Clock::now()));
  auto requests = moduleRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].paramOr("module"), "4");
}

}  // namespace
}  // namespace nimbra::test
