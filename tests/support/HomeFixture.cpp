#include "tests/support/HomeFixture.h"

#include <functional>

#include "app/Wiring.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "core/Registry.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/ui/Screen.h"
#include "shell/HomeContainer.h"
#include "widgets/MyNavBar.h"

namespace nimbra::test {

namespace {

// The first visible drawer-style title bar in `view`'s tree.
std::shared_ptr<MyNavBar> findBar(const platform::View::Ptr& view) {
  if (!view || view->isHidden()) return nullptr;
  if (auto bar = std::dynamic_pointer_cast<MyNavBar>(view)) return bar;
  for (const auto& sub : view->subviews())
    if (auto bar = findBar(sub)) return bar;
  return nullptr;
}

}  // namespace

void HomeFixture::SetUp() {
  DemoServerFixture::SetUp();
  platform::Screen::setSize(320, 568);
  app::wireServices();
  // A user who has seen the work centre's guide for this version: the
  // guide would lie over every screen. Tests of the guide take this away.
  if (!defaults().setString(platform::Device::bundleVersion(), WorkCenterViewController::kGuideVersionKey))
    ADD_FAILURE() << "the guide's version could not be stored";
  registerScreens();
  window = platform::Window::make();
  window->setBackgroundColor(platform::Color::white());
  window->makeKeyAndVisible();
  if (buildsHomeInSetUp()) loginAndBuildHome();
}

void HomeFixture::TearDown() {
  for (const auto& name : fakes_) platform::ClassRegistry::shared().unregister(name);
  fakes_.clear();
  drawer.reset();
  menu.reset();
  navigation.reset();
  if (window) window->setRootViewController(nullptr);
  window.reset();
  DemoServerFixture::TearDown();
}

void HomeFixture::loginAndBuildHome() {
  loginToDemo();
  buildHome();
}

void HomeFixture::loginOnTheScreen(const std::string& loginId, const std::string& password, const std::string& host) {
  data().settings().setServerIP("");
  data().settings().setServerPort("");
  data().login().setLoginID("");
  data().login().setLoginPassword("");
  {
    // Each direct step is timed on its own when the stall probe is on; the
    // waits between them leave the main thread idle and are no stall.
    platform::stallprobe::Scope step("step", [] { return std::string("the login screen shown"); });
    login = LoginView::create();
    loginStack = platform::NavigationController::withRoot(login);
    window->setRootViewController(loginStack);
  }
  platform::MainLoop::shared().drainMain();
  typeInto(login->loginId(), loginId);
  typeInto(login->password(), password);
  typeInto(login->serverUrl(), host + ":" + std::to_string(server.port()));
  if (HasFatalFailure()) return;
  {
    platform::stallprobe::Scope step("step", [] { return std::string("tap the login button"); });
    driver.tap(login->loginBtn());
  }
  ASSERT_TRUE(waitFor([&] { return loginStack->viewControllers().size() == 2; }));
  advance();
  // The drawer the login pushed on its stack.
  drawer = std::dynamic_pointer_cast<SliderViewController>(loginStack->viewControllers().back());
  ASSERT_TRUE(drawer);
}

void HomeFixture::typeInto(const std::shared_ptr<platform::TextField>& field, const std::string& text) {
  auto tap = [&] {
    platform::stallprobe::Scope step("step", [] { return std::string("tap a login field"); });
    driver.tap(field);
  };
  tap();
  if (!field->isFirstResponder()) {
    // The first tap only put the other field's keyboard away.
    ASSERT_TRUE(waitFor([&] { return ServerCall::shared().pending() == 0 && !login->isLoadingShown(); }));
    tap();
  }
  ASSERT_TRUE(field->isFirstResponder());
  platform::stallprobe::Scope step("step", [text] { return "type \"" + text + "\" into a login field"; });
  ASSERT_TRUE(driver.typeText(text));
}

void HomeFixture::buildHome() {
  // Until the personal centre registers itself, a blank right panel lets
  // the hand-over build the home (it needs all three screens).
  auto& classes = platform::ClassRegistry::shared();
  if (!classes.has(services::classname::kRightViewController))
    registerFake<platform::ViewController>(services::classname::kRightViewController,
                                           [] { return std::make_shared<platform::ViewController>(); });
  // The login's hand-over: a fresh request helper for the session, the
  // panels and the container by class name, the container as the session's
  // drawer with its panels.
  shell::HomeContainer home = shell::buildHomeContainer();
  ASSERT_TRUE(home) << "the hand-over built no home";
  drawer = std::dynamic_pointer_cast<SliderViewController>(home.controller);
  menu = std::dynamic_pointer_cast<LeftViewController>(home.left);
  ASSERT_TRUE(drawer) << "the drawer is not the home's container";
  navigation = platform::NavigationController::withRoot(home.controller);
  window->setRootViewController(navigation);
  platform::MainLoop::shared().drainMain();
}

bool HomeFixture::idle() {
  const bool done = waitFor([] { return ServerCall::shared().pending() == 0; });
  platform::MainLoop::shared().drainMain();
  return done;
}

void HomeFixture::advance(double seconds) {
  platform::Clock::advance(seconds);
  platform::MainLoop::shared().drainMain();
}

bool HomeFixture::tapBarButton(int tag) {
  if (!drawer || !drawer->MainVC()) return false;
  auto bar = findBar(drawer->MainVC()->view());
  if (!bar) return false;
  auto button = tag == MyNavBar::kLeftTag ? bar->leftControl : bar->rightControl;
  if (!button) return false;
  driver.tap(button);
  return true;
}

void HomeFixture::tapMenuEntry(const std::string& label) {
  const platform::Value modules = data().login().resultServerModules();
  int index = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "label") == label) index = static_cast<int>(i);
  ASSERT_GE(index, 0) << label;
  ASSERT_TRUE(tapBarButton(MyNavBar::kLeftTag));
  advance();
  auto menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
  ASSERT_TRUE(menu);
  auto entry = menu->entryButton(LeftViewController::kFirstEntryTag + index);
  ASSERT_TRUE(entry);
  auto reaches = [&] {
    auto r = entry->convertRect(entry->bounds(), nullptr);
    auto hit = window->hitTest(platform::Point(r.midX(), r.midY()));
    return hit && (hit == entry || hit->isDescendantOf(entry.get()));
  };
  if (!reaches()) {
    driver.tap(menu->hintButton());
    advance();
  }
  ASSERT_TRUE(reaches()) << label << " cannot be reached";
  driver.tap(entry);
  advance();
}

}  // namespace nimbra::test
