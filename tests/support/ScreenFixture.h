#pragma once
// The ground a screen's tests stand on: the session pointed at the
// in-process demo server, the services wired as the application wires them,
// a white key window the size of the phone's screen (320 x 568 points) with
// a driver that touches it, and the demo user logged in the way the login
// screen does it.
//
// A screen folder derives its fixture from this one and adds only what its
// screens need: recorders registered before the login go into
// beforeLogin(); a fixture whose screens come before any login clears
// `logsIn` in its constructor.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "platform/graphics/Color.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"

namespace nimbra::test {

class ScreenFixture : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    app::wireServices();
    beforeLogin();
    if (HasFatalFailure()) return;
    window = platform::Window::make();
    window->setBackgroundColor(platform::Color::white());
    window->makeKeyAndVisible();
    if (logsIn) loginToDemo();
  }

  // Runs after the wiring, before the window and the login.
  virtual void beforeLogin() {}

  bool logsIn = true;
  platform::Window::Ptr window;
  platform::TouchDriver driver;  // touches the key window
};

}  // namespace nimbra::test
