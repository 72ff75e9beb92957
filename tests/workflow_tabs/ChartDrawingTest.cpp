// What the chart draws, read from a recording context: the lanes' dashed
// outlines, the four step shapes in their state's colour, the captions and
// hit rectangles, the lines with their rounded corners and barbs; and the
// demo chart drawn to a bitmap, checked at a few pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "server/DemoWorkflowCharts.h"
#include "tests/workflow_tabs/ChartFixture.h"
#include "workflow/chart/FlowChart.h"

namespace charttest {
namespace {

using nimbra::workflow::Chart;
using platform::Color;
using platform::PaintedMark;
using platform::Path;
using platform::PathElement;
using platform::Point;
using platform::Rect;
using platform::Value;
namespace chart = nimbra::workflow::chart;

// Everything drawn: the chart paints only what lies in the clip, so the
// recording reaches well to the left of and above the origin.
std::vector<PaintedMark> drawn(Chart& c) {
  auto context = platform::Context::recording(platform::Size(1600, 1200));
  context->translateBy(400, 300);
  c.draw(*context, Rect(-400, -300, 1600, 1200));
  return context->marks();
}

std::shared_ptr<Chart> chartOf(const Value& groups, const Value& nodes, const Value& lines) {
  auto c = std::make_shared<Chart>();
  c->setFrame(Rect(0, 0, 800, 600));
  c->setNodes(nodes);
  c->setGroups(groups);
  c->setLines(lines);
  return c;
}

bool same(Point a, Point b) { return std::abs(a.x - b.x) < 0.01 && std::abs(a.y - b.y) < 0.01; }
bool sameColor(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) < 1e-6 && std::abs(a.g - b.g) < 1e-6 && std::abs(a.b - b.b) < 1e-6 && a.a == b.a;
}

// The path reaches every one of `points`, in this order (end points of its
// elements).
::testing::AssertionResult passesThrough(const Path& path, const std::vector<Point>& points) {
  size_t next = 0;
  for (const PathElement& e : path.elements()) {
    if (next < points.size() && e.type != PathElement::Type::Close && same(e.endPoint(), points[next])) ++next;
  }
  if (next == points.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "misses (" << points[next].x << ", " << points[next].y << ")";
}

size_t countOf(const Path& path, PathElement::Type type) {
  size_t n = 0;
  for (const auto& e : path.elements()) n += e.type == type;
  return n;
}

Value lane(int direction, double x, double y, double w, double h, const char* text = "lane") {
  return Value{{"text", text}, {"direction", direction}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

TEST(ChartDrawingTest, ABoxLaneIsARoundedDashedRectangleWithItsCaptionOnTop) {
  auto c = chartOf(Value::array({lane(0, 10, 20, 200, 100, "归档")}), Value::array(), Value::array());
  const auto marks = drawn(*c);
  ASSERT_EQ(marks.size(), 1u);
  const PaintedMark& box = marks[0];
  EXPECT_EQ(box.kind, PaintedMark::Kind::Stroke);
  EXPECT_TRUE(sameColor(box.color, Color::rgb255(153, 153, 153)));
  EXPECT_DOUBLE_EQ(box.lineWidth, 1);
  EXPECT_EQ(box.dash, (std::vector<double>{2, 3, 5, 3}));
  // Start on the right edge 12 above the bottom, then each corner on a
  // quarter circle of radius 6, closed.
  EXPECT_TRUE(same(box.path.elements().front().endPoint(), Point(210, 108)));
  EXPECT_TRUE(passesThrough(box.path, {Point(210, 114), Point(204, 120), Point(16, 120), Point(10, 114), Point(10, 26),
                                       Point(16, 20), Point(204, 20), Point(210, 26)}));
  EXPECT_EQ(countOf(box.path, PathElement::Type::Close), 1u);
  EXPECT_GE(countOf(box.path, PathElement::Type::CurveTo), 4u);
  const auto& caption = c->model().lanes().at(0);
  EXPECT_EQ(caption.captionFrame, Rect(10, 20, 200, 35));
  EXPECT_EQ(caption.text, "归档");
  EXPECT_FALSE(caption.captionWraps);
}

TEST(ChartDrawingTest, BandedLanesDrawTheirEdgesOnlyAwayFromTheOrigin) {
  struct Case {
    Value group;
    size_t segments;  // the band line plus the edges drawn
    Rect caption;
    int lines;
  };
  const Case cases[] = {
      {lane(2, 0, 0, 250, 500), 2, Rect(0, 7, 250, 20), 1},       // no left edge at x 0
      {lane(2, 250, 0, 250, 500), 3, Rect(250, 7, 250, 20), 1},   // both edges
      {lane(2, -300, 0, 250, 500), 1, Rect(-300, 7, 250, 20), 1}, // both edges left of the origin
      {lane(1, 500, 0, 250, 240), 2, Rect(507, 0, 20, 240), 0},   // no top edge at y 0
      {lane(1, 0, 240, 250, 240), 3, Rect(7, 240, 20, 240), 0},
      {lane(1, 0, -300, 250, 240), 1, Rect(7, -300, 20, 240), 0},
  };
  for (const Case& k : cases) {
    auto c = chartOf(Value::array({k.group}), Value::array(), Value::array());
    const auto marks = drawn(*c);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].dash, (std::vector<double>{3, 2}));
    EXPECT_DOUBLE_EQ(marks[0].lineWidth, 1);
    EXPECT_EQ(countOf(marks[0].path, PathElement::Type::MoveTo), k.segments) << k.group;
    const Rect r = Rect(chart::number(k.group, "x"), chart::number(k.group, "y"), 250,
                        chart::number(k.group, "height"));
    const Point band = chart::integer(k.group, "direction") == 2 ? Point(r.minX(), r.minY() + 35)
                                                                 : Point(r.minX() + 35, r.minY());
    EXPECT_TRUE(same(marks[0].path.elements().front().endPoint(), band)) << "the band line first";
    const auto& caption = c->model().lanes().at(0);
    EXPECT_EQ(caption.captionFrame, k.caption);
    EXPECT_EQ(caption.captionWraps, k.lines == 0) << "a left band's caption runs down in lines";
  }
}

Value step(int type, Value state, double x, double y, double w, double h, const char* id = "s") {
  return Value{{"id", id},   {"nodeName", "审批"}, {"nodeType", type}, {"operatortType", state},
               {"x", x},     {"y", y},             {"width", w},       {"height", h}};
}

TEST(ChartDrawingTest, StepShapesInTheColourOfTheirState) {
  const Color blue = Color::rgb255(43, 180, 234), orange = Color::rgb255(238, 168, 8), green = Color::rgb255(82, 153, 59);
  struct Case {
    int type;
    Value state;
    Color color;
    size_t strokes;
    size_t fills;
  };
  const Case cases[] = {
      {0, 0, blue, 2, 1}, {1, 1, orange, 1, 0}, {2, 2, green, 1, 0}, {3, "7", green, 2, 1}, {0, "1", orange, 2, 1},
  };
  for (const Case& k : cases) {
    auto c = chartOf(Value::array(), Value::array({step(k.type, k.state, 100, 100, 80, 60)}), Value::array());
    const auto marks = drawn(*c);
    size_t strokes = 0, fills = 0;
    for (const auto& m : marks) {
      EXPECT_TRUE(sameColor(m.color, k.color)) << "type " << k.type << " state " << k.state;
      if (m.kind == PaintedMark::Kind::Stroke) {
        ++strokes;
        EXPECT_DOUBLE_EQ(m.lineWidth, 2);
        EXPECT_TRUE(m.dash.empty()) << "solid";
      } else {
        ++fills;
      }
    }
    EXPECT_EQ(strokes, k.strokes) << "type " << k.type;
    EXPECT_EQ(fills, k.fills) << "type " << k.type;
    switch (k.type) {
      case 0:
      case 3: {
        // An ellipse in the rectangle, a bar 20 above the bottom, and the
        // filled symbol under it (cx = 140).
        const Rect ellipse = marks[0].path.pathBoundingBox();
        EXPECT_NEAR(ellipse.minX(), 100, 0.01);
        EXPECT_NEAR(ellipse.minY(), 100, 0.01);
        EXPECT_NEAR(ellipse.maxX(), 180, 0.01);
        EXPECT_NEAR(ellipse.maxY(), 160, 0.01);
        EXPECT_TRUE(passesThrough(marks[1].path, {Point(106, 140), Point(174, 140)}));
        const std::vector<Point> symbol = k.type == 0
                                              ? std::vector<Point>{Point(135, 144), Point(135, 156), Point(147, 150)}
                                              : std::vector<Point>{Point(135, 145), Point(135, 155), Point(145, 155),
                                                                   Point(145, 145)};
        EXPECT_TRUE(passesThrough(marks[2].path, symbol));
        EXPECT_EQ(countOf(marks[2].path, PathElement::Type::LineTo), symbol.size() - 1);
        break;
      }
      case 1:
        EXPECT_TRUE(passesThrough(marks[0].path, {Point(100, 130), Point(140, 100), Point(180, 130), Point(140, 160)}));
        EXPECT_EQ(countOf(marks[0].path, PathElement::Type::Close), 1u);
        break;
      case 2:
        EXPECT_TRUE(passesThrough(marks[0].path, {Point(180, 148), Point(180, 154), Point(174, 160), Point(106, 160),
                                                  Point(100, 154), Point(100, 106), Point(106, 100), Point(174, 100),
                                                  Point(180, 106)}));
        break;
    }
  }
}

TEST(ChartDrawingTest, CaptionsAndHitRectanglesOfSteps) {
  auto c = chartOf(Value::array(),
                   Value::array({step(0, 0, 100, 100, 80, 60, "a"), step(2, 1, 300, 100, 80, 40, "b"),
                                 step(4, 0, 100, 300, 80, 60, "hidden"), step(-1, 0, 300, 300, 80, 60, "gone")}),
                   Value::array());
  const auto& nodes = c->model().nodes();
  ASSERT_EQ(nodes.size(), 2u) << "types 4 and -1 have no shape, caption or tap";
  EXPECT_EQ(nodes[0].captionFrame, Rect(95, 122, 90, 20));
  EXPECT_EQ(nodes[1].captionFrame, Rect(295, 113, 90, 20)) << "a rounded box's caption sits a point lower";
  EXPECT_EQ(nodes[0].name, "审批");
  EXPECT_EQ(nodes[0].hitRect, Rect(95, 95, 90, 90));
  EXPECT_EQ(nodes[1].hitRect, Rect(295, 95, 90, 80));
  EXPECT_EQ(c->model().nodeAt(Point(140, 330)), nullptr) << "nothing to tap on a hidden step";

  // Drawing shows only the two (a's ellipse, bar and triangle; b's box).
  EXPECT_EQ(drawn(*c).size(), 4u);

  // A list given again is the chart's: its shapes and captions, no other.
  c->setNodes(Value::array({step(0, 0, 10, 10, 40, 40, "a")}));
  ASSERT_EQ(c->model().nodes().size(), 1u);
  EXPECT_EQ(c->model().nodes()[0].captionFrame, Rect(5, 22, 50, 20));
  EXPECT_EQ(drawn(*c).size(), 3u);
}

Value lineOf(Value ispass, const char* points, const char* newPoints = nullptr) {
  Value l{{"ispass", ispass}, {"points", points}};
  if (newPoints) l["newPoints"] = newPoints;
  return l;
}

TEST(ChartDrawingTest, LinesTheirColourPointsAndBarbs) {
  const Color red = Color::rgb255(236, 14, 11), grey = Color::rgb255(185, 190, 193);
  struct Case {
    Value line;
    Color color;
    std::vector<Point> points;
    bool barb;
  };
  const Case cases[] = {
      {lineOf(true, "10,10,10,50"), red, {Point(10, 10), Point(10, 50)}, true},
      {lineOf("1", "10,10,10,50"), red, {Point(10, 10), Point(10, 50)}, true},
      {lineOf("true", "10,10,10,50"), red, {Point(10, 10), Point(10, 50)}, true},
      {lineOf(false, "10,10,10,50"), grey, {Point(10, 10), Point(10, 50)}, true},
      {lineOf("0", "10,10,10,50"), grey, {Point(10, 10), Point(10, 50)}, true},
      {Value{{"points", "10,10,10,50"}}, grey, {Point(10, 10), Point(10, 50)}, true},
      // "newPoints" over "points"; an empty one falls back.
      {lineOf(true, "10,10,90,90", "10,10,10,40,10,70"), red, {Point(10, 10), Point(10, 40), Point(10, 70)}, true},
      {lineOf(true, "10,10,10,50", ""), red, {Point(10, 10), Point(10, 50)}, true},
      // An odd last part is ignored; numbers as text with blanks.
      {lineOf(true, "10,10,10,50,99"), red, {Point(10, 10), Point(10, 50)}, true},
      {lineOf(true, " 10, 10 ,10,50"), red, {Point(10, 10), Point(10, 50)}, true},
      // One point: nothing to see and no barb; one part: no line at all.
      {lineOf(true, "10,10"), red, {Point(10, 10)}, false},
      {lineOf(true, "10"), red, {}, false},
      {lineOf(true, ""), red, {}, false},
  };
  for (const Case& k : cases) {
    auto c = chartOf(Value::array(), Value::array(), Value::array({k.line}));
    ASSERT_EQ(c->model().lines().size(), 1u);
    const auto& line = c->model().lines()[0];
    ASSERT_EQ(line.points.size(), k.points.size()) << k.line;
    for (size_t i = 0; i < k.points.size(); ++i) EXPECT_TRUE(same(line.points[i], k.points[i])) << k.line;
    const auto marks = drawn(*c);
    const size_t expected = k.points.empty() ? 0 : (k.barb ? 2 : 1);
    ASSERT_EQ(marks.size(), expected) << k.line;
    for (const auto& m : marks) {
      EXPECT_TRUE(sameColor(m.color, k.color)) << k.line;
      EXPECT_DOUBLE_EQ(m.lineWidth, 2);
      EXPECT_EQ(m.kind, PaintedMark::Kind::Stroke) << "the barb is open, not filled";
    }
    if (!marks.empty()) {
      EXPECT_TRUE(passesThrough(marks[0].path, k.points)) << k.line;
      EXPECT_TRUE(same(marks[0].path.currentPoint(), k.points.back())) << "ends exactly at the last point";
    }
  }

  // One point leaves no ink.
  auto dot = chartOf(Value::array(), Value::array(), Value::array({lineOf(true, "30,30")}));
  auto context = platform::Context::recording(platform::Size(60, 60));
  dot->draw(*context, dot->bounds());
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(context->pixel(x, y).a, 0) << x << "," << y;
}

TEST(ChartDrawingTest, CornersRoundWithRadiusSixRunsAndSlantsStayStraight) {
  struct Case {
    const char* points;
    size_t curves;
    std::vector<Point> through;
  };
  const Case cases[] = {
      // A run whose x is off by a point passes straight.
      {"125,110,125,150,126,180", 0, {Point(125, 150), Point(126, 180)}},
      {"10,100,50,101,90,100", 0, {Point(50, 101), Point(90, 100)}},
      // 40 down, 40 right: into the corner, a quarter circle, on.
      {"100,100,100,140,140,140", 1, {Point(100, 134), Point(106, 140), Point(140, 140)}},
      // 8 right: the arc turns toward the short segment's middle.
      {"100,100,100,140,108,140", 1, {Point(100, 134), Point(106, 140), Point(108, 140)}},
      // Right, then up.
      {"10,50,60,50,60,10", 1, {Point(54, 50), Point(60, 44), Point(60, 10)}},
      // A corner into a slanted segment is drawn straight.
      {"420,200,470,200,630,380", 0, {Point(470, 200), Point(630, 380)}},
      // A point far beyond what a whole number holds is far, not in a run:
      // the corner after it is still rounded.
      {"-4e121,5,0,100,0,200", 1, {Point(0, 200)}},
  };
  for (const Case& k : cases) {
    const Path path = nimbra::workflow::ChartModel::polyline(nimbra::workflow::ChartModel::pointsOf(k.points));
    EXPECT_EQ(countOf(path, PathElement::Type::CurveTo), k.curves) << k.points;
    EXPECT_TRUE(passesThrough(path, k.through)) << k.points;
  }
  // The arc lies on a circle of radius 6 around (106, 134).
  const Path corner = nimbra::workflow::ChartModel::polyline(nimbra::workflow::ChartModel::pointsOf("100,100,100,140,140,140"));
  for (const auto& e : corner.elements())
    if (e.type == PathElement::Type::CurveTo) {
      EXPECT_NEAR(std::hypot(e.endPoint().x - 106, e.endPoint().y - 134), 6, 1e-6);
    }
}

TEST(ChartDrawingTest, TheBarbIsFourStrokesBackFromTheTip) {
  const Path barb = nimbra::workflow::ChartModel::arrow(Point(0, 0), Point(10, 0));
  const auto& e = barb.elements();
  ASSERT_EQ(e.size(), 5u);
  const double s = 5 * std::sqrt(3.0) / 2;
  const Point expected[] = {Point(10, 0), Point(2.5, s), Point(5, 0), Point(2.5, -s), Point(10, 0)};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(same(e[i].endPoint(), expected[i])) << i << ": " << e[i].endPoint().x << "," << e[i].endPoint().y;
  // Pointing down, the tip stays at the end and the back point above it.
  const Path down = nimbra::workflow::ChartModel::arrow(Point(50, 0), Point(50, 40));
  EXPECT_TRUE(same(down.elements()[2].endPoint(), Point(50, 35)));
}

TEST(ChartDrawingTest, ATapAnnouncesItsStepOnceAndRedrawsAnnounceNothing) {
  std::vector<Value> posts;
  auto subscription = platform::NotificationCenter::defaultCenter().observe(
      nimbra::workflow::notification::kShowNodeInfo, [&](const platform::Notification& n) { posts.push_back(n.userInfo); });
  auto c = chartOf(Value::array(),
                   Value::array({step(0, 0, 100, 100, 80, 60, "a"), step(2, 1, 120, 110, 80, 40, "b")}), Value::array());
  auto touchAt = [&](Point p) {
    platform::Touch t;
    t.view = c;
    t.windowLocation = p;
    t.previousWindowLocation = p;
    return platform::Touches{t};
  };
  c->touchesBegan(touchAt(Point(130, 120)));
  EXPECT_TRUE(posts.empty()) << "nothing at the start of a touch";
  c->touchesEnded(touchAt(Point(130, 120)));
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(platform::stringOf(posts[0], "id"), "a") << "overlapping: the first in the list";
  EXPECT_EQ(platform::stringOf(posts[0], "nodeName"), "审批") << "the step's own members";
  EXPECT_DOUBLE_EQ(posts[0]["rect"]["x"].get<double>(), 95);
  EXPECT_DOUBLE_EQ(posts[0]["rect"]["height"].get<double>(), 90);
  EXPECT_EQ(c->model().currentState(), 2);

  // While it stays selected: redraws, a later touch's start, a render.
  drawn(*c);
  c->touchesBegan(touchAt(Point(400, 400)));
  (void)platform::renderToImage(*c, 1);
  EXPECT_EQ(posts.size(), 1u) << "no second popup for the old step";

  c->touchesEnded(touchAt(Point(400, 400)));
  EXPECT_EQ(posts.size(), 1u) << "a tap beside the steps posts nothing";
  EXPECT_EQ(c->model().currentState(), 1);
  EXPECT_EQ(c->model().currentNode(), "");
}

// A long request's chart: nothing is made per step, and a draw paints what
// lies in the clip and no more, so a redraw on the screen costs the same at
// any size. A tap still finds a step far down the list.
TEST(ChartDrawingTest, ALargeChartDrawsOnlyWhatIsShown) {
  const Value reply = nimbra::server::generatedChart(20000);
  auto c = chartOf(reply["groups"], reply["nodes"], reply["lines"]);
  c->setFrame(Rect(0, 0, chart::number(reply, "maxWidth"), chart::number(reply, "maxHeight")));
  ASSERT_EQ(c->model().nodes().size(), 20000u);
  EXPECT_TRUE(c->subviews().empty()) << "no view of its own per caption";

  // A 320 x 500 screen at the zoom a chart opens with, over lanes 11-13.
  const Rect shown(2000, 1000, 320 / 0.6, 500 / 0.6);
  auto context = platform::Context::recording(platform::Size(shown.width(), shown.height()));
  context->translateBy(-shown.minX(), -shown.minY());
  c->draw(*context, c->bounds());
  const auto marks = context->marks();
  EXPECT_GT(marks.size(), 30u) << "the steps on the screen are drawn";
  EXPECT_LT(marks.size(), 300u) << "and not the thousands off it";
  // Nothing from beyond the next lane: a line into the screen from the
  // neighbouring lane is drawn whole, barb and all.
  for (const PaintedMark& mark : marks) {
    const Rect box = mark.path.boundingBox();
    EXPECT_TRUE(box.maxX() > shown.minX() - 250 && box.minX() < shown.maxX() + 250);
  }

  // Step 14,651 (lane 147, row 51) under a finger.
  const auto* hit = c->model().nodeAt(Point(146 * 200 + 55 + 45, 50 * 90 + 45 + 20));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->name, "14651");
  EXPECT_EQ(hit->id, "n14651") << "every fiftieth step carries its id";
}

TEST(ChartDrawingTest, TheDemoChartOnABitmap) {
  const Value reply = demoChart("5034");
  ASSERT_TRUE(reply.is_object());
  auto c = chartOf(reply["groups"], reply["nodes"], reply["lines"]);
  c->setFrame(Rect(0, 0, 760, 520));
  auto image = platform::renderToImage(*c, 1, true);
  ASSERT_TRUE(image);
  auto at = [&](double x, double y) { return image->pixel(static_cast<int>(x), static_cast<int>(y)); };
  auto near = [](platform::RGBA8 p, int r, int g, int b) {
    return std::abs(p.r - r) <= 40 && std::abs(p.g - g) <= 40 && std::abs(p.b - b) <= 40;
  };
  // The passed line from the start down to the form (x 125), red.
  EXPECT_TRUE(near(at(125, 130), 236, 14, 11));
  // The line into the archive, not passed, grey (x 640).
  EXPECT_TRUE(near(at(640, 250), 185, 190, 193));
  // The active step's diamond edge, orange: its left tip at (330, 200).
  EXPECT_TRUE(near(at(331, 200), 238, 168, 8));
  // The waiting finance step's box, blue: its top edge at y 90.
  EXPECT_TRUE(near(at(640, 90), 43, 180, 234));
  // The done start's ellipse, green: its left at (85, 85).
  EXPECT_TRUE(near(at(85.5, 85), 82, 153, 59));
  // The hidden step (330, 380) leaves white paper.
  EXPECT_TRUE(near(at(370, 395), 255, 255, 255));
  // Captions are drawn with the chart, grey text in their frames.
  for (const auto& node : c->model().nodes()) {
    SCOPED_TRACE(node.name);
    int inked = 0;
    const Rect f = node.captionFrame;
    for (double y = f.minY(); y < f.maxY(); ++y)
      for (double x = f.minX(); x < f.maxX(); ++x) {
        const auto p = at(x, y);
        inked += std::abs(p.r - 102) <= 50 && std::abs(p.g - 102) <= 50 && std::abs(p.b - 102) <= 50;
      }
    EXPECT_GT(inked, 10);
  }
}

}  // namespace
}  // namespace charttest
