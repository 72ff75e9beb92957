// The engine's web process on the desktop: every web view's page in one
// process (forms opened one over the other, or one after the other), the
// process and its memory gone once the last web view has been closed for
// the idle release, started ahead of the first page when asked, and a
// stuck page that ends the shared process costs the other pages nothing
// but a reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/WebKitBackend.h"
#include "platform/ui/WebView.h"
#include "tests/host/HostFixture.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using platform::WebView;

class FormDelegate : public platform::WebViewDelegate {
 public:
  bool shouldStartLoad(WebView&, const platform::WebNavigation& navigation) override {
    if (WebView::isPageURL(navigation.url)) return true;
    commands.push_back(navigation);  // the client's to answer, never loaded
    return false;
  }
  void didFinishLoad(WebView&) override { ++finished; }
  void didFailLoad(WebView&, int, const std::string&) override { ++failed; }
  std::vector<platform::WebNavigation> commands;
  int finished = 0, failed = 0;
};

// A form page titled `title`; with `frame`, a frame of that address (a
// link filling it) below the form.
std::string formPage(const std::string& title, const std::string& frame = "") {
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                     "</title></head><body style=\"margin:0\"><p>" + title + "</p>";
  if (!frame.empty())
    page += "<iframe id=\"frame\" src=\"" + frame + "\" style=\"display:block;border:0;width:300px;height:150px\">"
            "</iframe>";
  return page + "</body></html>";
}

const char* kFrameOfAnotherSite = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><a href="nimbra:gps:steal" style="display:block;height:150px">look here</a></body></html>)";

// Web processes a window test's earlier host left in this program (the
// desktop client's own pages keep one after their host has ended; the
// client has one host for its whole life), which no case here counts.
std::vector<int>& leftByEarlierHosts() {
  static std::vector<int> pids;
  return pids;
}

// The web processes of this case's host.
std::vector<int> webProcessIds() {
  std::vector<int> pids;
  const auto& earlier = leftByEarlierHosts();
  for (const auto& p : host::WebKitBackend::webProcesses())
    if (std::find(earlier.begin(), earlier.end(), p.pid) == earlier.end()) pids.push_back(p.pid);
  return pids;
}

class WebProcessTest : public HostFixture {
 protected:
  struct Form {
    std::shared_ptr<WebView> web;
    std::shared_ptr<FormDelegate> delegate = std::make_shared<FormDelegate>();
  };

  void SetUp() override {
    HostFixture::SetUp();
    leftByEarlierHosts().clear();
    for (const auto& p : host::WebKitBackend::webProcesses()) leftByEarlierHosts().push_back(p.pid);
    for (const char* name : {"a", "b", "c"})
      server.on(std::string("form-") + name + ".html", [name](const server::Request&) {
        return server::Reply::text(formPage(std::string("Form ") + name), "text/html; charset=utf-8");
      });
    server.on("framed.html", [this](const server::Request&) {
      return server::Reply::text(formPage("Framed", other.url("frame.html")), "text/html; charset=utf-8");
    });
    other.on("frame.html", [](const server::Request&) {
      return server::Reply::text(kFrameOfAnotherSite, "text/html; charset=utf-8");
    });
  }
  void TearDown() override {
    forms.clear();
    host::WebKitBackend::setIdleRelease(usualRelease);
    HostFixture::TearDown();
    // A page's request still on its way runs no handler once the body has
    // ended: the framed page's reads `other`, which goes before `server`.
    server.stop();
    other.stop();
  }

  // A form on the window, shown once loaded.
  Form& open(const std::string& page) {
    Form& form = forms.emplace_back();
    form.web = std::make_shared<WebView>(Rect(0, 64, 320, 504));
    form.web->setDelegate(form.delegate);
    window->addSubview(form.web);
    form.web->loadURL(server.url(page));
    EXPECT_TRUE(waitUntil([&] { return form.delegate->finished == 1; })) << page << " never loaded";
    return form;
  }
  void close(Form& form) {
    form.web->removeFromSuperview();
    form.web.reset();
  }

  TestServer server, other;
  std::deque<Form> forms;  // stays where it is as more are opened
  const double usualRelease = host::WebKitBackend::idleRelease();
};

TEST_F(WebProcessTest, FormsOpenedInTurnShareOneWebProcess) {
  Form& a = open("form-a.html");
  const std::vector<int> first = webProcessIds();
  ASSERT_EQ(first.size(), 1u) << "one process for the first form";

  // A second form over the first: the same process shows it.
  Form& b = open("form-b.html");
  EXPECT_EQ(webProcessIds(), first);
  EXPECT_EQ(b.web->stringByEvaluatingJavaScript("document.title"), "Form b");
  EXPECT_EQ(a.web->stringByEvaluatingJavaScript("document.title"), "Form a");

  // Closed, and the next one opened: still that process.
  close(a);
  close(b);
  Form& c = open("form-c.html");
  EXPECT_EQ(webProcessIds(), first);
  EXPECT_EQ(c.web->stringByEvaluatingJavaScript("document.title"), "Form c");
}

// The client's own scripts run in every page of the shared process: a
// frame of another site inside the second page is told apart from it.
TEST_F(WebProcessTest, ASharedProcessKeepsEachPagesOwnWatchOnItsFrames) {
  open("form-a.html");
  Form& framed = open("framed.html");
  ASSERT_EQ(webProcessIds().size(), 1u);
  waitForPaint();
  clickElement(*framed.web, "frame");
  ASSERT_TRUE(waitUntil([&] { return !framed.delegate->commands.empty(); })) << "the frame's link never reached the client";
  EXPECT_EQ(framed.delegate->commands[0].url, "nimbra:gps:steal");
  EXPECT_NE(framed.delegate->commands[0].source.find(":" + std::to_string(other.port())), std::string::npos)
      << "asked by " << framed.delegate->commands[0].source << ", not by the frame of the other site";
}

TEST_F(WebProcessTest, ClosingTheLastWebViewLetsTheProcessAndItsMemoryGo) {
  host::WebKitBackend::setIdleRelease(1);
  Form& a = open("form-a.html");
  Form& b = open("form-b.html");
  const std::vector<int> shown = webProcessIds();
  ASSERT_EQ(shown.size(), 1u);
  for (const auto& p : host::WebKitBackend::webProcesses())
    if (p.pid == shown[0]) { EXPECT_GT(p.residentMb, 10) << "the process holds the pages"; }

  close(a);
  EXPECT_EQ(webProcessIds(), shown) << "a page is still open";
  close(b);
  // Kept for a page opened soon after: the idle release has not run out,
  // for the loop has not turned since.
  EXPECT_EQ(webProcessIds(), shown);
  EXPECT_TRUE(waitUntil([] { return webProcessIds().empty(); }))
      << "the web process stayed after the last web view closed";

  // The next page starts a process afresh.
  Form& c = open("form-c.html");
  EXPECT_EQ(c.web->stringByEvaluatingJavaScript("document.title"), "Form c");
  EXPECT_EQ(webProcessIds().size(), 1u);
}

TEST_F(WebProcessTest, WithNoIdleReleaseTheProcessEndsAsTheLastWebViewCloses) {
  host::WebKitBackend::setIdleRelease(0);
  Form& a = open("form-a.html");
  ASSERT_EQ(webProcessIds().size(), 1u);
  close(a);
  EXPECT_TRUE(waitUntil([] { return webProcessIds().empty(); }))
      << "the web process stayed after the last web view closed";
}

TEST_F(WebProcessTest, AProcessStartedAheadShowsTheFirstPage) {
  host::WebKitBackend::prestart();
  ASSERT_TRUE(waitUntil([] { return host::WebKitBackend::isPrestarted(); })) << "the process never came up";
  const std::vector<int> ahead = webProcessIds();
  ASSERT_EQ(ahead.size(), 1u);
  Form& a = open("form-a.html");
  EXPECT_EQ(webProcessIds(), ahead);
  EXPECT_EQ(a.web->stringByEvaluatingJavaScript("document.title"), "Form a");
  EXPECT_FALSE(host::WebKitBackend::isPrestarted()) << "the page took the process over";
}

// A page stuck in a script has the shared process ended; the other page
// open in it did nothing wrong and is shown again, and answers.
TEST_F(WebProcessTest, AStuckPageCostsTheOtherPagesOnlyAReload) {
  Form& a = open("form-a.html");
  Form& b = open("form-b.html");
  ASSERT_EQ(webProcessIds().size(), 1u);
  host::WebKitBackend::setScriptTimeout(1.0);
  EXPECT_EQ(b.web->stringByEvaluatingJavaScript("while (true) {}"), "");
  host::WebKitBackend::setScriptTimeout(kTestScriptTimeout);
  ASSERT_TRUE(waitUntil([&] { return a.delegate->finished == 2; })) << "the other page was left dead";
  EXPECT_TRUE(waitUntil([&] { return b.delegate->finished == 2; })) << "the stuck page was not shown afresh";
  EXPECT_EQ(a.delegate->failed, 0);
  EXPECT_EQ(a.web->stringByEvaluatingJavaScript("document.title"), "Form a");
  EXPECT_EQ(b.web->stringByEvaluatingJavaScript("document.title"), "Form b");
  // Both pages come back in one new process (reloaded side by side they
  // could each start one); the ended process may take a moment to go.
  EXPECT_TRUE(waitUntil([] { return webProcessIds().size() == 1u; })) << webProcessIds().size() << " web processes";
}

}  // namespace
}  // namespace nimbra::test
