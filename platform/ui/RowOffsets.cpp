/*
 * Answers where a table row starts and which row lies at a given height, and keeps both current as
 * rows come, go or change size. uniform_ picks the path: at 0 or more, results come from
 * multiplying or dividing and the two deques are not read; below 0, heights_ and edges_ must match
 * count_. A change that ends the single height calls spellOut first and then edits the deques.
 */
#include "platform/ui/RowOffsets.h"

#include <algorithm>
#include <cstddef>

namespace platform {

namespace {
size_t at(int i) { return static_cast<size_t>(i); }
}  // namespace

double RowOffsets::height(int row) const { return uniform_ >= 0 ? uniform_ : heights_[at(row)]; }

double RowOffsets::offset(int row) const {
  if (uniform_ >= 0) return uniform_ * row;
  return edges_[at(row)] - edges_.front();
}

int RowOffsets::firstEndingBelow(double y) const {
  // With rows of 44, y = 100 gives 2, as row 2 ends at 132; y = 88 also gives 2, since row 1 ends
  // at 88 and not below it. The clamp covers a negative y and one past the last row.
  if (uniform_ >= 0) {
    if (uniform_ <= 0) return y < 0 ? 0 : count_;
    return std::clamp(static_cast<int>(y / uniform_), 0, count_);
  }
  // Row r ends at edge r + 1.
  const auto found = std::upper_bound(edges_.begin() + 1, edges_.end(), edges_.front() + y);
  return static_cast<int>(found - (edges_.begin() + 1));
}

void RowOffsets::assign(const std::vector<double>& heights) {
  count_ = static_cast<int>(heights.size());
  heights_.clear();
  edges_.assign(1, 0.0);
  uniform_ = heights.empty() ? -1 : heights.front();
  // An empty list passes too, leaving uniform_ at -1 and the lone edge 0 that edges_.front()
  // needs.
  if (std::all_of(heights.begin(), heights.end(), [&](double h) { return h == uniform_; })) return;
  uniform_ = -1;
  heights_.assign(heights.begin(), heights.end());
  double y = 0;
  for (double h : heights) edges_.push_back(y += h);
}

void RowOffsets::spellOut() {
  if (uniform_ < 0) return;
  heights_.assign(at(count_), uniform_);
  edges_.assign(1, 0.0);
  for (int r = 1; r <= count_; ++r) edges_.push_back(uniform_ * r);
  uniform_ = -1;
}

void RowOffsets::insert(int row, const std::vector<double>& heights) {
  if (heights.empty()) return;
  if (count_ == 0) {
    assign(heights);
    return;
  }
  if (uniform_ >= 0 && std::all_of(heights.begin(), heights.end(), [&](double h) { return h == uniform_; })) {
    count_ += static_cast<int>(heights.size());
    return;
  }
  spellOut();
  double total = 0;
  for (double h : heights) total += h;
  // Nearer the top, the rows above move up to make room; else those below
  // move down. Row `row`'s top edge stays where it is in the first case and
  // becomes the new rows' top in the second.
  const bool moveAbove = row < count_ - row;
  std::vector<double> tops;
  tops.reserve(heights.size());
  // Take heights 10, 20, 30 with edges 0, 10, 30, 60: a row of 5 put in at 1 gets the top 10 - 5 =
  // 5, and the first edge then drops to -5.
  double y = moveAbove ? edges_[at(row)] - total : edges_[at(row)];
  for (double h : heights) {
    tops.push_back(y);
    y += h;
  }
  edges_.insert(edges_.begin() + row, tops.begin(), tops.end());
  heights_.insert(heights_.begin() + row, heights.begin(), heights.end());
  const int added = static_cast<int>(heights.size());
  count_ += added;
  if (moveAbove) {
    for (int e = 0; e < row; ++e) edges_[at(e)] -= total;
  } else {
    for (int e = row + added; e <= count_; ++e) edges_[at(e)] += total;
  }
}

void RowOffsets::erase(int row) {
  if (row < 0 || row >= count_) return;
  // count_ drops first, so the tests and loops below work with the new number of rows.
  if (--count_ == 0) {
    assign({});
    return;
  }
  if (uniform_ >= 0) return;
  const double h = heights_[at(row)];
  heights_.erase(heights_.begin() + row);
  if (row < count_ - row) {
    // The rows above come down: the row's top edge goes.
    edges_.erase(edges_.begin() + row);
    for (int e = 0; e < row; ++e) edges_[at(e)] += h;
  } else {
    // The rows below come up: its bottom edge goes.
    edges_.erase(edges_.begin() + row + 1);
    for (int e = row + 1; e <= count_; ++e) edges_[at(e)] -= h;
  }
}

void RowOffsets::replace(int row, double height) {
  if (row < 0 || row >= count_) return;
  if (uniform_ >= 0) {
    if (height == uniform_) return;
    spellOut();
  }
  const double grown = height - heights_[at(row)];
  heights_[at(row)] = height;
  if (grown == 0) return;
  if (row < count_ - row) {
    // A row nearer the top grows upwards: its own top edge moves too, while its bottom stays.
    for (int e = 0; e <= row; ++e) edges_[at(e)] -= grown;
  } else {
    for (int e = row + 1; e <= count_; ++e) edges_[at(e)] += grown;
  }
}

}  // namespace platform
