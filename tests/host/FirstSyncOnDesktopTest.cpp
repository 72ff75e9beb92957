// The first directory sync after a login, as a person meets it in the
// desktop window: the address book and the person picker opened while the
// tables are still coming say what the sync is doing, and the lists follow.
// The server holds the directory's tables back until the test lets them
// go, so each step is pictured while it lasts.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "contacts/addressbook/AddressbookViewController.h"
#include "contacts/picker/BrowserView.h"
#include "core/Session.h"
#include "directory/BrowserData.h"
#include "directory/DirectorySyncPlan.h"
#include "home/services/Contacts.h"
#include "platform/base/Files.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/TestServer.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

class FirstSyncOnDesktop : public ClientOnDesktop {
 protected:
  // The client logs in to a server of the test's, which answers as the demo
  // does but lets only `tablesLetGo_` of the directory's tables out.
  void beforeClientStarts() override {
    slow = std::make_unique<TestServer>();
    auto table = slow->demo().methodHandler("syncData");
    slow->onMethod("syncData", [this, table](const RecordedRequest& r) {
      // Only the organisation's tables are held: the workflow and schedule
      // types come in the same run, and were they to take the places let
      // go (the order of the downloads is the request queue's), no table
      // the progress counts would ever come in.
      if (directory_sync::organisationTableIndex(r.paramOr("type"))) {
        std::unique_lock<std::mutex> lock(gate_);
        // The guard only ends a hang: the test lets every table go.
        (void)opened_.wait_for(lock, std::chrono::duration<double>(nimbra::test::scaledWait(120)),
                               [&] { return tablesOut_ < tablesLetGo_; });
        ++tablesOut_;
      }
      return table(slow->demo(), r);
    });
    useOwnServer(slow->port());
  }
  void TearDown() override {
    letTablesGo(1000);
    ClientOnDesktop::TearDown();
    slow.reset();
  }
  void letTablesGo(int count) {
    {
      std::lock_guard<std::mutex> lock(gate_);
      tablesLetGo_ = count;
    }
    opened_.notify_all();
  }
  static DirectoryProgress progress() { return BrowserData::sharedInstance()->progress(); }
  // The window as the X server shows it, into NIMBRA_RENDER_DIR when set.
  void keep(const std::string& name) {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) {
      EXPECT_TRUE(screenshot()->writePng(platform::fs::join(dir, name + ".png")));
    }
  }
  // `inner` lies wholly inside `outer` (window points).
  static void expectInside(const platform::View& inner, const platform::View& outer, const char* what) {
    const Rect i = inner.convertRect(inner.bounds(), nullptr);
    const Rect o = outer.convertRect(outer.bounds(), nullptr);
    EXPECT_TRUE(i.minX() >= o.minX() && i.maxX() <= o.maxX() && i.minY() >= o.minY() && i.maxY() <= o.maxY())
        << what << " reaches out of its screen";
  }

  std::unique_ptr<TestServer> slow;

 private:
  std::mutex gate_;
  std::condition_variable opened_;
  int tablesLetGo_ = 2;
  int tablesOut_ = 0;
};

TEST_F(FirstSyncOnDesktop, TheAddressBookAndThePickerSayWhatTheSyncDoesUntilTheListsCome) {
  // The login as a person types it (it waits for no quiet server road,
  // which the held tables never give).
  logInByMouse();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([] {
    const DirectoryProgress now = progress();
    return now.step == DirectoryProgress::Step::Fetching && now.tablesDone == 2;
  })) << "the sync never got two tables in";

  auto book = std::dynamic_pointer_cast<contacts::AddressbookViewController>(
      platform::ClassRegistry::shared().create<platform::ViewController>(services::classname::kAddressbookViewController));
  ASSERT_TRUE(book);
  stack()->pushViewController(book, false);
  waitForStillScreen("the address book coming in");
  ASSERT_TRUE(waitUntil([&] { return platform::ProgressHUD::HUDForView(book->view()) != nullptr; }))
      << "the address book shows no wait";
  auto hud = platform::ProgressHUD::HUDForView(book->view());
  waitForStillScreen("the wait coming up");
  EXPECT_NE(hud->detailsLabelText.find("2"), std::string::npos) << hud->detailsLabelText;
  // The box and all its text lie on the screen.
  const Rect box = hud->convertRect(hud->boxFrame(), nullptr);
  const Rect screen = book->view()->convertRect(book->view()->bounds(), nullptr);
  EXPECT_TRUE(box.minX() >= screen.minX() && box.maxX() <= screen.maxX() && box.minY() >= screen.minY() &&
              box.maxY() <= screen.maxY())
      << "the address book's wait reaches out of the screen";
  keep("first_sync_addressbook_fetching");
  stack()->popViewController(false);
  waitForStillScreen("back from the address book");

  // As Create Groups opens it.
  auto picker = std::make_shared<contacts::BrowserView>();
  stack()->pushViewController(picker, false);
  waitForStillScreen("the picker coming in");
  ASSERT_TRUE(picker->loadingLabel);
  ASSERT_TRUE(waitUntil([&] { return picker->loadingLabel->text().find("2") != std::string::npos; }))
      << picker->loadingLabel->text();
  expectInside(*picker->loadingLabel, *picker->view(), "the picker's wait");
  keep("first_sync_picker_fetching");

  // The rest of the tables: the picker's lists come.
  letTablesGo(1000);
  ASSERT_TRUE(waitUntil([] { return BrowserData::sharedInstance()->isDirectoryReady(); }, 120))
      << "the directory was never synced";
  ASSERT_TRUE(waitUntil([&] { return picker->loadingView->isHidden(); })) << picker->loadingLabel->text();
  waitForSettledScreen("the picker's lists");
  keep("first_sync_picker_ready");
  stack()->popViewController(false);
  waitForStillScreen("back from the picker");
}

}  // namespace
}  // namespace nimbra::test
