/*
 * Finds which of a fixed list of rectangles meet a given one without testing them all. The
 * constructor lays a uniform grid over the rectangles' joint extent and files each index under the
 * cells it covers, packed into one array with an offset per cell. Rectangles covering too many
 * cells go to a separate list instead. A query walks the cells under its rectangle plus that list,
 * tests each candidate exactly, and returns positions in the original list.
 */
#include "workflow/chart/ChartIndex.h"

#include <algorithm>
#include <cmath>

namespace nimbra::workflow {

using platform::Rect;

namespace {
bool usable(const Rect& r) {
  return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.maxX()) && std::isfinite(r.maxY()) &&
         r.width() >= 0 && r.height() >= 0;
}
// Edges count, so rectangles that only touch meet, and one of zero width or height can still be
// found.
bool meets(const Rect& a, const Rect& b) {
  return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}
}  // namespace

ChartIndex::ChartIndex(std::vector<Rect> bounds) : bounds_(std::move(bounds)) {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Rect& r : bounds_) {
    if (!usable(r)) continue;
    minX = std::min(minX, r.minX());
    minY = std::min(minY, r.minY());
    maxX = std::max(maxX, r.maxX());
    maxY = std::max(maxY, r.maxY());
  }
  // Without a usable rectangle minX stays at +infinity and maxX at -infinity.
  if (!(minX <= maxX)) return;  // nothing drawable
  // Square cells, as many as the bound allows along the longer side.
  const double side = std::max({maxX - minX, maxY - minY, 1.0});
  const double perSide = std::sqrt(static_cast<double>(kMostCells));
  // Cells are at least 16 units wide: an extent 100 wide and 60 high gets 7 columns and 4 rows, if
  // the bound allows that many.
  cell_ = std::max(side / perSide, 16.0);
  originX_ = minX;
  originY_ = minY;
  columns_ = std::min(static_cast<size_t>(perSide), static_cast<size_t>((maxX - minX) / cell_) + 1);
  rows_ = std::min(static_cast<size_t>(perSide), static_cast<size_t>((maxY - minY) / cell_) + 1);

  std::vector<Span> spans(bounds_.size());
  std::vector<uint8_t> placed(bounds_.size(), 0);
  // Counts go one slot late, so that the running sum leaves cell c's items at offsets_[c] up to
  // offsets_[c + 1]. Cells holding 2, 0 and 3 items give 0, 2, 2, 5.
  offsets_.assign(columns_ * rows_ + 1, 0);
  for (size_t i = 0; i < bounds_.size(); ++i) {
    if (!usable(bounds_[i]) || !spanOf(bounds_[i], spans[i])) continue;
    const Span& s = spans[i];
    if ((s.x1 - s.x0 + 1) * (s.y1 - s.y0 + 1) > kMostCellsPerItem) {
      wide_.push_back(static_cast<uint32_t>(i));
      continue;
    }
    placed[i] = 1;
    for (size_t y = s.y0; y <= s.y1; ++y)
      for (size_t x = s.x0; x <= s.x1; ++x) ++offsets_[y * columns_ + x + 1];
  }
  for (size_t c = 1; c < offsets_.size(); ++c) offsets_[c] += offsets_[c - 1];
  items_.resize(offsets_.back());
  // A write position per cell; advancing offsets_ itself would lose the starts that query() reads.
  std::vector<uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
  for (size_t i = 0; i < bounds_.size(); ++i) {
    if (!placed[i]) continue;
    const Span& s = spans[i];
    for (size_t y = s.y0; y <= s.y1; ++y)
      for (size_t x = s.x0; x <= s.x1; ++x) items_[fill[y * columns_ + x]++] = static_cast<uint32_t>(i);
  }
}

bool ChartIndex::spanOf(const Rect& r, Span& span) const {
  if (columns_ == 0 || rows_ == 0) return false;
  auto cellOf = [this](double v, double origin, size_t count) -> std::ptrdiff_t {
    const double c = std::floor((v - origin) / cell_);
    if (c < 0) return -1;
    // Limited while still a double, since converting a value too large for the integer type is
    // undefined.
    if (c >= static_cast<double>(count)) return static_cast<std::ptrdiff_t>(count);
    return static_cast<std::ptrdiff_t>(c);
  };
  const auto x0 = cellOf(r.minX(), originX_, columns_), x1 = cellOf(r.maxX(), originX_, columns_);
  const auto y0 = cellOf(r.minY(), originY_, rows_), y1 = cellOf(r.maxY(), originY_, rows_);
  if (x1 < 0 || y1 < 0 || x0 >= static_cast<std::ptrdiff_t>(columns_) || y0 >= static_cast<std::ptrdiff_t>(rows_))
    return false;
  span.x0 = static_cast<size_t>(std::max<std::ptrdiff_t>(x0, 0));
  span.y0 = static_cast<size_t>(std::max<std::ptrdiff_t>(y0, 0));
  span.x1 = std::min(static_cast<size_t>(x1), columns_ - 1);
  span.y1 = std::min(static_cast<size_t>(y1), rows_ - 1);
  return true;
}

std::vector<size_t> ChartIndex::query(const Rect& rect) const {
  std::vector<size_t> found;
  if (!usable(rect)) return found;
  for (uint32_t i : wide_)
    if (meets(bounds_[i], rect)) found.push_back(i);
  Span s;
  if (spanOf(rect, s))
    for (size_t y = s.y0; y <= s.y1; ++y)
      for (size_t x = s.x0; x <= s.x1; ++x) {
        const size_t c = y * columns_ + x;
        for (uint32_t k = offsets_[c]; k < offsets_[c + 1]; ++k)
          if (meets(bounds_[items_[k]], rect)) found.push_back(items_[k]);
      }
  std::sort(found.begin(), found.end());
  // An item spanning several visited cells was found once in each.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace nimbra::workflow
