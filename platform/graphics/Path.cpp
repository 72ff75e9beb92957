/*
 * Keeps an outline as a flat list of elements, measures it, and replays it into cairo for drawing
 * and hit tests. The shape builders reduce to moveTo, lineTo, curveTo and close, with arcs and
 * ellipses turned into cubics on the way. The start of the current subpath is tracked beside the
 * list: moveTo, append and apply update it, and close copies it into the Close element, so later
 * walks know where the pen returns to. Curves store no start point, so code that walks the
 * elements must go in order and carry the pen position along.
 */
#include "platform/graphics/Path.h"

#include "platform/graphics/CairoSupport.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
using Type = PathElement::Type;

// Slots a type does not use keep a default Point, so readers must pick slots by type.
PathElement element(Type t, Point a = {}, Point b = {}, Point c = {}) {
  PathElement e;
  e.type = t;
  e.points[0] = a;
  e.points[1] = b;
  e.points[2] = c;
  return e;
}

// Extremes of one cubic coordinate on t in [0, 1].
void cubicExtremes(double p0, double p1, double p2, double p3, double& lo, double& hi) {
  auto eval = [&](double t) {
    double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
  };
  // Derivative: a t² + b t + c.
  double a = -p0 + 3 * p1 - 3 * p2 + p3;
  // These coefficients are a third of the true derivative, which leaves its roots unchanged.
  double b = 2 * (p0 - 2 * p1 + p2);
  double c = p1 - p0;
  auto consider = [&](double t) {
    // Only interior turning points count here; callers must seed lo and hi with the two end
    // values.
    if (t > 0 && t < 1) {
      double v = eval(t);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  };
  // A vanishing square term would mean dividing by zero below, so the linear equation is solved
  // instead. Values 0, 1, 1, 0 give a = 0, b = -2, c = 1, hence t = 0.5 and an extreme of 0.75.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) consider(-c / b);
  } else {
    double disc = b * b - 4 * a * c;
    // No real root means the coordinate runs one way throughout, and its end values are already
    // the extremes.
    if (disc >= 0) {
      double s = std::sqrt(disc);
      consider((-b + s) / (2 * a));
      consider((-b - s) / (2 * a));
    }
  }
}
}  // namespace

// For Close this yields the subpath start that close() stored in the first slot.
Point PathElement::endPoint() const {
  switch (type) {
    case Type::QuadCurveTo: return points[1];
    case Type::CurveTo: return points[2];
    default: return points[0];
  }
}

Path Path::rect(const Rect& r) {
  Path p;
  p.addRect(r);
  return p;
}

Path Path::ellipseIn(const Rect& r) {
  Path p;
  p.addEllipseIn(r);
  return p;
}

Path Path::roundedRect(const Rect& r, double radius) {
  Path p;
  p.addRoundedRect(r, radius);
  return p;
}

void Path::moveTo(Point p) {
  elements_.push_back(element(Type::MoveTo, p));
  subpathStart_ = p;
}

void Path::lineTo(Point p) {
  if (!hasCurrentPoint()) return moveTo(p);
  elements_.push_back(element(Type::LineTo, p));
}

// Without a current point the curve starts at its own control point.
void Path::quadCurveTo(Point control, Point end) {
  if (!hasCurrentPoint()) moveTo(control);
  elements_.push_back(element(Type::QuadCurveTo, control, end));
}

// The end comes first in the arguments but last in the element, after both control points;
// endPoint and the cairo replay rely on that stored order.
void Path::curveTo(Point end, Point c1, Point c2) {
  if (!hasCurrentPoint()) moveTo(c1);
  elements_.push_back(element(Type::CurveTo, c1, c2, end));
}

// Closing an empty path or closing twice in a row adds nothing.
void Path::close() {
  if (elements_.empty() || elements_.back().type == Type::Close) return;
  elements_.push_back(element(Type::Close, subpathStart_));
}

// Stays true after a Close, so a following lineTo continues from the start of the closed subpath.
bool Path::hasCurrentPoint() const { return !elements_.empty(); }

Point Path::currentPoint() const {
  if (elements_.empty()) return {};
  const auto& e = elements_.back();
  return e.type == Type::Close ? subpathStart_ : e.endPoint();
}

void Path::addArc(Point c, double r, double a0, double a1, bool clockwise) {
  // Clockwise on screen is the direction of growing angles (y down).
  double sweep = a1 - a0;
  // Brings the sweep to the sign the direction asks for: from 0 to -π/2 clockwise becomes 3π/2.
  if (clockwise) {
    while (sweep < 0) sweep += 2 * M_PI;
    // The strict comparison keeps a sweep of exactly 2π as a full circle, while 5π is reduced to
    // π.
    if (sweep > 2 * M_PI) sweep = std::fmod(sweep, 2 * M_PI);
  } else {
    while (sweep > 0) sweep -= 2 * M_PI;
    if (sweep < -2 * M_PI) sweep = -std::fmod(-sweep, 2 * M_PI);
  }
  Point start(c.x + r * std::cos(a0), c.y + r * std::sin(a0));
  // An open subpath is joined to the arc by a straight line; after a Close, or on an empty path,
  // the arc begins a new subpath.
  if (hasCurrentPoint() && elements_.back().type != Type::Close) {
    if (currentPoint() != start) lineTo(start);
  } else {
    moveTo(start);
  }
  if (r <= 0 || sweep == 0) return;
  // One cubic covers at most a quarter turn. The small subtraction stops rounding noise from
  // adding a piece, so 3.0000000001 quarters stay 3, and the minimum of 1 keeps a tiny sweep from
  // dividing by zero.
  int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
  double step = sweep / segments;
  // Length of the control arms relative to the radius, about 0.5523 for a quarter turn. It takes
  // the sign of step, so the arms also point the right way counterclockwise.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  for (int i = 0; i < segments; ++i) {
    double b = a + step;
    Point p0(c.x + r * std::cos(a), c.y + r * std::sin(a));
    Point p3(c.x + r * std::cos(b), c.y + r * std::sin(b));
    // The control points lie on the tangents at both ends, which makes neighbouring pieces meet
    // smoothly.
    Point c1(p0.x - k * r * std::sin(a), p0.y + k * r * std::cos(a));
    Point c2(p3.x + k * r * std::sin(b), p3.y - k * r * std::cos(b));
    curveTo(p3, c1, c2);
    a = b;
  }
}

// Rounds the corner at p1 between the legs to the current point and to p2, ending where the arc
// touches the second leg, not at p2.
void Path::addArcToPoint(Point p1, Point p2, double radius) {
  if (!hasCurrentPoint()) {
    moveTo(p1);
    return;
  }
  Point p0 = currentPoint();
  double ux = p0.x - p1.x, uy = p0.y - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
  double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  double cross = ux * vy - uy * vx;
  // With no radius, an empty leg or legs on one line there is no corner to round, and the
  // divisions below would fail, so the path just runs to p1.
  if (radius <= 0 || lu == 0 || lv == 0 || std::abs(cross) < 1e-12) {
    lineTo(p1);
    return;
  }
  ux /= lu;
  uy /= lu;
  vx /= lv;
  vy /= lv;
  // Rounding can push the dot product slightly past 1, where acos would return NaN.
  double cosTheta = std::clamp(ux * vx + uy * vy, -1.0, 1.0);
  double theta = std::acos(cosTheta);  // angle between the two legs at p1
  // Distance from p1 to both tangent points. For legs from (10,0) to (0,0) and (10,10) with radius
  // 2 it is 2, giving (8,0), (10,2) and the centre (8,2). It is not limited to the leg lengths.
  double dist = radius / std::tan(theta / 2);
  Point t1(p1.x + ux * dist, p1.y + uy * dist);
  Point t2(p1.x + vx * dist, p1.y + vy * dist);
  // The centre lies along the bisector at radius / sin(theta/2).
  double bx = ux + vx, by = uy + vy, bl = std::hypot(bx, by);
  double cd = radius / std::sin(theta / 2);
  Point center(p1.x + bx / bl * cd, p1.y + by / bl * cd);
  double a0 = std::atan2(t1.y - center.y, t1.x - center.x);
  double a1 = std::atan2(t2.y - center.y, t2.x - center.x);
  // Turn the short way round.
  double sweep = a1 - a0;
  while (sweep > M_PI) sweep -= 2 * M_PI;
  while (sweep < -M_PI) sweep += 2 * M_PI;
  // The direction follows the sign of the sweep, so addArc does not wrap it the long way round.
  // addArc also draws the line up to the first tangent point when the subpath is open.
  addArc(center, radius, a0, a0 + sweep, sweep > 0);
}

// Runs clockwise on screen, as the ellipse and rounded rectangle do, so nested shapes leave a hole
// only under the even-odd rule.
void Path::addRect(const Rect& rr) {
  Rect r = rr.standardized();
  moveTo(Point(r.minX(), r.minY()));
  lineTo(Point(r.maxX(), r.minY()));
  lineTo(Point(r.maxX(), r.maxY()));
  lineTo(Point(r.minX(), r.maxY()));
  close();
}

void Path::addEllipseIn(const Rect& rr) {
  Rect r = rr.standardized();
  double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
  // The same arm ratio addArc computes for a quarter turn, applied to each axis separately so that
  // the circle can stretch.
  const double k = 0.5522847498307936;
  moveTo(Point(cx + rx, cy));
  curveTo(Point(cx, cy + ry), Point(cx + rx, cy + k * ry), Point(cx + k * rx, cy + ry));
  curveTo(Point(cx - rx, cy), Point(cx - k * rx, cy + ry), Point(cx - rx, cy + k * ry));
  curveTo(Point(cx, cy - ry), Point(cx - rx, cy - k * ry), Point(cx - k * rx, cy - ry));
  curveTo(Point(cx + rx, cy), Point(cx + k * rx, cy - ry), Point(cx + rx, cy - k * ry));
  close();
}

void Path::addRoundedRect(const Rect& rr, double radius) {
  Rect r = rr.standardized();
  // At most half the shorter side, so opposite corners cannot overlap: a 100 × 20 rectangle asked
  // for radius 50 gets 10.
  double rad = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  if (rad <= 0) return addRect(r);
  moveTo(Point(r.minX() + rad, r.minY()));
  lineTo(Point(r.maxX() - rad, r.minY()));
  // Each corner arc starts where the line before it ended, and its angles carry on from the
  // previous corner.
  addArc(Point(r.maxX() - rad, r.minY() + rad), rad, -M_PI / 2, 0, true);
  lineTo(Point(r.maxX(), r.maxY() - rad));
  addArc(Point(r.maxX() - rad, r.maxY() - rad), rad, 0, M_PI / 2, true);
  lineTo(Point(r.minX() + rad, r.maxY()));
  addArc(Point(r.minX() + rad, r.maxY() - rad), rad, M_PI / 2, M_PI, true);
  lineTo(Point(r.minX(), r.minY() + rad));
  addArc(Point(r.minX() + rad, r.minY() + rad), rad, M_PI, 3 * M_PI / 2, true);
  close();
}

// The first point opens a new subpath even when one is in progress, and the result is left open.
void Path::addLines(const std::vector<Point>& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    if (i == 0) moveTo(points[i]);
    else lineTo(points[i]);
  }
}

void Path::append(const Path& other, const AffineTransform& t) {
  for (const auto& e : other.elements_) {
    PathElement n = e;
    for (auto& p : n.points) p = t.apply(p);
    // Following the appended subpaths keeps a later close() or currentPoint() right, and must come
    // before the Close case, which reads the value.
    if (n.type == Type::MoveTo) subpathStart_ = n.points[0];
    if (n.type == Type::Close) n.points[0] = subpathStart_;
    elements_.push_back(n);
  }
}

// Moving the control points is enough, since an affine map of a Bézier curve is the curve of the
// mapped points.
void Path::apply(const AffineTransform& t) {
  for (auto& e : elements_) {
    for (auto& p : e.points) p = t.apply(p);
  }
  // Kept outside the elements, so it needs the same transform or the next close() would return to
  // the old place.
  subpathStart_ = t.apply(subpathStart_);
}

namespace {

// The smallest rectangle holding every point added; empty when none was.
struct Extent {
  // Without this flag the zero corners would count as a point and stretch the box to the origin.
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void add(Point p) {
    if (!any) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      any = true;
    }
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  Rect rect() const { return any ? Rect(x0, y0, x1 - x0, y1 - y0) : Rect(); }
};

}  // namespace

// Includes control points, so it can exceed the drawn curve: heights 0, 1, 1, 0 reach 1 here but
// 0.75 in pathBoundingBox.
Rect Path::boundingBox() const {
  Extent extent;
  auto add = [&](Point p) { extent.add(p); };
  for (const auto& e : elements_) {
    switch (e.type) {
      case Type::MoveTo:
      case Type::LineTo: add(e.points[0]); break;
      case Type::QuadCurveTo: add(e.points[0]); add(e.points[1]); break;
      case Type::CurveTo: add(e.points[0]); add(e.points[1]); add(e.points[2]); break;
      case Type::Close: break;
    }
  }
  return extent.rect();
}

// Bounds the curves themselves by solving for their turning points, at more cost than boundingBox.
Rect Path::pathBoundingBox() const {
  Extent extent;
  auto add = [&](Point p) { extent.add(p); };
  Point cur;
  for (const auto& e : elements_) {
    switch (e.type) {
      case Type::MoveTo:
      case Type::LineTo:
        add(e.points[0]);
        cur = e.points[0];
        break;
      case Type::QuadCurveTo: {
        // Elevate to a cubic for one code path.
        Point c1(cur.x + 2.0 / 3 * (e.points[0].x - cur.x), cur.y + 2.0 / 3 * (e.points[0].y - cur.y));
        Point c2(e.points[1].x + 2.0 / 3 * (e.points[0].x - e.points[1].x),
                 e.points[1].y + 2.0 / 3 * (e.points[0].y - e.points[1].y));
        double lx = std::min(cur.x, e.points[1].x), hx = std::max(cur.x, e.points[1].x);
        double ly = std::min(cur.y, e.points[1].y), hy = std::max(cur.y, e.points[1].y);
        cubicExtremes(cur.x, c1.x, c2.x, e.points[1].x, lx, hx);
        cubicExtremes(cur.y, c1.y, c2.y, e.points[1].y, ly, hy);
        // The axes are solved separately, so these corners need not lie on the curve; together
        // they span its box.
        add(Point(lx, ly));
        add(Point(hx, hy));
        cur = e.points[1];
        break;
      }
      case Type::CurveTo: {
        Point end = e.points[2];
        double lx = std::min(cur.x, end.x), hx = std::max(cur.x, end.x);
        double ly = std::min(cur.y, end.y), hy = std::max(cur.y, end.y);
        cubicExtremes(cur.x, e.points[0].x, e.points[1].x, end.x, lx, hx);
        cubicExtremes(cur.y, e.points[0].y, e.points[1].y, end.y, ly, hy);
        add(Point(lx, ly));
        add(Point(hx, hy));
        cur = end;
        break;
      }
      // The closing line joins points already counted, so only the pen moves.
      case Type::Close: cur = e.points[0]; break;
    }
  }
  return extent.rect();
}

bool Path::contains(Point p, bool evenOdd) const {
  // The surface exists only to obtain a context: cairo_in_fill ignores surface size and clip, so p
  // may lie far outside the single pixel.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  detail::appendPath(cr, *this);
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  bool inside = cairo_in_fill(cr, p.x, p.y);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return inside;
}

namespace detail {
// Adds to whatever path the context already holds; it does not start a new one.
void appendPath(cairo_t* cr, const Path& path) { appendElements(cr, path.elements(), 0); }

// Replays from the given index on, and does nothing when that is at or past the end.
void appendElements(cairo_t* cr, const std::vector<PathElement>& elements, size_t from) {
  for (size_t i = from; i < elements.size(); ++i) {
    const auto& e = elements[i];
    switch (e.type) {
      case Type::MoveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
      case Type::LineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
      case Type::QuadCurveTo: {
        double cx = e.points[0].x, cy = e.points[0].y;
        // Cairo has only cubics, so the quadratic is raised using the context's own current point:
        // start (0,0), control (3,3), end (6,0) gives controls (2,2) and (4,2). With no current
        // point the control stands in as the start, matching quadCurveTo.
        if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &cx, &cy);
        Point q = e.points[0], end = e.points[1];
        cairo_curve_to(cr, cx + 2.0 / 3 * (q.x - cx), cy + 2.0 / 3 * (q.y - cy), end.x + 2.0 / 3 * (q.x - end.x),
                       end.y + 2.0 / 3 * (q.y - end.y), end.x, end.y);
        break;
      }
      case Type::CurveTo:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                       e.points[2].y);
        break;
      // Cairo then continues from the subpath start, in agreement with currentPoint().
      case Type::Close: cairo_close_path(cr); break;
    }
  }
}

cairo_line_cap_t toCairo(LineCap cap) {
  switch (cap) {
    case LineCap::Round: return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_BUTT;
  }
}

cairo_line_join_t toCairo(LineJoin join) {
  switch (join) {
    case LineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_MITER;
  }
}
}  // namespace detail

}  // namespace platform
