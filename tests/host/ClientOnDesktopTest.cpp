// The whole client in the desktop window, as `nimbra --demo` runs it: the
// demo server in the process, the client started on the application, and a
// person who clicks and types through the X server into the window, logs
// in as the demo user and lands on the work centre, whose server page the
// browser engine shows.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Start.h"
#include "content/ListView.h"
#include "core/ServerCall.h"
#include "home/LeftViewController.h"
#include "home/MainView.h"
#include "home/SliderViewController.h"
#include "home/WorkCenterViewController.h"
#include "host/WebKitBackend.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextField.h"
#include "shell/AppDelegate.h"
#include "shell/LoginView.h"
#include "widgets/MyNavBar.h"
#include "tests/host/HostFixture.h"
#include "tests/support/TestEnvironment.h"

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

class ClientOnDesktopTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // Only the client's own window is shown.
    window->setHidden(true);
    window.reset();
    // The order of `nimbra --demo`: the server first, so the login screen
    // finds it configured.
    demo = app::startDemoServer();
    ASSERT_TRUE(demo) << "the demo server did not start";
    // Someone who has seen the work centre's guide for this version (its
    // three steps would lie over the page), and, while no personal centre
    // is registered, a blank one: the login's hand-over needs all three
    // panels of the home.
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString(platform::Device::bundleVersion(),
                                                                         WorkCenterViewController::kGuideVersionKey));
    delegate = app::startClient(platform::Application::shared(), platform::Value::object());
    ASSERT_TRUE(delegate);
    auto& classes = platform::ClassRegistry::shared();
    if (!classes.has(services::classname::kRightViewController))
      classes.registerFactory<platform::ViewController>(services::classname::kRightViewController,
                                                        [] { return std::make_shared<platform::ViewController>(); });
  }

  void TearDown() override {
    if (web && witness) web->setDelegate(witnessed);
    web.reset();
    // The screens go before the engine and the window they are shown in,
    // and the server they talk to after them.
    platform::Application::shared().setDelegate(nullptr);
    delegate.reset();
    HostFixture::TearDown();
    demo.reset();
  }

  platform::NavigationController::Ptr stack() const { return delegate ? delegate->navigationController() : nullptr; }

  // The screen on top of the client's navigation stack, as `T`.
  template <class T>
  std::shared_ptr<T> top() const {
    auto nav = stack();
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
  }

  // The middle of `view` in window points.
  static Point centreOf(const platform::View& view) {
    Rect r = view.convertRect(view.bounds(), nullptr);
    return Point(r.midX(), r.midY());
  }

  // Waits as a person would for the login screen to be ready for input:
  // nothing out on the server road and its loading overlay (which takes
  // every touch) down. A configured server's configuration is fetched as
  // the screen appears.
  void waitForIdleLogin(const LoginView& login) {
    ASSERT_TRUE(waitUntil([&] { return ServerCall::shared().pending() == 0 && !login.isLoadingShown(); }, 30))
        << "the login screen stayed busy";
  }

  // Clicks a text field and waits until it is being edited.
  void clickField(const std::shared_ptr<platform::TextField>& field) {
    const Point at = centreOf(*field);
    click(at);
    if (!waitUntil([&] { return field->isFirstResponder(); }, 20)) {
      auto hit = delegate->window()->hitTest(at);
      screenshot()->writePng(platform::fs::join(sandboxRoot(), "missed-click.png"));
      FAIL() << "the click at " << at.x << "," << at.y << " did not reach the field; there lies "
             << (hit ? hit->className() : "nothing") << "; the window's picture is missed-click.png in " << sandboxRoot()
             << " (kept with NIMBRA_KEEP_SANDBOX=1)";
    }
  }

  // Compares what the X server shows of the client's window with what the
  // renderer draws of the same tree, everywhere but over `hole` (window
  // points), where the browser engine draws.
  void expectNativePartAsRendered(const Rect& hole) {
    auto shown = screenshot();
    ASSERT_TRUE(shown);
    auto drawn = platform::renderToImage(*delegate->window(), scale, true);
    ASSERT_EQ(shown->pixelWidth(), drawn->pixelWidth());
    ASSERT_EQ(shown->pixelHeight(), drawn->pixelHeight());
    const double w = 320 * scale, h = 568 * scale;
    const Rect strips[] = {
        Rect(0, 0, w, hole.minY() * scale),
        Rect(0, hole.maxY() * scale, w, h - hole.maxY() * scale),
        Rect(0, hole.minY() * scale, hole.minX() * scale, hole.height() * scale),
        Rect(hole.maxX() * scale, hole.minY() * scale, w - hole.maxX() * scale, hole.height() * scale),
    };
    int compared = 0;
    for (const Rect& strip : strips) {
      if (strip.width() < 1 || strip.height() < 1) continue;
      ++compared;
      EXPECT_LE(differingShare(*shown->cropped(strip), *drawn->cropped(strip)), 0.002)
          << "strip at " << strip.minX() << "," << strip.minY() << " " << strip.width() << "x" << strip.height();
    }
    EXPECT_GT(compared, 0) << "the page covers the whole window: nothing native to compare";
  }

  // The splash, the login screen, the demo account typed by keys and the
  // login button clicked, as a person does; ends when the home is on top.
  void logInByMouse() {
    // The splash hands over to the login screen on the real clock.
    ASSERT_TRUE(waitUntil([&] { return top<LoginView>() && top<LoginView>()->isViewLoaded(); }, 20))
        << "no login screen";
    auto login = top<LoginView>();
    pump(0.5);  // the push of the login screen ends
    waitForIdleLogin(*login);

    clickField(login->loginId());
    typeText("demo");
    pressKey(XK_Tab);
    ASSERT_TRUE(login->password()->isFirstResponder()) << "Tab did not move to the password";
    typeText("demo");
    pressKey(XK_Return);
    EXPECT_EQ(login->loginId()->text(), "demo");
    EXPECT_EQ(login->password()->text(), "demo");
    ASSERT_TRUE(waitUntil([&] { return !login->keyboardVisible(); }, 20)) << "Return kept the keyboard up";
    pump(0.4);  // the form goes back down
    waitForIdleLogin(*login);

    click(centreOf(*login->loginBtn()));
    ASSERT_TRUE(waitUntil([&] { return top<SliderViewController>() != nullptr; }, 30)) << "never reached the home";
  }

  // Waits until a click at the middle of `view` would reach it (no
  // animation or cover in the way), then clicks there.
  void clickWhenReachable(const platform::View::Ptr& view, const char* what) {
    ASSERT_TRUE(view) << what << " is not there";
    auto reaches = [&] {
      for (auto hit = delegate->window()->hitTest(centreOf(*view)); hit; hit = hit->superview())
        if (hit == view) return true;
      return false;
    };
    ASSERT_TRUE(waitUntil(reaches, 10)) << "a click on " << what << " would not reach it";
    click(centreOf(*view));
  }

  // Compares what the X server shows of each row of `list` in view with
  // what the renderer draws of the client's tree there now, and finds the
  // rows one under the other in their order from the list's top. Nothing
  // asks the window to draw here: it shows what it drew by itself.
  void expectRowsAsRendered(const ListView& list, const char* when) {
    // A row's picture may still arrive while the window is captured (and a
    // loaded machine presents late): the capture is taken again until the
    // window agrees with the view tree or a few seconds have passed. Rows
    // drawn in the wrong order stay wrong however long one waits.
    std::vector<std::string> faults;
    int rows = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
      pump(0.5);
      auto shown = screenshot();
      if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) shown->writePng(std::string(dir) + "/rows_" + when + ".png");
      auto drawn = platform::renderToImage(*delegate->window(), scale, true);
      ASSERT_TRUE(shown && drawn);
      faults.clear();
      rows = 0;
      const Rect table = list.theTable()->convertRect(list.theTable()->bounds(), nullptr);
      for (int row = 0; row < static_cast<int>(list.data().size()); ++row) {
        auto cell = list.theTable()->cellForRow(platform::IndexPath(row, 0));
        if (!cell) continue;
        EXPECT_EQ(cell->frame(), list.theTable()->rectForRow(platform::IndexPath(row, 0)))
            << when << ": row " << row << " lies elsewhere than its place in the list";
        Rect r = cell->convertRect(cell->bounds(), nullptr).intersection(table);
        if (r.height() < 4) continue;
        ++rows;
        Rect px(r.minX() * scale, r.minY() * scale, r.width() * scale, r.height() * scale);
        const double share = differingShare(*shown->cropped(px), *drawn->cropped(px));
        if (share > 0.002)
          faults.push_back(std::string(when) + ": row " + std::to_string(row) + " (\"" +
                           platform::stringOf(list.data()[static_cast<size_t>(row)], "subject") +
                           "\") is shown otherwise than the list holds it (" + std::to_string(share) + " of its pixels)");
      }
      if (faults.empty()) break;
    }
    for (const auto& fault : faults) ADD_FAILURE() << fault;
    EXPECT_GT(rows, 2) << when << ": no rows in view";
  }

  app::DemoHandle demo;
  std::shared_ptr<AppDelegate> delegate;
  std::shared_ptr<platform::WebView> web;
  std::shared_ptr<Witness> witness;
  std::shared_ptr<platform::WebViewDelegate> witnessed;
};

TEST_F(ClientOnDesktopTest, ThePersonLogsInByMouseAndKeysAndTheWorkCentreOpensInTheEngine) {
  logInByMouse();
  if (HasFatalFailure()) return;
  auto drawer = top<SliderViewController>();
  ASSERT_TRUE(waitUntil([&] { return std::dynamic_pointer_cast<WorkCenterViewController>(drawer->MainVC()) != nullptr; },
                        10));
  auto centre = std::dynamic_pointer_cast<WorkCenterViewController>(drawer->MainVC());
  ASSERT_TRUE(centre->workvc());
  web = centre->workvc()->webView();
  ASSERT_TRUE(web);
  auto* engine = host::WebKitBackend::of(*web);
  ASSERT_NE(engine, nullptr) << "the work centre's page is not in the browser engine";

  // (b) The server's home page, loaded by the engine with its own title.
  ASSERT_TRUE(waitUntil([&] { return !web->isLoading() && engine->title() == WorkCenterViewController::kTitle; }, 30))
      << "the work centre's page never finished; title \"" << engine->title() << "\"";
  EXPECT_NE(web->currentURL().find(WorkCenterViewController::kHomePagePath), std::string::npos) << web->currentURL();
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.querySelector('h1').textContent"),
            WorkCenterViewController::kTitle);
  pump(0.5);  // the hand-over's push ends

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
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !pageShown && std::chrono::steady_clock::now() < until; pump(0.1)) {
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
  pump(0.2);
  click(centreOfElement(*web, "locate"));
  ASSERT_TRUE(waitUntil([&] { return !witness->asked.empty(); }, 10)) << "the link never reached the client";
  EXPECT_EQ(witness->asked[0].first, "nimbra:gps:setPos");
  EXPECT_FALSE(witness->asked[0].second) << "the client let its own command load as a page";
  pump(0.5);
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
  ASSERT_TRUE(waitUntil([&] { return drawer->MainVC() && drawer->LeftVC(); }, 10));
  pump(0.5);

  // The news from the menu.
  std::shared_ptr<MyNavBar> bar;
  std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
    if (!v || v->isHidden() || bar) return;
    if ((bar = std::dynamic_pointer_cast<MyNavBar>(v))) return;
    for (const auto& sub : v->subviews()) find(sub);
  };
  find(drawer->MainVC()->view());
  ASSERT_TRUE(bar && bar->leftControl) << "the work centre shows no menu button";
  clickWhenReachable(bar->leftControl, "the menu button");
  if (HasFatalFailure()) return;
  clickWhenReachable(std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC())->entryButton(LeftViewController::kFirstEntryTag + 2), "the news entry");
  if (HasFatalFailure()) return;
  std::shared_ptr<MainView> hub;
  std::shared_ptr<ListView> list;
  ASSERT_TRUE(waitUntil([&] {
    hub = std::dynamic_pointer_cast<MainView>(drawer->MainVC());
    list = hub ? std::dynamic_pointer_cast<ListView>(hub->listView()) : nullptr;
    return list && list->data().size() >= 10 && ServerCall::shared().pending() == 0;
  }, 30)) << "the news list never loaded";
  pump(0.8);  // the drawer closes, the header slides away
  expectRowsAsRendered(*list, "first shown");

  // An item, and back.
  const auto opensTopRow = [&](const char* when) {
    const std::string first = platform::stringOf(list->data()[0], "id");
    clickWhenReachable(list->theTable()->cellForRow(platform::IndexPath(0, 0)), "the top row");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return hub->currType() == std::optional<std::string>("2"); }, 10))
        << when << ": the top row opened nothing";
    EXPECT_EQ(hub->currDetail().value_or(""), first) << when << ": the top row opened another item";
  };
  opensTopRow("first shown");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return ServerCall::shared().pending() == 0; }, 30));
  pump(0.8);
  clickWhenReachable(hub->leftButton(), "the page's back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return hub->currType() == std::optional<std::string>("1") && !list->view()->isHidden() &&
                                     ServerCall::shared().pending() == 0; }, 30))
      << "back did not show the list";
  pump(0.8);
  expectRowsAsRendered(*list, "after back");
  opensTopRow("after back");
  if (HasFatalFailure()) return;

  // Back again, then a search.
  ASSERT_TRUE(waitUntil([&] { return ServerCall::shared().pending() == 0; }, 30));
  pump(0.8);
  clickWhenReachable(hub->leftButton(), "the page's back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return hub->currType() == std::optional<std::string>("1"); }, 30));
  pump(0.8);
  auto field = hub->mySearchBar()->textField();
  clickWhenReachable(field, "the search field");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return field->isFirstResponder(); }, 10));
  typeText("制度");
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return list->keyword() == "制度" && ServerCall::shared().pending() == 0 &&
                                     !list->data().empty(); }, 30))
      << "the search never ended: keyword \"" << list->keyword() << "\", " << list->data().size() << " rows, "
      << ServerCall::shared().pending() << " calls out, the field " << (field->isFirstResponder() ? "edited" : "left")
      << ", the field holds \"" << field->text() << "\"";
  pump(0.8);
  if (hub->view()->viewWithTag(MainView::kTapCatcherTag)) {
    click(centreOf(*list->theTable()));  // the first tap ends the search's editing
    pump(0.8);
  }
  expectRowsAsRendered(*list, "after a search");
  opensTopRow("after a search");
}

}  // namespace
}  // namespace nimbra::test
