// Server pages: the work centre's home page and the page screen itself
// (menus handed to the personal centre, stopping on a menu press,
// attachments opening the document viewer).
#include <gtest/gtest.h>

#include "content/DocumentsViewController.h"
#include "content/WebViewController.h"
#include "home/LoadingIndicator.h"
#include "home/MainViewController.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "tests/home/HomeTestFixture.h"
#include "tests/support/NetTestUtil.h"
#include "widgets/MyNavBar.h"

namespace nimbra::test {
namespace {

using platform::Value;

std::string tr(const std::string& key) { return platform::localizedString(key); }

class PagesTest : public HomeTest {
 protected:
  std::shared_ptr<services::ServerPage> homePage() const {
    auto work = centre<WorkCenterViewController>();
    return work ? work->workvc() : nullptr;
  }
  // A page screen on `url`, shown in the window, with `menus` as the
  // page's answer to getMenus().
  std::shared_ptr<WebViewController> showPage(const std::string& url, const std::string& menus) {
    auto page = std::make_shared<WebViewController>();
    page->setUrl(url);
    page->setModuleconfig(Value{{"module", "13"}});
    pages.push_back(page);
    window->addSubview(page->view());
    page->webView()->setScriptAnswer("getMenus()", menus);
    return page;
  }
  std::vector<std::shared_ptr<WebViewController>> pages;
};

TEST_F(PagesTest, TheWorkCentreShowsTheServersHomePageUnderTheDrawerBar) {
  auto page = homePage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->url(), server.url("Nimbra/App/Init.php?m=init_Home_System"));
  auto bar = page->myNavBar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->frame(), platform::Rect(0, 0, 320, 64));
  EXPECT_EQ(bar->titleLabel->text(), "我的工作中心");
  EXPECT_EQ(page->webView()->frame(), platform::Rect(0, 64, 320, 504));
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading() && !page->webView()->html().empty(); }));
  EXPECT_NE(page->webView()->html().find("getMenus"), std::string::npos);
  auto asked = server.requestsTo("Init.php");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paramOr("m"), "init_Home_System");

  // The personal centre's way back to the home page.
  auto work = centre<WorkCenterViewController>();
  work->view()->addSubview(std::make_shared<platform::View>(platform::Rect(0, 0, 10, 10)));
  work->bottomBarClick();
  // The home page, and over it the speech button when the assistant is there.
  ASSERT_EQ(work->view()->subviews().size(), work->speechButton() ? 2u : 1u);
  EXPECT_EQ(work->view()->subviews()[0], page->viewController()->view());
  if (work->speechButton()) { EXPECT_EQ(work->view()->subviews()[1], work->speechButton()); }
}

TEST_F(PagesTest, EveryLoadHandsThePagesMenusToThePersonalCentre) {
  const std::string url = server.url("Nimbra/App/Init.php?m=init_Home_System");
  // The work centre's own page first (it has no menus here).
  ASSERT_TRUE(waitFor([&] { return right()->log->count("display:") == 1; }));
  right()->log->calls.clear();
  auto page = showPage(url, R"([{"title":"新闻","icon":"","url":"#news"}])");
  ASSERT_TRUE(waitFor([&] { return page->hasMenu(); }));
  EXPECT_EQ(right()->log->calls, (std::vector<std::string>{"display:13"}));
  EXPECT_EQ(right()->lastArgument.menuarray, Value::parse(R"([{"title":"新闻","icon":"","url":"#news"}])"));
  EXPECT_EQ(right()->lastArgument.web, page->webView());
  // A later load without menus leaves the personal centre as it is.
  page->webView()->setScriptAnswer("getMenus()", "");
  page->webView()->reload();
  ASSERT_TRUE(waitFor([&] { return server.requestsTo("Init.php").size() >= 3; }));
  waitFor([&] { return !page->webView()->isLoading(); });
  EXPECT_EQ(right()->log->calls.size(), 1u);

  // A page that never had menus: the loading state goes, the area empties.
  right()->log->calls.clear();
  for (const char* answer : {"", "[]", "not json", R"({"title":"x"})"}) {
    SCOPED_TRACE(answer);
    right()->log->calls.clear();
    auto plain = showPage(url, answer);
    ASSERT_TRUE(waitFor([&] { return !right()->log->calls.empty(); }));
    EXPECT_EQ(right()->log->calls, (std::vector<std::string>{"removeLoading", "display:13"}));
    EXPECT_TRUE(right()->lastArgument.empty());
    EXPECT_FALSE(plain->hasMenu());
  }
}

// The server stops answering: the work centre shows that it waits, then
// says why the page did not come in a note below its bar (which stays
// usable), keeps what it showed, and loads again when the note is tapped.
TEST_F(PagesTest, TheWorkCentreShowsItsWaitSaysWhyALoadFailedAndLoadsAgainWhenAsked) {
  // The first load is held at the server until the wait was seen, however
  // slow the machine; the gate stays open after.
  nettest::Gate held(kHangGuard);
  auto dropped = [wait = held.waiter()](const server::Request&) {
    wait();
    server::Reply reply = server::Reply::text("", "text/html");
    reply.failure = server::Reply::Failure::CloseConnection;
    return reply;
  };
  server.on("Init.php", dropped);
  openMenu();
  driver.tap(homeButton());
  advance();
  auto work = centre<WorkCenterViewController>();
  ASSERT_TRUE(work);
  auto page = std::dynamic_pointer_cast<WebViewController>(work->workvc());
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->loadingIndicator());
  EXPECT_TRUE(page->loadingIndicator()->isShowing()) << "nothing shows the wait";
  held.open();
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading(); }));
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(page->loadingIndicator()->isShowing());
  auto note = page->failureNote();
  ASSERT_TRUE(note) << "the failure says nothing";
  EXPECT_FALSE(note->isHidden());
  const std::string said = note->currentTitle().value_or("");
  EXPECT_NE(said.find(tr("CheckConnection")), std::string::npos) << said;
  EXPECT_NE(said.find(tr("TapToLoadAgain")), std::string::npos) << said;
  EXPECT_GE(note->frame().minY(), 64) << "the note covers the bar's buttons";

  // Asked again, with the server back.
  server.clearScripts();
  const size_t loads = homePageLoads();
  EXPECT_EQ(driver.tap(note), note);
  EXPECT_TRUE(note->isHidden());
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading() && !page->webView()->html().empty(); }));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(homePageLoads(), loads + 1);
  EXPECT_FALSE(page->loadingIndicator()->isShowing());
  EXPECT_TRUE(note->isHidden());

  // A later load that fails keeps the page it had.
  const std::string shown = page->webView()->html();
  server.on("Init.php", dropped);
  page->webView()->reload();
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading(); }));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(page->webView()->html(), shown);
  EXPECT_FALSE(note->isHidden());
}

// A server that was away comes back: the note goes by itself, without a
// tap, as the page tries again on the clock. The quiet attempts show no
// busy box and stop once the page is in.
TEST_F(PagesTest, TheWorkCentresNoteGoesByItselfWhenTheServerComesBack) {
  server.on("Init.php", [](const server::Request&) {
    server::Reply reply = server::Reply::text("", "text/html");
    reply.failure = server::Reply::Failure::CloseConnection;
    return reply;
  });
  openMenu();
  driver.tap(homeButton());
  advance();
  auto work = centre<WorkCenterViewController>();
  ASSERT_TRUE(work);
  auto page = std::dynamic_pointer_cast<WebViewController>(work->workvc());
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitFor([&] { return page->failureNote() && !page->failureNote()->isHidden(); }));
  auto note = page->failureNote();

  // Still away: an attempt on the clock fails quietly and the note stays.
  size_t loads = homePageLoads();
  advance(WebViewController::kRetrySeconds + 0.5);
  EXPECT_FALSE(page->loadingIndicator()->isShowing()) << "a quiet attempt covered the page";
  ASSERT_TRUE(waitFor([&] { return homePageLoads() == loads + 1 && !page->webView()->isLoading(); }));
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(note->isHidden());

  // Back: the next attempt brings the page in and the note goes.
  server.clearScripts();
  loads = homePageLoads();
  advance(WebViewController::kRetrySeconds + 0.5);
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading() && !page->webView()->html().empty(); }))
      << "the page was not tried again";
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(homePageLoads(), loads + 1);
  EXPECT_TRUE(note->isHidden()) << "the note stayed after the server came back";
  EXPECT_FALSE(page->retryingOnItsOwn());
  advance(3 * WebViewController::kRetrySeconds);
  EXPECT_EQ(homePageLoads(), loads + 1) << "the page kept loading after it came in";
}

// The personal centre's header opens the user centre, a page of the
// server that knows the person by the login's cookie, not "not logged in".
TEST_F(PagesTest, TheUserCentrePageKnowsThePersonWhoLoggedIn) {
  auto page = showPage(server.url("Nimbra/App/Init.php?m=userCenter_Home_System"), "");
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading() && !page->webView()->html().empty(); }));
  const std::string html = page->webView()->html();
  EXPECT_EQ(html.find("未登录"), std::string::npos) << html;
  EXPECT_NE(html.find("张三"), std::string::npos) << html;
}

TEST_F(PagesTest, AMenuPressStopsEveryPageLoading) {
  server.setDelay(1.0);
  auto page = showPage(server.url("Nimbra/App/Init.php?m=init_Home_System"), "");
  ASSERT_TRUE(page->webView()->isLoading());
  platform::NotificationCenter::defaultCenter().post("webviewstoploading");
  EXPECT_FALSE(page->webView()->isLoading());
}

TEST_F(PagesTest, AnAttachmentOpensTheDocumentViewerOverThePage) {
  auto page = showPage(server.url("Nimbra/App/Init.php?m=init_Home_System"), "");
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading(); }));
  EXPECT_FALSE(page->webView()->clickLink("download.do?fileid=1&filename=guide.pdf"));
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(page->presentedViewController());
  ASSERT_TRUE(nav);
  auto viewer = std::dynamic_pointer_cast<DocumentsViewController>(nav->viewControllers().front());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->downloadDict,
            (Value{{"url", server.url("Nimbra/App/download.do?fileid=1&filename=guide.pdf")}}));
  // The client's command links are never loaded as pages.
  EXPECT_FALSE(page->webView()->clickLink("nimbra:back"));
  page->dismissViewController(false);
  advance(1.0);
}

TEST_F(PagesTest, WithoutADocumentViewerAnAttachmentLinkDoesNothing) {
  platform::ClassRegistry::shared().unregister(DocumentsViewController::kClassName);
  auto page = showPage(server.url("Nimbra/App/Init.php?m=init_Home_System"), "");
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading(); }));
  const std::string shown = page->webView()->currentURL();
  EXPECT_FALSE(page->webView()->clickLink("download.do?fileid=1"));
  EXPECT_FALSE(page->presentedViewController());
  EXPECT_EQ(page->webView()->currentURL(), shown);
}

}  // namespace
}  // namespace nimbra::test
