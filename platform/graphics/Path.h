#pragma once
// Vector paths: moves, lines, quadratic and cubic curves and closes. Arcs,
// ellipses and rounded rectangles are stored as cubic curves, so a path is
// always a plain list of elements that callers can inspect.
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct PathElement {
  enum class Type { MoveTo, LineTo, QuadCurveTo, CurveTo, Close };
  Type type = Type::MoveTo;
  // MoveTo/LineTo: points[0] is the point. QuadCurveTo: control, end.
  // CurveTo: control 1, control 2, end (the end point is last).
  Point points[3];
  Point endPoint() const;
};

class Path {
 public:
  Path() = default;

  static Path rect(const Rect& r);
  static Path ellipseIn(const Rect& r);
  static Path roundedRect(const Rect& r, double radius);

  void moveTo(Point p);
  void lineTo(Point p);
  void quadCurveTo(Point control, Point end);
  // A cubic curve to `end` through the two control points.
  void curveTo(Point end, Point control1, Point control2);
  // A circular arc around `center` from `startAngle` to `endAngle` (radians,
  // 0 along +x, growing clockwise on screen when `clockwise`). Joins the
  // current point with a line when there is one.
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  // The arc of `radius` tangent to the line from the current point to `p1`
  // and to the line from `p1` to `p2` (a rounded corner). A line to `p1` when
  // the points are collinear or the radius is 0.
  void addArcToPoint(Point p1, Point p2, double radius);
  void addRect(const Rect& r);
  void addEllipseIn(const Rect& r);
  void addRoundedRect(const Rect& r, double radius);
  void addLines(const std::vector<Point>& points);
  void close();
  // Appends another path's elements, transformed.
  void append(const Path& other, const AffineTransform& t = {});
  void apply(const AffineTransform& t);
  void translate(double dx, double dy) { apply(AffineTransform::translation(dx, dy)); }
  void removeAll() { elements_.clear(); }

  const std::vector<PathElement>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  // The current point; (0, 0) when there is none.
  Point currentPoint() const;
  bool hasCurrentPoint() const;
  // Box of every point, control points included; zero when empty.
  Rect boundingBox() const;
  // The tight box of the drawn outline (curves' extremes, no control points).
  Rect pathBoundingBox() const;
  // Fill test (non-zero winding, or even-odd).
  bool contains(Point p, bool evenOdd = false) const;

  // Stroke settings carried by the path for the drawing helpers.
  double lineWidth = 1.0;
  LineCap lineCap = LineCap::Butt;
  LineJoin lineJoin = LineJoin::Miter;
  double miterLimit = 10.0;
  std::vector<double> dashPattern;
  double dashPhase = 0;
  bool usesEvenOddFillRule = false;

 private:
  std::vector<PathElement> elements_;
  Point subpathStart_;
};

}  // namespace platform
