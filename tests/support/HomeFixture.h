#pragma once
// The home after a login, as a user meets it: the demo user logged into the
// in-process demo server, the services and screens wired as the application
// wires them, and the login's hand-over (shell::buildHomeContainer) having
// built the drawer container (module menu, centre controllers, work centre)
// in a visible 320 × 568 window, with a touch driver on it. While nothing
// registers the personal centre ("RightViewController"), a blank panel
// stands in the right holder, as the hand-over needs one. The work centre's
// first-run guide counts as seen, so that it lies over no screen.
//
// Derived fixtures register their own screens (a recording stand-in of a
// subsystem not built yet, or a screen under test) in registerScreens(),
// which runs after the wiring and before the home is built; names
// registered with registerFake() are taken out again when the test ends.
// A test that wants other module entries sets them on the session and
// calls buildHome() again (a new login's container).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "home/LeftViewController.h"
#include "home/SliderViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "shell/LoginView.h"
#include "tests/support/DemoServerFixture.h"

namespace nimbra::test {

class HomeFixture : public DemoServerFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs after the wiring and before the home is built.
  virtual void registerScreens() {}
  // Whether SetUp logs in and builds the home (a test may want to change
  // the module entries first and call loginAndBuildHome() itself).
  virtual bool buildsHomeInSetUp() const { return true; }

  // Registers `factory` under `name` for the rest of the test.
  template <class Base>
  void registerFake(const std::string& name, std::function<std::shared_ptr<Base>()> factory) {
    platform::ClassRegistry::shared().registerFactory<Base>(name, std::move(factory));
    fakes_.push_back(name);
  }

  void loginAndBuildHome();
  // A new container for the current login (as a login or an account switch
  // makes one), shown as the window's screen; the last one goes.
  void buildHome();

  // A first start's login screen on the window (no server saved), the demo
  // account (or another of the demo's) and the demo server's address typed
  // into it and the button tapped, as a user does; once the login has
  // handed over, `drawer` is the home it built and `loginStack` holds
  // [login screen, home]. Check HasFatalFailure() afterwards. `host` is the
  // address typed for the demo server; the chat tests type "localhost", the
  // chat host's name, so that the own chat address's domain is the host's.
  void loginOnTheScreen(const std::string& loginId = "demo", const std::string& password = "demo",
                        const std::string& host = "127.0.0.1");
  // Taps `field` and types `text` as a finger and the keyboard would (a tap
  // while another field is edited only puts that keyboard away).
  void typeInto(const std::shared_ptr<platform::TextField>& field, const std::string& text);

  // Lets the virtual clock run past the drawer's animations, with the main
  // queue drained.
  static void advance(double seconds = 0.5);
  // Pumps until nothing is out on the server road (up to 10 s of real time)
  // and the main queue is drained; false on the time-out.
  static bool idle();
  // Taps the centre's title-bar button with `tag` (1 left, 2 right) as a
  // finger would; false when the centre shows no such button.
  bool tapBarButton(int tag);
  // Opens the module entry labelled `label` (as the login's modules name
  // it) from the drawer's menu as a finger does: the title bar's menu
  // button, the menu's hint button while the entry is out of reach, then
  // the entry. Check HasFatalFailure() afterwards.
  void tapMenuEntry(const std::string& label);
  // The centre controller shown now, as `T` (null when it is another kind).
  template <class T>
  std::shared_ptr<T> centre() const {
    return drawer ? std::dynamic_pointer_cast<T>(drawer->MainVC()) : nullptr;
  }

  platform::Window::Ptr window;
  platform::NavigationController::Ptr navigation;
  platform::TouchDriver driver;
  std::shared_ptr<SliderViewController> drawer;
  std::shared_ptr<LeftViewController> menu;
  // Set by loginOnTheScreen().
  std::shared_ptr<LoginView> login;
  platform::NavigationController::Ptr loginStack;

 private:
  std::vector<std::string> fakes_;
};

}  // namespace nimbra::test
