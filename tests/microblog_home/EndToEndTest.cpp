// The micro-blog's counts as a user meets them, by taps only, against the
// demo server: logged in on the login screen, the personal centre shows
// the counts of the user's follow lists, the menu's micro-blog entry gives
// them its module and scope, and a colleague's card shows whom that
// colleague follows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "contacts/addressbook/AddressbookViewController.h"
#include "contacts/cards/UserDetailViewController.h"
#include "core/ServerCall.h"
#include "directory/BrowserData.h"
#include "core/NetAccess.h"
#include "home/RightViewController.h"
#include "home/services/Contacts.h"
#include "platform/base/Files.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/MicroBlogStandIn.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

class MicroBlogEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void registerScreens() override { MicroBlogStandIn::registerAs(); }
  void TearDown() override {
    MicroBlogStandIn::unregister();
    HomeFixture::TearDown();
  }

  std::shared_ptr<RightViewController> panel() const {
    return drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
  }
  // The texts of the labels directly in the centre's area, in order.
  std::vector<std::string> areaCounts() const {
    std::vector<std::string> out;
    auto area = panel() ? panel()->functionView() : nullptr;
    if (!area) return out;
    for (const auto& v : area->subviews())
      if (auto label = std::dynamic_pointer_cast<platform::Label>(v)) out.push_back(label->text());
    return out;
  }
  std::vector<RecordedRequest> blogRequests(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // The menu's entry labelled `label`, tapped where it is on the screen.
  void render(const std::string& name) const {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
};

TEST_F(MicroBlogEndToEndTest, ThePersonalCentresCountsComeFromTheDemoServer) {
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(waitFor(idle));
  auto right = panel();
  ASSERT_TRUE(right) << "the home's right panel is the personal centre";

  // The work centre's area: its followed-people row asks the operation page.
  ASSERT_TRUE(tapBarButton(2));
  advance();
  ASSERT_TRUE(waitFor([&] {
    auto label = right->countLabelOfRow(RightViewController::kMyconcernedRowTag);
    return idle() && label && label->text() == "3";
  })) << "the followed-people row never showed the demo user's 3";
  ASSERT_EQ(blogRequests("getBlogCount").size(), 1u);
  EXPECT_EQ(blogRequests("getBlogCount")[0].paramOr("userid"), "1");
  drawer->closeSideBar();
  advance();

  // The micro-blog entry: the centre's area becomes the micro-blog's, its
  // counts asked through the micro-blog's helper with the entry's module
  // and scope.
  server.clearLog();
  tapMenuEntry("工作微博");
  ASSERT_FALSE(HasFatalFailure());
  auto blogScreen = MicroBlogStandIn::last.lock();
  ASSERT_TRUE(blogScreen && blogScreen->view()->rootView() == window) << "the micro-blog is the centre";
  ASSERT_TRUE(tapBarButton(2));
  advance();
  ASSERT_TRUE(waitFor([&] { return idle() && areaCounts() == std::vector<std::string>{"3", "5"}; }))
      << "the area shows " << ::testing::PrintToString(areaCounts());
  const auto asked = blogRequests("getBlogCount");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "POST");
  EXPECT_EQ(asked[0].path, "/mobile/plugin/11/BlogOperation.jsp");
  EXPECT_EQ(asked[0].paramOr("userid"), "1");
  EXPECT_EQ(asked[0].paramOr("module"), "11");
  EXPECT_EQ(asked[0].paramOr("scope"), "7");
  EXPECT_EQ(asked[0].paramOr("sessionkey"), data().login().resultServerSessionKey());
  render("microblog-e2e-centre-counts");
}

TEST_F(MicroBlogEndToEndTest, AColleaguesCardShowsWhomTheColleagueFollows) {
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  // The home's timers sync the directory, which the address book lists.
  auto browser = BrowserData::sharedInstance();
  bool ready = false;
  for (int i = 0; i < 30 && !ready; ++i) {
    ASSERT_TRUE(waitFor([&] {
      return browser->pendingCalls() == 0 && browser->waitForJobs() && NetAccess::sharedNetAccess().waitForJobs();
    }));
    ready = browser->syncState().isCached && browser->isDirectoryReady();
    if (!ready) advance(1.0);
  }
  ASSERT_TRUE(ready) << "the directory was never synced";
  server.clearLog();

  // The address book as the work centre shows it; 李四 found by his
  // mobile number and touched.
  auto book = std::dynamic_pointer_cast<contacts::AddressbookViewController>(
      platform::ClassRegistry::shared().create<platform::ViewController>(services::classname::kAddressbookViewController));
  ASSERT_TRUE(book);
  loginStack->pushViewController(book, false);
  window->layoutIfNeeded();
  ASSERT_TRUE(waitFor(idle));
  ASSERT_TRUE(book->waitForBackground(nimbra::test::scaledWait(120)));
  driver.tap(book->searchBar->textField());
  ASSERT_TRUE(driver.typeText("00000002"));
  ASSERT_TRUE(book->waitForBackground(nimbra::test::scaledWait(120)));
  platform::MainLoop::shared().drainMain();
  ASSERT_EQ(book->tableView->numberOfRows(0), 1);
  auto row = book->tableView->cellForRow(platform::IndexPath(0, 0));
  ASSERT_TRUE(row) << "no row for 李四";
  driver.tap(row->contentView());
  platform::Animation::finishAll();
  advance(0.5);
  auto card = std::dynamic_pointer_cast<contacts::UserDetailViewController>(loginStack->topViewController());
  ASSERT_TRUE(card) << "the tap opened no card";
  ASSERT_TRUE(waitFor([&] {
    auto label = card->countLabel(contacts::colleague::kConcernedTile);
    return idle() && label && label->text() == "4";
  })) << "the card never showed the 4 people 李四 follows: it shows \""
         << (card->countLabel(contacts::colleague::kConcernedTile) ? card->countLabel(contacts::colleague::kConcernedTile)->text() : "<no label>")
         << "\" after " << blogRequests("getBlogCount").size() << " requests";
  const auto asked = blogRequests("getBlogCount");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paramOr("userid"), "2");
  EXPECT_EQ(asked[0].path, "/mobile/plugin/11/BlogOperation.jsp");
  render("microblog-e2e-colleague-card");
}

}  // namespace
}  // namespace nimbra::test
