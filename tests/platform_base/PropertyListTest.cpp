#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "tests/support/ChildProcesses.h"
#include "platform/base/UserDefaults.h"

using platform::Bytes;
using platform::Error;
using platform::UserDefaults;
using platform::Value;
namespace fs = platform::fs;
namespace plist = platform::plist;

namespace {

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

// Runs a python3 program with the file as its argument; its standard output,
// or nullopt when python3 is missing or the program failed.
std::optional<std::string> python(const std::string& program, const std::string& file) {
  std::string script = fs::join(fs::tmpDir(), "check.py");
  if (!fs::writeFileAtomic(script, program)) return std::nullopt;
  std::string command = "python3 '" + script + "' '" + file + "' 2>&1";
  FILE* pipe = nimbra::test::openShell(command, "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (nimbra::test::closeShell(pipe) != 0) {
    ADD_FAILURE() << "python3 failed: " << out;
    return std::nullopt;
  }
  return out;
}

bool havePython() { return nimbra::test::runShell("python3 -c 'import plistlib' >/dev/null 2>&1") == 0; }

// plistlib's reading of a file as JSON; data as {"$data": hex}.
const char* kPlistToJson = R"(import json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    value = plistlib.load(f)
print(json.dumps(value, ensure_ascii=False, default=lambda b: {'$data': b.hex()}))
)";

}  // namespace

TEST(PropertyList, NulBytesAreRefusedInsteadOfAborting) {
  // The reader underneath asserts on a NUL in XML text, which ended the
  // process at every start when the settings file held one.
  const std::string cases[] = {
      kHeader + "<dict><key>a" + std::string(1, '\0') + "b</key><string>x</string></dict></plist>",
      kHeader + "<dict><key>a</key><string>x" + std::string(1, '\0') + "y</string></dict></plist>",
      kHeader + "<array><string>" + std::string(3, '\0') + "</string></array></plist>",
      kHeader + "<dict/></plist>" + std::string(1, '\0'),
  };
  for (const auto& bytes : cases) {
    auto parsed = plist::parse(bytes);
    ASSERT_FALSE(parsed.ok()) << bytes;
    EXPECT_TRUE(parsed.error().is(Error::Code::RefusedInput)) << parsed.error().describe();
  }
}

TEST(PropertyList, BinaryPlistsWithZeroBytesStillRead) {
  if (!havePython()) GTEST_SKIP() << "python3 with plistlib is needed to make a binary plist";
  std::string path = fs::join(fs::tmpDir(), "binary.plist");
  ASSERT_TRUE(python("import plistlib, sys\n"
                     "open(sys.argv[1], 'wb').write(plistlib.dumps({'n': 0, 'k': [1, 2]}, "
                     "fmt=plistlib.FMT_BINARY))\n",
                     path));
  auto value = plist::readFile(path);
  ASSERT_TRUE(value.ok()) << value.error().describe();
  EXPECT_EQ((*value)["n"], 0);
  EXPECT_EQ((*value)["k"], Value::array({1, 2}));
}

TEST(PropertyList, WrittenFilesReadTheSameInPythonsPlistlib) {
  if (!havePython()) GTEST_SKIP() << "python3 with plistlib is not installed";
  Value v = Value::object();
  v["crlf"] = "line one\r\nline two";
  v["cr"] = "\r";
  v["tab and newline"] = "a\tb\nc";
  v["markup"] = "<a href=\"x\">&amp;</a> ]]>";
  v["text"] = "中文 ✓";
  v["key with\rcarriage return"] = "k";
  v["negative"] = -42;
  v["smallest"] = std::numeric_limits<int64_t>::min();
  v["largest signed"] = std::numeric_limits<int64_t>::max();
  v["above 2^63"] = uint64_t{9223372036854775808ull};
  v["largest unsigned"] = std::numeric_limits<uint64_t>::max();
  v["real"] = 0.1;
  v["whole real"] = 3.0;
  v["yes"] = true;
  v["blob"] = plist::dataValue(Bytes{0, 13, 10, 255});
  v["nested"] = Value::array({Value::object({{"deep", Value::array({"x", -1})}}), Value::array()});

  std::string path = fs::join(fs::documentsDir(), "check.plist");
  ASSERT_TRUE(plist::writeFile(path, v).ok());

  // Our reader gives back what was written, kinds included.
  auto back = plist::readFile(path);
  ASSERT_TRUE(back.ok()) << back.error().describe();
  EXPECT_EQ(*back, v);
  EXPECT_TRUE((*back)["largest unsigned"].is_number_unsigned());
  EXPECT_EQ((*back)["negative"].get<int64_t>(), -42);

  // So does a standard reader.
  auto text = python(kPlistToJson, path);
  ASSERT_TRUE(text);
  Value seen = Value::parse(*text);
  Value expected = v;
  expected["blob"] = {{"$data", "000d0aff"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(seen["crlf"], "line one\r\nline two");
  EXPECT_EQ(seen["largest unsigned"].get<uint64_t>(), std::numeric_limits<uint64_t>::max());
}

TEST(PropertyList, TextsXmlCannotCarryAreRefusedOnWrite) {
  const std::string texts[] = {std::string("a\x01" "b"), "\x1F", "\x0B", "\x0C", std::string(1, '\0'),
                               "\xFF\xFE", "\xED\xA0\x80" /* a surrogate */, "\xEF\xBF\xBF"};
  std::string path = fs::join(fs::documentsDir(), "kept.plist");
  ASSERT_TRUE(plist::writeFile(path, Value{{"good", "value"}}).ok());
  const std::string before = fs::readFile(path).value();
  for (const auto& text : texts) {
    for (const Value& value : {Value{{"k", text}}, Value{{text, "v"}}, Value::array({Value::array({text})})}) {
      auto written = plist::writeFile(path, value);
      ASSERT_FALSE(written.ok()) << value.dump(-1, ' ', false, Value::error_handler_t::replace);
      EXPECT_TRUE(written.error().is(Error::Code::RefusedInput));
    }
  }
  // Nothing half-written: the file is the one from before.
  EXPECT_EQ(fs::readFile(path).value(), before);
}

// What is written must read back: a value whose XML form would be larger
// than a property list may be is refused, and the file written before stays.
// (A binary file of a megabyte that repeats a shared text reads into such a
// value, and its indented XML form can grow larger still.)
TEST(PropertyList, AValueTooLargeToReadBackIsRefusedOnWrite) {
  std::string path = fs::join(fs::documentsDir(), "large.plist");
  ASSERT_TRUE(plist::writeFile(path, Value{{"good", "value"}}).ok());
  const std::string before = fs::readFile(path).value();
  const std::string mega(1u << 20, 'k');
  Value large = Value::array();
  for (size_t i = 0; i <= plist::kMaxBytes >> 20; ++i) large.push_back(mega);
  auto written = plist::writeFile(path, Value{{"list", large}});
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().is(Error::Code::RefusedInput)) << written.error().describe();
  EXPECT_NE(written.error().message().find("more than"), std::string::npos) << written.error().describe();
  EXPECT_EQ(fs::readFile(path).value(), before);
  // A megabyte under the bound, what is written reads back the same.
  large.erase(large.size() - 1);
  large.erase(large.size() - 1);
  auto xml = plist::toXml(large);
  ASSERT_TRUE(xml.ok()) << xml.error().describe();
  EXPECT_EQ(plist::parse(*xml).valueOr(Value()), large);
}

TEST(PropertyList, UnreadableOwnedFilesAreSetAsideNotOverwritten) {
  std::string path = fs::join(fs::documentsDir(), "owned.plist");
  const std::string bad = kHeader + "<dict><key>a" + std::string(1, '\0') + "</key></dict></plist>";
  ASSERT_TRUE(fs::writeFileAtomic(path, bad));
  auto first = plist::readOwnedFile(path);
  ASSERT_FALSE(first.ok());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(fs::readFile(path + ".unreadable").value_or(""), bad);

  // A second damaged file does not replace the first copy.
  ASSERT_TRUE(fs::writeFileAtomic(path, "not a plist"));
  ASSERT_FALSE(plist::readOwnedFile(path).ok());
  EXPECT_EQ(fs::readFile(path + ".unreadable").value_or(""), bad);
  EXPECT_EQ(fs::readFile(path + ".unreadable-2").value_or(""), "not a plist");

  // A missing file is only missing; a good one reads.
  auto missing = plist::readOwnedFile(path);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(Error::Code::Storage));
  ASSERT_TRUE(plist::writeFile(path, Value{{"a", 1}}).ok());
  EXPECT_EQ(plist::readOwnedFile(path).valueOr(Value()), (Value{{"a", 1}}));
}

TEST(PropertyList, NestingBeyondTheLimitIsRefused) {
  auto nested = [](int depth) {
    std::string xml = kHeader;
    for (int i = 0; i < depth; ++i) xml += "<array>";
    for (int i = 0; i < depth; ++i) xml += "</array>";
    return xml + "</plist>";
  };
  EXPECT_TRUE(plist::parse(nested(plist::kMaxDepth)).ok());
  EXPECT_FALSE(plist::parse(nested(plist::kMaxDepth + 2)).ok());
}

TEST(UserDefaults, UnreadableFileStartsEmptyAndIsKeptAside) {
  std::string path = fs::join(fs::preferencesDir(), "damaged.plist");
  const std::string bad = kHeader + "<dict><key>k</key><string>" + std::string(1, '\0') +
                          "</string></dict></plist>";
  ASSERT_TRUE(fs::writeFileAtomic(path, bad));
  UserDefaults defaults(path);
  EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
  EXPECT_TRUE(defaults.setString("v", "k"));
  EXPECT_EQ(fs::readFile(path + ".unreadable").value_or(""), bad);
  EXPECT_EQ(UserDefaults(path).stringForKey("k"), "v");
}

TEST(UserDefaults, AValueTheFileCannotCarryIsRefusedAndLaterWritesStillLand) {
  if (!havePython()) GTEST_SKIP() << "python3 with plistlib is not installed";
  std::string path = fs::join(fs::preferencesDir(), "controls.plist");
  UserDefaults defaults(path);
  EXPECT_FALSE(defaults.setString("bell\x07", "bad"));
  EXPECT_FALSE(defaults.setObject(Value::array({"ok", "\x1B[0m"}), "bad list"));
  EXPECT_FALSE(defaults.objectForKey("bad"));
  EXPECT_TRUE(defaults.setString("fine\r\n", "good"));
  EXPECT_TRUE(defaults.setInteger(-5, "count"));
  EXPECT_TRUE(defaults.synchronizeAndWait());
  // The whole file stays readable by a standard reader.
  auto text = python(kPlistToJson, path);
  ASSERT_TRUE(text);
  EXPECT_EQ(Value::parse(*text), (Value{{"good", "fine\r\n"}, {"count", -5}}));
  EXPECT_EQ(UserDefaults(path).integerForKey("count"), -5);
}

TEST(UserDefaults, AnEntryReadThatTheFileCannotCarryDoesNotBlockSaving) {
  // An older file may hold "&#1;", which our reader accepts; written back,
  // it made every later save fail.
  std::string path = fs::join(fs::preferencesDir(), "old.plist");
  ASSERT_TRUE(fs::writeFileAtomic(path, kHeader + "<dict><key>bell</key><string>a&#7;b</string>"
                                                  "<key>kept</key><string>yes</string></dict></plist>"));
  UserDefaults defaults(path);
  EXPECT_EQ(defaults.stringForKey("bell"), "a\x07" "b");
  EXPECT_TRUE(defaults.setString("new", "added"));
  UserDefaults reread(path);
  EXPECT_EQ(reread.stringForKey("kept"), "yes");
  EXPECT_EQ(reread.stringForKey("added"), "new");
  EXPECT_FALSE(reread.objectForKey("bell"));
}
