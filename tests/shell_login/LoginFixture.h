#pragma once
// A login screen at the bottom of a navigation stack in a visible window,
// the session pointed at nothing yet (a first start) and the demo
// server on loopback to type the address of. The home is stood in for by
// a small container registered under the home's class names, so the
// hand-over has somewhere to go; tests that want no home unregister it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "shell/LoginView.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {

inline std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

}  // namespace nimbra::test

namespace nimbra {
// For readable failures of address tables.
inline void PrintTo(const ServerAddress& a, std::ostream* os) {
  *os << "{" << a.protocol << ", \"" << a.host << "\", \"" << a.port << "\", \"" << a.context << "\"}";
}
}  // namespace nimbra

namespace nimbra::test {

class FakePanel : public platform::ViewController {};

inline void registerFakeHome() {
  auto& classes = platform::ClassRegistry::shared();
  classes.registerClass<platform::ViewController, RecordingDrawer>(services::classname::kSliderViewController);
  classes.registerClass<platform::ViewController, FakePanel>(services::classname::kLeftViewController);
  classes.registerClass<platform::ViewController, FakePanel>(services::classname::kRightViewController);
}

inline void unregisterFakeHome() {
  auto& classes = platform::ClassRegistry::shared();
  for (const char* name : {services::classname::kSliderViewController, services::classname::kLeftViewController,
                           services::classname::kRightViewController})
    classes.unregister(name);
}

class LoginFixture : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    app::wireServices();
    registerFakeHome();
    // A first start: no server, no account.
    data().settings().setServerID("");
    data().settings().setServerName("");
    data().settings().setServerProtocol("");
    data().settings().setServerIP("");
    data().settings().setServerPort("");
    data().login().setLoginID("");
    data().login().setLoginPassword("");
    window = platform::Window::make();
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    unregisterFakeHome();
    DemoServerFixture::TearDown();
  }

  // Shows a new login screen as the root of the window's navigation.
  void show() {
    login = LoginView::create();
    nav = platform::NavigationController::withRoot(login);
    window->setRootViewController(nav);
    platform::MainLoop::shared().drainMain();
  }

  // "127.0.0.1:<port>" of the demo server.
  std::string address() const { return "127.0.0.1:" + std::to_string(server.port()); }

  // Types into a field as a finger and the keyboard would. While another
  // field is edited, the screen's tap-outside recogniser takes the first
  // tap and only puts the keyboard away (saving the form, and fetching the
  // configuration when there is an address): the second tap edits.
  void type(const std::shared_ptr<platform::TextField>& field, const std::string& text) {
    driver.tap(field);
    if (!field->isFirstResponder()) {
      ASSERT_TRUE(waitFor([this] { return ServerCall::shared().pending() == 0 && !login->isLoadingShown(); }));
      driver.tap(field);
    }
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(driver.typeText(text));
  }

  // Pumps until the road is idle: nothing out on the server road, the
  // overlay down, the press served.
  bool idle(double timeout = 10.0) {
    return waitFor(
        [this] {
          return ServerCall::shared().pending() == 0 && !login->isLoadingShown() && !login->isLoginBtnPressed();
        },
        timeout);
  }

  std::vector<RecordedRequest> configRequests() const { return server.requestsTo("client.do", "getconfig"); }
  std::vector<RecordedRequest> loginRequests() const { return server.requestsTo("client.do", "login"); }

  // The newest alert's title and message.
  static std::pair<std::string, std::string> topAlert() {
    auto alert = platform::AlertView::topAlert();
    if (!alert) return {};
    return {alert->title, alert->message};
  }

  bool handedOver() const { return nav->viewControllers().size() == 2; }

  platform::Window::Ptr window;
  platform::TouchDriver driver;
  LoginView::Ptr login;
  platform::NavigationController::Ptr nav;
};

// Writes the PNG (kept when NIMBRA_RENDER_DIR is set).
inline void keepPng(platform::View& view, const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
  EXPECT_TRUE(platform::render(view, path, 2));
}

}  // namespace nimbra::test
