// A module address as it crosses the notification bus: read from a payload,
// written to one, and when two addresses name the same page.
#include <gtest/gtest.h>

#include <string>

#include "core/ModuleAddress.h"

namespace {

using nimbra::ModuleAddress;
using platform::Value;

// The tests take an address through its conversions: from a payload and back, into a page
// comparison, into cache keys, and into a form with no unset part. Brace lists give the parts in
// the order group, module, scope, type, detail, subject. The difference between an unset part and
// an empty text matters throughout: reading and writing keep the two apart, while the cache keys
// write both as nothing.
TEST(ModuleAddress, ReadFromAPayloadTextAndNumbersOnly) {
  struct Case {
    const char* name;
    Value payload;
    ModuleAddress want;
  };
  // The number -1 is read as "-1", but the boolean true is not read as a number and leaves its
  // part unset.
  const Case cases[] = {
      {"all parts", Value{{"group", "1"}, {"module", "3"}, {"scope", "4"}, {"type", "2"}, {"detail", "8023"},
                          {"subject", "会议通知"}},
       {"1", "3", "4", "2", "8023", "会议通知"}},
      {"numbers read as text", Value{{"module", 3}, {"detail", -1}}, {{}, "3", {}, {}, "-1", {}}},
      {"empty text is set, not unset", Value{{"detail", ""}}, {{}, {}, {}, {}, "", {}}},
      {"other kinds leave the part unset", Value{{"module", Value::array()}, {"scope", nullptr}, {"detail", true}},
       {}},
      {"not a dictionary", Value::array({"1", "3"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ModuleAddress::fromDictionary(c.payload), c.want);
  }
}

TEST(ModuleAddress, WrittenWithItsSetPartsInOrderAndReadBackWhole) {
  const ModuleAddress full{"1", "3", "4", "1", "8023", "通知"};
  // Comparing the dumped text checks the order of the keys as well as their values.
  EXPECT_EQ(full.toDictionary().dump(),
            R"({"group":"1","module":"3","scope":"4","type":"1","detail":"8023","subject":"通知"})");
  EXPECT_EQ(ModuleAddress::fromDictionary(full.toDictionary()), full);

  // The empty detail gets a key of its own and the unset parts get none, which is what lets the
  // round trip tell them apart.
  const ModuleAddress partial{{}, "12", {}, {}, "", {}};
  EXPECT_EQ(partial.toDictionary(), (Value{{"module", "12"}, {"detail", ""}}));
  EXPECT_EQ(ModuleAddress::fromDictionary(partial.toDictionary()), partial);
  EXPECT_EQ(ModuleAddress{}.toDictionary(), Value::object());
}

TEST(ModuleAddress, SamePageNeedsEveryPartSetAndEqualButTheType) {
  const ModuleAddress shown{"1", "3", "4", "2", "8023", "s"};
  ModuleAddress asList = shown;
  asList.type = "1";
  EXPECT_TRUE(shown.samePage(asList));
  ModuleAddress other = shown;
  other.detail = "8024";
  EXPECT_FALSE(shown.samePage(other));
  // An unset part never matches, not even another unset one.
  ModuleAddress noSubject = shown;
  // The address is compared with itself below, so the unset subject is the one possible reason for
  // a mismatch.
  noSubject.subject.reset();
  EXPECT_FALSE(noSubject.samePage(noSubject));
  EXPECT_FALSE(ModuleAddress{}.samePage(ModuleAddress{}));
}

TEST(ModuleAddress, CacheKeysNameEachPartInItsPlaceAndWriteUnsetPartsEmpty) {
  struct Case {
    const char* name;
    ModuleAddress address;
    const char* page;
    const char* stamp;
  };
  // In the page key the type comes last, after the detail, unlike the payload's order. With just
  // module 3 and detail 7 set, the separators stay and the key is page__3__7_.
  const Case cases[] = {
      {"every part", {"1", "3", "4", "2", "8023", "s"}, "page_1_3_4_8023_2", "module_1_3_4"},
      // The subject names no cache entry.
      {"another subject, the same entries", {"1", "3", "4", "2", "8023", "t"}, "page_1_3_4_8023_2", "module_1_3_4"},
      {"unset parts are written empty", {{}, "3", {}, {}, "7", {}}, "page__3__7_", "module__3_"},
      {"empty parts too", {"", "3", "", "", "7", ""}, "page__3__7_", "module__3_"},
      {"nothing set", {}, "page_____", "module___"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.address.pageCacheKey(), c.page);
    EXPECT_EQ(c.address.preloadStampKey(), c.stamp);
  }
}

TEST(ModuleAddress, EveryPartSetKeepsWhatIsSetAndSetsTheRestEmpty) {
  const ModuleAddress partial{{}, "12", {}, "2", "", {}};
  EXPECT_EQ(partial.withEveryPartSet(), (ModuleAddress{"", "12", "", "2", "", ""}));
  const ModuleAddress full{"1", "3", "4", "1", "8023", "通知"};
  EXPECT_EQ(full.withEveryPartSet(), full);
}

}  // namespace
