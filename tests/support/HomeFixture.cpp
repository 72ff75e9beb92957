#include "tests/support/HomeFixture.h"

#include <functional>

#include "app/Wiring.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Screen.h"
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

void HomeFixture::buildHome() {
  // The login's hand-over: a fresh request helper for the session, the
  // panels and the container by class name, the container as the session's
  // drawer with its panels set before its view loads.
  NetAccess::sharedNetAccess().reset();
  auto& classes = platform::ClassRegistry::shared();
  auto left = classes.create<platform::ViewController>(services::classname::kLeftViewController);
  auto right = classes.create<platform::ViewController>(services::classname::kRightViewController);
  auto container = classes.create<platform::ViewController>(services::classname::kSliderViewController);
  drawer = std::dynamic_pointer_cast<SliderViewController>(container);
  menu = std::dynamic_pointer_cast<LeftViewController>(left);
  ASSERT_TRUE(drawer) << "no drawer container registered";
  services::Registry::set<services::SideDrawer>(drawer);
  drawer->setLeftVC(left);
  drawer->setRightVC(right);
  navigation = platform::NavigationController::withRoot(drawer);
  window->setRootViewController(navigation);
  platform::MainLoop::shared().drainMain();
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

}  // namespace nimbra::test
