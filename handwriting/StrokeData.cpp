/*
 * Converts a drawing's entries to a Value and back. Writing spreads each entry over three parallel
 * arrays (items, colours, sizes), so an entry is whatever stands at the same index in all three.
 * Reading works from the inside out: each small reader gives nothing when its part has the wrong
 * shape, the refusal passes up to the whole item, and the top level drops and counts that entry,
 * then carries on with the next. Indexes are written as held and clamped to their tables only on
 * reading.
 */
#include "handwriting/StrokeData.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/base/Overloaded.h"
#include "platform/base/ValueReading.h"

namespace nimbra::handwriting {

using platform::Point;
using platform::Rect;
using platform::Value;

// ---------------------------------------------------------------------------
// Writing

namespace {

Value pointValue(const Point& p) { return Value::array({p.x, p.y}); }

Value pointsValue(const std::vector<Point>& points) {
  Value list = Value::array();
  for (const Point& p : points) list.push_back(pointValue(p));
  return list;
}

Value rectValue(const Rect& r) { return Value::array({r.x(), r.y(), r.size.width, r.size.height}); }

// A word's path as its subpaths of points (the layers build paths of
// moves and lines only; a curve is kept by its end point).
Value pathValue(const platform::Path& path) {
  Value subpaths = Value::array();
  for (const auto& element : path.elements()) {
    using Type = platform::PathElement::Type;
    // A close has no point of its own to keep, so a closed outline reads back as an open line.
    if (element.type == Type::Close) continue;
    // The empty check gives back() a list to work on even when the path does not begin with a
    // move. Move, line, line, move, line becomes two lists, of three points and two.
    if (element.type == Type::MoveTo || subpaths.empty()) subpaths.push_back(Value::array());
    subpaths.back().push_back(pointValue(element.endPoint()));
  }
  return subpaths;
}

// A point list is written as a bare array and the other kinds as objects with a type tag; readItem
// tells them apart by exactly that. A new kind of item needs a case here and a branch there.
Value itemValue(const StrokeItem& item) {
  return std::visit(
      platform::Overloaded{
          [](const PointList& list) { return pointsValue(list.points); },
          [](const LineItem& line) { return Value{{kTypeKey, kTypeLine}, {kPathKey, pointsValue(line.points)}}; },
          [](const TextItem& text) {
            return Value{{kTypeKey, kTypeText}, {kPathKey, Value::array({text.text, rectValue(text.frame)})}};
          },
          [](const PlacedWord& placed) {
            // A null word is written as a default record, so the item still fills its slot and the
            // three arrays stay in step.
            const DYPathModel empty;
            const DYPathModel& w = placed.word ? *placed.word : empty;
            Value record{{"path", pathValue(*w.pathRef)},
                         {"pathWidth", w.pathWidth},
                         {"pathColorInt", w.pathColorInt},
                         {"pathRect", rectValue(w.pathRect)},
                         {"pathScale", w.pathScale}};
            return Value{{kTypeKey, kTypePath}, {kPathKey, std::move(record)}};
          },
      },
      item);
}

// ---------------------------------------------------------------------------
// Reading

std::optional<double> finiteNumber(const Value& v) {
  // NaN and infinity are refused like non-numbers, so they never reach a coordinate, width or
  // scale.
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<Point> readPoint(const Value& v) {
  if (!v.is_array() || v.size() != 2) return std::nullopt;
  auto x = finiteNumber(v[0]), y = finiteNumber(v[1]);
  if (!x || !y) return std::nullopt;
  return Point(*x, *y);
}

// One bad point refuses the whole list, rather than joining its neighbours by a line nobody drew.
// An empty array is valid and gives no points.
std::optional<std::vector<Point>> readPoints(const Value& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<Point> points;
  points.reserve(v.size());
  for (const Value& p : v) {
    auto point = readPoint(p);
    if (!point) return std::nullopt;
    points.push_back(*point);
  }
  return points;
}

std::optional<Rect> readRect(const Value& v) {
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  double parts[4];
  for (size_t i = 0; i < 4; ++i) {
    auto n = finiteNumber(v[i]);
    if (!n) return std::nullopt;
    parts[i] = *n;
  }
  return Rect(parts[0], parts[1], parts[2], parts[3]);
}

// The result is not yet a valid index: 5000 comes back as 1000, and the caller must still clamp it
// to its own table.
std::optional<int> readIndex(const Value& v) {
  auto n = platform::wholeNumberOf(v);
  if (!n) return std::nullopt;
  // Clamped to a range far outside every table first, so a huge number
  // cannot wrap on the way to int.
  return static_cast<int>(std::clamp<long long>(*n, -1000, 1000));
}

// All five fields are required; a missing one counts the same as a malformed one and refuses the
// word.
std::optional<DYPathModel> readRecord(const Value& v) {
  if (!v.is_object()) return std::nullopt;
  auto width = v.contains("pathWidth") ? finiteNumber(v["pathWidth"]) : std::nullopt;
  auto scale = v.contains("pathScale") ? finiteNumber(v["pathScale"]) : std::nullopt;
  auto color = v.contains("pathColorInt") ? readIndex(v["pathColorInt"]) : std::nullopt;
  auto rect = v.contains("pathRect") ? readRect(v["pathRect"]) : std::nullopt;
  if (!width || !scale || !color || !rect || !v.contains("path") || !v["path"].is_array()) return std::nullopt;
  auto path = std::make_shared<platform::Path>();
  for (const Value& subpath : v["path"]) {
    auto points = readPoints(subpath);
    if (!points) return std::nullopt;
    for (size_t i = 0; i < points->size(); ++i) {
      // Mirrors pathValue: [[a, b, c], [d]] becomes move a, line b, line c, move d. An empty
      // subpath adds nothing.
      if (i == 0) path->moveTo((*points)[i]);
      else path->lineTo((*points)[i]);
    }
  }
  DYPathModel record;
  record.pathRef = std::move(path);
  record.pathWidth = *width;
  record.pathScale = *scale;
  record.pathColorInt = clampColorIndex(*color);
  record.pathRect = *rect;
  return record;
}

std::optional<StrokeItem> readItem(const Value& v) {
  if (v.is_array()) {
    auto points = readPoints(v);
    if (!points) return std::nullopt;
    return StrokeItem(PointList{std::move(*points)});
  }
  if (!v.is_object() || !v.contains(kTypeKey) || !v[kTypeKey].is_string() || !v.contains(kPathKey))
    return std::nullopt;
  const std::string type = v[kTypeKey].get<std::string>();
  const Value& content = v[kPathKey];
  if (type == kTypeLine) {
    auto points = readPoints(content);
    if (!points) return std::nullopt;
    return StrokeItem(LineItem{std::move(*points)});
  }
  if (type == kTypeText) {
    if (!content.is_array() || content.size() != 2 || !content[0].is_string()) return std::nullopt;
    auto frame = readRect(content[1]);
    if (!frame) return std::nullopt;
    return StrokeItem(TextItem{content[0].get<std::string>(), *frame});
  }
  if (type == kTypePath) {
    auto record = readRecord(content);
    if (!record) return std::nullopt;
    return StrokeItem(PlacedWord{std::make_shared<const DYPathModel>(std::move(*record))});
  }
  // An unknown tag is refused, so the entry is counted as skipped.
  return std::nullopt;
}

// Decides which table an entry's size index belongs to: text sizes for typed texts and placed
// words, pen widths for the rest.
bool isText(const StrokeItem& item) {
  return std::holds_alternative<TextItem>(item) || std::holds_alternative<PlacedWord>(item);
}

// The pointer leads into `value` itself, so it is good only as long as `value` lives unchanged.
const Value* arrayAt(const Value& value, const char* key) {
  if (!value.contains(key) || !value[key].is_array()) return nullptr;
  return &value[key];
}

}  // namespace

Value StrokeData::toValue() const {
  Value paths = Value::array(), colors = Value::array(), sizes = Value::array();
  for (const StrokeEntry& entry : entries) {
    paths.push_back(itemValue(entry.item));
    colors.push_back(entry.color);
    sizes.push_back(entry.size);
  }
  return Value{{kPathsKey, std::move(paths)}, {kColorsKey, std::move(colors)}, {kSizesKey, std::move(sizes)}};
}

// Null gives an empty drawing with nothing skipped; any other non-object counts as one skipped.
// `skipped` may be null.
StrokeData StrokeData::fromValue(const Value& value, size_t* skipped) {
  StrokeData data;
  size_t left = 0;
  if (value.is_object()) {
    const Value* paths = arrayAt(value, kPathsKey);
    const Value* colors = arrayAt(value, kColorsKey);
    const Value* sizes = arrayAt(value, kSizesKey);
    const size_t longest = std::max({paths ? paths->size() : 0, colors ? colors->size() : 0,
                                     sizes ? sizes->size() : 0});
    // Only indexes present in all three arrays can be paired. Lengths 5, 4 and 5 give 4 entries to
    // read and 1 skipped; with one array missing, nothing is read and the longest length is
    // skipped.
    const size_t count = paths && colors && sizes ? std::min({paths->size(), colors->size(), sizes->size()}) : 0;
    left = longest - count;
    for (size_t i = 0; i < count; ++i) {
      auto item = readItem((*paths)[i]);
      auto color = readIndex((*colors)[i]);
      auto size = readIndex((*sizes)[i]);
      if (!item || !color || !size) {
        ++left;
        continue;
      }
      const int sizeIndex = isText(*item) ? clampTextSizeIndex(*size) : clampPenWidthIndex(*size);
      data.entries.push_back(StrokeEntry{std::move(*item), clampColorIndex(*color), sizeIndex});
    }
  } else if (!value.is_null()) {
    left = 1;
  }
  if (skipped) *skipped = left;
  return data;
}

}  // namespace nimbra::handwriting
