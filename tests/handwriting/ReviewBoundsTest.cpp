// Documents that once froze the review: one page of 14,400 points a side
// (the largest a PDF allows) and one whose media box says 20,000, each a
// file of a few hundred bytes, and a document of 200 ordinary pages. The
// review opens each, turns its pages and fills its thumbnails within the
// bounds every reader of outside files keeps (2 s, 256 MB of added peak
// memory; the main thread never held for long): a page is drawn off the
// main thread, at most 4,096 pixels a side and about four million in all,
// and a thumbnail at its own size. Ink drawn on a page that was drawn smaller lands in the written
// document where the finger drew it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "handwriting/PdfPages.h"
#include "platform/base/Files.h"
#include "platform/base/StallProbe.h"
#include "platform/graphics/Pdf.h"
#include "tests/handwriting/InkPdf.h"
#include "tests/handwriting/ReviewFixture.h"
#include "tests/support/ReportPdf.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

// The bounds of the hostile inputs' README, and the main thread's.
constexpr double kSecondsPerDocument = 2.0;
constexpr double kAddedPeakMb = 256;
constexpr double kLongestMainItemMs = 50;
constexpr int kMaxPictureSide = 4096;
// 16 MB of picture at four bytes a pixel, about 2,048 pixels a side.
constexpr long long kMaxPagePixels = 4LL * 1024 * 1024;

std::string corpusFile(const std::string& name) {
  return platform::fs::readFile(platform::fs::join(NIMBRA_FUZZ_CORPUS, "pdf/" + name)).value_or("");
}

// The process's resident memory, and its peak since the last reset (the
// kernel's high-water mark, reset through clear_refs).
double statusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
  return -1;
}
bool resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// How long a page's or the thumbnails' drawing may take before the wait
// calls it lost: a guard against a hang, generous since a busy machine
// stretches seconds of drawing many times (the bounds above measure speed).
constexpr double kDrawingGuard = 120;

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class ReviewBoundsTest : public ReviewFixture {
 protected:
  void SetUp() override {
    ReviewFixture::SetUp();
    platform::stallprobe::setSink([this](const platform::stallprobe::Stall& stall) {
      if (stall.ms > longestItem.ms) longestItem = stall;
    });
    platform::stallprobe::setBoundMs(1);
  }
  void TearDown() override {
    platform::stallprobe::setBoundMs(0);
    platform::stallprobe::setSink(nullptr);
    ReviewFixture::TearDown();
  }

  // Runs `step` on the main thread as a touch would, timed like a
  // main-loop item.
  void onMain(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    const double ms = msSince(start);
    if (ms > longestItem.ms) longestItem = {"step", "a call of the test", ms};
  }
  // Until page `n`'s picture is shown (the main loop turning meanwhile).
  bool pageShown(int n) {
    return platform::MainLoop::shared().runUntil(
        [&] { return !review->documentOpening() && review->pager().pdfCurrentFrame() == n && review->originalImage(); },
        scaledWait(kDrawingGuard));
  }
  bool thumbnailsFilled() {
    return platform::MainLoop::shared().runUntil(
        [&] {
          if (review->catalogue()->thumbnailsDrawing() != 0) return false;
          for (int page : review->pager().groupPages()) {
            auto tile = review->catalogue()->tileOf(page);
            if (!tile || !tile->image()) return false;
          }
          return true;
        },
        scaledWait(kDrawingGuard));
  }
  void expectPictureBounded() {
    auto picture = review->originalImage();
    ASSERT_TRUE(picture);
    EXPECT_LE(picture->pixelWidth(), kMaxPictureSide);
    EXPECT_LE(picture->pixelHeight(), kMaxPictureSide);
    EXPECT_LE(static_cast<long long>(picture->pixelWidth()) * picture->pixelHeight(), kMaxPagePixels)
        << picture->pixelWidth() << " x " << picture->pixelHeight() << " pixels";
    for (int page : review->pager().groupPages()) {
      auto tile = review->catalogue()->tileOf(page);
      ASSERT_TRUE(tile && tile->image()) << page;
      EXPECT_LE(tile->image()->pixelWidth(), 80) << "a thumbnail at its size, page " << page;
      EXPECT_LE(tile->image()->pixelHeight(), 100) << "page " << page;
    }
  }

  platform::stallprobe::Stall longestItem;
};

TEST_F(ReviewBoundsTest, HugePagesAndLongDocumentsOpenTurnAndFillWithinBounds) {
  struct Case {
    const char* what;
    std::string bytes;
    int pages;
  };
  const Case cases[] = {
      {"one page of 14,400 points a side", corpusFile("pdf-page-14400-points.pdf"), 1},
      {"one page whose box says 20,000 points", corpusFile("pdf-page-20000-points.pdf"), 1},
      {"200 ordinary pages", reportPdf(200), 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    open(formPicture());
    driver.wait(0.3);
    platform::MainLoop::shared().drainMain();
    ASSERT_TRUE(resetPeak()) << "the peak memory can be measured";
    const double before = statusMb("VmRSS:");
    longestItem = {};

    const auto start = std::chrono::steady_clock::now();
    onMain([&] {
      review->loadPDFData(c.bytes);
      review->setCatagorShow(true);
    });
    ASSERT_TRUE(pageShown(1)) << "the first page comes";
    ASSERT_TRUE(thumbnailsFilled()) << "the thumbnails fill";
    const double opened = msSince(start);
    EXPECT_EQ(review->pager().pdfFrameCount(), c.pages);
    expectPictureBounded();
    EXPECT_LT(opened, scaledWait(kSecondsPerDocument) * 1000) << "first page and thumbnails, ms";

    // Pages turn: reading past the bottom, a tile, the next group.
    if (c.pages > 1) {
      driver.wait(0.4);  // the strip slides in
      review->setRPState(1);
      onMain([&] { driver.tap(review->catalogue()->previewView()->viewWithTag(1002)); });
      ASSERT_TRUE(pageShown(2));
      auto strip = review->catalogue()->previewView();
      strip->scrollRectToVisible(strip->viewWithTag(-4)->frame(), false);  // as a swipe brings it in
      onMain([&] { driver.tap(strip->viewWithTag(-4)); });
      ASSERT_TRUE(pageShown(11));
      ASSERT_TRUE(thumbnailsFilled());
      expectPictureBounded();
      onMain([&] { review->loadPDFPage(200); });
      ASSERT_TRUE(pageShown(200));
      ASSERT_TRUE(thumbnailsFilled());
    } else {
      // The only page again, as a drag past its bottom shows it.
      onMain([&] { review->loadPDFPage(1); });
      ASSERT_TRUE(pageShown(1));
    }
    const double peak = statusMb("VmHWM:") - before;
    std::printf("[ bounds   ] %s: first page and thumbnails %.0f ms, longest main-thread item %.1f ms (%s %s), "
                "peak memory added %.0f MB\n",
                c.what, opened, longestItem.ms, longestItem.kind.c_str(), longestItem.label.c_str(), peak);
    EXPECT_LT(peak, kAddedPeakMb) << "MB of peak memory added";
    EXPECT_LT(longestItem.ms, scaledWait(kLongestMainItemMs))
        << "the main thread held by " << longestItem.kind << " " << longestItem.label;
  }
}

// While a page is drawn its area shows a spinner over a blank page of the
// page's shape; the marks the page keeps are there at once.
TEST_F(ReviewBoundsTest, APageBeingDrawnShowsItsSpinner) {
  review->loadPDFData(corpusFile("pdf-page-14400-points.pdf"));
  ASSERT_TRUE(
      platform::MainLoop::shared().runUntil([&] { return !review->documentOpening(); }, scaledWait(kDrawingGuard)));
  if (!review->originalImage()) {
    EXPECT_TRUE(review->pageDrawing());
    EXPECT_TRUE(review->pageSpinner() && !review->pageSpinner()->isHidden()) << "a spinner until the picture comes";
    (void)platform::render(*window, renderPath("review-page-drawing"), 2);
  }
  ASSERT_TRUE(pageShown(1));
  EXPECT_FALSE(review->pageDrawing());
  EXPECT_FALSE(review->pageSpinner() && review->pageSpinner()->superview()) << "gone with the picture";
  (void)platform::render(*window, renderPath("review-huge-page"), 2);
}

// A pen line drawn over a page the review drew at a fifth of its size:
// the written document carries it where it was drawn on the page.
TEST_F(ReviewBoundsTest, InkOnAPageDrawnSmallerLandsWhereItWasDrawn) {
  review->loadPDFData(corpusFile("pdf-page-20000-points.pdf"));
  ASSERT_TRUE(pageShown(1));
  const double scale = handwriting::pictureScale(Size(20000, 20000));
  ASSERT_LT(scale, 0.25);
  EXPECT_NEAR(review->originalImage()->size().width, 20000 * scale, 1);

  pressMode();
  press(DYPaletteToolView::kPenTag);
  settle();
  driver.tap(review->widthView()->viewWithTag(DYPaletteToolView::kWidthTagBase + 6));
  settle();
  stroke(Point(20, 200), Point(300, 200));  // window points; the page area starts at y 44
  ASSERT_EQ(review->page()->getData().size(), 1u);

  services::ReviewView::Result result;
  auto capture = review->capture();
  std::thread worker([&] { result = capture->write(); });
  worker.join();
  auto pdf = platform::PdfDocument::fromData(result.bytes);
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->pageSize(0), Size(20000, 20000));
  // The written page read back at a twentieth: the line from x 20 / s to
  // 300 / s at y (200 − 44) / s of the page's own points.
  const double look = 0.05;
  auto c = platform::Context::bitmap(Size(1000, 1000), 1.0, true);
  c->setFillColor(Color::white());
  c->fillRect(Rect(0, 0, 1000, 1000));
  c->scaleBy(look, look);
  ASSERT_TRUE(pdf->renderPage(0, *c, true));
  auto read = c->makeImage();
  const double y = (200 - 44) / scale * look;
  for (double x : {40.0, 160.0, 280.0}) {
    const auto p = read->pixel(static_cast<int>(x / scale * look), static_cast<int>(y));
    EXPECT_TRUE(near(p, 255, 0, 0, 60)) << "red at x " << x << ": " << int(p.r) << "," << int(p.g) << "," << int(p.b);
  }
  const auto off = read->pixel(static_cast<int>(160 / scale * look), static_cast<int>(y + 40));
  EXPECT_TRUE(near(off, 255, 255, 255, 10)) << "nothing below the line";
}

// A one-page document whose page is `size` points.
std::string onePage(Size size) {
  char box[64];
  std::snprintf(box, sizeof box, "[0 0 %.0f %.0f]", size.width, size.height);
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box + " >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::string table = "xref\n0 4\n0000000000 65535 f \n";
  for (size_t i = 0; i < objects.size(); ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    table += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t at = pdf.size();
  return pdf + table + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

// A page's picture is bounded in pixels as well as by side: a square page
// of the largest size a file may give is drawn at about 2,048 pixels a side
// (16 MB), not at the 4,096 its side alone would allow (64 MB); a long
// strip keeps its side bound; a page within both is drawn at a pixel a
// point.
TEST(PagePicture, APagePastTheBoundsIsDrawnSmallerBySideAndByPixels) {
  const struct {
    const char* what;
    Size page;
    Size pixels;
  } cases[] = {
      {"an A4 page", {595, 842}, {595, 842}},
      {"a page of three million pixels", {3000, 1000}, {3000, 1000}},
      {"the largest square page", {14400, 14400}, {2048, 2048}},
      {"a long strip", {14400, 200}, {4096, 57}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto document = platform::PdfDocument::read(onePage(c.page));
    ASSERT_TRUE(document.ok()) << document.error().describe();
    ASSERT_EQ((*document)->pageSize(0), c.page);
    auto picture = handwriting::pagePicture(**document, 0);
    ASSERT_TRUE(picture);
    EXPECT_NEAR(picture->pixelWidth(), c.pixels.width, 1);
    EXPECT_NEAR(picture->pixelHeight(), c.pixels.height, 1);
    EXPECT_LE(picture->pixelWidth(), kMaxPictureSide);
    EXPECT_LE(picture->pixelHeight(), kMaxPictureSide);
    EXPECT_LE(static_cast<long long>(picture->pixelWidth()) * picture->pixelHeight(), kMaxPagePixels);
  }
}

}  // namespace
}  // namespace nimbra::test
