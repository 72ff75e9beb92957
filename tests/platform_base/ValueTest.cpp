#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/base/ValueReading.h"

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
    if (&v == &cases[std::size(cases) - 1]) { EXPECT_GT(pieces, 3u); }  // never one big text
  }
  // A writer that gives up ends the writing.
  size_t calls = 0;
  EXPECT_FALSE(platform::writeJson(big, [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2u);
}

// Numbers from outside read into a whole number only when they are one and
// fit: nothing wraps (4294967297 is not 1) and nothing is undefined (1e300).
TEST(WholeNumber, OnlyWholeNumbersInRange) {
  struct Case {
    const char* what;
    Value value;
    std::optional<long long> expected;
  };
  const Case cases[] = {
      {"integer", Value(1), 1},
      {"negative", Value(-7), -7},
      {"2^32 + 1", Value(4294967297LL), 4294967297LL},
      {"largest", Value(std::numeric_limits<long long>::max()), std::numeric_limits<long long>::max()},
      {"2^64 - 1", Value(std::numeric_limits<unsigned long long>::max()), std::nullopt},
      {"whole float", Value(2.0), 2},
      {"-2^63 as a float", Value(-9223372036854775808.0), std::numeric_limits<long long>::min()},
      {"2^63 as a float", Value(9223372036854775808.0), std::nullopt},
      {"1e300", Value(1e300), std::nullopt},
      {"-1e300", Value(-1e300), std::nullopt},
      {"fraction", Value(1.5), std::nullopt},
      {"NaN", Value(std::nan("")), std::nullopt},
      {"text", Value("1"), std::nullopt},
      {"boolean", Value(true), std::nullopt},
      {"null", Value(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::wholeNumberOf(c.value), c.expected);
  }
  // Written out, an unsigned number above 2^63 keeps its digits.
  EXPECT_EQ(platform::textOf(Value(std::numeric_limits<unsigned long long>::max())), "18446744073709551615");
}
