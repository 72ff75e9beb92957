#pragma once
// The ready-made pattern-lock grid: 3 × 3 round cells numbered 1 to 9 row
// by row from the top left.
//
// A finger drawn over the grid joins every cell it passes over, in order,
// each at most once (a quick stroke that skips from one touch sample to the
// next still joins the cells on the line between them). Lifting it reports
// the pattern to the delegate as a number whose decimal digits are the
// joined cells in order, the first joined cell the most significant digit
// (a Z drawn from the top left gives 1235789), and clears the grid. A drag
// that joined fewer than two cells reports nothing. A tap on one cell (the
// finger lifted within kTapSlop of where it came down) reports that cell
// kTapReportDelay seconds later, the cell staying marked until then; a new
// touch in that time drops the pending report.
//
// The cells are views of their own that can be shown marked (part of a
// pattern) or free, so other screens can show a pattern in the same look.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

// A round cell: a ring when free, a ring around a dot when marked.
class PatternLockCell : public View {
 public:
  explicit PatternLockCell(const Rect& frame = Rect());
  std::string className() const override { return "PatternLockCell"; }

  bool isMarked() const { return marked_; }
  void setMarked(bool marked);

  void draw(Context& context, const Rect& rect) override;

 private:
  bool marked_ = false;
};

class PatternLockView;

class PatternLockViewDelegate {
 public:
  virtual ~PatternLockViewDelegate() = default;
  // A finished pattern (see above); the grid is already clear.
  virtual void lockScreenDidFinishPattern(PatternLockView& grid, int64_t pattern) = 0;
};

class PatternLockView : public View {
 public:
  static constexpr double kTapReportDelay = 0.3;
  static constexpr double kTapSlop = 10;
  // A cell's radius as a share of a column's width.
  static constexpr double kCellRadiusShare = 0.3;

  explicit PatternLockView(const Rect& frame = Rect());
  ~PatternLockView() override;
  std::string className() const override { return "PatternLockView"; }

  void setDelegate(std::weak_ptr<PatternLockViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<PatternLockViewDelegate> delegate() const { return delegate_.lock(); }

  // Cell `number` (1…9), or null for any other number.
  std::shared_ptr<PatternLockCell> cell(int number) const;
  // The cells joined by the stroke under way, in order.
  const std::vector<int>& joinedCells() const { return joined_; }
  // Frees every cell and forgets the stroke (and a pending tap report).
  void clear();

  // The number of a sequence of cells: {1, 5, 9} gives 159.
  static int64_t patternNumber(const std::vector<int>& cells);

  void setFrame(const Rect& frame) override;
  void setBounds(const Rect& bounds) override;
  void layoutSubviews() override;
  void draw(Context& context, const Rect& rect) override;
  void touchesBegan(const Touches& touches) override;
  void touchesMoved(const Touches& touches) override;
  void touchesEnded(const Touches& touches) override;
  void touchesCancelled(const Touches& touches) override;

 private:
  void placeCells();
  Point cellCenter(int number) const;
  double cellRadius() const;
  // Joins, in order along the segment, every free cell it crosses.
  void joinAlong(Point from, Point to);
  void join(int number);
  void report(int64_t pattern);
  void cancelPendingTap();

  std::vector<std::shared_ptr<PatternLockCell>> cells_;
  std::weak_ptr<PatternLockViewDelegate> delegate_;
  std::vector<int> joined_;
  bool tracking_ = false;
  bool moved_ = false;  // beyond the tap slop
  Point start_;
  Point finger_;
  uint64_t pendingTap_ = 0;
};

}  // namespace platform
