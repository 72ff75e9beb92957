// Roads out of a server item page in the desktop window, as `nimbra --demo`
// runs it, each clicked as a person would and left again: the position link
// opens the server's location page in the main screen and the title's back
// returns to the item; the 正文 link shows the item's text and Back returns
// inside the page; the meeting module's page opens a meeting's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "content/DetailView.h"
#include "content/DocumentsViewController.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "home/hub/PageRouter.h"
#include "microblog/location/MapView.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/AlertView.h"
#include "tests/host/ClientOnDesktop.h"
#include "widgets/MyBackButton.h"

namespace nimbra::test {
namespace {

class ItemPagesOnDesktopTest : public ClientOnDesktop {
 protected:
  std::shared_ptr<DetailView> page() const {
    auto h = hub();
    return h ? std::dynamic_pointer_cast<DetailView>(h->detailView()) : nullptr;
  }
  static bool shown(const platform::View::Ptr& view) {
    for (auto v = view; v; v = v->superview())
      if (v->isHidden()) return false;
    return view && view->superview() != nullptr;
  }
  // Whether the item page shows a finished load whose address holds `part`.
  bool pageShows(const std::string& part) const {
    auto p = page();
    return p && p->detailView && shown(p->detailView) && !p->detailView->isLoading() &&
           p->detailView->currentURL().find(part) != std::string::npos && !p->detailView->html().empty() &&
           ServerCall::shared().pending() == 0;
  }
  // Brings the element `id` of the item page into view and clicks it.
  void clickInPage(const std::string& id) {
    auto web = page()->detailView;
    const std::string element = "document.getElementById('" + id + "')";
    web->stringByEvaluatingJavaScript(element + ".scrollIntoView(false);");
    ASSERT_TRUE(waitUntil([&] {
      return web->stringByEvaluatingJavaScript("(function(){var r=" + element +
                                               ".getBoundingClientRect();return r.top>=0&&r.bottom<=innerHeight;})()") ==
             "true";
    })) << id << " never came into the page's view";
    waitForPaint();
    clickElement(*web, id);
  }

  // Whether anything of the closed drawer's menu shows in the window: its
  // Home bar lies at the bottom of the screen, under the centre screen, and
  // showed through where a page left a strip free. Counts the pixels of the
  // bottom 80 points in the menu's dark blue-green (pages here draw black
  // and grey text and blue links, none of them that colour).
  int drawerPixelsShown() {
    auto shown = screenshot();
    int count = 0;
    for (int y = shown->pixelHeight() - 80; y < shown->pixelHeight(); ++y)
      for (int x = 0; x < shown->pixelWidth(); ++x) {
        const auto p = shown->pixel(x, y);
        if (std::max({p.r, p.g, p.b}) < 100 && p.b >= p.r + 10 && p.g >= p.r + 5) ++count;
      }
    if (count > 0) shown->writePng(platform::fs::join(sandboxRoot(), "drawer-shows.png"));
    return count;
  }

  // Logs in, opens the menu's entry `entry` and, on the list it shows,
  // the row of document `id`; ends when its item page has loaded.
  void openDocument(const std::string& id) {
    auto list = openMenuList(2, "知识文档");
    if (!list) return;
    int row = -1;
    for (size_t i = 0; i < list->data().size(); ++i)
      if (platform::stringOf(list->data()[i], "id") == id) row = static_cast<int>(i);
    ASSERT_GE(row, 0) << "document " << id << " is not on the first page";
    clickWhenReachable(list->theTable()->cellForRow(platform::IndexPath(row, 0)), "the document's row");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return pageShows("detailid=" + id); })) << "the item page never loaded";
    waitForSettledScreen("the item page coming in");
  }
};

// The position link of an item page: the location page opens in the main
// screen with the entry's positions and its overlay gone; the title's back
// drops it and shows the same item page again, not reloaded elsewhere.
TEST_F(ItemPagesOnDesktopTest, ThePositionLinkOpensTheLocationPageAndBackReturnsToTheItem) {
  openDocument("7025");
  if (HasFatalFailure()) return;
  EXPECT_EQ(drawerPixelsShown(), 0) << "the drawer's Home bar shows through under the item page";
  const std::string item = page()->detailView->currentURL();
  clickInPage("map");

  std::shared_ptr<microblog::MapView> map;
  ASSERT_TRUE(waitUntil([&] {
    map = std::dynamic_pointer_cast<microblog::MapView>(hub()->showMapView());
    return map && map->mapView && !map->mapView->isLoading() &&
           map->mapView->html().find("places") != std::string::npos;
  })) << "the location page never loaded";
  EXPECT_NE(map->mapView->currentURL().find("blog/showLocation.jsp?discussid=3001"), std::string::npos)
      << map->mapView->currentURL();
  EXPECT_TRUE(shown(map->view())) << "the location page is not in the main screen";
  // What a click in the middle of the page area reaches: the location page.
  bool reachesMap = false;
  for (auto hit = delegate->window()->hitTest(centreOf(*map->mapView)); hit; hit = hit->superview())
    reachesMap = reachesMap || hit == map->mapView;
  EXPECT_TRUE(reachesMap) << "the location page lies under another";
  ASSERT_TRUE(waitUntil([&] { return !map->loadingView || !shown(map->loadingView); }))
      << "the loading overlay stayed over the loaded page";
  EXPECT_NE(map->mapView->html().find("上海市黄浦区人民广场"), std::string::npos);
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  waitForSettledScreen("the location page");
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
    screenshot()->writePng(std::string(dir) + "/location_page_desktop.png");
  EXPECT_EQ(drawerPixelsShown(), 0) << "the drawer's Home bar shows through under the location page";

  ASSERT_EQ(hub()->leftButton()->tag(), hub::PageRouter::kLeaveMapTag);
  clickWhenReachable(hub()->leftButton(), "the title's back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !hub()->showMapView() && pageShows("detailid=7025"); }))
      << "back did not return to the item page";
  EXPECT_EQ(page()->detailView->currentURL(), item);
  EXPECT_FALSE(shown(map->view())) << "the location page stayed";
}

// The item's 正文 link used to end on the server's bare "not found": it
// shows the item's text, and Back returns to the item page.
TEST_F(ItemPagesOnDesktopTest, TheTextLinkShowsTheItemsTextAndBackReturns) {
  openDocument("7025");
  if (HasFatalFailure()) return;
  clickInPage("text");
  ASSERT_TRUE(waitUntil([&] { return pageShows("content.jsp?detailid=7025"); })) << "the text never loaded";
  const std::string text = page()->detailView->html();
  EXPECT_NE(text.find("制度文件 25"), std::string::npos);
  EXPECT_EQ(text.find("not found"), std::string::npos) << text;
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  ASSERT_TRUE(page()->webToolBar && shown(page()->webToolBar)) << "no way back shown";
  clickWhenReachable(page()->webToolBar->backbutton, "the page's back");

  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return pageShows("detailid=7025") && page()->detailView->html().find("id=\"map\"") !=
                                                                            std::string::npos; }))
      << "back did not return to the item: " << page()->detailView->currentURL();
}

// 会议安排 was a bare page whose one link did nothing: it lists the week's
// meetings, and a meeting opens its agenda inside the page.
TEST_F(ItemPagesOnDesktopTest, TheMeetingPageOpensAMeetingsAgenda) {
  logInByMouse();
  if (HasFatalFailure()) return;
  waitForStillScreen("the home coming in");
  clickMenuEntry(5, "会议安排");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return pageShows("module=5"); })) << "the meeting page never loaded";
  EXPECT_NE(page()->detailView->html().find("本周会议"), std::string::npos);
  waitForSettledScreen("the meeting page");
  clickInPage("meeting-9102");
  ASSERT_TRUE(waitUntil([&] { return pageShows("content.jsp?module=5&detailid=9102"); }))
      << "the meeting never opened: " << page()->detailView->currentURL();
  EXPECT_NE(page()->detailView->html().find("项目评审会"), std::string::npos);
  EXPECT_NE(page()->detailView->html().find("进度与风险"), std::string::npos);
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}


// The portal's 员工手册 showed an empty page for ever (its address answered
// 404 and named no file): the viewer downloads the handbook, offers to
// open it, and Cancel leaves.
TEST_F(ItemPagesOnDesktopTest, TheHandbookDownloadsAndTheViewerCanBeLeft) {
  logInByMouse();
  if (HasFatalFailure()) return;
  waitForStillScreen("the home coming in");
  clickMenuEntry(9, "企业门户");
  if (HasFatalFailure()) return;
  std::shared_ptr<platform::WebView> portal;
  ASSERT_TRUE(waitUntil([&] {
    // The web view shown in the centre.
    portal = nullptr;
    std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
      if (!v || v->isHidden() || portal) return;
      if (auto web = std::dynamic_pointer_cast<platform::WebView>(v)) portal = web;
      for (const auto& sub : v->subviews()) find(sub);
    };
    find(top<SliderViewController>()->MainVC()->view());
    return portal && !portal->isLoading() && portal->html().find("handbook") != std::string::npos &&
           ServerCall::shared().pending() == 0;
  })) << "the portal page never loaded";
  waitForStillScreen("the portal coming in");
  clickElement(*portal, "handbook");
  std::shared_ptr<DocumentsViewController> viewer;
  ASSERT_TRUE(waitUntil([&] {
    for (auto shown = delegate->window()->rootViewController(); shown; shown = shown->presentedViewController()) {
      if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(shown))
        if (!nav->viewControllers().empty())
          viewer = std::dynamic_pointer_cast<DocumentsViewController>(nav->viewControllers()[0]);
      if (viewer) break;
    }
    return viewer && viewer->isViewLoaded() && !viewer->isDownloading() && viewer->openFileBtn &&
           viewer->openFileBtn->isEnabled();
  })) << "the handbook was never downloaded"
          << (viewer && viewer->errorLab ? ": " + viewer->errorLab->text() : std::string());
  EXPECT_EQ(viewer->fileName().value_or(""), "员工手册.pdf");
  EXPECT_FALSE(viewer->errorLab) << viewer->errorLab->text();
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  // The preview opens by itself over the viewer, and Done closes it.
  std::shared_ptr<platform::PreviewController> preview;
  ASSERT_TRUE(waitUntil([&] {
    for (auto shown = delegate->window()->rootViewController(); shown && !preview; shown = shown->presentedViewController())
      preview = std::dynamic_pointer_cast<platform::PreviewController>(shown);
    return preview && preview->isViewLoaded() && preview->view()->superview();
  })) << "the handbook was never shown";
  waitForStillScreen("the preview coming up");
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
    screenshot()->writePng(std::string(dir) + "/handbook_viewer.png");
  clickWhenReachable(preview->doneButton(), "the preview's Done");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !preview->view()->superview(); })) << "Done left the preview up";
  waitForStillScreen("the preview going");
  auto cancel = viewer->navigationController()->navigationBar()->leftView();
  clickWhenReachable(cancel, "the viewer's Cancel");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !viewer->view()->superview(); })) << "Cancel left the viewer up";
}

}  // namespace
}  // namespace nimbra::test
