// The file helpers of the document screens: MIME types by suffix, the
// percent-decoding of names and the Documents path.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base/Files.h"
#include "core/text/DYUtility.h"

namespace {

using nimbra::DYUtility;

TEST(FileUtilitiesTest, MimeTypeFollowsTheLowerCasedSuffixDotIncluded) {
  struct Case {
    const char* name;
    const char* type;
  };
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
    std::optional<std::string> decoded;
  };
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

}  // namespace
