// The demo server's item pages speak the client's page bridge: the page
// functions, a link for every command and special page, the public
// references the client rewrites and the script copy it points them to.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/HttpClient.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

namespace {

using namespace platform;
using nimbra::test::TestServer;
using nettest::run;

class DemoItemPagesTest : public ::testing::Test {
 protected:
  HttpResponse page(const std::string& query) {
    return run(HttpRequest::get(server.url("client.do?method=getpage&sessionkey=" + key + "&" + query)));
  }
  TestServer server;
  std::string key = server.demo().openSession("demo", Value::object());
};

TEST_F(DemoItemPagesTest, ItemPageOffersThePageFunctionsAndALinkPerCommand) {
  const HttpResponse reply = page("module=2&scope=3&detailid=7025");  // a document: workflow rows open forms
  ASSERT_TRUE(reply.ok());
  EXPECT_NE(headerValue(reply.headers, "Content-Type").value_or("").find("text/html"), std::string::npos);
  const std::string html = reply.text();
  for (const char* function : {"function reloadData()", "function getLeftButton() { return '1,返回'; }",
                               "function getRightButton()", "function getRequestTitle()",
                               "function doLeftButton() { return 'BACK'; }", "function doRightButton()"}) {
    EXPECT_NE(html.find(function), std::string::npos) << function;
  }
  for (const char* link :
       {"\"nimbra:Browser:HRMRESOURCE:", "\"nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?",
        "\"nimbra:palette:saveSign\"", "\"nimbra:handWrite:", "\"nimbra:speech:saveVoice:voiceKey\"",
        "\"nimbra:play:voiceKey\"", "\"nimbra:upload:setUpload:0:300:clearUpload\"", "\"nimbra:gps:savePos\"",
        "\"nimbra:showBlogLocation:", "\"nimbra:QRCode:saveQr\"", "download.do?", ".PDF\"",
        "/mobile/plugin/1/view.jsp?", "\"http://nimbra/workflow?", "/mobile/plugin/6/view.jsp?module=6&amp;detailid=",
        "/mobile/plugin/2/content.jsp", "\"tel:", "\"sms:", "\"mailto:", "/home.do\"", "/home.do#", "/login.do\"",
        "backType=1", "\"http://wap.10086.cn/\""}) {
    EXPECT_NE(html.find(link), std::string::npos) << link;
  }
  // The item's subject in the title and, as a script string, for the title bar.
  EXPECT_NE(html.find("<title>"), std::string::npos);
  EXPECT_NE(html.find("function getRequestTitle() { return \""), std::string::npos);
  // The two public references, written exactly as the servers write them.
  EXPECT_NE(html.find("<link href='http://fonts.googleapis.com/css?family=Arvo' rel='stylesheet' type='text/css'>"),
            std::string::npos);
  EXPECT_NE(html.find("<script src=\"http://ajax.googleapis.com/ajax/libs/jquery/1.6.2/jquery.min.js\"></script>"),
            std::string::npos);
}

TEST_F(DemoItemPagesTest, UnknownItemGetsAPageWhoseBodyHoldsTheErrorObject) {
  const HttpResponse reply = page("module=3&scope=4&detailid=999999");
  ASSERT_TRUE(reply.ok());
  const std::string html = reply.text();
  EXPECT_TRUE(parseJson(html).is_discarded()) << "a page, not a JSON reply";
  const auto open = html.find("{\"error\":");
  ASSERT_NE(open, std::string::npos);
  const Value error = parseJson(html.substr(open, html.find("\"}", open) + 2 - open));
  EXPECT_FALSE(stringOf(error, "error").empty());
}

TEST_F(DemoItemPagesTest, OtherPagesAndExpiredSessionsAreAnsweredAsBefore) {
  EXPECT_NE(page("module=3&scope=4").text().find("nimbra:open?module=3"), std::string::npos);
  EXPECT_NE(page("module=3&scope=4&quicknew=104&detailid=5").text().find("<form>"), std::string::npos);
  const Value expired =
      parseJson(run(HttpRequest::get(server.url("client.do?method=getpage&sessionkey=gone&module=1&detailid=5035")))
                    .text());
  EXPECT_EQ(stringOf(expired, "errorno"), "005");
}

TEST_F(DemoItemPagesTest, ServesTheScriptCopyAndTheFollowUpPage) {
  const HttpResponse script = run(HttpRequest::get(server.url("js/libs/jquery-1.6.2.min.js")));
  ASSERT_TRUE(script.ok());
  EXPECT_NE(headerValue(script.headers, "Content-Type").value_or("").find("javascript"), std::string::npos);
  EXPECT_NE(script.text().find("window.$ = window.jQuery"), std::string::npos);
  const HttpResponse comments = run(HttpRequest::get(server.url("mobile/plugin/3/comments.jsp?detailid=<b>")));
  ASSERT_TRUE(comments.ok());
  EXPECT_NE(comments.text().find("&lt;b&gt;"), std::string::npos);
}


// An item page's 正文 link and the meeting module's page led nowhere: the
// server served no text page (a bare "not found") and the meeting page's
// one link named a command no client knows. Each now leads to a page that
// says something.
TEST_F(DemoItemPagesTest, TheTextPageAndTheMeetingPageLeadSomewhere) {
  struct Case {
    const char* address;
    const char* shows;
  };
  for (const Case& c : {Case{"mobile/plugin/2/content.jsp?detailid=7025", "制度文件 25"},
                        Case{"mobile/plugin/2/content.jsp?detailid=8023", "公司新闻 23"},
                        Case{"mobile/plugin/2/content.jsp?module=5&detailid=9102", "项目评审会"},
                        Case{"mobile/plugin/2/content.jsp?detailid=999999", "不存在"}}) {
    const HttpResponse reply = run(HttpRequest::get(server.url(c.address)));
    ASSERT_TRUE(reply.ok()) << c.address << ": " << reply.status;
    EXPECT_NE(reply.text().find(c.shows), std::string::npos) << c.address;
  }
  const std::string meetings = page("module=5&scope=6").text();
  EXPECT_EQ(meetings.find("nimbra:open"), std::string::npos) << "a link that does nothing";
  for (const char* id : {"9101", "9102", "9103", "9104"})
    EXPECT_NE(meetings.find(std::string("/mobile/plugin/2/content.jsp?module=5&amp;detailid=") + id), std::string::npos)
        << id;
}

// The work centre's 员工手册 answered 404: its file is served, under the
// name its link gives it.
TEST_F(DemoItemPagesTest, TheHandbookLinkNamesAServedFile) {
  const std::string page = run(HttpRequest::get(server.url("client.do?method=getpage&sessionkey=" + key +
                                                           "&module=13&scope=10")))
                               .text();
  const auto at = page.find("download.do?fileid=2001");
  ASSERT_NE(at, std::string::npos) << page;
  EXPECT_NE(page.find("filename=%E5%91%98%E5%B7%A5%E6%89%8B%E5%86%8C.pdf", at), std::string::npos);
  const HttpResponse file = run(HttpRequest::get(server.url("download.do?fileid=2001")));
  ASSERT_TRUE(file.ok()) << file.status;
  EXPECT_EQ(file.text().rfind("%PDF-", 0), 0u);
  EXPECT_NE(headerValue(file.headers, "Content-Type").value_or("").find("application/pdf"), std::string::npos);
}

}  // namespace
