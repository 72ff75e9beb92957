// Downloads written to a file as they arrive (HttpRequest::saveBodyTo): the
// body never stands whole in memory, the file's own limit bounds it, and
// only a whole transfer with a 2xx status puts a file at the path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/net/HttpClient.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/NetTestUtil.h"

using namespace platform;
using nettest::run;
using Piece = nettest::RawServer::Piece;
using nimbra::test::heapInUse;
using nimbra::test::kHeapIsMeasurable;

namespace {

std::string fileBody(size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return body;
}

std::string headerFor(size_t length, int status = 200) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/octet-stream\r\n" +
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Names in `folder` other than `keep`: what a download left behind.
std::vector<std::string> leftovers(const std::string& folder, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& name : fs::list(folder))
    if (name != keep) names.push_back(name);
  return names;
}

}  // namespace

TEST(HttpDownloadToFile, ALargeFileArrivesWholeOnDiskWhileTheBodyBufferStaysSmall) {
  constexpr size_t kSize = 48u << 20;
  const std::string body = fileBody(kSize);
  // A pause half way: on a busy machine the whole body could otherwise land
  // and be renamed before the main loop hears of any progress.
  nettest::RawServer server({Piece{headerFor(kSize)}, Piece{body.substr(0, kSize / 2)}, Piece{body.substr(kSize / 2), 0.5}});
  const std::string folder = fs::join(fs::documentsDir(), "downloads");
  const std::string path = fs::join(folder, "big.bin");

  HttpRequest rq = HttpRequest::get(server.url("big.bin"));
  rq.saveBodyTo = path;
  rq.maxResponseBytes = 64u << 20;  // the file's own limit
  const long long before = heapInUse();
  long long peak = 0;
  bool sawTemporaryFile = false;
  rq.downloadProgress = [&](int64_t received, int64_t) {
    peak = std::max(peak, heapInUse() - before);
    if (received > 0 && received < static_cast<int64_t>(kSize) && !leftovers(folder, "big.bin").empty())
      sawTemporaryFile = true;
  };
  auto r = run(rq, 60);
  peak = std::max(peak, heapInUse() - before);

  ASSERT_TRUE(r.ok()) << r.errorMessage;
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.savedFile, path);
  EXPECT_EQ(r.savedBytes, static_cast<long long>(kSize));
  EXPECT_TRUE(fs::readFile(path) == body) << "the file on disk differs from what was sent";
  EXPECT_TRUE(leftovers(folder, "big.bin").empty());
  EXPECT_TRUE(sawTemporaryFile) << "the bytes were not on disk while they arrived";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Held in memory, the body alone would be 48 MB.
  if (kHeapIsMeasurable) { EXPECT_LT(peak, 8ll << 20) << "peak heap growth " << peak; }
}

TEST(HttpDownloadToFile, NothingLandsUnlessTheTransferCompletedWholeWithSuccess) {
  constexpr size_t kSize = 2u << 20;
  const std::string body = fileBody(kSize);
  const std::string half = body.substr(0, kSize / 2);
  const std::string page = "<html>no such file</html>";
  struct Case {
    const char* what;
    std::vector<Piece> script;
    size_t limit;
    std::optional<Error::Code> reason;  // none: completed
  } cases[] = {
      {"cut in the middle of the body", {Piece{headerFor(kSize)}, Piece{half}}, 64u << 20, Error::Code::BadReply},
      {"over the file's own limit", {Piece{headerFor(kSize)}, Piece{body}}, 1u << 20, Error::Code::BadReply},
      {"an error page", {Piece{headerFor(page.size(), 500)}, Piece{page}}, 64u << 20, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = fs::join(fs::documentsDir(), "cut");
    const std::string path = fs::join(folder, "report.pdf");
    ASSERT_TRUE(fs::writeFileAtomic(path, "the older copy"));
    nettest::RawServer server(c.script);
    HttpRequest rq = HttpRequest::get(server.url());
    rq.saveBodyTo = path;
    rq.maxResponseBytes = c.limit;
    auto r = run(rq, 30);
    EXPECT_TRUE(r.savedFile.empty());
    EXPECT_EQ(fs::readFile(path), "the older copy");
    EXPECT_TRUE(leftovers(folder, "report.pdf").empty()) << "a partial file was left";
    if (!c.reason) {
      // Completed: the status is the caller's to judge, the page is in
      // memory, bounded as one.
      EXPECT_EQ(r.status, 500);
      EXPECT_EQ(r.body, page);
    } else {
      ASSERT_TRUE(r.failure());
      EXPECT_EQ(r.failure()->code(), *c.reason) << r.failure()->describe();
      EXPECT_TRUE(r.body.empty());
    }
    if (std::string(c.what) == "over the file's own limit") {
      EXPECT_NE(r.errorMessage.find(std::to_string(1u << 20)), std::string::npos) << r.errorMessage;
    }
  }
}

TEST(HttpDownloadToFile, AFolderThatCannotBeWrittenFailsWithItsReason) {
  const std::string body = fileBody(4096);
  nettest::RawServer server({Piece{headerFor(body.size())}, Piece{body}});
  const std::string blocker = fs::join(fs::documentsDir(), "notafolder");
  ASSERT_TRUE(fs::writeFileAtomic(blocker, "x"));
  HttpRequest rq = HttpRequest::get(server.url());
  rq.saveBodyTo = fs::join(blocker, "file.bin");
  auto r = run(rq);
  ASSERT_TRUE(r.failure());
  EXPECT_EQ(r.failure()->code(), Error::Code::Storage) << r.failure()->describe();
  EXPECT_NE(r.errorMessage.find("file.bin"), std::string::npos) << r.errorMessage;
  EXPECT_TRUE(r.savedFile.empty());
}
