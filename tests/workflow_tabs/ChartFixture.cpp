/*
 * Builds a process screen from the class registry, puts it in the test window and gives tests ways
 * to reach its tabs. A test normally opens a screen, chooses a tab, waits for the reply and then
 * inspects the tab or the popups on the screen's view. The tab lookups rely on fixed places in the
 * screen's controllers: 1 chart, 2 status, 3 attachments.
 */
#include "tests/workflow_tabs/ChartFixture.h"

#include <fstream>
#include <sstream>

#include "core/ServerCall.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/Location.h"
#include "server/DemoServer.h"
#include "tests/support/FormPageScripts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"
#include "home/ProcessScreens.h"

namespace charttest {

using platform::Value;

Value demoChart(const std::string& id) {
  std::ifstream in(platform::fs::join(nimbra::server::defaultDataDir(), "workflow.json"));
  std::stringstream text;
  text << in.rdbuf();
  const Value data = platform::parseJson(text.str());
  return data["charts"][id];
}

// The base set-up runs first. The observer captures this and appends to announced; its
// subscription is declared after that vector, so it is destroyed before it.
void ChartFixture::SetUp() {
  HomeFixture::SetUp();
  platform::LocationSimulator::setServicesEnabled(false);
  announcements_ = platform::NotificationCenter::defaultCenter().observe(
      nimbra::workflow::notification::kShowNodeInfo,
      [this](const platform::Notification& n) { announced.push_back(n.userInfo); });
}

// Returns null when the registry's object is not a Screen. With waitForForm false it returns
// without waiting, so requests may still be out. A failed wait is recorded by EXPECT but does not
// stop the function, and the caller still gets the screen.
std::shared_ptr<ChartFixture::Screen> ChartFixture::open(const std::string& detail, bool waitForForm) {
  auto created = platform::ClassRegistry::shared().create<nimbra::services::ProcessScreen>("ParentViewController");
  auto screen = std::dynamic_pointer_cast<Screen>(created);
  if (!screen) return nullptr;
  screen->setDictionary(Value{{"group", "g1"}, {"module", "1"}, {"scope", "1"}, {"type", "1"}, {"detail", detail}});
  (void)screen->view();
  nimbra::test::answerFormScripts(screen->menuVC->menuWebView);
  window->addSubview(screen->view());
  nimbra::ProcessScreens::shared().keep(screen);
  (void)platform::UserDefaults::standardUserDefaults().setString("1", "style");
  if (waitForForm) {
    auto web = screen->menuVC->menuWebView;
    EXPECT_TRUE(nimbra::test::waitFor([&] {
      return nimbra::ServerCall::shared().pending() == 0 && !web->isLoading() && !web->currentURL().empty();
    }));
    advance();
    // As the form page does once its attachments are ready.
    EXPECT_FALSE(screen->menuVC->menuWebView->clickLink("nimbra:attachmentsReadyMessage"));
    advance();
  }
  return screen;
}

// Null for a null screen, a list too short to hold index 1, or a controller of another type, so
// callers can assert on the result.
std::shared_ptr<ChartFixture::ChartTab> ChartFixture::chartTab(const std::shared_ptr<Screen>& screen) {
  return screen && screen->controllers.size() > 1 ? std::dynamic_pointer_cast<ChartTab>(screen->controllers[1])
                                                  : nullptr;
}

std::shared_ptr<nimbra::workflow::StateViewController> ChartFixture::statusTab(const std::shared_ptr<Screen>& screen) {
  return screen && screen->controllers.size() > 2
             ? std::dynamic_pointer_cast<nimbra::workflow::StateViewController>(screen->controllers[2])
             : nullptr;
}

std::shared_ptr<nimbra::workflow::AttachmentsViewController> ChartFixture::attachmentsTab(
    const std::shared_ptr<Screen>& screen) {
  return screen && screen->controllers.size() > 3
             ? std::dynamic_pointer_cast<nimbra::workflow::AttachmentsViewController>(screen->controllers[3])
             : nullptr;
}

// Calls the row handler directly, without opening the title's list. The index picks both the row
// and its localized title, so it must lie within the entries.
void ChartFixture::choose(const std::shared_ptr<Screen>& screen, int index) {
  const auto entries = nimbra::workflow::ProcessModel::tabListEntries(true);
  screen->didSelectRow(index, platform::localizedString(entries[static_cast<size_t>(index)]));
}

// The first drain runs what the reply queued on the main loop, which may start the pool work; the
// second delivers that work's result. Both waits run even if the first times out, and either
// failing gives false.
bool ChartFixture::replied() {
  const bool done = nimbra::test::waitFor([] { return nimbra::ServerCall::shared().pending() == 0; });
  // The chart that came is read on the pool, then handed to the tab.
  platform::MainLoop::shared().drainMain();
  const bool read = platform::waitGlobalIdle(nimbra::test::scaledWait(10));
  platform::MainLoop::shared().drainMain();
  return done && read;
}

// Looks only at direct subviews and keeps their order; the screen must not be null.
std::vector<std::shared_ptr<nimbra::workflow::HandleStateView>> ChartFixture::popups(
    const std::shared_ptr<Screen>& screen) {
  std::vector<std::shared_ptr<nimbra::workflow::HandleStateView>> out;
  for (const auto& sub : screen->view()->subviews())
    if (auto popup = std::dynamic_pointer_cast<nimbra::workflow::HandleStateView>(sub)) out.push_back(popup);
  return out;
}

}  // namespace charttest
