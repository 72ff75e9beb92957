#pragma once
// The heights of one table section's rows and where each row starts.
//
// Rows of one height (nearly every list) keep only that height: a list of
// half a million rows is laid out without a table of them. Rows that differ
// keep their heights and the edges between them: edge r is row r's top,
// the last edge the last row's bottom, all measured from a mark of their
// own rather than from the first row. Rows that go in or out move only the
// edges on their shorter side (a page of history put above the rows shown
// moves none of them), so a change costs what it changes, not what the
// section holds, and a row's offset is one subtraction.
#include <deque>
#include <vector>

namespace platform {

class RowOffsets {
 public:
  int count() const { return count_; }
  // The rows' one height, or -1 when they differ (or there are none).
  double uniform() const { return uniform_; }
  double height(int row) const;
  // From the first row's top to row `row`'s top; offset(count()) is the
  // height of all the rows.
  double offset(int row) const;
  // The first row whose bottom is below `y` (measured as offset is),
  // count() when there is none.
  int firstEndingBelow(double y) const;

  // Rows with these heights, from scratch.
  void assign(const std::vector<double>& heights);
  // New rows of these heights at `at`, before the row that was there.
  void insert(int at, const std::vector<double>& heights);
  void erase(int row);
  // Row `row` is now `height` tall.
  void replace(int row, double height);

 private:
  // From one height to a height for each row.
  void spellOut();

  int count_ = 0;
  double uniform_ = -1;
  std::deque<double> heights_;  // each row's, unless uniform_ >= 0
  std::deque<double> edges_{0.0};  // count_ + 1 of them, unless uniform_ >= 0
};

}  // namespace platform
