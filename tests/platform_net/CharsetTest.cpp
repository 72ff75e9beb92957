#include <gtest/gtest.h>

#include "platform/net/Charset.h"
#include "platform/net/HttpRequest.h"

using namespace platform;

TEST(Charset, CharactersANarrowCharsetLacksBecomeQuestionMarksNeverNothing) {
  // Unicode calls some characters "ignorable" (direction marks, zero-width
  // joiners); they used to vanish from the bytes without a trace.
  struct Case {
    const char* text;
    const char* charset;
    std::string bytes;
  } cases[] = {
      {"a\u061Cb", "iso-8859-1", "a?b"},
      {"a\u200Bb\u200Dc", "ISO-8859-1", "a?b?c"},
      {"\u2060", "latin1", "?"},
      {"caf\u00e9 \u5f20", "iso-8859-1", "caf\xE9 ?"},
      {"\u8bf7\u200B", "gbk", "\xC7\xEB\x81\x36\xA4\x37"},  // GB 18030 holds every character
  };
  for (const auto& c : cases) EXPECT_EQ(charset::fromUtf8(c.text, c.charset), c.bytes) << c.text;
  FormBody form;
  form.charset = "ISO-8859-1";
  form.add("name", "x\u200By");
  EXPECT_EQ(form.encode(), "name=x%3Fy");
}
