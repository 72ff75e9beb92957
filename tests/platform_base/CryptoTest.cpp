#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <regex>
#include <set>

#include "platform/base/Crypto.h"
#include "platform/base/Ids.h"
#include "platform/base/Strings.h"

using namespace platform;

TEST(Crypto, Md5IsUpperCaseHex) {
  EXPECT_EQ(md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(md5Hex("张三"), md5Hex("\xE5\xBC\xA0\xE4\xB8\x89"));
  EXPECT_EQ(md5(std::string_view("a\0b", 3)).size(), 16u);
  EXPECT_NE(md5Hex(std::string_view("a\0b", 3)), md5Hex("a"));
}

// RFC 1321's own suite and a text over many blocks, the same from every
// thread at once: the digest's implementation is shared by all callers.
TEST(Crypto, Md5GivesTheKnownDigestsOnEveryThreadAtOnce) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const std::vector<Case> cases = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      {std::string(1000000, 'a'), "7707D6AE4E027C70EEA2A935C2296F21"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md5Hex(c.text), c.digest) << c.text.substr(0, 40);
    EXPECT_EQ(hexString(md5(c.text), false), toLower(c.digest)) << c.text.substr(0, 40);
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const Case& c = cases[(t + round) % cases.size()];
        if (c.text.size() < 1000 && md5Hex(c.text) != c.digest) ++wrong;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Crypto, Base64EncodesAndDecodesStrictly) {
  struct Case { const char* plain; const char* encoded; };
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(std::string_view(c.plain)), c.encoded);
    EXPECT_EQ(base64Decode(c.encoded), bytesOf(c.plain)) << c.encoded;
  }
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
  for (const char* bad : {"Zg=", "Zm9v\n", "Z===", "Zg==Zg==", "Zm9*", "=Zm9"})
    EXPECT_FALSE(base64Decode(bad)) << bad;
  // Set bits after the last byte would make a second spelling of the same
  // bytes ("Zh==" for "Zg==").
  for (const char* loose : {"Zh==", "Zv==", "Zm9=", "Zm+=", "QR=="})
    EXPECT_FALSE(base64Decode(loose)) << loose;
}

TEST(Ids, UuidsAreUpperCaseAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = makeUuid();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Crypto, RandomNumbersStayInRange) {
  std::set<long long> seen;
  for (int i = 0; i < 2000; ++i) {
    long long v = randomInt(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    seen.insert(v);
    double d = randomDouble();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(randomInt(5, 5), 5);
  EXPECT_EQ(randomInt(5, 1), 5);
}

// Counts around the kernel's single-read limit (256 bytes) and far past
// it: every byte is filled, to the last, and two draws differ.
TEST(Crypto, RandomBytesFillEveryByteAskedFor) {
  EXPECT_TRUE(randomBytes(0).empty());
  for (size_t count : {size_t{1}, size_t{16}, size_t{256}, size_t{257}, size_t{4096}, size_t{1} << 22}) {
    SCOPED_TRACE(count);
    const Bytes a = randomBytes(count), b = randomBytes(count);
    ASSERT_EQ(a.size(), count);
    ASSERT_EQ(b.size(), count);
    if (count < 16) continue;
    EXPECT_NE(a, b);
    // A tail left unfilled would be zeros: the last 16 bytes are not.
    EXPECT_TRUE(std::any_of(a.end() - 16, a.end(), [](uint8_t v) { return v != 0; }));
    if (count < 4096) continue;
    // Every byte value comes up, none far more often than its share.
    std::array<size_t, 256> seen{};
    for (uint8_t v : a) ++seen[v];
    const auto [least, most] = std::minmax_element(seen.begin(), seen.end());
    EXPECT_GT(*least, 0u);
    EXPECT_LT(*most, count / 256 * 3 + 16);
  }
}

// The reference vectors of SipHash-2-4 (key 00..0f, the message the bytes
// 00, 01, … of its length): an empty message (the last block alone), one
// byte, a whole block with nothing after it, and a block with seven more.
TEST(Crypto, SipHashGivesTheReferenceDigests) {
  const uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  const struct {
    size_t length;
    uint64_t digest;
  } vectors[] = {{0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {8, 0x93f5f5799a932462ULL},
                 {15, 0xa129ca6149be45e5ULL}};
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.length);
    std::string message;
    for (size_t i = 0; i < v.length; ++i) message.push_back(char(i));
    EXPECT_EQ(sipHash24(k0, k1, message), v.digest);
  }
  // The process's own key: one text, one digest; another text, another.
  EXPECT_EQ(keyedDigest("demo\norigin\n1"), keyedDigest("demo\norigin\n1"));
  EXPECT_NE(keyedDigest("demo\norigin\n1"), keyedDigest("demo\norigin\n2"));
  EXPECT_NE(keyedDigest("demo\norigin\n1"), sipHash24(0, 0, "demo\norigin\n1")) << "a key of its own";
}
