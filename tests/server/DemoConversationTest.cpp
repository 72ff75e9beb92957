// The demo server's conversations of module items, as the conversation page
// reads them: messages delivered once per session, the demo person's answer
// to a text, picture and voice messages by upload key, and the person of an
// item with its picture fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/HttpClient.h"
#include "server/DemoConversation.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

using namespace platform;
using nimbra::test::TestServer;
using nettest::run;

namespace {

// Runs the conversation requests over HTTP against a server of its own for each test, so what is
// waiting or already delivered starts afresh. Some tests also look into the server through
// server.demo(), to compare replies with its data or to see what it recorded.
class DemoConversation : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so no test runs with an empty
  // key.
  void SetUp() override {
    key = login();
    ASSERT_FALSE(key.empty());
  }
  // Each call opens a further session for the same person. The tests use a second call to get a
  // session to which nothing has been delivered yet.
  std::string login() {
    return stringOf(get("client.do?method=login&loginid=demo&password=demo&udid=U&token=&language=zh"
                        "&country=CN&isneedmoulds=1&clienttype=iPhone&clientver=1.0&clientos=iOS"
                        "&clientosver=8.0&authcode=&dynapass=&tokenpass="),
                    "sessionkey");
  }
  Value get(const std::string& pathAndQuery) {
    auto r = run(HttpRequest::get(server.url(pathAndQuery)));
    EXPECT_TRUE(r.ok()) << pathAndQuery << ": " << r.errorMessage;
    return parseJson(r.text());
  }
  // Reading changes the server's state: what this returns counts as delivered to that session and
  // will not come again. Keep the reply when more than one check needs it.
  Value msglist(const std::string& detail, const std::string& session) {
    return get("client.do?method=getjson&sessionkey=" + session + "&module=12&scope=9&detailid=" + detail +
               "&func=msglist");
  }
  std::vector<std::string> texts(const Value& reply) {
    std::vector<std::string> out;
    for (const Value& m : reply["msgs"]) out.push_back(stringOf(m, "msg"));
    return out;
  }
  // Posts in the fixture's own session; the given fields follow the fixed ones. A refused message
  // is still a successful HTTP request, so the request is expected to be fine either way and the
  // caller reads "result".
  Value send(const std::string& detail, std::vector<std::pair<std::string, std::string>> fields) {
    FormBody form;
    form.add("method", "postjson").add("sessionkey", key).add("module", "12").add("scope", "9");
    form.add("func", "sendmsg").add("detailid", detail);
    for (auto& [name, value] : fields) form.add(name, value);
    auto r = run(HttpRequest::postForm(server.url("client.do"), form));
    EXPECT_TRUE(r.ok());
    return parseJson(r.text());
  }

  TestServer server;
  std::string key;
};

TEST_F(DemoConversation, WaitingMessagesComeOncePerSessionAndItem) {
  const Value first = msglist("2", key);
  ASSERT_EQ(first["msgs"].size(), 2u);
  // Refers into the reply above, which is kept for the whole test. It is needed again further
  // down, to compare the ids across sessions.
  const Value& m = first["msgs"][0];
  EXPECT_EQ(stringOf(m, "isfromme"), "0");
  EXPECT_EQ(stringOf(m, "msgType"), "text");
  EXPECT_EQ(stringOf(m, "senderimage"), "/avatars/2.png");
  EXPECT_FALSE(stringOf(m, "receiveTime").empty());
  // The two ids must differ, so that a client can tell the messages apart.
  EXPECT_NE(stringOf(first["msgs"][0], "id"), stringOf(first["msgs"][1], "id"));

  // Delivered: the next request of the session brings nothing new.
  EXPECT_TRUE(msglist("2", key)["msgs"].empty());
  // Another session gets the same messages, with the same ids.
  const Value other = msglist("2", login());
  ASSERT_EQ(other["msgs"].size(), 2u);
  EXPECT_EQ(stringOf(other["msgs"][0], "id"), stringOf(m, "id"));
  // An item has its own messages (item 3 a picture, then a text); one
  // without any has none.
  const Value third = msglist("3", key);
  ASSERT_EQ(third["msgs"].size(), 2u);
  EXPECT_EQ(stringOf(third["msgs"][0], "msgType"), "image");
  EXPECT_EQ(stringOf(third["msgs"][0], "msg"), "/photos/receipt.png");
  EXPECT_TRUE(msglist("12", key)["msgs"].empty());
  // Without a session: the expired-session envelope.
  EXPECT_EQ(stringOf(msglist("2", "nokey"), "errorno"), "005");
}

TEST_F(DemoConversation, TheDemoPersonAnswersATextOfItsSessionOnly) {
  (void)msglist("12", key);
  const Value reply = send("12", {{"msg", "明天见"}, {"tag", "-1"}});
  // "1" means accepted and "0" refused; the refusals are tested below.
  EXPECT_EQ(stringOf(reply, "result"), "1");

  // The answer is the sent text with 收到： in front. It waits like any other message and is fetched
  // by the next request of the session that sent.
  EXPECT_EQ(texts(msglist("12", key)), std::vector<std::string>{"收到：明天见"});
  EXPECT_TRUE(msglist("12", login())["msgs"].empty());

  const auto sent = nimbra::server::sentMessages(server.demo(), "12");
  // Only what the person sent is recorded here. The answer is not, so one text makes one entry
  // although two messages passed.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].loginId, "demo");
  EXPECT_EQ(sent[0].msgType, "text");
  EXPECT_EQ(sent[0].msg, "明天见");
}

TEST_F(DemoConversation, SendsThatNameNothingAreRefused) {
  // Each case leaves out or misnames the one thing its kind of message depends on: the text
  // itself, a key that was uploaded, or any key at all.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> fields;
  } cases[] = {
      {"an empty text", {{"msg", ""}}},
      {"a picture of an unknown upload", {{"msgType", "image"}, {"uploadID", "NOSUCHKEY"}}},
      {"a clip without a key", {{"msgType", "voice"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Value reply = send("12", c.fields);
    EXPECT_EQ(stringOf(reply, "result"), "0");
    EXPECT_FALSE(stringOf(reply, "error").empty());
  }
  // A refusal leaves no trace: after three tries nothing is recorded for the item.
  EXPECT_TRUE(nimbra::server::sentMessages(server.demo(), "12").empty());
}

TEST_F(DemoConversation, APictureMessageNamesAnUploadThatDownloadpicServes) {
  // Starts with the PNG signature, which holds a byte above 127 and both kinds of line ending. An
  // upload or download that treated the body as text would change it and fail the comparison
  // below.
  const std::string png = "\x89PNG\r\n\x1a\n-not-really-a-picture";
  MultipartBody upload;
  // The key ties the steps together: "PHOTO1" is given here, named as "uploadID" by the message
  // and passed as "url" to downloadpic. The upload has to come first, since a message naming an
  // unknown key is refused.
  upload.addField("method", "upload").addField("sessionkey", key).addField("uploadKey", "PHOTO1");
  upload.addField("uploadFileName", "photo.png").addField("uploadContentType", "image/png");
  upload.addFile("uploadFile", png, "photo.png", "image/png");
  ASSERT_TRUE(run(HttpRequest::postMultipart(server.url("client.do"), upload)).ok());

  EXPECT_EQ(stringOf(send("12", {{"msgType", "image"}, {"uploadID", "PHOTO1"}}), "result"), "1");
  const auto sent = nimbra::server::sentMessages(server.demo(), "12");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].msgType, "image");
  // Pictures are not answered.
  EXPECT_TRUE(msglist("12", key)["msgs"].empty());

  auto picture = run(HttpRequest::get(server.url("downloadpic.do?url=PHOTO1&from=orlith&thumbnail=0")));
  EXPECT_EQ(picture.status, 200);
  // The bytes must come back exactly as they were sent, and the type below is the one named at the
  // upload.
  EXPECT_EQ(picture.body, png);
  EXPECT_EQ(picture.header("Content-Type").value_or(""), "image/png");
  // The demo pictures are still served by path.
  EXPECT_EQ(run(HttpRequest::get(server.url("downloadpic.do?url=/avatars/2.png"))).status, 200);
}

TEST_F(DemoConversation, GetuserWithAUserIdAnswersThatPersonsPictureFields) {
  // One person with a messenger picture and one without. For the second the field is there but
  // empty.
  struct Case {
    const char* userid;
    const char* name;
    const char* msgerurl;
  } cases[] = {{"2", "李四", "/avatars/2.png"}, {"12", "卫四", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userid);
    const Value person = get("client.do?method=getuser&sessionkey=" + key + "&userid=" + c.userid);
    EXPECT_EQ(stringOf(person, "id"), c.userid);
    EXPECT_EQ(stringOf(person, "name"), c.name);
    EXPECT_EQ(stringOf(person, "image"), "");
    EXPECT_EQ(stringOf(person, "msgerurl"), c.msgerurl);
    // Only the presence of this field is checked, not its value.
    ASSERT_TRUE(person.contains("headerpic"));
  }
  // The unknown person is reported inside the JSON. The request itself still has to succeed, since
  // the helper checks that as well.
  EXPECT_EQ(stringOf(get("client.do?method=getuser&sessionkey=" + key + "&userid=999"), "errorno"), "404");
  // Without a user id: the session's own user, as before.
  EXPECT_EQ(stringOf(get("client.do?method=getuser&sessionkey=" + key), "id"), "1");
}

TEST_F(DemoConversation, GetuserAnswersEveryPersonOfTheDirectoryWithTheWholeCard) {
  // The expected values are read from the same server's directory, so the test follows the demo
  // data when people are added or changed.
  const Value& people = server.demo().data("directory")["HrmResource"];
  // Without a lower bound an empty directory would let the loop pass without checking anyone.
  ASSERT_GE(people.size(), 40u);
  for (const Value& row : people) {
    // The directory holds the id as a number, while the query and the reply carry it as text.
    const std::string id = std::to_string(row["ID"].get<long long>());
    SCOPED_TRACE(id);
    const Value person = get("client.do?method=getuser&sessionkey=" + key + "&userid=" + id);
    EXPECT_EQ(stringOf(person, "id"), id);
    // The card names some fields differently from the directory: "Name" becomes "lastname", "tel"
    // becomes "telephone" and "managerName" becomes "manager".
    EXPECT_EQ(stringOf(person, "lastname"), stringOf(row, "Name"));
    EXPECT_EQ(stringOf(person, "mobile"), stringOf(row, "mobile"));
    EXPECT_EQ(stringOf(person, "telephone"), stringOf(row, "tel"));
    EXPECT_EQ(stringOf(person, "manager"), stringOf(row, "managerName"));
    // These need only be present. Some may be empty, as "image" is for the people tested above.
    for (const char* field : {"name", "jobtitle", "subcom", "dept", "status", "location", "email", "image",
                              "msgerurl", "headerpic"})
      EXPECT_TRUE(person.contains(field)) << field;
  }
}

TEST_F(DemoConversation, TheConversationModulesListNamesTheItemsWithWaitingMessages) {
  // Sends the fixture's session; the extra text is appended as it is, so it has to begin with "&".
  auto list = [&](const std::string& module, const std::string& extra = "") {
    return get("client.do?method=getlist&sessionkey=" + key + "&module=" + module + "&scope=9&pageindex=1" + extra);
  };
  const Value rows = list("12");
  // Items 2 and 3 are the ones with messages waiting at the start. Nothing has been fetched with
  // msglist in this test, so both are still undelivered when the list is asked for.
  ASSERT_EQ(rows["list"].size(), 2u) << rows.dump();
  EXPECT_EQ(stringOf(rows["list"][0], "id"), "2");
  EXPECT_EQ(stringOf(rows["list"][0], "subject"), "李四");
  EXPECT_EQ(stringOf(rows["list"][0], "description"), "会议材料我已经放在共享目录里了。");
  EXPECT_EQ(stringOf(rows["list"][1], "id"), "3");
  // The count comes as text and agrees with the two rows, so there is no further page.
  EXPECT_EQ(stringOf(rows, "count"), "2");
  EXPECT_EQ(stringOf(rows, "ishavenext"), "0");
  // One row by its item; another module's list is still the news.
  const Value one = list("12", "&detailid=3");
  ASSERT_EQ(one["list"].size(), 1u);
  EXPECT_EQ(stringOf(one["list"][0], "id"), "3");
  const Value other = list("13");
  ASSERT_FALSE(other["list"].empty());
  // Only a difference from the first conversation row is asked for, so the news of the demo can
  // change without breaking this.
  EXPECT_NE(stringOf(other["list"][0], "id"), "2");
  // Without a session: the expired-session answer.
  EXPECT_EQ(stringOf(get("client.do?method=getlist&sessionkey=nope&module=12&scope=9"), "errorno"), "005");
}

}  // namespace
