#pragma once
// Fixed guide graphics drawn behind or around the stroke layers, chosen by
// `mark`:
//
//   0  a red bar 10 points wide along the top edge
//   1  a red line 2 points wide along the left edge
//   2  a red line 2 points wide along the right edge
//   3  the palette's ruled writing rows: 8 grey lines from x 6 to x 320 at
//      y 50, 94, ..., 358 (the bottom line of each 44-point row)
//   4  the same for the taller screen: 10 lines, y 50 to 446
//   5, 6  a red frame 1.5 points wide along the four edges
//   any other mark: nothing
//
// Main thread only.
#include <memory>

#include "platform/ui/View.h"

namespace nimbra::handwriting {

class DYDrawView : public platform::View {
 public:
  enum Mark {
    kTopBar = 0,
    kLeftLine = 1,
    kRightLine = 2,
    kRows = 3,
    kTallRows = 4,
    kFrame = 5,
    kFrameToo = 6,
  };
  // The rows of the palette's writing area: each 44 points high, the first
  // starting 6 points from the top, its ruled line at its bottom.
  static constexpr double kRowHeight = 44;
  static constexpr double kFirstRowTop = 6;
  static constexpr int kRowsOnMark3 = 8;
  static constexpr int kRowsOnMark4 = 10;

  static std::shared_ptr<DYDrawView> initWithFrame(const platform::Rect& frame, int mark = -1);
  explicit DYDrawView(const platform::Rect& frame) : View(frame) {}
  std::string className() const override { return "DYDrawView"; }

  int mark() const { return mark_; }
  void setMark(int mark) {
    mark_ = mark;
    setNeedsDisplay();
  }

  void draw(platform::Context& context, const platform::Rect& rect) override;

  // One drawing operation per mark.
  void horizontalLine(platform::Context& context) const;
  void leftVerticalLine(platform::Context& context) const;
  void rightVerticalLine(platform::Context& context) const;
  void shouXieQianPi(platform::Context& context) const;
  void shouXieQianPi_iPhone5(platform::Context& context) const;
  void quanWenPiZhu(platform::Context& context) const;

 private:
  void ruledLines(platform::Context& context, int count) const;
  int mark_ = -1;
};

}  // namespace nimbra::handwriting
