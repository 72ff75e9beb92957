// Pictures of the module pages as a person sees them (kept under
// NIMBRA_RENDER_DIR when set), with the few facts a picture hides checked.
#include "content/ShowBigView.h"
#include "platform/ui/TouchDriver.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "tests/home_router/RouterFixture.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using platform::Value;

// Routes the hub to a list, an item page and full-size pictures, then compares what the views hold
// with what the route asked for. Both picture tests route to an item first, because closing the
// picture has to uncover a page that was there before it. Three of the screens are also kept as
// PNG files, each after the work it depends on has ended.
class LooksTest : public RouterFixture {};

TEST_F(LooksTest, AListUnderTheBarAndTheSearchStripWithItsKeyword) {
  route("1", "1", "1", "0", "1");
  hub->mySearchBar()->setText("请假");
  hub->mySearchBar()->pressSearch();
  settle();
  // An empty list would still give a picture, so the test stops here before keeping one that shows
  // nothing.
  ASSERT_FALSE(list()->data().empty());
  keepPng("router_list");
  EXPECT_EQ(hub->titleLabel()->text(), "Pending");
  EXPECT_EQ(hub->mySearchBar()->text(), "请假");
}

TEST_F(LooksTest, AnItemPageWithThePagesOwnButtons) {
  route("3", "3", "4", "0", "1");
  route("3", "3", "4", "12", "2", "Budget for the next year");
  // Called directly instead of waiting for the page to announce its buttons, so both are set at a
  // known moment.
  hub->refreshTitleBtnByDetail(Value{{"leftButtonInfo", "1,Close"}, {"rightButtonInfo", "1,Save"}});
  keepPng("router_item");
  EXPECT_TRUE(shown(hub->leftButton()));
  EXPECT_TRUE(shown(hub->rightButton()));
  EXPECT_FALSE(shown(hub->titleView()->rightControl));
}

TEST_F(LooksTest, TheFullSizePicture) {
  // At scale 1.0 one point is one pixel, so the 300 checked below is the width drawn here. The
  // ellipse is centred: 110 + 40 = 150 and 60 + 40 = 100.
  auto ctx = platform::Context::bitmap({300, 200}, 1.0);
  ctx->setFillColor(platform::Color::rgb255(40, 120, 200));
  ctx->fillRect(Rect(0, 0, 300, 200));
  ctx->setFillColor(platform::Color::rgb255(250, 200, 40));
  ctx->fillEllipseIn(Rect(110, 60, 80, 80));
  const std::string png = ctx->makeImage()->pngData();
  // PNG bytes are not text, so they travel in the route's data as a binary value.
  const Value picture = {{"image", Value::binary_t(std::vector<uint8_t>(png.begin(), png.end()))}};
  route("3", "3", "4", "12", "2", "Budget");
  route("3", "1000", "4", "1", "2", "Budget", picture);
  // The page decodes the picture aside.
  ASSERT_TRUE(ShowBigView::waitForPictures());
  platform::MainLoop::shared().drainMain();
  keepPng("router_picture");
  auto page = std::dynamic_pointer_cast<ShowBigView>(hub->showBigView());
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->imageView()->image());
  EXPECT_EQ(page->imageView()->image()->pixelWidth(), 300);
  EXPECT_EQ(page->view()->frame(), Rect(0, 0, 320, 548));
  // Its own back button is the one on top, and leads back to the item.
  platform::TouchDriver driver(window);
  // The tap goes in at a window point, so a view lying over the back button would make the test
  // fail.
  driver.tapAt(platform::Point(20, 42));
  EXPECT_FALSE(hub->showBigView());
  EXPECT_FALSE(page->view()->superview());
  EXPECT_EQ(hub->currModule(), Text());  // the picture gave no address of its own
}

TEST_F(LooksTest, ThePictureByItsServerAddress) {
  const std::string url = server.url("downloadpic.do") + "?url=/avatars/1.png";
  route("3", "3", "4", "12", "2", "Budget");
  route("3", "1000", "4", "1", "2", "Budget", Value{{"imageurl", url}});
  auto page = std::dynamic_pointer_cast<ShowBigView>(hub->showBigView());
  ASSERT_TRUE(page);
  // Each poll drains the main loop, as the image arrives through it.
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return page->imageView()->image() != nullptr;
  }));
  std::vector<RecordedRequest> asked;
  // Other pictures may come from the same address, so only requests for this one are counted.
  for (const auto& r : server.requestsTo("downloadpic.do"))
    if (r.paramOr("url") == "/avatars/1.png") asked.push_back(r);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].paramOr("sessionkey").empty()) << "the login's key goes along";
}

}  // namespace
}  // namespace nimbra::test
