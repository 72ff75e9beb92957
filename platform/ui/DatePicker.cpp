#include "platform/ui/DatePicker.h"

#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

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

std::unique_ptr<icu::TimeZone> deviceZone() {
  const std::string id = dates::timeZone();
  if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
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
  UErrorCode status = U_ZERO_ERROR;
  // Today by the platform clock (ICU's own relative dates would compare
  // with the system's time).
  if (dates::isSameDay(day, Clock::now())) {
    icu::RelativeDateTimeFormatter relative(locale, nullptr, UDAT_STYLE_LONG,
                                            UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
    icu::UnicodeString text;
    if (U_SUCCESS(status)) relative.format(UDAT_DIRECTION_THIS, UDAT_ABSOLUTE_DAY, text, status);
    if (U_SUCCESS(status)) return utf8(text);
    status = U_ZERO_ERROR;
  }
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return dates::format(day, "MM-dd EEE", "", locale_);
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("MMMdEEE"), status);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return dates::format(day, "MM-dd EEE", "", locale_);
  format.adoptTimeZone(deviceZone().release());
  icu::UnicodeString text;
  format.format(day * 1000.0, text);
  return utf8(text);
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
