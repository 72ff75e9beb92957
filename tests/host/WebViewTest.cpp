// Web views on the desktop: pages of the in-process demo server in the real
// browser engine, their "nimbra:" links put to the client and never loaded,
// scripts answered for real, and the engine kept over its view's frame.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>

#include "host/WebKitBackend.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/WebView.h"
#include "tests/host/HostFixture.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::WebNavigationType;
using platform::WebView;

class RecordingDelegate : public platform::WebViewDelegate {
 public:
  bool shouldStartLoad(WebView&, const platform::WebNavigation& navigation) override {
    asked.push_back({navigation.url, navigation.type});
    sources.push_back(navigation.source);
    return allow(navigation.url);
  }
  void didStartLoad(WebView&) override { ++started; }
  void didFinishLoad(WebView&) override { ++finished; }
  void didFailLoad(WebView&, int code, const std::string&) override {
    ++failed;
    lastError = code;
  }
  std::function<bool(const std::string&)> allow = [](const std::string& url) { return url.rfind("nimbra:", 0) != 0; };
  std::vector<std::pair<std::string, WebNavigationType>> asked;
  std::vector<std::string> sources;
  int started = 0, finished = 0, failed = 0, lastError = 0;
};

const char* kItemPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<title>条目 Item 7</title>
<style>body{margin:0;font-family:sans-serif} a{display:block;height:60px;line-height:60px;padding-left:10px}</style>
</head><body>
<a id="bridge" href="nimbra:open?module=5&amp;scope=1">打开模块</a>
<a id="next" href="next.html">Next page</a>
<a id="call" href="tel:10086">Call</a>
<div style="height:2000px">long</div>
</body></html>)";

const char* kNextPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Next</title></head>
<body><p>the next page</p></body></html>)";

class WebViewHostTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    server.on("item.html", [](const server::Request&) { return server::Reply::text(kItemPage, "text/html; charset=utf-8"); });
    server.on("next.html", [](const server::Request&) { return server::Reply::text(kNextPage, "text/html; charset=utf-8"); });
    web = std::make_shared<WebView>(Rect(0, 64, 320, 504));
    web->setDelegate(delegate);
    window->addSubview(web);
  }
  void TearDown() override {
    web.reset();
    HostFixture::TearDown();
  }

  void loadItemPage() {
    web->loadURL(server.url("item.html"));
    ASSERT_TRUE(waitUntil([&] { return delegate->finished == 1; })) << "the page never finished";
    settle();
  }

  // Lets the window place the page and GTK lay it out: two frames drawn.
  void settle() { waitForPaint(); }

  TestServer server;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<WebView> web;
};

TEST_F(WebViewHostTest, ServerPageLoadsInTheEngineWithItsRealTitle) {
  ASSERT_NE(host::WebKitBackend::of(*web), nullptr);
  loadItemPage();
  EXPECT_EQ(delegate->started, 1);
  EXPECT_EQ(delegate->failed, 0);
  // The client's own load was asked once, not a second time by the engine.
  ASSERT_EQ(delegate->asked.size(), 1u);
  EXPECT_EQ(delegate->asked[0].first, server.url("item.html"));
  EXPECT_EQ(host::WebKitBackend::of(*web)->title(), "条目 Item 7");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "条目 Item 7");
  EXPECT_NE(web->html().find("nimbra:open?module=5"), std::string::npos);
  EXPECT_EQ(web->currentURL(), server.url("item.html"));
  EXPECT_FALSE(web->isLoading());
}

TEST_F(WebViewHostTest, BridgeLinksReachTheClientAndAreNeverLoaded) {
  loadItemPage();
  delegate->asked.clear();
  clickElement(*web, "bridge");
  ASSERT_TRUE(waitUntil([&] { return !delegate->asked.empty(); })) << "the link never reached the client";
  EXPECT_EQ(delegate->asked[0].first, "nimbra:open?module=5&scope=1");
  EXPECT_EQ(delegate->asked[0].second, WebNavigationType::LinkClicked);
  // Even a client that lets it through gets no load of a "nimbra:" page:
  // as in the headless view, its load begins and fails as unsupported (so
  // what the client started for it ends), and the page stays.
  delegate->allow = [](const std::string&) { return true; };
  clickElement(*web, "bridge");
  ASSERT_TRUE(waitUntil([&] { return delegate->asked.size() == 2 && delegate->failed == 1; }))
      << "the allowed command never ended";
  // A later command of the page, refused: when it is asked, whatever the
  // engine still had to do for the allowed one has been done.
  delegate->allow = [](const std::string& url) { return url.rfind("nimbra:", 0) != 0; };
  (void)web->stringByEvaluatingJavaScript("location.href = 'nimbra:marker'; ''");
  ASSERT_TRUE(waitUntil([&] { return delegate->asked.size() == 3; })) << "the marker never reached the client";
  EXPECT_EQ(delegate->asked[2].first, "nimbra:marker");
  EXPECT_EQ(delegate->started, 2);
  EXPECT_EQ(delegate->lastError, platform::http_error::kUnsupportedUrl);
  EXPECT_EQ(delegate->finished, 1);
  EXPECT_FALSE(web->isLoading());
  EXPECT_EQ(web->currentURL(), server.url("item.html"));
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "条目 Item 7");
}

TEST_F(WebViewHostTest, OrdinaryLinksAreAskedThenFollowedWithHistory) {
  loadItemPage();
  delegate->asked.clear();
  clickElement(*web, "next");
  ASSERT_TRUE(waitUntil([&] { return delegate->finished == 2; }));
  ASSERT_FALSE(delegate->asked.empty());
  EXPECT_EQ(delegate->asked[0].first, server.url("next.html"));
  EXPECT_EQ(delegate->asked[0].second, WebNavigationType::LinkClicked);
  EXPECT_EQ(delegate->started, 2);
  EXPECT_EQ(web->currentURL(), server.url("next.html"));
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "Next");
  ASSERT_TRUE(web->canGoBack());
  web->goBack();
  ASSERT_TRUE(waitUntil([&] { return delegate->finished == 3; }));
  EXPECT_EQ(web->currentURL(), server.url("item.html"));
  EXPECT_FALSE(web->canGoBack());
}

TEST_F(WebViewHostTest, PhoneLinksGoToTheSystemNotThePage) {
  loadItemPage();
  clickElement(*web, "call");
  ASSERT_TRUE(waitUntil([&] { return !platform::Application::shared().openedURLs().empty(); }));
  EXPECT_EQ(platform::Application::shared().openedURLs(), (std::vector<std::string>{"tel:10086"}));
  // For the page the load ends as interrupted, as in the headless view.
  ASSERT_TRUE(waitUntil([&] { return delegate->failed == 1; })) << "the hand-over never ended the load";
  // A later command of the page, refused: when it is asked, the hand-over's
  // load has done all it was to do.
  const size_t asked = delegate->asked.size();
  (void)web->stringByEvaluatingJavaScript("location.href = 'nimbra:marker'; ''");
  ASSERT_TRUE(waitUntil([&] { return delegate->asked.size() > asked; })) << "the marker never reached the client";
  EXPECT_EQ(platform::Application::shared().openedURLs(), (std::vector<std::string>{"tel:10086"})) << "opened twice";
  EXPECT_EQ(delegate->lastError, platform::kWebErrorCancelled);
  EXPECT_EQ(delegate->started, 2);
  EXPECT_EQ(web->currentURL(), server.url("item.html"));
}

TEST_F(WebViewHostTest, ScriptResultsComeBackWhole) {
  loadItemPage();
  struct Case {
    const char* script;
    const char* answer;
  };
  const Case cases[] = {
      {R"('say "hi" and \'bye\' ' + "审批通过")", R"(say "hi" and 'bye' 审批通过)"},
      {"document.getElementById('bridge').textContent", "打开模块"},
      {"6 * 7", "42"},
      {"1 < 2", "true"},
      {"undefined", ""},
      {"null", ""},
      {"({a: 1})", ""},
      {"throw new Error('no')", ""},
      {"(function(){ return 'line one\\nline two'; })()", "line one\nline two"},
  };
  for (const auto& c : cases) EXPECT_EQ(web->stringByEvaluatingJavaScript(c.script), c.answer) << c.script;
}

TEST_F(WebViewHostTest, TheEnginesSnapshotIsThePageAtTheAskedSize) {
  loadItemPage();
  auto picture = web->snapshot(Size(320, 200));
  ASSERT_TRUE(picture) << "the engine drew the page";
  EXPECT_EQ(picture->size(), Size(320, 200));
  int dark = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const auto p = picture->pixel(x, y);
      if (p.r < 100 && p.g < 100 && p.b < 100) ++dark;
    }
  EXPECT_GT(dark, 20) << "the page's text is in it";
  EXPECT_FALSE(web->snapshot(Size(0, 10))) << "an empty size gives nothing";
}

TEST_F(WebViewHostTest, AScriptThatNeverReturnsTimesOutAndTheScreenStaysUsable) {
  loadItemPage();
  auto button = platform::Button::create();
  button->setFrame(Rect(0, 20, 320, 44));
  window->addSubview(button);
  int taps = 0;
  auto tapped = button->addTarget([&](platform::Control&) { ++taps; }, platform::ControlEvent::TouchUpInside);

  const double usual = host::WebKitBackend::scriptTimeout();
  host::WebKitBackend::setScriptTimeout(1.0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(web->stringByEvaluatingJavaScript("while (true) {}"), "");
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  host::WebKitBackend::setScriptTimeout(usual);
  EXPECT_GE(waited, 0.9);
  EXPECT_LT(waited, 5.0);

  click(Point(160, 42));
  EXPECT_EQ(taps, 1);
  // The stuck page was shown afresh and answers again.
  ASSERT_TRUE(waitUntil([&] { return delegate->finished == 2; }));
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "条目 Item 7");
  EXPECT_EQ(web->currentURL(), server.url("item.html"));
}

TEST_F(WebViewHostTest, TheClientsSessionCookiesGoWithThePage) {
  platform::Cookie cookie;
  cookie.domain = "127.0.0.1";
  cookie.name = "JSESSIONID";
  cookie.value = "c0ffee42";
  platform::HttpClient::shared().setCookie(cookie);
  loadItemPage();
  auto requests = server.requestsTo("item.html");
  ASSERT_FALSE(requests.empty());
  auto sent = requests.back().header("Cookie");
  ASSERT_TRUE(sent.has_value());
  EXPECT_NE(sent->find("JSESSIONID=c0ffee42"), std::string::npos) << *sent;
  platform::HttpClient::shared().clearCookies();
}

TEST_F(WebViewHostTest, TheEngineFollowsItsViewAndViewsAboveItKeepTheirClicks) {
  loadItemPage();
  auto* engine = host::WebKitBackend::of(*web);
  auto bounds = [&] {
    settle();
    graphene_rect_t r;
    EXPECT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(engine->engine()), desktop->window().canvas(), &r));
    return Rect(r.origin.x, r.origin.y, r.size.width, r.size.height);
  };
  EXPECT_EQ(bounds(), Rect(0, 64, 320, 504));
  web->setFrame(Rect(20, 100, 200, 300));
  EXPECT_EQ(bounds(), Rect(20, 100, 200, 300));
  web->setHidden(true);
  desktop->window().look();
  EXPECT_FALSE(engine->isShown());
  web->setHidden(false);
  desktop->window().look();
  EXPECT_TRUE(engine->isShown());

  // A box lying on the page, as an alert would: drawn over the page and
  // taking the clicks there.
  auto box = platform::Button::create();
  box->setFrame(Rect(40, 200, 120, 80));
  box->setBackgroundColor(Color::rgb255(255, 0, 255));
  window->addSubview(box);
  int taps = 0;
  auto tapped = box->addTarget([&](platform::Control&) { ++taps; }, platform::ControlEvent::TouchUpInside);
  // The window shows the box once the host has placed it over the page and
  // presented that frame; a loaded machine presents late.
  platform::RGBA8 px{};
  EXPECT_TRUE(waitUntil([&] {
    px = screenshot()->pixel(100, 240);
    return px.r == 255 && px.g == 0 && px.b == 255;
  })) << "the box never showed over the page: the window shows " << int(px.r) << "," << int(px.g) << "," << int(px.b);
  click(Point(100, 240));
  EXPECT_TRUE(waitUntil([&] { return taps == 1; })) << "the click on the box never tapped it";

  // The wheel over the page scrolls the page, not the screen.
  wheel(Point(180, 350), 5);
  EXPECT_TRUE(waitUntil([&] { return web->stringByEvaluatingJavaScript("window.scrollY") != "0"; }));
}

// A box drawn over the only page on screen, then the page and the box
// taken away together (a screen with a loading box replaced by another):
// the window shows what lies there now, not the box.
TEST_F(WebViewHostTest, WhatLayOverTheLastPageGoesWithIt) {
  loadItemPage();
  // Partly beyond the window's right edge, as a box centred on a screen
  // that slides away.
  auto box = std::make_shared<platform::View>(Rect(200, 314, 150, 80));
  box->setBackgroundColor(Color::rgb255(255, 0, 255));
  window->addSubview(box);
  settle();
  auto magenta = [&] {
    auto px = screenshot()->pixel(260, 350);
    return px.r == 255 && px.g == 0 && px.b == 255;
  };
  ASSERT_TRUE(waitUntil(magenta)) << "the box never showed over the page";

  web->removeFromSuperview();
  box->removeFromSuperview();
  settle();
  EXPECT_TRUE(waitUntil([&] { return !magenta(); })) << "the box stayed on the window after its page went";
  auto px = screenshot()->pixel(260, 350);
  EXPECT_EQ(px.r, 255);
  EXPECT_EQ(px.g, 255);
  EXPECT_EQ(px.b, 255) << "the white window is not what shows where the box was";
}

}  // namespace
}  // namespace nimbra::test
