#pragma once
// A date picker: wheels of days, hours and minutes (by mode) over a
// PickerView, with the day texts of its locale written by ICU ("8月9日 周二"
// and "今天" for "zh_CN"). Hours run 00 to 23, minutes 00 to 59.
//
// When a wheel comes to rest after the user turned it, the picker's date
// becomes the day, hour and minute the wheels show (seconds 0), held within
// the minimum and maximum (the wheels then turn back to the held date),
// and the picker sends ValueChanged to its targets (Control::addTarget
// answers a Subscription). setDate() sends nothing.
//
// Times are seconds since 1970, as Clock::now(); days and hours are those of
// the device's time zone.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/PickerView.h"

namespace platform {

enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2 };

class DatePicker : public Control {
 public:
  // Without a minimum or maximum the days run this far either way of the
  // date the picker was set to.
  static constexpr int kOpenDays = 3650;

  explicit DatePicker(const Rect& frame = Rect());
  ~DatePicker() override;
  std::string className() const override { return "DatePicker"; }

  DatePickerMode mode() const { return mode_; }
  void setMode(DatePickerMode mode);
  const std::string& locale() const { return locale_; }
  void setLocale(const std::string& locale);

  double date() const { return date_; }
  // Turns the wheels to `date` (held within the range).
  void setDate(double date, bool animated = false);
  std::optional<double> minimumDate() const { return minimum_; }
  std::optional<double> maximumDate() const { return maximum_; }
  void setMinimumDate(std::optional<double> date);
  void setMaximumDate(std::optional<double> date);

  // The wheels, for drawing and for a finger (or a test) to find.
  const std::shared_ptr<PickerView>& wheels() const { return wheels_; }
  // Which component of the wheels shows days, hours and minutes; -1 when
  // the mode has none.
  int dayComponent() const;
  int hourComponent() const;
  int minuteComponent() const;
  // The text of a day row: the locale's month, day and weekday, or its word
  // for today.
  std::string dayTitle(double day) const;

  void setFrame(const Rect& frame) override;
  void layoutSubviews() override;

 private:
  class Source;
  friend class Source;
  double firstDay() const;
  int dayCount() const;
  double dayAt(int row) const;
  void rebuild();
  void showDate(bool animated);
  void wheelsTurned();

  DatePickerMode mode_ = DatePickerMode::DateAndTime;
  std::string locale_;
  double date_ = 0;
  // Where the day wheel counts from when there is no minimum.
  double anchor_ = 0;
  std::optional<double> minimum_, maximum_;
  std::shared_ptr<PickerView> wheels_;
  std::shared_ptr<Source> source_;
};

}  // namespace platform
