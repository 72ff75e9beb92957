// An item page as a person meets it: in the main screen under its title bar
// and stand-alone with a bar of its own, loaded from the demo server,
// driven by taps, and drawn to pixels. Set NIMBRA_RENDER_DIR to keep the
// PNGs for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Render.h"
#include "tests/support/DetailFixture.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/MyBackButton.h"

namespace detailtest {
namespace {

using platform::Color;
using platform::Image;
using platform::Rect;
using platform::RGBA8;

Image::Ptr keep(platform::View& view, const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  const std::string path = platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
  EXPECT_TRUE(platform::render(view, path, 2));
  return platform::renderToImage(view, 2);
}

RGBA8 at(const Image& img, double x, double y) { return img.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); }
bool near(RGBA8 p, int r, int g, int b, int tol = 14) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

std::string linkTo(const std::shared_ptr<DetailView>& page, const std::string& part) {
  for (const auto& href : page->detailView->links())
    if (href.find(part) != std::string::npos) return href;
  ADD_FAILURE() << "no link with " << part;
  return "";
}

class EndToEndTest : public DetailFixture {
 protected:
  void SetUp() override {
    DetailFixture::SetUp();
    // The main screen's title bar over the page area, with its left button
    // handing presses to the page as the main screen does.
    bar = std::make_shared<platform::View>(Rect(0, 0, 320, 64));
    bar->setBackgroundColor(Color::rgb255(1, 122, 253));
    hub->label->setTextColor(Color::white());
    hub->label->setTextAlignment(platform::TextAlignment::Center);
    hub->label->setFont(platform::Font::named("MicrosoftYaHei", 19));
    bar->addSubview(hub->label);
    leftButton = nimbra::MyBackButton::buttonWithType();
    leftButton->setFrame(Rect(0, 20, 54, 44));
    bar->addSubview(leftButton);
    root->view()->addSubview(bar);
  }

  std::shared_ptr<platform::View> bar;
  std::shared_ptr<nimbra::MyBackButton> leftButton;
};

TEST_F(EndToEndTest, EmbeddedItemPageLoadsAnswersCommandsAndGoesBackToItsList) {
  auto page = newEmbeddedPage("2", "3", "7025");  // a document: workflow rows open their forms
  hub->label->setText("待办事宜");
  auto pressed = leftButton->addTarget([&](platform::Control&) { page->leftButtonPressed(); },
                                       platform::ControlEvent::TouchUpInside);
  page->showView(true);
  // While the page loads, the loading panel covers it.
  ASSERT_TRUE(page->loadingView);
  EXPECT_FALSE(page->loadingView->isHidden());
  auto loading = keep(*window, "detail-embedded-loading");
  EXPECT_TRUE(near(at(*loading, 160, 40), 1, 122, 253)) << "the main screen's bar";
  EXPECT_TRUE(near(at(*loading, 120, 292), 255, 255, 255, 20)) << "the panel in the middle of the page";
  const RGBA8 dimmed = at(*loading, 20, 500);
  EXPECT_LT(dimmed.b, 245) << "the page under the overlay is dimmed";

  ASSERT_TRUE(waitLoaded(page));
  EXPECT_TRUE(page->loadingView->isHidden());
  ASSERT_EQ(log.count("refreshTitleBtnByDetail"), 1u);
  EXPECT_EQ(page->webToolBar, nullptr) << "the first page comes without the tool bar";
  EXPECT_EQ(page->detailView->frame(), Rect(0, 0, 320, 504));
  settlePage(page);

  // The palette link asks the main screen and the page stays.
  const std::string shown = page->detailView->currentURL();
  EXPECT_FALSE(page->detailView->clickLink(linkTo(page, "nimbra:palette:")));
  ASSERT_EQ(log.count("showPalette"), 1u);
  EXPECT_EQ(log.named("showPalette")[0].info, (Value{{"function", "saveSign"}}));
  EXPECT_EQ(page->detailView->currentURL(), shown);

  // The main screen's left button: the page answers "BACK", back to the list.
  driver.tap(leftButton);
  EXPECT_EQ(scripts(page), (std::vector<std::string>{"doLeftButton();"}));
  ASSERT_EQ(log.count("refreshViewByDetail"), 1u);
  EXPECT_EQ(log.named("refreshViewByDetail")[0].info["type"], "1");

  // A plain link of the page: loaded, now with the tool bar under it.
  ASSERT_TRUE(page->detailView->clickLink(linkTo(page, "comments.jsp")));
  ASSERT_TRUE(page->webToolBar);
  EXPECT_EQ(page->webToolBar->superview(), page->view());
  EXPECT_EQ(page->webToolBar->frame(), Rect(0, 464, 320, 40));
  EXPECT_EQ(page->detailView->frame(), Rect(0, 0, 320, 464));
  EXPECT_TRUE(page->activityView->isAnimating());
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !page->detailView->isLoading(); }));
  EXPECT_FALSE(page->activityView->isAnimating());
  EXPECT_NE(page->detailView->html().find("暂无评论"), std::string::npos);
  auto withBar = keep(*window, "detail-embedded-toolbar");
  EXPECT_TRUE(near(at(*withBar, 160, 64 + 484), 246, 246, 246)) << "the tool bar at the bottom";

  // Its back button is the page's left button.
  log.clear();
  driver.tap(page->webToolBar->backbutton);
  EXPECT_EQ(log.count("refreshViewByDetail"), 1u);
}

TEST_F(EndToEndTest, StandAlonePageHasItsOwnBarAndToolBar) {
  auto page = std::make_shared<DetailView>();
  const auto& data = nimbra::Session::current();
  page->setWebURL(data.getBaseServerURL() + "client.do?method=getpage&module=3&scope=4&detailid=8023&sessionkey=" +
                  data.login().resultServerSessionKey());
  page->setName("协作");
  page->showView(true);
  page->showTitleView();
  ASSERT_TRUE(root->presentViewController(page, false));
  ASSERT_TRUE(waitLoaded(page));
  // The page's own buttons: "1,返回" shows the left button with that title.
  EXPECT_FALSE(page->leftBtn->isHidden());
  EXPECT_EQ(page->leftBtn->currentTitle(), "返回");
  EXPECT_TRUE(page->backBtn->isHidden());
  EXPECT_TRUE(page->rightBtn->isHidden());
  EXPECT_EQ(log.count("refreshTitleBtnByDetail"), 0u);
  // Below the bar, never under it.
  EXPECT_EQ(page->detailView->frame(), Rect(0, 64, 320, 504));

  ASSERT_TRUE(page->detailView->clickLink(linkTo(page, "comments.jsp")));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !page->detailView->isLoading(); }));
  ASSERT_TRUE(page->webToolBar);
  EXPECT_EQ(page->webToolBar->frame(), Rect(0, 528, 320, 40));
  EXPECT_EQ(page->detailView->frame(), Rect(0, 64, 320, 464));
  auto img = keep(*window, "detail-standalone");
  EXPECT_TRUE(near(at(*img, 160, 10), 1, 122, 253)) << "status strip in the bar colour";
  EXPECT_TRUE(near(at(*img, 100, 42), 1, 122, 253)) << "the bar";
  EXPECT_TRUE(near(at(*img, 300, 548), 246, 246, 246)) << "the tool bar";
  EXPECT_TRUE(near(at(*img, 300, 300), 130, 214, 255)) << "the web view between them";

  // The left button on the comments page, which leaves going back to the
  // client: the page closes.
  driver.tap(page->leftBtn);
  platform::Clock::advance(0.5);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace detailtest
