// The strict and lenient Base64 coders.
#include <gtest/gtest.h>

#include "core/text/CommonFunc.h"

namespace nimbra {
namespace {

using platform::Bytes;
using platform::bytesOf;

TEST(Base64Test, EncoderPadsTheLastGroup) {
  struct Case {
    const char* bytes;
    const char* base64;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommonFunc::base64EncodedStringFrom(bytesOf(c.bytes)), c.base64);
    EXPECT_EQ(VQBase64::base64EncodedStringFrom(bytesOf(c.bytes)), c.base64);
    EXPECT_EQ(VQBase64::base64Encoding(bytesOf(c.bytes)), c.base64);
  }
  const Bytes high{0xFB, 0xFF, 0xBF};
  EXPECT_EQ(CommonFunc::base64EncodedStringFrom(high), "+/+/");
}

TEST(Base64Test, LineBreaks) {
  const Bytes data(60, 'a');  // 80 characters
  const std::string flat = VQBase64::base64Encoding(data);
  ASSERT_EQ(flat.size(), 80u);
  EXPECT_EQ(VQBase64::base64EncodingWithLineLength(data, 0), flat);
  EXPECT_EQ(VQBase64::base64EncodingWithLineLength(data, 76),
            flat.substr(0, 76) + "\n" + flat.substr(76));
  // With 6 the line reaches 8 characters before it breaks: two groups.
  const std::string six = VQBase64::base64EncodingWithLineLength(bytesOf("abcdefghijkl"), 6);
  EXPECT_EQ(six, "YWJjZGVm\nZ2hpamts\n");  // ends in "\n": the last group filled a line
  EXPECT_EQ(VQBase64::base64EncodingWithLineLength(bytesOf("abcdefg"), 6), "YWJjZGVm\nZw==");
  EXPECT_EQ(VQBase64::base64EncodingWithLineLength(bytesOf("abc"), 4), "YWJj\n");
}

TEST(Base64Test, StrictDecoderTable) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> bytes;  // nullopt: no result
  } cases[] = {
      {std::nullopt, std::nullopt},      // missing input: no result, no exception
      {"", ""},
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYg", "foob"},                // missing padding tolerated
      {"Zm9vYmE", "fooba"},
      {" Zm9v\nYmFy\t", "foobar"},       // white space skipped
      {"Zm=9vYm=Fy", "foobar"},          // "=" skipped wherever it stands
      {"Zm9v*YmFy", std::nullopt},       // a character outside the alphabet
      {"Zm9v-YmFy", std::nullopt},
      {"Zm9vY", std::nullopt},           // a last group of one character
      {"Zm9v\xC3\xA9", std::nullopt},    // not ASCII
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> text;
    if (c.text) text = *c.text;
    auto decoded = CommonFunc::dataWithBase64EncodedString(text);
    if (!c.bytes) {
      EXPECT_FALSE(decoded.has_value()) << c.text.value_or("<missing>");
    } else {
      ASSERT_TRUE(decoded.has_value()) << c.text.value_or("<missing>");
      EXPECT_EQ(platform::stringFromBytes(*decoded), *c.bytes) << *c.text;
    }
  }
}

TEST(Base64Test, LenientDecoderTable) {
  struct Case {
    std::optional<std::string> text;
    std::string bytes;
  } cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"Zm9vYmFy", "foobar"},
      {"Zm9v*Ym-Fy", "foobar"},          // stray characters skipped
      {"Zm9v\r\nYmFy", "foobar"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9v=YmFy", "foo"},              // the first "=" ends the data
      {"Zm9vY=", "foo"},                 // a single character before "=" gives nothing
      {"Zm9vY", "foo"},                  // an incomplete last group is dropped
      {"Zm9vYmE", "foo"},
      {"Zm9v\xC3\xA9", ""},              // not ASCII
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> text;
    if (c.text) text = *c.text;
    EXPECT_EQ(platform::stringFromBytes(VQBase64::dataWithBase64EncodedString(text)), c.bytes)
        << c.text.value_or("<missing>");
  }
}

TEST(Base64Test, TextHelpers) {
  EXPECT_EQ(CommonFunc::base64StringFromText(std::nullopt), "");
  EXPECT_EQ(CommonFunc::base64StringFromText(std::string()), "");
  EXPECT_EQ(CommonFunc::base64StringFromText(std::string("请假")), "6K+35YGH");
  EXPECT_EQ(CommonFunc::textFromBase64String(std::nullopt), std::string());
  EXPECT_EQ(CommonFunc::textFromBase64String(std::string()), std::string());
  EXPECT_EQ(CommonFunc::textFromBase64String(std::string("6K+35YGH")), std::string("请假"));
  EXPECT_EQ(CommonFunc::textFromBase64String(std::string("6K+3*")), std::nullopt);  // refused
  EXPECT_EQ(CommonFunc::textFromBase64String(std::string("/w==")), std::nullopt);   // not UTF-8
  const std::string message = "会议改到 3 点 & bring the 报告";
  EXPECT_EQ(CommonFunc::textFromBase64String(CommonFunc::base64StringFromText(message)), message);
}

TEST(Base64Test, DesRoundTripAndKnownValue) {
  auto encrypted = CommonFunc::DESEncrypt(bytesOf("hello"), "12345678");
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(*encrypted, (Bytes{0xba, 0x16, 0xc6, 0xa0, 0x25, 0x71, 0x25, 0xaf}));
  // Only the first 8 bytes of the key count.
  EXPECT_EQ(CommonFunc::DESEncrypt(bytesOf("hello"), "12345678-ignored"), encrypted);
  auto decrypted = CommonFunc::DESDecrypt(*encrypted, "12345678");
  ASSERT_TRUE(decrypted);
  EXPECT_EQ(platform::stringFromBytes(*decrypted), "hello");
  // A whole block of padding for data of whole blocks.
  EXPECT_EQ(CommonFunc::DESEncrypt(bytesOf("12345678"), "k")->size(), 16u);
  EXPECT_EQ(CommonFunc::DESDecrypt(bytesOf("short"), "12345678"), std::nullopt);
  EXPECT_EQ(CommonFunc::DESDecrypt(*encrypted, "87654321"), std::nullopt);  // bad padding
}

TEST(Base64Test, DesRoundTripKeepsTextsOfWholeBlocks) {
  // A text of whole blocks gets a whole block of padding, which decryption
  // must remove entirely and nothing more: the 8- and 16-byte texts are
  // where an off-by-one in either direction shows.
  const Bytes padding{0xfe, 0xb9, 0x59, 0xb7, 0xd4, 0x64, 0x2f, 0xcb};  // eight 0x08 under "12345678"
  const Bytes block{0x96, 0xd0, 0x02, 0x88, 0x78, 0xd5, 0x8c, 0x89};    // "12345678" under itself
  auto blocks = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  struct Case {
    std::string text;
    Bytes cipher;  // empty: only the round trip is checked
  } cases[] = {
      {"12345678", blocks({block, padding})},
      {"1234567812345678", blocks({block, block, padding})},
      {"", padding},
      {"1", {}},
      {"1234567", {}},
      {"123456789", {}},
      {"123456781234567", {}},
      {"12345678123456789", {}},
      {"密码密码!!", {}},  // 14 bytes of UTF-8
  };
  for (const auto& c : cases) {
    auto encrypted = CommonFunc::DESEncrypt(bytesOf(c.text), "12345678");
    ASSERT_TRUE(encrypted) << c.text;
    EXPECT_EQ(encrypted->size(), (c.text.size() / 8 + 1) * 8) << c.text;
    if (!c.cipher.empty()) { EXPECT_EQ(*encrypted, c.cipher) << c.text; }
    auto decrypted = CommonFunc::DESDecrypt(*encrypted, "12345678");
    ASSERT_TRUE(decrypted) << c.text;
    EXPECT_EQ(platform::stringFromBytes(*decrypted), c.text);
  }
}

}  // namespace
}  // namespace nimbra
