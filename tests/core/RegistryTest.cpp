#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/RunLoop.h"

namespace {

using nimbra::services::Registry;

struct Greeter {
  virtual ~Greeter() = default;
  virtual int hello() = 0;
};
struct Counter {
  virtual ~Counter() = default;
  int count = 0;
};
struct English : Greeter {
  int hello() override { return 1; }
};
struct French : Greeter {
  int hello() override { return 2; }
};

TEST(Registry, OneSlotPerInterfaceFilledReplacedAndEmptied) {
  EXPECT_EQ(Registry::get<Greeter>(), nullptr);  // nothing registered: the feature is absent

  auto english = std::make_shared<English>();
  auto counter = std::make_shared<Counter>();
  Registry::set<Greeter>(english);
  Registry::set<Counter>(counter);
  EXPECT_EQ(Registry::get<Greeter>(), english);
  EXPECT_EQ(Registry::get<Counter>(), counter);
  // A slot is keyed by the interface it was set as, not by the concrete type.
  EXPECT_EQ(Registry::get<English>(), nullptr);

  Registry::set<Greeter>(std::make_shared<French>());
  EXPECT_EQ(Registry::get<Greeter>()->hello(), 2);
  EXPECT_EQ(Registry::get<Counter>(), counter);  // the other slot is untouched

  Registry::set<Greeter>(nullptr);
  EXPECT_EQ(Registry::get<Greeter>(), nullptr);
  EXPECT_EQ(Registry::get<Counter>(), counter);
}

TEST(Registry, OneResetEmptiesEverySlotAndReleasesTheServices) {
  auto english = std::make_shared<English>();
  std::weak_ptr<Greeter> watched = english;
  Registry::set<Greeter>(std::move(english));
  Registry::set<Counter>(std::make_shared<Counter>());

  Registry::reset();
  EXPECT_EQ(Registry::get<Greeter>(), nullptr);
  EXPECT_EQ(Registry::get<Counter>(), nullptr);
  EXPECT_TRUE(watched.expired());

  // The tests' reset hooks run the same reset between cases.
  Registry::set<Counter>(std::make_shared<Counter>());
  platform::runResetHooks();
  EXPECT_EQ(Registry::get<Counter>(), nullptr);
}

TEST(Registry, ReadFromBackgroundThreads) {
  auto counter = std::make_shared<Counter>();
  Registry::set<Counter>(counter);
  std::shared_ptr<Counter> seen;
  std::thread reader([&] { seen = Registry::get<Counter>(); });
  reader.join();
  EXPECT_EQ(seen, counter);
}

// The request helper leaves out what nobody registered: no chat engine to
// end at a logout, no person lists to end and start with the session.
TEST(Registry, CoreWorksWithoutTheLaterSubsystems) {
  auto& net = nimbra::NetAccess::sharedNetAccess();
  net.reset();
  net.cancelAllNetWork();
  EXPECT_TRUE(net.waitForJobs());
}

}  // namespace
