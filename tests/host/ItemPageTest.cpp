// The item page in the desktop's browser engine: its "nimbra:" links reach
// the client once, a call link opens the desktop's program once, and a
// frame of another origin inside the page commands nothing and changes
// nothing, whatever it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/DetailView.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/services/Home.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "tests/host/HostFixture.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {
namespace {

using platform::Rect;

// What the item page's frame shows: a link over its whole area, and a
// script that says it runs, then tries a command by itself when a message
// comes (so the test can watch the try).
const char* kForeignFrame = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><a id="steal" href="nimbra:gps:steal" style="display:block;height:150px">look here</a>
<script>
window.addEventListener('message', function () { location.href = 'nimbra:gps:auto'; });
new Image().src = '/running.png';
</script></body></html>)";

std::string itemPage(const std::string& frameAddress) {
  std::string page = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Item</title>
<style>body{margin:0;font-family:sans-serif} a{display:block;height:60px;line-height:60px}</style>
<script>function reloadData() {} function getLeftButton() { return ''; } function getRightButton() { return ''; }</script>
</head><body>
<a id="gps" href="nimbra:gps:savePos">Position</a>
<a id="call" href="tel:10086">Call</a>)";
  if (!frameAddress.empty())
    page += "<iframe id=\"frame\" src=\"" + frameAddress + "\" style=\"display:block;border:0;width:300px;height:150px\"></iframe>";
  return page + "</body></html>";
}

// Stands between the web view and the item page: records every navigation
// the engine asks about, then lets the page decide as it would alone.
class AskedNavigations : public platform::WebViewDelegate {
 public:
  explicit AskedNavigations(std::shared_ptr<platform::WebViewDelegate> page) : page_(std::move(page)) {}
  bool shouldStartLoad(platform::WebView& web, const platform::WebNavigation& navigation) override {
    urls.push_back(navigation.url);
    return page_->shouldStartLoad(web, navigation);
  }
  void didStartLoad(platform::WebView& web) override { page_->didStartLoad(web); }
  void didFinishLoad(platform::WebView& web) override { page_->didFinishLoad(web); }
  void didFailLoad(platform::WebView& web, int code, const std::string& message) override {
    page_->didFailLoad(web, code, message);
  }
  bool wasAsked(const std::string& url) const { return std::find(urls.begin(), urls.end(), url) != urls.end(); }
  std::vector<std::string> urls;

 private:
  std::shared_ptr<platform::WebViewDelegate> page_;
};

class ItemPageTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The configured server is the one serving the page.
    auto& data = Session::current();
    data.settings().setServerProtocol("http");
    data.settings().setServerIP("127.0.0.1");
    data.settings().setServerPort(std::to_string(server.port()));
    data.settings().setServerContext("");
    other.on("frame.jsp", [](const server::Request&) { return server::Reply::text(kForeignFrame, "text/html; charset=utf-8"); });
    other.on("running.png", [](const server::Request&) { return server::Reply::withStatus(404); });
    positions = platform::NotificationCenter::defaultCenter().observe(
        services::notification::kShowGetGps, [this](const platform::Notification& n) {
          asked.push_back(platform::stringOf(n.userInfo, "doSaveBlog"));
        });
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString("unset", services::kStyleDefaultsKey));
  }
  void TearDown() override {
    if (root) root->dismissViewController(false);
    page.reset();
    root.reset();
    HostFixture::TearDown();
  }

  // A stand-alone item page on the window, showing `html` as the server's.
  void showPage(const std::string& html) {
    server.on("item.jsp", [html](const server::Request&) { return server::Reply::text(html, "text/html; charset=utf-8"); });
    // As the push road opens a stand-alone page: loaded, then presented.
    page = std::make_shared<DetailView>();
    page->setWebURL(server.url("item.jsp"));
    page->setName("Item");
    page->showView(true);
    page->showTitleView();
    root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    ASSERT_TRUE(root->presentViewController(page, false));
    ASSERT_TRUE(waitUntil([&] { return page->detailView && page->detailView->currentURL() == server.url("item.jsp") &&
                                       !page->detailView->isLoading() && !page->detailView->html().empty(); }))
        << "the page never showed: " << (page->detailView ? page->detailView->currentURL() : "no web view") << " "
        << (page->detailView && page->detailView->isLoading() ? "loading" : "idle") << " "
        << (page->detailView ? page->detailView->html().size() : 0) << " requests " << server.requestCount() << " pending " << ServerCall::shared().pending();
    waitForPaint();
  }
  std::string style() const {
    return platform::UserDefaults::standardUserDefaults().stringForKey(services::kStyleDefaultsKey).value_or("");
  }
  bool toolBarShown() const { return page->webToolBar && page->webToolBar->superview(); }
  // The page's own script commands a position for "marker"; answers once it
  // has reached the client. Commands reach it in the order the page gave
  // them, so anything an earlier one brought has come by then.
  bool askMarker() {
    (void)page->detailView->stringByEvaluatingJavaScript("location.href = 'nimbra:gps:marker'; ''");
    return waitUntil([&] { return !asked.empty() && asked.back() == "marker"; });
  }

  TestServer server, other;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<DetailView> page;
  platform::Subscription positions;
  std::vector<std::string> asked;
};

TEST_F(ItemPageTest, AClickOnACommandLinkReachesTheClientOnce) {
  showPage(itemPage(""));
  clickElement(*page->detailView, "gps");
  ASSERT_TRUE(waitUntil([&] { return !asked.empty(); })) << "the command never reached the client";
  EXPECT_EQ(page->urlString, "nimbra:gps:savePos");
  // A second delivery would come before a later command of the page.
  ASSERT_TRUE(askMarker());
  EXPECT_EQ(asked, (std::vector<std::string>{"savePos", "marker"}));
  EXPECT_EQ(page->detailView->currentURL(), server.url("item.jsp")) << "nothing was loaded";
}

TEST_F(ItemPageTest, OneClickOnACallLinkOpensTheProgramOnce) {
  platform::Application::shared().reset();
  showPage(itemPage(""));
  clickElement(*page->detailView, "call");
  ASSERT_TRUE(waitUntil([] { return !platform::Application::shared().openedURLs().empty(); }));
  // A second opening would come before a later command of the page.
  ASSERT_TRUE(askMarker());
  EXPECT_EQ(platform::Application::shared().openedURLs(), (std::vector<std::string>{"tel://10086"}));
}

TEST_F(ItemPageTest, AFrameOfAnotherOriginCommandsNothingAndChangesNothing) {
  platform::Application::shared().reset();
  showPage(itemPage(other.url("frame.jsp")));
  ASSERT_TRUE(waitUntil([&] { return !other.requestsTo("running.png").empty(); }))
      << "the frame's script never ran";
  // What the frame tries reaches the page's own decision, which refuses it.
  auto navigations = std::make_shared<AskedNavigations>(page->detailView->delegate());
  page->detailView->setDelegate(navigations);
  (void)page->detailView->stringByEvaluatingJavaScript(
      "document.getElementById('frame').contentWindow.postMessage('go', '*'); ''");
  ASSERT_TRUE(waitUntil([&] { return navigations->wasAsked("nimbra:gps:auto"); }))
      << "the frame's own command was never tried: " << ::testing::PrintToString(navigations->urls);
  const std::string stored = page->urlString;
  // A click on the frame's link, as a person would.
  clickElement(*page->detailView, "frame");
  ASSERT_TRUE(waitUntil([&] { return navigations->wasAsked("nimbra:gps:steal"); }))
      << "the click never reached the frame's link: " << ::testing::PrintToString(navigations->urls);
  EXPECT_TRUE(asked.empty()) << "the frame commanded the client: " << ::testing::PrintToString(asked);
  EXPECT_EQ(page->urlString, stored);
  EXPECT_FALSE(toolBarShown());
  EXPECT_EQ(style(), "0") << "only the page's own load set it";
  EXPECT_TRUE(platform::Application::shared().openedURLs().empty());

  // The page's own link still commands, once, with the frame beside it.
  clickElement(*page->detailView, "gps");
  ASSERT_TRUE(waitUntil([&] { return !asked.empty(); })) << "the page's own command never arrived";
  ASSERT_TRUE(askMarker());
  EXPECT_EQ(asked, (std::vector<std::string>{"savePos", "marker"}));
  EXPECT_EQ(page->detailView->currentURL(), server.url("item.jsp"));
}

}  // namespace
}  // namespace nimbra::test
