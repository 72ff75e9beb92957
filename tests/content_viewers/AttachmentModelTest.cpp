// The attachment viewer's download without its screen, against the demo
// server: how far it came, what it ended with, and that a download that
// was cancelled or replaced is not heard.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "content/AttachmentModel.h"
#include "platform/base/Files.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using platform::Result;

class AttachmentModelTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    // The body is 2000 bytes of the id's first character, sent as four pieces of 500. Id "1" waits
    // 0.2 s per piece, so it is still under way when it is cancelled or replaced; any other id
    // comes quickly.
    server.on("report.do", [](const RecordedRequest& r) {
      const std::string body(2000, r.paramOr("fileid")[0]);
      server::Reply reply = server::Reply::bytes(body, "application/pdf");
      reply.pieceSize = 500;
      reply.pieceDelay = r.paramOr("fileid") == "1" ? 0.2 : 0.01;
      return reply;
    });
  }
  std::string address(const std::string& id) const { return data().getBaseServerURL() + "report.do?fileid=" + id; }
  std::string file(const std::string& name) const { return platform::fs::join(sandboxRoot(), name); }
  // Declared in the fixture, so each test starts with a model that has downloaded nothing.
  AttachmentModel model;
};

TEST_F(AttachmentModelTest, TheDownloadEndsOnceWithItsFileAndHowFarItCame) {
  // A list rather than a flag: an ending reported twice shows up as a second entry. Errors are
  // noted too, so a failure cannot pass for silence.
  std::vector<std::string> heard;
  model.download(address("2"), file("two.pdf"), [&](Result<ContentServer::Attachment> a) {
    heard.push_back(a ? a->file : failed(a.error()));
  });
  EXPECT_TRUE(model.isDownloading());
  EXPECT_EQ(model.expectedLength(), -1) << "unknown until the transfer says";
  ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
  // Leaves time for a second, unwanted ending before the list is compared.
  settle();
  EXPECT_EQ(heard, std::vector<std::string>{file("two.pdf")});
  EXPECT_EQ(platform::fs::fileSize(file("two.pdf")).value_or(0), 2000);
  EXPECT_EQ(model.bytesRead(), 2000);
  EXPECT_EQ(model.expectedLength(), 2000);
  EXPECT_FALSE(model.isDownloading());
}

TEST_F(AttachmentModelTest, ACancelledOrReplacedDownloadIsNotHeard) {
  std::vector<std::string> heard;
  auto record = [&](Result<ContentServer::Attachment> a) { heard.push_back(a ? a->file : failed(a.error())); };
  model.download(address("1"), file("one.pdf"), record);
  model.cancel();
  // Cancelling takes effect at once, without waiting for the connection to end.
  EXPECT_FALSE(model.isDownloading());
  settle();
  EXPECT_TRUE(heard.empty());

  model.download(address("1"), file("one.pdf"), record);
  // Started while the first is still running. The new download silences the old one, whose
  // callback gets neither a file nor an error.
  model.download(address("2"), file("two.pdf"), record);
  ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
  settle();
  EXPECT_EQ(heard, std::vector<std::string>{file("two.pdf")}) << "only the download asked last";
}

}  // namespace
}  // namespace nimbra::test
