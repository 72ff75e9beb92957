/*
 * Works out what the calendar shows for one selected date: the grid's days and their looks, the
 * week's headers and the neighbouring periods, and also the order, heights and reminder texts of
 * the entry list. The calendar's dates come from days(), which rebuilds them when the selected
 * date or the time zone has changed. Entries reach the grid through ScheduleDayIndex: indexOf
 * files them against the grid's midnights, and dayLook then asks on() for its day. A day runs from
 * its midnight up to, but not including, the next one.
 */
#include "schedule/ScheduleMonth.h"

#include <algorithm>
#include <cmath>

#include "core/MobileUtils.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

namespace dates = platform::dates;
using platform::Color;

namespace {

const Color kBlue = Color::rgb255(1, 122, 253);
const Color kDayInMonth = Color::rgb255(107, 108, 108);
const Color kDayOutside = Color::rgb255(208, 208, 208);
const Color kHeaderGrey = Color::rgb255(102, 101, 101);

std::string tr(const char* key) { return platform::localizedString(key); }

// The whole-number value of a text, 0 when it has none.
int wholeNumber(const std::string& text) { return platform::intValue(text); }

// "2day", "1hour30minute": days, then the hours left, then the minutes left.
std::string leadTime(int minutes) {
  std::string out;
  // For 1590 minutes: 1 day, then 150 / 60 = 2 hours, then 1590 % 60 = 30 minutes. Parts that are
  // zero are left out, so 0 gives an empty text.
  const int days = minutes / 1440;
  const int hours = minutes % 1440 / 60;
  const int rest = minutes % 60;
  if (days > 0) out += std::to_string(days) + tr("day");
  if (hours > 0) out += std::to_string(hours) + tr("hour");
  if (rest > 0) out += std::to_string(rest) + tr("minute");
  return out;
}

}  // namespace

const ScheduleMonth::Days& ScheduleMonth::days() const {
  std::string zone = dates::timeZone();
  // The zone belongs to the key because the same date has other midnights in another zone. A
  // rebuild replaces the whole set, so a reference from an earlier call should not be kept across
  // a change of selection.
  if (days_ && days_->selected == selected_ && days_->zone == zone) return *days_;
  auto made = std::make_shared<Days>();
  made->selected = selected_;
  made->zone = std::move(zone);
  made->monthFirst = dates::startOfMonth(selected_);
  // The midnight that begins the last day, not the month's end; comparisons of midnights with it
  // are therefore inclusive.
  made->monthLast = dates::add(made->monthFirst, dates::Unit::Day, dates::daysInMonth(selected_) - 1);
  const double gridStart = dates::startOfWeek(made->monthFirst);
  made->midnights.reserve(kGridDays + 1);
  // Steps by calendar day, since a day with a clock change is not 24 hours long. The one extra
  // midnight closes the last grid day.
  for (int n = 0; n <= kGridDays; ++n) made->midnights.push_back(dates::add(gridStart, dates::Unit::Day, n));
  for (size_t n = 0; n < kGridDays; ++n) made->numbers[n] = dates::format(made->midnights[n], "d");
  made->weekStart = dates::startOfWeek(selected_);
  for (int s = 0; s < 7; ++s) made->week[static_cast<size_t>(s)] = dates::add(made->weekStart, dates::Unit::Day, s);
  days_ = std::move(made);
  return *days_;
}

// The index of the last midnight not after date, or -1 outside the grid. A date exactly on
// midnight 1 has midnight 2 as its upper bound, which gives 2 - 1 = 1.
int ScheduleMonth::gridIndexOf(double date) const {
  const auto& m = days().midnights;
  if (date < m.front() || date >= m.back()) return -1;
  return static_cast<int>(std::upper_bound(m.begin(), m.end(), date) - m.begin()) - 1;
}

double ScheduleMonth::monthFirst() const { return days().monthFirst; }

double ScheduleMonth::monthLast() const { return days().monthLast; }

double ScheduleMonth::gridStart() const { return days().midnights.front(); }

double ScheduleMonth::gridDay(int n) const {
  if (n >= 0 && n <= kGridDays) return days().midnights[static_cast<size_t>(n)];
  return dates::add(gridStart(), dates::Unit::Day, n);
}

double ScheduleMonth::weekStart() const { return days().weekStart; }

// A date outside the grid counts as row 0, so callers can use the result as a row without a test.
int ScheduleMonth::weekRow(double date) const {
  const int n = gridIndexOf(date);
  return n < 0 ? 0 : n / 7;
}

ScheduleDayIndex::ScheduleDayIndex(std::vector<ScheduleData> entries, double first, int days)
    : entries_(std::move(entries)) {
  // Without a window nothing is filed ahead, and on() works out each day when it is first asked
  // for.
  if (days > 0) {
    midnights_.reserve(static_cast<size_t>(days) + 1);
    for (int d = 0; d <= days; ++d) midnights_.push_back(dates::add(first, dates::Unit::Day, d));
  }
  file();
}

ScheduleDayIndex::ScheduleDayIndex(std::vector<ScheduleData> entries, std::vector<double> midnights)
    : entries_(std::move(entries)), midnights_(std::move(midnights)) {
  // A single midnight bounds no day, so it is treated as no window at all.
  if (midnights_.size() < 2) midnights_.clear();
  file();
}

void ScheduleDayIndex::file() {
  spans_.reserve(entries_.size());
  for (const ScheduleData& e : entries_) {
    const auto s = ScheduleStore::parseDate(e.startdate);
    const auto en = ScheduleStore::parseDate(e.enddate);
    // An entry with an unreadable date keeps an empty place, so that spans_ and entries_ share
    // their indexes; it falls on no day.
    spans_.push_back(s && en ? std::optional<Span>(Span{*s, *en}) : std::nullopt);
  }
  if (midnights_.empty()) return;
  const long days = static_cast<long>(midnights_.size()) - 1;
  filed_.resize(static_cast<size_t>(days));
  // The window's days an entry runs through are consecutive: two searches
  // find them (its start's day and its end's), whatever its length.
  auto dayAt = [&](double t) {
    // Gives -1 before the window and days at or after its last midnight. The clamping in file
    // turns these into the window's edges, or into no day when both ends lie on the same side.
    return static_cast<long>(std::upper_bound(midnights_.begin(), midnights_.end(), t) - midnights_.begin()) - 1;
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!spans_[i]) continue;
    const Span& span = *spans_[i];
    auto file = [&](long from, long to) {
      for (long d = std::max(from, 0L); d <= std::min(to, days - 1); ++d)
        filed_[static_cast<size_t>(d)].push_back(entries_[i]);
    };
    const long a = dayAt(span.start), b = dayAt(span.end);
    // Each day takes an entry at most once and the entries in turn: the
    // days keep the entries' order.
    if (span.start <= span.end) {
      // The end's day is included even when the entry ends exactly at its midnight: Monday 22:00
      // to Tuesday 00:00 is filed under both days.
      file(a, b);
    } else {
      // An entry that ends before it starts is filed under its two end days only: from Friday back
      // to Wednesday gives Wednesday and Friday, not Thursday. The test keeps it from being filed
      // twice on one day.
      file(b, b);
      if (a != b) file(a, a);
    }
  }
}

// The same rule as file(), for a single day from `from` up to `to`. The two must change together,
// or a day would list other entries inside the window than outside it.
bool ScheduleDayIndex::touches(const Span& span, double from, double to) {
  if (span.start <= span.end) return span.start < to && span.end >= from;
  return (from <= span.start && span.start < to) || (from <= span.end && span.end < to);
}

const std::vector<ScheduleData>& ScheduleDayIndex::on(double day) const {
  if (!midnights_.empty() && day >= midnights_.front() && day < midnights_.back()) {
    const auto at = std::upper_bound(midnights_.begin(), midnights_.end(), day) - midnights_.begin() - 1;
    return filed_[static_cast<size_t>(at)];
  }
  const double from = dates::startOfDay(day);
  // Days outside the window are kept under their midnight, so all times of one day share a list
  // and the entries are scanned once for it, even when the list stays empty.
  auto [it, made] = outside_.try_emplace(from);
  if (made) {
    const double to = dates::add(from, dates::Unit::Day, 1);
    for (size_t i = 0; i < entries_.size(); ++i)
      if (spans_[i] && touches(*spans_[i], from, to)) it->second.push_back(entries_[i]);
  }
  return it->second;
}

ScheduleDayIndex ScheduleMonth::indexOf(std::vector<ScheduleData> entries) const {
  // With the grid's own midnights as the window, the lookups in dayLook find lists already filed.
  return ScheduleDayIndex(std::move(entries), days().midnights);
}

// n must lie between 0 and kGridDays - 1, as the midnight after it is read too. The selected day
// is tested before today, so a selected today is filled and gets no ring.
ScheduleMonth::DayLook ScheduleMonth::dayLook(int n, double today, const ScheduleDayIndex& entries) const {
  const Days& grid = days();
  const double day = grid.midnights[static_cast<size_t>(n)];
  const double next = grid.midnights[static_cast<size_t>(n) + 1];
  const bool inMonth = day >= grid.monthFirst && day <= grid.monthLast;
  DayLook look;
  look.number = grid.numbers[static_cast<size_t>(n)];
  look.numberColour = inMonth ? kDayInMonth : kDayOutside;
  // A date falls on the grid day from whose midnight it runs until the next.
  const bool selected = day <= selected_ && selected_ < next;
  if (selected) {
    look.circle = Circle::Filled;
    look.numberColour = Color::white();
  } else if (day <= today && today < next) {
    // Today stands out even in a neighbouring month's grey cell.
    look.circle = Circle::Ring;
    look.numberColour = kDayInMonth;
  }
  look.marked = !entries.on(day).empty();
  // White on the selected day, where the blue mark would vanish in the filled circle.
  look.markColour = look.marked ? (selected ? Color::white() : kBlue) : Color::clear();
  return look;
}

std::vector<ScheduleData> ScheduleMonth::entriesOfDay(double day, const std::vector<ScheduleData>& entries) {
  return ScheduleDayIndex(entries).on(day);
}

// Orders by the start's time of day and ignores its date: an entry begun yesterday at 09:00 comes
// before one begun today at 10:00. Equal times keep their order, and entries without a readable
// start go last.
std::vector<ScheduleData> ScheduleMonth::inDayOrder(std::vector<ScheduleData> entries) {
  auto clock = [](const ScheduleData& e) -> std::optional<double> {
    const auto start = ScheduleStore::parseDate(e.startdate);
    if (!start) return std::nullopt;
    return *start - dates::startOfDay(*start);
  };
  std::vector<std::pair<std::optional<double>, size_t>> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keys.emplace_back(clock(entries[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    // Two entries without a time compare as equal, which the sort needs for a consistent order.
    if (!a.first || !b.first) return a.first.has_value() && !b.first.has_value();
    return *a.first < *b.first;
  });
  std::vector<ScheduleData> out;
  out.reserve(entries.size());
  for (const auto& [key, i] : keys) out.push_back(std::move(entries[i]));
  return out;
}

// Gives the first day of the period before: from 18 June it is 1 May in month mode, and in week
// mode the start of the week before.
double ScheduleMonth::previousPeriod() const {
  if (mode_ == Mode::Week) return dates::add(weekStart(), dates::Unit::Day, -7);
  return dates::add(monthFirst(), dates::Unit::Month, -1);
}

double ScheduleMonth::nextPeriod() const {
  if (mode_ == Mode::Week) return dates::add(weekStart(), dates::Unit::Day, 7);
  // The day after the month's last is the first of the next month, whatever the month's length.
  return dates::add(monthLast(), dates::Unit::Day, 1);
}

int ScheduleMonth::slideForTap(double date) const {
  if (mode_ == Mode::Week) return 0;
  const std::string to = dates::format(date, "yyyyMM");
  const std::string from = dates::format(selected_, "yyyyMM");
  if (to == from) return 0;
  // Year and month have a fixed width, so comparing the texts compares the dates: "202412" sorts
  // before "202501" and slides back.
  return to < from ? -1 : 1;
}

// A drag has to pass a quarter of the width: at 320 wide, 81 to the right goes back a period,
// while exactly 80 returns to the middle.
int ScheduleMonth::slideForDrag(double offset, double width) {
  if (offset > width / 4) return -1;
  if (offset < -width / 4) return 1;
  return 0;
}

// Moves the selection to the first day of the new period; 0 leaves it alone. The dates follow at
// the next call of days().
void ScheduleMonth::endSideways(int direction) {
  if (direction < 0) selected_ = previousPeriod();
  else if (direction > 0) selected_ = nextPeriod();
}

bool ScheduleMonth::expandsAfterDrag(double velocityY, double height) {
  return velocityY > 0 && height >= kExpandAtLeast;
}

double ScheduleMonth::rowY(int r) const {
  if (mode_ == Mode::Month) return kRowHeight * r;
  // Shifts the rows up so that the selected week's lies at 0; with the selection in row 2, row 0
  // lies two row heights above the top.
  return kRowHeight * (r - weekRow(selected_));
}

double ScheduleMonth::weekDay(int s) const {
  if (s >= 0 && s < 7) return days().week[static_cast<size_t>(s)];
  return dates::add(weekStart(), dates::Unit::Day, s);
}

ScheduleMonth::Header ScheduleMonth::header(int s, double today) const {
  const double day = weekDay(s);
  const std::string weekday = MobileUtils::getFormatterWeekDay(day);
  // Today is tested first, so it keeps its own text and stays blue when another day is selected.
  if (dates::isSameDay(day, today)) return {tr("Today") + " " + weekday, kBlue};
  const std::string text = dates::format(day, "MM月dd日") + " " + weekday;
  return {text, dates::isSameDay(day, selected_) ? kBlue : kHeaderGrey};
}

double ScheduleMonth::rowHeight(const std::vector<ScheduleData>& dayEntries, int i) {
  if (i < 0 || i >= static_cast<int>(dayEntries.size())) return kEmptyRowHeight;
  const std::string& way = dayEntries[static_cast<size_t>(i)].alarmway;
  if (way.empty()) return kEmptyRowHeight;
  // Way 1 is the one without a reminder, so its row needs no more room than one with no way set.
  return wholeNumber(way) == 1 ? kEmptyRowHeight : kReminderRowHeight;
}

// The texts read phone, no reminder, SMS and email. They are fixed here and do not go through tr;
// any other way gives an empty text.
std::string ScheduleMonth::reminderWay(const std::string& alarmway) {
  if (alarmway == "0") return "手机";
  if (alarmway == "1") return "不提醒";
  if (alarmway == "2") return "短信";
  if (alarmway == "3") return "邮件";
  return "";
}

// Minutes below 1 leave their part out. Start 90 and end 0 give only the start part, with 1 hour
// and 30 minutes; with both set, a bar separates them.
std::string ScheduleMonth::reminderTimes(const std::string& alarmstart, const std::string& alarmend) {
  const int a = wholeNumber(alarmstart);
  const int b = wholeNumber(alarmend);
  std::string out;
  if (a >= 1) out = tr("Before the start") + ":" + leadTime(a);
  if (b >= 1) {
    // Without a start part the end part stands alone.
    if (!out.empty()) out += " | ";
    out += tr("Before the end") + ":" + leadTime(b);
  }
  return out;
}

}  // namespace nimbra
