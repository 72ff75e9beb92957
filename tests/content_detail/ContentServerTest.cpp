// The module content's server object against the demo server, without a
// window: each call's request as it goes out, and what the caller sees on
// each ending (the answer, the server's refusal, a cut reply, an expired
// session renewed, no answer).
#include <gtest/gtest.h>

#include "content/ContentServer.h"
#include "content/page/PageLoad.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using platform::Result;
using platform::Value;


// Going by the fields expected below, the second member goes out as module, the third as scope and
// the fifth as detailid: kItem gives module=3, scope=4, detailid=8023, and kChat gives 12, 9 and
// 2. The order of the members therefore matters here.
const ModuleAddress kList{"1", "3", "4", "1", {}, {}};
const ModuleAddress kItem{"1", "3", "4", "2", "8023", {}};
const ModuleAddress kChat{"7", "12", "9", {}, "2", {}};

// Logs in before each test, so the calls have a session key to send. GoogleTest builds a new
// fixture object for each test, so no test sees the content object of another, though the cases
// within one test share it.
class ContentServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A fatal assertion inside a helper returns only from that helper. The wrapper passes the
    // failure on, so SetUp stops too and GoogleTest skips the test body instead of running it
    // without a login.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
  std::string sandboxFile(const std::string& name) const { return platform::fs::join(sandboxRoot(), name); }
  ContentServer content;
};

// Gathers the query and the form fields of a request into one map, so a case can name a field
// without saying which of the two carries it. A name sent twice keeps its last value, and a form
// field replaces a query field of the same name.
std::map<std::string, std::string> fieldsOf(const platform::HttpRequest& sent) {
  std::map<std::string, std::string> out;
  const auto at = sent.url.find('?');
  // Without this check an address with no question mark would be parsed whole: npos + 1 wraps to
  // 0, and substr(0) is the entire address.
  if (at != std::string::npos)
    for (const auto& [name, value] : server::parseQuery(sent.url.substr(at + 1))) out[name] = value;
  if (sent.form)
    for (const auto& [name, value] : sent.form->fields) out[name] = value;
  return out;
}

// Builds the requests and renders them without sending, then compares their fields. The values
// hold ampersands and Chinese text on purpose, since a value put unescaped into a query would be
// split at the ampersand.
TEST_F(ContentServerTest, RequestsNameTheirMethodTheirFieldsAndMarkTheSessionKey) {
  // Unescaped in a query, this keyword would end at its ampersand and be read back as 通知 alone.
  ContentServer::ListQuery query{kList, "0", "2", "通知&公告", false};
  ContentServer::MessageTo to{kChat, "-3"};
  struct Case {
    const char* what;
    ServerRequest request;
    std::map<std::string, std::string> fields;
  };
  // Each case lists only the fields it cares about; further fields in the request are not
  // reported. The two sends show how the kind decides where the same argument goes: a text travels
  // as msg, a photo's key as uploadID beside msgType=image.
  const Case cases[] = {
      {"a list page", ContentServer::listRequest(query),
       {{"method", "getdocpages"}, {"module", "3"}, {"scope", "4"}, {"pageindex", "2"}, {"keyword", "通知&公告"}}},
      {"a row's page", ContentServer::pageRequest(kItem),
       {{"method", "getpage"}, {"module", "3"}, {"scope", "4"}, {"detailid", "8023"}}},
      {"the person", ContentServer::personRequest("12&3"), {{"method", "getuser"}, {"userid", "12&3"}}},
      {"the messages", ContentServer::messagesRequest(kChat),
       {{"method", "getjson"}, {"module", "12"}, {"scope", "9"}, {"detailid", "2"}, {"func", "msglist"}}},
      {"a text", ContentServer::sendMessageRequest(to, ContentServer::MessageKind::Text, "好的 & 谢谢"),
       {{"method", "postjson"}, {"func", "sendmsg"}, {"module", "12"}, {"scope", "9"}, {"detailid", "2"},
        {"msg", "好的 & 谢谢"}, {"tag", "-3"}}},
      {"a photo", ContentServer::sendMessageRequest(to, ContentServer::MessageKind::Picture, "K9"),
       {{"method", "postjson"}, {"msgType", "image"}, {"uploadID", "K9"}, {"tag", "-3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.request.carriesSessionKey());
    // The request is const and gets its key only here, so rendering does not tie it to one key.
    // The ampersand proves the escaping: left raw, the key would read back as K, and escaped twice
    // as K%261.
    const platform::HttpRequest sent = c.request.render("K&1");
    // Not const, because operator[] inserts a missing name with an empty value. A field that was
    // never sent then fails its comparison, as every expected value is non-empty.
    auto fields = fieldsOf(sent);
    EXPECT_EQ(fields["sessionkey"], "K&1") << "the key of the moment, escaped once";
    for (const auto& [name, value] : c.fields) EXPECT_EQ(fields[name], value) << name;
  }
  // A list first page of a preloaded module may come from the download
  // cache; any other load asks the server.
  query.fromCache = true;
  EXPECT_EQ(ContentServer::listRequest(query).http.cachePolicy,
            platform::kCacheUseFresh | platform::kCacheFallbackOnFailure);
  // The same query with just this flag changed, so the difference in cache policy can come from
  // nothing else.
  query.fromCache = false;
  EXPECT_EQ(ContentServer::listRequest(query).http.cachePolicy, platform::kCacheNeverRead);
  EXPECT_EQ(ContentServer::itemPageRequest(data().getPageURL("1", "3", "4", "8023", "2")).http.cachePolicy,
            platform::kCacheNeverRead);
  // An attachment's address is read once, its key marked, and the file
  // goes where it was asked to go.
  const std::string key = data().login().resultServerSessionKey();
  // The address holds the real key of the login, not an invented one, so that it can be recognised
  // in the text and marked.
  const ServerRequest file = ContentServer::attachmentRequest(server.url("report.do?fileid=1&sessionkey=" + key), "/x/a.pdf");
  EXPECT_TRUE(file.carriesSessionKey());
  EXPECT_EQ(file.http.saveBodyTo, "/x/a.pdf");
  // An upload: the clip's length first, then the file under its key.
  ContentServer::UploadFile clip{"U1", "voice.mp3", "audio/mp3", "ID3", 2.5};
  const ServerRequest upload = ContentServer::uploadRequest(clip);
  EXPECT_TRUE(upload.carriesSessionKey());
  EXPECT_FALSE(upload.http.persistentConnection);
}

// Each lambda below starts one call and turns its result into a line of text, and the table pairs
// a call and an ending with the line expected. The lambdas passed to seen describe a success only;
// the "ok" in front, and the wording of failures, come from seen itself.
TEST_F(ContentServerTest, EachCallEndsOnceWithWhatTheServerSaidOrWhyNot) {
  // The client's own failures are compared through wordsOf, while a refusal must show the server's
  // text unchanged.
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  const std::string unreachable = "network: " + wordsOf("CheckConnection");
  const std::string refused = "server error: 没有权限";

  auto list = [this](std::function<void(std::string)> record) {
    (void)content.loadListPage(ContentServer::ListQuery{kList, "0", "1", "", false},
                               [record](Result<ContentServer::ListAnswer> r) {
                                 record(seen<ContentServer::ListAnswer>(r, [](const ContentServer::ListAnswer& a) {
                                   // The type is checked before the size, so an answer without an
                                   // array reads as "no list" and not as a number of rows. The
                                   // notice is printed as well, because an answer can bring rows
                                   // and a message together.
                                   return std::string(a.list.is_array() ? std::to_string(a.list.size()) + " rows"
                                                                        : "no list") +
                                          ", notice '" + a.notice + "'";
                                 }));
                               });
  };
  auto rowPage = [this](std::function<void(std::string)> record) {
    (void)content.fetchRowPage(kItem, [record](Result<std::string> r) {
      record(seen<std::string>(r, [](const std::string& html) { return html.empty() ? "empty" : "a page"; }));
    });
  };
  // Uses the same server method as the row page but treats a refusal differently: here it arrives
  // inside a successful Page, giving "ok refused '没有权限'", where the row page fails with "server
  // error: 没有权限".
  auto itemPage = [this](std::function<void(std::string)> record) {
    (void)content.loadItemPage(data().getPageURL("1", "3", "4", "8023", "2"), [record](Result<ContentServer::Page> r) {
      record(seen<ContentServer::Page>(r, [](const ContentServer::Page& p) {
        return p.refusal ? "refused '" + *p.refusal + "'" : std::string(p.html.empty() ? "empty" : "a page");
      }));
    });
  };
  auto person = [this](std::function<void(std::string)> record) {
    (void)content.loadPerson("2", [record](Result<ContentServer::Person> r) {
      record(seen<ContentServer::Person>(r, [](const ContentServer::Person& p) {
        // An answer that names nobody is still a success: an empty object, an array and an HTML
        // page all end as "ok nobody". A cut reply or a refusal stays a failure.
        return p.named ? p.id + (p.picture.empty() ? ", no picture" : ", a picture") : "nobody";
      }));
    });
  };
  auto messages = [this](std::function<void(std::string)> record) {
    (void)content.loadMessages(kChat, [record](Result<std::vector<nimbra::MessageChatRow>> r) {
      record(seen<std::vector<nimbra::MessageChatRow>>(r, [](const std::vector<nimbra::MessageChatRow>& msgs) {
        std::string out = std::to_string(msgs.size()) + " messages";
        // Prints the ids after the count, so a wrong message or a changed order shows up as well
        // as a wrong number: "2 messages 1000 1001".
        for (const auto& m : msgs) out += " " + nimbra::MessageChatRow::text(m.id);
        return out;
      }));
    });
  };
  auto sendText = [this](std::function<void(std::string)> record) {
    (void)content.sendMessage(ContentServer::MessageTo{kChat, "-1"}, ContentServer::MessageKind::Text, "好",
                              [record](Result<void> r) { record(seen(r)); });
  };
  auto upload = [this](std::function<void(std::string)> record) {
    (void)content.upload(ContentServer::UploadFile{"UP-1", "photo.jpg", "image/jpeg", "\xFF\xD8\xFF jpeg", std::nullopt},
                         [record](Result<ContentServer::UploadedFile> r) {
                           record(seen<ContentServer::UploadedFile>(
                               r, [](const ContentServer::UploadedFile& f) { return f.key + " " + f.fileName; }));
                         });
  };
  // The address as a page names it: with the key of the moment.
  auto attachment = [this](std::function<void(std::string)> record) {
    // Read when the call starts, not when the lambda is made, because an earlier case in the table
    // may have renewed the session and replaced the key.
    const std::string key = data().login().resultServerSessionKey();
    // The attachment cases share this path, so the file of an earlier case is removed before the
    // download; otherwise its bytes could be taken for the new result.
    const std::string path = sandboxFile("report.pdf");
    (void)platform::fs::remove(path);
    (void)content.downloadAttachment(data().getBaseServerURL() + "report.do?fileid=1&sessionkey=" + key, path, 1 << 20, nullptr,
                                     [record](Result<ContentServer::Attachment> r) {
                                       record(seen<ContentServer::Attachment>(r, [](const ContentServer::Attachment& a) {
                                         // The size is read from the disk, not from the answer. If
                                         // it cannot be read, value_or(0) gives "0 bytes", which
                                         // matches no expected line.
                                         return a.file.empty() ? "no file"
                                                               : std::to_string(platform::fs::fileSize(a.file).value_or(0)) +
                                                                     " bytes";
                                       }));
                                     });
  };
  // These are 15 bytes: 8 for %PDF-1.4, one space and 6 for report. Changing the text means
  // changing the "ok 15 bytes" lines too.
  auto pdf = [] { return server::Reply::bytes("%PDF-1.4 report", "application/pdf"); };
  // Names a key other than the UP-1 that was sent. A well-formed reply is not enough for an upload
  // to succeed; the sent key has to be among the files listed.
  auto otherKey = [] {
    return server::Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", "else"}, {"fileName", "x.jpg"}}})}});
  };
  auto resultZero = [] { return server::Reply::json(Value{{"result", "0"}, {"error", "对方已离开"}}); };
  auto emptyPage = [] { return server::Reply::text("", "text/html", 200); };
  // A row holds a label, the path and method to answer, the ending, the call, the expected line
  // and, optionally, a reply to use in place of the usual one. Attachments have an empty method
  // because their address carries none. Malformed answers are not judged alike: a list that is a
  // string is a bad reply, while msgs that is a string counts as no messages.
  const std::vector<EndingCase> cases = {
      {"list page", "client.do", "getdocpages", Ending::Success, list, "ok 10 rows, notice ''"},
      // The server's refusal without rows is no list: a failure in its words.
      {"list page", "client.do", "getdocpages", Ending::Refusal, list, refused},
      {"list page, an envelope with rows", "client.do", "getdocpages", Ending::Success, list,
       "ok 1 rows, notice '部分数据'",
       [] {
         return server::Reply::json(
             Value{{"errorno", "002"}, {"error", "部分数据"}, {"list", Value::array({Value{{"id", "1"}}})}});
       }},
      {"list page, a top-level array", "client.do", "getdocpages", Ending::Success, list, cut,
       [] { return server::Reply::json(Value::array({Value{{"id", "1"}}})); }},
      {"list page, a list that is no list", "client.do", "getdocpages", Ending::Success, list, cut,
       [] { return server::Reply::json(Value{{"list", "none"}}); }},
      {"list page", "client.do", "getdocpages", Ending::CutReply, list, cut},
      {"list page", "client.do", "getdocpages", Ending::SessionRenewed, list, "ok 10 rows, notice ''"},
      {"list page", "client.do", "getdocpages", Ending::NoAnswer, list, unreachable},
      {"row page", "client.do", "getpage", Ending::Success, rowPage, "ok a page"},
      {"row page", "client.do", "getpage", Ending::Refusal, rowPage, refused},
      {"row page", "client.do", "getpage", Ending::CutReply, rowPage, cut},
      {"row page", "client.do", "getpage", Ending::SessionRenewed, rowPage, "ok a page"},
      {"row page", "client.do", "getpage", Ending::NoAnswer, rowPage, unreachable},
      {"item page", "client.do", "getpage", Ending::Success, itemPage, "ok a page"},
      {"item page", "client.do", "getpage", Ending::Refusal, itemPage, "ok refused '没有权限'"},
      {"item page, empty", "client.do", "getpage", Ending::Success, itemPage, "ok empty", emptyPage},
      {"item page", "client.do", "getpage", Ending::CutReply, itemPage, cut},
      {"item page", "client.do", "getpage", Ending::SessionRenewed, itemPage, "ok a page"},
      {"item page", "client.do", "getpage", Ending::NoAnswer, itemPage, unreachable},
      {"person", "client.do", "getuser", Ending::Success, person, "ok 2, a picture"},
      {"person without a picture", "client.do", "getuser", Ending::Success, person, "ok 5, no picture",
       [] { return server::Reply::json(Value{{"id", "5"}, {"image", ""}}); }},
      {"person, an empty object", "client.do", "getuser", Ending::Success, person, "ok nobody",
       [] { return server::Reply::json(Value::object()); }},
      {"person", "client.do", "getuser", Ending::Refusal, person, refused},
      {"person, no object", "client.do", "getuser", Ending::Success, person, "ok nobody",
       [] { return server::Reply::json(Value::array()); }},
      {"person, an HTML page", "client.do", "getuser", Ending::Success, person, "ok nobody",
       [] { return server::Reply::text("<html>portal</html>", "text/html"); }},
      {"person", "client.do", "getuser", Ending::CutReply, person, cut},
      {"person", "client.do", "getuser", Ending::SessionRenewed, person, "ok 2, a picture"},
      {"person", "client.do", "getuser", Ending::NoAnswer, person, unreachable},
      {"messages", "client.do", "getjson", Ending::Success, messages, "ok 1 messages 7",
       [] { return server::Reply::json(Value{{"msgs", Value::array({Value{{"id", "7"}, {"msg", "hi"}}})}}); }},
      {"messages", "client.do", "getjson", Ending::Refusal, messages, refused},
      {"messages", "client.do", "getjson", Ending::CutReply, messages, cut},
      {"messages", "client.do", "getjson", Ending::SessionRenewed, messages, "ok 2 messages 1000 1001"},
      {"messages, none sent", "client.do", "getjson", Ending::Success, messages, "ok 0 messages",
       [] { return server::Reply::json(Value{{"msgs", "none"}}); }},
      {"messages, not an object", "client.do", "getjson", Ending::Success, messages, cut,
       [] { return server::Reply::json(Value::array()); }},
      {"messages", "client.do", "getjson", Ending::NoAnswer, messages, unreachable},
      {"send text", "client.do", "postjson", Ending::Success, sendText, "ok"},
      {"send text", "client.do", "postjson", Ending::Refusal, sendText, refused},
      {"send text, not kept", "client.do", "postjson", Ending::Success, sendText, "server error: 对方已离开", resultZero},
      {"send text", "client.do", "postjson", Ending::CutReply, sendText, cut},
      {"send text", "client.do", "postjson", Ending::SessionRenewed, sendText, "ok"},
      {"send text", "client.do", "postjson", Ending::NoAnswer, sendText, unreachable},
      {"upload", "client.do", "upload", Ending::Success, upload, "ok UP-1 photo.jpg"},
      {"upload, other files kept", "client.do", "upload", Ending::Success, upload,
       "server error: the server did not keep the file", otherKey},
      {"upload", "client.do", "upload", Ending::Refusal, upload, refused},
      {"upload", "client.do", "upload", Ending::CutReply, upload, cut},
      {"upload", "client.do", "upload", Ending::SessionRenewed, upload, "ok UP-1 photo.jpg"},
      {"upload", "client.do", "upload", Ending::NoAnswer, upload, unreachable},
      {"attachment", "report.do", "", Ending::Success, attachment, "ok 15 bytes", pdf},
      {"attachment, nothing to read", "report.do", "", Ending::Success, attachment, "ok no file",
       [] { return server::Reply::bytes("", "application/pdf"); }},
      {"attachment", "report.do", "", Ending::Refusal, attachment, refused},
      {"attachment", "report.do", "", Ending::CutReply, attachment, cut},
      {"attachment", "report.do", "", Ending::SessionRenewed, attachment, "ok 15 bytes", pdf},
      {"attachment", "report.do", "", Ending::NoAnswer, attachment, unreachable},
  };
  runEndings(server, cases);
}

// The server answers properly, so only the write can fail. On Linux, /proc does not let a process
// create folders, whatever its rights, which makes the failure dependable.
TEST_F(ContentServerTest, AnAttachmentThatCannotBeWrittenFailsAsStorage) {
  server.on("report.do", [](const RecordedRequest&) { return server::Reply::bytes("%PDF-1.4 report", "application/pdf"); });
  // Stays empty until the callback runs, which keeps "not ended yet" apart from any result. The
  // ASSERT on the wait also guards the dereference after it.
  std::optional<std::string> ended;
  (void)content.downloadAttachment(server.url("report.do?fileid=1"), "/proc/nimbra-no-such-folder/report.pdf", 1 << 20,
                                   nullptr, [&](Result<ContentServer::Attachment> r) {
                                     ended = r ? "ok" : std::string(platform::Error::codeName(r.error().code()));
                                   });
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
  EXPECT_EQ(*ended, "storage");
}

// The item page's model: only the load asked last is heard.
TEST_F(ContentServerTest, OnlyTheItemPageAskedLastIsHeard) {
  // Each page echoes its detailid, so the text heard tells which load it came from. Page 1 is held
  // back, so that its answer would come after that of page 2.
  server.onMethod("getpage", [](const RecordedRequest& r) {
    server::Reply reply = server::Reply::text("<html>" + r.paramOr("detailid") + "</html>", "text/html");
    if (r.paramOr("detailid") == "1") reply.delay = 0.5;
    return reply;
  });
  page::PageLoad load;
  std::vector<std::string> heard;
  // Failures are recorded too, so a replaced or stopped load that reported an error would also add
  // an entry and be noticed.
  auto record = [&](Result<ContentServer::Page> p) { heard.push_back(p ? p->html : failed(p.error())); };
  load.load(data().getPageURL("1", "3", "4", "1", "2"), record);
  load.load(data().getPageURL("1", "3", "4", "2", "2"), record);
  settle();
  // Compares the whole vector: a late answer for page 1 would make a second entry, even though
  // page 2 was heard correctly.
  EXPECT_EQ(heard, std::vector<std::string>{"<html>2</html>"});
  // The delayed page again, so the load is still under way when isLoading is checked and when stop
  // is called.
  load.load(data().getPageURL("1", "3", "4", "1", "2"), record);
  EXPECT_TRUE(load.isLoading());
  load.stop();
  settle();
  // The one entry is left from page 2; the count has to stay the same after the stop.
  EXPECT_EQ(heard.size(), 1u) << "a stopped load is not heard";
  EXPECT_FALSE(load.isLoading());
}

}  // namespace
}  // namespace nimbra::test
