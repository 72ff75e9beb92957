#pragma once
// The pickers' tabs on the ground a user meets them on: the demo user
// logged into the in-process demo server, the services wired, a white
// 320 x 568 key window with a touch driver, and the demo directory synced
// into the directory database and the directory cache by the shared
// directory object's ticks. A tab is hosted where the picker puts its tabs
// (its content area under the title bar and the status strip).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "contacts/parts/PersonCells.h"
#include "contacts/picker/QuelorContactsCtrl.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Render.h"
#include "platform/ui/ViewController.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {

// The picker's content area: below the 44 pt title bar and the 20 pt
// status strip, above the 55 pt bottom bar's share.
inline const platform::Rect kPickerContent(0, 64, 320, 480);

class ContactsFixture : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    data().initDB();
    net().reset();
    browser = BrowserData::sharedInstance();
    browser->reset();
    browser->clearSelect();
  }
  void TearDown() override {
    quiet();
    net().waitForJobs();
    ScreenFixture::TearDown();
  }

  static NetAccess& net() { return NetAccess::sharedNetAccess(); }

  // Pumps until nothing of the directory is under way.
  bool quiet(double timeout = 30.0) {
    return waitFor(
        [&] {
          if (browser->pendingCalls() > 0) return false;
          return browser->waitForJobs() && net().waitForJobs() && browser->pendingCalls() == 0 &&
                 ServerCall::shared().pending() == 0;
        },
        timeout);
  }
  // One whole directory run: the tables downloaded and stored, the request
  // helper's lists made, the cache built. Ticked all through the wait (a
  // tick with nothing due changes nothing): a wait for "nothing under way"
  // between two ticks can end between two steps of the run, since each
  // queue's wait also runs the other's replies, which start work behind it.
  void syncDirectory() {
    const bool done = waitFor([&] {
      browser->updateData();
      const auto& state = browser->syncState();
      return state.isUpdated && state.isCached && browser->isDirectoryReady() && net().waitForJobs();
    });
    ASSERT_TRUE(done) << "the directory run never completed: " << browser->syncState().lastFailure;
    ASSERT_TRUE(quiet());
  }

  // Shows `tab` in the picker's content area of the window.
  void host(const std::shared_ptr<platform::ViewController>& tab) {
    if (!content) {
      content = std::make_shared<platform::View>(kPickerContent);
      content->setClipsToBounds(true);
      window->addSubview(content);
    }
    for (const auto& shown : std::vector<platform::View::Ptr>(content->subviews())) shown->removeFromSuperview();
    tab->view()->setFrame(content->bounds());
    content->addSubview(tab->view());
    // As a drawn frame would: every view laid out before a finger comes.
    window->layoutIfNeeded();
    platform::Clock::advance(0.5);
    // The people tab files a synced directory on a worker and shows the
    // rows it had until then: what a person looks at is the filed list.
    if (auto people = std::dynamic_pointer_cast<contacts::QuelorContactsCtrl>(tab)) {
      ASSERT_TRUE(waitFor([&] { return !people->isFilingEveryone(); })) << "the people tab never filed its list";
      platform::MainLoop::shared().drainMain();
    }
  }

  // Every "selectedPerson" posted while the test runs.
  struct Posted {
    const void* sender;
    platform::Value info;
  };
  std::vector<Posted> posted;
  platform::Subscription postedWatch = platform::NotificationCenter::defaultCenter().observe(
      contacts::kSelectedPerson,
      [this](const platform::Notification& n) { posted.push_back({n.sender, n.userInfo}); });

  // Renders the window to `name`.png in NIMBRA_RENDER_DIR (the sandbox
  // when unset).
  void renderTo(const std::string& name) {
    platform::Animation::finishAll();
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
    EXPECT_TRUE(platform::render(*window, path, 2)) << path;
  }

  std::shared_ptr<BrowserData> browser;
  platform::View::Ptr content;
};

}  // namespace nimbra::test
