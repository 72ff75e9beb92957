#pragma once
// Painting a layer's items with cairo: the same strokes, texts and placed
// words whether a stroke layer draws itself on screen or the review writes
// its result on a worker. Pure functions of the data they are given (no
// view is read), so any thread may call them with a context of its own.
//
// A stroke has round caps and joins; in colour 7 (the rubber) it clears
// what lies under it in the context (so a caller that wants marks erased
// but not the page under them paints the marks into a layer of their own).
// A text is drawn in its font size one line high, 5 points below its
// editor's frame and cut at the frame's right edge; a placed word at its
// scale, its box's top left at its rectangle's origin (scale 0: nothing).
#include <cstdint>
#include <vector>

#include "handwriting/StrokeData.h"
#include "platform/graphics/Context.h"

typedef struct _cairo_surface cairo_surface_t;

namespace nimbra::handwriting {

// Which items a layer draws: point lists (palette layers, the region pad)
// or line, text and word items (review pages). The rest it leaves out.
enum class StrokeFamily { PointLists, Items };

void strokePoints(platform::Context& context, const std::vector<platform::Point>& points, int color, double width);
void paintEntry(platform::Context& context, const StrokeEntry& entry, StrokeFamily family);
// Every entry in order, with round caps and joins.
void paintStrokes(platform::Context& context, const StrokeData& data, StrokeFamily family);

// A layer's finished items as they were last painted, kept between paints
// so that what a finger adds costs its own strokes and not every stroke
// made before it: the pixels of exactly what the last paint covered (the
// context's clip, at its transform and device scale), and how many items
// they hold.
//
// paint() draws `data` as paintStrokes() does. When the context draws at
// the same transform and scale as last time, within the pixels kept (the
// window redrawing a part of the layer draws it clipped to that part), and
// `version` is the same, the kept pixels are copied over, once the items
// added since are painted onto them; anything else (another place or zoom,
// a scroll, an item removed: the caller raises `version`) paints everything
// anew and keeps it. A recording context, a turned one, or an area over
// kMaxPixels is painted directly and nothing is kept.
class KeptStrokes {
 public:
  static constexpr long long kMaxPixels = 4LL << 20;
  enum class Paint { Direct, Anew, Added, Copied };

  KeptStrokes() = default;
  ~KeptStrokes();
  KeptStrokes(const KeptStrokes&) = delete;
  KeptStrokes& operator=(const KeptStrokes&) = delete;

  void paint(platform::Context& context, const StrokeData& data, StrokeFamily family, uint64_t version);
  // Lets the pixels go.
  void drop();
  // What the last paint did.
  Paint lastPaint() const { return last_; }

 private:
  struct Key {
    double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;  // user to device
    double sx = 0, sy = 0;                               // device scale
    StrokeFamily family = StrokeFamily::Items;
    bool operator==(const Key&) const = default;
  };
  struct Pixels {
    int x = 0, y = 0, width = 0, height = 0;
    bool holds(const Pixels& o) const {
      return o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
    }
  };
  cairo_surface_t* surface_ = nullptr;
  Key key_;
  Pixels kept_;
  uint64_t version_ = 0;
  size_t count_ = 0;
  Paint last_ = Paint::Direct;
};

// Whether `data` painted over `area` (the layer's size, points) leaves a
// mark: false for nothing, for rubber strokes alone and for strokes the
// rubber took away again.
bool leavesInk(const StrokeData& data, StrokeFamily family, platform::Size area);

}  // namespace nimbra::handwriting
