#pragma once
// Which items of a flow chart meet a rectangle of the drawing, found
// without looking at the rest: a chart may hold tens of thousands of steps,
// and a redraw (every touch, every zoom) paints only what is on the screen.
//
// A grid of at most kMostCells cells over the items' extent; each cell
// lists the items whose bounds meet it, built in one pass of counting and
// one of filling (linear in the items and the cells they cover). An item
// that would cover more than kMostCellsPerItem cells (a lane as tall as the
// chart, a line drawn across it, a coordinate far out) is kept in a short
// list of its own that every query tests item by item, so no reply can
// make the build more than linear. Coordinates that are not finite make an
// empty rectangle that meets nothing.
//
// Built on any thread; const afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace nimbra::workflow {

class ChartIndex {
 public:
  static constexpr size_t kMostCells = 256 * 256;
  static constexpr size_t kMostCellsPerItem = 64;

  ChartIndex() = default;
  // Item i covers bounds[i].
  explicit ChartIndex(std::vector<platform::Rect> bounds);

  // The items whose bounds meet `rect`, in ascending order, each once.
  std::vector<size_t> query(const platform::Rect& rect) const;
  size_t size() const { return bounds_.size(); }

 private:
  struct Span {
    size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive cells
  };
  bool spanOf(const platform::Rect& r, Span& span) const;

  std::vector<platform::Rect> bounds_;
  double originX_ = 0, originY_ = 0, cell_ = 1;
  size_t columns_ = 0, rows_ = 0;
  std::vector<uint32_t> offsets_;  // cell c lists items_[offsets_[c] .. offsets_[c + 1])
  std::vector<uint32_t> items_;
  std::vector<uint32_t> wide_;
};

}  // namespace nimbra::workflow
