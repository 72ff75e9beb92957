#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/PackedValue.h"

using platform::PackedValue;
using platform::Value;

namespace {

std::string jsonOf(const PackedValue& packed) {
  std::string text;
  EXPECT_TRUE(packed.writeJson([&](std::string_view piece) {
    text.append(piece);
    return true;
  }));
  return text;
}

Value bigList() {
  Value big = Value::array();
  for (int i = 0; i < 3000; ++i)
    big.push_back({{"name", "名字 \"quoted\" \\ " + std::to_string(i)}, {"n", i}, {"x", 0.5 * i}, {"ok", i % 2 == 0},
                   {"none", nullptr}, {"list", Value::array({1, "two", Value::object()})}, {"ctl", "\x01\n\x7f"}});
  return big;
}

// Packed, a value gives back exactly the Value it was made of, and writes
// exactly the text Value::dump writes: the stored copies of the directory
// tree are made from the packed tree, and their readers parse that text.
TEST(PackedValue, GivesBackTheSameValueAndTheSameText) {
  const Value cases[] = {Value(),
                         Value("text"),
                         Value(true),
                         Value(-7),
                         Value(18446744073709551615ull),
                         Value(1e300),
                         Value(2.0),
                         Value::array(),
                         Value::object(),
                         Value::parse(R"({"a":{"b":[[],{}]},"":"empty key","b":null})"),
                         Value(std::string("bad \xff utf-8 \xe4\xb8")),
                         Value(std::string("nul \0 inside", 12)),
                         Value::binary({1, 2, 3}),
                         Value::array({Value::object({{"deep", Value::array({Value::array({"x"})})}})}),
                         bigList()};
  for (const Value& v : cases) {
    auto packed = PackedValue::fromValue(v);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->toValue(), v) << v.dump().substr(0, 60);
    EXPECT_EQ(jsonOf(*packed), v.dump(-1, ' ', false, Value::error_handler_t::replace)) << v.dump().substr(0, 60);
    if (v.is_binary()) continue;  // JSON has no data
    // Read back from that text, straight into the packed form.
    auto reread = PackedValue::parseJson(v.dump(-1, ' ', false, Value::error_handler_t::replace));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->toValue(), Value::parse(v.dump(-1, ' ', false, Value::error_handler_t::replace)));
  }
}

TEST(PackedValue, ReadsJsonAsValueDoesAndRefusesWhatItRefuses) {
  // A key given twice: its first place, its last value.
  const std::string twice = R"({"a":1,"b":2,"a":3})";
  auto packed = PackedValue::parseJson(twice);
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->toValue(), Value::parse(twice));
  EXPECT_EQ(packed->toValue().dump(), R"({"a":3,"b":2})");

  for (const std::string& bad : {std::string("[1,"), std::string("{\"a\"}"), std::string(""), std::string("nope"),
                                std::string(static_cast<size_t>(platform::kMaxJsonDepth) + 1, '[') +
                                    std::string(static_cast<size_t>(platform::kMaxJsonDepth) + 1, ']')})
    EXPECT_FALSE(PackedValue::parseJson(bad)) << bad.substr(0, 20);
  const std::string deepest = std::string(static_cast<size_t>(platform::kMaxJsonDepth), '[') +
                              std::string(static_cast<size_t>(platform::kMaxJsonDepth), ']');
  EXPECT_TRUE(PackedValue::parseJson(deepest));
}

TEST(PackedValue, NodesAreReadWithoutMakingValues) {
  auto packed = PackedValue::fromValue(Value::parse(
      R"([{"level":"0","name":"Acme","Objects":[{"level":"1","Name":"Ann","ID":"7"}]}, 5, "x", true, null, 1.5,
          18446744073709551615])"));
  const auto root = packed->root();
  ASSERT_TRUE(root.isArray());
  ASSERT_EQ(root.size(), 7u);
  const auto company = root[0];
  ASSERT_TRUE(company.isObject());
  EXPECT_EQ(company.size(), 3u);
  EXPECT_EQ(company.key(1), "name");
  EXPECT_EQ(company.find("name")->string(), "Acme");
  EXPECT_FALSE(company.find("Name"));
  const auto person = (*company.find("Objects"))[0];
  EXPECT_EQ(person.toValue(), Value::parse(R"({"level":"1","Name":"Ann","ID":"7"})"));
  EXPECT_EQ(root[1].integer(), 5);
  EXPECT_EQ(root[2].string(), "x");
  EXPECT_TRUE(root[3].boolean());
  EXPECT_TRUE(root[4].isNull());
  EXPECT_EQ(root[5].real(), 1.5);
  EXPECT_EQ(root[6].unsignedInteger(), 18446744073709551615ull);
  // Asking a node for what it is not gives nothing rather than garbage.
  EXPECT_EQ(root[1].string(), "");
  EXPECT_EQ(root[2].size(), 0u);
  EXPECT_FALSE(root.find("name"));
  EXPECT_EQ(root[2].integer(), 0);
}

// Built from the bottom up, children may be written anywhere before their
// parent, and a parent may list them in any order: the directory writes
// each person's texts as rows come and puts the entries together later.
TEST(PackedValue, BuilderPlacesChildrenWrittenAnywhereBeforeTheirParent) {
  PackedValue::Builder b;
  const uint32_t name = b.key("name");
  std::vector<PackedValue::Builder::Offset> texts;
  for (int i = 0; i < 200000; ++i) texts.push_back(b.string("person " + std::to_string(i)));
  std::vector<PackedValue::Builder::Offset> entries;
  for (int i = 199999; i >= 0; i -= 2) {
    const PackedValue::Builder::Member members[] = {{name, texts[static_cast<size_t>(i)]}};
    entries.push_back(b.object(members));
  }
  EXPECT_EQ(b.stringAt(texts[12345]), "person 12345");
  ASSERT_TRUE(b.ok());
  auto packed = b.finish(b.array(entries));
  ASSERT_TRUE(packed);
  const auto root = packed->root();
  ASSERT_EQ(root.size(), 100000u);
  EXPECT_EQ(root[0].find("name")->string(), "person 199999");
  EXPECT_EQ(root[99999].find("name")->string(), "person 1");
  EXPECT_GT(packed->byteSize(), 2u << 20);
  EXPECT_LT(packed->byteSize(), 5u << 20) << "about the texts and a few bytes a node";
}

}  // namespace
