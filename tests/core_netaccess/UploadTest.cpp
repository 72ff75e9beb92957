// The one upload format of the client, as the server sees it, and the
// helper's plain multipart post.
#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "tests/core_netaccess/NetAccessFixture.h"

namespace netaccesstest {
namespace {

// Drives the client's upload path against a scripted local server: a test starts a request, waits
// for its completion and compares what the server recorded with what the caller was handed. The
// fixture answers an upload by echoing fields of the request, so a reply can be matched to its
// request although the key is only known once the call returns. Completions arrive later than the
// call, so results land in optionals or counters that outlive the wait. The last test leaves the
// upload method and posts form fields to another address, where the request's own "kind" selects
// the answer.
class UploadTest : public NetAccessFixture {
 protected:
  void SetUp() override {
    NetAccessFixture::SetUp();
    // The server's answer names the file it stored under the sent key.
    server.onMethod("upload", [](const RecordedRequest& r) {
      // Null when the request has no such part; the length is then reported as 0 rather than read
      // through the pointer.
      const auto* file = r.part("uploadFile");
      return Reply::json(Value{{"upload",
                                {{{"uploadKey", r.paramOr("uploadKey")},
                                  {"fileName", r.paramOr("uploadFileName")},
                                  {"contentLength", file ? file->data.size() : 0}}}}});
    });
  }

  // Keeps the recorded order, so comparing the list catches a moved, doubled or extra part as well
  // as a lost one.
  static std::vector<std::string> partNames(const RecordedRequest& r) {
    std::vector<std::string> names;
    for (const auto& p : r.parts) names.push_back(p.name);
    return names;
  }
};

TEST_F(UploadTest, PictureGoesOutAsOneMultipartPostInTheUploadFormat) {
  // Three by two, not square, so the size check after decoding would also notice swapped sides.
  auto image = platform::Image::withColor(platform::Color(1, 0, 0), {3, 2});
  auto owner = std::make_shared<int>(0);
  std::optional<ServerReply> done;
  const std::string key = net().upLoadPicWithTarget(
      owner, [&](ServerReply&& reply) { done = std::move(reply); }, image);
  // The key comes back from the call itself, before any reply, and is what ties the fields, the
  // file name and the reply together below.
  ASSERT_EQ(key.size(), 36u);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return done.has_value(); }));
  ASSERT_TRUE(done->ok()) << done->result.error().describe();

  // One request in total: the fields and the picture travel together, with no separate call for
  // either.
  ASSERT_EQ(server.requestCount(), 1u);
  const RecordedRequest r = *server.lastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/client.do");  // no query: everything is in the body
  EXPECT_EQ(partNames(r), (std::vector<std::string>{"method", "sessionkey", "uploadKey",
                                                    "uploadFileName", "uploadContentType",
                                                    "uploadFile"}));
  const std::string fileName = key + "_picture.png";
  EXPECT_EQ(r.part("method")->data, "upload");
  EXPECT_EQ(r.part("sessionkey")->data, "KEY1");
  EXPECT_EQ(r.part("uploadKey")->data, key);
  EXPECT_EQ(r.part("uploadFileName")->data, fileName);
  EXPECT_EQ(r.part("uploadContentType")->data, "image/png");
  // A file name on one of these would make it a file part; only "uploadFile" may be one.
  for (const char* field : {"method", "sessionkey", "uploadKey", "uploadFileName", "uploadContentType"})
    EXPECT_FALSE(r.part(field)->fileName) << field;

  const auto* file = r.part("uploadFile");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->fileName, fileName);
  EXPECT_EQ(file->contentType, "image/png");
  // Decoding the received bytes shows that the binary body came through the multipart framing
  // whole, without fixing the encoder's exact output.
  auto decoded = platform::Image::fromData(file->data);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelWidth(), 3);
  EXPECT_EQ(decoded->pixelHeight(), 2);
  EXPECT_EQ(r.header("Connection").value_or(""), "close");

  // The caller gets the reply parsed once and finds its file by key.
  const Value& reply = *done->result;
  // The fixture wraps its answer in a list of one, hence the index 0.
  EXPECT_EQ(reply["upload"][0]["uploadKey"], key);
  EXPECT_EQ(reply["upload"][0]["contentLength"], file->data.size());
}

// An upload the server answers with an error status did not store the
// picture: the caller hears of a failure, not of a finished upload.
TEST_F(UploadTest, AnErrorStatusFailsTheUpload) {
  // Statuses of the 4xx and the 5xx range must both end as ServerError, with the exact status
  // still readable in the response.
  for (int status : {500, 413, 404}) {
    SCOPED_TRACE(status);
    server.onMethod("upload", [status](const RecordedRequest&) {
      return Reply::text("<html>server error</html>", "text/html", status);
    });
    auto owner = std::make_shared<int>(0);
    std::optional<ServerReply> done;
    net().upLoadPicWithTarget(
        owner, [&](ServerReply&& reply) { done = std::move(reply); },
        platform::Image::withColor(platform::Color(0, 1, 0)));
    ASSERT_TRUE(nimbra::test::waitFor([&] { return done.has_value(); }));
    EXPECT_FALSE(done->ok());
    EXPECT_TRUE(done->result.error().is(platform::Error::Code::ServerError)) << done->result.error().describe();
    EXPECT_EQ(done->response.status, status);
  }
}

TEST_F(UploadTest, VoiceClipsAddTheirDurationBeforeTheFile) {
  // The request is built and started directly on the HTTP client, so no owner or ServerReply is
  // involved; the raw response only tells that the server has recorded the request.
  HttpRequest request = NetAccess::uploadRequest("K-1", "K-1.mp3", "audio/mpeg", "ID3clip", 3.5);
  std::optional<HttpResponse> done;
  platform::HttpClient::shared().start(request,
                                       [&](const HttpRequest&, const HttpResponse& r) { done = r; });
  ASSERT_TRUE(nimbra::test::waitFor([&] { return done.has_value(); }));
  const RecordedRequest r = *server.lastRequest();
  EXPECT_EQ(partNames(r), (std::vector<std::string>{"method", "sessionkey", "uploadKey",
                                                    "uploadFileName", "uploadContentType",
                                                    "uploadFileDuration", "uploadFile"}));
  // 3.5 goes out with six decimals, the form std::to_string gives a double; another way of
  // formatting the number would change the sent text.
  EXPECT_EQ(r.part("uploadFileDuration")->data, "3.500000");
  EXPECT_EQ(r.part("uploadFile")->data, "ID3clip");
  EXPECT_EQ(r.part("uploadFile")->fileName, "K-1.mp3");
  EXPECT_EQ(r.part("uploadFile")->contentType, "audio/mpeg");
}

TEST_F(UploadTest, NobodyIsCalledWhenTheUploaderHasGone) {
  // Holds the reply back so that the owner is gone before it arrives; without the delay the
  // completion could win the race.
  server.setDelay(0.2);
  auto owner = std::make_shared<int>(0);
  int calls = 0;
  net().upLoadPicWithTarget(
      owner, [&](ServerReply&&) { ++calls; }, platform::Image::withColor(platform::Color(0, 0, 1)));
  owner.reset();
  // The request still reaches the server: losing the owner silences the completion, not the
  // sending.
  ASSERT_TRUE(server.waitForRequests(1));
  // Leaves time for a late completion to show itself. Checking at once would pass merely because
  // the delayed reply was still on its way.
  settle();
  EXPECT_EQ(calls, 0);
}

TEST_F(UploadTest, APictureThatCannotBeEncodedFailsWithoutSending) {
  auto owner = std::make_shared<int>(0);
  std::optional<ServerReply> done;
  EXPECT_EQ(net().upLoadPicWithTarget(owner, [&](ServerReply&& reply) { done = std::move(reply); }, nullptr), "");
  EXPECT_FALSE(done) << "never from inside the call";
  // The refusal comes through the same completion as a server's failure, so a caller handles both
  // in one place.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return done.has_value(); }));
  EXPECT_TRUE(done->result.error().is(platform::Error::Code::RefusedInput));
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(UploadTest, PlainPostHandsBackTheParsedReplyOrAFailure) {
  server.on("record.do", [](const RecordedRequest& r) {
    if (r.paramOr("kind") == "broken") {
      Reply reply = Reply::json(Value::object());
      // The connection closes in place of a usable answer, so the client has no reply to parse,
      // whatever its body was meant to be.
      reply.failure = Reply::Failure::CloseConnection;
      return reply;
    }
    if (r.paramOr("kind") == "html") return Reply::text("<html>", "text/html", 500);
    return Reply::json(Value{{"id", r.paramOr("id")}});
  });
  struct Case {
    std::string kind;
    std::optional<Value> success;  // nullopt: the failure block runs
  };
  const Case cases[] = {
      {"json", Value{{"id", "42"}}},
      {"html", Value(nullptr)},  // not JSON, whatever the status
      {"broken", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::optional<Value> got;
    bool failed = false;
    NetAccess::postWithbaseUrl(server.url("record.do"), {{"kind", c.kind}, {"id", "42"}},
                               [&](const Value& v) { got = v; }, [&] { failed = true; });
    // Waits for either block, since which of the two runs is what the case decides.
    ASSERT_TRUE(nimbra::test::waitFor([&] { return got.has_value() || failed; }));
    // An optional holding a null Value differs from an empty optional, so "html" (success block,
    // null) and "broken" (failure block) cannot be confused.
    EXPECT_EQ(got, c.success);
    EXPECT_EQ(failed, !c.success.has_value());
    const RecordedRequest r = *server.lastRequest();
    EXPECT_EQ(r.part("kind")->data, c.kind);  // multipart fields
  }
}

}  // namespace
}  // namespace netaccesstest
