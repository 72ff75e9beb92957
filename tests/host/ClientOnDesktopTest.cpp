// The whole client in the desktop window, as `nimbra --demo` runs it: the
// demo server in the process, the client started on the application, and a
// person who clicks and types through the X server into the window, logs
// in as the demo user and lands on the work centre, whose server page the
// browser engine shows.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/ListView.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "home/SliderViewController.h"
#include "home/WorkCenterViewController.h"
#include "host/WebKitBackend.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextField.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

using platform::Point;
using platform::Rect;

// Stands between a web view and the screen that answers it: every question
// goes on to that screen, and what it was asked and how it answered is
// written down.
class Witness : public platform::WebViewDelegate {
 public:
  explicit Witness(std::shared_ptr<platform::WebViewDelegate> client) : client_(std::move(client)) {}
  bool shouldStartLoad(platform::WebView& web, const platform::WebNavigation& navigation) override {
    bool answer = client_->shouldStartLoad(web, navigation);
    asked.push_back({navigation.url, answer});
    return answer;
  }
  void didStartLoad(platform::WebView& web) override {
    ++started;
    client_->didStartLoad(web);
  }
  void didFinishLoad(platform::WebView& web) override { client_->didFinishLoad(web); }
  void didFailLoad(platform::WebView& web, int code, const std::string& message) override {
    client_->didFailLoad(web, code, message);
  }
  std::vector<std::pair<std::string, bool>> asked;
  int started = 0;

 private:
  std::shared_ptr<platform::WebViewDelegate> client_;
};

class ClientOnDesktopTest : public ClientOnDesktop {
 protected:
  void TearDown() override {
    if (web && witness) web->setDelegate(witnessed);
    web.reset();
    ClientOnDesktop::TearDown();
  }

  std::shared_ptr<platform::WebView> web;
  std::shared_ptr<Witness> witness;
  std::shared_ptr<platform::WebViewDelegate> witnessed;
};

TEST_F(ClientOnDesktopTest, ThePersonLogsInByMouseAndKeysAndTheWorkCentreOpensInTheEngine) {
  logInByMouse();
  if (HasFatalFailure()) return;
  auto drawer = top<SliderViewController>();
  ASSERT_TRUE(waitUntil([&] { return std::dynamic_pointer_cast<WorkCenterViewController>(drawer->MainVC()) != nullptr; }));
  auto centre = std::dynamic_pointer_cast<WorkCenterViewController>(drawer->MainVC());
  ASSERT_TRUE(centre->workvc());
  web = centre->workvc()->webView();
  ASSERT_TRUE(web);
  auto* engine = host::WebKitBackend::of(*web);
  ASSERT_NE(engine, nullptr) << "the work centre's page is not in the browser engine";

  // (b) The server's home page, loaded by the engine with its own title.
  ASSERT_TRUE(waitUntil([&] { return !web->isLoading() && engine->title() == WorkCenterViewController::kTitle; }))
      << "the work centre's page never finished; title \"" << engine->title() << "\"";
  EXPECT_NE(web->currentURL().find(WorkCenterViewController::kHomePagePath), std::string::npos) << web->currentURL();
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.querySelector('h1').textContent"),
            WorkCenterViewController::kTitle);
  waitForStillScreen("the hand-over's push");
  if (HasFatalFailure()) return;

  // (a) The window shows the home: the native part is what the renderer
  // draws of the client's tree, and the engine draws the page over the web
  // view (the page's own ground, not the window's).
  Rect page = web->convertRect(web->bounds(), nullptr);
  expectNativePartAsRendered(page);
  // The engine paints in a process of its own, a moment after the load
  // ended: the page's ground is looked for until it shows.
  const int gx = static_cast<int>((page.maxX() - 4) * scale), gy = static_cast<int>((page.maxY() - 4) * scale);
  platform::Image::Ptr shown;
  bool pageShown = false;
  // (Each capture waits for two new frames; the limit only guards against a hang.)
  for (auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(60));
       !pageShown && std::chrono::steady_clock::now() < until;) {
    shown = screenshot();
    auto ground = shown->pixel(gx, gy);
    pageShown = ground.r == 0xf2 && ground.g == 0xf4 && ground.b == 0xf7;
  }
  EXPECT_TRUE(pageShown) << "the window does not show the page's ground over the web view";
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) shown->writePng(std::string(dir) + "/desktop_home.png");

  // (c) A "nimbra:" link in the page, clicked: the client's page screen is
  // asked, refuses it, and the engine loads nothing.
  witnessed = web->delegate();
  ASSERT_TRUE(witnessed);
  witness = std::make_shared<Witness>(witnessed);
  web->setDelegate(witness);
  const std::string before = web->currentURL();
  ASSERT_EQ(web->stringByEvaluatingJavaScript(
                "(function(){var a=document.createElement('a');a.id='locate';a.href='nimbra:gps:setPos';"
                "a.textContent='定位';a.style.cssText='display:block;height:60px;line-height:60px;padding-left:12px';"
                "document.body.insertBefore(a,document.body.firstChild);return 'added';})()"),
            "added");
  waitForPaint();
  clickElement(*web, "locate");
  ASSERT_TRUE(waitUntil([&] { return !witness->asked.empty(); })) << "the link never reached the client";
  EXPECT_EQ(witness->asked[0].first, "nimbra:gps:setPos");
  EXPECT_FALSE(witness->asked[0].second) << "the client let its own command load as a page";
  // Refused in the engine's own asking: no load starts for it.
  EXPECT_EQ(witness->started, 0);
  EXPECT_EQ(web->currentURL(), before);
  EXPECT_EQ(engine->title(), WorkCenterViewController::kTitle);
  // The same document: what the script added is still there.
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.getElementById('locate') !== null"), "true");
}

// Back from an item to its list, and a search in it: the window shows each
// row where the list holds it, and the top row drawn opens its own item.
TEST_F(ClientOnDesktopTest, AListAfterAnItemAndAfterASearchShowsTheRowsATapOpens) {
  logInByMouse();
  if (HasFatalFailure()) return;
  auto drawer = top<SliderViewController>();
  ASSERT_TRUE(waitUntil([&] { return drawer->MainVC() && drawer->LeftVC(); }));
  waitForStillScreen("the home coming in");

  // The news from the menu.
  clickMenuEntry(2, "the news entry");
  if (HasFatalFailure()) return;
  std::shared_ptr<MainView> hub;
  std::shared_ptr<ListView> list;
  ASSERT_TRUE(waitUntil([&] {
    hub = std::dynamic_pointer_cast<MainView>(drawer->MainVC());
    list = hub ? std::dynamic_pointer_cast<ListView>(hub->listView()) : nullptr;
    return list && list->data().size() >= 10 && ServerCall::shared().pending() == 0;
  })) << "the news list never loaded";
  expectRowsAsRendered(*list, "first shown");

  // An item, and back.
  const auto opensTopRow = [&](const char* when) {
    const std::string first = platform::stringOf(list->data()[0], "id");
    clickWhenReachable(list->theTable()->cellForRow(platform::IndexPath(0, 0)), "the top row");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return hub->currType() == std::optional<std::string>("2"); }))
        << when << ": the top row opened nothing";
    EXPECT_EQ(hub->currDetail().value_or(""), first) << when << ": the top row opened another item";
  };
  opensTopRow("first shown");
  if (HasFatalFailure()) return;
  waitForSettledScreen("the item page");
  clickWhenReachable(hub->leftButton(), "the page's back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return hub->currType() == std::optional<std::string>("1") && !list->view()->isHidden() &&
                                     ServerCall::shared().pending() == 0; }))
      << "back did not show the list";
  expectRowsAsRendered(*list, "after back");
  opensTopRow("after back");
  if (HasFatalFailure()) return;

  // Back again, then a search.
  waitForSettledScreen("the item page");
  clickWhenReachable(hub->leftButton(), "the page's back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return hub->currType() == std::optional<std::string>("1"); }));
  waitForSettledScreen("the list shown again");
  auto field = hub->mySearchBar()->textField();
  clickWhenReachable(field, "the search field");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return field->isFirstResponder(); }));
  typeText("制度");
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return list->keyword() == "制度" && ServerCall::shared().pending() == 0 &&
                                     !list->data().empty(); }))
      << "the search never ended: keyword \"" << list->keyword() << "\", " << list->data().size() << " rows, "
      << ServerCall::shared().pending() << " calls out, the field " << (field->isFirstResponder() ? "edited" : "left")
      << ", the field holds \"" << field->text() << "\"";
  waitForStillScreen("the search's rows coming in");
  if (hub->view()->viewWithTag(MainView::kTapCatcherTag)) {
    click(centreOf(*list->theTable()));  // the first tap ends the search's editing
    ASSERT_TRUE(waitUntil([&] { return !hub->view()->viewWithTag(MainView::kTapCatcherTag); }))
        << "the tap did not end the search's editing";
  }
  expectRowsAsRendered(*list, "after a search");
  opensTopRow("after a search");
}

}  // namespace
}  // namespace nimbra::test
