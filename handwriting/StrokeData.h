#pragma once
// What a stroke layer holds, as typed values: the drawn items, oldest
// first, each with its colour index and its size index (a pen-width index
// for strokes, a text-size index for texts and placed words; the tables
// are in core/PenTables.h).
//
// An item is one of four shapes. The palette's layers (writing pad,
// whiteboard, the review's region pad) record point lists; the review's
// page layers record line items, text items and placed words.
//
// Where the content crosses the notification bus or is kept as a saved
// state it becomes a dictionary of three parallel arrays:
//
//   {"LITE_DATA_PATHS":  [item, ...],
//    "LITE_DATA_COLORS": [colour index, ...],
//    "LITE_DATA_SIZES":  [size index, ...]}
//
// with an item written as
//   point list   [[x, y], ...]
//   line item    {"LITE_TYPE": "LITE_TYPE_LINE", "LITE_PATH": [[x, y], ...]}
//   text item    {"LITE_TYPE": "LITE_TYPE_TEXT", "LITE_PATH": [text, [x, y, w, h]]}
//   placed word  {"LITE_TYPE": "LITE_TYPE_PATH", "LITE_PATH": {"path": [[[x, y], ...], ...],
//                 "pathWidth", "pathColorInt", "pathRect": [x, y, w, h], "pathScale"}}
//
// Reading such a dictionary back never trusts it: it may be a saved state
// of another version or a hand-over somebody else wrote. An item whose
// entry in any of the three arrays has the wrong shape is left out whole
// (never drawn half), positions past the shortest array are left out, and
// an index outside its table is clamped to the nearest entry (0 reads as
// 1, 9 as the rubber).
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "core/PenTables.h"

namespace nimbra::handwriting {

// The tables of the indexes (core/PenTables.h).
using pen::clampColorIndex;
using pen::clampTextSizeIndex;
using pen::colorOf;
using pen::kRubberColor;
using pen::kTextFontName;
using pen::textSizeOf;
inline int clampPenWidthIndex(int index) { return pen::clampWidthIndex(index); }
inline double penWidthOf(int index) { return pen::widthOf(index); }

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------

// One handwritten word as a path: the strokes of the word, the pen it was
// written with and, once a host places it on a page, where and how large.
struct DYPathModel {
  // The word's strokes, in the coordinates of the pad it was written on.
  // Shared, never changed after the word was made.
  std::shared_ptr<const platform::Path> pathRef = std::make_shared<platform::Path>();
  // Line width in points at scale 1.
  double pathWidth = 0;
  // On the pad: the bounding box of the path. Placed: the origin is the
  // word's top-left corner on the target layer, the size the path's box.
  platform::Rect pathRect;
  // The scale the word is drawn at on its target layer (set by the host
  // that places it; a word at scale 0 is not drawn).
  double pathScale = 0;
  int pathColorInt = 1;
  platform::Color pathColor() const { return colorOf(pathColorInt); }
};

// A stroke of a palette layer, in touch order: first point where the finger
// went down, last where it went up.
struct PointList {
  std::vector<platform::Point> points;
  friend bool operator==(const PointList&, const PointList&) = default;
};
// A pen or rubber stroke over a review page.
struct LineItem {
  std::vector<platform::Point> points;
  friend bool operator==(const LineItem&, const LineItem&) = default;
};
// A typed text and the frame of the editor it was typed in. It is drawn
// kTextDrop points below the frame's top.
inline constexpr double kTextDrop = 5;
struct TextItem {
  std::string text;
  platform::Rect frame;
  friend bool operator==(const TextItem&, const TextItem&) = default;
};
// A handwritten word placed on a review page. Copies share the record.
struct PlacedWord {
  std::shared_ptr<const DYPathModel> word;
  friend bool operator==(const PlacedWord& a, const PlacedWord& b) { return a.word == b.word; }
};

using StrokeItem = std::variant<PointList, LineItem, TextItem, PlacedWord>;

struct StrokeEntry {
  StrokeItem item;
  int color = 1;  // colour index
  int size = 1;   // pen-width index (strokes) or text-size index (texts, words)
  friend bool operator==(const StrokeEntry&, const StrokeEntry&) = default;
};

// A layer's content, oldest item first.
struct StrokeData {
  std::vector<StrokeEntry> entries;

  bool empty() const { return entries.empty(); }
  size_t size() const { return entries.size(); }

  // The dictionary form (see the top of this file).
  platform::Value toValue() const;
  // Reads the dictionary form: every item of the right shape, in order; the
  // rest left out (see the top of this file). `skipped` counts what was
  // left out, when given. Anything but an object gives no items.
  static StrokeData fromValue(const platform::Value& value, size_t* skipped = nullptr);

  friend bool operator==(const StrokeData&, const StrokeData&) = default;
};

// The keys of the dictionary form.
inline constexpr const char* kPathsKey = "LITE_DATA_PATHS";
inline constexpr const char* kColorsKey = "LITE_DATA_COLORS";
inline constexpr const char* kSizesKey = "LITE_DATA_SIZES";
inline constexpr const char* kTypeKey = "LITE_TYPE";
inline constexpr const char* kPathKey = "LITE_PATH";
inline constexpr const char* kTypeLine = "LITE_TYPE_LINE";
inline constexpr const char* kTypeText = "LITE_TYPE_TEXT";
inline constexpr const char* kTypePath = "LITE_TYPE_PATH";

}  // namespace nimbra::handwriting
