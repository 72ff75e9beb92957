// The headless web view against a real HTTP server on 127.0.0.1: loads,
// the should-start question for every navigation, link clicks, failures,
// and scripts answered from the table and logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

using namespace platform;

namespace {

// Logs every delegate call; refuses URLs containing `refuse`.
class Recorder : public WebViewDelegate {
 public:
  std::vector<std::string> events;
  std::string refuse = "nimbra:";
  int lastError = 0;
  bool shouldStartLoad(WebView&, const WebNavigation& navigation) override {
    bool ok = navigation.url.find(refuse) == std::string::npos;
    events.push_back(std::string(ok ? "ask+ " : "ask- ") + navigation.url);
    sources.push_back(navigation.startedByClient ? "client" : navigation.source);
    return ok;
  }
  std::vector<std::string> sources;
  void didStartLoad(WebView&) override { events.push_back("start"); }
  void didFinishLoad(WebView&) override { events.push_back("finish"); }
  void didFailLoad(WebView&, int code, const std::string&) override {
    lastError = code;
    events.push_back("fail " + std::to_string(code));
  }
};

const char* kPage =
    "<html><body><a href=\"next.html?id=7\">next</a>"
    "<a href='nimbra:selectPerson:cb:1'>pick</a>"
    "<a href=\"tel:10086\">call</a></body></html>";

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.on("page.html", [](const nimbra::server::Request&) { return nimbra::server::Reply::text(kPage, "text/html; charset=utf-8"); });
    site.on("next.html", [](const nimbra::server::Request& r) {
      return nimbra::server::Reply::text("<p>item " + r.paramOr("id") + "</p>", "text/html; charset=utf-8");
    });
    web = std::make_shared<WebView>(Rect(0, 64, 320, 504));
    recorder = std::make_shared<Recorder>();
    web->setDelegate(recorder);
  }
  bool waitLoaded() {
    return nimbra::test::waitFor([&] { return !web->isLoading(); });
  }
  nimbra::test::TestServer site;
  WebView::Ptr web;
  std::shared_ptr<Recorder> recorder;
};

TEST_F(WebViewTest, LoadsPagesThroughTheHttpClient) {
  std::string url = site.url("page.html");
  web->loadURL(url);
  EXPECT_TRUE(web->isLoading());
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask+ " + url, "start", "finish"}));
  EXPECT_EQ(web->html(), kPage);
  EXPECT_EQ(web->currentURL(), url);
  EXPECT_EQ(web->links(), (std::vector<std::string>{"next.html?id=7", "nimbra:selectPerson:cb:1", "tel:10086"}));
  EXPECT_EQ(site.requestsTo("page.html").size(), 1u);
  EXPECT_FALSE(web->canGoBack());
}

TEST_F(WebViewTest, LinkClicksAskFirstAndAreRefusedOrLoaded) {
  web->loadURL(site.url("page.html"));
  ASSERT_TRUE(waitLoaded());
  recorder->events.clear();
  site.clearLog();

  // The command link is refused: no load starts, the page stays.
  EXPECT_FALSE(web->clickLink("nimbra:selectPerson:cb:1"));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask- nimbra:selectPerson:cb:1"}));
  EXPECT_FALSE(web->isLoading());
  EXPECT_EQ(web->html(), kPage);

  // A relative link is asked about with its absolute URL, then loads.
  recorder->events.clear();
  std::string next = site.url("next.html?id=7");
  EXPECT_TRUE(web->clickLink("next.html?id=7"));
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask+ " + next, "start", "finish"}));
  EXPECT_EQ(web->html(), "<p>item 7</p>");
  ASSERT_EQ(site.requestsTo("next.html").size(), 1u);
  EXPECT_EQ(site.requestsTo("page.html").size(), 0u);

  // Back to the first page, asked again.
  ASSERT_TRUE(web->canGoBack());
  recorder->events.clear();
  web->goBack();
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(recorder->events.front(), "ask+ " + site.url("page.html"));
  EXPECT_EQ(web->html(), kPage);
  EXPECT_TRUE(web->canGoForward());
}

TEST_F(WebViewTest, FailuresReportTheirCodes) {
  // A scheme pages cannot load, once allowed, fails as unsupported.
  web->loadURL(site.url("page.html"));
  ASSERT_TRUE(waitLoaded());
  recorder->events.clear();
  recorder->refuse = "never";
  EXPECT_TRUE(web->clickLink("nimbra:selectPerson:cb:1"));
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(recorder->events.back(), "fail " + std::to_string(http_error::kUnsupportedUrl));
  // A phone number goes to the system; the page's load ends as interrupted.
  EXPECT_TRUE(web->clickLink("tel:10086"));
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(recorder->events.back(), "fail -999");
  EXPECT_EQ(Application::shared().openedURLs(), (std::vector<std::string>{"tel:10086"}));
  EXPECT_EQ(web->html(), kPage);

  // Stopping a slow load fails it as cancelled, and its reply is ignored.
  site.setDelay(0.5);
  recorder->events.clear();
  web->loadURL(site.url("next.html?id=1"));
  EXPECT_TRUE(web->isLoading());
  web->stopLoading();
  EXPECT_FALSE(web->isLoading());
  EXPECT_EQ(recorder->events.back(), "fail -999");
  EXPECT_EQ(recorder->lastError, kWebErrorCancelled);
  // Once the server has answered, if the request reached it (into a
  // connection closed by then):
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  ASSERT_TRUE(nimbra::test::waitFor([&] { return site.inFlight() == 0; }));
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  EXPECT_EQ(recorder->events.back(), "fail -999") << "the late reply changes nothing";
  EXPECT_EQ(web->html(), kPage) << "the page shown before stays";

  // A newer load cancels the one running.
  recorder->events.clear();
  web->loadURL(site.url("next.html?id=2"));
  web->loadURL(site.url("next.html?id=3"));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !web->isLoading(); }));
  EXPECT_EQ(web->html(), "<p>item 3</p>");
  EXPECT_NE(std::find(recorder->events.begin(), recorder->events.end(), "fail -999"), recorder->events.end());

  // A server that is gone fails with a network error, not a finish.
  std::string dead = site.url("page.html");
  site.stop();
  recorder->events.clear();
  web->loadURL(dead);
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(recorder->events.back().rfind("fail ", 0), 0u);
}

TEST_F(WebViewTest, HtmlWithBaseUrlAsksForTheBaseAndResolvesLinksAgainstIt) {
  std::string base = site.url("mobile/page.jsp?x=1");
  web->loadHTMLString("<a href=\"../next.html?id=9\">n</a>", base);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask+ " + base, "start"}));
  EXPECT_TRUE(web->isLoading()) << "finishes at the next turn, as a real engine would";
  MainLoop::shared().drainMain();
  EXPECT_EQ(recorder->events.back(), "finish");
  EXPECT_EQ(web->currentURL(), base);
  EXPECT_TRUE(web->clickLink("../next.html?id=9"));
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(web->html(), "<p>item 9</p>");
  // Back to the text page without the network.
  web->goBack();
  MainLoop::shared().drainMain();
  EXPECT_EQ(web->html(), "<a href=\"../next.html?id=9\">n</a>");

  // A refused base loads nothing.
  recorder->refuse = "blocked";
  recorder->events.clear();
  web->loadHTMLString("<p>x</p>", "http://blocked.example/");
  MainLoop::shared().drainMain();
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask- http://blocked.example/"}));
  EXPECT_EQ(web->html(), "<a href=\"../next.html?id=9\">n</a>");
}

// The delegate hears which document followed a link: the page for the
// page's links, the frame for a frame's, and nobody for the client's own
// loads. A frame's link never loads over the page; a call it is allowed
// to make goes to the system once.
TEST_F(WebViewTest, TheDelegateHearsTheDocumentThatFollowedTheLink) {
  const std::string page = site.url("page.html");
  web->loadURL(page);
  ASSERT_TRUE(waitLoaded());
  const std::string frame = "https://ads.example/frame.html";
  recorder->refuse = "never";
  recorder->events.clear();
  recorder->sources.clear();
  EXPECT_TRUE(web->clickLinkInFrame(frame, "other.html"));
  EXPECT_TRUE(web->clickLinkInFrame(frame, "tel:10086"));
  EXPECT_TRUE(web->clickLink("next.html?id=7"));
  ASSERT_TRUE(waitLoaded());
  web->reload();
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(recorder->sources, (std::vector<std::string>{frame, frame, page, "client"}));
  EXPECT_EQ(recorder->events.front(), "ask+ https://ads.example/other.html") << "resolved against the frame";
  EXPECT_EQ(recorder->events[1], "ask+ tel:10086") << "and no load of the page started for either";
  EXPECT_EQ(Application::shared().openedURLs(), (std::vector<std::string>{"tel:10086"}));

  // A refused frame link changes nothing and opens nothing.
  recorder->refuse = "nimbra:";
  recorder->events.clear();
  EXPECT_FALSE(web->clickLinkInFrame(frame, "nimbra:gps:steal"));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask- nimbra:gps:steal"}));
  EXPECT_EQ(web->currentURL(), site.url("next.html?id=7"));
  EXPECT_EQ(Application::shared().openedURLs().size(), 1u);
}

TEST_F(WebViewTest, LinksAreReadFromLongPagesWithoutAPatternEngine) {
  // A quarter of a million characters inside one tag took the pattern
  // engine's recursion past the stack.
  std::string html = "<html><body><a title=\"" + std::string(250'000, 'x') + "\" href='first.html'>1</a>"
                     "<A HREF=second.html>2</A><abbr href=\"no.html\">x</abbr><a name=\"x\">no href</a>"
                     "<a\nhref = \"third.html\">3</a></body></html>";
  web->loadHTMLString(html, site.url("x.html"));
  MainLoop::shared().drainMain();
  EXPECT_EQ(web->links(), (std::vector<std::string>{"first.html", "second.html", "third.html"}));
}

TEST_F(WebViewTest, ScriptsAreAnsweredFromTheTableAndLogged) {
  web->setScriptAnswer("getLeftButton();", "{\"title\":\"Back\"}");
  web->setScriptHandler([](const std::string& s) -> std::optional<std::string> {
    if (s.rfind("echo(", 0) == 0) return s.substr(5, s.size() - 7);
    return std::nullopt;
  });
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.open();document.close();"), "");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("getLeftButton();"), "{\"title\":\"Back\"}");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("echo('hi');"), "'hi'");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("getRightButton();"), "") << "unknown scripts answer nothing";
  EXPECT_EQ(web->scriptLog(), (std::vector<std::string>{"document.open();document.close();", "getLeftButton();",
                                                         "echo('hi');", "getRightButton();"}));
  web->clearScriptLog();
  EXPECT_TRUE(web->scriptLog().empty());
}

TEST(WebViewUrls, ResolvesLinksAsABrowserDoes) {
  struct Case {
    const char* base;
    const char* href;
    const char* want;
  } cases[] = {
      {"http://h:8080/a/b/c.jsp?q=1", "d.jsp", "http://h:8080/a/b/d.jsp"},
      {"http://h:8080/a/b/c.jsp?q=1", "../d.jsp?x=2", "http://h:8080/a/d.jsp?x=2"},
      {"http://h:8080/a/b/c.jsp?q=1", "/root.jsp", "http://h:8080/root.jsp"},
      {"http://h:8080/a/b/c.jsp?q=1", "?q=2", "http://h:8080/a/b/c.jsp?q=2"},
      {"http://h:8080/a/b/c.jsp?q=1", "#top", "http://h:8080/a/b/c.jsp?q=1#top"},
      {"https://h/a/", "//cdn.example/x.js", "https://cdn.example/x.js"},
      {"http://h", "x.html", "http://h/x.html"},
      {"http://h/a/b", "nimbra:palette:save", "nimbra:palette:save"},
      {"http://h/a/b", "tel:10086", "tel:10086"},
      {"http://h/a/b/", "./c/../d", "http://h/a/b/d"},
  };
  for (auto& c : cases) EXPECT_EQ(WebView::resolveURL(c.base, c.href), c.want) << c.base << " + " << c.href;
}

}  // namespace
