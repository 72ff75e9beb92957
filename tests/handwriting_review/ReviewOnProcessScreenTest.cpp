// The review as the process screen opens it, against the in-process demo
// server: a picture in the approval panel is tapped (the marked-up picture
// road), the review opens over the screen in read state, the user marks
// the page with the pen, the rubber, a typed text and two written words,
// and back closes it without a trace. Kept as a PNG.
#include <gtest/gtest.h>

#include "core/Registry.h"
#include "handwriting/ReviewView.h"
#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflow_process/ProcessFixture.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/opinions/OpinionAttachments.h"

namespace workflowtest {
namespace {

using platform::Point;
using platform::Rect;
using Tool = nimbra::DYPaletteToolView;

std::string renderPath(const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  return platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png");
}

// A light sheet with a dark heading band.
std::shared_ptr<platform::Image> sheet() {
  auto c = platform::Context::bitmap(platform::Size(600, 800), 1.0, true);
  c->setFillColor(platform::Color::rgb255(248, 248, 244));
  c->fillRect(Rect(0, 0, 600, 800));
  c->setFillColor(platform::Color::rgb255(60, 60, 90));
  c->fillRect(Rect(0, 0, 600, 40));
  return c->makeImage();
}

class ReviewOnProcessScreenTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    nimbra::services::Registry::set<nimbra::services::ReviewViews>(
        std::make_shared<nimbra::handwriting::ReviewViewMaker>());
    screen = open(addressOf("5034"));
    ASSERT_TRUE(waitLoaded(screen));
    advance();
  }
  void TearDown() override {
    nimbra::services::Registry::set<nimbra::services::ReviewViews>(nullptr);
    ProcessFixture::TearDown();
  }
  std::shared_ptr<Screen> screen;
};

TEST_F(ReviewOnProcessScreenTest, APanelPictureIsMarkedUpAndBackDiscardsTheMarks) {
  driver.tap(screen->menuVC->editBtn);
  advance(1);
  auto panel = screen->handleVC;
  ASSERT_TRUE(panel);
  panel->attachments->showSelectImages(sheet(), "typeImage", "K1");
  advance();
  panel->attachments->checkPostilView();  // a tap on the picture
  advance();
  auto review = std::dynamic_pointer_cast<nimbra::handwriting::ReviewView>(screen->media->reviewView);
  ASSERT_TRUE(review) << "the registry's review opened";
  ASSERT_TRUE(review->superview());
  EXPECT_EQ(review->model().state(), 1) << "read first";
  ASSERT_TRUE(review->originalImage());
  EXPECT_EQ(review->originalImage()->size(), platform::Size(600, 800));
  ASSERT_TRUE(review->titleView()) << "the screen's title bar";

  const Point o = review->convertRect(review->bounds(), nullptr).origin;
  auto at = [&](double x, double y) { return Point(o.x + x, o.y + y); };
  const double padTop = review->model().padTop();

  driver.tap(review->editButton());  // pen
  driver.drag(at(30, 150), at(290, 150));
  driver.tap(review->bottomView()->fourthBtn);  // rubber up
  driver.drag(at(160, 120), at(160, 180));
  driver.tap(review->bottomView()->fourthBtn);  // rubber down
  driver.tap(review->bottomView()->firstBtn);   // region
  driver.tap(review->bottomView()->firstBtn);   // text
  ASSERT_EQ(review->model().state(), 3);
  driver.tapAt(at(30, 220));
  ASSERT_TRUE(driver.typeText("OK"));
  ASSERT_TRUE(driver.pressReturn());
  advance();
  driver.tap(review->bottomView()->firstBtn);  // pen
  driver.tap(review->bottomView()->firstBtn);  // region
  ASSERT_EQ(review->model().state(), 4);
  for (int i = 0; i < 2; ++i) {
    driver.drag(std::vector<Point>{at(40, padTop + 30), at(80, padTop + 120), at(120, padTop + 30)}, 0.3, 6);
    advance(1.2);
  }
  const auto data = review->page()->getData();
  EXPECT_EQ(data.size(), 5u) << "line, rubber, text and two words";
  EXPECT_EQ(review->page()->pathModArray().size(), 2u);

  (void)platform::render(*window, renderPath("review-on-process-screen"), 2);
  auto shot = platform::renderToImage(*window, 1.0);
  const Point red = at(60, 150);
  auto p = shot->pixel(static_cast<int>(red.x), static_cast<int>(red.y));
  EXPECT_GT(p.r, 200);
  EXPECT_LT(p.g, 60) << "the pen line over the page";

  driver.tap(review->titleView()->viewWithTag(1));  // back
  advance();
  EXPECT_FALSE(screen->media->reviewView);
  EXPECT_FALSE(review->superview()) << "the review is gone with its marks";
  EXPECT_EQ(screen->model.uploadsInFlight, 0) << "nothing was sent";
}

}  // namespace
}  // namespace workflowtest
