// Readers of outside input against nesting and size far beyond anything
// real: each refuses before its parser recurses (the libraries underneath
// recurse once per level and overflowed the stack at a few hundred
// thousand levels), says why, and the next good input still reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Archive.h"
#include "platform/base/Files.h"
#include "platform/base/PackedValue.h"
#include "platform/base/PropertyList.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"

namespace {

namespace fs = platform::fs;
namespace plist = platform::plist;
using platform::Error;
using platform::Value;

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

std::string jsonNest(size_t depth) { return repeated("[", depth) + repeated("]", depth); }

const std::string kPlistHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

std::string plistNest(size_t depth) {
  return kPlistHeader + repeated("<array>", depth) + repeated("</array>", depth) + "</plist>\n";
}

// A binary property list of `count` arrays: array i holds `refs` references
// to array i + 1, the last one is empty. With refs = 1 it nests `count`
// deep; with refs = 2 the tree it describes has 2^count arrays.
std::string binaryChain(uint32_t count, int refs) {
  std::string objects;
  std::vector<uint64_t> offsets;
  for (uint32_t i = 0; i < count; ++i) {
    offsets.push_back(8 + objects.size());
    const bool last = i + 1 == count;
    const int n = last ? 0 : refs;
    objects.push_back(static_cast<char>(0xA0 | n));
    for (int k = 0; k < n; ++k) {
      const uint32_t ref = i + 1;
      for (int b = 3; b >= 0; --b) objects.push_back(static_cast<char>((ref >> (8 * b)) & 0xFF));
    }
  }
  std::string out = "bplist00" + objects;
  const uint64_t table = out.size();
  for (uint64_t offset : offsets)
    for (int b = 3; b >= 0; --b) out.push_back(static_cast<char>((offset >> (8 * b)) & 0xFF));
  std::string trailer(32, '\0');
  trailer[6] = 4;  // offset size
  trailer[7] = 4;  // reference size
  auto put = [&](size_t at, uint64_t v) {
    for (int b = 7; b >= 0; --b) trailer[at + 7 - b] = static_cast<char>((v >> (8 * b)) & 0xFF);
  };
  put(8, count);
  put(16, 0);
  put(24, table);
  return out + trailer;
}

// An array of `refs` references to one ASCII text of `length` bytes: a
// writer that keeps each text once writes repeated texts this way, and a
// hostile one repeats a long text far more often than it could be written.
std::string binarySharedText(size_t length, uint32_t refs) {
  auto bigEndian = [](std::string& out, uint64_t v, int width) {
    for (int b = width - 1; b >= 0; --b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
  };
  std::string out = "bplist00";
  const uint64_t arrayAt = out.size();
  out.push_back(static_cast<char>(0xAF));
  out.push_back(static_cast<char>(0x12));  // a 4-byte count follows
  bigEndian(out, refs, 4);
  for (uint32_t k = 0; k < refs; ++k) out.push_back(1);  // one-byte references to object 1
  const uint64_t textAt = out.size();
  out.push_back(static_cast<char>(0x5F));
  out.push_back(static_cast<char>(0x12));
  bigEndian(out, length, 4);
  out.append(length, 'k');
  const uint64_t table = out.size();
  bigEndian(out, arrayAt, 4);
  bigEndian(out, textAt, 4);
  std::string trailer(32, '\0');
  trailer[6] = 4;  // offset size
  trailer[7] = 1;  // reference size
  for (int b = 7; b >= 0; --b) {
    trailer[8 + 7 - b] = static_cast<char>((uint64_t{2} >> (8 * b)) & 0xFF);
    trailer[24 + 7 - b] = static_cast<char>((table >> (8 * b)) & 0xFF);
  }
  return out + trailer;
}

// One huge input of each kind, made once: 100 MB each.
const std::string& hugeJson() {
  static const std::string text = "[" + repeated("0,", 50'000'000) + "0]";
  return text;
}
const std::string& hugePlist() {
  static const std::string text =
      kPlistHeader + "<array>" + repeated("<integer>0</integer>", 5'000'000) + "</array></plist>\n";
  return text;
}

struct Input {
  const char* what;
  std::function<std::string()> make;
  const char* because;  // in the reason
};

TEST(DeepInputTest, PropertyListsTooDeepOrTooLargeAreRefusedWithTheirReason) {
  const Input inputs[] = {
      {"XML nested 100,000 deep", [] { return plistNest(100'000); }, "nested deeper"},
      {"XML nested 1,000,000 deep", [] { return plistNest(1'000'000); }, "nested deeper"},
      {"XML of 3 MB nested 200,000 deep", [] { return plistNest(200'000); }, "nested deeper"},
      {"XML deep inside a dictionary",
       [] { return kPlistHeader + "<dict><key>k</key>" + repeated("<dict><key>k</key>", 100'000) + "<true/>" +
                   repeated("</dict>", 100'001) + "</plist>"; },
       "nested deeper"},
      {"XML of 100 MB", [] { return hugePlist(); }, "more than the"},
      {"binary nested 100,000 deep", [] { return binaryChain(100'000, 1); }, "nested deeper"},
      {"binary nested 1,000,000 deep", [] { return binaryChain(1'000'000, 1); }, "nested deeper"},
      {"binary of 2^40 values in 700 bytes", [] { return binaryChain(40, 2); }, "too many values"},
      // Found by a fuzz run: 8 s and 730 MB to build, and an XML form too
      // large to read back.
      {"binary of two million values in 339 bytes", [] { return binaryChain(21, 2); }, "too many values"},
      {"binary of a quarter of a million values in 270 bytes", [] { return binaryChain(18, 2); }, "too many values"},
      {"binary repeating a text of 1 KB 60,000 times", [] { return binarySharedText(1000, 60'000); },
       "too much text"},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.what);
    const std::string bytes = input.make();
    auto parsed = plist::parse(bytes);
    if (parsed.ok()) {
      ADD_FAILURE() << "read";
      continue;
    }
    EXPECT_TRUE(parsed.error().is(Error::Code::RefusedInput)) << parsed.error().describe();
    EXPECT_NE(parsed.error().message().find(input.because), std::string::npos) << parsed.error().describe();
  }
  // At the limits, what is allowed still reads.
  auto shallow = plist::parse(binaryChain(plist::kMaxDepth, 1));
  EXPECT_TRUE(shallow.ok()) << shallow.error().describe();
  // A tree that shares what it holds reads while it is no larger than its
  // file: every value of a file that shares nothing takes a byte of it.
  auto shared = plist::parse(binaryChain(5, 2));
  ASSERT_TRUE(shared.ok()) << shared.error().describe();
  EXPECT_EQ(shared->dump(), "[[[[[],[]],[[],[]]],[[[],[]],[[],[]]]],[[[[],[]],[[],[]]],[[[],[]],[[],[]]]]]");
  // As does a text kept once and repeated, as other writers keep keys.
  auto keys = plist::parse(binarySharedText(40, 20'000));
  ASSERT_TRUE(keys.ok()) << keys.error().describe();
  ASSERT_EQ(keys->size(), 20'000u);
  EXPECT_EQ((*keys)[19'999], std::string(40, 'k'));
  // Markup that holds no elements does not count as nesting.
  auto commented = plist::parse(kPlistHeader + "<!-- " + repeated("<array>", 10'000) + " --><array><string>" +
                                repeated("&lt;dict&gt;", 10'000) + "</string></array></plist>");
  EXPECT_TRUE(commented.ok()) << commented.error().describe();
}

TEST(DeepInputTest, JsonTooDeepOrTooLargeIsRefusedWithTheReasonByEveryReader) {
  const Input inputs[] = {
      {"nested 100,000 deep", [] { return jsonNest(100'000); }, "nested deeper"},
      {"nested 1,000,000 deep", [] { return jsonNest(1'000'000); }, "nested deeper"},
      {"3 MB of objects nested 300,000 deep",
       [] { return repeated("{\"a\":", 300'000) + "1" + repeated("}", 300'000); }, "nested deeper"},
      {"100 MB", [] { return hugeJson(); }, "more than the"},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.what);
    const std::string text = input.make();
    auto read = platform::readJson(text);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().is(Error::Code::RefusedInput)) << read.error().describe();
    EXPECT_NE(read.error().message().find(input.because), std::string::npos) << read.error().describe();
    EXPECT_TRUE(platform::parseJson(text).is_discarded());
    EXPECT_FALSE(platform::Archive::parse("{\"a\":" + text + "}"));
  }
  // The readers that build their own trees piece by piece (large lists
  // are what they are for) refuse the depth.
  for (size_t depth : {size_t{100'000}, size_t{1'000'000}}) {
    SCOPED_TRACE(depth);
    const std::string text = jsonNest(depth);
    EXPECT_EQ(platform::PackedValue::parseJson(text), nullptr);
    size_t elements = 0;
    platform::JsonListReader list([&](Value&&) { ++elements; });
    EXPECT_FALSE(Value::sax_parse(text, &list) && list.complete());
  }
  // A text that is not JSON says where.
  auto cut = platform::readJson("{\"list\": [1, 2");
  ASSERT_FALSE(cut.ok());
  EXPECT_TRUE(cut.error().is(Error::Code::BadReply));
  EXPECT_NE(cut.error().message().find("parse error"), std::string::npos) << cut.error().describe();
  EXPECT_EQ(platform::readJson(jsonNest(platform::kMaxJsonDepth)).valueOr(Value()), Value::parse(jsonNest(512)));
}

// The program's own files: one refused at start is kept aside whole, and
// the program carries on with a fresh one instead of stopping for good.
TEST(DeepInputTest, AnOwnedFileRefusedIsKeptAsideAndTheNextWriteStartsAfresh) {
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"nested 200,000 deep", plistNest(200'000)},
      {"binary of two million values in 339 bytes", binaryChain(21, 2)},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    const std::string path = fs::join(fs::preferencesDir(), "refused.plist");
    ASSERT_TRUE(fs::writeFileAtomic(path, file.bytes, 0600));
    {
      platform::UserDefaults defaults(path);
      EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
      EXPECT_EQ(fs::readFile(path + ".unreadable").value_or(""), file.bytes);
      EXPECT_TRUE(defaults.setString("v", "k"));
      EXPECT_TRUE(defaults.synchronizeAndWait());
    }
    EXPECT_EQ(platform::UserDefaults(path).stringForKey("k"), "v");
    ASSERT_TRUE(fs::remove(path));
    ASSERT_TRUE(fs::remove(path + ".unreadable"));
  }
}

}  // namespace
