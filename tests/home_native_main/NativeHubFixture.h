#pragma once
// The hub's native services against the demo server: a logged-in demo
// user, the hub in its navigation controller in a 320 × 568 window, and the
// demo's item page (the one with a link for every native command) hosted by
// the hub as its item page, loaded and answering its own functions from its
// HTML. The scripts the page runs are the answers the page got.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/DetailView.h"
#include "platform/base/ClassRegistry.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/Location.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TouchDriver.h"
#include "tests/support/DetailFixture.h"
#include "tests/support/HubFixture.h"

namespace nimbra::test {

class NativeHubFixture : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    loginToDemo();
    // No update offer over the pages.
    data().settings().setClientCheckVersionPolicy("1");
    hub = makeHub<MainView>();
    driver = platform::TouchDriver(window);
    platform::LocationSimulator::setPosition(std::nullopt);
  }

  void TearDown() override {
    platform::ClassRegistry::shared().unregister(services::classname::kDYPaletteViewController);
    platform::Animation::finishAll();
    HubFixture::TearDown();
  }

  // The demo's item page with every native link, hosted by the hub.
  std::shared_ptr<DetailView> hostItemPage() {
    auto page = std::make_shared<DetailView>();
    page->setAddress(ModuleAddress{"g1", "3", "4", "2", "8023", "subject 8023"});
    page->setMainDelegate(std::static_pointer_cast<services::MainViewDelegate>(hub));
    page->placeInContainer(hub->containerView(), platform::Rect(0, 44, 320, 504));
    page->showView(true);
    if (!page->detailView) {
      ADD_FAILURE() << "the page has no web view";
      return page;
    }
    std::weak_ptr<platform::WebView> web = page->detailView;
    page->detailView->setScriptHandler([web](const std::string& script) -> std::optional<std::string> {
      auto w = web.lock();
      return w ? detailtest::answerFromPage(w->html(), script) : std::nullopt;
    });
    EXPECT_TRUE(waitFor([&] {
      return ServerCall::shared().pending() == 0 && !page->detailView->isLoading() &&
             !page->detailView->currentURL().empty();
    }));
    platform::Clock::advance(1.5);  // the page's own checks after loading
    hub->setDetailView(page);
    page->detailView->clearScriptLog();
    return page;
  }

  // Follows the page's own link that contains `command`.
  void followPageLink(const std::shared_ptr<DetailView>& page, const std::string& command) {
    std::string link;
    for (const auto& href : page->detailView->links())
      if (href.find(command) != std::string::npos) link = href;
    ASSERT_FALSE(link.empty()) << "the demo page has no link with " << command;
    page->detailView->clickLink(link);
    platform::MainLoop::shared().drainMain();
  }

  static std::vector<std::string> scripts(const std::shared_ptr<DetailView>& page) {
    return page->detailView ? page->detailView->scriptLog() : std::vector<std::string>{};
  }

  // Lets a presentation or dismissal end.
  static void settleAnimations() {
    platform::Clock::advance(0.5);
    platform::MainLoop::shared().drainMain();
  }

  std::shared_ptr<MainView> hub;
  platform::TouchDriver driver;
};

}  // namespace nimbra::test
