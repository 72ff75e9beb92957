// The date picker's day rows: written in the device's zone as it is when a
// row is drawn, in the words of the picker's locale as it is then.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/DatePicker.h"

using namespace platform;

namespace {

struct DeviceZoneBack {
  ~DeviceZoneBack() { dates::setTimeZone(""); }
};

// 02:00 UTC on 9 August 2016: the 9th in Shanghai, still the 8th in New
// York. Each row is asked for after the zone or the locale changed, in
// turn, so a zone or words kept from an earlier row would show.
TEST(DatePicker, ADayRowFollowsTheDeviceZoneAndTheLocaleAtTheNextRow) {
  DeviceZoneBack back;
  const double day = dates::makeDate(2016, 8, 9, 2, 0, 0, "UTC");
  DatePicker picker(Rect(0, 0, 320, 216));
  struct Case {
    const char* zone;
    const char* locale;
    const char* row;
    const char* today;
  };
  for (const Case& c : {Case{"Asia/Shanghai", "en_US", "Tue, Aug 9", "Today"},
                        Case{"America/New_York", "en_US", "Mon, Aug 8", "Today"},
                        Case{"America/New_York", "zh_CN", "8月8日周一", "今天"},
                        Case{"Asia/Shanghai", "zh_CN", "8月9日周二", "今天"},
                        Case{"America/New_York", "en_US", "Mon, Aug 8", "Today"}}) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.locale);
    dates::setTimeZone(c.zone);
    picker.setLocale(c.locale);
    EXPECT_EQ(picker.dayTitle(day), c.row);
    EXPECT_EQ(picker.dayTitle(Clock::now()), c.today);
  }
}

}  // namespace
