#pragma once
// A login's hub against the in-process demo server: the session pointed at
// the server, the services wired as the application wires them, the update
// host set to the server too, and the later subsystems the hub calls (chat
// engine, directory sync, schedule loads) stood in for by recorders that
// keep their completions until the test lets them go. The hub runs alone,
// with no screen (startLogin), or with the screen of its module pages in a
// navigation controller shown in the fixture's 320 × 568 window, the two
// handed to each other as the drawer container hands them (makeHub).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "core/Services.h"
#include "home/services/Content.h"
#include "home/services/Directory.h"
#include "home/services/Schedule.h"
#include "home/MainView.h"
#include "home/hub/LoginHub.h"
#include "home/hub/LoginNotifications.h"
#include "home/hub/LoginTimers.h"
#include "home/hub/ModulePreload.h"
#include "home/hub/PendingMessages.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {

inline std::string tr(const std::string& key) { return platform::localizedString(key); }

class RecordingDirectory : public services::DirectorySync {
 public:
  void reset() override { ++resets; }
  double updateData() override {
    ++ticks;
    return nextTickAt ? *nextTickAt : platform::Clock::now();
  }
  void loadSyncData(std::function<void()> complete) override {
    ++loads;
    pending.push_back(std::move(complete));
  }
  // Ends every load under way, as the server's answers would.
  void completeAll() {
    auto done = std::move(pending);
    pending.clear();
    for (auto& c : done) c();
  }
  int resets = 0, ticks = 0, loads = 0;
  std::vector<std::function<void()>> pending;
  // What a tick answers as the time its next tick has work: unset, at
  // once (a run under way).
  std::optional<double> nextTickAt;
};

class RecordingSchedules : public services::ScheduleLoads {
 public:
  void loadScheduleData(const std::string& start, const std::string& end,
                        std::function<void()> complete) override {
    ranges.emplace_back(start, end);
    pending.push_back(std::move(complete));
  }
  void synCalendarToMobile() override { ++toMobile; }
  void synCalendarToServer() override { ++toServer; }
  void completeAll() {
    auto done = std::move(pending);
    pending.clear();
    for (auto& c : done) c();
  }
  std::vector<std::pair<std::string, std::string>> ranges;
  std::vector<std::function<void()>> pending;
  int toMobile = 0, toServer = 0;
};

// A list page that only records what it is asked to load, and where.
class RecordingList : public services::ListPage {
 public:
  struct Load {
    std::string range, detail;
    bool onMain;
  };
  std::shared_ptr<platform::ViewController> viewController() override { return nullptr; }
  void setMainVC(std::weak_ptr<platform::ViewController>) override {}
  void setAddress(const ModuleAddress&) override {}
  ModuleAddress address() const override { return {}; }
  void setKeyword(std::string) override {}
  std::string keyword() const override { return ""; }
  void showView(bool) override {}
  void loadData(const std::string& range, const std::string& detail) override {
    loads.push_back({range, detail, platform::isMainThread()});
  }
  std::vector<Load> loads;
};

// The screen of the module pages with every notification the hub hands it
// counted (and then run as the screen runs it), and every route recorded.
class RecordingHub : public MainView {
 public:
  struct Route {
    std::optional<std::string> group, module, scope, detail, type, subject;
    platform::Value data;
  };
  std::map<std::string, int> calls;
  std::map<std::string, bool> onMain;
  std::vector<Route> routes;

  void count(const std::string& name) {
    ++calls[name];
    onMain[name] = platform::isMainThread();
  }

  using MainView::showView;
  void showView(const ModuleAddress& address, const platform::Value& data) override {
    routes.push_back({address.group, address.module, address.scope, address.detail, address.type,
                      address.subject, data});
    MainView::showView(address, data);
  }

  // Every notification handed over is counted; the list and item hooks
  // and the busy indicator's hiding also run, the rest stop here.
  void refreshViewByList(const platform::Value& info) override {
    count("refreshViewByList");
    MainView::refreshViewByList(info);
  }
  void reloadList(const ModuleAddress& address) override {
    count("refreshListByWeb");
    MainView::reloadList(address);
  }
  void serve(const std::string& name, const platform::Value& info) override {
    count(name);
    if (name == "hideLoading") MainView::serve(name, info);
  }
  void refreshViewByDetail(const platform::Value&) override { count("refreshViewByDetail"); }
  void refreshTitleBtnByDetail(const platform::Value&) override { count("refreshTitleBtnByDetail"); }
  void showMapView(const platform::Value&) override { count("showMapView"); }
  void leftBtnCall(const platform::Value&) override { count("leftBtnCall"); }
  using MainView::showMapView;
};

// The twenty notifications the hub observes (hub::LoginNotifications).
inline const std::vector<std::string>& hubNotifications() {
  static const std::vector<std::string> names = {
      "paletteVCForOld", "refreshViewByList", "showAttachmentByWeb", "refreshListByWeb", "refreshViewByDetail",
      "refreshTitleBtnByDetail", "showLoading", "hideLoading", "showPalette", "processPalette",
      "showSpeech", "playSpeech", "processSpeech", "hideSpeech", "showGetGps",
      "showMapView", "showGetQRCode", "leftBtnCall", "showPushMessage", "logout"};
  return names;
}

class HubFixture : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    app::wireServices();
    services::Registry::set<services::ChatEngine>(chat);
    services::Registry::set<services::DirectorySync>(directory);
    services::Registry::set<services::ScheduleLoads>(schedules);
    ASSERT_TRUE(defaults().setString("127.0.0.1:" + std::to_string(server.port()),
                                     Session::kDefaultsCheckVersionHost));
    // As the login's hand-over does before every home.
    NetAccess::sharedNetAccess().reset();
    window = platform::Window::make();
    window->makeKeyAndVisible();
  }

  void TearDown() override {
    endLogin();
    DemoServerFixture::TearDown();
  }

  // The login's hub, started for the session as the drawer container
  // starts it, with no screen, with the start-up's requests answered.
  hub::LoginHub& startLogin(bool settle = true) {
    loginHub = std::make_shared<hub::LoginHub>(data());
    loginHub->start();
    platform::MainLoop::shared().drainMain();
    if (settle) {
      EXPECT_TRUE(idle());
    }
    return *loginHub;
  }

  // The login's hub and the screen of its module pages, of type `T`,
  // loaded in a navigation controller as the window's screen, with the
  // start-up's requests answered.
  template <class T = MainView>
  std::shared_ptr<T> makeHub(bool settle = true) {
    startLogin(/*settle=*/false);
    auto pages = std::make_shared<T>();
    pages->showPagesOf(loginHub);
    nav = platform::NavigationController::withRoot(pages);
    window->setRootViewController(nav);
    platform::MainLoop::shared().drainMain();
    if (settle) {
      EXPECT_TRUE(idle());
    }
    return pages;
  }

  // The login ends as when its drawer goes: its hub with everything it
  // started.
  void endLogin() { loginHub.reset(); }

  // The running login's parts.
  hub::LoginTimers& timers() const { return *loginHub->timers(); }
  hub::ModulePreload& preload() const { return *loginHub->preload(); }
  hub::PendingMessages& messages() const { return *loginHub->messages(); }

  // Pumps until nothing is out on the server road (the update notes
  // included) and the main queue is drained.
  static bool idle(double timeout = kHangGuard) {
    const bool done = waitFor([] { return ServerCall::shared().pending() == 0; }, timeout);
    platform::MainLoop::shared().drainMain();
    return done;
  }

  // A configuration reply with `config` members over the demo's own.
  void scriptConfig(const platform::Value& config) {
    server.onMethod("getconfig", [config](const RecordedRequest&) {
      platform::Value reply = {{"config",
                                {{"preload", "0"},
                                 {"orlithServer", "127.0.0.1|false"},
                                 {"version", "4.60"},
                                 {"cachetime", "30"},
                                 {"pagesize", "10"}}}};
      for (auto& [key, value] : config.items()) reply["config"][key] = value;
      return Reply::json(reply);
    });
  }

  std::vector<RecordedRequest> upgradeRequests() const { return server.requestsTo("clientupgrade.do"); }

  // The alerts on screen with `tag`.
  static std::vector<platform::AlertView::Ptr> alertsTagged(int tag) {
    std::vector<platform::AlertView::Ptr> found;
    for (auto& alert : platform::AlertView::visibleAlerts())
      if (alert->tag() == tag) found.push_back(alert);
    return found;
  }

  // Writes a PNG of the window (kept when NIMBRA_RENDER_DIR is set).
  void keepPng(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
    EXPECT_TRUE(platform::render(*window, path, 2));
  }

  std::shared_ptr<hub::LoginHub> loginHub;
  std::shared_ptr<RecordingChatEngine> chat = std::make_shared<RecordingChatEngine>();
  std::shared_ptr<RecordingDirectory> directory = std::make_shared<RecordingDirectory>();
  std::shared_ptr<RecordingSchedules> schedules = std::make_shared<RecordingSchedules>();
  platform::Window::Ptr window;
  platform::NavigationController::Ptr nav;
};

}  // namespace nimbra::test
