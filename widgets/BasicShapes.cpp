#include "widgets/BasicShapes.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace nimbra::BasicShapes {

using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kShapeMiterLimit = 4;

// Points of a shape are fractions of the square.
struct Frac {
  double x, y;
};

class ShapeBuilder {
 public:
  explicit ShapeBuilder(const Rect& rect) : square_(maximumSquareFrameThatFits(rect)) {}

  Point at(Frac f) const {
    return Point(square_.minX() + square_.width() * f.x, square_.minY() + square_.height() * f.y);
  }
  void move(Frac p) {
    path_.moveTo(at(p));
    last_ = p;
  }
  void line(Frac p) {
    path_.lineTo(at(p));
    last_ = p;
  }
  void curve(Frac end, Frac c1, Frac c2) {
    path_.curveTo(at(end), at(c1), at(c2));
    last_ = end;
  }
  // A smooth run of curves from the current point through `points`: inner
  // points get Catmull-Rom tangents; the two ends are corners (no tangent),
  // so a run meets the lines and runs around it at a clean angle.
  void smooth(std::initializer_list<Frac> points) {
    std::vector<Frac> p{last_};
    p.insert(p.end(), points.begin(), points.end());
    size_t n = p.size();
    auto tangent = [&](size_t i) -> Frac {
      if (i == 0 || i + 1 >= n) return {0, 0};
      return {(p[i + 1].x - p[i - 1].x) / 6, (p[i + 1].y - p[i - 1].y) / 6};
    };
    for (size_t i = 0; i + 1 < n; ++i) {
      Frac t0 = tangent(i), t1 = tangent(i + 1);
      curve(p[i + 1], {p[i].x + t0.x, p[i].y + t0.y}, {p[i + 1].x - t1.x, p[i + 1].y - t1.y});
    }
  }
  Path finish(bool miter = true) {
    path_.close();
    if (miter) path_.miterLimit = kShapeMiterLimit;
    return std::move(path_);
  }

 private:
  Rect square_;
  Path path_;
  Frac last_{0, 0};
};

}  // namespace

Rect maximumSquareFrameThatFits(const Rect& rect) {
  double w = rect.width(), h = rect.height();
  double s = std::min(w, h);
  return Rect(w / 2 - s / 2, h / 2 - s / 2, s, s);
}

Path heartShape(const Rect& rect) {
  ShapeBuilder b(rect);
  b.move({0.74182, 0.04948});
  b.curve({0.49986, 0.24129}, {0.64732, 0.05022}, {0.55044, 0.11201});
  b.curve({0.33067, 0.06393}, {0.46023, 0.14682}, {0.39785, 0.08864});
  b.curve({0.25304, 0.05011}, {0.30516, 0.05454}, {0.27896, 0.04999});
  b.curve({0.00841, 0.36081}, {0.12805, 0.05067}, {0.00977, 0.15998});
  b.curve({0.29627, 0.70379}, {0.00709, 0.55420}, {0.18069, 0.62648});
  b.curve({0.50061, 0.92498}, {0.40835, 0.77876}, {0.48812, 0.88133});
  b.curve({0.70195, 0.70407}, {0.50990, 0.88158}, {0.59821, 0.77912});
  b.curve({0.99177, 0.35870}, {0.81539, 0.62200}, {0.99308, 0.55208});
  b.curve({0.74182, 0.04948}, {0.99040, 0.15672}, {0.86824, 0.04848});
  return b.finish();
}

Path userShape(const Rect& rect) {
  ShapeBuilder b(rect);
  // Up the right side of the head (7 curves).
  b.move({0.59723, 0.53216});
  b.smooth({{0.65500, 0.47000},
            {0.70000, 0.39000},
            {0.71500, 0.30000},
            {0.70000, 0.21000},
            {0.65500, 0.15000},
            {0.58500, 0.11700},
            {0.50277, 0.10892}});
  // Across the crown.
  b.line({0.50277, 0.10878});
  b.smooth({{0.49955, 0.10878}, {0.49633, 0.10878}});
  b.line({0.49639, 0.10902});
  // Down the left side of the head (7 curves), the neck, the left shoulder
  // and down to the bottom.
  b.smooth({{0.41500, 0.11700},
            {0.34500, 0.15000},
            {0.30000, 0.21000},
            {0.28500, 0.30000},
            {0.30000, 0.39000},
            {0.34500, 0.47000},
            {0.40188, 0.53216}});
  b.smooth({{0.40552, 0.56864}, {0.28689, 0.66711}, {0.13106, 0.73004}, {0.05796, 0.77326}, {0.05796, 0.87769}});
  // The flat bottom.
  b.line({0.49475, 0.87769});
  b.line({0.50470, 0.87769});
  b.line({0.94992, 0.87769});
  // Up over the right shoulder back to the neck.
  b.smooth({{0.94992, 0.78465}, {0.86894, 0.73004}, {0.71311, 0.66711}, {0.60650, 0.59849}, {0.59757, 0.53216}});
  return b.finish();
}

Path martiniShape(const Rect& rect) {
  ShapeBuilder b(rect);
  b.move({0.33980, 0.99174});
  // Over the left part of the foot and up the left side of the stem.
  b.smooth({{0.40500, 0.97200}, {0.46500, 0.94500}, {0.48800, 0.86000}, {0.49300, 0.70000}, {0.49000, 0.55000},
            {0.45734, 0.44393}});
  // Out along the left wall of the bowl to its left rim corner.
  b.smooth({{0.36000, 0.36500}, {0.25500, 0.27800}, {0.15320, 0.19354}});
  b.smooth({{0.29889, 0.19354}});
  // The garnish rising above the left part of the rim.
  b.smooth({{0.25000, 0.15000}, {0.19000, 0.08500}, {0.20014, 0.01653}, {0.30000, 0.03500}, {0.34500, 0.11000},
            {0.34288, 0.19198}});
  // Along the rim to the right rim corner.
  b.smooth({{0.50000, 0.19300}, {0.70000, 0.19400}, {0.87303, 0.19471}});
  // Down the right wall and the right side of the stem.
  b.smooth({{0.77000, 0.27800}, {0.66000, 0.36500}, {0.55737, 0.45244}});
  b.smooth({{0.52800, 0.55000}, {0.52200, 0.70000}, {0.52500, 0.85000}, {0.54174, 0.93805}});
  // Out over the right side of the foot and back along it.
  b.smooth({{0.60500, 0.97000}, {0.67679, 0.99174}});
  b.smooth({{0.59000, 0.99174}, {0.50000, 0.99174}, {0.42000, 0.99174}, {0.33980, 0.99174}});
  return b.finish();
}

Path beakerShape(const Rect& rect) {
  ShapeBuilder b(rect);
  // The right wall runs from the shoulder (0.61474, 0.37784) down to the
  // start; above the shoulder the neck stands at x 0.61663.
  auto wallX = [](double y) {
    if (y <= 0.37784) return 0.61663;
    return 0.61474 + (0.89190 - 0.61474) * (y - 0.37784) / (0.77619 - 0.37784);
  };
  // A graduation mark: in from the wall along its lower edge, a rounded left
  // end, back out along its upper edge.
  auto mark = [&](double top, double bottom, double leftX) {
    double r = (bottom - top) / 2, mid = top + r;
    b.line({leftX + r, bottom});
    b.curve({leftX, mid}, {leftX + r * 0.45, bottom}, {leftX, mid + r * 0.55});
    b.curve({leftX + r, top}, {leftX, mid - r * 0.55}, {leftX + r * 0.45, top});
    b.line({wallX(top), top});
  };
  b.move({0.89190, 0.77619});
  mark(0.73115, 0.77738, 0.73976);
  b.line({wallX(0.65130), 0.65130});
  mark(0.60507, 0.65130, 0.65560);
  b.line({wallX(0.52522), 0.52522});
  mark(0.47900, 0.52522, 0.57985);
  b.line({0.61474, 0.37784});
  b.line({wallX(0.35425), 0.35425});
  mark(0.30803, 0.35425, 0.52304);
  b.line({wallX(0.19259), 0.19259});
  mark(0.14636, 0.19259, 0.52304);
  // The lip of the neck and its top.
  b.line({0.67084, 0.01163});
  b.line({0.33609, 0.01179});
  b.curve({0.38337, 0.06500}, {0.36500, 0.01900}, {0.38337, 0.04000});
  // Down the left side of the neck and the left wall.
  b.line({0.38337, 0.17174});
  b.line({0.38526, 0.37784});
  b.curve({0.11743, 0.77851}, {0.29600, 0.51100}, {0.20700, 0.64500});
  // Around the bottom-left corner, along the bottom, around the
  // bottom-right corner back to the start.
  b.curve({0.12000, 0.93500}, {0.09000, 0.83000}, {0.05262, 0.89000});
  b.curve({0.20277, 0.98578}, {0.15000, 0.97000}, {0.17000, 0.98578});
  b.curve({0.81752, 0.98640}, {0.40000, 0.98600}, {0.62000, 0.98620});
  b.curve({0.88000, 0.93500}, {0.85000, 0.98640}, {0.87000, 0.97000});
  b.curve({0.89190, 0.77619}, {0.97211, 0.89000}, {0.92000, 0.83000});
  return b.finish();
}

Path starShape(const Rect& rect) {
  ShapeBuilder b(rect);
  b.move({0.5, 0.05});
  for (Frac p : {Frac{0.67634, 0.30729}, Frac{0.97553, 0.39549}, Frac{0.78532, 0.64271}, Frac{0.79389, 0.95451},
                 Frac{0.5, 0.85}, Frac{0.20611, 0.95451}, Frac{0.21468, 0.64271}, Frac{0.02447, 0.39549},
                 Frac{0.32366, 0.30729}}) {
    b.line(p);
  }
  return b.finish(false);
}

Path stars(size_t count, const Rect& rect) {
  Path result;
  if (count == 0) return result;
  double cell = rect.width() / static_cast<double>(count);
  for (size_t i = 0; i < count; ++i) {
    Path star = starShape(Rect(0, 0, cell, rect.height()));
    result.append(star, platform::AffineTransform::translation(cell * static_cast<double>(i), 0));
  }
  return result;
}

}  // namespace nimbra::BasicShapes
