// Every screen the application registers, shown alone on the phone's
// 320 × 568 window after the demo login: no label's text is measured wider
// (or taller) than its frame, and nothing shown reaches past the screen.
// Faults of screens whose folders are being reworked elsewhere are listed
// by name below and printed, not failed; a new fault anywhere fails.
#include <iostream>
#include <set>

#include "core/ServerCall.h"
#include "home/services/Content.h"
#include "platform/base/ClassRegistry.h"
#include "platform/ui/ViewController.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/LayoutCheck.h"

namespace nimbra::test {
namespace {

// The screen registered under `name`, whatever its registered kind.
std::shared_ptr<platform::ViewController> screenNamed(const std::string& name) {
  auto& classes = platform::ClassRegistry::shared();
  if (auto screen = classes.create<platform::ViewController>(name)) return screen;
  if (auto page = classes.create<services::ListPage>(name)) return page->viewController();
  if (auto page = classes.create<services::ItemPage>(name)) return page->viewController();
  if (auto page = classes.create<services::DocumentViewer>(name)) return page->viewController();
  if (auto page = classes.create<services::PicturePage>(name)) return page->viewController();
  if (auto page = classes.create<services::ServerPage>(name)) return page->viewController();
  if (auto page = classes.create<services::ConversationPage>(name)) return page->viewController();
  return nullptr;
}

// Screens whose faults are known and left to the folders that own them
// (none at present).
const std::set<std::string> kKnownElsewhere = {};

// Screens that are no screen of their own: the drawer holds the others.
const std::set<std::string> kContainers = {"SliderViewController"};

class ScreenLayoutTest : public HomeFixture {
 protected:
  static void idle() {
    (void)waitFor([] { return ServerCall::shared().pending() == 0; }, 10.0);
    advance(1.0);
  }
};

TEST_F(ScreenLayoutTest, EveryRegisteredScreenFitsThePhoneScreen) {
  ASSERT_TRUE(drawer);
  int looked = 0;
  for (const std::string& name : platform::ClassRegistry::shared().names()) {
    if (kContainers.count(name)) continue;
    auto screen = screenNamed(name);
    if (!screen) continue;
    SCOPED_TRACE(name);
    ++looked;
    window->setRootViewController(screen);
    screen->view()->setFrame(window->bounds());
    idle();
    window->layoutIfNeeded();
    const auto faults = layoutFaults(*screen->view());
    if (kKnownElsewhere.count(name)) {
      for (const auto& fault : faults) std::cout << "[known] " << name << ": " << fault << "\n";
      continue;
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
  EXPECT_GE(looked, 10) << "the screens were found";
}

}  // namespace
}  // namespace nimbra::test
