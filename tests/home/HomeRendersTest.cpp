// The home drawn to pixels as a person sees it: the list menu with its
// counts beside the shrunk work centre, the grid with the ring round the
// chosen module, a server-page module in the centre and the work centre
// under its first-run guide. Set
// NIMBRA_RENDER_DIR to keep the PNGs for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "home/MainViewController.h"
#include "platform/base/Files.h"
#include "platform/ui/Render.h"
#include "platform/ui/WebView.h"
#include "tests/home/HomeTestFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using platform::Image;
using platform::Rect;
using platform::RGBA8;

Image::Ptr keep(platform::View& view, const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
  EXPECT_TRUE(platform::render(view, path, 2));
  return platform::renderToImage(view, 2);
}

int count(const Image& img, const Rect& r, const std::function<bool(RGBA8)>& match) {
  int n = 0;
  for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y)
    for (int x = static_cast<int>(r.minX() * 2); x < static_cast<int>(r.maxX() * 2); ++x) n += match(img.pixel(x, y));
  return n;
}

bool near(RGBA8 p, int r, int g, int b, int tol = 24) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

using HomeRendersTest = SubsystemsTest;

TEST_F(HomeRendersTest, ListMenuWithCountsBesideTheShrunkWorkCentre) {
  chat->unread = "7";
  ASSERT_TRUE(waitFor([&] { return homePageLoads() == 1; }));
  openLeft();
  waitForCounts(10);
  auto img = keep(*window, "home_list_menu");
  // The menu's sea-green ground on the left, the white work centre moved
  // aside on the right.
  EXPECT_TRUE(near(img->pixel(20, 20), 28, 86, 104, 40));
  EXPECT_GT(count(*img, Rect(230, 150, 60, 200), [](RGBA8 p) { return p.r > 230 && p.g > 230 && p.b > 230; }), 1000);
  // White label text in the first row, and the "99+" pill of the third.
  EXPECT_GT(count(*img, Rect(65, 70, 100, 25), [](RGBA8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }), 20);
  EXPECT_GT(count(*img, Rect(135, 60 + 2 * 46 + 10, 30, 18), [](RGBA8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }), 20);
}

TEST_F(HomeRendersTest, GridWithTheRingRoundTheChosenModule) {
  useLayout("sudokunavmenu");
  buildHome();
  press(0);
  openMenu();  // half-way through the ring's stroke
  advance(0.6);
  auto img = keep(*window, "home_grid_ring");
  // The ring's colour around the first circle (15..76.7 wide, top at 65).
  const Rect circle(15, 65, 275.0 / 3 - 30, 275.0 / 3 - 30);
  EXPECT_GT(count(*img, circle.insetBy(-2, -2), [](RGBA8 p) { return near(p, 151, 255, 204, 40); }), 30);
}

TEST_F(HomeRendersTest, AServerPageModuleInTheCentre) {
  openLeft();
  driver.tap(menu->hintButton());
  advance();
  driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + 9));
  advance();
  auto container = centre<MainViewController>();
  ASSERT_TRUE(container && container->wvc());
  auto web = container->wvc()->webView();
  ASSERT_TRUE(waitFor([&] { return !web->isLoading() && !web->html().empty(); }));
  auto img = keep(*window, "home_server_page");
  // The blue title bar over the page.
  EXPECT_TRUE(near(img->pixel(20, 80), 1, 122, 253));
}

TEST_F(HomeRendersTest, TheWorkCentreWithItsFirstRunGuide) {
  ASSERT_TRUE(defaults().setString("0.9", "CFBundleVersion"));
  buildHome();
  advance();
  auto img = keep(*window, "home_work_centre_guide");
  // The dimmed bar (blue under black at 0.8) and the white hint text.
  EXPECT_TRUE(near(img->pixel(320, 40), 0, 24, 51, 16));
  EXPECT_GT(count(*img, Rect(50, 85, 220, 80), [](RGBA8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }), 100);
}

}  // namespace
}  // namespace nimbra::test
