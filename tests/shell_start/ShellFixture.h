#pragma once
// The client started the way the nimbra program starts it (without the
// process's service wiring): AppDelegate on the application object, the
// push token from the device layer, the virtual clock, the session
// pointed at the demo server on loopback. The login screen the splash hands
// over to is a stand-in registered under "LoginView".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Subscription.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/ViewController.h"
#include "shell/AppDelegate.h"
#include "tests/support/DemoServerFixture.h"

namespace nimbra::test {

// What the splash pushes in these tests.
class StandInLoginView : public platform::ViewController {
 public:
  std::string className() const override { return "LoginView"; }
  void viewDidLoad() override;
};

class ShellFixture : public DemoServerFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the client: launch (with `options`), then the first activation.
  void launch(const platform::Value& options = platform::Value::object());
  // The app leaves the front and comes back: resigned only, or through the
  // background.
  void reactivate(bool throughBackground);

  static platform::Application& app() { return platform::Application::shared(); }
  static void setDefault(const std::string& key, const std::string& value);

  // What the window's root presents now, or null.
  platform::ViewController::Ptr presented() const;
  template <class T>
  std::shared_ptr<T> presentedAs() const {
    return std::dynamic_pointer_cast<T>(presented());
  }
  // The top of the root navigation stack.
  platform::ViewController::Ptr topScreen() const;

  // Every "logout" posted since SetUp, by sender.
  std::vector<const void*> logouts;
  std::shared_ptr<AppDelegate> delegate;
  platform::TouchDriver driver;

 private:
  platform::Subscription logoutWatch_;
};

// The first label in `view`'s tree showing `text`, or null.
std::shared_ptr<platform::Label> findLabel(const platform::View::Ptr& view, const std::string& text);
// Writes `view` as <name>.png (kept in $NIMBRA_RENDER_DIR when set, to look
// at) and answers its pixels at scale 2.
platform::Image::Ptr renderForLook(platform::View& view, const std::string& name);

}  // namespace nimbra::test
