/*
 * Turns the JSON reply of a flow chart into geometry that is ready to draw. fromReply() reads the
 * size and passes each list to its setter. A setter builds its entries through lane(), node() or
 * line() and collects one bounding rectangle per entry, from which it builds that kind's
 * ChartIndex. Queries answer positions, so entries and rectangles have to stay in the same order.
 * The readers in `chart` answer 0, false or "" for missing or unusable members, so the builders
 * need no error path. The functions in `people` stand apart: they read a step's raw object and lay
 * out its names.
 */
#include "workflow/chart/ChartModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/base/Strings.h"
#include "platform/base/Url.h"

namespace nimbra::workflow {

using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Value;

namespace chart {

namespace {

// The pointer leads into `object` and is good only as long as that lives. A key that is absent and
// a value that is not an object both give nullptr, which the readers below turn into their
// default.
const Value* member(const Value& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

// The leading number of a text, as a number field of a form would read it.
double leadingNumber(const std::string& s) {
  const char* begin = s.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // strtod leaves `end` at `begin` when it finds no number. It also accepts "inf" and "nan", and
  // overflows on a text like "1e999"; the finite check turns these into 0, so coordinates read
  // here are always finite.
  if (end == begin || !std::isfinite(value)) return 0;
  return value;
}

double number(const Value& object, const char* key) {
  const Value* v = member(object, key);
  if (!v) return 0;
  if (v->is_number()) {
    const double d = v->get<double>();
    return std::isfinite(d) ? d : 0;
  }
  if (v->is_string()) return leadingNumber(v->get<std::string>());
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  return 0;
}

int integer(const Value& object, const char* key) {
  const double d = number(object, key);
  // Out of range counts as no number rather than undefined behaviour.
  if (d >= 2147483647.0 || d <= -2147483648.0) return 0;
  // The cast cuts toward zero: 3.9 gives 3 and -0.5 gives 0. The limits above are exclusive, so
  // the largest and the smallest int themselves also read as 0.
  return static_cast<int>(d);
}

bool truth(const Value& object, const char* key) {
  const Value* v = member(object, key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (!v->is_string()) return false;
  // Trimmed because the test below looks at the very first character. "Yes" and "true" hold by
  // their letter, "1" by its number; "false" and "0" both end at leadingNumber() with 0.
  std::string s = platform::trim(v->get<std::string>());
  if (s.empty()) return false;
  // tolower is undefined for negative values, which a plain char holding a UTF-8 byte can have;
  // hence the cast to unsigned char first.
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  if (c == 't' || c == 'y') return true;
  return leadingNumber(s) != 0;
}

std::string text(const Value& object, const char* key) {
  const Value* v = member(object, key);
  if (!v) return "";
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return platform::textOf(*v);
  return "";
}

double restingZoom(double scale) { return std::clamp(scale, kLowestRestingZoom, kHighestRestingZoom); }

// `next` and `corner` must agree exactly in x or in y, otherwise there is no target. From a corner
// at x 100, a next point at 130 gives 110, and one at 107 gives 104 (half of 7 rounded down to 3,
// taken back from 107). Toward smaller values it mirrors: 93 gives 96.
std::optional<Point> cornerTarget(Point next, Point corner) {
  // Toward the next point: 10 points along, or half way on a short segment.
  // Whole points, as doubles: a coordinate from the server may lie beyond
  // what a long holds.
  auto along = [](double to, double from) {
    const double half = std::floor(std::trunc(std::abs(to - from)) / 2);
    if (to > from) return to - from <= 10 ? to - half : from + 10;
    return from - to <= 10 ? to + half : from - 10;
  };
  if (next.x == corner.x) return Point(next.x, along(next.y, corner.y));
  if (next.y == corner.y) return Point(along(next.x, corner.x), corner.y);
  return std::nullopt;
}

}  // namespace chart

// ---------------------------------------------------------------------------
// Shapes

Path ChartModel::roundedBox(const Rect& r) {
  const double r6 = chart::kCornerRadius, d = 2 * chart::kCornerRadius;
  Path p;
  // Starts on the right edge clear of the lower corner, then goes round by lower right, lower
  // left, upper left and upper right. Each arc names the corner and a point on the edge that
  // leaves it; that point gives the direction, and the radius decides where the curve ends.
  // close() draws what is left of the right edge.
  p.moveTo(Point(r.maxX(), r.maxY() - d));
  p.addArcToPoint(Point(r.maxX(), r.maxY()), Point(r.maxX() - d, r.maxY()), r6);
  p.addArcToPoint(Point(r.minX(), r.maxY()), Point(r.minX(), r.maxY() - d), r6);
  p.addArcToPoint(Point(r.minX(), r.minY()), Point(r.maxX() - d, r.minY()), r6);
  p.addArcToPoint(Point(r.maxX(), r.minY()), Point(r.maxX(), r.maxY() - d), r6);
  p.close();
  return p;
}

namespace {

Rect rectOf(const Value& object) {
  using chart::number;
  return Rect(number(object, "x"), number(object, "y"), number(object, "width"), number(object, "height"));
}

// Begins with its own moveTo, so several segments put into one path stay unconnected.
void segment(Path& p, Point a, Point b) {
  p.moveTo(a);
  p.lineTo(b);
}

Path solid(Path p, double width) {
  p.lineWidth = width;
  return p;
}

Path dashed(Path p, std::vector<double> dash) {
  p.lineWidth = 1;
  p.dashPattern = std::move(dash);
  p.dashPhase = 0;
  return p;
}

platform::Color stateColor(int state) {
  if (state == 0) return chart::kWaitingColor;
  if (state == 1) return chart::kActiveColor;
  return chart::kDoneColor;
}

Path closedPolygon(std::initializer_list<Point> points) {
  Path p;
  bool first = true;
  for (Point q : points) {
    if (first) p.moveTo(q);
    else p.lineTo(q);
    first = false;
  }
  p.close();
  return p;
}

}  // namespace

ChartLane ChartModel::lane(size_t index, const Value& group) {
  ChartLane lane;
  lane.index = index;
  lane.text = chart::text(group, "text");
  lane.direction = chart::integer(group, "direction");
  lane.rect = rectOf(group);
  const Rect& r = lane.rect;
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  Path p;
  switch (lane.direction) {
    case 1:  // caption band down the left edge
      // The band is 35 wide; the caption takes 20 of it, starting 7 in. Direction 2 uses the same
      // measures turned on their side.
      segment(p, Point(r.minX() + 35, r.minY()), Point(r.minX() + 35, r.maxY()));
      // An edge lying at 0, on the border of the drawing, is left out; a lane starting at y 0 gets
      // no line along its top.
      if (r.minY() > 0) segment(p, Point(r.minX(), r.minY()), Point(r.maxX(), r.minY()));
      if (r.maxY() > 0) segment(p, Point(r.minX(), r.maxY()), Point(r.maxX(), r.maxY()));
      lane.outline = dashed(p, {3, 2});
      lane.captionFrame = Rect(x + 7, y, 20, h);
      lane.captionWraps = true;
      break;
    case 2:  // caption band along the top
      segment(p, Point(r.minX(), r.minY() + 35), Point(r.maxX(), r.minY() + 35));
      if (r.minX() > 0) segment(p, Point(r.minX(), r.minY()), Point(r.minX(), r.maxY()));
      if (r.maxX() > 0) segment(p, Point(r.maxX(), r.minY()), Point(r.maxX(), r.maxY()));
      lane.outline = dashed(p, {3, 2});
      lane.captionFrame = Rect(x, y + 7, w, 20);
      break;
    default:  // a closed box, its caption at the top
      lane.outline = dashed(roundedBox(r), {2, 3, 5, 3});
      lane.captionFrame = Rect(x, y, w, 35);
      break;
  }
  return lane;
}

std::optional<ChartNode> ChartModel::node(size_t index, const Value& object) {
  ChartNode n;
  // A missing or unreadable type reads as 0, so such an object is still drawn, as an ellipse with
  // a triangle.
  n.nodeType = chart::integer(object, "nodeType");
  // Other types are steps the chart does not show: no shape, caption or tap.
  if (n.nodeType < 0 || n.nodeType > 3) return std::nullopt;
  n.index = index;
  // The whole object is kept because members without a field here are needed later: people::rows()
  // takes its name lists from such an object.
  n.object = object;
  n.id = chart::text(object, "id");
  n.name = chart::text(object, "nodeName");
  n.state = chart::integer(object, "operatortType");
  n.color = stateColor(n.state);
  n.rect = rectOf(object);
  const double x = n.rect.origin.x, y = n.rect.origin.y, w = n.rect.size.width, h = n.rect.size.height;
  const double cx = x + w / 2;
  switch (n.nodeType) {
    case 0:
    case 3: {
      n.outline.push_back(solid(Path::ellipseIn(n.rect), 2));
      Path bar;
      // The bar lies 20 above the bottom of the ellipse and leaves room for the symbol, whose
      // middle is 10 above the bottom for both the triangle and the square.
      segment(bar, Point(x + 6, y + h - 20), Point(x + w - 6, y + h - 20));
      n.outline.push_back(solid(bar, 2));
      if (n.nodeType == 0)
        n.symbol = closedPolygon({Point(cx - 5, y + h - 16), Point(cx - 5, y + h - 4), Point(cx + 7, y + h - 10)});
      else
        n.symbol = closedPolygon(
            {Point(cx - 5, y + h - 15), Point(cx - 5, y + h - 5), Point(cx + 5, y + h - 5), Point(cx + 5, y + h - 15)});
      break;
    }
    case 1:
      n.outline.push_back(solid(
          closedPolygon({Point(x, y + h / 2), Point(x + w / 2, y), Point(x + w, y + h / 2), Point(x + w / 2, y + h)}),
          2));
      break;
    case 2: n.outline.push_back(solid(roundedBox(n.rect), 2)); break;
  }
  const bool box = n.nodeType == 2;
  // The caption sits about half way down the shape and reaches 5 past it on either side. The hit
  // rectangle takes its x and width from it, so the caption has to be set first. A box 40 high at
  // y 100 has its caption at 113 and can be tapped from 95 to 175 (40 + 20 + 20 high, starting 5
  // above).
  n.captionFrame = Rect(x - 5, y + h / 2 - (box ? 7 : 8), w + 10, 20);
  // The step and its caption, with room around them for a finger.
  n.hitRect = Rect(n.captionFrame.origin.x, y - 5, n.captionFrame.size.width,
                   h + (box ? 20 : 10) + n.captionFrame.size.height);
  return n;
}

std::vector<Point> ChartModel::pointsOf(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // A text without a comma, the empty one included, gives one part and so no points. Empty parts
    // are kept, as dropping one would shift x and y for all that follow.
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::vector<Point> points;
  if (parts.size() < 2) return points;
  auto read = [](const std::string& part) { return chart::leadingNumber(part); };
  // Halving rounds down, which drops an unpaired last part: "10,20,30" gives only (10, 20). A part
  // that is no number counts as 0.
  for (size_t k = 0; k < parts.size() / 2; ++k) points.emplace_back(read(parts[2 * k]), read(parts[2 * k + 1]));
  return points;
}

Path ChartModel::polyline(const std::vector<Point>& points) {
  Path p;
  p.lineWidth = 2;
  if (points.empty()) return p;
  p.moveTo(points[0]);
  // (0, 0) stands for "no point before", so the first point takes the straight branch.
  Point previous(0, 0);
  // The distance in whole points, as a double: a coordinate from the server
  // may lie far beyond what a long holds (casting it was undefined, and in
  // practice made a far point look next door).
  auto whole = [](double d) { return std::trunc(std::abs(d)); };
  for (size_t i = 0; i < points.size(); ++i) {
    const Point at = points[i];
    const bool last = i + 1 == points.size();
    // The last point has to go this way too, since the other branch reads points[i + 1].
    if ((previous.x == 0 && previous.y == 0) || last) {
      p.lineTo(at);
    } else {
      const Point next = points[i + 1];
      // A point in a run (off by a point or so) is passed straight.
      const bool vertical = whole(previous.x - at.x) <= 1 && whole(at.x - next.x) < 2;
      const bool horizontal = whole(previous.y - at.y) <= 1 && whole(at.y - next.y) < 2;
      const auto target = vertical || horizontal ? std::nullopt : chart::cornerTarget(next, at);
      // A corner into a slanted segment has no target on it: it is drawn
      // straight rather than rounded toward the drawing's origin.
      if (target) p.addArcToPoint(at, *target, chart::kCornerRadius);
      else p.lineTo(at);
    }
    previous = at;
  }
  return p;
}

Path ChartModel::arrow(Point start, Point end) {
  const double a = std::atan2(end.y - start.y, end.x - start.x);
  const double third = 2 * M_PI / 3;
  // `back` is the centre of a circle of radius 5 through the tip; p1 and p2 lie on it 120 degrees
  // to either side. For a line from (0, 0) to (100, 0) that is back (95, 0), p1 (92.5, 4.33) and
  // p2 (92.5, -4.33). Passing through `back` between them notches the barb.
  const Point back(end.x - 5 * std::cos(a), end.y - 5 * std::sin(a));
  const Point p1(back.x + 5 * std::cos(a + third), back.y + 5 * std::sin(a + third));
  const Point p2(back.x + 5 * std::cos(a + 2 * third), back.y + 5 * std::sin(a + 2 * third));
  Path p;
  p.lineWidth = 2;
  p.moveTo(end);
  p.lineTo(p1);
  p.lineTo(back);
  p.lineTo(p2);
  p.lineTo(end);
  return p;
}

ChartLine ChartModel::line(const Value& object) {
  ChartLine l;
  l.passed = chart::truth(object, "ispass");
  l.color = l.passed ? chart::kPassedColor : chart::kNotPassedColor;
  std::string source = chart::text(object, "newPoints");
  // "newPoints" wins whenever it has any text, even text that yields no point; "points" is read
  // only when it is empty.
  if (source.empty()) source = chart::text(object, "points");
  l.points = pointsOf(source);
  l.polyline = polyline(l.points);
  if (l.points.size() >= 2) l.arrow = arrow(l.points[l.points.size() - 2], l.points.back());
  return l;
}

// ---------------------------------------------------------------------------
// Lists and selection

namespace {
const Value& listOrEmpty(const Value& list) {
  static const Value empty = Value::array();
  return list.is_array() ? list : empty;
}
}  // namespace

namespace {
Rect around(std::initializer_list<Rect> rects, double margin) {
  // Starting from infinities lets the first rectangle set all four sides, so `rects` must not be
  // empty.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Rect& r : rects) {
    x0 = std::min(x0, r.minX());
    y0 = std::min(y0, r.minY());
    x1 = std::max(x1, r.maxX());
    y1 = std::max(y1, r.maxY());
  }
  return Rect(x0 - margin, y0 - margin, x1 - x0 + 2 * margin, y1 - y0 + 2 * margin);
}

// Room for the dashes and strokes (width 2), and for a line's barb (5).
constexpr double kStrokeMargin = 2;
constexpr double kBarbMargin = 8;
}  // namespace

ChartModel ChartModel::fromReply(const Value& reply) {
  ChartModel model;
  model.contentSize_ = platform::Size(chart::number(reply, "maxWidth"), chart::number(reply, "maxHeight"));
  static const Value none = Value::array();
  auto list = [&](const char* key) -> const Value& {
    if (!reply.is_object()) return none;
    auto it = reply.find(key);
    return it == reply.end() ? none : *it;
  };
  // The order of the three calls is free: each setter touches only its own list and index.
  model.setNodes(list("nodes"));
  model.setGroups(list("groups"));
  model.setLines(list("lines"));
  return model;
}

void ChartModel::setGroups(const Value& groups) {
  lanes_.clear();
  const Value& list = listOrEmpty(groups);
  std::vector<Rect> bounds;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].is_object()) {
      // lane() gets the position in the reply, while the index works with positions in lanes_.
      // They part where an entry is skipped: an object, a number and an object give lanes 0 and 1
      // with `index` 0 and 2.
      lanes_.push_back(lane(i, list[i]));
      bounds.push_back(around({lanes_.back().rect, lanes_.back().captionFrame}, kStrokeMargin));
    }
  laneIndex_ = ChartIndex(std::move(bounds));
}

void ChartModel::setNodes(const Value& nodes) {
  // Ends the life of every ChartNode pointer that nodeAt() or touchEnded() gave out. The selection
  // is held as an id and stays as it was.
  nodes_.clear();
  const Value& list = listOrEmpty(nodes);
  std::vector<Rect> bounds;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].is_object())
      if (auto n = node(i, list[i])) {
        // Measured before `n` is moved away. The hit rectangle must be part of the bounds, because
        // nodeAt() sees only the steps the index answers for a point.
        bounds.push_back(around({n->rect, n->captionFrame, n->hitRect}, kStrokeMargin));
        nodes_.push_back(std::move(*n));
      }
  nodeIndex_ = ChartIndex(std::move(bounds));
}

void ChartModel::setLines(const Value& lines) {
  lines_.clear();
  std::vector<Rect> bounds;
  for (const Value& object : listOrEmpty(lines))
    if (object.is_object()) {
      lines_.push_back(line(object));
      const auto& points = lines_.back().points;
      // The line stays in lines_, so it needs a rectangle as well; without one, every later line
      // would be found under its neighbour's position.
      if (points.empty()) {
        bounds.push_back(Rect(NAN, NAN, 0, 0));  // nothing to draw: meets nothing
        continue;
      }
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (const Point& q : points) {
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
      }
      bounds.push_back(Rect(x0 - kBarbMargin, y0 - kBarbMargin, x1 - x0 + 2 * kBarbMargin, y1 - y0 + 2 * kBarbMargin));
    }
  lineIndex_ = ChartIndex(std::move(bounds));
}

const ChartNode* ChartModel::nodeAt(Point point) const {
  // The first in list order whose hit rectangle holds the point.
  for (size_t i : nodeIndex_.query(Rect(point.x, point.y, 0, 0)))
    if (nodes_[i].hitRect.contains(point)) return &nodes_[i];
  return nullptr;
}

const ChartNode* ChartModel::touchEnded(Point point) {
  const ChartNode* hit = nodeAt(point);
  // A step without an id leaves currentNode_ empty although it is selected, so only currentState_
  // tells whether there is a selection.
  currentState_ = hit ? 2 : 1;
  currentNode_ = hit ? hit->id : "";
  return hit;
}

// ---------------------------------------------------------------------------
// People

namespace people {

std::vector<std::string> splitNames(const std::string& text) {
  if (text.empty()) return {};
  std::string names = text;
  // Takes off one space at most: "a b " gives two names, while a lone space leaves an empty text
  // and so one empty name.
  if (names.back() == ' ') names.pop_back();
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t space = names.find(' ', start);
    out.push_back(names.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return out;
}

double gridHeight(size_t count) {
  // Also keeps `count - 1` below from wrapping round. 3 names give 40, 4 give 70 and 7 give 100.
  if (count == 0) return 30;
  return 40 + 30 * static_cast<double>((count - 1) / 3);
}

Rect nameFrame(size_t i, bool inScrollView) {
  return Rect(static_cast<double>(i % 3) * 90 + (inScrollView ? 0 : 45), static_cast<double>(i / 3) * 30 + 5, 80, 30);
}

std::vector<Row> rows(const Value& node, double tableHeight) {
  const auto operators = splitNames(chart::text(node, "operatorNames"));
  const auto notOperators = splitNames(chart::text(node, "notOperatorNames"));
  const auto viewers = splitNames(chart::text(node, "viewOperatorNames"));
  // Read the same way as in node(), so the rows agree with the step's colour. `tableHeight` counts
  // only for state 1, where 300 gives three rows of 100 whatever the number of names; the other
  // rows grow with their names and do not scroll.
  switch (chart::integer(node, "operatortType")) {
    case 0: return {Row{operators, "node-a", gridHeight(operators.size()), false}};
    case 1: {
      const double share = tableHeight / 3;
      return {Row{notOperators, "node-c", share, true}, Row{viewers, "node-b", share, true},
              Row{operators, "node-a", share, true}};
    }
    default: return {Row{notOperators, "node-c", gridHeight(notOperators.size()), false}};
  }
}

}  // namespace people

}  // namespace nimbra::workflow
