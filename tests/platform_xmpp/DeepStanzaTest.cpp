// Elements from the chat stream nested or sized far beyond anything real:
// refused with a reason before libxml2 could recurse through them, and the
// next element still reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/xmpp/Stanza.h"

namespace {

using platform::Stanza;

std::string nested(size_t depth) {
  std::string text;
  text.reserve(depth * 7);
  for (size_t i = 0; i < depth; ++i) text += "<a>";
  for (size_t i = 0; i < depth; ++i) text += "</a>";
  return text;
}

TEST(DeepStanzaTest, DeepOrHugeElementsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::string text;
    platform::Error::Code code;
  } cases[] = {
      {"nested 10^5", "<message>" + nested(100'000) + "</message>", platform::Error::Code::BadReply},
      {"nested 10^6", "<message>" + nested(1'000'000) + "</message>", platform::Error::Code::BadReply},
      {"100 MB", "<message><body>" + std::string(100u << 20, 'x') + "</body></message>",
       platform::Error::Code::RefusedInput},
  };
  for (const auto& c : cases) {
    auto stanza = Stanza::parse(c.text);
    ASSERT_FALSE(stanza) << c.name;
    EXPECT_EQ(stanza.error().code(), c.code) << c.name;
    EXPECT_FALSE(stanza.error().message().empty()) << c.name;
  }
  // What is real still reads, a little nesting included.
  auto fine = Stanza::parse("<message to='a@b'><body>hi</body>" + nested(50) + "</message>");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->name(), "message");
}

}  // namespace
