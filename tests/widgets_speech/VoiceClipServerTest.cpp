// The voice recorder's server object, without a window: each request as it
// goes out (page, method, fields in the order the server has always been
// sent them, the session key marked where it is) and the fetch's settings;
// and what each call ends with against the demo server.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/ServerTypes.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"
#include "core/ServerCall.h"
#include "core/VoiceClipServer.h"
#include "core/VoiceClips.h"

namespace nimbra::test {
namespace {

// A URL without a '?' gives an empty map. The map loses the order of the fields and keeps the last
// of a repeated name, so it can show what was sent but not in which order.
std::map<std::string, std::string> queryOf(const std::string& url) {
  std::map<std::string, std::string> params;
  const auto mark = url.find('?');
  if (mark == std::string::npos) return params;
  for (const auto& [name, value] : server::parseQuery(url.substr(mark + 1))) params[name] = value;
  return params;
}

// The query is cut off before the last slash is looked for, so a slash inside a parameter can't be
// taken for the end of the path: "a/client.do?x=1/2" gives "client.do". With no '?' the whole
// string is searched, and with no slash rfind's npos plus one wraps to 0, which keeps the whole
// head.
std::string pathOf(const std::string& url) {
  const auto mark = url.find('?');
  const std::string head = url.substr(0, mark);
  return head.substr(head.rfind('/') + 1);
}

class VoiceClipServerTest : public DemoServerFixture {
 protected:
  // The base fixture goes first, as the login needs what it sets up. A fatal failure in the login
  // becomes a fatal failure of SetUp, and gtest then skips the test's body.
  void SetUp() override {
    DemoServerFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
};

// The two kinds send the same seven fields and differ in the place of the session key: sixth for
// First, just before the file, and second for Repeated, right after the method.
TEST_F(VoiceClipServerTest, UploadsSendTheirFieldsInTheOrderOfTheirKind) {
  struct Case {
    VoiceClipServer::UploadKind kind;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {VoiceClipServer::UploadKind::First,
       {"method", "uploadKey", "uploadFileName", "uploadContentType", "uploadFileDuration", "sessionkey", "uploadFile"}},
      {VoiceClipServer::UploadKind::Repeated,
       {"method", "sessionkey", "uploadKey", "uploadFileName", "uploadContentType", "uploadFileDuration", "uploadFile"}},
  };
  for (const Case& c : cases) {
    const ServerRequest request = VoiceClipServer::uploadRequest("K1", "MP3BYTES", "00:03", c.kind);
    ASSERT_TRUE(request.carriesSessionKey());
    // Building the request sends nothing. The session key is handed over at rendering, so a
    // made-up key is enough to see where it lands.
    const platform::HttpRequest sent = request.render("S&1");
    ASSERT_TRUE(sent.multipart.has_value());
    // The list keeps the order and would show a part sent twice as an eighth name; the map beside
    // it is for looking values up and would hide both.
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
    for (const auto& part : sent.multipart->parts) {
      names.push_back(part.name);
      values[part.name] = part.data;
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(values["method"], "upload");
    // The ampersand must arrive as it is: a multipart body is not URL-encoded, unlike the query of
    // the delete request.
    EXPECT_EQ(values["sessionkey"], "S&1");
    EXPECT_EQ(values["uploadKey"], "K1");
    EXPECT_EQ(values["uploadFileDuration"], "00:03");
    EXPECT_EQ(values["uploadFile"], "MP3BYTES");
    EXPECT_FALSE(sent.persistentConnection);
  }
}

TEST_F(VoiceClipServerTest, DeleteAndFetchNameTheirPageMethodAndKey) {
  // The clip key and session key hold '&' and '#', which would split or end the query if they went
  // in raw. The comparisons below hold when the request escapes them and parsing the query undoes
  // that.
  const platform::HttpRequest removed = VoiceClipServer::deleteRequest("K&2").render("S#1");
  EXPECT_EQ(pathOf(removed.url), "client.do");
  auto params = queryOf(removed.url);
  EXPECT_EQ(params["method"], "delupload");
  EXPECT_EQ(params["uploadID"], "K&2");
  EXPECT_EQ(params["sessionkey"], "S#1");

  struct Case {
    const char* what;
    std::string key;
    VoiceClipServer::ClipSource source;
    std::string page;
    // The parameters that must be there, not the full set: the loop looks up these names and
    // passes over others. The last row leaves out "from" for that reason, and the chat rows say
    // nothing of a session key.
    std::map<std::string, std::string> params;
  };
  const Case cases[] = {
      {"a workflow clip", "K3", VoiceClipServer::ClipSource::Workflow, "client.do",
       {{"method", "getupload"}, {"uploadID", "K3"}, {"sessionkey", "S1"}}},
      {"a chat clip gains its suffix", "K4", VoiceClipServer::ClipSource::Chat, "downloadpic.do",
       {{"url", "K4.mp3"}, {"from", "orlith"}}},
      {"a chat clip's suffix is not doubled", "K5.mp3", VoiceClipServer::ClipSource::Chat, "downloadpic.do",
       {{"url", "K5.mp3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ServerRequest request = VoiceClipServer::fetchRequest(c.key, c.source, std::string("/tmp/x.mp3"), 1234);
    const platform::HttpRequest sent = request.render("S1");
    EXPECT_EQ(pathOf(sent.url), c.page);
    params = queryOf(sent.url);
    // A missing parameter reads as an empty string through operator[], so it fails against the
    // non-empty values expected here instead of being passed over.
    for (const auto& [name, value] : c.params) EXPECT_EQ(params[name], value) << name;
    EXPECT_EQ(sent.cachePolicy, platform::kCacheOff) << "a clip is never taken from the HTTP cache";
    EXPECT_EQ(sent.saveBodyTo, "/tmp/x.mp3");
    EXPECT_EQ(sent.maxResponseBytes, 1234u);
  }
  // Without a path to save to, the field stays empty. The fetches of the next test are made this
  // way and read the clip from the result's bytes.
  const platform::HttpRequest unsaved =
      VoiceClipServer::fetchRequest("K6", VoiceClipServer::ClipSource::Workflow, std::nullopt, 1234).render("S1");
  EXPECT_TRUE(unsaved.saveBodyTo.empty());
}

// Each row of the table pairs a way for the server to end a call with the one line the call must
// come to, and the rows are played one after the other. "ok" is followed by a piece of the result,
// the other prefixes by the error's message.
TEST_F(VoiceClipServerTest, EachCallEndsOnceWithWhatTheServerSaidOrWhyNot) {
  using platform::Result;
  using platform::Value;
  // The starters below hold this object by reference, so it has to stay in scope until the last
  // row has run.
  VoiceClipServer clips;
  // A clip on the server for the fetches to find.
  std::optional<Result<UploadedClip>> kept;
  // The clip fetches that succeed expect "ok MP3BYTES", which are the bytes stored here under KF,
  // so this upload has to be finished before the table runs.
  clips.upload("KF", "MP3BYTES", "00:01", VoiceClipServer::UploadKind::First,
               [&](Result<UploadedClip> r) { kept = std::move(r); });
  ASSERT_TRUE(waitFor([&] { return kept.has_value(); }));
  ASSERT_TRUE(kept->ok());

  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  const std::string unreachable = "network: " + wordsOf("CheckConnection");
  // A starter begins one call and passes its outcome on as text. Here the text is the key in the
  // result, so "ok K1" also proves that the result names the clip that was sent.
  auto upload = [&clips](std::function<void(std::string)> record) {
    clips.upload("K1", "MP3", "00:02", VoiceClipServer::UploadKind::First, [record](Result<UploadedClip> r) {
      record(seen<UploadedClip>(r, [](const UploadedClip& clip) { return clip.uploadKey; }));
    });
  };
  // A removal the server declines is still a successful call: result "0" comes out as "ok kept",
  // not as an error.
  auto remove = [&clips](std::function<void(std::string)> record) {
    clips.deleteUpload("K1", [record](Result<ClipRemoval> r) {
      record(seen<ClipRemoval>(r, [](const ClipRemoval& done) { return done.removed ? "removed" : "kept"; }));
    });
  };
  // One level deeper than the other two: called with a source, it returns the starter. The source
  // is captured by value because this call has returned by the time the starter runs. The limit of
  // 1024 leaves ample room for the eight bytes of the clip.
  auto fetch = [&clips](VoiceClipServer::ClipSource source) {
    return [&clips, source](std::function<void(std::string)> record) {
      clips.fetch("KF", source, std::nullopt, 1024, [record](Result<FetchedClip> r) {
        record(seen<FetchedClip>(r, [](const FetchedClip& clip) { return clip.bytes; }));
      });
    };
  };
  // Wraps a value in a script that builds a JSON reply from it. The script owns a copy, so it can
  // answer more than one request.
  auto answer = [](Value v) { return [v] { return server::Reply::json(v); }; };
  const Value removed{{"result", "1"}};
  // The columns are label, page, method, ending, starter, expected line and, in some rows, a
  // scripted answer in place of the demo server's own. An answer that is well-formed JSON but an
  // array instead of an object must end in the same words as a cut one.
  const std::vector<EndingCase> cases = {
      {"upload", "client.do", "upload", Ending::Success, upload, "ok K1"},
      {"upload", "client.do", "upload", Ending::Refusal, upload, "server error: 没有权限"},
      {"upload", "client.do", "upload", Ending::CutReply, upload, cut},
      {"upload", "client.do", "upload", Ending::SessionRenewed, upload, "ok K1"},
      {"upload", "client.do", "upload", Ending::NoAnswer, upload, unreachable},
      // The answer must name the clip: another key is an upload that did not land.
      {"upload, another key", "client.do", "upload", Ending::Success, upload,
       "server error: " + wordsOf("Failed in upload data"),
       answer(Value{{"upload", Value::array({Value{{"uploadKey", "K2"}}})}})},
      {"upload, no object", "client.do", "upload", Ending::Success, upload, cut, answer(Value::array())},
      {"delete", "client.do", "delupload", Ending::Success, remove, "ok removed", answer(removed)},
      {"delete, result 0", "client.do", "delupload", Ending::Success, remove, "ok kept", answer(Value{{"result", "0"}})},
      {"delete", "client.do", "delupload", Ending::Refusal, remove, "server error: 没有权限"},
      {"delete", "client.do", "delupload", Ending::CutReply, remove, cut},
      {"delete", "client.do", "delupload", Ending::SessionRenewed, remove, "ok removed", answer(removed)},
      {"delete", "client.do", "delupload", Ending::NoAnswer, remove, unreachable},
      {"workflow clip", "client.do", "getupload", Ending::Success, fetch(VoiceClipServer::ClipSource::Workflow),
       "ok MP3BYTES"},
      {"workflow clip", "client.do", "getupload", Ending::Refusal, fetch(VoiceClipServer::ClipSource::Workflow),
       "server error: 没有权限"},
      {"workflow clip", "client.do", "getupload", Ending::CutReply, fetch(VoiceClipServer::ClipSource::Workflow),
       cut},
      {"workflow clip", "client.do", "getupload", Ending::SessionRenewed,
       fetch(VoiceClipServer::ClipSource::Workflow), "ok MP3BYTES"},
      {"workflow clip", "client.do", "getupload", Ending::NoAnswer, fetch(VoiceClipServer::ClipSource::Workflow),
       unreachable},
      {"chat clip", "downloadpic.do", "", Ending::Success, fetch(VoiceClipServer::ClipSource::Chat), "ok MP3BYTES"},
      {"chat clip", "downloadpic.do", "", Ending::Refusal, fetch(VoiceClipServer::ClipSource::Chat),
       "server error: 没有权限"},
      {"chat clip", "downloadpic.do", "", Ending::CutReply, fetch(VoiceClipServer::ClipSource::Chat), cut},
      {"chat clip", "downloadpic.do", "", Ending::NoAnswer, fetch(VoiceClipServer::ClipSource::Chat), unreachable},
  };
  runEndings(server, cases);
}

// The recorder's model: a first upload keeps its clip until an upload of it
// counts, so "Upload again" resends the same key and bytes; a model that
// goes while its upload is out hears nothing of it.
TEST_F(VoiceClipServerTest, TheRecordersModelKeepsAClipUntilAnUploadOfItCounts) {
  using platform::Result;
  // Runs one upload to its end and returns the result. The callback writes to locals of this
  // lambda, so it must not come after the return.
  auto uploadAndWait = [&](const std::function<void(VoiceClips::Done<UploadedClip>)>& start) {
    std::optional<Result<UploadedClip>> ended;
    int calls = 0;
    start([&](Result<UploadedClip> r) {
      ++calls;
      ended = std::move(r);
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    // The wait ends with the first callback; settling afterwards gives a second one the time to
    // arrive and be counted.
    settle();
    EXPECT_EQ(calls, 1) << "an upload ends once";
    // If no callback came, the failed wait above is not fatal, and the caller gets a Cancelled
    // error instead of reading an empty optional.
    return ended.value_or(Result<UploadedClip>(platform::Error(platform::Error::Code::Cancelled, "never ended")));
  };
  VoiceClips clips;
  EXPECT_FALSE(clips.kept());

  server.onMethod("upload", [](const server::Request&) { return server::Reply::error("没有权限", "201"); });
  auto refused = uploadAndWait([&](auto done) { clips.upload("K1", "MP3BYTES", "00:02", std::move(done)); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "没有权限");
  // The refusal has ended the call but not the clip: key and bytes are held as they were passed
  // in.
  ASSERT_TRUE(clips.kept());
  EXPECT_EQ(clips.kept()->key, "K1");
  EXPECT_EQ(clips.kept()->mp3, "MP3BYTES");

  // Without its script the demo server accepts uploads again. The log is emptied too, or the
  // refused upload would be counted with the resend below.
  server.clearScripts();
  server.clearLog();
  // A copy, because kept() becomes empty once the resend succeeds. The duration is not taken from
  // it but passed anew.
  const VoiceClips::Kept again = *clips.kept();
  auto uploaded = uploadAndWait([&](auto done) { clips.uploadAgain(again, "00:03", std::move(done)); });
  ASSERT_TRUE(uploaded.ok()) << uploaded.error().message();
  EXPECT_EQ(uploaded->uploadKey, "K1");
  EXPECT_FALSE(clips.kept()) << "the clip counted: nothing is left to send again";
  ASSERT_EQ(server.requestsTo("client.do", "upload").size(), 1u);

  // Dropped for a new recording: nothing kept.
  (void)uploadAndWait([&](auto done) {
    // The refusal is there to get K2 kept, so that drop() has something to remove; the result
    // itself is of no interest.
    server.onMethod("upload", [](const server::Request&) { return server::Reply::error("没有权限", "201"); });
    clips.upload("K2", "MP3", "00:01", std::move(done));
  });
  ASSERT_TRUE(clips.kept());
  clips.drop();
  EXPECT_FALSE(clips.kept());

  // Gone while its upload is out.
  server.clearScripts();
  server.clearLog();
  // A held request reaches the server and its log but gets no answer until it is released, which
  // gives the model time to go in between.
  server.holdMethod("upload");
  int heard = 0;
  {
    VoiceClips gone;
    gone.upload("K3", "MP3", "00:01", [&](Result<UploadedClip>) { ++heard; });
    // The request must have arrived before the scope closes; otherwise the model could be gone
    // before anything was sent, and the test would prove nothing.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("client.do", "upload").size() == 1; }));
  }
  // The answer is let go after the model's destruction, so it comes back with nobody left to tell.
  server.releaseHeld();
  // A count of zero means something once the call itself is over: first nothing may be pending,
  // then what is still queued gets its turn.
  ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
  settle();
  EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace nimbra::test
