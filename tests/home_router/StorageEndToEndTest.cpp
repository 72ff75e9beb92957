// What a login and a module list do with the disk, as a person meets them
// with a finger: the settings, defaults, caches and databases they write are
// handed to the background writer, so the main thread never waits for a
// flush of the disk (counted, not timed: the same on any disk), everything
// lands once the writer has caught up, and none of it is readable by
// anybody but the user.
#include <gtest/gtest.h>

#include "content/ListView.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "home/MainView.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "tests/support/FsyncCounter.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/PrivateFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

class StorageEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  // A login on the screen, then the news list from the menu.
  void loginAndOpenAList() {
    loginOnTheScreen();
    ASSERT_FALSE(HasFatalFailure());
    menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(tapBarButton(1));
    advance();
    driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + 3));
    advance();
    ASSERT_TRUE(idle());
    advance();
    auto hub = centre<MainView>();
    ASSERT_TRUE(hub);
    auto list = std::dynamic_pointer_cast<ListView>(hub->listView());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->data().size(), 10u);
  }
};

TEST_F(StorageEndToEndTest, ALoginAndAListNeverWaitForTheDiskOnTheMainThread) {
  const MainThreadFsyncs fsyncs;
  loginAndOpenAList();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(fsyncs.count(), 0) << fsyncs.where();

  // All of it lands all the same: the settings with the server, the login
  // reply in the defaults, the user's database with its tables.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  auto settings = platform::plist::readFile(Session::settingsFilePath());
  ASSERT_TRUE(settings) << settings.error().describe();
  EXPECT_NE(settings->dump().find("127.0.0.1"), std::string::npos);
  auto stored = platform::plist::readFile(defaults().path());
  ASSERT_TRUE(stored) << stored.error().describe();
  EXPECT_TRUE(stored->contains(Session::kDefaultsJsonString));
  auto rows = data().getCount("1", "1", "", "", "");
  EXPECT_TRUE(rows) << rows.error().describe();
}

TEST_F(StorageEndToEndTest, GoingToTheBackgroundLandsWhatIsPendingInOrder) {
  loginAndOpenAList();
  ASSERT_FALSE(HasFatalFailure());
  // The list's own stores (pictures, preload), and the directory and
  // organisation syncs the login started, finish first: a store that waits
  // for the writer (perform) runs the held jobs with it. On a slow machine
  // the directory's cache and the organisation's lists are built well after
  // the list is shown.
  auto browser = BrowserData::sharedInstance();
  ASSERT_TRUE(waitFor([&] {
    return idle() && platform::waitGlobalIdle(nimbra::test::scaledWait(10.0)) && browser->waitForJobs() &&
           NetAccess::sharedNetAccess().waitForJobs() && ServerCall::shared().pending() == 0 &&
           browser->pendingCalls() == 0 && !data().organisation().isLoading();
  }));
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  // A disk that cannot keep up: nothing lands until the client goes to the
  // background.
  platform::BackgroundWriter::shared().pauseForTesting(true);
  for (int i = 1; i <= 20; ++i) {
    (void)defaults().setInteger(i, "counter");  // lands below
    defaults().synchronize();
    data().settings().setServerTimeOut(std::to_string(i));
    (void)data().saveClientData();  // lands below
  }
  EXPECT_EQ(platform::plist::readFile(defaults().path())->value("counter", 0LL), 0LL);
  platform::Application::shared().enterBackground();
  platform::BackgroundWriter::shared().pauseForTesting(false);
  // The last of each, not an earlier one that landed after it.
  EXPECT_EQ(platform::plist::readFile(defaults().path())->value("counter", 0LL), 20LL);
  auto settings = platform::plist::readFile(Session::settingsFilePath());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->value(Session::kKeyRequestTimeOut, ""), "20");
}

TEST_F(StorageEndToEndTest, NothingOfTheHomeIsReadableByOthers) {
  loginAndOpenAList();
  ASSERT_FALSE(HasFatalFailure());
  // The pictures of the list, the server's welcome image, the preload's
  // pages and lists.
  advance(3);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  EXPECT_EQ(openToOthers(sandboxRoot()), std::vector<std::string>{});
}

}  // namespace
}  // namespace nimbra::test
