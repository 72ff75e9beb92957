// The demo server's flow charts and status: each form's chart path answers its chart
// with a valid session, "005" without one, and two requests answer an HTML
// page and the error "001" for the client's failure paths.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/net/HttpClient.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

namespace {

using namespace platform;
using nimbra::test::TestServer;
using nettest::run;

class DemoWorkflowChartsTest : public ::testing::Test {
 protected:
  HttpResponse chart(const std::string& id, const std::string& sessionKey) {
    return run(HttpRequest::get(server.url("oa/client.do?method=getwfchart&requestid=" + id + "&sessionkey=" + sessionKey)));
  }
  TestServer server;
  std::string key = server.demo().openSession("demo", Value::object());
};

TEST_F(DemoWorkflowChartsTest, AFormsChartPathAnswersItsChart) {
  const HttpResponse reply = chart("5034", key);
  ASSERT_TRUE(reply.ok());
  const Value drawing = parseJson(reply.text());
  ASSERT_TRUE(drawing.is_object());
  EXPECT_EQ(drawing["nodes"].size(), 6u);
  EXPECT_EQ(drawing["groups"].size(), 4u);
  EXPECT_EQ(drawing["lines"].size(), 6u);
  EXPECT_EQ(stringOf(drawing, "maxHeight"), "520");
  EXPECT_TRUE(parseJson(chart("5033", key).text())["nodes"].is_array());
}

TEST_F(DemoWorkflowChartsTest, FailuresOnDemand) {
  EXPECT_EQ(stringOf(parseJson(chart("5034", "stale").text()), "errorno"), "005");
  EXPECT_EQ(stringOf(parseJson(chart("5091", key).text()), "errorno"), "001");
  EXPECT_EQ(stringOf(parseJson(chart("4711", key).text()), "errorno"), "404");
  const HttpResponse page = chart("5090", key);
  EXPECT_NE(headerValue(page.headers, "Content-Type").value_or("").find("text/html"), std::string::npos);
  EXPECT_TRUE(parseJson(page.text()).is_discarded() || !parseJson(page.text()).is_object());
}

TEST_F(DemoWorkflowChartsTest, StatusNodesInReplyOrderWithoutASession) {
  const HttpResponse reply = run(HttpRequest::get(server.url("oa/client.do?method=getwfstatus&requestid=5034")));
  ASSERT_TRUE(reply.ok());
  const Value status = parseJson(reply.text());
  ASSERT_TRUE(status.is_object());
  std::vector<std::string> nodes;
  for (auto it = status.begin(); it != status.end(); ++it) nodes.push_back(it.key());
  EXPECT_EQ(nodes, (std::vector<std::string>{"申请人", "财务审核", "@＜经理审批＞"}));
  EXPECT_EQ(status["@＜经理审批＞"].size(), 3u);
  EXPECT_EQ(parseJson(run(HttpRequest::get(server.url("client.do?method=getwfstatus&requestid=5092"))).text()).size(), 12u);
  EXPECT_EQ(stringOf(parseJson(run(HttpRequest::get(server.url("client.do?method=getwfstatus&requestid=5091"))).text()),
                     "errorno"),
            "001");
}

}  // namespace

namespace {

// Every request the workflow list shows opens a form with operations whose
// chart and status addresses the server answers, and whose next step is a
// listed request too; no row is the expired-session fixture. (30 rows had
// no form, and two forms named addresses nothing served.)
TEST_F(DemoWorkflowChartsTest, EveryListedRequestHasAWorkingFormChartAndStatus) {
  const Value listed = parseJson(
      run(HttpRequest::get(server.url("client.do?method=getwfpages&module=1&scope=1&pagesize=100&pageindex=1&sessionkey=" +
                                      key)))
          .text());
  ASSERT_EQ(listed["list"].size(), 35u);
  std::set<std::string> ids;
  for (const Value& row : listed["list"]) ids.insert(stringOf(row, "id"));
  auto answersOf = [](const std::string& html) {
    const std::string open = "id=\"form-answers\" type=\"application/json\">";
    const auto at = html.find(open);
    if (at == std::string::npos) return Value();
    const auto start = at + open.size();
    return parseJson(html.substr(start, html.find("</script>", start) - start));
  };
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    const std::string html =
        run(HttpRequest::get(server.url("client.do?method=getpage&module=1&scope=1&detailid=" + id + "&sessionkey=" + key)))
            .text();
    EXPECT_EQ(html.find("\"errorno\":\"005\""), std::string::npos) << "the session-expired fixture";
    const Value answers = answersOf(html);
    ASSERT_TRUE(answers.is_object()) << "no form";
    if (id != "5033") { EXPECT_EQ(stringOf(answers, "hasOperation"), "true"); }  // 5033 waits to be signed for
    for (const char* key : {"wfPicUrl", "wfStatusUrl"}) {
      std::string path = stringOf(answers, key);
      if (path.ends_with("&sessionkey")) path += "=" + this->key;
      const Value reply = parseJson(run(HttpRequest::get(server.url(path.substr(1)))).text());
      EXPECT_TRUE(reply.is_object() && !reply.contains("errorno")) << key << " " << path;
    }
    const std::string next = stringOf(answers, "next");
    if (!next.empty()) { EXPECT_TRUE(ids.count(next)) << "next step " << next; }
  }
  EXPECT_FALSE(ids.count("9031"));
}

}  // namespace
