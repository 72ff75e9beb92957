#include <gtest/gtest.h>

#include <string>

#include "platform/base/Value.h"

using platform::Value;

namespace {
std::string nestedArrays(int depth, const std::string& inner = "") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}
}  // namespace

TEST(ParseJson, RepliesNestedBeyondTheLimitAreRefused) {
  // Copying or printing a value recurses once per level: a reply 100,000
  // levels deep (200 KB) overflowed the stack.
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {nestedArrays(1), true},
      {nestedArrays(platform::kMaxJsonDepth), true},
      {nestedArrays(platform::kMaxJsonDepth + 1), false},
      {nestedArrays(100000), false},
      {R"({"a":)" + nestedArrays(600) + "}", false},
      // Brackets inside strings are text, not nesting.
      {"[\"" + std::string(5000, '[') + "\\\"" + std::string(5000, '{') + "\"]", true},
  };
  for (const auto& c : cases) {
    Value v = platform::parseJson(c.text);
    EXPECT_EQ(!v.is_discarded(), c.accepted) << c.text.substr(0, 40) << "… (" << c.text.size() << " bytes)";
    if (c.accepted) {
      Value copy = v;  // a copy of what was accepted is fine
      EXPECT_EQ(copy, v);
    }
  }
}

// Written in pieces, a value reads exactly as its one-piece text: large
// lists go to disk through this, and their readers parse the same bytes.
TEST(WriteJson, PiecesMakeExactlyTheCompactTextOfTheValue) {
  Value big = Value::array();
  for (int i = 0; i < 3000; ++i)
    big.push_back({{"name", "名字 \"quoted\" \\ " + std::to_string(i)}, {"n", i}, {"x", 0.5 * i}, {"ok", i % 2 == 0},
                   {"none", nullptr}, {"list", Value::array({1, "two", Value::object()})}, {"ctl", "\x01\n"}});
  const Value cases[] = {Value(), Value("text"), Value(-7), Value(18446744073709551615ull), Value(1e300),
                         Value::array(), Value::object(), Value::parse(R"({"a":{"b":[[],{}]},"":"empty key"})"),
                         Value(std::string("bad \xff utf-8")), big};
  for (const Value& v : cases) {
    std::string text;
    size_t pieces = 0;
    ASSERT_TRUE(platform::writeJson(v, [&](std::string_view piece) {
      text.append(piece);
      ++pieces;
      return true;
    }));
    EXPECT_EQ(text, v.dump(-1, ' ', false, Value::error_handler_t::replace));
    if (&v == &cases[std::size(cases) - 1]) EXPECT_GT(pieces, 3u);  // never one big text
  }
  // A writer that gives up ends the writing.
  size_t calls = 0;
  EXPECT_FALSE(platform::writeJson(big, [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2u);
}
