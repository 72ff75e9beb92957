// The demo server's handwriting upload over HTTP: the picture kept in the
// upload store under its key (fetched and deleted there as any upload),
// the answer the palette reads, the session-expired envelope without a
// session, the error envelope for an upload without its picture, and the
// other Init.php pages still answering.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Crypto.h"
#include "platform/net/HttpRequest.h"
#include "server/DemoUploads.h"
#include "tests/server/ServerTestUtil.h"

namespace {

using nimbra::test::TestServer;
using platform::FormBody;
using platform::HttpRequest;
using platform::Value;

Value postUpload(const TestServer& server, const std::string& session, const std::string& key,
                 const std::string& base64) {
  FormBody form;
  form.add("sessionkey", session)
      .add("uploadKey", key)
      .add("uploadFileName", "1772438400000.png")
      .add("uploadContentType", "image/png")
      .add("imageBase64String", base64);
  auto r = nettest::run(HttpRequest::postForm(server.url("Nimbra/App/Init.php?m=handWritten_Upload&type=1"), form));
  EXPECT_TRUE(r.ok()) << r.errorMessage;
  return platform::parseJson(r.text());
}

TEST(DemoHandwriting, APictureIsKeptUnderItsKeyFetchedAndDeleted) {
  TestServer server;
  const std::string session = servertest::login(server);
  const std::string jpeg("\xFF\xD8\xFF\xE0 picture \x00\x01", 16);

  EXPECT_EQ(platform::stringOf(postUpload(server, "gone", "H1", platform::base64Encode(jpeg)), "errorno"), "005");
  EXPECT_FALSE(nimbra::server::storedUpload(server.demo(), "H1"));

  const Value reply = postUpload(server, session, "H1", platform::base64Encode(jpeg));
  EXPECT_EQ(platform::stringOf(reply, "result"), "1");
  EXPECT_EQ(platform::stringOf(reply, "uploadKey"), "H1");
  EXPECT_EQ(platform::stringOf(reply, "fileName"), "1772438400000.png");
  EXPECT_EQ(platform::stringOf(reply, "url"), "client.do?method=getupload&uploadID=H1");
  auto stored = nimbra::server::storedUpload(server.demo(), "H1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->data, jpeg);

  auto fetched = nettest::run(HttpRequest::get(server.url("client.do?method=getupload&uploadID=H1&sessionkey=" + session)));
  EXPECT_EQ(fetched.body, jpeg);
  EXPECT_EQ(platform::stringOf(servertest::getJson(server, "client.do?method=delupload&uploadID=H1&sessionkey=" + session),
                               "result"),
            "1");
  EXPECT_FALSE(nimbra::server::storedUpload(server.demo(), "H1"));

  // No picture, or no key: the error envelope, nothing kept.
  EXPECT_EQ(platform::stringOf(postUpload(server, session, "H2", "not base64!"), "errorno"), "201");
  EXPECT_EQ(platform::stringOf(postUpload(server, session, "", platform::base64Encode(jpeg)), "errorno"), "201");
  EXPECT_FALSE(nimbra::server::storedUpload(server.demo(), "H2"));

  // The Init.php pages installed before it still answer.
  auto sign = servertest::getJson(server, "Nimbra/App/Init.php?m=showSign_Sign&sessionkey=" + session);
  EXPECT_TRUE(sign.contains("signName")) << sign.dump();
}

}  // namespace
