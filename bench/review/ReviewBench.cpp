// The review of a document as a person meets it, against pdftoppm (poppler's
// own program) drawing the same page at the same size in pixels:
//
//   first page shown  the document's bytes handed to the review until its
//                     first page's picture is on the screen (read, every
//                     page's size taken, the page drawn on its queue);
//   a page turn       the next page asked for until its picture is shown;
//
// for a page of 14,400 points a side and one whose box says 20,000 (files
// of a few hundred bytes, drawn smaller: 4,096 pixels a side and 4 M pixels
// at most) and a 30-page report of A4 pages with text. pdftoppm runs as its
// own process (its start is part of its time) and writes a raw picture
// (PPM), as the review keeps a picture uncompressed; its start alone (a one-point page drawn at one
// pixel) is measured too, and the ratio is given against pdftoppm whole
// and against its time less its start (its drawing). Rounds interleave
// the two; each line prints the median and min-max of both and the ratios
// of the medians.
//
//   build/bench/review/bench_review [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "handwriting/ReviewView.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Window.h"
#include "tests/support/ReportPdf.h"

namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Stats {
  double median, min, max;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// pdftoppm drawing page `page` of `file` at `pixels`, to a raw picture
// (PPM: no compression, as the review keeps its picture).
double pdftoppm(const std::string& file, int page, Size pixels, const std::string& out) {
  const std::string command = "pdftoppm -q -cropbox -f " + std::to_string(page) + " -l " + std::to_string(page) +
                              " -scale-to-x " + std::to_string(static_cast<int>(pixels.width)) + " -scale-to-y " +
                              std::to_string(static_cast<int>(pixels.height)) + " '" + file + "' '" + out + "'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double ms = msSince(start);
  if (status != 0) {
    std::fprintf(stderr, "pdftoppm failed (%d): is poppler-utils installed?\n", status);
    std::exit(2);
  }
  return ms;
}

struct Document {
  const char* what;
  std::string bytes;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
  const std::string dir = platform::fs::join(platform::fs::tmpDir(), "bench-review-" + std::to_string(getpid()));
  (void)platform::fs::makeDir(dir);
  auto corpus = [](const char* name) {
    return platform::fs::readFile(std::string(NIMBRA_FUZZ_CORPUS) + "/pdf/" + name).value_or("");
  };
  const Document documents[] = {
      {"a page of 14,400 points", corpus("pdf-page-14400-points.pdf")},
      {"a page whose box says 20,000 points", corpus("pdf-page-20000-points.pdf")},
      {"a 30-page report (A4, text)", nimbra::test::reportPdf(30)},
  };
  // pdftoppm's start: a page of one point drawn at one pixel.
  const std::string tiny = platform::fs::join(dir, "tiny.pdf");
  {
    auto pdf = platform::Context::pdfInMemory(Size(1, 1));
    pdf->beginPage(Size(1, 1));
    pdf->endPage();
    pdf->close();
    (void)platform::fs::writeFileAtomic(tiny, pdf->pdfData());
  }
  std::vector<double> starts;
  for (int i = 0; i < rounds; ++i) starts.push_back(pdftoppm(tiny, 1, Size(1, 1), platform::fs::join(dir, "tiny")));
  const Stats start = stats(starts);
  std::printf("pdftoppm's start (a one-point page at one pixel): %.1f ms (%.1f - %.1f)\n", start.median, start.min,
              start.max);
  auto window = platform::Window::make(Rect(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto& loop = platform::MainLoop::shared();
  std::printf("%d rounds; the review's page against pdftoppm of the same page at the same size\n", rounds);
  for (const Document& d : documents) {
    if (d.bytes.empty()) {
      std::fprintf(stderr, "missing: %s\n", d.what);
      return 2;
    }
    const std::string file = platform::fs::join(dir, "document.pdf");
    (void)platform::fs::writeFileAtomic(file, d.bytes);
    std::vector<double> first, firstFloor, turn, turnFloor;
    Size pixels, turnPixels;
    int pages = 0;
    for (int round = 0; round < rounds; ++round) {
      double tFirst = 0, tTurn = 0;
      auto review = nimbra::handwriting::ReviewView::initWithFrame(Rect(0, 0, 320, 568));
      window->addSubview(review);
      review->showView();
      auto shown = [&](int page) {
        return loop.runUntil(
            [&] {
              return !review->documentOpening() && review->pager().pdfCurrentFrame() == page && review->originalImage();
            },
            60);
      };
      auto start = Clock::now();
      review->loadPDFData(d.bytes);
      if (!shown(1)) return 3;
      tFirst = msSince(start);
      pixels = Size(review->originalImage()->pixelWidth(), review->originalImage()->pixelHeight());
      pages = review->pager().pdfFrameCount();
      const int next = std::min(2, pages);
      start = Clock::now();
      review->loadPDFPage(next);
      if (!shown(next)) return 3;
      tTurn = msSince(start);
      turnPixels = Size(review->originalImage()->pixelWidth(), review->originalImage()->pixelHeight());
      review->removeFromSuperview();
      const double fFirst = pdftoppm(file, 1, pixels, platform::fs::join(dir, "first"));
      const double fTurn = pdftoppm(file, next, turnPixels, platform::fs::join(dir, "turn"));
      first.push_back(tFirst);
      firstFloor.push_back(fFirst);
      turn.push_back(tTurn);
      turnFloor.push_back(fTurn);
    }
    const Stats a = stats(first), b = stats(firstFloor), c = stats(turn), e = stats(turnFloor);
    std::printf("%s (%d page%s, drawn at %gx%g pixels)\n", d.what, pages, pages == 1 ? "" : "s", pixels.width,
                pixels.height);
    auto line = [&start](const char* what, const Stats& ours, const Stats& theirs) {
      const double drawing = std::max(0.1, theirs.median - start.median);
      std::printf("  %-16s %8.1f ms (%.1f - %.1f)   pdftoppm %7.1f ms (%.1f - %.1f)   ratio %.3fx, "
                  "%.2fx of its drawing (%.1f ms)\n",
                  what, ours.median, ours.min, ours.max, theirs.median, theirs.min, theirs.max,
                  ours.median / theirs.median, ours.median / drawing, drawing);
    };
    line("first page shown", a, b);
    line("a page turn", c, e);
  }
  (void)platform::fs::remove(dir);
  return 0;
}
