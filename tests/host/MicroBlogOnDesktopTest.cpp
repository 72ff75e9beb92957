// The micro-blog's counts in the desktop window, as a person with a mouse
// and keys meets them: logged in, the menu's micro-blog entry gives the
// personal centre its micro-blog area, whose counts come from the server's
// operation page; and a colleague found in the address book shows on the
// card whom the colleague follows. The client talks to a demo server of
// the test's own, whose request log shows what went out.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "contacts/AddressbookViewController.h"
#include "contacts/UserDetailViewController.h"
#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "home/RightViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/MicroBlogStandIn.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {
namespace {

class MicroBlogOnDesktop : public ClientOnDesktop {
 protected:
  void SetUp() override {
    ClientOnDesktop::SetUp();
    if (HasFatalFailure()) return;
    MicroBlogStandIn::registerAs();
  }
  void beforeClientStarts() override {
    auto& settings = MobileData::sharedInstance().settings();
    settings.setServerName("micro-blog test");
    settings.setServerProtocol("http");
    settings.setServerIP("127.0.0.1");
    settings.setServerPort(std::to_string(server.port()));
    settings.setServerContext("");
    ASSERT_TRUE(MobileData::sharedInstance().saveClientData());
  }
  void TearDown() override {
    MicroBlogStandIn::unregister();
    ClientOnDesktop::TearDown();
    auto& data = MobileData::sharedInstance();
    data.settings().setServerIP("");
    (void)data.saveClientData();
  }

  std::shared_ptr<RightViewController> panel() {
    auto drawer = top<SliderViewController>();
    if (!drawer) {
      // Under a pushed screen the home is the stack's first.
      auto nav = stack();
      for (const auto& vc : nav ? nav->viewControllers() : std::vector<platform::ViewController::Ptr>{})
        if ((drawer = std::dynamic_pointer_cast<SliderViewController>(vc))) break;
    }
    return drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
  }
  std::vector<std::string> areaCounts() {
    std::vector<std::string> out;
    auto right = panel();
    auto area = right ? right->functionView() : nullptr;
    if (area)
      for (const auto& v : area->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::Label>(v)) out.push_back(label->text());
    return out;
  }
  std::vector<RecordedRequest> counts(const std::string& userid) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == "getBlogCount" && r.paramOr("userid") == userid) out.push_back(r);
    return out;
  }
  void keep(const std::string& name) {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
      screenshot()->writePng(platform::fs::join(dir, name + ".png"));
  }

  TestServer server;
};

TEST_F(MicroBlogOnDesktop, TheMicroBlogEntryGivesThePersonalCentreItsCountsFromTheServer) {
  logInByMouse();
  if (HasFatalFailure()) return;
  const platform::Value modules = MobileData::sharedInstance().login().resultServerModules();
  int entry = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "label") == "工作微博") entry = static_cast<int>(i);
  ASSERT_GE(entry, 0);
  pump(0.5);
  clickMenuEntry(entry, "the micro-blog entry");
  if (HasFatalFailure()) return;
  auto blog = MicroBlogStandIn::last.lock();
  ASSERT_TRUE(waitUntil([&] { return blog && blog->bar && blog->view()->rootView() == delegate->window(); }))
      << "the micro-blog never became the centre";
  pump(0.5);
  clickWhenReachable(blog->bar->rightControl, "the personal centre's button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return areaCounts() == std::vector<std::string>{"3", "5"}; }))
      << "the area shows " << ::testing::PrintToString(areaCounts());
  const auto asked = counts("1");
  ASSERT_FALSE(asked.empty());
  const auto& last = asked.back();
  EXPECT_EQ(last.method, "POST");
  EXPECT_EQ(last.path, "/mobile/plugin/11/BlogOperation.jsp");
  EXPECT_EQ(last.paramOr("module"), "11");
  EXPECT_EQ(last.paramOr("scope"), "7");
  EXPECT_EQ(last.paramOr("sessionkey"), MobileData::sharedInstance().login().resultServerSessionKey());
  pump(0.5);
  expectNativePartAsRendered(platform::Rect(0, 0, 0, 0));
  keep("desktop_microblog_centre");
}

TEST_F(MicroBlogOnDesktop, AColleagueFoundByNumberShowsWhomTheColleagueFollows) {
  logInByMouse();
  if (HasFatalFailure()) return;
  auto browser = BrowserData::sharedInstance();
  ASSERT_TRUE(waitUntil([&] { return browser->syncState().isCached && browser->isDirectoryReady(); }, 60))
      << "the directory was never synced";
  auto book = std::dynamic_pointer_cast<contacts::AddressbookViewController>(
      platform::ClassRegistry::shared().create<platform::ViewController>(services::classname::kAddressbookViewController));
  ASSERT_TRUE(book);
  stack()->pushViewController(book, false);
  pump(0.5);
  ASSERT_TRUE(book->waitForBackground());
  clickWhenReachable(book->searchBar->textField(), "the search field");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return book->searchBar->textField()->isFirstResponder(); }));
  typeText("00000002");
  ASSERT_TRUE(waitUntil([&] { return book->waitForBackground(0.05) && book->tableView->numberOfRows(0) == 1; }))
      << "the search never found 李四";
  pressKey(XK_Return);
  pump(0.5);
  auto row = book->tableView->cellForRow(platform::IndexPath(0, 0));
  clickWhenReachable(row ? row->contentView() : nullptr, "李四's row");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::UserDetailViewController> card;
  ASSERT_TRUE(waitUntil([&] {
    card = top<contacts::UserDetailViewController>();
    auto label = card ? card->countLabel(contacts::colleague::kConcernedTile) : nullptr;
    return label && label->text() == "4";
  })) << "the card never showed the 4 people 李四 follows";
  const auto asked = counts("2");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].path, "/mobile/plugin/11/BlogOperation.jsp");
  pump(0.6);
  keep("desktop_microblog_card");
}

}  // namespace
}  // namespace nimbra::test
