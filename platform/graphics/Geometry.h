#pragma once
// Points, sizes, rectangles, insets and affine transforms in points (doubles).
// y grows downwards everywhere: views, drawing contexts and images share one
// top-left origin.
#include <algorithm>
#include <cmath>
#include <string>

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
  constexpr Point() = default;
  constexpr Point(double px, double py) : x(px), y(py) {}
  friend constexpr bool operator==(const Point&, const Point&) = default;
  constexpr Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
  double distanceTo(const Point& o) const { return std::hypot(x - o.x, y - o.y); }
};

struct Size {
  double width = 0;
  double height = 0;
  constexpr Size() = default;
  constexpr Size(double w, double h) : width(w), height(h) {}
  friend constexpr bool operator==(const Size&, const Size&) = default;
  constexpr bool isZero() const { return width == 0 && height == 0; }
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  constexpr EdgeInsets() = default;
  constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
  friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
  constexpr bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

struct Rect {
  Point origin;
  Size size;
  constexpr Rect() = default;
  constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  friend constexpr bool operator==(const Rect&, const Rect&) = default;

  // The same rectangle with non-negative width and height.
  constexpr Rect standardized() const {
    Rect r = *this;
    if (r.size.width < 0) { r.origin.x += r.size.width; r.size.width = -r.size.width; }
    if (r.size.height < 0) { r.origin.y += r.size.height; r.size.height = -r.size.height; }
    return r;
  }
  constexpr double x() const { return origin.x; }
  constexpr double y() const { return origin.y; }
  constexpr double width() const { return size.width < 0 ? -size.width : size.width; }
  constexpr double height() const { return size.height < 0 ? -size.height : size.height; }
  constexpr double minX() const { return standardized().origin.x; }
  constexpr double minY() const { return standardized().origin.y; }
  constexpr double maxX() const { return minX() + width(); }
  constexpr double maxY() const { return minY() + height(); }
  constexpr double midX() const { return minX() + width() / 2; }
  constexpr double midY() const { return minY() + height() / 2; }
  constexpr Point center() const { return {midX(), midY()}; }
  constexpr bool isEmpty() const { return size.width == 0 || size.height == 0; }

  // Half-open: the max edges are outside, as for hit testing.
  constexpr bool contains(const Point& p) const {
    return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  constexpr bool contains(const Rect& r) const {
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
  }
  constexpr bool intersects(const Rect& r) const {
    return !isEmpty() && !r.isEmpty() && r.minX() < maxX() && r.maxX() > minX() && r.minY() < maxY() &&
           r.maxY() > minY();
  }
  // Empty (zero) rectangle when they do not meet.
  constexpr Rect intersection(const Rect& r) const {
    if (!intersects(r)) return {};
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
  }
  constexpr Rect unionWith(const Rect& r) const {
    if (isEmpty()) return r.standardized();
    if (r.isEmpty()) return standardized();
    double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // Shrinks by dx on the left and right and dy on the top and bottom.
  constexpr Rect insetBy(double dx, double dy) const {
    Rect r = standardized();
    return {r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy};
  }
  constexpr Rect inset(const EdgeInsets& e) const {
    Rect r = standardized();
    return {r.origin.x + e.left, r.origin.y + e.top, r.size.width - e.left - e.right,
            r.size.height - e.top - e.bottom};
  }
  constexpr Rect offsetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width, size.height};
  }
  // The smallest rectangle with whole-number edges that holds this one.
  Rect integral() const {
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return {x0, y0, x1 - x0, y1 - y0};
  }
  std::string description() const;
};

inline constexpr Rect kRectZero{};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty (the usual 2D affine layout).
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  constexpr AffineTransform() = default;
  constexpr AffineTransform(double a_, double b_, double c_, double d_, double tx_, double ty_)
      : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}
  friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;

  static constexpr AffineTransform identity() { return {}; }
  static constexpr AffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static constexpr AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Positive angles (radians) turn clockwise on screen, since y grows downwards.
  static AffineTransform rotation(double radians) {
    double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
  }

  constexpr bool isIdentity() const { return *this == AffineTransform{}; }
  // `this` applied first, then `then`.
  constexpr AffineTransform concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c,        a * t.b + b * t.d,        c * t.a + d * t.c,
            c * t.b + d * t.d,        tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
  }
  // The scale/translate/rotate helpers apply the new step before this one,
  // as when a drawing context's current transform is changed.
  constexpr AffineTransform translated(double dx, double dy) const { return translation(dx, dy).concat(*this); }
  constexpr AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
  AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
  // The inverse; a singular transform is returned unchanged.
  AffineTransform inverted() const {
    double det = a * d - b * c;
    if (det == 0) return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }

  constexpr Point apply(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // Sizes ignore the translation.
  constexpr Size apply(const Size& s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
  // The bounding box of the transformed corners.
  Rect apply(const Rect& r) const {
    Rect s = r.standardized();
    Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                  apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
      x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace platform
