#pragma once
// A visible key window on the phone's screen, white, and a driver that taps,
// drags and types into it the way a finger and a keyboard would.
#include <gtest/gtest.h>

#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

namespace nimbra::test {

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  platform::Window::Ptr window;
  platform::TouchDriver driver;  // touches the key window
};

}  // namespace nimbra::test
