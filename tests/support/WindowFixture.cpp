/*
 * Gives each test a visible white key window to work in.
 */
#include "tests/support/WindowFixture.h"

namespace nimbra::test {

void WindowFixture::SetUp() {
  window = platform::Window::make();
  window->setBackgroundColor(platform::Color::white());
  window->makeKeyAndVisible();
}

}  // namespace nimbra::test
