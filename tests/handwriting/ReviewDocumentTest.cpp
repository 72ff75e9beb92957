// Documents in the review: page by page, each page keeping its marks,
// dragging past the bottom while reading turns to the next page, a second
// document starts clean, and confirm writes a PDF of every page in its own
// box with its marks (rubber erasing marks, never the page), read back
// through poppler. Documents are drawn here with cairo.
#include <gtest/gtest.h>

#include <thread>

#include "core/text/DYUtility.h"
#include "platform/base/Files.h"
#include "platform/graphics/Pdf.h"
#include "tests/handwriting/ReviewFixture.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
using Type = services::ReviewView::Type;
using Tool = DYPaletteToolView;

// Pages of the given sizes, each filled pale and carrying a band of its
// own colour along its top.
std::string document(const std::vector<Size>& pages) {
  auto pdf = platform::Context::pdfInMemory(pages[0]);
  const Color bands[] = {Color::rgb255(30, 120, 60), Color::rgb255(40, 60, 170), Color::rgb255(150, 60, 140)};
  for (size_t i = 0; i < pages.size(); ++i) {
    pdf->beginPage(pages[i]);
    pdf->setFillColor(Color::rgb255(245, 245, 235));
    pdf->fillRect(Rect(Point(), pages[i]));
    pdf->setFillColor(bands[i % 3]);
    pdf->fillRect(Rect(0, 0, pages[i].width, 60));
    pdf->endPage();
  }
  pdf->close();
  return pdf->pdfData();
}

class ReviewDocumentTest : public ReviewFixture {
 protected:
  void SetUp() override {
    ReviewFixture::SetUp();
    review->loadPDFData(document({Size(300, 400), Size(320, 500), Size(280, 360)}));
    review->setRPState(1);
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
  static services::ReviewView::Result writeAside(const std::shared_ptr<const services::ReviewView::Capture>& c) {
    services::ReviewView::Result result;
    std::thread worker([&] { result = c->write(); });
    worker.join();
    return result;
  }
  static platform::Image::Ptr pageOf(const platform::PdfDocument& pdf, int index) {
    const Size size = pdf.pageSize(index);
    auto c = platform::Context::bitmap(size, 1.0, true);
    EXPECT_TRUE(pdf.renderPage(index, *c, true));
    return c->makeImage();
  }
};

TEST_F(ReviewDocumentTest, PagesKeepTheirMarksAndReadingPastTheBottomTurns) {
  EXPECT_EQ(review->reviewType(), 2);
  EXPECT_EQ(review->pdfFrameCount(), 3);
  ASSERT_TRUE(review->originalImage());
  EXPECT_EQ(review->originalImage()->size(), Size(300, 400)) << "one pixel a unit";

  penLine(150);
  turn();
  EXPECT_EQ(review->pdfCurrentFrame(), 1);
  EXPECT_TRUE(review->page()->getData().empty()) << "page 2 has none yet";
  penLine(200);
  penLine(250);
  turn();
  EXPECT_EQ(review->pdfCurrentFrame(), 2);
  turn();
  EXPECT_EQ(review->pdfCurrentFrame(), 2) << "the last page shows itself again";
  EXPECT_EQ(review->pdfHistory().at(0).size(), 1u);
  EXPECT_EQ(review->pdfHistory().at(1).size(), 2u);

  review->showPage(1);
  EXPECT_EQ(review->page()->getData().size(), 2u) << "page 2 with its own marks";
  review->showPage(0);
  EXPECT_EQ(review->page()->getData().size(), 1u);

  // Editing: a drag draws and turns nothing.
  pressMode();
  driver.drag(Point(160, 480), Point(160, 80), 0.3, 10);
  driver.wait(0.4);
  EXPECT_EQ(review->pdfCurrentFrame(), 0);
}

TEST_F(ReviewDocumentTest, ASecondDocumentStartsClean) {
  penLine(150);
  turn();
  penLine(200);
  review->loadPDFData(document({Size(200, 300), Size(200, 300)}));
  EXPECT_TRUE(review->page()->getData().empty());
  EXPECT_TRUE(review->pdfHistory().empty() || review->pdfHistory().at(0).empty());
  const auto written = writeAside(review->capture());
  auto pdf = platform::PdfDocument::fromData(written.bytes);
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->pageCount(), 2);
  auto first = pageOf(*pdf, 0);
  EXPECT_TRUE(near(first->pixel(100, 200 - 44), 245, 245, 235, 12)) << "no old marks on the new page 1";
}

TEST_F(ReviewDocumentTest, ThePdfHasEveryPageInItsOwnBoxWithItsMarks) {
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
  auto second = pageOf(*pdf, 1);
  const double y = 150 - 44;
  EXPECT_TRUE(near(second->pixel(50, static_cast<int>(y)), 255, 0, 0, 40)) << "the mark on page 2";
  EXPECT_TRUE(near(second->pixel(100, static_cast<int>(y)), 245, 245, 235, 12)) << "rubbed out: the page shows";
  EXPECT_TRUE(near(second->pixel(100, 30), 40, 60, 170, 12)) << "the page's own drawing";
  auto first = pageOf(*pdf, 0);
  EXPECT_TRUE(near(first->pixel(50, static_cast<int>(y)), 245, 245, 235, 12)) << "page 1 unmarked";
  EXPECT_EQ(platform::fs::readFile(DYUtility::getFilePath("test.pdf")), written.bytes) << "the last result kept";
}

TEST_F(ReviewDocumentTest, AFileThatCannotBeReadShowsWhyAndWritesNothing) {
  review->loadPDFData("%PDF-1.4 but nothing more");
  EXPECT_EQ(review->reviewType(), 2);
  EXPECT_EQ(review->pdfFrameCount(), 0);
  EXPECT_FALSE(review->pageProblem().empty());
  const auto written = writeAside(review->capture());
  EXPECT_EQ(written.type, Type::Pdf);
  EXPECT_TRUE(written.bytes.empty()) << "no document, no pages";

  // A file is read during the call.
  const std::string path = platform::fs::join(sandboxRoot(), "review-input.pdf");
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, document({Size(200, 200)})));
  review->loadPDF(path);
  ASSERT_TRUE(platform::fs::remove(path));
  EXPECT_EQ(review->pdfFrameCount(), 1);
  EXPECT_TRUE(review->pageProblem().empty());
  review->loadPDF(path);
  EXPECT_FALSE(review->pageProblem().empty()) << "gone: says so";
}

}  // namespace
}  // namespace nimbra::test
