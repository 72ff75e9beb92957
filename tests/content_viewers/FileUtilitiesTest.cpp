// The file helpers of the document and handwriting screens: MIME types by
// suffix, percent-decoding and -encoding, the Documents path, the time
// stamp of file names and the GB 18030 file conversions.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/text/DYUtility.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nimbra::DYUtility;

// Checks DYUtility's static helpers against fixed inputs and exact results, without any screen.
// The string helpers run through tables whose input is printed on a failure. The time stamp test
// takes over the shared platform clock and has to give it back. The conversion test works on real
// files below the sandbox root, and its steps build on each other: what one conversion leaves in
// the target is what the next check expects to find.
TEST(FileUtilitiesTest, MimeTypeFollowsTheLowerCasedSuffixDotIncluded) {
  struct Case {
    const char* name;
    const char* type;
  };
  // The text after the last dot decides: in the download address ".do" comes first, yet ".txt"
  // gives text/plain. An unknown or absent suffix gives an empty string, not a default type.
  const Case cases[] = {
      {"Minutes.PDF", "application/pdf"},
      {"a.rtf", "application/msword"},
      {"plan.doc", "application/msword"},
      {"plan.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"sheet.XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"slides.ppt", "application/vnd.ms-powerpoint"},
      {"photo.JPEG", "image/jpeg"},
      {"scan.bmp", "image/bmp"},
      {"http://h/download.do?fileid=3&filename=notes.txt", "text/plain"},
      {"page.html", "text/html"},
      {"page.htm", ""},  // the suffix must match whole
      {"archive.zip", ""},
      {"README", ""},
      {"", ""},
      {"pdf", ""},  // no dot
  };
  for (const Case& c : cases) EXPECT_EQ(DYUtility::getFileType(c.name), c.type) << c.name;
}

TEST(FileUtilitiesTest, DecodingReadsUtf8AndRefusesWhatIsNot) {
  struct Case {
    const char* text;
    // Keeps a refusal (nullopt) apart from an empty result: "" decodes to "", while "%zz" has no
    // value.
    std::optional<std::string> decoded;
  };
  // C3 and D6 both open a two-byte UTF-8 sequence, but neither 28 nor D0 is a continuation byte
  // (80 to BF), so both texts are refused whole.
  const Case cases[] = {
      {"a%20b%2Bc+d", "a b+c+d"},  // a plus sign stays
      {"%E6%8A%A5%E5%91%8A.docx", "报告.docx"},
      {"%2e%2e%2fNimbra.plist", "../Nimbra.plist"},
      {"plain.pdf", "plain.pdf"},
      {"", ""},
      {"%C3%28", std::nullopt},  // not UTF-8
      {"%D6%D0", std::nullopt},  // GB 18030 bytes are not UTF-8 either
      {"100%", std::nullopt},    // an escape cut short
      {"%zz", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DYUtility::URLDecodedString(c.text), c.decoded) << c.text;
}

TEST(FileUtilitiesTest, FilePathIsTheNameInsideDocuments) {
  EXPECT_EQ(DYUtility::getFilePath("review.pdf"), platform::fs::documentsDir() + "/review.pdf");
}

TEST(FileUtilitiesTest, EncodingEscapesEveryReservedCharacterAndThePercentSign) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"a b&c", "a%20b%26c"},
      {"50%", "50%25"},  // escaped again
      {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
      {"Az09-_.~", "Az09-_.~"},
      {"报告.pdf", "%E6%8A%A5%E5%91%8A.pdf"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DYUtility::URLEncodedString(c.text), c.encoded) << c.text;
    // An empty optional equals no string, so a refused decode fails here too.
    EXPECT_EQ(DYUtility::URLDecodedString(c.encoded), std::string(c.text)) << "and back: " << c.text;
  }
}

TEST(FileUtilitiesTest, TheStampIsTheLocalTimeWithoutSeparators) {
  // Read before the clock is replaced, because a virtual clock has to be set back to this moment
  // at the end.
  const double before = platform::Clock::now();
  const bool wasVirtual = platform::Clock::isVirtual();
  // Single-digit parts show the zero padding: 3 March, 9:05:07 becomes 0303 and 090507.
  platform::Clock::useVirtual(platform::dates::makeDate(2024, 3, 3, 9, 5, 7));
  EXPECT_EQ(DYUtility::getCurrentDateString(), "20240303090507");
  platform::Clock::useVirtual(platform::dates::makeDate(2024, 12, 31, 23, 59, 59));
  EXPECT_EQ(DYUtility::getCurrentDateString(), "20241231235959") << "hours run to 23";
  if (wasVirtual) platform::Clock::useVirtual(before);
  else platform::Clock::useReal();
}

TEST(FileUtilitiesTest, Gb18030FilesAreConvertedAtomicallyAndBadDataWritesNothing) {
  const std::string dir = platform::fs::join(nimbra::test::sandboxRoot(), "gb18030");
  const std::string gb = "\xD6\xD0\xCE\xC4 OK";  // "中文 OK"
  // Wrong twice: 81 is followed by 20, which is no trail byte, and D6 ends the string.
  const std::string bad = "\x81\x20\xD6";          // a lead byte with no valid trail
  const std::string target = platform::fs::join(dir, "note.txt");

  ASSERT_TRUE(DYUtility::ANSIToUTF8(gb, target));
  EXPECT_EQ(platform::fs::readFile(target), std::string("中文 OK"));
  // Overwrites the UTF-8 text just written, so the target holds the GB 18030 bytes that the
  // refusals below must leave alone.
  ASSERT_TRUE(DYUtility::GBKToUTF(gb, target));
  EXPECT_EQ(platform::fs::readFile(target), gb) << "written in GB 18030 again";

  // Invalid data: a failure that says why, and the file as it was.
  auto refused = DYUtility::ANSIToUTF8(bad, target);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("GB 18030"), std::string::npos);
  EXPECT_FALSE(DYUtility::GBKToUTF(bad, target));
  EXPECT_EQ(platform::fs::readFile(target), gb);

  // In place.
  ASSERT_TRUE(DYUtility::GBKToUTF(target));
  EXPECT_EQ(platform::fs::readFile(target), gb);
  // Needs GB 18030 input, so it has to follow the in-place GBKToUTF, which leaves the file in that
  // encoding.
  ASSERT_TRUE(DYUtility::ANSIToUTF8(target));
  EXPECT_EQ(platform::fs::readFile(target), std::string("中文 OK"));
  const std::string broken = platform::fs::join(dir, "broken.txt");
  ASSERT_TRUE(platform::fs::writeFileAtomic(broken, bad));
  EXPECT_FALSE(DYUtility::ANSIToUTF8(broken));
  EXPECT_EQ(platform::fs::readFile(broken), bad);
  EXPECT_FALSE(DYUtility::ANSIToUTF8(platform::fs::join(dir, "missing.txt"))) << "unreadable counts as invalid";
  EXPECT_FALSE(DYUtility::GBKToUTF(platform::fs::join(dir, "missing.txt")));
}

}  // namespace
