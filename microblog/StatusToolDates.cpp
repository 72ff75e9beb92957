// The ages of the server's dates. The server writes its days and moments
// in the device's zone; they are read with fixed digits (en_US) and
// compared with platform::Clock.
#include <cmath>

#include "microblog/StatusTool.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"

namespace nimbra::microblog {

namespace dates = platform::dates;

namespace {

constexpr const char* kLocale = "en_US";
constexpr const char* kDay = "yyyy-MM-dd";
constexpr const char* kMoment = "yyyy-MM-dd HH:mm:ss";

}  // namespace

std::optional<double> StatusTool::getNumberFromDateString(const std::string& day) {
  const auto then = dates::parse(day, kDay, "", kLocale);
  if (!then) return std::nullopt;
  const double today = dates::startOfDay(platform::Clock::now());
  return (today - *then) / 3600 / 24;
}

std::optional<double> StatusTool::getMinuteFromDateString(const std::string& moment) {
  const auto then = dates::parse(moment, kMoment, "", kLocale);
  if (!then) return std::nullopt;
  const double now = std::floor(platform::Clock::now());
  return (now - *then) / 60;
}

}  // namespace nimbra::microblog
