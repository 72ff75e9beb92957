#pragma once
// A logged-in user's navigation stack, [login screen, home container], in
// a visible window, the session logged in to the demo server on
// loopback, and the services wired as the application wires them. The home
// stands in as a small drawer and left menu that record what the settings
// ask of them; they are registered under the home's class names, so an
// account switch builds a new one the way the login does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Biometrics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "shell/HomeContainer.h"
#include "shell/LoginView.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {

inline std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

// The home's left menu as far as the settings use it.
class RecordingLeftMenu : public platform::ViewController, public services::LeftMenu {
 public:
  std::string className() const override { return "LeftViewController"; }
  void changeLeftNavViewWithYType(int type) override { types.push_back(type); }
  void loadAllBadge(bool) override {}
  std::vector<int> types;
};

class RecordingRightPanel : public platform::ViewController {};

inline void registerRecordingHome() {
  auto& classes = platform::ClassRegistry::shared();
  classes.registerClass<platform::ViewController, RecordingDrawer>(services::classname::kSliderViewController);
  classes.registerClass<platform::ViewController, RecordingLeftMenu>(services::classname::kLeftViewController);
  classes.registerClass<platform::ViewController, RecordingRightPanel>(services::classname::kRightViewController);
}

inline void unregisterRecordingHome() {
  auto& classes = platform::ClassRegistry::shared();
  for (const char* name : {services::classname::kSliderViewController, services::classname::kLeftViewController,
                           services::classname::kRightViewController})
    classes.unregister(name);
}

class SettingsFixture : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    app::wireServices();
    registerRecordingHome();
    window = platform::Window::make();
    window->setBackgroundColor(platform::Color::white());
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    unregisterRecordingHome();
    DemoServerFixture::TearDown();
  }

  // Logs the demo user in and shows [login screen, home] as the login
  // hand-over leaves it.
  void loginAndShowHome() {
    loginToDemo();
    login = LoginView::create();
    nav = platform::NavigationController::withRoot(login);
    nav->setNavigationBarHidden(true, false);
    window->setRootViewController(nav);
    shell::HomeContainer home = shell::buildHomeContainer();
    ASSERT_TRUE(home);
    nav->setViewControllers({login, home.controller}, false);
    platform::MainLoop::shared().drainMain();
  }

  // Pushes `screen` without a transition and lets it appear.
  template <class Screen>
  std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen = std::make_shared<Screen>()) {
    nav->pushViewController(screen, false);
    platform::MainLoop::shared().drainMain();
    return screen;
  }

  // The session's drawer and its left menu now.
  static std::shared_ptr<RecordingDrawer> drawer() {
    return std::dynamic_pointer_cast<RecordingDrawer>(services::Registry::get<services::SideDrawer>());
  }
  static std::shared_ptr<RecordingLeftMenu> leftMenu() {
    auto d = drawer();
    return d ? std::dynamic_pointer_cast<RecordingLeftMenu>(d->left) : nullptr;
  }

  // The newest alert's title and message.
  static std::pair<std::string, std::string> topAlert() {
    auto alert = platform::AlertView::topAlert();
    if (!alert) return {};
    return {alert->title, alert->message};
  }
  // Closes every alert on screen (as a tap on its first button would).
  static void closeAlerts() {
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  }

  // Lets animated pushes and pops end.
  void settleTransitions() { driver.wait(1.0); }

  platform::Window::Ptr window;
  platform::TouchDriver driver;
  LoginView::Ptr login;
  platform::NavigationController::Ptr nav;
};

// Writes the PNG (kept when NIMBRA_RENDER_DIR is set).
inline void keepPng(platform::View& view, const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  EXPECT_TRUE(platform::render(view, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
}

// The first label in `view`'s tree showing `text`, or null.
inline std::shared_ptr<platform::Label> findLabel(const platform::View::Ptr& view, const std::string& text) {
  if (!view) return nullptr;
  if (auto label = std::dynamic_pointer_cast<platform::Label>(view); label && label->text() == text) return label;
  for (const auto& sub : view->subviews())
    if (auto found = findLabel(sub, text)) return found;
  return nullptr;
}

}  // namespace nimbra::test
