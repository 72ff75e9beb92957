/*
 * Checks that an address built from separate parts and one read from a single string reach the
 * same prepared form. A value table drives Jid::make through accepted and refused parts, while the
 * plain tests cover where Jid::parse cuts its input and how equality treats spelling.
 */
#include <gtest/gtest.h>

#include "platform/xmpp/Jid.h"

namespace platform {
namespace {

// An empty `resource` means none, so `full` then has no slash; an empty `domain` is refused.
struct JidCase {
  const char* node;
  const char* domain;
  const char* resource;
  const char* full;  // nullptr: refused
};

class JidPreparation : public ::testing::TestWithParam<JidCase> {};

TEST_P(JidPreparation, PreparesEachPartOrRefusesWithAReason) {
  const JidCase& c = GetParam();
  auto jid = Jid::make(c.node, c.domain, c.resource);
  if (!c.full) {
    // The streamed text is evaluated only if the assertion fails, which is when there is an
    // address to print.
    ASSERT_FALSE(jid.ok()) << jid->full();
    EXPECT_TRUE(jid.error().is(Error::Code::RefusedInput));
    EXPECT_FALSE(jid.error().message().empty());
    return;
  }
  ASSERT_TRUE(jid.ok()) << jid.error().describe();
  EXPECT_EQ(jid->full(), c.full);
}

// Case and spaces depend on the part: "Mobile Phone" survives unchanged as a resource, but "wang
// li" is refused as a node and "Wang.Li" is lowered.
INSTANTIATE_TEST_SUITE_P(
    Cases, JidPreparation,
    ::testing::Values(JidCase{"Wang.Li", "OA.Example.CN", "mobile", "wang.li@oa.example.cn/mobile"},
                      JidCase{"张三", "localhost", "mobile", "张三@localhost/mobile"},
                      JidCase{"ＷＡＮＧ", "localhost", "", "wang@localhost"},  // full width folds
                      JidCase{"demo", "localhost", "Mobile Phone", "demo@localhost/Mobile Phone"},
                      JidCase{"demo", "127.0.0.1", "mobile", "demo@127.0.0.1/mobile"},
                      JidCase{"wang@li", "localhost", "mobile", nullptr},
                      JidCase{"wang li", "localhost", "mobile", nullptr},
                      JidCase{" ", "localhost", "mobile", nullptr},
                      JidCase{"wang/li", "localhost", "", nullptr},
                      JidCase{"demo", "", "mobile", nullptr},
                      JidCase{"demo", "local host", "", nullptr}));

TEST(JidParse, SplitsAtTheFirstAtSignAndTheFirstSlashAfterIt) {
  auto jid = Jid::parse("Demo@Localhost/mobile/extra@x");
  ASSERT_TRUE(jid.ok()) << jid.error().describe();
  EXPECT_EQ(jid->node(), "demo");
  EXPECT_EQ(jid->domain(), "localhost");
  EXPECT_EQ(jid->resource(), "mobile/extra@x");
  EXPECT_EQ(jid->bare(), "demo@localhost");

  // With no at sign the whole text is the domain.
  auto room = Jid::parse("conference.localhost");
  ASSERT_TRUE(room.ok());
  EXPECT_EQ(room->node(), "");
  EXPECT_EQ(room->full(), "conference.localhost");

  // A separator with nothing beside it is refused, although make accepts an empty resource.
  EXPECT_FALSE(Jid::parse("@localhost").ok());
  EXPECT_FALSE(Jid::parse("demo@localhost/").ok());
  EXPECT_FALSE(Jid::parse("").ok());
}

TEST(JidParse, TwoSpellingsOfOneAccountCompareEqual) {
  auto a = Jid::parse("WANG@OA.example.cn/mobile");
  auto b = Jid::make("wang", "oa.example.cn.", "mobile");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->bareJid().full(), "wang@oa.example.cn");
}

}  // namespace
}  // namespace platform
