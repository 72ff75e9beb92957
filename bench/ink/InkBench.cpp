// The handwriting layer (a whiteboard of 320 × 450 points drawn at two
// pixels a point, as on a phone) holding 5,000 strokes of 24 points each
// (a finger sampled every few points, pens of 3 to 9 points):
//
//   a finger move   the layer told of one more point of the stroke under
//                   the finger, then drawn as the window draws it, against
//                   the least that move needs: one segment stroked onto a
//                   kept bitmap of the same size; aim: within a frame
//                   (16 ms);
//   a full redraw   the layer drawn with nothing kept (after an undo),
//                   against cairo stroking the same 5,000 paths into a
//                   bitmap of the same size; aim: at most 1.2x.
//
// Both pairs run in the same process in interleaved rounds (the order
// swapped every round); each is printed as median and min-max with the
// ratio of the medians and the verdict. The figures are the main thread's
// CPU time (what a busy machine takes from it is not the layer's); the
// wall times and the load average are printed beside.
//
//   build/bench/ink/bench_ink [rounds]
#include <cairo.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "handwriting/DYLiteView.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

namespace {

using nimbra::handwriting::DYLiteView;
using nimbra::handwriting::PointList;
using nimbra::handwriting::StrokeData;
using nimbra::handwriting::StrokeEntry;
using platform::Point;
using platform::Rect;
using platform::Size;

constexpr double kScale = 2;
constexpr int kStrokes = 5000;
constexpr int kPointsPerStroke = 24;
constexpr double kFrameMs = 16;
constexpr double kRedrawAim = 1.2;
const Size kBoard(320, 450);

// The main thread's CPU time and the wall time, read together.
struct Clock {
  struct time_point {
    double cpuMs, wallMs;
  };
  static time_point now() {
    timespec cpu{}, wall{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    clock_gettime(CLOCK_MONOTONIC, &wall);
    return {double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, double(wall.tv_sec) * 1e3 + double(wall.tv_nsec) / 1e6};
  }
};
// The CPU milliseconds since `start`; the wall milliseconds go to `wall`.
double msSince(Clock::time_point start, double* wall = nullptr) {
  const Clock::time_point end = Clock::now();
  if (wall) *wall = end.wallMs - start.wallMs;
  return end.cpuMs - start.cpuMs;
}

double loadAverage() {
  double load[1] = {};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

StrokeData strokes(int count) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(10, kBoard.width - 10), y(10, kBoard.height - 10), step(-5, 5);
  StrokeData data;
  for (int i = 0; i < count; ++i) {
    PointList list;
    Point at(x(random), y(random));
    for (int p = 0; p < kPointsPerStroke; ++p) {
      list.points.push_back(at);
      at = Point(std::clamp(at.x + step(random), 0.0, kBoard.width), std::clamp(at.y + step(random), 0.0, kBoard.height));
    }
    data.entries.push_back(StrokeEntry{list, 1 + i % 6, 1 + i % 3});
  }
  return data;
}

struct Stats {
  double median, min, max;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

platform::Touch touch(const std::shared_ptr<DYLiteView>& layer, Point at, platform::Touch::Phase phase) {
  platform::Touch t;
  t.view = layer;
  t.windowLocation = at;
  t.previousWindowLocation = at;
  t.phase = phase;
  return t;
}

// cairo stroking `data`'s paths as the layer draws them: round caps and
// joins, each its colour and width.
void strokeWithCairo(cairo_t* cr, const StrokeData& data) {
  static const double colours[7][3] = {{1, 0, 0}, {1, 0.76, 0}, {1, 1, 0}, {0, 0.66, 0.24}, {0, 0.38, 0.66}, {0, 0, 0}, {0, 0, 0}};
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const StrokeEntry& e : data.entries) {
    const auto& points = std::get<PointList>(e.item).points;
    const double* c = colours[e.color - 1];
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
    cairo_set_line_width(cr, 3.0 * e.size);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_stroke(cr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
  auto window = platform::Window::make(Rect(Point(), kBoard));
  auto layer = DYLiteView::initWithFrame(Rect(Point(), kBoard));
  layer->LState = DYLiteView::kWhiteboard;
  window->addSubview(layer);
  window->makeKeyAndVisible();
  const StrokeData data = strokes(kStrokes);
  layer->loadData(data);
  // The window's picture of the layer, drawn into as the host draws a
  // changed view.
  auto screen = platform::Context::bitmap(kBoard, kScale);
  auto draw = [&] { platform::renderInContext(*layer, *screen); };
  draw();

  // The floors' surfaces.
  cairo_surface_t* kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBoard.width * kScale, kBoard.height * kScale);
  cairo_surface_set_device_scale(kept, kScale, kScale);
  {
    cairo_t* cr = cairo_create(kept);
    strokeWithCairo(cr, data);
    cairo_destroy(cr);
  }

  const double loadBefore = loadAverage();
  std::vector<double> move, segment, redraw, cairoRedraw;
  std::vector<double> moveWall, segmentWall, redrawWall, cairoWall;
  Point finger(40, 40);
  for (int round = 0; round < rounds; ++round) {
    double tMove = 0, tSegment = 0, tRedraw = 0, tCairo = 0;
    double wMove = 0, wSegment = 0, wRedraw = 0, wCairo = 0;
    auto measureMove = [&] {
      // A stroke begun; the measured move is its fifth point.
      layer->touchesBegan({touch(layer, finger, platform::Touch::Phase::Began)});
      for (int i = 1; i < 5; ++i)
        layer->touchesMoved({touch(layer, Point(finger.x + i * 3, finger.y + i * 2), platform::Touch::Phase::Moved)});
      draw();
      const auto start = Clock::now();
      layer->touchesMoved({touch(layer, Point(finger.x + 15, finger.y + 10), platform::Touch::Phase::Moved)});
      draw();
      tMove = msSince(start, &wMove);
      layer->touchesCancelled({});
    };
    auto measureSegment = [&] {
      const auto start = Clock::now();
      cairo_t* cr = cairo_create(kept);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_source_rgb(cr, 1, 0, 0);
      cairo_set_line_width(cr, 9);
      cairo_move_to(cr, finger.x + 12, finger.y + 8);
      cairo_line_to(cr, finger.x + 15, finger.y + 10);
      cairo_stroke(cr);
      cairo_destroy(cr);
      cairo_surface_flush(kept);
      tSegment = msSince(start, &wSegment);
    };
    auto measureRedraw = [&] {
      // An undo and the stroke back: the layer has nothing kept.
      const StrokeEntry last = layer->getData().entries.back();
      layer->removeLastPath();
      layer->loadData(StrokeData{{last}});
      const auto start = Clock::now();
      draw();
      tRedraw = msSince(start, &wRedraw);
    };
    auto measureCairo = [&] {
      const auto start = Clock::now();
      cairo_surface_t* fresh =
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBoard.width * kScale, kBoard.height * kScale);
      cairo_surface_set_device_scale(fresh, kScale, kScale);
      cairo_t* cr = cairo_create(fresh);
      strokeWithCairo(cr, data);
      cairo_destroy(cr);
      cairo_surface_flush(fresh);
      tCairo = msSince(start, &wCairo);
      cairo_surface_destroy(fresh);
    };
    if (round % 2) {
      measureMove();
      measureSegment();
      measureRedraw();
      measureCairo();
    } else {
      measureSegment();
      measureMove();
      measureCairo();
      measureRedraw();
    }
    move.push_back(tMove);
    segment.push_back(tSegment);
    redraw.push_back(tRedraw);
    cairoRedraw.push_back(tCairo);
    moveWall.push_back(wMove);
    segmentWall.push_back(wSegment);
    redrawWall.push_back(wRedraw);
    cairoWall.push_back(wCairo);
    finger = Point(40 + (round * 37) % 240, 40 + (round * 53) % 370);
  }
  cairo_surface_destroy(kept);
  const Stats m = stats(move), s = stats(segment), r = stats(redraw), c = stats(cairoRedraw);
  const double mw = stats(moveWall).median, sw = stats(segmentWall).median, rw = stats(redrawWall).median,
               cw = stats(cairoWall).median;
  std::printf("handwriting layer %gx%g points at scale %g, %d strokes of %d points, %d rounds; load %.1f before, %.1f after\n",
              kBoard.width, kBoard.height, kScale, kStrokes, kPointsPerStroke, rounds, loadBefore, loadAverage());
  std::printf("main-thread CPU, median (min - max) [wall median]\n");
  std::printf("finger move (layer told, then drawn)   %9.3f ms  (%.3f - %.3f)  [%.3f]\n", m.median, m.min, m.max, mw);
  std::printf("  floor: one segment on a kept bitmap   %9.3f ms  (%.3f - %.3f)  [%.3f]\n", s.median, s.min, s.max, sw);
  std::printf("  ratio %.1fx; budget: a frame (%.0f ms): %s\n", m.median / s.median, kFrameMs,
              m.median <= kFrameMs ? "met" : "missed");
  std::printf("full redraw (nothing kept)             %9.3f ms  (%.3f - %.3f)  [%.3f]\n", r.median, r.min, r.max, rw);
  std::printf("  floor: cairo stroking the same paths  %9.3f ms  (%.3f - %.3f)  [%.3f]\n", c.median, c.min, c.max, cw);
  std::printf("  ratio %.2fx (wall %.2fx); budget: at most %.1fx: %s\n", r.median / c.median, rw / cw, kRedrawAim,
              r.median / c.median <= kRedrawAim ? "met" : "missed");
  return 0;
}
