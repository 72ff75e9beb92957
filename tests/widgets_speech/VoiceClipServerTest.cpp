// The voice recorder's server object, without a window: each request as it
// goes out (page, method, fields in the order the server has always been
// sent them, the session key marked where it is) and the fetch's settings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/ServerTypes.h"
#include "tests/support/DemoServerFixture.h"
#include "core/VoiceClipServer.h"

namespace nimbra::test {
namespace {

std::map<std::string, std::string> queryOf(const std::string& url) {
  std::map<std::string, std::string> params;
  const auto mark = url.find('?');
  if (mark == std::string::npos) return params;
  for (const auto& [name, value] : server::parseQuery(url.substr(mark + 1))) params[name] = value;
  return params;
}

std::string pathOf(const std::string& url) {
  const auto mark = url.find('?');
  const std::string head = url.substr(0, mark);
  return head.substr(head.rfind('/') + 1);
}

class VoiceClipServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
};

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
    const platform::HttpRequest sent = request.render("S&1");
    ASSERT_TRUE(sent.multipart.has_value());
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
    for (const auto& part : sent.multipart->parts) {
      names.push_back(part.name);
      values[part.name] = part.data;
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(values["method"], "upload");
    EXPECT_EQ(values["sessionkey"], "S&1");
    EXPECT_EQ(values["uploadKey"], "K1");
    EXPECT_EQ(values["uploadFileDuration"], "00:03");
    EXPECT_EQ(values["uploadFile"], "MP3BYTES");
    EXPECT_FALSE(sent.persistentConnection);
  }
}

TEST_F(VoiceClipServerTest, DeleteAndFetchNameTheirPageMethodAndKey) {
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
    for (const auto& [name, value] : c.params) EXPECT_EQ(params[name], value) << name;
    EXPECT_EQ(sent.cachePolicy, platform::kCacheOff) << "a clip is never taken from the HTTP cache";
    EXPECT_EQ(sent.saveBodyTo, "/tmp/x.mp3");
    EXPECT_EQ(sent.maxResponseBytes, 1234u);
  }
  const platform::HttpRequest unsaved =
      VoiceClipServer::fetchRequest("K6", VoiceClipServer::ClipSource::Workflow, std::nullopt, 1234).render("S1");
  EXPECT_TRUE(unsaved.saveBodyTo.empty());
}

}  // namespace
}  // namespace nimbra::test
