// The review as the process screen opens it, against the in-process demo
// server: a picture in the approval panel is tapped (the marked-up picture
// road), the review opens over the screen in read state, the user marks
// the page with the pen, the rubber, a typed text and two written words,
// and back closes it without a trace. And a demo attachment PDF: the
// viewer downloads it and asks, "Edit" opens the review on it, the user
// switches to page 2 in the catalogue, marks it and confirms; the demo
// server keeps "review_….pdf", read back through poppler with the mark on
// page 2. And the demo's long contract, from an earlier opinion: its page
// groups and the ink an earlier reviewer left in it. Kept as PNGs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "content/DocumentsViewController.h"
#include "core/Registry.h"
#include "core/text/WorkCenterUtility.h"
#include "core/ServerCall.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Pdf.h"
#include "platform/ui/AlertView.h"
#include "server/DemoUploads.h"
#include "server/demo/tools/ContractInk.h"
#include "handwriting/ReviewView.h"
#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ProcessFixture.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/opinions/OpinionAttachments.h"
#include "workflow/opinions/SignOpinionCell.h"
#include "workflow/opinions/SignOpinionList.h"
#include "workflow/process/ProcessMediaHandIns.h"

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

  // The demo's attachment PDF (two pages) as its link in the opinion list
  // opens it: the viewer downloads it and asks, "Edit" reviews it over the
  // panel. The review, once its first page shows.
  std::shared_ptr<nimbra::handwriting::ReviewView> reviewAttachment(const std::shared_ptr<Screen>& on) {
    return reviewDocument(on, "/download.do?fileid=1&filename=minutes.pdf");
  }
  // Any of the demo's documents (`path` on the server) the same way.
  std::shared_ptr<nimbra::handwriting::ReviewView> reviewDocument(const std::shared_ptr<Screen>& on,
                                                                  const std::string& path) {
    const std::string base = server.baseUrl().substr(0, server.baseUrl().size() - 1);
    on->channel()->post("downloadAnnex", platform::Value{{"url", base + path}});
    return editInViewer(on);
  }
  // The viewer the screen opened for a PDF: downloaded, it asks View or
  // Edit; Edit opens the review. The review, once its first page shows.
  std::shared_ptr<nimbra::handwriting::ReviewView> editInViewer(const std::shared_ptr<Screen>& on) {
    auto viewer = std::dynamic_pointer_cast<nimbra::DocumentsViewController>(on->media->documentsVC);
    EXPECT_TRUE(viewer) << "the viewer opened";
    if (!viewer) return nullptr;
    EXPECT_TRUE(nimbra::test::waitFor([&] {
      advance(0.1);
      return viewer->filePathURL().has_value();
    })) << "downloaded";
    advance(nimbra::DocumentsViewController::kOpenDelay + 0.1);
    auto hints = platform::AlertView::topAlert();
    EXPECT_TRUE(hints) << "the review question";
    if (!hints) return nullptr;
    EXPECT_EQ(hints->buttonTitleAtIndex(0), platform::localizedString("Check"));
    EXPECT_EQ(hints->buttonTitleAtIndex(1), platform::localizedString("Edit"));
    hints->pressButton(1);
    advance(1);
    auto review = std::dynamic_pointer_cast<nimbra::handwriting::ReviewView>(on->media->reviewView);
    EXPECT_TRUE(review) << "the review opened on the document";
    if (!review) return nullptr;
    EXPECT_TRUE(nimbra::test::waitFor(
        [&] { return !review->documentOpening() && !review->pageDrawing(); }));
    advance(0.5);  // the catalogue, asked for by the screen, slides in
    return review;
  }
  // A pen line across the page shown, `y` points below the review's top.
  void penLine(const std::shared_ptr<nimbra::handwriting::ReviewView>& review, double y) {
    const Point o = review->convertRect(review->bounds(), nullptr).origin;
    driver.tap(review->editButton());  // pen
    driver.drag(Point(o.x + 30, o.y + y), Point(o.x + 290, o.y + y));
    driver.tap(review->editButton());  // read
  }
  // Until every upload and request the screen started has ended.
  void settled(const std::shared_ptr<Screen>& on) {
    EXPECT_TRUE(nimbra::test::waitFor([&] {
      advance(0.1);
      return on->model.uploadsInFlight == 0 && !on->media->handInSending && nimbra::ServerCall::shared().pending() == 0;
    }));
    advance(0.5);
  }
  // The copies of the request kept aside, not yet on the server.
  std::vector<nimbra::workflow::HandIn> keptCopies(const std::shared_ptr<Screen>& on) {
    return on->media->handInFolder().read();
  }
  // Until `count` copies are kept (they are written and removed aside).
  bool keptBecomes(const std::shared_ptr<Screen>& on, size_t count) {
    return nimbra::test::waitFor([&] {
      platform::MainLoop::shared().drainMain();
      return keptCopies(on).size() == count;
    });
  }
  // The screen of the request anew (the last one closed), its form loaded.
  void reopen() {
    if (screen) screen->goMainView();
    advance(1);
    screen = open(addressOf("5034"));
    ASSERT_TRUE(waitLoaded(screen));
    settled(screen);
  }
  // Confirms the review while the server refuses every upload; the failure
  // is told and dismissed, the review stays with its marks.
  void confirmRefused(const std::shared_ptr<nimbra::handwriting::ReviewView>& review) {
    server.clearScripts();
    server.on("client.do", "upload",
              [](const nimbra::server::Request&) { return nimbra::server::Reply::error("文件太大", "201"); });
    driver.tap(review->titleView()->viewWithTag(3));  // confirm
    settled(screen);
    server.clearScripts();
    auto failure = platform::AlertView::topAlert();
    ASSERT_TRUE(failure) << "the failure is told";
    ASSERT_EQ(failure->title, platform::localizedString("Failed in upload data"));
    failure->pressButton(failure->cancelButtonIndex());
    ASSERT_EQ(screen->media->reviewView, review) << "the review stays";
  }
  // Back from the review, keeping its unsent copy.
  void backKeeping(const std::shared_ptr<nimbra::handwriting::ReviewView>& review) {
    driver.tap(review->titleView()->viewWithTag(1));  // back
    auto question = platform::AlertView::topAlert();
    ASSERT_TRUE(question) << "asked what becomes of the copy";
    ASSERT_EQ(question->title, platform::localizedString("HandInNotSent"));
    question->pressButton(question->cancelButtonIndex());
    settled(screen);
  }
  // A pen line at `y`, the confirm refused and the copy kept on Back.
  void keepRefusedCopy(const std::shared_ptr<nimbra::handwriting::ReviewView>& review, double y) {
    penLine(review, y);
    confirmRefused(review);
    if (HasFatalFailure()) return;
    backKeeping(review);
  }
  // The offer of a kept copy, when one is up.
  static std::shared_ptr<platform::AlertView> offered() {
    auto top = platform::AlertView::topAlert();
    return top && top->title == platform::localizedString("HandInWaiting") ? top : nullptr;
  }
  bool offerComes() {
    return nimbra::test::waitFor([&] {
      platform::MainLoop::shared().drainMain();
      return offered() != nullptr;
    });
  }
  // The stored upload the screen's list names last (none: null).
  std::optional<nimbra::server::StoredUpload> lastUpload(const std::shared_ptr<Screen>& on) {
    const std::string lead = "nimbra:upload:";
    const std::string& list = on->model.imageStr;
    const size_t start = list.rfind(lead);
    if (start == std::string::npos) return std::nullopt;
    const std::string key = list.substr(start + lead.size(), list.find(';', start) - start - lead.size());
    return nimbra::server::storedUpload(server.demo(), key);
  }
  // The PDF the screen's list names last, as the server stores it (none:
  // null, with the list in the failure).
  std::unique_ptr<platform::PdfDocument> lastUploadedPdf(const std::shared_ptr<Screen>& on) {
    auto stored = lastUpload(on);
    EXPECT_TRUE(stored) << "the server has it, and the opinion lists it: " << on->model.imageStr;
    if (!stored) return nullptr;
    EXPECT_EQ(stored->contentType, "application/pdf");
    auto pdf = platform::PdfDocument::fromData(stored->data);
    EXPECT_TRUE(pdf) << "the stored upload is a PDF poppler reads";
    return pdf;
  }
  // Page `index` of a stored PDF, drawn by poppler at its size.
  static platform::Image::Ptr pageOf(const platform::PdfDocument& pdf, int index) {
    auto c = platform::Context::bitmap(pdf.pageSize(index), 1.0, true);
    c->setFillColor(platform::Color::white());
    c->fillRect(Rect(Point(), pdf.pageSize(index)));
    EXPECT_TRUE(pdf.renderPage(index, *c, true));
    return c->makeImage();
  }
  static bool isRed(platform::RGBA8 p) { return p.r > 200 && p.g < 60 && p.b < 60; }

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


// The review lies below the status bar over the approval panel; the strip
// above its title bar is the title bar's blue, as over the process screen,
// not the panel's grey; back takes the strip away with the review.
TEST_F(ReviewOnProcessScreenTest, TheStripAboveTheReviewsTitleBarIsTheBarsBlue) {
  driver.tap(screen->menuVC->editBtn);
  advance(1);
  auto panel = screen->handleVC;
  ASSERT_TRUE(panel);
  panel->attachments->showSelectImages(sheet(), "typeImage", "K1");
  advance();
  panel->attachments->checkPostilView();
  advance();
  auto review = std::dynamic_pointer_cast<nimbra::handwriting::ReviewView>(screen->media->reviewView);
  ASSERT_TRUE(review && review->titleView());
  const platform::Rect bar = review->titleView()->convertRect(review->titleView()->bounds(), nullptr);
  EXPECT_EQ(bar.y(), platform::Screen::statusBarHeight()) << "the title bar starts below the status bar";
  (void)platform::render(*window, renderPath("review-status-strip"), 2);
  auto shot = platform::renderToImage(*window, 1.0);
  auto rgb = [&](int x, int y) {
    const auto p = shot->pixel(x, y);
    return std::make_tuple(int(p.r), int(p.g), int(p.b));
  };
  const auto barBlue = rgb(300, static_cast<int>(bar.y()) + 40);
  for (int x : {5, 160, 315}) EXPECT_EQ(rgb(x, 10), barBlue) << "x " << x;
  driver.tap(review->titleView()->viewWithTag(1));  // back
  advance();
  shot = platform::renderToImage(*window, 1.0);
  EXPECT_NE(rgb(160, 10), barBlue) << "the strip left with the review";
}

TEST_F(ReviewOnProcessScreenTest, AnAttachmentPdfIsReviewedPageByPageAndItsMarkedCopyUploaded) {
  // The attachment's link in the opinion list, as its cell posts it.
  auto review = reviewAttachment(screen);
  ASSERT_TRUE(review);
  ASSERT_EQ(review->pager().pdfFrameCount(), 2);
  ASSERT_TRUE(review->model().catalogShown());
  ASSERT_TRUE(nimbra::test::waitFor([&] { return review->catalogue()->thumbnailsDrawing() == 0; }));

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

// Where a person finds the review of a document: in a workflow request, a
// PDF linked from its form (the demo's 计划书) downloads, asks "Check" or
// "Edit", and "Edit" opens the review over the opinion panel, its pages in
// the catalogue's groups.
TEST_F(ReviewOnProcessScreenTest, TheFormsPdfLinkOffersTheReview) {
  std::string plan;
  for (const auto& link : screen->menuVC->menuWebView->links())
    if (link.find("filename=plan.pdf") != std::string::npos) plan = link;
  ASSERT_FALSE(plan.empty()) << "the form links its plan";
  EXPECT_FALSE(screen->menuVC->menuWebView->clickLink(plan)) << "the client takes it";
  advance();
  auto review = editInViewer(screen);
  ASSERT_TRUE(review) << "the review opened";
  EXPECT_EQ(review->reviewType(), 2);
  EXPECT_GE(review->pager().pdfFrameCount(), 1);
  EXPECT_TRUE(review->model().catalogShown()) << "its pages in the catalogue";
  (void)platform::render(*window, renderPath("review-from-form-link"), 2);
}

// The demo's long document with an earlier reviewer's ink, where a person
// finds it: request 5031 (用印申请 - 张三 第31号), its earlier opinions
// opened from their strip, the legal reviewer's attachment (the
// 24-page contract he marked) tapped, "Edit". The catalogue shows three
// groups of ten and moves between them; his ink is drawn on pages 1, 3, 12
// and 24 where the file places it, on the page shown and on its
// thumbnail, and a page without ink shows none.
TEST_F(ReviewOnProcessScreenTest, TheDemoContractShowsItsPageGroupsAndTheEarlierInkOnItsPages) {
  screen->goMainView();
  advance(1);
  screen = open(addressOf("5031"));
  ASSERT_TRUE(waitLoaded(screen));
  settled(screen);
  auto menu = screen->menuVC;
  // The earlier opinions: a tap on their strip, right of its title.
  const Rect opinions = menu->sectionView->convertRect(menu->sectionView->bounds(), nullptr);
  driver.tapAt(Point(opinions.minX() + opinions.width() * 0.7, opinions.midY()));
  advance(1);
  ASSERT_TRUE(menu->opinionsOpen());
  auto list = menu->opinionList;
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return list->opinionTableView->numberOfRows(0) == 2;
  })) << "the reviewer's and the applicant's opinions";
  auto cell = std::dynamic_pointer_cast<nimbra::workflow::opinions::SignOpinionCell>(
      list->opinionTableView->cellForRow(platform::IndexPath(0, 0)));
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->linkButtons.size(), 1u) << "the marked contract";
  (void)platform::render(*window, renderPath("contract-opinions"), 2);
  driver.tap(cell->linkButtons.front());
  advance();
  auto review = editInViewer(screen);
  ASSERT_TRUE(review);

  const auto& pager = review->pager();
  ASSERT_EQ(pager.pdfFrameCount(), nimbra::demo::kContractPages) << review->pageProblem();
  EXPECT_EQ(pager.pdfPageCount(), 3) << "groups of ten";
  ASSERT_TRUE(review->model().catalogShown());
  ASSERT_TRUE(nimbra::test::waitFor([&] { return review->catalogue()->thumbnailsDrawing() == 0; }));
  auto strip = review->catalogue()->previewView();

  // Brings a tile of the strip (wider than the screen) into sight with a
  // swipe and taps it; the page it opens is drawn with its thumbnails.
  auto tapTile = [&](int tag) {
    auto tile = strip->viewWithTag(tag);
    if (!tile) return false;
    for (int swipes = 0; swipes < 4; ++swipes) {
      const Rect seen = strip->convertRect(strip->bounds(), nullptr);
      const double x = strip->convertRect(tile->frame(), nullptr).midX(), y = seen.midY();
      if (x > seen.maxX() - 20) driver.drag(Point(seen.maxX() - 20, y), Point(seen.minX() + 20, y), 0.3, 10);
      else if (x < seen.minX() + 20) driver.drag(Point(seen.minX() + 20, y), Point(seen.maxX() - 20, y), 0.3, 10);
      else break;
      advance(1);
    }
    driver.tap(tile);
    advance(0.4);
    return nimbra::test::waitFor([&] {
      return !review->pageDrawing() && review->catalogue()->thumbnailsDrawing() == 0;
    });
  };
  // The tiles and group buttons the strip holds now.
  auto stripHolds = [&](int firstPage, int lastPage, bool previous, bool next) {
    for (int page = firstPage; page <= lastPage; ++page)
      EXPECT_TRUE(strip->viewWithTag(page + 1000)) << "tile " << page;
    EXPECT_FALSE(strip->viewWithTag(firstPage - 1 + 1000)) << "no tile before " << firstPage;
    EXPECT_FALSE(strip->viewWithTag(lastPage + 1 + 1000)) << "no tile after " << lastPage;
    EXPECT_EQ(strip->viewWithTag(-2) != nullptr, previous) << "the previous group's button";
    EXPECT_EQ(strip->viewWithTag(-4) != nullptr, next) << "the next group's button";
  };
  // Whether a pixel near `at` leans to the colour of `ink` by more than
  // `by` (strokes are a few pixels wide: the ones next to a point on them
  // are looked at too). The document itself is black and grey.
  auto tinted = [](const platform::Image& image, Point at, const platform::Color& ink, int by = 80) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const auto p = image.pixel(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
        const int r = p.r, g = p.g, b = p.b;
        if (ink.r > ink.b ? r - std::max(g, b) > by : b - std::max(r, g) > by) return true;
      }
    return false;
  };
  // A point on a stroke: the middle of its longest leg.
  auto onStroke = [](const std::vector<Point>& stroke) {
    Point best = stroke.front();
    double longest = -1;
    for (size_t i = 1; i < stroke.size(); ++i) {
      const double d = std::hypot(stroke[i].x - stroke[i - 1].x, stroke[i].y - stroke[i - 1].y);
      if (d > longest) longest = d, best = Point((stroke[i].x + stroke[i - 1].x) / 2, (stroke[i].y + stroke[i - 1].y) / 2);
    }
    return best;
  };
  // The ink of the page shown: on its picture, in the window where the
  // page shows (the review opens a page at its top left, one point a
  // point) and on its thumbnail; a page without any shows none where page
  // `other` has it.
  auto inkShown = [&](int page, int other) {
    SCOPED_TRACE("page " + std::to_string(page));
    ASSERT_EQ(pager.pdfCurrentFrame(), page);
    auto picture = review->originalImage();
    ASSERT_TRUE(picture);
    const double perPoint = picture->pixelWidth() / nimbra::demo::kContractPage.width;
    auto shot = platform::renderToImage(*window, 2.0);
    (void)shot->writePng(renderPath("review-contract-page-" + std::to_string(page)));
    auto pageView = review->reviewSV()->BGView->subviews().front();
    // What the window shows of the page: the page area above the strip.
    Rect shown = review->reviewSV()->convertRect(review->reviewSV()->bounds(), nullptr);
    shown.size.height = strip->convertRect(strip->bounds(), nullptr).minY() - shown.minY();
    auto tile = review->catalogue()->tileOf(page);
    ASSERT_TRUE(tile && tile->image()) << "its thumbnail";
    auto thumbnail = tile->image();
    const double thumbPerPoint = thumbnail->pixelWidth() / nimbra::demo::kContractPage.width;
    int inWindowCount = 0;
    for (const auto& ink : nimbra::demo::contractInk()) {
      if (ink.page != (other ? other : page)) continue;
      for (const auto& stroke : ink.strokes) {
        const Point at = onStroke(stroke);
        const Point onPicture(at.x * perPoint, at.y * perPoint);
        if (other) {
          EXPECT_FALSE(tinted(*picture, onPicture, ink.colour)) << "no ink where page " << other << " has it";
          continue;
        }
        EXPECT_TRUE(tinted(*picture, onPicture, ink.colour)) << "on the page's picture at " << at.x << ", " << at.y;
        const Point inWindow = pageView->convertPoint(onPicture, nullptr);
        if (!shown.insetBy(4, 4).contains(inWindow)) continue;
        ++inWindowCount;
        EXPECT_TRUE(tinted(*shot, Point(inWindow.x * 2, inWindow.y * 2), ink.colour))
            << "in the window at " << inWindow.x << ", " << inWindow.y;
      }
      // A thumbnail draws the page at an eighth: a stroke of two points
      // leaves a tint along its way.
      if (other) continue;
      bool onThumbnail = false;
      for (const auto& stroke : ink.strokes)
        for (const Point& q : stroke)
          onThumbnail = onThumbnail || tinted(*thumbnail, Point(q.x * thumbPerPoint, q.y * thumbPerPoint), ink.colour, 25);
      EXPECT_TRUE(onThumbnail) << "on the thumbnail";
    }
    if (!other) {
      EXPECT_GT(inWindowCount, 0) << "some of the page's ink in sight as it opens";
    }
  };

  stripHolds(1, 10, false, true);
  inkShown(1, 0);
  ASSERT_TRUE(tapTile(1003));
  inkShown(3, 0);
  ASSERT_TRUE(tapTile(-4));  // the next ten
  EXPECT_EQ(pager.pdfCurrentPage(), 2);
  stripHolds(11, 20, true, true);
  inkShown(11, 12);
  ASSERT_TRUE(tapTile(1012));
  inkShown(12, 0);
  ASSERT_TRUE(tapTile(-4));
  EXPECT_EQ(pager.pdfCurrentPage(), 3);
  stripHolds(21, 24, true, false);
  ASSERT_TRUE(tapTile(1024));
  inkShown(24, 0);
  ASSERT_TRUE(tapTile(-2));  // back to the group before
  EXPECT_EQ(pager.pdfCurrentFrame(), 11);
  stripHolds(11, 20, true, true);
}

// A confirm whose upload fails (the server refuses it, the connection is
// cut, the session has expired and cannot be renewed) loses nothing: the
// review stays with the marks of every page, the copy is kept aside, and
// the words say why and offer to send it again; sending again succeeds,
// closes the review and leaves nothing kept.
TEST_F(ReviewOnProcessScreenTest, AFailedHandInKeepsEveryPagesMarksAndSendingAgainClearsThem) {
  enum class Fault { Refused, ServerError, Cut, TimedOut, NoNetwork, ExpiredSession };
  struct Case {
    const char* what;
    Fault fault;
  };
  // The review's row of the architecture's table of places and failures.
  const Case cases[] = {
      {"the server refuses it", Fault::Refused},
      {"an HTTP error", Fault::ServerError},
      {"the connection is cut", Fault::Cut},
      {"no answer in the settings' time", Fault::TimedOut},
      {"no network", Fault::NoNetwork},
      {"the session expired and the login is refused", Fault::ExpiredSession},
  };
  const std::string port = data().settings().serverPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reopen();
    auto review = reviewAttachment(screen);
    ASSERT_TRUE(review);
    penLine(review, 150);  // page 1
    driver.tap(review->catalogue()->previewView()->viewWithTag(1002));
    ASSERT_EQ(review->pager().pdfCurrentFrame(), 2);
    penLine(review, 250);  // page 2

    server.clearScripts();
    server.clearLog();
    if (c.fault == Fault::TimedOut) {
      data().settings().setServerTimeOut("1");
      server.holdMethod("upload");
    } else if (c.fault == Fault::NoNetwork) {
      data().settings().setServerPort(std::to_string(nettest::closedPort()));
    } else {
      server.on("client.do", "upload", [fault = c.fault](const nimbra::server::Request&) {
        switch (fault) {
          case Fault::Refused: return nimbra::server::Reply::error("文件太大", "201");
          case Fault::ServerError: return nimbra::server::Reply::withStatus(500, "<html>busy</html>");
          case Fault::Cut: {
            auto reply = nimbra::server::Reply::json(platform::Value{{"upload", platform::Value::array()}});
            reply.failure = nimbra::server::Reply::Failure::CloseConnection;
            return reply;
          }
          default: break;
        }
        return nimbra::server::DemoServer::sessionExpired();
      });
    }
    if (c.fault == Fault::ExpiredSession)
      server.on("client.do", "login", [](const nimbra::server::Request&) {
        return nimbra::server::Reply::error("密码已更改", "101");
      });
    driver.tap(review->titleView()->viewWithTag(3));  // confirm
    settled(screen);

    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert) << "the failure is told";
    EXPECT_EQ(alert->title, platform::localizedString("Failed in upload data"));
    EXPECT_NE(alert->message.find(platform::localizedString("HandInKeptMessage")), std::string::npos) << alert->message;
    EXPECT_GT(alert->message.find('('), 0u);
    EXPECT_NE(alert->message.substr(alert->message.find('(')), "()") << "with its reason";
    EXPECT_EQ(screen->media->reviewView, review) << "the review stays";
    EXPECT_EQ(review->page()->getData().size(), 1u) << "page 2's mark";
    ASSERT_EQ(review->pager().pdfHistory().count(1), 1u);
    EXPECT_EQ(review->pager().pdfHistory().at(1).size(), 1u) << "page 1's mark";
    EXPECT_TRUE(keptBecomes(screen, 1)) << "the copy is kept aside";
    EXPECT_TRUE(screen->model.imageStr.empty()) << "nothing listed the server does not have";
    (void)platform::render(*window, renderPath("review-hand-in-failed"), 2);

    if (c.fault == Fault::Refused) {
      EXPECT_NE(alert->message.find("文件太大"), std::string::npos) << "the server's words";
    }

    // Sent again, with the server answering: once.
    server.clearScripts();
    server.releaseHeld();
    data().settings().setServerTimeOut("60");
    data().settings().setServerPort(port);
    settle();
    const size_t tried = server.requestsTo("client.do", "upload").size();
    ASSERT_EQ(alert->buttonTitleAtIndex(1), platform::localizedString("HandInSendAgain"));
    alert->pressButton(1);
    settled(screen);
    EXPECT_EQ(server.requestsTo("client.do", "upload").size(), tried + 1) << "sent once more";
    // Whatever the server kept of a send whose answer was lost (the time-out
    // row's), the opinion names the copy once: the one it was answered.
    EXPECT_EQ(screen->model.uploadList.size(), 1u) << screen->model.imageStr;
    EXPECT_FALSE(screen->media->reviewView) << "sent: the review closed";
    EXPECT_FALSE(screen->media->handIn);
    EXPECT_TRUE(keptBecomes(screen, 0)) << "nothing kept once the server has it";
    auto pdf = lastUploadedPdf(screen);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pageCount(), 2);
    const Point o = review->convertRect(review->bounds(), nullptr).origin;
    (void)o;
    EXPECT_TRUE(isRed(pageOf(*pdf, 0)->pixel(160, 150 - 44))) << "page 1's mark in what the server has";
    EXPECT_TRUE(isRed(pageOf(*pdf, 1)->pixel(160, 250 - 44))) << "page 2's mark";
  }
}

// A copy that could not be sent, kept when the review is left: a screen of
// the request opened later (as after a restart: read from the disk) offers
// it, and sends it. Discarded, it is gone and never offered.
TEST_F(ReviewOnProcessScreenTest, AnUnsentCopyKeptOnBackIsOfferedWhenTheRequestOpensAgain) {
  for (bool keepIt : {true, false}) {
    SCOPED_TRACE(keepIt ? "kept" : "discarded");
    reopen();
    auto review = reviewAttachment(screen);
    ASSERT_TRUE(review);
    penLine(review, 150);
    server.clearScripts();
    server.on("client.do", "upload",
              [](const nimbra::server::Request&) { return nimbra::server::Reply::error("文件太大", "201"); });
    driver.tap(review->titleView()->viewWithTag(3));  // confirm
    settled(screen);
    auto failure = platform::AlertView::topAlert();
    ASSERT_TRUE(failure);
    failure->pressButton(failure->cancelButtonIndex());
    server.clearScripts();

    driver.tap(review->titleView()->viewWithTag(1));  // back
    auto question = platform::AlertView::topAlert();
    ASSERT_TRUE(question) << "asked what becomes of the copy";
    EXPECT_EQ(question->title, platform::localizedString("HandInNotSent"));
    question->pressButton(keepIt ? question->cancelButtonIndex() : 1);
    settled(screen);
    EXPECT_FALSE(screen->media->reviewView);
    EXPECT_TRUE(keptBecomes(screen, keepIt ? 1 : 0));

    // The screen goes; the request opens again (its media read the disk).
    reopen();
    auto offered = [] {
      auto top = platform::AlertView::topAlert();
      return top && top->title == platform::localizedString("HandInWaiting") ? top : nullptr;
    };
    if (!keepIt) {
      EXPECT_FALSE(offered()) << "nothing offered";
      continue;
    }
    ASSERT_TRUE(nimbra::test::waitFor([&] {
      platform::MainLoop::shared().drainMain();
      return offered() != nullptr;
    })) << "the kept copy is offered";
    auto offer = offered();
    EXPECT_EQ(offer->title, platform::localizedString("HandInWaiting"));
    (void)platform::render(*window, renderPath("review-hand-in-offered"), 2);
    offer->pressButton(1);  // send
    settled(screen);
    EXPECT_TRUE(keptBecomes(screen, 0));
    auto pdf = lastUploadedPdf(screen);
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(isRed(pageOf(*pdf, 0)->pixel(160, 150 - 44))) << "with its mark";
  }
}

// A confirm taken after a refused one: the server has the newest marks and
// nothing older is left aside, so nothing is offered, nor sent, later.
TEST_F(ReviewOnProcessScreenTest, AConfirmTakenAfterARefusedOneLeavesNoOlderCopyAside) {
  reopen();
  auto review = reviewAttachment(screen);
  ASSERT_TRUE(review);
  penLine(review, 150);
  confirmRefused(review);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(keptBecomes(screen, 1));
  penLine(review, 250);
  driver.tap(review->titleView()->viewWithTag(3));  // confirm, taken
  settled(screen);
  EXPECT_FALSE(screen->media->reviewView) << "sent: the review closed";
  auto pdf = lastUploadedPdf(screen);
  ASSERT_TRUE(pdf);
  EXPECT_TRUE(isRed(pageOf(*pdf, 0)->pixel(160, 250 - 44))) << "the second mark is what the server has";
  EXPECT_TRUE(keptBecomes(screen, 0)) << "no older copy left aside";
  const std::string listed = screen->model.imageStr;

  reopen();
  EXPECT_TRUE(keptCopies(screen).empty());
  EXPECT_FALSE(offered()) << "nothing offered on reopening";
  EXPECT_EQ(screen->model.imageStr.find(listed), std::string::npos) << "nothing sent again";
}

// Two refused confirms, the second with one more mark: one copy is kept,
// the newer, and that is the one offered and sent when the request opens
// again.
TEST_F(ReviewOnProcessScreenTest, TwoRefusedConfirmsKeepAndOfferOnlyTheNewerCopy) {
  reopen();
  auto review = reviewAttachment(screen);
  ASSERT_TRUE(review);
  penLine(review, 150);
  confirmRefused(review);
  ASSERT_FALSE(HasFatalFailure());
  penLine(review, 250);
  confirmRefused(review);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(keptBecomes(screen, 1)) << "the first copy is superseded";
  backKeeping(review);
  ASSERT_FALSE(HasFatalFailure());

  reopen();
  ASSERT_TRUE(offerComes()) << "the kept copy is offered";
  offered()->pressButton(1);  // send
  settled(screen);
  EXPECT_TRUE(keptBecomes(screen, 0));
  auto pdf = lastUploadedPdf(screen);
  ASSERT_TRUE(pdf);
  EXPECT_TRUE(isRed(pageOf(*pdf, 0)->pixel(160, 150 - 44)));
  EXPECT_TRUE(isRed(pageOf(*pdf, 0)->pixel(160, 250 - 44))) << "the newer copy, with the second mark, is sent";
}

// Two requests of one kind (same group, module and scope): a copy kept on
// one is never offered on the other, and is still offered on its own.
TEST_F(ReviewOnProcessScreenTest, AKeptCopyIsOfferedOnlyOnItsOwnRequest) {
  reopen();
  auto review = reviewAttachment(screen);
  ASSERT_TRUE(review);
  keepRefusedCopy(review, 150);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(keptBecomes(screen, 1));

  screen->goMainView();
  advance(1);
  auto other = open(addressOf("5033"));
  ASSERT_TRUE(waitLoaded(other));
  settled(other);
  EXPECT_TRUE(keptCopies(other).empty()) << "5033 has a folder of its own";
  EXPECT_FALSE(offered()) << "the copy of 5034 is not offered on 5033";
  EXPECT_FALSE(other->media->handIn);
  other->goMainView();
  advance(1);

  screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_TRUE(offerComes()) << "offered on its own request";
}

// Two documents of one request reviewed and their uploads refused: each
// keeps its own copy, and taking one (at once, or when it is offered)
// leaves the other's marks kept and offered, by its name.
TEST_F(ReviewOnProcessScreenTest, EachDocumentOfARequestKeepsItsOwnUnsentCopy) {
  const std::string contractPath = "/download.do?fileid=7&filename=contract.pdf";
  for (bool secondRefused : {false, true}) {
    SCOPED_TRACE(secondRefused ? "the second refused too, then sent when offered" : "the second taken at once");
    reopen();
    auto minutes = reviewAttachment(screen);
    ASSERT_TRUE(minutes);
    keepRefusedCopy(minutes, 150);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(keptBecomes(screen, 1));

    // The panel the review lay over closed, the form's other document.
    if (screen->handleVC) screen->handleVC->goProcessVC();
    advance(1);
    auto contract = reviewDocument(screen, contractPath);
    ASSERT_TRUE(contract);
    penLine(contract, 250);
    if (secondRefused) {
      confirmRefused(contract);
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_TRUE(keptBecomes(screen, 2)) << "the minutes' copy is not the contract's to replace";
      backKeeping(contract);
      ASSERT_FALSE(HasFatalFailure());
      reopen();
      ASSERT_TRUE(offerComes()) << "a kept copy is offered";
      EXPECT_NE(offered()->message.find("contract.pdf"), std::string::npos) << offered()->message;
      offered()->pressButton(1);  // send
      settled(screen);
    } else {
      driver.tap(contract->titleView()->viewWithTag(3));  // confirm, taken
      settled(screen);
      EXPECT_FALSE(screen->media->reviewView) << "sent: the review closed";
    }
    auto sent = lastUploadedPdf(screen);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->pageCount(), 24) << "the contract went";
    EXPECT_TRUE(keptBecomes(screen, 1)) << "the minutes' copy is still kept";

    // The minutes' marks are offered (when the request opens again, or
    // right after the other one was sent), by their document's name.
    if (!offered()) reopen();
    ASSERT_TRUE(offerComes()) << "the minutes' copy is offered";
    EXPECT_NE(offered()->message.find("minutes.pdf"), std::string::npos) << offered()->message;
    offered()->pressButton(1);  // send
    settled(screen);
    EXPECT_TRUE(keptBecomes(screen, 0));
    auto minutesSent = lastUploadedPdf(screen);
    ASSERT_TRUE(minutesSent);
    ASSERT_EQ(minutesSent->pageCount(), 2);
    EXPECT_TRUE(isRed(pageOf(*minutesSent, 0)->pixel(160, 150 - 44))) << "with its mark";
  }
}

// A form without a request of its own yet (a new request from the picker
// or by voice): a copy kept on Back there is that form's, and another new
// request of the same process type offers nothing. Two things keep it so:
// the copy goes from the disk with its screen (nothing could offer it
// again, and a form's marks never sent do not linger), held here on its
// own by the first screen's folder emptied once that screen is gone; and
// the screen's own opening in the folder's key. That second guard can only
// matter while two such forms of one type are open at once, and the
// product cannot do that: a process screen lies on the window above
// everything until its own back closes it (which ends that screen and its
// copies), and the roads that open a new request (the new-process picker,
// the speech assistant) lie beneath it; a page's link opens only a request
// that exists. So no test holds the key's guard on its own: with the
// deletion in place, it guards nothing this product can reach.
TEST_F(ReviewOnProcessScreenTest, ANewRequestsKeptCopyIsNotOfferedOnAnotherNewRequest) {
  const std::string form = data().textOf(
      nimbra::WorkCenterUtility::getNewRequestFormURL("/mobile/plugin/1/createwf.jsp?workflowid=101"));
  auto openNew = [&] {
    screen->goMainView();
    advance(1);
    screen = open(platform::Value(), form);
    ASSERT_TRUE(waitLoaded(screen));
    settled(screen);
  };
  openNew();
  ASSERT_FALSE(HasFatalFailure());
  auto review = reviewAttachment(screen);
  ASSERT_TRUE(review);
  keepRefusedCopy(review, 150);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(keptBecomes(screen, 1)) << "kept with its form";
  const nimbra::workflow::HandInFolder first = screen->media->handInFolder();

  openNew();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(nimbra::test::waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return first.read().empty();
  })) << "the first form's copy stayed on the disk after its screen went";
  EXPECT_TRUE(keptCopies(screen).empty()) << "the new form has none";
  EXPECT_FALSE(offered()) << "the other new request's copy is not offered";
  EXPECT_FALSE(screen->media->handIn);
}

// Back from a refused review on a form that is not a request yet: nothing
// could offer a kept copy again (it goes with the form), so the question
// promises nothing of the kind. Staying keeps the review and its marks,
// and a confirm then sends them; discarding lets them go.
TEST_F(ReviewOnProcessScreenTest, BackOnANewRequestsRefusedReviewOffersToStayOrDiscardNeverToKeepForLater) {
  const std::string form = data().textOf(
      nimbra::WorkCenterUtility::getNewRequestFormURL("/mobile/plugin/1/createwf.jsp?workflowid=101"));
  for (bool stay : {true, false}) {
    SCOPED_TRACE(stay ? "stay" : "discard");
    screen->goMainView();
    advance(1);
    screen = open(platform::Value(), form);
    ASSERT_TRUE(waitLoaded(screen));
    settled(screen);
    auto review = reviewAttachment(screen);
    ASSERT_TRUE(review);
    penLine(review, 150);
    confirmRefused(review);
    ASSERT_FALSE(HasFatalFailure());

    driver.tap(review->titleView()->viewWithTag(1));  // back
    auto question = platform::AlertView::topAlert();
    ASSERT_TRUE(question) << "asked what becomes of the copy";
    EXPECT_EQ(question->title, platform::localizedString("HandInNotSent"));
    EXPECT_EQ(question->message, platform::localizedString("HandInNotSentOnNewFormMessage"));
    EXPECT_EQ(question->buttonTitleAtIndex(question->cancelButtonIndex()), platform::localizedString("HandInStay"));
    question->pressButton(stay ? question->cancelButtonIndex() : 1);
    settled(screen);
    if (!stay) {
      EXPECT_FALSE(screen->media->reviewView) << "discarded: the review closed";
      EXPECT_TRUE(keptBecomes(screen, 0)) << "and nothing is kept";
      continue;
    }
    EXPECT_EQ(screen->media->reviewView, review) << "the review stays, with its marks";
    server.clearLog();
    driver.tap(review->titleView()->viewWithTag(3));  // confirm again, the server takes it now
    settled(screen);
    EXPECT_EQ(server.requestsTo("client.do", "upload").size(), 1u) << "sent once";
    auto pdf = lastUploadedPdf(screen);
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(isRed(pageOf(*pdf, 0)->pixel(160, 150 - 44))) << "with the mark made before Back";
    EXPECT_TRUE(keptBecomes(screen, 0)) << "nothing kept once the server has it";
  }
}

// Only the rubber used (or nothing at all): nothing is marked, so nothing
// is sent and nothing kept; the user is told why and the review stays.
TEST_F(ReviewOnProcessScreenTest, AReviewWithoutAPenMarkSendsNothingAndSaysWhy) {
  for (bool rubber : {true, false}) {
    SCOPED_TRACE(rubber ? "the rubber across the page" : "nothing done");
    reopen();
    auto review = reviewAttachment(screen);
    ASSERT_TRUE(review);
    if (rubber) {
      const Point o = review->convertRect(review->bounds(), nullptr).origin;
      driver.tap(review->editButton());  // pen
      driver.tap(review->bottomView()->viewWithTag(Tool::kFourthTag));  // the rubber
      driver.drag(Point(o.x + 30, o.y + 150), Point(o.x + 290, o.y + 150));
      driver.tap(review->editButton());  // read
    }
    server.clearLog();
    driver.tap(review->titleView()->viewWithTag(3));  // confirm
    settled(screen);
    EXPECT_TRUE(server.requestsTo("client.do", "upload").empty()) << "nothing uploaded";
    EXPECT_TRUE(keptCopies(screen).empty()) << "nothing kept aside";
    auto told = platform::AlertView::topAlert();
    ASSERT_TRUE(told) << "the user is told why";
    EXPECT_EQ(told->title, platform::localizedString("ReviewNothingMarked"));
    if (rubber) (void)platform::render(*window, renderPath("review-nothing-marked"), 2);
    told->pressButton(told->cancelButtonIndex());
    EXPECT_EQ(screen->media->reviewView, review) << "the review stays";
    EXPECT_TRUE(screen->model.imageStr.empty());
  }
}

}  // namespace
}  // namespace workflowtest
