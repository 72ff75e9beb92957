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
