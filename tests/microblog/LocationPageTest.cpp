// The page of where a micro-blog entry was written: its address on the
// server by table, and the page against the demo server on loopback (the
// layout without a load, the overlay following the loads, a failed load).
// Set NIMBRA_RENDER_DIR to keep the PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/ServerCall.h"
#include "microblog/location/MapView.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace location_page_test {

using microblog::MapView;
using platform::Rect;

// Runs every row through the static locationAddress, so no page or server is needed. An empty port
// drops its colon and an empty context its path segment, while an empty host or id yields nullopt
// instead of a partial address. The escaped row puts reserved characters next to a Chinese one:
// "%" must become "%25" once, and "中" its three UTF-8 bytes.
TEST(LocationPageAddress, ByTable) {
  struct Case {
    const char* name;
    const char *protocol, *host, *port, *context, *id;
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"no port, no context", "http", "oa.example", "", "", "3001",
       "http://oa.example/blog/showLocation.jsp?discussid=3001"},
      {"a port and a context", "https", "oa.example", "8080", "oa", "3001",
       "https://oa.example:8080/oa/blog/showLocation.jsp?discussid=3001"},
      {"an id outside the address alphabet, escaped once", "http", "oa.example", "", "", "a b&c=%中",
       "http://oa.example/blog/showLocation.jsp?discussid=a%20b%26c%3D%25%E4%B8%AD"},
      {"no id", "http", "oa.example", "", "", "", std::nullopt},
      {"no host", "http", "", "", "", "3001", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapView::locationAddress(c.protocol, c.host, c.port, c.context, c.id), c.address);
  }
}

class LocationPageTest : public ScreenFixture {
 protected:
  // The page is let go before the base fixture takes down what it built, so this class no longer
  // holds it by then.
  void TearDown() override {
    page.reset();
    ScreenFixture::TearDown();
  }
  // Only prepares the page; a load waits for showView(true). The frame is 568 - 114 = 454 points
  // high, and the tests expect the inner views at (0, 0, 320, 454) because they are placed in the
  // page's own coordinates.
  void open(const std::string& discussid) {
    page = std::make_shared<MapView>();
    page->view()->setFrame(Rect(0, 44, 320, 568 - 114));
    window->addSubview(page->view());
    page->setMapDetail(discussid);
  }
  // Means only that no load is running: it is also true before one starts and after one has
  // failed. It reads mapView, so the tests call it after showView.
  bool loaded() const { return !page->mapView->isLoading(); }
  void look(const std::string& name) {
    window->layoutIfNeeded();
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  std::shared_ptr<MapView> page;
};

TEST_F(LocationPageTest, WithoutLoadingItOnlyLaysOut) {
  open("3001");
  // With false, both inner views must exist and be sized, yet the web view keeps an empty address
  // and the server sees no request, even though an entry id is set.
  page->showView(false);
  ASSERT_TRUE(page->mapView && page->loadingView);
  EXPECT_EQ(page->mapView->frame(), Rect(0, 0, 320, 454));
  EXPECT_EQ(page->loadingView->frame(), Rect(0, 0, 320, 454));
  EXPECT_TRUE(page->loadingView->isHidden());
  EXPECT_EQ(page->mapView->currentURL(), "");
  EXPECT_TRUE(server.requestsTo("showLocation.jsp").empty());
  // Laid out again to a new size, the same views.
  auto web = page->mapView;
  page->view()->setFrame(Rect(0, 44, 320, 300));
  page->showView(false);
  // Compares pointers: a second layout must resize the existing web view, not replace it.
  EXPECT_EQ(page->mapView, web);
  EXPECT_EQ(page->mapView->frame(), Rect(0, 0, 320, 300));
  EXPECT_EQ(page->loadingView->frame(), Rect(0, 0, 320, 300));
}

TEST_F(LocationPageTest, TheOverlayShowsWhileTheEntrysPositionsLoad) {
  open("3002");
  server.setDelay(0.3);  // long enough to see the overlay
  page->showView(true);
  ASSERT_TRUE(waitFor([&] { return !page->loadingView->isHidden(); })) << "no overlay while loading";
  look("location-page-loading");
  server.setDelay(0);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  // Work still queued on the main loop when loading ends has to run before the overlay is checked.
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(page->loadingView->isHidden()) << "the overlay goes when the page is there";
  const auto asked = server.requestsTo("showLocation.jsp");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paramOr("discussid"), "3002");
  EXPECT_NE(page->mapView->html().find("北京市海淀区中关村大街"), std::string::npos);
  look("location-page-loaded");
}

TEST_F(LocationPageTest, ASecondLoadStopsTheFirstAndAFailedLoadTakesTheOverlayAway) {
  open("3001");
  server.setDelay(0.5);
  page->showView(true);
  // The first load must be under way, or the second would have nothing to stop.
  ASSERT_TRUE(waitFor([&] { return page->mapView->isLoading(); }));
  page->setMapDetail("3002");
  page->showView(true);
  server.setDelay(0);
  // One request or more is enough, so the test does not depend on whether both loads reached the
  // server's record. The address checked next tells which load won.
  ASSERT_TRUE(waitFor([&] { return loaded() && server.requestsTo("showLocation.jsp").size() >= 1; }));
  platform::MainLoop::shared().drainMain();
  EXPECT_NE(page->mapView->currentURL().find("discussid=3002"), std::string::npos);
  EXPECT_TRUE(page->loadingView->isHidden());

  // The server gone: the overlay does not stay over the page, and why is said.
  data().settings().setServerPort("1");
  page->showView(true);
  // Here the wait is for the load to end, not to succeed, since the port now leads away from the
  // demo server.
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(page->loadingView->isHidden());
  // The message is looked up on the page's own view, and must be there with some text once the
  // overlay has gone.
  auto hud = platform::ProgressHUD::HUDForView(page->view());
  ASSERT_TRUE(hud) << "the failure is not said";
  EXPECT_FALSE(hud->labelText.empty());
}

}  // namespace location_page_test
}  // namespace nimbra::test
