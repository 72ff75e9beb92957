/*
 * Draws a path with an optional fill and a stroke that may cover only part of its length. flatten
 * turns curves into short straight pieces, lengthOf measures them, and trimmedPath walks them to
 * cut out the stretch between two fractions. The setters store their value and ask for a redraw;
 * draw then reads the fields, a presentation value for strokeStart or strokeEnd taking the place
 * of the stored one.
 */
#include "platform/ui/ShapeLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/ui/Animation.h"

namespace platform {

namespace {

// A path as polylines: one list of points per subpath, with whether it
// closes.
struct Polyline {
  std::vector<Point> points;
  // A closed list repeats its first point at the end, so the closing side counts in the length.
  bool closed = false;
};

double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Enough straight pieces that each stays within a small fraction of a point
// of the curve: the control polygon's length bounds the curve's.
int piecesFor(double polygonLength) {
  // A length of 100 gives 200 pieces; from 256 points on the number stays at 512, and a length of
  // 0 still gets 1.
  return std::clamp(static_cast<int>(std::ceil(polygonLength / 0.5)), 1, 512);
}

std::vector<Polyline> flatten(const Path& path) {
  std::vector<Polyline> out;
  Point current, start;
  auto open = [&](Point p) {
    out.push_back({{p}, false});
    current = start = p;
  };
  auto ensure = [&] {
    // A line after a close, or one before any MoveTo, starts a new subpath at current, so
    // out.back() is there to add to.
    if (out.empty() || out.back().closed) open(current);
  };
  for (const PathElement& e : path.elements()) {
    switch (e.type) {
      case PathElement::Type::MoveTo: open(e.points[0]); break;
      case PathElement::Type::LineTo:
        ensure();
        out.back().points.push_back(e.points[0]);
        current = e.points[0];
        break;
      case PathElement::Type::QuadCurveTo: {
        ensure();
        Point p0 = current, c = e.points[0], p1 = e.points[1];
        int n = piecesFor(dist(p0, c) + dist(c, p1));
        // Starts at 1 because p0 is already in the list; i = n gives t = 1 and lands exactly on
        // p1.
        for (int i = 1; i <= n; ++i) {
          double t = double(i) / n, u = 1 - t;
          out.back().points.push_back(
              Point(u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y));
        }
        current = p1;
        break;
      }
      case PathElement::Type::CurveTo: {
        ensure();
        Point p0 = current, c1 = e.points[0], c2 = e.points[1], p1 = e.points[2];
        int n = piecesFor(dist(p0, c1) + dist(c1, c2) + dist(c2, p1));
        for (int i = 1; i <= n; ++i) {
          double t = double(i) / n, u = 1 - t;
          double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
          out.back().points.push_back(Point(a * p0.x + b * c1.x + c * c2.x + d * p1.x,
                                            a * p0.y + b * c1.y + c * c2.y + d * p1.y));
        }
        current = p1;
        break;
      }
      case PathElement::Type::Close:
        if (!out.empty() && !out.back().closed) {
          out.back().points.push_back(start);
          out.back().closed = true;
        }
        current = start;
        break;
    }
  }
  return out;
}

double lengthOf(const std::vector<Polyline>& lines) {
  double total = 0;
  for (const auto& l : lines)
    for (size_t i = 1; i < l.points.size(); ++i) total += dist(l.points[i - 1], l.points[i]);
  return total;
}

}  // namespace

// Curves are measured along their chords, so they come out slightly short.
double pathLength(const Path& path) { return lengthOf(flatten(path)); }

Path trimmedPath(const Path& path, double from, double to) {
  from = std::clamp(from, 0.0, 1.0);
  to = std::clamp(to, 0.0, 1.0);
  Path out;
  out.lineWidth = path.lineWidth;
  out.lineCap = path.lineCap;
  out.lineJoin = path.lineJoin;
  auto lines = flatten(path);
  const double total = lengthOf(lines);
  // Tested before the whole-path case, so a path without length gives an empty result even for 0
  // to 1.
  if (total <= 0 || to <= from) return out;
  // A whole path keeps its own elements (curves and closes stay exact).
  if (from <= 0 && to >= 1) return path;
  const double a = from * total, b = to * total;
  // Distance runs on across subpaths. A square with sides of 10, cut from 0.3 to 0.6, gives a = 12
  // and b = 24: the first side is skipped, the second is drawn from 12, the third stops at 24 and
  // the fourth returns.
  double walked = 0;
  for (const auto& l : lines) {
    bool drawing = false;
    for (size_t i = 1; i < l.points.size(); ++i) {
      Point p = l.points[i - 1], q = l.points[i];
      double len = dist(p, q);
      double s0 = walked, s1 = walked + len;
      walked = s1;
      // A piece without length has to be skipped, as at() divides by len.
      if (len <= 0 || s1 < a || s0 > b) {
        if (s0 > b) return out;
        continue;
      }
      auto at = [&](double s) {
        double t = std::clamp((s - s0) / len, 0.0, 1.0);
        return Point(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t);
      };
      // Each subpath needs its own moveTo, or a line would join it to the one before.
      if (!drawing) {
        out.moveTo(at(std::max(a, s0)));
        drawing = true;
      }
      out.lineTo(at(std::min(b, s1)));
    }
  }
  return out;
}

ShapeLayer::ShapeLayer() : ShapeLayer(Rect()) {}

ShapeLayer::ShapeLayer(const Rect& frame) : View(frame) {
  setOpaque(false);
  // A layer takes no touches: they go to what lies beneath it.
  setUserInteractionEnabled(false);
}

void ShapeLayer::setPath(Path path) {
  path_ = std::move(path);
  setNeedsDisplay();
}

void ShapeLayer::setFillColor(const Color& c) {
  fillColor_ = c;
  setNeedsDisplay();
}

void ShapeLayer::setStrokeColor(const Color& c) {
  strokeColor_ = c;
  setNeedsDisplay();
}

void ShapeLayer::setLineWidth(double width) {
  lineWidth_ = std::max(0.0, width);
  setNeedsDisplay();
}

void ShapeLayer::setLineCap(LineCap cap) {
  lineCap_ = cap;
  setNeedsDisplay();
}

void ShapeLayer::setStrokeStart(double value) {
  strokeStart_ = std::clamp(value, 0.0, 1.0);
  setNeedsDisplay();
}

void ShapeLayer::setStrokeEnd(double value) {
  strokeEnd_ = std::clamp(value, 0.0, 1.0);
  setNeedsDisplay();
}

double ShapeLayer::presentationStrokeStart() const {
  // The stored value is already within 0 to 1; the clamp is for an animated one that may not be.
  return std::clamp(LayerAnimations::presentationValue(this, "strokeStart").value_or(strokeStart_), 0.0, 1.0);
}

double ShapeLayer::presentationStrokeEnd() const {
  return std::clamp(LayerAnimations::presentationValue(this, "strokeEnd").value_or(strokeEnd_), 0.0, 1.0);
}

void ShapeLayer::draw(Context& context, const Rect&) {
  if (path_.isEmpty()) return;
  if (!fillColor_.isClear()) context.fill(path_, fillColor_);
  if (strokeColor_.isClear() || lineWidth_ <= 0) return;
  // The fill takes the whole path and only the stroke is trimmed. Once the start reaches the end,
  // nothing is left to stroke.
  Path stroked = trimmedPath(path_, presentationStrokeStart(), presentationStrokeEnd());
  if (stroked.isEmpty()) return;
  // The layer's width and cap replace the path's own, while the path's line join is kept.
  stroked.lineWidth = lineWidth_;
  stroked.lineCap = lineCap_;
  context.stroke(stroked, strokeColor_);
}

}  // namespace platform
