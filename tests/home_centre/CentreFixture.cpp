/*
 * Puts the personal centre on a window for its tests and clears up after them. The recorders go
 * into the service registry and the fake screens into the process-wide class registry, whose
 * entries outlive a test unless TearDown removes them by the names gathered in fakes_. A test
 * calls openPanel once the data is ready, then moves between waiting for requests and advancing
 * the virtual clock.
 */
#include "tests/home_centre/CentreFixture.h"

#include <cstdlib>

#include "core/ServerCall.h"
#include "platform/base/Files.h"

namespace centretest {

void CentreFixture::beforeLogin() {
  services::Registry::set<services::SideDrawer>(drawer);
  services::Registry::set<services::MicroBlog>(blog);
  registerFake<services::ServerPage>(services::classname::kWebViewController, [this] {
    auto page = std::make_shared<RecordingServerPage>();
    pages.push_back(page);
    return page;
  });
  for (const char* name : {services::classname::kSettingView, services::classname::kMyAttentionViewController,
                           services::classname::kAttentionMeViewController,
                           services::classname::kWorkFlowSettingViewController}) {
    // The pointer is captured by value, because the loop variable is gone by the time a factory
    // runs.
    registerFake<platform::ViewController>(name, [name] { return std::make_shared<NamedScreen>(name); });
  }
  platform::LocationSimulator::setPosition(kHere);
}

void CentreFixture::SetUp() {
  ScreenFixture::SetUp();
  // A fatal failure in the base's set-up returns only from the base, so it is checked here before
  // the data is used.
  if (HasFatalFailure()) return;
  data().initDB();
  ASSERT_TRUE(data().createData());
  nimbra::NetAccess::sharedNetAccess().reset();
}

void CentreFixture::TearDown() {
  for (const auto& name : fakes_) platform::ClassRegistry::shared().unregister(name);
  for (const char* name : {services::classname::kRightSideDrawerViewController, services::classname::kScheduleRight})
    platform::ClassRegistry::shared().unregister(name);
  ScreenFixture::TearDown();
}

void CentreFixture::openPanel() {
  panel = std::make_shared<RightViewController>();
  navigation = platform::NavigationController::withRoot(panel);
  navigation->setNavigationBarHidden(true);
  window->setRootViewController(navigation);
  window->layoutIfNeeded();
  // The sign button must be visible as well as present, so the sign state's answer has been
  // applied before a test taps.
  ASSERT_TRUE(until([this] {
    return panel->headerView() && panel->createNewView() && panel->signWork() && !panel->signWork()->isHidden();
  })) << "the panel's start requests did not come back";
  ASSERT_TRUE(until(noRequestsOut));
}

bool CentreFixture::noRequestsOut() {
  platform::MainLoop::shared().drainMain();
  return nimbra::ServerCall::shared().pending() == 0;
}

void CentreFixture::advance(double seconds) {
  // Work already queued runs before the clock moves, and what the move made due runs after it.
  platform::MainLoop::shared().drainMain();
  platform::Clock::advance(seconds);
  platform::MainLoop::shared().drainMain();
}

platform::View::Ptr CentreFixture::control(int tag) const {
  auto area = panel ? panel->functionView() : nullptr;
  return area ? area->viewWithTag(tag) : nullptr;
}

std::string CentreFixture::countText(int rowTag) const {
  auto label = panel->countLabelOfRow(rowTag);
  return label ? label->text() : "<no row>";
}

void CentreFixture::renderScreen(const std::string& name) const {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  const std::string path = platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
  EXPECT_TRUE(platform::render(*window, path, 2)) << path;
}

}  // namespace centretest
