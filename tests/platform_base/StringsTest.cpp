#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/base/Strings.h"

using namespace platform;

TEST(Strings, TransliteratesNamesWithoutToneMarks) {
  EXPECT_EQ(transliterateToLatin("张三"), "zhang san");
  EXPECT_EQ(transliterateToLatin("李四"), "li si");
  EXPECT_EQ(transliterateToLatin("王小明"), "wang xiao ming");
  EXPECT_EQ(transliterateToLatin("Anna 吕"), "Anna lu");
  EXPECT_EQ(stripDiacritics("Crème brûlée"), "Creme brulee");
}

TEST(Strings, InsensitiveContainsAndLocalisedCompare) {
  EXPECT_TRUE(containsInsensitive("Café Müller", "cafe"));
  EXPECT_TRUE(containsInsensitive("Café Müller", "MULL"));
  EXPECT_TRUE(containsInsensitive("研发部张三", "张三"));
  EXPECT_FALSE(containsInsensitive("abc", "abd"));
  EXPECT_FALSE(containsInsensitive("abc", ""));
  // Chinese collation orders by pinyin: an (安) < zhang (张).
  EXPECT_LT(localizedCompare("安", "张", "zh"), 0);
  EXPECT_GT(localizedCompare("张", "安", "zh"), 0);
  EXPECT_EQ(localizedCompare("abc", "abc", "en"), 0);
  EXPECT_LT(localizedCompare("apple", "Banana", "en"), 0);
}

TEST(Strings, TrimAndUtf16) {
  EXPECT_EQ(trim(" \t\n 张三 \r\n\u3000"), "张三");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trimBlanks(" a \n"), "a \n");
  EXPECT_EQ(utf16Length("a张😀"), 4u);  // the emoji takes two units
  EXPECT_EQ(utf16Substring("a张😀b", 1, 3), "张😀");
  EXPECT_EQ(utf16Substring("a张😀b", 2, 1), "");  // half a pair is dropped
  EXPECT_EQ(utf16Substring("abc", 1), "bc");
  EXPECT_EQ(utf16Substring("abc", 9, 2), "");
  EXPECT_EQ(utf16Substring("abc", 1, 99), "bc");
}

// A character is what a reader sees as one: a letter with its combining
// accent, an emoji with its skin tone or joined family, a flag's two
// letters, CR LF. A cut after n characters never falls inside one.
TEST(Strings, CharactersAreWhatAReaderSeesAsOne) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> characters;
  };
  const std::vector<Case> cases = {
      {"letters of one to four bytes", "a中é👍", {"a", "中", "é", "👍"}},
      {"an accent combined", "e\u0301x", {"e\u0301", "x"}},
      {"skin tone and a joined family", "👍🏽👨‍👩‍👧", {"👍🏽", "👨‍👩‍👧"}},
      {"a flag", "🇨🇳a", {"🇨🇳", "a"}},
      {"CR LF is one", "a\r\nb", {"a", "\r\n", "b"}},
      {"a broken byte is its own", "a\xFF中", {"a", "\xFF", "中"}},
      {"a sequence cut short", "a\xE4\xB8", {"a", "\xE4\xB8"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> walked;
    CharacterWalk walk(c.text);
    size_t from = 0;
    while (auto end = walk.next()) {
      ASSERT_GT(*end, from) << c.name;
      walked.push_back(c.text.substr(from, *end - from));
      from = *end;
    }
    EXPECT_EQ(walked, c.characters) << c.name;
    EXPECT_FALSE(walk.next()) << c.name;
    // Every count of characters cuts between two of them.
    std::string expected;
    for (size_t n = 0; n <= c.characters.size() + 1; ++n) {
      EXPECT_EQ(prefixOfCharacters(c.text, n), expected) << c.name << " " << n;
      if (n < c.characters.size()) expected += c.characters[n];
    }
  }
  // The start of a long text is found by reading only the start.
  const std::string big(size_t{64} << 20, 'x');
  EXPECT_EQ(prefixOfCharacters(big, 3), "xxx");
}

TEST(Strings, EncodingsRoundTripAndRefuseBadInput) {
  auto gb = encodeText("请假", TextEncoding::Gb18030);
  ASSERT_TRUE(gb);
  EXPECT_EQ(*gb, "\xC7\xEB\xBC\xD9");
  EXPECT_EQ(decodeText(*gb, TextEncoding::Gb18030), "请假");
  EXPECT_EQ(encodeText("café", TextEncoding::Latin1), "caf\xE9");
  EXPECT_EQ(decodeText("caf\xE9", TextEncoding::Latin1), "café");
  EXPECT_FALSE(encodeText("张", TextEncoding::Latin1));
  EXPECT_FALSE(encodeText("bad \xFF", TextEncoding::Gb18030));
  EXPECT_FALSE(decodeText("\xC7", TextEncoding::Gb18030));  // cut in half
  EXPECT_FALSE(decodeText("\xC3\x28", TextEncoding::Utf8));
  EXPECT_TRUE(isValidUtf8("张三"));
  EXPECT_FALSE(isValidUtf8("\xE5\xBC"));
}

TEST(Strings, Latin1EncodingFailsRatherThanDroppingCharacters) {
  // Characters that are "ignorable" in Unicode (marks of direction,
  // zero-width joiners) were silently left out of the bytes.
  for (const char* text : {"a\u061Cb", "a\u200Bb", "a\u200Db", "\u2060", "x\uFEFF"}) {
    EXPECT_FALSE(encodeText(text, TextEncoding::Latin1)) << text;
  }
  EXPECT_EQ(encodeText("caf\u00e9", TextEncoding::Latin1), "caf\xE9");
}

TEST(Strings, InvalidUtf8IsReplacedNotKept) {
  EXPECT_EQ(toValidUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(toValidUtf8("a\xFF" "b"), "a\uFFFD" "b");
  EXPECT_EQ(toValidUtf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_TRUE(isValidUtf8(toValidUtf8("\xE5\xBC")));
}

TEST(Strings, NumberParsingNeverThrows) {
  struct Case { const char* text; int i; double d; bool b; };
  const Case cases[] = {
      {"42", 42, 42, true},      {"  -7xyz", -7, -7, true}, {"+3.5kg", 3, 3.5, true},
      {"abc", 0, 0, false},      {"", 0, 0, false},         {"4.59", 4, 4.59, true},
      {".5", 0, 0.5, false},     {"1e3", 1, 1000, true},    {"YES", 0, 0, true},
      {"no", 0, 0, false},       {"0", 0, 0, false},        {"-", 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(intValue(c.text), c.i) << c.text;
    EXPECT_DOUBLE_EQ(doubleValue(c.text), c.d) << c.text;
    EXPECT_EQ(boolValue(c.text), c.b) << c.text;
  }
  EXPECT_EQ(intValue("99999999999999"), INT_MAX);
  EXPECT_EQ(intValue("-99999999999999"), INT_MIN);
  EXPECT_EQ(longLongValue("123456789012345678"), 123456789012345678LL);
  EXPECT_EQ(longLongValue("99999999999999999999999"), LLONG_MAX);
}

TEST(Strings, SmallHelpers) {
  EXPECT_EQ(replaceAll("a&b&c", "&", "&amp;"), "a&amp;b&amp;c");
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
  EXPECT_TRUE(startsWith("sessionkey=1", "sessionkey"));
  EXPECT_TRUE(endsWith("file.mp3", ".mp3"));
  EXPECT_EQ(toUpper("abc張"), "ABC張");
  EXPECT_EQ(toLower("ÀB"), "àb");
}
