#pragma once
// The schedule page's calendar as views: six rows of seven day cells (a
// circle, the entries' mark, the day's number and a button over the cell),
// built twice: the grid the user touches, and a mirror laid out for the
// neighbouring periods, whose pictures slide in when the month (or week)
// changes. It lays out and colours what ScheduleMonth says; each part is
// held by name (the tags of the page's tag plan are only put on them).
// Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "schedule/ScheduleMonth.h"

namespace nimbra {

class ScheduleGrid {
 public:
  static constexpr int kRowTagBase = 101;
  static constexpr int kCellTagBase = 10000;
  static constexpr int kCircleTag = 1000;
  static constexpr int kMarkTag = 1001;
  static constexpr int kNumberTag = 1002;
  static constexpr int kDayButtonTag = 1003;
  static constexpr double kSlideSeconds = 0.3;

  struct DayCell {
    platform::View::Ptr view;
    std::shared_ptr<platform::ImageView> circle, mark;
    std::shared_ptr<platform::Label> number;
    std::shared_ptr<platform::Button> button;
  };
  struct Grid {
    platform::View::Ptr view;
    std::array<platform::View::Ptr, 6> rows;
    std::array<DayCell, ScheduleMonth::kGridDays> cells;
  };

  // Both grids at `frame` on `root` (the mirror under the grid), and the
  // three pictures of the mirror, hidden. `tapped(n)` hears grid day n's
  // button.
  void build(platform::View& root, const platform::Rect& frame, std::function<void(int n)> tapped);

  // `grid`'s rows and days for `model`'s period and mode, uncoloured.
  static void layout(Grid& grid, const ScheduleMonth& model);
  // The grid's days as drawn on `today` with `entries`.
  void colour(const ScheduleMonth& month, const ScheduleDayIndex& entries, double today);
  // The mirror's pictures: the period before, the grid as it is, the period after.
  void setupMirror(const ScheduleMonth& month, const ScheduleDayIndex& entries, double today);
  // The three pictures side by side over the grid (shown) or hidden.
  void placePictures(bool show);
  // The pictures slide by a period (-1 back, +1 on, 0 back to the middle);
  // `settled` once they rest.
  void slide(int by, std::function<void()> settled);
  // Moves the three pictures sideways by `dx` (a finger's drag).
  void dragPictures(double dx);
  // Both grids `height` high (the fold).
  void setHeight(double height);

  Grid grid, mirror;
  std::shared_ptr<platform::ImageView> left, middle, right;

 private:
  void buildGrid(Grid& g, const std::function<void(int n)>& tapped);
  std::vector<platform::Subscription> actions_;
};

}  // namespace nimbra
