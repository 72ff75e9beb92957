// The flow chart of a long request: 60,000 steps (lanes of 100, one line
// from each step to the next), as the demo server generates it for
// "generated-60000" (a reply of some 7.7 MB, under the 8 MiB a JSON reply may
// be), and 7,500 steps beside it to show how the work grows.
//
//   read       off the main thread: the reply's text parsed and read into
//              the chart's model (shapes, captions, the index), as ChartLoad
//              does on the pool;
//   hand-over  on the main thread: the tab's chart view given the model and
//              its size, at the opening zoom, and the first screen drawn
//              (320 x 500 points);
//   redraw     on the main thread: the screen drawn again after a scroll to
//              the middle of the chart.
//
// Budgets: the hand-over and each redraw within one frame (16 ms) at
// 60,000 steps; the read within 3 s at 60,000 steps, and growing with the
// steps, not their square: at most 12x the time of 7,500 steps (8x is
// linear). Medians of the rounds, with min–max.
//
//   build/bench/flowchart/bench_flowchart [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/ui/Render.h"
#include "server/DemoWorkflowCharts.h"
#include "workflow/chart/FlowChart.h"

namespace {

using namespace nimbra;
using Steady = std::chrono::steady_clock;

double since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

struct Spread {
  double median, min, max;
};
Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

struct Round {
  double read = 0, handOver = 0, redraw = 0;
};

Round round(const std::string& text) {
  Round r;
  auto t = Steady::now();
  auto model = std::make_shared<workflow::ChartModel>(workflow::ChartModel::fromReply(platform::parseJson(text)));
  r.read = since(t);

  t = Steady::now();
  auto chart = std::make_shared<workflow::FlowChart>();
  chart->setFrame(platform::Rect(0, 0, 320, 500));
  chart->setContentSize(model->contentSize());
  chart->setModel(model);
  chart->setZoomScale(workflow::chart::kInitialZoom);
  (void)platform::renderToImage(*chart, 1);
  r.handOver = since(t);

  t = Steady::now();
  chart->setContentOffset(platform::Point(chart->contentSize().width / 2, chart->contentSize().height / 2));
  chart->chart()->setNeedsDisplay();
  (void)platform::renderToImage(*chart, 1);
  r.redraw = since(t);
  return r;
}

void print(const char* what, const Spread& s, double scale, const char* unit) {
  std::printf("  %-10s %8.1f %s (%.1f–%.1f)\n", what, s.median * scale, unit, s.min * scale, s.max * scale);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const size_t sizes[] = {7500, 60000};
  std::vector<Round> measured[2];
  std::string texts[2];
  for (int k = 0; k < 2; ++k) texts[k] = server::generatedChart(sizes[k]).dump();
  (void)round(texts[0]);  // fonts opened
  for (int i = 0; i < rounds; ++i)
    for (int k = 0; k < 2; ++k) measured[k].push_back(round(texts[k]));

  Spread read[2], handOver[2], redraw[2];
  for (int k = 0; k < 2; ++k) {
    std::vector<double> a, b, c;
    for (const Round& r : measured[k]) a.push_back(r.read), b.push_back(r.handOver), c.push_back(r.redraw);
    read[k] = spread(a), handOver[k] = spread(b), redraw[k] = spread(c);
    std::printf("%zu steps (%.2f MB reply):\n", sizes[k], static_cast<double>(texts[k].size()) / 1e6);
    print("read", read[k], 1e3, "ms");
    print("hand-over", handOver[k], 1e3, "ms");
    print("redraw", redraw[k], 1e3, "ms");
  }
  const double growth = read[1].median / read[0].median;
  const bool readOk = read[1].median <= 3.0, growthOk = growth <= 12, handOk = handOver[1].median <= 0.016,
             redrawOk = redraw[1].median <= 0.016;
  std::printf("read at 60,000 steps: %.2f s, %s the budget of 3 s (off the main thread)\n", read[1].median,
              readOk ? "meets" : "misses");
  std::printf("growth 7,500 -> 60,000 steps: %.1fx, %s the aim of at most 12x (8x is linear)\n", growth,
              growthOk ? "meets" : "misses");
  std::printf("hand-over at 60,000 steps: %.1f ms, %s the budget of 16 ms (main thread)\n", handOver[1].median * 1e3,
              handOk ? "meets" : "misses");
  std::printf("redraw at 60,000 steps: %.1f ms, %s the budget of 16 ms (main thread)\n", redraw[1].median * 1e3,
              redrawOk ? "meets" : "misses");
  return readOk && growthOk && handOk && redrawOk ? 0 : 1;
}
