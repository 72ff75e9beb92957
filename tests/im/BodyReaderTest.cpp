// The chat body reader on documents nobody should send: every character
// of the body ends up in at most one of the values read, so nothing read
// is larger than what came in, and the documents the client sends still
// read as before.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "im/BodyReader.h"

namespace nimbra::im {
// Read values in words when a case fails.
void PrintTo(const BodyContent& c, std::ostream* out) {
  *out << "{notice " << c.notice << ", textFlow " << c.textFlow << ", text \"" << c.text << "\", image \""
       << c.imageBase64 << "\", voice \"" << c.voiceBase64 << "\", address \"" << c.address << "\", latLon \""
       << c.latLon << "\"}";
}
}  // namespace nimbra::im

namespace nimbra::test {
namespace {

size_t readSize(const im::BodyContent& c) {
  return c.text.size() + c.imageBase64.size() + c.voiceBase64.size() + c.address.size() + c.latLon.size();
}

TEST(BodyReader, ElementsThatCollectTextNestedInOneAnotherShareNoCharacter) {
  struct Case {
    const char* what;
    std::string xml;
    im::BodyContent expected;
  };
  const Case cases[] = {
      // What a fuzz run found: the span's text was read into the message
      // and then again into the picture around it.
      {"a span inside a picture", "<img><span>*xxxx>x&amp;zxx" + std::string(100, '/') + "xxxxtp</span>TT]xxxxxx\t\t</img>",
       {.text = "*xxxx>x&zxx" + std::string(100, '/') + "xxxxtp", .imageBase64 = "TT]xxxxxx"}},
      {"a voice inside a span", "<span>ab<voice>QUJD</voice>cd</span>", {.text = "cd", .voiceBase64 = "QUJD"}},
      {"a position inside a span", "<span><Map><address>here</address><latLon>1,2</latLon></Map></span>",
       {.address = "here", .latLon = "1,2"}},
      {"spans inside spans", "<span>a<span>b<span>c</span>d</span>e</span>", {.text = "cde"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = im::readBody(c.xml);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, c.expected);
    EXPECT_LE(readSize(*read), c.xml.size());
  }
}

TEST(BodyReader, TheDocumentsTheClientSendsReadAsBefore) {
  const std::string ns = " xmlns=\"http://ns.example.com/textLayout/2008\"";
  struct Case {
    const char* what;
    std::string xml;
    im::BodyContent expected;
  };
  const Case cases[] = {
      {"text", "<TextFlow" + ns + "><p><span> hello &amp; bye </span></p></TextFlow>",
       {.textFlow = true, .text = "hello & bye"}},
      {"two spans", "<TextFlow" + ns + "><p><span>a</span><span>b</span></p></TextFlow>",
       {.textFlow = true, .text = "ab"}},
      {"picture reference", "<TextFlow" + ns + "><p><img source=\"a.jpg\"/></p></TextFlow>", {.textFlow = true}},
      {"picture data", "<img filename=\"a.jpg\">\n QUJD \n</img>", {.imageBase64 = "QUJD"}},
      {"voice data", "<voice filename=\"A.mp3\">TVAz</voice>", {.voiceBase64 = "TVAz"}},
      {"position", "<Map><address>Road 1</address><latLon>31.2,121.5</latLon></Map>",
       {.address = "Road 1", .latLon = "31.2,121.5"}},
      {"notice", "<notice><TextFlow" + ns + "><p><span>all hands</span></p></TextFlow></notice>",
       {.notice = true, .textFlow = true, .text = "all hands"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = im::readBody(c.xml);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, c.expected);
  }
}

TEST(BodyReader, NestingBeyondTheBoundIsRefusedWithTheReason) {
  auto nest = [](int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<p>";
    xml += "<span>x</span>";
    for (int i = 0; i < depth; ++i) xml += "</p>";
    return xml;
  };
  auto atBound = im::readBody(nest(im::kMaxBodyDepth - 1));
  ASSERT_TRUE(atBound) << atBound.error().message();
  EXPECT_EQ(atBound->text, "x");
  auto over = im::readBody(nest(im::kMaxBodyDepth));
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().message().find("nested too deeply"), std::string::npos) << over.error().message();
}

}  // namespace
}  // namespace nimbra::test
