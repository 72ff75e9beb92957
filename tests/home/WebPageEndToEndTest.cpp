// The web page screen as a person meets it after login, with the real
// drawer, personal centre and demo server: the work centre's page, a
// second page with the bar and its menus in the right panel, the way back,
// a picture sent from the album, and a quick-create page.
// Set NIMBRA_RENDER_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "content/WebViewController.h"
#include "core/ServerCall.h"
#include "home/RightViewController.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/Files.h"
#include "platform/device/ImagePicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"
#include "tests/support/FormPageScripts.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/DYPaletteToolView.h"
#include "widgets/MyNavBar.h"

namespace nimbra::test {
namespace {

using platform::Rect;

// The sandbox is used only when the variable is unset; "webpage-second-page" then becomes
// webpage-second-page.png in the sandbox root.
std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
}

class WebPageEndToEndTest : public HomeFixture {
 protected:
  // Null when there is no work centre, or when its page is not the real web page screen, so
  // callers assert on it before use.
  std::shared_ptr<WebViewController> workPage() const {
    auto work = centre<WorkCenterViewController>();
    return work ? std::dynamic_pointer_cast<WebViewController>(work->workvc()) : nullptr;
  }
  std::shared_ptr<RightViewController> right() const {
    return std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
  }
  // Waits for the load to end, then runs what that end queued on the main loop, so that checks
  // after it see the finished state. A timeout is recorded as a failure but leaves only this
  // helper; the calling test goes on.
  static void settle(const std::shared_ptr<WebViewController>& page) {
    ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading(); }));
    platform::MainLoop::shared().drainMain();
  }
};

TEST_F(WebPageEndToEndTest, TheWorkCentreLeadsOnWithTheBarAndItsMenusAndBack) {
  auto page = workPage();
  ASSERT_TRUE(page);
  answerFormScripts(page->webView());
  settle(page);
  // The first load began before the script answers were set, so the page is loaded once more with
  // them in place.
  page->webView()->reload();
  settle(page);
  EXPECT_EQ(page->webView()->frame(), Rect(0, 64, 320, 504)) << "the first page has the whole height";
  EXPECT_FALSE(page->toolBarShown());
  EXPECT_FALSE(page->activityView()->isAnimating());
  EXPECT_TRUE(platform::render(*window, renderPath("webpage-work-centre")));

  // The page's link to its second page.
  ASSERT_TRUE(page->webView()->clickLink("Init.php?m=workPage_Second"));
  settle(page);
  EXPECT_EQ(page->webView()->currentURL(), server.url("Nimbra/App/Init.php?m=workPage_Second"));
  EXPECT_TRUE(page->toolBarShown());
  // The bar takes its 40 points from the page: 504 - 40 = 464.
  EXPECT_EQ(page->webView()->frame(), Rect(0, 64, 320, 464));
  EXPECT_TRUE(page->hasMenu());
  auto panel = right();
  ASSERT_TRUE(panel);
  const auto& menus = panel->mailFucDict().value("menuarray", platform::Value::array());
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(platform::stringOf(menus[0], "title"), "新建待办");
  // The same web view object, not merely the same address: a press on a menu entry has to change
  // the page on show.
  EXPECT_EQ(panel->webMenuView(), page->webView()) << "the right panel loads its entries into this page";
  EXPECT_TRUE(platform::render(*window, renderPath("webpage-second-page")));
  drawer->rightItemClick();
  advance(1.0);
  EXPECT_TRUE(platform::render(*window, renderPath("webpage-right-menus")));
  // Closed again before the bar is used, so that the tap on its back button meets the page and not
  // the open drawer.
  drawer->closeSideBar();
  advance(1.0);

  // The bar's back: the first page again, without the bar.
  driver.tap(page->webToolBar()->backbutton);
  settle(page);
  EXPECT_EQ(page->webView()->currentURL(), server.url("Nimbra/App/Init.php?m=init_Home_System"));
  EXPECT_FALSE(page->toolBarShown());
  EXPECT_EQ(page->webView()->frame(), Rect(0, 64, 320, 504));
}

TEST_F(WebPageEndToEndTest, APictureFromTheAlbumGoesToTheServerAndItsKeyToThePage) {
  // The album is a sandbox folder holding one drawn picture, so the first thumbnail is known to be
  // desk.png.
  const std::string photos = platform::fs::join(sandboxRoot(), "photos");
  ASSERT_TRUE(platform::fs::makeDir(photos));
  auto c = platform::Context::bitmap({320, 240}, 1.0, true);
  c->setFillColor(platform::Color::rgb255(230, 180, 40));
  c->fillRect(Rect(0, 0, 320, 240));
  ASSERT_TRUE(platform::fs::writeFileAtomic(platform::fs::join(photos, "desk.png"), c->makeImage()->pngData()));
  platform::ImagePickerController::setLibraryFolder(photos);

  auto page = workPage();
  ASSERT_TRUE(page);
  settle(page);
  // The page's own upload link.
  std::string link;
  // Takes the page's full upload link: it must begin with "nimbra:upload:" and be longer than 35
  // characters. The expected link has 41; without its last field it would have 29 and be passed
  // over. Should several match, the last one wins.
  for (const auto& href : page->webView()->links())
    if (href.rfind("nimbra:upload:", 0) == 0 && href.size() > 35) link = href;
  ASSERT_EQ(link, "nimbra:upload:setUpload:0:300:clearUpload");
  ASSERT_FALSE(page->webView()->clickLink(link));
  auto upload = page->pictureUpload();
  ASSERT_TRUE(upload->panelShown());
  EXPECT_EQ(upload->panel()->frame(), Rect(10, 280, 300, 70));
  EXPECT_TRUE(platform::render(*window, renderPath("webpage-work-centre-upload")));

  driver.tap(upload->panel()->viewWithTag(DYPaletteToolView::kPhotoAlbumTag));
  advance(0.5);
  auto picker = upload->picker();
  ASSERT_TRUE(picker);
  ASSERT_FALSE(picker->thumbnails().empty());
  // The log is compared as a whole below, so whatever ran while the page loaded has to go first.
  page->webView()->clearScriptLog();
  driver.tap(picker->thumbnails()[0]);
  // The command's end and the end of the server calls are waited for one after the other, as
  // neither wait covers the other.
  ASSERT_TRUE(waitFor([&] { return !upload->isShowUpload(); }));
  ASSERT_TRUE(waitFor([&] { return ServerCall::shared().pending() == 0; }));
  advance(0.5);
  const auto sent = server.requestsTo("client.do", "upload");
  ASSERT_EQ(sent.size(), 1u);
  // The key differs from run to run, so it is read from the request the server got and then looked
  // for in the script the page ran.
  const std::string key = sent[0].paramOr("uploadKey");
  EXPECT_EQ(page->webView()->scriptLog(),
            std::vector<std::string>{"setUpload('desk.png','nimbra:upload:" + key + "','0')"});
  EXPECT_FALSE(upload->panelShown());
}

TEST_F(WebPageEndToEndTest, AQuickCreateEntryPresentsItsPageUnderItsTitle) {
  drawer->rightItemClick();
  advance(1.0);
  auto panel = right();
  ASSERT_TRUE(panel);
  // The panel's create view is not there at once. Each try drains the main loop so that it can
  // arrive, and checks the view for null before asking it for the entry's tag.
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return panel->createNewView() && panel->createNewView()->viewWithTag(404);
  }));
  driver.tap(panel->createNewView()->viewWithTag(404));
  advance(1.0);
  auto page = std::dynamic_pointer_cast<WebViewController>(panel->presentedViewController());
  ASSERT_TRUE(page) << "the entry's page is the web page screen";
  // The entry's address is joined to the server's base address, and its kind=blog stays in the
  // query.
  EXPECT_EQ(page->url(), server.baseUrl() + "mobile/plugin/quickcreate.jsp?kind=blog");
  ASSERT_TRUE(page->myNavBar());
  EXPECT_EQ(page->myNavBar()->titleLabel->text(), "发微博");
  settle(page);
  // The presented screen is new, so this is its first page, and a first page has no bar.
  EXPECT_FALSE(page->toolBarShown());
  EXPECT_TRUE(platform::render(*window, renderPath("webpage-quick-create")));
  driver.tap(page->myNavBar()->leftControl);
  advance(1.0);
  // The left control must dismiss the whole screen, as a first page has nothing to go back to.
  EXPECT_FALSE(panel->presentedViewController());
}

}  // namespace
}  // namespace nimbra::test
