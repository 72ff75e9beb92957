// The process screens lie straight on the window and live as long as they
// show there: shown, they are kept (each of several at once); closed, they
// are let go; at the program's end, still shown, they end cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "home/ProcessScreens.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra {
namespace {

using Screens = std::vector<std::shared_ptr<platform::ViewController>>;

class ProcessScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::runResetHooks(); }
  void TearDown() override { platform::runResetHooks(); }
  ProcessScreens& screens() { return ProcessScreens::shared(); }
  platform::Window::Ptr window = platform::Window::make();
};

TEST_F(ProcessScreensTest, ShownScreensAreKeptAndAClosedOneIsLetGo) {
  std::weak_ptr<platform::ViewController> first, second;
  {
    auto a = std::make_shared<platform::ViewController>();
    auto b = std::make_shared<platform::ViewController>();
    first = a;
    second = b;
    screens().show(window, a, platform::TransitionSubtype::FromRight, 0.3);
    screens().show(window, b, platform::TransitionSubtype::FromLeft, 0.3);
    EXPECT_EQ(a->view()->superview(), window);
    EXPECT_EQ(screens().shown(), (Screens{a, b}));
  }
  ASSERT_FALSE(first.expired()) << "shown, so alive";
  ASSERT_FALSE(second.expired());

  // The first closes (its back takes its view away) while the second shows.
  first.lock()->view()->removeFromSuperview();
  EXPECT_EQ(screens().shown(), Screens{second.lock()});
  EXPECT_TRUE(first.expired()) << "closed, let go";
  EXPECT_TRUE(screens().anyShown());

  second.lock()->view()->removeFromSuperview();
  EXPECT_FALSE(screens().anyShown());
  EXPECT_TRUE(second.expired());
}

TEST_F(ProcessScreensTest, AScreenItsOpenerLaidOnTheWindowIsKeptTheSameWay) {
  auto screen = std::make_shared<platform::ViewController>();
  window->addSubview(screen->view());
  screens().keep(screen);
  EXPECT_EQ(screens().shown(), Screens{screen});
  // Nothing, or a screen without a view on the window, is not kept.
  screens().keep(nullptr);
  screens().keep(std::make_shared<platform::ViewController>());
  EXPECT_EQ(screens().shown(), Screens{screen});
}

TEST_F(ProcessScreensTest, ANewSessionStartsWithNone) {
  auto screen = std::make_shared<platform::ViewController>();
  screens().show(window, screen, platform::TransitionSubtype::FromRight, 0.3);
  platform::runResetHooks();
  EXPECT_FALSE(screens().anyShown());
}

// The process's end with screens still shown (as a push message's screen,
// or a request's, leaves them): they are kept by an object the exit
// handlers never destroy, so nothing erases them from the view layer's
// registry of view owners after that is gone (a segmentation fault or
// "double free" at SIGTERM, once).
TEST(ProcessEnd, DISABLED_Child) {
  if (!test::kill::childJob()) GTEST_SKIP() << "run by ProcessEnd.ScreensShownAtExitEndCleanly only";
  auto window = platform::Window::make();
  for (int i = 0; i < 3; ++i) {
    auto screen = std::make_shared<platform::ViewController>();
    screen->setView(std::make_shared<platform::View>());
    ASSERT_EQ(platform::ViewController::controllerOfView(screen->view().get()), screen);
    ProcessScreens::shared().show(window, screen, platform::TransitionSubtype::FromRight, 0.3);
  }
  ASSERT_EQ(ProcessScreens::shared().shown().size(), 3u);
  test::kill::mark("kept");
  // As the program's end does: the exit handlers, no test teardown.
  std::exit(0);
}

TEST(ProcessEnd, ScreensShownAtExitEndCleanly) {
  const std::string home = platform::fs::join(test::sandboxRoot(), "end");
  ASSERT_TRUE(platform::fs::makeDir(home));
  test::kill::Child child("ProcessEnd.DISABLED_Child", "end", home);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForMark("kept"));
  EXPECT_EQ(child.finish(), 0) << "the exit handlers crashed";
}

}  // namespace
}  // namespace nimbra
