// The review as the process screen opens it, against the in-process demo
// server: a picture in the approval panel is tapped (the marked-up picture
// road), the review opens over the screen in read state, the user marks
// the page with the pen, the rubber, a typed text and two written words,
// and back closes it without a trace. And a demo attachment PDF: the
// viewer downloads it and asks, "Edit" opens the review on it, the user
// switches to page 2 in the catalogue, marks it and confirms; the demo
// server keeps "review_….pdf", read back through poppler with the mark on
// page 2. Kept as PNGs.
#include <gtest/gtest.h>

#include "content/DocumentsViewController.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Pdf.h"
#include "platform/ui/AlertView.h"
#include "server/DemoUploads.h"
#include "handwriting/ReviewView.h"
#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ProcessFixture.h"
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


TEST_F(ReviewOnProcessScreenTest, AnAttachmentPdfIsReviewedPageByPageAndItsMarkedCopyUploaded) {
  // The attachment's link in the opinion list, as its cell posts it.
  const std::string base = server.baseUrl().substr(0, server.baseUrl().size() - 1);
  screen->channel()->post("downloadAnnex", platform::Value{{"url", base + "/download.do?fileid=1&filename=minutes.pdf"}});
  auto viewer = std::dynamic_pointer_cast<nimbra::DocumentsViewController>(screen->media->documentsVC);
  ASSERT_TRUE(viewer) << "the viewer opened";
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return viewer->filePathURL().has_value();
  })) << "downloaded";
  advance(nimbra::DocumentsViewController::kOpenDelay + 0.1);
  auto hints = platform::AlertView::topAlert();
  ASSERT_TRUE(hints) << "the review question";
  ASSERT_EQ(hints->buttonTitleAtIndex(1), platform::localizedString("Edit"));
  hints->pressButton(1);
  advance(1);

  auto review = std::dynamic_pointer_cast<nimbra::handwriting::ReviewView>(screen->media->reviewView);
  ASSERT_TRUE(review) << "the review opened on the document";
  ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return !review->documentOpening(); }));
  ASSERT_EQ(review->pager().pdfFrameCount(), 2);
  advance(0.5);  // the catalogue, asked for by the screen, slides in
  ASSERT_TRUE(review->model().catalogShown());
  ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return review->catalogue()->thumbnailsDrawing() == 0; }));

  driver.tap(review->catalogue()->previewView()->viewWithTag(1002));
  ASSERT_EQ(review->pager().pdfCurrentFrame(), 2);
  const Point o = review->convertRect(review->bounds(), nullptr).origin;
  auto at = [&](double x, double y) { return Point(o.x + x, o.y + y); };
  driver.tap(review->editButton());  // pen
  driver.drag(at(30, 150), at(290, 150));
  const auto marks = review->page()->getData();
  ASSERT_EQ(marks.size(), 1u);
  const auto line = std::get<nimbra::handwriting::LineItem>(marks.entries[0].item);
  const Point mid = line.points[line.points.size() / 2];
  (void)platform::render(*window, renderPath("review-attachment-page-2"), 2);

  driver.tap(review->titleView()->viewWithTag(3));  // confirm
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return screen->model.uploadsInFlight == 0 && nimbra::ServerCall::shared().pending() == 0;
  }));
  advance(0.5);
  EXPECT_FALSE(screen->media->reviewView) << "the review closed";

  // The screen's list names the upload: "nimbra:upload:<key>;<name>".
  const std::string lead = "nimbra:upload:";
  const std::string& list = screen->model.imageStr;
  const size_t start = list.rfind(lead);
  ASSERT_NE(start, std::string::npos) << list;
  const std::string key = list.substr(start + lead.size(), list.find(';', start) - start - lead.size());
  auto stored = nimbra::server::storedUpload(server.demo(), key);
  ASSERT_TRUE(stored) << key;
  EXPECT_EQ(stored->fileName.rfind("review_", 0), 0u) << stored->fileName;
  EXPECT_EQ(stored->contentType, "application/pdf");
  auto pdf = platform::PdfDocument::fromData(stored->data);
  ASSERT_TRUE(pdf) << "poppler reads what the server kept";
  ASSERT_EQ(pdf->pageCount(), 2);
  auto pageOf = [&pdf](int index) {
    auto c = platform::Context::bitmap(pdf->pageSize(index), 1.0, true);
    c->setFillColor(platform::Color::white());
    c->fillRect(Rect(Point(), pdf->pageSize(index)));
    EXPECT_TRUE(pdf->renderPage(index, *c, true));
    return c->makeImage();
  };
  auto second = pageOf(1);
  (void)second->writePng(renderPath("review-attachment-result-page-2"));
  auto p = second->pixel(static_cast<int>(mid.x), static_cast<int>(mid.y));
  EXPECT_GT(p.r, 200);
  EXPECT_LT(p.g, 60) << "the pen mark on page 2";
  auto first = pageOf(0);
  auto q = first->pixel(static_cast<int>(mid.x), static_cast<int>(mid.y));
  EXPECT_FALSE(q.r > 200 && q.g < 60 && q.b < 60) << "page 1 carries no mark";
}

}  // namespace
}  // namespace workflowtest
