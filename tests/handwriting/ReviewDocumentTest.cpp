// Documents in the review: opened on a worker, page by page with their
// earlier ink drawn in, each page keeping its marks, dragging past the
// bottom while reading turns to the next page, a second document starts
// clean, the catalogue of thumbnails switches pages, and confirm writes a
// PDF of every page in its own box with its ink and its marks (rubber
// erasing marks, never the page), read back through poppler.
//
// Two documents: three pages written by hand with Ink annotations of an
// earlier review (widths, colours, a stroke with zero and negative pairs
// and an odd count), and 25 pages drawn with cairo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/text/DYUtility.h"
#include "handwriting/ReviewCapture.h"
#include "handwriting/StrokePainter.h"
#include "platform/base/Files.h"
#include "platform/graphics/Pdf.h"
#include "tests/handwriting/InkPdf.h"
#include "tests/handwriting/ReviewFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
using Type = services::ReviewView::Type;
using Tool = DYPaletteToolView;

// Pages 1 to 3 of 300 × 400, 320 × 500 and 280 × 360. Page 1: a thick
// green stroke across y 300 from the top; page 2: a blue stroke whose
// numbers hold a 0 0 pair, a negative pair and an odd count; page 3: one
// stroke in grey, then a damaged entry that ends the page's ink.
std::string threePages() {
  return inkPdf({
      {Size(300, 400), bandOf(0), {inkAnnot("20 100 280 100", 10, "0 0.6 0")}},
      {Size(320, 500), bandOf(1), {inkAnnot("0 0 30 250 -4 -6 290 250 300", 8, "0 0 1")}},
      {Size(280, 360),
       bandOf(2),
       {"<< /Subtype /Ink /BS << /W 6 >> /C [0.3] /InkList [[140 40 140 160]] >>",
        "<< /Subtype /Ink /Rect [0 0 /Wide 10] /InkList [[20 200 260 200]] >>"}},
  });
}

// `n` pages of 200 × 260 drawn with cairo, pale with page i's band.
std::string longDocument(int n) {
  auto pdf = platform::Context::pdfInMemory(Size(200, 260));
  for (int i = 0; i < n; ++i) {
    pdf->beginPage(Size(200, 260));
    pdf->setFillColor(Color::rgb255(245, 245, 235));
    pdf->fillRect(Rect(0, 0, 200, 260));
    pdf->setFillColor(bandOf(i));
    pdf->fillRect(Rect(0, 0, 200, 60));
    pdf->endPage();
  }
  pdf->close();
  return pdf->pdfData();
}

class ReviewDocumentTest : public ReviewFixture {
 protected:
  void SetUp() override {
    ReviewFixture::SetUp();
    load(threePages());
    review->setRPState(1);
  }
  void load(const std::string& bytes) {
    review->loadPDFData(bytes);
    EXPECT_TRUE(review->documentOpening()) << "read on the worker";
    ASSERT_TRUE(nimbra::test::waitFor([this] { return !review->documentOpening(); }));
    pageDrawn();
  }
  // Until the page shown has its picture (drawn on a worker).
  void pageDrawn() {
    ASSERT_TRUE(nimbra::test::waitFor([this] { return !review->pageDrawing(); }));
  }
  void thumbnailsDrawn() {
    ASSERT_TRUE(nimbra::test::waitFor(
        [this] { return review->catalogue()->thumbnailsDrawing() == 0; }));
  }
  void penLine(double y) {
    pressMode();
    stroke(Point(20, y), Point(250, y));
    pressMode();
  }
  void turn() {
    driver.drag(Point(160, 480), Point(160, 80), 0.3, 10);
    driver.wait(0.4);
  }
  void tapTile(int buttonTag) {
    // The strip is wider than the screen: swiped to bring the tile in.
    auto strip = review->catalogue()->previewView();
    const double x = strip->viewWithTag(buttonTag)->frame().midX() - strip->contentOffset().x;
    if (x > 300) driver.drag(Point(300, 474), Point(20, 474), 0.3, 10);
    if (x < 20) driver.drag(Point(20, 474), Point(300, 474), 0.3, 10);
    driver.wait(1);
    driver.tap(review->catalogue()->previewView()->viewWithTag(buttonTag));
    driver.wait(0.4);
  }
  static services::ReviewView::Result writeAside(const std::shared_ptr<const services::ReviewView::Capture>& c) {
    services::ReviewView::Result result;
    std::thread worker([&] { result = c->write(); });
    worker.join();
    return result;
  }
  // A page of a written result as poppler draws it (with annotations, so
  // that any left in the file would show).
  static platform::Image::Ptr pageOf(const platform::PdfDocument& pdf, int index) {
    const Size size = pdf.pageSize(index);
    auto c = platform::Context::bitmap(size, 1.0, true);
    c->setFillColor(Color::white());
    c->fillRect(Rect(Point(), size));
    EXPECT_TRUE(pdf.renderPage(index, *c, true));
    return c->makeImage();
  }
  const handwriting::PdfPager& pager() const { return review->pager(); }
};

TEST_F(ReviewDocumentTest, PagesKeepTheirMarksAndReadingPastTheBottomTurns) {
  EXPECT_EQ(review->reviewType(), 2);
  EXPECT_EQ(pager().pdfFrameCount(), 3);
  EXPECT_EQ(pager().pdfCurrentFrame(), 1);
  ASSERT_TRUE(review->originalImage());
  EXPECT_EQ(review->originalImage()->size(), Size(300, 400)) << "one pixel a unit";
  EXPECT_TRUE(near(review->originalImage()->pixel(150, 300), 0, 153, 0, 12)) << "the earlier ink drawn in";

  penLine(150);
  turn();
  EXPECT_EQ(pager().pdfCurrentFrame(), 2);
  EXPECT_TRUE(review->page()->getData().empty()) << "page 2 has none yet";
  penLine(200);
  penLine(250);
  turn();
  EXPECT_EQ(pager().pdfCurrentFrame(), 3);
  turn();
  EXPECT_EQ(pager().pdfCurrentFrame(), 3) << "the last page shows itself again";
  EXPECT_EQ(pager().pdfHistory().at(1).size(), 1u);
  EXPECT_EQ(pager().pdfHistory().at(2).size(), 2u);

  review->loadPDFPage(2);
  EXPECT_EQ(review->page()->getData().size(), 2u) << "page 2 with its own marks";
  review->loadPDFPage(1);
  EXPECT_EQ(review->page()->getData().size(), 1u);

  // Editing: a drag draws and turns nothing.
  pressMode();
  driver.drag(Point(160, 480), Point(160, 80), 0.3, 10);
  driver.wait(0.4);
  EXPECT_EQ(pager().pdfCurrentFrame(), 1);
}

TEST_F(ReviewDocumentTest, ASecondDocumentStartsClean) {
  penLine(150);
  turn();
  penLine(200);
  load(longDocument(2));
  EXPECT_TRUE(review->page()->getData().empty());
  EXPECT_TRUE(pager().pdfHistory().empty());
  EXPECT_EQ(pager().pdfFrameCount(), 2);
  EXPECT_TRUE(review->catalogue()->tileOf(2)) << "the strip is the new document's";
  EXPECT_FALSE(review->catalogue()->tileOf(3));
  const auto written = writeAside(review->capture());
  auto pdf = platform::PdfDocument::fromData(written.bytes);
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->pageCount(), 2);
  auto first = pageOf(*pdf, 0);
  EXPECT_TRUE(near(first->pixel(100, 200 - 44), 245, 245, 235, 12)) << "no old marks on the new page 1";
}

TEST_F(ReviewDocumentTest, ThePdfHasEveryPageInItsOwnBoxWithItsInkAndItsMarks) {
  turn();  // page 2
  penLine(150);
  // The rubber across the line: marks go, the page's drawing stays.
  pressMode();
  press(Tool::kFourthTag);
  stroke(Point(100, 120), Point(100, 180));
  press(Tool::kFourthTag);
  pressMode();
  // Page 2 is still shown: its newest marks go in.
  auto captured = review->capture();
  ASSERT_EQ(captured->type(), Type::Pdf);
  const auto written = writeAside(captured);
  ASSERT_EQ(written.type, Type::Pdf);
  auto pdf = platform::PdfDocument::fromData(written.bytes);
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->pageCount(), 3);
  EXPECT_EQ(pdf->pageSize(0), Size(300, 400));
  EXPECT_EQ(pdf->pageSize(1), Size(320, 500)) << "its own box";
  EXPECT_EQ(pdf->pageSize(2), Size(280, 360));
  EXPECT_TRUE(pdf->annotations(0).empty()) << "the ink is drawn into the pages, not carried as annotations";

  auto second = pageOf(*pdf, 1);
  (void)second->writePng(renderPath("review-result-page-2"));
  const int y = 150 - 44;
  EXPECT_TRUE(near(second->pixel(50, y), 255, 0, 0, 40)) << "the mark on page 2";
  EXPECT_TRUE(near(second->pixel(100, y), 245, 245, 235, 12)) << "rubbed out: the page shows";
  EXPECT_TRUE(near(second->pixel(100, 30), 40, 60, 170, 12)) << "the page's own drawing";
  EXPECT_TRUE(near(second->pixel(160, 250), 0, 0, 255, 12)) << "page 2's ink";
  EXPECT_TRUE(near(second->pixel(296, 250), 0, 0, 255, 12)) << "its odd count ends at 300, y 250";

  auto first = pageOf(*pdf, 0);
  EXPECT_TRUE(near(first->pixel(50, y), 245, 245, 235, 12)) << "page 1 unmarked";
  EXPECT_TRUE(near(first->pixel(150, 300), 0, 153, 0, 12)) << "page 1's ink";
  auto third = pageOf(*pdf, 2);
  EXPECT_TRUE(near(third->pixel(140, 260), 77, 77, 77, 12)) << "page 3's grey ink";
  EXPECT_TRUE(near(third->pixel(60, 160), 245, 245, 235, 12)) << "the ink after the damaged entry is left out";
  EXPECT_EQ(platform::fs::readFile(DYUtility::getFilePath("test.pdf")), written.bytes) << "the last result kept";
}

// Words typed on a page reach the written copy as they were seen: 如 came
// out of cairo's font subset as a glyph no reader drew, so a typed 如
// vanished from the copy the server got. Each word, written on page 1 and
// read back through poppler, leaves as much ink as on the page's picture.
TEST_F(ReviewDocumentTest, TypedWordsReachTheCopyAsTheyWereSeen) {
  const Rect frame(20, 150, 260, 40);
  for (const std::string word : {"如", "比如说", "同意"}) {
    SCOPED_TRACE(word);
    handwriting::StrokeData marks;
    marks.entries.push_back({handwriting::TextItem{word, frame}, 1, 4});
    // The word as the page's picture shows it.
    auto seen = platform::Context::bitmap(Size(300, 400), 1.0, true);
    seen->setFillColor(Color::white());
    seen->fillRect(Rect(0, 0, 300, 400));
    handwriting::paintStrokes(*seen, marks, handwriting::StrokeFamily::Items);
    const auto written = writeAside(handwriting::captureDocument(
        std::make_shared<const std::string>(threePages()), {{1, marks}}));
    auto pdf = platform::PdfDocument::fromData(written.bytes);
    ASSERT_TRUE(pdf);
    auto copy = pageOf(*pdf, 0);
    // Ink of the word's colour in its frame (the page there is plain).
    auto inkIn = [&](auto pixel) {
      int n = 0;
      for (int y = static_cast<int>(frame.minY()); y < static_cast<int>(frame.maxY()); ++y)
        for (int x = static_cast<int>(frame.minX()); x < static_cast<int>(frame.maxX()); ++x) {
          const platform::RGBA8 p = pixel(x, y);
          n += std::abs(p.r - p.g) + std::abs(p.g - p.b) + std::abs(p.r - p.b) > 120 || p.r + p.g + p.b < 300;
        }
      return n;
    };
    const int onScreen = inkIn([&](int x, int y) { return seen->pixel(x, y); });
    const int inCopy = inkIn([&](int x, int y) { return copy->pixel(x, y); });
    ASSERT_GT(onScreen, 30) << "the word is drawn on the page";
    EXPECT_NEAR(inCopy, onScreen, onScreen / 8 + 5) << "the word in the copy";
  }
}

// A page stored upright and shown turned (/Rotate): the page, its earlier
// ink and the marks a finger makes on it sit together on the screen, and
// the written copy, read back through poppler, has each where it was seen.
// The page is 300 × 400 as stored, its band along the stored top, its ink
// a horizontal stroke 100 units above the stored bottom.
TEST_F(ReviewDocumentTest, ARotatedPageKeepsItsInkAndMarksWhereTheyWereSeen) {
  struct Case {
    int rotate;
    Point ink;   // on the shown page: a point of the earlier ink
    Point band;  // a point of the stored top band
  };
  // Shown turned by 90: the stored top is on the right, the ink a vertical
  // line 100 from the left; by 180: the band at the bottom, the ink 100
  // from the top; by 270: the band on the left, the ink 100 from the right.
  const Case cases[] = {
      {0, Point(150, 300), Point(150, 20)},
      {90, Point(100, 150), Point(380, 150)},
      {180, Point(150, 100), Point(150, 380)},
      {270, Point(300, 150), Point(20, 150)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    load(inkPdf({{Size(300, 400), bandOf(0), {inkAnnot("20 100 280 100", 10, "0 0.6 0")}, c.rotate}}));
    const bool turned = c.rotate % 180 != 0;
    const Size shown = turned ? Size(400, 300) : Size(300, 400);
    ASSERT_TRUE(review->originalImage());
    EXPECT_EQ(review->originalImage()->size(), shown);
    auto picture = review->originalImage();
    EXPECT_TRUE(near(picture->pixel(static_cast<int>(c.ink.x), static_cast<int>(c.ink.y)), 0, 153, 0, 20))
        << "the earlier ink where the turned page has it";
    EXPECT_TRUE(near(picture->pixel(static_cast<int>(c.band.x), static_cast<int>(c.band.y)), 30, 120, 60, 20))
        << "the band where the turned page has it";

    // A pen line across the shown page, 106 points below its top.
    penLine(150);
    const auto written = writeAside(review->capture());
    auto pdf = platform::PdfDocument::fromData(written.bytes);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pageCount(), 1);
    EXPECT_EQ(pdf->pageSize(0), shown) << "the copy shows the page as it was seen";
    auto copy = pageOf(*pdf, 0);
    (void)copy->writePng(renderPath("review-rotated-" + std::to_string(c.rotate)));
    EXPECT_TRUE(near(copy->pixel(60, 150 - 44), 255, 0, 0, 40)) << "the mark where the finger drew it";
    EXPECT_TRUE(near(copy->pixel(static_cast<int>(c.ink.x), static_cast<int>(c.ink.y)), 0, 153, 0, 20))
        << "the earlier ink where it was seen";
    EXPECT_TRUE(near(copy->pixel(static_cast<int>(c.band.x), static_cast<int>(c.band.y)), 30, 120, 60, 20))
        << "the page's band where it was seen";
  }
}

TEST_F(ReviewDocumentTest, AFileThatCannotBeReadShowsWhyAndWritesNothing) {
  load("%PDF-1.4 but nothing more");
  EXPECT_EQ(review->reviewType(), 2);
  EXPECT_EQ(pager().pdfFrameCount(), 0);
  EXPECT_FALSE(review->pageProblem().empty());
  EXPECT_FALSE(review->catalogue()->tileOf(1)) << "no tiles";
  const auto written = writeAside(review->capture());
  EXPECT_EQ(written.type, Type::Pdf);
  EXPECT_TRUE(written.bytes.empty()) << "no document, no pages";

  // A file is read during the call.
  const std::string path = platform::fs::join(sandboxRoot(), "review-input.pdf");
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, longDocument(1)));
  review->loadPDF(path);
  ASSERT_TRUE(platform::fs::remove(path));
  ASSERT_TRUE(nimbra::test::waitFor([this] { return !review->documentOpening(); }));
  EXPECT_EQ(pager().pdfFrameCount(), 1);
  EXPECT_TRUE(review->pageProblem().empty());
  review->loadPDF(path);
  ASSERT_TRUE(nimbra::test::waitFor([this] { return !review->documentOpening(); }));
  EXPECT_FALSE(review->pageProblem().empty()) << "gone: says so";
}

TEST_F(ReviewDocumentTest, TheCatalogueOpensOnItsButtonOrWhenAskedAndSwitchesPages) {
  auto strip = review->catalogue()->previewView();
  auto button = review->catalogue()->catalogView();
  ASSERT_TRUE(strip && button);
  EXPECT_FALSE(button->isHidden()) << "documents show the catalogue button";
  EXPECT_TRUE(strip->isHidden());
  EXPECT_EQ(strip->frame().y(), 568);

  driver.tap(review->catalogue()->catalogButton());
  driver.wait(0.4);
  EXPECT_FALSE(strip->isHidden()) << "the first press shows the strip";
  EXPECT_EQ(strip->frame(), Rect(0, 568 - 124, 320, 60));
  review->setCatagorShow(true);
  driver.wait(0.4);
  EXPECT_FALSE(strip->isHidden()) << "already shown: nothing";
  review->setCatagorShow(false);
  driver.wait(0.4);
  EXPECT_TRUE(strip->isHidden());
  EXPECT_EQ(strip->frame().y(), 568);
  review->setCatagorShow(true);
  review->setCatagorShow(true);
  driver.wait(0.4);
  EXPECT_FALSE(strip->isHidden()) << "on twice is on";
  EXPECT_TRUE(review->model().catalogShown());

  // A tile loads its page; its frame turns red, the others black.
  thumbnailsDrawn();
  penLine(150);
  tapTile(1003);
  EXPECT_EQ(pager().pdfCurrentFrame(), 3);
  EXPECT_TRUE(review->page()->getData().empty());
  EXPECT_EQ(review->catalogue()->tileOf(3)->layer().borderColor, Color::red().withAlpha(0.3));
  EXPECT_EQ(review->catalogue()->tileOf(1)->layer().borderColor, Color::black().withAlpha(0.3));
  tapTile(1001);
  EXPECT_EQ(review->page()->getData().size(), 1u) << "page 1 with its mark";

  // The button follows a finger and snaps to the right edge near it.
  const Rect at = button->convertRect(button->bounds(), nullptr);
  driver.drag(Point(at.midX(), at.midY()), Point(at.midX() + 45, at.midY()), 0.3, 9);
  EXPECT_EQ(review->catalogue()->catalogView()->frame().origin, Point(272, 412));

  // A picture hides the catalogue button.
  review->loadImage(formPicture());
  EXPECT_TRUE(review->catalogue()->catalogView()->isHidden());
}

TEST_F(ReviewDocumentTest, ThumbnailsCarryThePagesAndTheirInk) {
  thumbnailsDrawn();
  auto tile = review->catalogue()->tileOf(1);
  ASSERT_TRUE(tile && tile->image()) << "drawn on the worker, put on the tile";
  const auto thumb = tile->image();
  const double f = thumb->size().width / 300;
  EXPECT_NEAR(thumb->size().height / f, 400, 4) << "the page's shape";
  EXPECT_TRUE(near(thumb->pixel(static_cast<int>(150 * f), static_cast<int>(300 * f)), 0, 153, 0, 30))
      << "page 1's ink";
  EXPECT_TRUE(near(thumb->pixel(static_cast<int>(150 * f), static_cast<int>(20 * f)), 30, 120, 60, 20))
      << "page 1's band";
  ASSERT_TRUE(review->catalogue()->tileOf(3) && review->catalogue()->tileOf(3)->image());

  // The page with its ink, the strip open under it.
  review->setCatagorShow(true);
  driver.wait(0.4);
  (void)platform::render(*window, renderPath("review-document-page-ink"), 2);
  auto shot = platform::renderToImage(*window, 1.0);
  EXPECT_TRUE(near(shot->pixel(150, 44 + 300), 0, 153, 0, 20)) << "page 1's ink on screen";
  EXPECT_TRUE(near(shot->pixel(150, 44 + 20), 30, 120, 60, 12)) << "page 1's band";
}

TEST_F(ReviewDocumentTest, GroupsOfTenWithTheTilesOfTheGroupBeforeAndAfter) {
  load(longDocument(25));
  review->setCatagorShow(true);
  driver.wait(0.4);  // slid in
  thumbnailsDrawn();
  auto strip = review->catalogue()->previewView();
  EXPECT_EQ(strip->contentSize().width, 560);
  EXPECT_FALSE(strip->viewWithTag(-2)) << "no group before the first";
  tapTile(-4);
  EXPECT_EQ(pager().pdfCurrentFrame(), 11);
  EXPECT_EQ(strip->contentSize().width, 610);
  thumbnailsDrawn();
  for (int page = 11; page <= 20; ++page) {
    auto tile = review->catalogue()->tileOf(page);
    ASSERT_TRUE(tile && tile->image()) << page;
    const Color band = bandOf(page - 1);
    EXPECT_TRUE(near(tile->image()->pixel(40, 10), static_cast<int>(band.r * 255), static_cast<int>(band.g * 255),
                     static_cast<int>(band.b * 255), 20))
        << "page " << page << "'s own thumbnail";
  }
  EXPECT_FALSE(review->catalogue()->tileOf(1));
  (void)platform::render(*window, renderPath("review-catalogue-middle-group"), 2);
  auto shot = platform::renderToImage(*window, 1.0);
  const Color band = bandOf(10);
  EXPECT_TRUE(near(shot->pixel(80, 568 - 124 + 8), static_cast<int>(band.r * 255), static_cast<int>(band.g * 255),
                   static_cast<int>(band.b * 255), 30))
      << "page 11's thumbnail in the strip, after the tile of the group before";
  tapTile(-4);
  EXPECT_EQ(pager().pdfCurrentFrame(), 21);
  EXPECT_EQ(strip->contentSize().width, 560);
  tapTile(-2);
  EXPECT_EQ(pager().pdfCurrentFrame(), 11);
  tapTile(-2);
  EXPECT_EQ(pager().pdfCurrentFrame(), 1);
}

TEST_F(ReviewDocumentTest, SwitchingGroupsWhileThumbnailsDrawPutsOnlyTheLastGroupsOnItsTiles) {
  load(longDocument(25));
  // Groups asked for one after another while the worker still draws, a
  // new document meanwhile, and a review closed with its drawing under way.
  for (int page : {11, 21, 1, 21, 11}) review->loadPDFPage(page);
  load(longDocument(25));
  for (int page : {21, 11, 1, 11}) review->loadPDFPage(page);
  auto closing = handwriting::ReviewView::initWithFrame(Rect(0, 0, 320, 568));
  window->addSubview(closing);
  closing->showView();
  closing->loadPDFData(longDocument(25));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !closing->documentOpening(); }));
  closing->loadPDFPage(21);
  closing->removeFromSuperview();
  closing.reset();

  thumbnailsDrawn();
  for (int page = 11; page <= 20; ++page) {
    auto tile = review->catalogue()->tileOf(page);
    ASSERT_TRUE(tile && tile->image()) << page;
    const Color band = bandOf(page - 1);
    EXPECT_TRUE(near(tile->image()->pixel(40, 10), static_cast<int>(band.r * 255), static_cast<int>(band.g * 255),
                     static_cast<int>(band.b * 255), 20))
        << "page " << page << " carries its own thumbnail";
  }
}

}  // namespace
}  // namespace nimbra::test
