#pragma once
// What the schedule page shows and decides, without views: the chosen date
// and the calendar's mode, the grid of 42 days (six Sunday-first weeks from
// the Sunday on or before the 1st of the chosen month) with each day's look
// and mark, the entries of a day, the week rows, the neighbouring periods
// a sideways drag slides to, the fold to one week and back, the pull that
// reloads, and the week's list below (headers, row heights, reminder
// texts). The page lays its views out from it; tests drive it with tables.
//
// Dates are seconds since 1970 in the device's zone (platform::dates);
// entries are the store's records, whose dates are local texts
// "yyyy-MM-dd HH:mm:ss". Main thread only.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "schedule/ScheduleData.h"

namespace nimbra {

// The page's entries filed under the days they touch: each entry's dates
// are parsed once, when the entries are given, and a day's entries are
// then a lookup. Days of the window given (the grid's) are filed at once;
// any other day is worked out from the parsed dates the first time it is
// asked for and kept. An entry touches a calendar day when it runs through
// any second of it (its start and end included); one ending before it
// starts touches the day of its start and that of its end; one whose start
// or end does not parse touches none. Main thread only.
class ScheduleDayIndex {
 public:
  ScheduleDayIndex() = default;
  // `entries` with no window: every day is worked out when asked for.
  ScheduleDayIndex(std::vector<ScheduleData> entries) : ScheduleDayIndex(std::move(entries), 0, 0) {}
  // `entries` filed under the `days` days from midnight `first` on.
  ScheduleDayIndex(std::vector<ScheduleData> entries, double first, int days);
  // `entries` filed under the days that start at `midnights` (each day
  // ends where the next starts; the last one only ends the last day).
  ScheduleDayIndex(std::vector<ScheduleData> entries, std::vector<double> midnights);

  const std::vector<ScheduleData>& entries() const { return entries_; }
  // The entries that touch `day`'s calendar day, in their order.
  const std::vector<ScheduleData>& on(double day) const;

 private:
  struct Span {
    double start = 0, end = 0;
  };
  // Whether an entry touches the day from midnight `from` up to `to`.
  static bool touches(const Span& span, double from, double to);

  void file();

  std::vector<ScheduleData> entries_;
  // Per entry, its parsed dates (none when either does not parse).
  std::vector<std::optional<Span>> spans_;
  // The window's midnights, one more than its days (the end of the last).
  std::vector<double> midnights_;
  std::vector<std::vector<ScheduleData>> filed_;
  mutable std::map<double, std::vector<ScheduleData>> outside_;
};

class ScheduleMonth {
 public:
  enum class Mode { Month, Week };
  static constexpr int kGridDays = 42;
  static constexpr double kRowHeight = 32;
  static constexpr double kMonthHeight = 192;
  // The fold ends expanded only when moving down at this height or more.
  static constexpr double kExpandAtLeast = 64;
  // Pull-to-refresh: a pull of this many points starts a reload.
  static constexpr double kPullToReload = 52;
  static constexpr double kEmptyRowHeight = 40;
  static constexpr double kReminderRowHeight = 120;

  explicit ScheduleMonth(double selectedDate) : selected_(selectedDate) {}

  double selectedDate() const { return selected_; }
  void setSelectedDate(double date) { selected_ = date; }
  Mode mode() const { return mode_; }
  void setMode(Mode mode) { mode_ = mode; }

  // ---- The grid ----
  double monthFirst() const;
  double monthLast() const;
  double gridStart() const;
  // Grid day n (0 to 41) at midnight.
  double gridDay(int n) const;
  // The end of the range the page reads and reloads: grid day 41.
  double gridEnd() const { return gridDay(kGridDays - 1); }
  double weekStart() const;
  // The grid row (0 to 5) holding `date`'s day; 0 when none does.
  int weekRow(double date) const;
  // The calendar's height in the current mode.
  double calendarHeight() const { return mode_ == Mode::Month ? kMonthHeight : kRowHeight; }

  enum class Circle { None, Filled, Ring };
  struct DayLook {
    std::string number;
    platform::Color numberColour;
    Circle circle = Circle::None;
    bool marked = false;
    platform::Color markColour;
    bool operator==(const DayLook&) const = default;
  };
  // Grid day n as it is drawn on `today`, with the entries given.
  DayLook dayLook(int n, double today, const ScheduleDayIndex& entries) const;
  // The entries filed under this period's grid days (the index the page
  // keeps until its entries change).
  ScheduleDayIndex indexOf(std::vector<ScheduleData> entries) const;

  // The entries that touch `day`'s calendar day (from its midnight to
  // 23:59:59, bounds included), in their order (see ScheduleDayIndex).
  static std::vector<ScheduleData> entriesOfDay(double day, const std::vector<ScheduleData>& entries);

  // `entries` in the order a day's list shows them: by the clock time of
  // their start (the time each row shows), so that the list reads in time
  // order whatever day an entry began on; an all-day entry (from midnight)
  // comes first, and entries starting at the same time keep their order.
  // Entries whose start does not parse keep their place at the end (they
  // belong to no day).
  static std::vector<ScheduleData> inDayOrder(std::vector<ScheduleData> entries);

  // ---- Navigation ----
  // The 1st of the month before and after (month mode), or the Sunday a
  // week before and after (week mode).
  double previousPeriod() const;
  double nextPeriod() const;
  // A tapped date: -1 or +1 when it lies in an earlier or later month (the
  // month slides in), 0 when it does not slide (same month, or week mode).
  int slideForTap(double date) const;
  // A sideways drag ended with the middle picture at x `offset` of a page
  // `width` wide: -1 to the previous period, +1 to the next, 0 back.
  static int slideForDrag(double offset, double width);
  // Settles a sideways drag: the chosen date moves to the period slid to.
  void endSideways(int direction);
  // Whether a vertical drag ending with `velocityY` (down positive) at a
  // calendar `height` expands the calendar (else it folds to one week).
  static bool expandsAfterDrag(double velocityY, double height);
  // Settles a vertical drag: the mode it ends in.
  void endVertical(bool expand) { mode_ = expand ? Mode::Month : Mode::Week; }
  // Where grid row r lies in the calendar: at 32r in month mode, with the
  // chosen date's row at the top in week mode.
  double rowY(int r) const;

  // ---- Pull to reload ----
  // Whether a drag of the list released at `offsetY` (negative: pulled
  // down) starts a reload.
  static bool pullStartsReload(double offsetY) { return offsetY <= -kPullToReload; }

  // ---- The week's list ----
  // Day s (0 to 6) of the chosen date's week.
  double weekDay(int s) const;
  struct Header {
    std::string text;
    platform::Color colour;
  };
  Header header(int s, double today) const;
  // Row i of day s: its height (40 without reminder lines, 120 with).
  static double rowHeight(const std::vector<ScheduleData>& dayEntries, int i);
  // "手机", "不提醒", "短信", "邮件" or "".
  static std::string reminderWay(const std::string& alarmway);
  // The reminder lead times in words: days, then the hours left, then the
  // minutes left, before the start and (after " | ") before the end.
  static std::string reminderTimes(const std::string& alarmstart, const std::string& alarmend);

 private:
  // The chosen date's month, grid and week, worked out once per chosen
  // date and zone: a month switch reads them for each cell of three grids,
  // and every one of them is a trip through the calendar.
  struct Days {
    double selected = 0;
    std::string zone;
    double monthFirst = 0, monthLast = 0, weekStart = 0;
    // The grid's midnights, and the one that ends its last day.
    std::vector<double> midnights;
    std::array<std::string, kGridDays> numbers;
    std::array<double, 7> week{};
  };
  const Days& days() const;
  // The grid day (0 to 41) `date` falls on; -1 outside the grid.
  int gridIndexOf(double date) const;

  double selected_;
  Mode mode_ = Mode::Month;
  mutable std::shared_ptr<const Days> days_;
};

}  // namespace nimbra
