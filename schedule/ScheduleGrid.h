#pragma once
// The schedule page's calendar as views: six rows of seven day cells (a
// circle, the entries' mark, the day's number and a button over the cell),
// built twice: the grid the user touches, and a mirror laid out for the
// neighbouring periods, whose pictures slide in when the month (or week)
// changes. The pictures are drawn one per main-loop item once they are due
// (three drawings in one item froze a frame at every month shown), or all
// at once when a slide starts before they are. It lays out and colours what ScheduleMonth says; each part is
// held by name (the tags of the page's tag plan are only put on them).
// Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/RunLoop.h"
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
  // The grid's days as drawn on `today` with `entries` (its picture is due
  // again).
  void colour(const ScheduleMonth& month, const ScheduleDayIndex& entries, double today);
  // The mirror's pictures are due for `month`'s period and mode: the period
  // before, the grid as it is, the period after, each drawn in a main-loop
  // item of its own.
  void setupMirror(const ScheduleMonth& month);
  // Whether every picture shows what is due.
  bool picturesReady() const { return !due_[0] && !due_[1] && !due_[2]; }
  // The three pictures side by side over the grid (shown: those still due
  // are drawn first) or hidden.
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
  // Draws the first picture due; with `all`, every one.
  void drawDue(bool all);
  // A main-loop item to draw the next picture due, unless one is queued.
  void drawLater();
  std::vector<platform::Subscription> actions_;
  // The periods the mirror's side pictures show, and which pictures are
  // due: 0 the period before, 1 the grid, 2 the period after.
  std::optional<ScheduleMonth> previous_, next_;
  std::array<bool, 3> due_{};
  bool drawQueued_ = false;
  platform::WeakPtrFactory<ScheduleGrid> weakFactory_{this};
};

}  // namespace nimbra
