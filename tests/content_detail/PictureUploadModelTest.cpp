// The decisions of the picture upload every page shares, as plain tables:
// where the panel stands, the name a picture is sent under, and what an
// upload reply says (only the entry of the key sent is a success).
#include <gtest/gtest.h>

#include <string>

#include "content/page/PictureUpload.h"
#include "core/ServerCall.h"
#include "platform/base/Value.h"
#include "widgets/PhotoUpload.h"

namespace {

using nimbra::ServerReply;
using platform::Value;
namespace page = nimbra::page;

TEST(PictureUploadModel, ThePanelStandsAboveThePagePositionWithinTheScreen) {
  const struct {
    const char* top;
    double screenHeight;
    double y;
  } cases[] = {
      {"10", 568, 50},     // under the title bar: no higher than 50
      {"70", 568, 50},     // exactly 50
      {"300", 568, 280},   // 20 above the position
      {"448", 568, 428},   // the lowest: H - 140
      {"9999", 568, 428},  // beyond the screen
      {"9999", 480, 340},  // another screen
      {"", 568, 50},       // no position
      {"abc", 568, 50},    // no number
      {"-40", 568, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.top) + " on " + std::to_string(c.screenHeight));
    EXPECT_EQ(page::uploadPanelY(c.top, c.screenHeight), c.y);
  }
}

TEST(PictureUploadModel, APictureIsSentUnderItsFileNameElseUnderTheTime) {
  EXPECT_EQ(page::uploadFileName("/photos/DCIM/IMG_0001.JPG", 1.5e9), "IMG_0001.JPG");
  EXPECT_EQ(page::uploadFileName("IMG_0002.png", 1.5e9), "IMG_0002.png");
  // A camera shot has no file: milliseconds since 1970 at the moment.
  EXPECT_EQ(page::uploadFileName("", 1700000000.123), "1700000000123.jpg");
}

// A picture larger than the screen's height in either direction has its
// longer side brought down to that height; a smaller one is sent as it is.
TEST(PictureUploadModel, OnlyAPictureLargerThanTheScreenIsScaled) {
  const struct {
    int width, height;
    double factor;
  } cases[] = {
      {3000, 2000, 568.0 / 3000}, {2000, 3000, 568.0 / 3000}, {500, 400, 1},
      {568, 568, 1},              {569, 10, 568.0 / 569},     {10, 600, 568.0 / 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_DOUBLE_EQ(nimbra::photo_upload::scaleFactor(c.width, c.height, 568), c.factor);
  }
}

ServerReply okReply(const char* json) {
  ServerReply r;
  r.result = Value::parse(json);
  return r;
}

ServerReply failedReply(const char* errorNo, const char* words) {
  ServerReply r;
  r.result = platform::Error(platform::Error::Code::ServerError, words);
  r.errorNo = errorNo;
  r.serverMessage = words;
  return r;
}

TEST(PictureUploadModel, OnlyTheEntryOfTheKeySentIsASuccess) {
  const char* twoEntries =
      R"({"upload":[{"uploadKey":"other","fileName":"o.jpg"},{"uploadKey":"K1","fileName":"a.jpg"}]})";
  auto read = page::readUploadReply(okReply(twoEntries), "K1");
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value(), (page::UploadedPicture{"a.jpg", "K1"}));

  const struct {
    const char* name;
    ServerReply reply;
    const char* key;
  } failures[] = {
      {"other keys only", okReply(R"({"upload":[{"uploadKey":"other","fileName":"o.jpg"}]})"), "K1"},
      {"no list", okReply(R"({})"), "K1"},
      {"a list of texts", okReply(R"({"upload":["K1"]})"), "K1"},
      {"not an object", okReply(R"([{"uploadKey":"K1"}])"), "K1"},
      {"no key sent", okReply(R"({"upload":[{"uploadKey":"","fileName":"o.jpg"}]})"), ""},
      {"error 001", failedReply("001", "disk full"), "K1"},
      {"an unrecovered 005", failedReply("005", "session expired"), "K1"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    auto failed = page::readUploadReply(c.reply, c.key);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().message().empty()) << "a failure says why";
  }
}

}  // namespace
