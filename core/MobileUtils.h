#pragma once
// Calendar arithmetic, date texts, the Chinese weekday name and a few image
// helpers, all class methods.
//
// Dates are seconds since 1970 UTC (as platform::Clock gives them). Every
// calendar operation works in a Gregorian calendar whose weeks begin on
// Sunday, in the device's time zone and locale, made afresh for each call.
#include <optional>
#include <string>

#include "platform/base/Result.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace nimbra {

class MobileUtils {
 public:
  // Calendar component codes (the values screens pass around).
  static constexpr unsigned kYear = 4;
  static constexpr unsigned kMonth = 8;
  static constexpr unsigned kDay = 16;
  static constexpr unsigned kHour = 32;
  static constexpr unsigned kMinute = 64;
  static constexpr unsigned kSecond = 128;
  static constexpr unsigned kWeekday = 512;  // 1 = Sunday .. 7 = Saturday
  static constexpr unsigned kQuarter = 2048;

  // "yyyy-MM-dd HH:mm:ss.SSS": the format used when none is given.
  static constexpr const char* kDefaultDateFormat = "yyyy-MM-dd HH:mm:ss.SSS";

  // 00:00 of the Sunday that begins the date's week.
  static double getFirstDateOfWeek(double date);
  // Saturday 23:59:59 of the date's week (the week's start plus its length
  // less one second).
  static double getLastDateOfWeek(double date);
  // 00:00 of the 1st of the date's month.
  static double getFirstDateOfMonth(double date);
  // 00:00 of the last day of the date's month.
  static double getLastDateOfMonth(double date);
  // The date with `value` added to one component, rebuilt leniently: a
  // component leaving its range carries into the next larger one (31 January
  // + 1 month = 3 March, 2 March in a leap year). The time of day is kept.
  // Year, month, day, hour, minute and second codes; the weekday code adds
  // days and the quarter code three months each. nullopt for other codes.
  static std::optional<double> getOperationDate(double date, unsigned component, int value);
  // Sunday-first weeks the date's month touches (4 to 6).
  static int getNumWeekOfMonth(double date);
  // Days of the date's month (28 to 31).
  static int getNumDayOfMonth(double date);
  // One component of the date (weekday 1 = Sunday); 0 for an unknown code.
  static int getDateComponent(unsigned component, double date);
  // The date as text in `format` ("" = kDefaultDateFormat).
  static std::string getFormatterDate(const std::string& format, double date);
  // The text parsed with `format` ("" = kDefaultDateFormat); nullopt when
  // it does not parse.
  static std::optional<double> getDateFromString(const std::string& text,
                                                 const std::string& format);
  // "星期日" .. "星期六", whatever the device language.
  static std::string getFormatterWeekDay(double date);
  // Same year, month and day.
  static bool isSameDay(double a, double b);

  // Plays the bundle's sound resources/sounds/<name>.<type> once, as a short
  // system sound. Fails for a missing or unreadable file.
  [[nodiscard]] static platform::Result<void> playSound(const std::string& name, const std::string& type);

  // The image redrawn at its size times `scale`, with transparency, at the
  // screen's scale. Null for a null image.
  static platform::Image::Ptr scaleImage(const platform::Image::Ptr& image, double scale);
  // A grey-scale copy that keeps the image's transparency.
  static platform::Image::Ptr getGrayImage(const platform::Image::Ptr& image);
  // An image of the rectangle's size (scale 1) filled with `color`.
  static platform::Image::Ptr imageFromColor(const platform::Color& color,
                                             const platform::Rect& rect);
};

}  // namespace nimbra
