#pragma once
// The whole client in the desktop window, as `nimbra --demo` runs it: the
// demo server in the process, the client started on the application, and a
// person who clicks and types through the X server into the window. The
// fixture logs in as that person would and finds what a person aims at.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Start.h"
#include "app/demo/Demo.h"
#include "content/ListView.h"
#include "content/MessageChatViewController.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "core/Services.h"
#include "home/LeftViewController.h"
#include "home/MainView.h"
#include "home/hub/LoginHub.h"
#include "home/hub/LoginTimers.h"
#include "home/SliderViewController.h"
#include "home/WorkCenterViewController.h"
#include "schedule/ScheduleServer.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "shell/AppDelegate.h"
#include "shell/LoginView.h"
#include "widgets/MyNavBar.h"
#include "widgets/ServerImage.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"
#include "tests/host/HostFixture.h"
#include "tests/host/ScreenChecks.h"
#include "tests/host/SpeechBoxWindow.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"
#include "home/ProcessScreens.h"

namespace nimbra::test {

class ClientOnDesktop : public HostFixture {
 protected:
  using Point = platform::Point;
  using Rect = platform::Rect;

  void SetUp() override {
    HostFixture::SetUp();
    // Only the client's own window is shown.
    window->setHidden(true);
    window.reset();
    // The order of `nimbra --demo`: the server first, so the login screen
    // finds it configured.
    demo = app::startDemoServer();
    ASSERT_TRUE(demo) << "the demo server did not start";
    // The demo offers a newer client once the home has its configuration:
    // the offer's alert would come over whatever a test is clicking, at no
    // moment a test can wait for. Its check goes to a closed port (a failed
    // check shows nothing); a test of the offer sets its own host here.
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString("127.0.0.1:1",
                                                                         Session::kDefaultsCheckVersionHost));
    beforeClientStarts();
    if (HasFatalFailure()) return;
    // Someone who has seen the work centre's guide for this version (its
    // three steps would lie over the page; a test of a first run asks for
    // it), and, while no personal centre is registered, a blank one: the
    // login's hand-over needs all three panels of the home.
    if (!firstRunGuide) {
      ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString(
          platform::Device::bundleVersion(), WorkCenterViewController::kGuideVersionKey));
    }
    delegate = app::startClient(platform::Application::shared(), platform::Value::object());
    ASSERT_TRUE(delegate);
    auto& classes = platform::ClassRegistry::shared();
    if (!classes.has(services::classname::kRightViewController))
      classes.registerFactory<platform::ViewController>(services::classname::kRightViewController,
                                                        [] { return std::make_shared<platform::ViewController>(); });
  }

  // Between the demo server's start and the client's: where a test sets up
  // what the client reads as it starts (its server address, the chat
  // server's settings).
  virtual void beforeClientStarts() {}
  // From beforeClientStarts: the client's server is a server of the test's
  // on loopback `port` (one that answers as the demo does, with what the
  // test scripts), saved as a person's own; and the person said Never to
  // the offer of a newer client, whose alert would come over the screens
  // at no moment a test can wait for.
  static void useOwnServer(int port) {
    auto& settings = Session::current().settings();
    settings.setServerName("custom");
    settings.setServerIP("127.0.0.1");
    settings.setServerPort(std::to_string(port));
    settings.setClientCheckVersionPolicy("1");
    ASSERT_TRUE(Session::current().saveClientData());
  }
  // Set before SetUp: the work centre shows its first-run guide, as to
  // someone who never saw this version.
  bool firstRunGuide = false;

  void TearDown() override {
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
    ASSERT_TRUE(waitUntil([&] { return ServerCall::shared().pending() == 0 && !login.isLoadingShown(); }))
        << "the login screen stayed busy";
  }

  // Whether nothing on the screen moves: no push or pop under way, no view
  // animation pending and no shown list dragged, gliding or with an
  // animated scroll still to land. (A list's animated scroll lands at once
  // when its time is up: a list whose header has just gone back after a
  // load stands still for that time, then jumps by the header's height.)
  bool screenStill() const {
    auto nav = stack();
    if ((nav && nav->isTransitioning()) || platform::Animation::runningCount() != 0) return false;
    bool still = true;
    screens::eachShownView([&](const platform::View::Ptr& v) {
      if (auto s = std::dynamic_pointer_cast<platform::ScrollView>(v))
        still = still && !s->isDragging() && !s->isDecelerating() && !s->isScrollAnimating();
    });
    return still;
  }

  // Waits until nothing on the screen moves, so a click lands where the
  // view will stay (a press on a gliding list only stops it). (A fixed
  // pause was overtaken on a loaded machine: the click landed while the
  // login screen still slid in.)
  void waitForStillScreen(const char* what) {
    ASSERT_TRUE(waitUntil([&] { return screenStill(); })) << what << " never ended";
  }

  // Waits until the screen may be pictured or compared: nothing moving,
  // nothing out on the server road, no server picture still coming and no
  // shown page still loading. (A fixed pause before a picture was
  // overtaken on a loaded machine: rows without their avatars, a page
  // half drawn.)
  void waitForSettledScreen(const char* what) {
    auto& pictures = ServerImageManager::shared();
    ASSERT_TRUE(
        waitUntil([&] { return screens::finished(stack()) && screenStill() && pictures.loadingCount() == 0; }))
        << what << " never settled: " << ServerCall::shared().pending() << " requests out, "
        << platform::Animation::runningCount() << " animations, " << pictures.loadingCount() << " pictures coming";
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

  // Waits for the login screen (the splash hands over to it on the real
  // clock) to be ready for input, clicks its login field and types the
  // demo account by keys, Tab between the two; ends with the password
  // being edited. Null (the failure recorded) when it never could.
  std::shared_ptr<LoginView> typeDemoAccount() {
    if (!waitUntil([&] { return top<LoginView>() && top<LoginView>()->isViewLoaded(); })) {
      ADD_FAILURE() << "no login screen";
      return nullptr;
    }
    auto login = top<LoginView>();
    waitForStillScreen("the push of the login screen");
    if (HasFatalFailure()) return nullptr;
    waitForIdleLogin(*login);
    if (HasFatalFailure()) return nullptr;
    clickField(login->loginId());
    if (HasFatalFailure()) return nullptr;
    typeText("demo");
    pressKey(XK_Tab);
    if (!login->password()->isFirstResponder()) {
      ADD_FAILURE() << "Tab did not move to the password";
      return nullptr;
    }
    typeText("demo");
    EXPECT_EQ(login->loginId()->text(), "demo");
    EXPECT_EQ(login->password()->text(), "demo");
    return login;
  }

  // The splash, the login screen, its login field clicked, the demo
  // account typed by keys and Return pressed in the password, which logs
  // in; ends when the home is on top.
  void logInByMouse() {
    ASSERT_TRUE(typeDemoAccount());
    pressKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return top<SliderViewController>() != nullptr; })) << "never reached the home";
  }

  // Whether a click at the middle of `view` would reach it now (no cover,
  // no other view in the way).
  bool reachable(const platform::View::Ptr& view) const {
    for (auto hit = delegate->window()->hitTest(centreOf(*view)); hit; hit = hit->superview())
      if (hit == view) return true;
    return false;
  }

  // Waits until a click at the middle of `view` would reach it and stay
  // there (nothing moving, see screenStill), then clicks there. A list
  // whose scroll is still to land moves under the pointer between the
  // press and the release, and the button pressed never hears its click.
  void clickWhenReachable(const platform::View::Ptr& view, const char* what) {
    ASSERT_TRUE(view) << what << " is not there";
    // The limit only guards against a hang: on a loaded machine a page's
    // cover (its loading, an animation) can stay up for many seconds.
    if (!waitUntil([&] { return screenStill() && reachable(view); }, 60)) {
      auto hit = delegate->window()->hitTest(centreOf(*view));
      FAIL() << "a click on " << what << " would not reach it: "
             << (!screenStill() ? "the screen kept moving"
                                : std::string("there lies ") + (hit ? hit->className() : "nothing"));
    }
    click(centreOf(*view));
  }

  // Speaks to the assistant as a person does on the desktop: clicks its
  // `microphone`, clicks into the speech box that opens and types `words`
  // there by keys, Return ending them; ends when the box has gone.
  void sayIntoSpeechBox(const platform::View::Ptr& microphone, const std::string& words) {
    clickWhenReachable(microphone, "the microphone");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return shownSpeechBoxEntry() != nullptr; }, 20)) << "no speech box opened";
    clickWidget(shownSpeechBoxEntry());
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return speechBoxHasKeys(); }, 20)) << "the box's field never had the keys";
    typeText(words);
    pressKeyInClosingWindow(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return shownSpeechBox() == nullptr; })) << "the box stayed";
  }

  // Opens the menu by the centre screen's visible menu button and clicks
  // its entry `entry` (0: the first), as a person does.
  void clickMenuEntry(int entry, const char* what) {
    auto drawer = top<SliderViewController>();
    ASSERT_TRUE(drawer && drawer->MainVC());
    std::shared_ptr<MyNavBar> bar;
    std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
      if (!v || v->isHidden() || bar) return;
      if ((bar = std::dynamic_pointer_cast<MyNavBar>(v))) return;
      for (const auto& sub : v->subviews()) find(sub);
    };
    find(drawer->MainVC()->view());
    ASSERT_TRUE(bar && bar->leftControl) << "the centre screen shows no menu button";
    clickWhenReachable(bar->leftControl, "the menu button");
    if (::testing::Test::HasFatalFailure()) return;
    auto menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
    ASSERT_TRUE(menu);
    auto button = menu->entryButton(LeftViewController::kFirstEntryTag + entry);
    ASSERT_TRUE(button) << what << " is not in the menu";
    // An entry below the menu's fold: its arrow scrolls the rest up first.
    waitForStillScreen("the menu opening");
    if (!reachable(button) && menu->hintButton() && !menu->hintButton()->isHidden()) {
      click(centreOf(*menu->hintButton()));
      waitForStillScreen("the menu scrolling");
    }
    clickWhenReachable(button, what);
  }

  // Scrolls `table` at once so that row `row` (its first section) lies in
  // its middle; hands back the row's cell once it is laid out (null, the
  // failure recorded, when it never is).
  platform::TableViewCell::Ptr scrollRowToMiddle(platform::TableView& table, int row) {
    table.scrollToRow(platform::IndexPath(row, 0), platform::TableViewScrollPosition::Middle, false);
    platform::TableViewCell::Ptr cell;
    if (!waitUntil([&] { return (cell = table.cellForRow(platform::IndexPath(row, 0))) != nullptr; }))
      ADD_FAILURE() << "row " << row << " never came into view";
    return cell;
  }

  // The home's main screen, when the centre shows it.
  std::shared_ptr<MainView> hub() const {
    auto drawer = top<SliderViewController>();
    return drawer ? std::dynamic_pointer_cast<MainView>(drawer->MainVC()) : nullptr;
  }

  // Waits until the hub's first refresh of the schedules has stored them.
  // That refresh starts on the hub's first check, a moment after the home
  // comes in: before it nothing is out on the server road either, and a
  // schedule page opened then reads a store the refresh fills only later.
  void waitForTheHubsSchedules() {
    ASSERT_TRUE(waitUntil([&] {
      auto drawer = top<SliderViewController>();
      if (!drawer) return false;
      auto timers = drawer->loginHub() ? drawer->loginHub()->timers() : nullptr;
      return timers && timers->updatedHistory(hub::LoginTimers::kLastUpdatedScheduleDate) &&
             ServerCall::shared().pending() == 0 && ScheduleServer::storeQueue()->waitIdle(0.01);
    })) << "the hub's first refresh never ended";
  }

  // Logs in by mouse and opens the menu's entry `entry`; ends, with
  // nothing moving, when the main screen's list holds more than `rows`
  // rows and nothing is out on the server road. Null (the failure
  // recorded) when it never does.
  std::shared_ptr<ListView> openMenuList(int entry, const char* what, int rows = 0) {
    logInByMouse();
    if (HasFatalFailure()) return nullptr;
    waitForStillScreen("the home coming in");
    return listOfMenuEntry(entry, what, rows);
  }
  // From the home, logged in: clicks the menu's entry `entry` and ends as
  // openMenuList does.
  std::shared_ptr<ListView> listOfMenuEntry(int entry, const char* what, int rows = 0) {
    clickMenuEntry(entry, what);
    if (HasFatalFailure()) return nullptr;
    std::shared_ptr<ListView> list;
    if (!waitUntil([&] {
          list = hub() ? std::dynamic_pointer_cast<ListView>(hub()->listView()) : nullptr;
          return list && static_cast<int>(list->data().size()) > rows && ServerCall::shared().pending() == 0;
        })) {
      ADD_FAILURE() << what << ": the list never loaded";
      return nullptr;
    }
    waitForStillScreen("the list coming in");
    return list;
  }

  // The menu's entry whose label is `label` (-1 when the login lists none).
  static int menuEntryLabelled(const std::string& label) {
    const platform::Value modules = Session::current().login().resultServerModules();
    for (size_t i = 0; i < modules.size(); ++i)
      if (platform::stringOf(modules[i], "label") == label) return static_cast<int>(i);
    return -1;
  }

  // Scrolls `list` at once to its row whose "id" is `id` and clicks it
  // when a click reaches it.
  void clickRowWithId(const ListView& list, const std::string& id, const char* what) {
    int row = -1;
    for (size_t i = 0; i < list.data().size(); ++i)
      if (platform::stringOf(list.data()[i], "id") == id) row = static_cast<int>(i);
    ASSERT_GE(row, 0) << what << " is not listed";
    auto cell = scrollRowToMiddle(*list.theTable(), row);
    if (HasFatalFailure()) return;
    clickWhenReachable(cell, what);
  }

  // From the home, logged in: the menu's 事项交流 and its conversation of
  // item 3, as a person opens them; ends when its `rows` rows are in and
  // the screen has settled. Null (the failure recorded) when it never
  // opens.
  std::shared_ptr<MessageChatViewController> openItemConversation(size_t rows) {
    const int entry = menuEntryLabelled("事项交流");
    if (entry < 0) {
      ADD_FAILURE() << "the demo menu has no item conversations";
      return nullptr;
    }
    auto list = listOfMenuEntry(entry, "the item conversations");
    if (!list) return nullptr;
    clickRowWithId(*list, "3", "the conversation's row");
    if (HasFatalFailure()) return nullptr;
    std::shared_ptr<MessageChatViewController> page;
    if (!waitUntil([&] {
          page = hub() ? std::dynamic_pointer_cast<MessageChatViewController>(hub()->messageView()) : nullptr;
          return page && page->messages().size() == rows && ServerCall::shared().pending() == 0;
        })) {
      ADD_FAILURE() << "the row opened no conversation of " << rows << " rows";
      return nullptr;
    }
    waitForSettledScreen("the conversation");
    return page;
  }

  // From the home, logged in: the menu's first entry (the workflow) and
  // its request in row `row`; ends when the request's form and opinion
  // button are in and the screen has settled. Null (the failure recorded)
  // when it never shows.
  std::shared_ptr<workflow::ParentViewController> openWorkflowRequest(int row) {
    auto drawer = top<SliderViewController>();
    if (!drawer || !waitUntil([&] { return drawer->MainVC() && drawer->LeftVC(); })) {
      ADD_FAILURE() << "no home with its menu";
      return nullptr;
    }
    auto list = listOfMenuEntry(0, "the workflow entry", row);
    if (!list) return nullptr;
    clickWhenReachable(list->theTable()->cellForRow(platform::IndexPath(row, 0)), "the request's row");
    if (HasFatalFailure()) return nullptr;
    std::shared_ptr<workflow::ParentViewController> screen;
    if (!waitUntil([&] {
          const auto held = nimbra::ProcessScreens::shared().shown();
          screen = held.empty() ? nullptr : std::dynamic_pointer_cast<workflow::ParentViewController>(held.back());
          return screen && screen->menuVC && screen->menuVC->editBtn && !screen->menuVC->menuWebView->isLoading() &&
                 ServerCall::shared().pending() == 0;
        })) {
      ADD_FAILURE() << "the request's screen never showed its form";
      return nullptr;
    }
    waitForSettledScreen("the request's screen");
    return screen;
  }

  // Turns the wheel over `list`, as a person does, until row `row` is
  // loaded (the list asks for its next pages at its end) and lies wholly
  // in view; ends when the list stands still.
  void wheelRowIntoView(const std::shared_ptr<ListView>& list, int row) {
    auto table = list->theTable();
    // The wheel drags the list until its notches pause (a person lifting a
    // finger), and a list at its end asks for its next page then: each turn
    // waits for that end, so the next one sees where the list stopped. A
    // press while the list still drags would stop it instead of choosing a
    // row, and on a busy machine that pause ends late.
    auto turn = [&](int notches) {
      wheel(centreOf(*table), notches);
      ASSERT_TRUE(waitUntil([&] {
        return !table->isDragging() && !table->isDecelerating() && ServerCall::shared().pending() == 0;
      })) << "the list kept moving or its next page never came";
    };
    for (int turns = 0; turns < 60 && static_cast<int>(list->data().size()) <= row && !HasFatalFailure(); ++turns)
      turn(3);
    ASSERT_GT(static_cast<int>(list->data().size()), row) << "the list never loaded row " << row;
    auto out = [&](int towards) {
      const Rect r = table->rectForRow(platform::IndexPath(row, 0));
      const double top = table->contentOffset().y, bottom = top + table->bounds().height();
      return towards > 0 ? r.maxY() > bottom : r.minY() < top;
    };
    for (int turns = 0; turns < 30 && out(1) && !HasFatalFailure(); ++turns) turn(1);
    for (int turns = 0; turns < 30 && out(-1) && !HasFatalFailure(); ++turns) turn(-1);
    if (HasFatalFailure()) return;
    waitForStillScreen("the list scrolling");
    ASSERT_TRUE(waitUntil([&] { return !table->isDragging() && !table->isDecelerating(); })) << "the list kept moving";
    EXPECT_FALSE(out(1) || out(-1)) << "the wheel never brought row " << row << " wholly into view";
    ASSERT_TRUE(table->cellForRow(platform::IndexPath(row, 0))) << "row " << row << " never came into view";
  }

  // Compares what the X server shows of each row of `list` in view with
  // what the renderer draws of the client's tree there now, and finds the
  // rows one under the other in their order from the list's top. Nothing
  // asks the window to draw here: it shows what it drew by itself.
  void expectRowsAsRendered(const ListView& list, const char* when) {
    // Compared once the screen has settled (its rows' pictures in, nothing
    // moving); a loaded machine may still present a frame late, so the
    // capture is taken again (each waits for two new frames) until the
    // window agrees with the view tree, within a hang guard. Rows drawn in
    // the wrong order stay wrong however long one waits.
    waitForSettledScreen(when);
    if (HasFatalFailure()) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(30));
    std::vector<std::string> faults;
    int rows = 0;
    for (int attempt = 0; attempt == 0 || (!faults.empty() && std::chrono::steady_clock::now() < until); ++attempt) {
      auto shown = screenshot();
      if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) shown->writePng(std::string(dir) + "/rows_" + when + ".png");
      auto drawn = platform::renderToImage(*delegate->window(), scale, true);
      ASSERT_TRUE(shown && drawn);
      if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) drawn->writePng(std::string(dir) + "/rows_" + when + "_drawn.png");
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
    if (!faults.empty()) {
      // What else the window's tree holds over the list, for the reader.
      std::string hud;
      std::function<void(const platform::View::Ptr&)> look = [&](const platform::View::Ptr& v) {
        if (!v) return;
        if (v->className().find("HUD") != std::string::npos || v->className().find("Alert") != std::string::npos) {
          Rect r = v->convertRect(v->bounds(), nullptr);
          hud += " " + v->className() + (v->isHidden() ? "(hidden)" : "") + " alpha " + std::to_string(v->alpha()) +
                 " at " + std::to_string(r.minX()) + "," + std::to_string(r.minY()) + " " +
                 std::to_string(r.width()) + "x" + std::to_string(r.height()) + ";";
        }
        for (const auto& sub : v->subviews()) look(sub);
      };
      for (const auto& w : platform::Window::visibleWindows()) look(w);
      faults.push_back(std::string(when) + ": the windows hold" + (hud.empty() ? " no HUD or alert" : hud));
    }
    for (const auto& fault : faults) ADD_FAILURE() << fault;
    EXPECT_GT(rows, 2) << when << ": no rows in view";
  }

  app::DemoHandle demo;
  std::shared_ptr<AppDelegate> delegate;
};

}  // namespace nimbra::test
