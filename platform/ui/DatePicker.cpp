#include "platform/ui/DatePicker.h"

#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "platform/base/Dates.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"

namespace platform {

namespace {

std::string twoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// How a locale writes a day row: its best pattern for month, day and
// weekday, and its word for today ("" when it has none). Reading them
// loads the locale's data, which costs far more than writing a row, and
// the day wheel writes one for every row it draws: each thread keeps them
// by locale. Rows are then written by the date functions, whose formatters
// are kept too and follow the device's zone at every call.
struct DayWords {
  std::string pattern;
  std::string today;
};

const DayWords& dayWordsOf(const icu::Locale& locale) {
  thread_local std::map<std::string, DayWords> kept;
  const std::string key = locale.getName();
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  DayWords words;
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter relative(locale, nullptr, UDAT_STYLE_LONG,
                                          UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
  icu::UnicodeString today;
  if (U_SUCCESS(status)) relative.format(UDAT_DIRECTION_THIS, UDAT_ABSOLUTE_DAY, today, status);
  if (U_SUCCESS(status)) words.today = utf8(today);
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_SUCCESS(status)) {
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("MMMdEEE"), status);
    if (U_SUCCESS(status)) words.pattern = utf8(pattern);
  }
  if (words.pattern.empty()) words.pattern = "MM-dd EEE";
  if (kept.size() >= 16) kept.clear();
  return kept.emplace(key, std::move(words)).first->second;
}

}  // namespace

// The wheels' rows and what a finger did with them.
class DatePicker::Source : public PickerViewDataSource, public PickerViewDelegate {
 public:
  explicit Source(DatePicker* picker) : picker_(picker) {}
  int numberOfComponentsInPickerView(PickerView&) override {
    switch (picker_->mode_) {
      case DatePickerMode::Time: return 2;
      case DatePickerMode::Date: return 1;
      case DatePickerMode::DateAndTime: return 3;
    }
    return 0;
  }
  int numberOfRowsInComponent(PickerView&, int component) override {
    if (component == picker_->dayComponent()) return picker_->dayCount();
    if (component == picker_->hourComponent()) return 24;
    if (component == picker_->minuteComponent()) return 60;
    return 0;
  }
  std::string titleForRow(PickerView&, int row, int component) override {
    if (component == picker_->dayComponent()) return picker_->dayTitle(picker_->dayAt(row));
    return twoDigits(row);
  }
  double widthForComponent(PickerView& wheels, int component) override {
    // The day's text needs about half the width next to the two numbers.
    if (picker_->mode_ == DatePickerMode::DateAndTime && component == picker_->dayComponent())
      return wheels.bounds().size.width * 0.5;
    return 0;
  }
  void didSelectRow(PickerView&, int, int) override { picker_->wheelsTurned(); }

 private:
  DatePicker* picker_;
};

DatePicker::DatePicker(const Rect& frame) : Control(frame) {
  date_ = Clock::now();
  anchor_ = date_;
  locale_ = Device::localeIdentifier();
  wheels_ = std::make_shared<PickerView>(bounds());
  addSubview(wheels_);
  source_ = std::make_shared<Source>(this);
  wheels_->setDelegate(source_);
  wheels_->setDataSource(source_);
  showDate(false);
}

DatePicker::~DatePicker() = default;

void DatePicker::setFrame(const Rect& frame) {
  Control::setFrame(frame);
  wheels_->setFrame(bounds());
}

void DatePicker::layoutSubviews() { wheels_->setFrame(bounds()); }

int DatePicker::dayComponent() const { return mode_ == DatePickerMode::Time ? -1 : 0; }
int DatePicker::hourComponent() const {
  return mode_ == DatePickerMode::Date ? -1 : mode_ == DatePickerMode::Time ? 0 : 1;
}
int DatePicker::minuteComponent() const {
  return mode_ == DatePickerMode::Date ? -1 : mode_ == DatePickerMode::Time ? 1 : 2;
}

void DatePicker::setMode(DatePickerMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  rebuild();
}

void DatePicker::setLocale(const std::string& locale) {
  locale_ = locale;
  wheels_->setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<double> date) {
  minimum_ = date;
  rebuild();
}

void DatePicker::setMaximumDate(std::optional<double> date) {
  maximum_ = date;
  rebuild();
}

void DatePicker::setDate(double date, bool animated) {
  if (minimum_) date = std::max(date, *minimum_);
  if (maximum_) date = std::min(date, *maximum_);
  date_ = date;
  // Without a range the day wheel is centred on the date given.
  if (!minimum_ || !maximum_) {
    anchor_ = date;
    wheels_->reloadAllComponents();
  }
  showDate(animated);
}

double DatePicker::firstDay() const {
  return dates::startOfDay(minimum_ ? *minimum_ : dates::add(anchor_, dates::Unit::Day, -kOpenDays));
}

int DatePicker::dayCount() const {
  const double last = dates::startOfDay(maximum_ ? *maximum_ : dates::add(anchor_, dates::Unit::Day, kOpenDays));
  // Days are 23 to 25 hours long where the clocks change.
  return std::max(1, static_cast<int>(std::lround((last - firstDay()) / 86400.0)) + 1);
}

double DatePicker::dayAt(int row) const { return dates::add(firstDay(), dates::Unit::Day, row); }

std::string DatePicker::dayTitle(double day) const {
  const icu::Locale locale(locale_.c_str());
  const DayWords& words = dayWordsOf(locale);
  // Today by the platform clock (ICU's own relative dates would compare
  // with the system's time).
  if (!words.today.empty() && dates::isSameDay(day, Clock::now())) return words.today;
  return dates::format(day, words.pattern, "", locale.getName());
}

void DatePicker::rebuild() {
  wheels_->reloadAllComponents();
  setDate(date_, false);
}

void DatePicker::showDate(bool animated) {
  const dates::Components parts = dates::components(date_);
  if (dayComponent() >= 0) {
    const int row = static_cast<int>(std::lround((dates::startOfDay(date_) - firstDay()) / 86400.0));
    wheels_->selectRow(row, dayComponent(), animated);
  }
  if (hourComponent() >= 0) wheels_->selectRow(parts.hour, hourComponent(), animated);
  if (minuteComponent() >= 0) wheels_->selectRow(parts.minute, minuteComponent(), animated);
}

void DatePicker::wheelsTurned() {
  const double day =
      dayComponent() >= 0 ? dayAt(wheels_->selectedRowInComponent(dayComponent())) : dates::startOfDay(date_);
  dates::Components parts = dates::components(day);
  const dates::Components now = dates::components(date_);
  parts.hour = hourComponent() >= 0 ? wheels_->selectedRowInComponent(hourComponent()) : now.hour;
  parts.minute = minuteComponent() >= 0 ? wheels_->selectedRowInComponent(minuteComponent()) : now.minute;
  parts.second = 0;
  parts.millisecond = 0;
  double chosen = dates::makeDate(parts);
  bool held = false;
  if (minimum_ && chosen < *minimum_) chosen = *minimum_, held = true;
  if (maximum_ && chosen > *maximum_) chosen = *maximum_, held = true;
  date_ = chosen;
  // Past an end the wheels turn back to the end they passed.
  if (held) showDate(true);
  sendActions(ControlEvent::ValueChanged);
}

}  // namespace platform
