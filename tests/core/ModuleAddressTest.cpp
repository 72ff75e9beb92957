// A module address as it crosses the notification bus: read from a payload,
// written to one, and when two addresses name the same page.
#include <gtest/gtest.h>

#include <string>

#include "core/ModuleAddress.h"

namespace {

using nimbra::ModuleAddress;
using platform::Value;

TEST(ModuleAddress, ReadFromAPayloadTextAndNumbersOnly) {
  struct Case {
    const char* name;
    Value payload;
    ModuleAddress want;
  };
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
  EXPECT_EQ(full.toDictionary().dump(),
            R"({"group":"1","module":"3","scope":"4","type":"1","detail":"8023","subject":"通知"})");
  EXPECT_EQ(ModuleAddress::fromDictionary(full.toDictionary()), full);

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
  noSubject.subject.reset();
  EXPECT_FALSE(noSubject.samePage(noSubject));
  EXPECT_FALSE(ModuleAddress{}.samePage(ModuleAddress{}));
}

}  // namespace
