/*
 * Turns the blog's answer into one int when the page is made; the notice and the application then
 * hang on that number and the title on the name alone. An answer that is neither text nor number
 * reads as 0, the same value that offers an application. Sending is left wholly to the
 * AttentionServer member, which gets the userid kept here.
 */
#include "microblog/models/NoStatusPage.h"

#include <cctype>
#include <climits>
#include <cmath>

#include "platform/base/Localization.h"

namespace nimbra::microblog {

namespace {

// Both ends are tested before the cast, since casting a floating value outside int's range is
// undefined. NaN passes both tests, so callers must keep it out.
int clampToInt(long double n) {
  if (n >= INT_MAX) return INT_MAX;
  if (n <= INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

}  // namespace

NoStatusPage::NoStatusPage(const platform::Value& status, std::string userid, std::string username)
    : status_(statusNumber(status)), userid_(std::move(userid)), username_(std::move(username)) {}

int NoStatusPage::statusNumber(const platform::Value& status) {
  if (status.is_number_integer()) return clampToInt(static_cast<long double>(status.get<long long>()));
  if (status.is_number_unsigned()) return clampToInt(static_cast<long double>(status.get<unsigned long long>()));
  if (status.is_number_float()) {
    const double d = status.get<double>();
    return std::isfinite(d) ? clampToInt(std::trunc(d)) : 0;
  }
  if (!status.is_string()) return 0;
  const std::string& text = status.get_ref<const std::string&>();
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long double n = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    n = n * 10 + (text[at] - '0');
    // Past INT_MAX further digits cannot change the clamped result: "-99999999999" stops at
    // 9999999999, is negated and comes out as INT_MIN.
    if (n > INT_MAX) break;
  }
  return clampToInt(negative ? -n : n);
}

std::string NoStatusPage::title() const { return username_ + platform::localizedString("Work in Weibo"); }

std::string NoStatusPage::notice() const {
  if (status_ != 0 && status_ != -1) return "";
  return platform::localizedString("You don't have") + username_ +
         platform::localizedString(status_ == 0 ? "please link him" : "please let him");
}

void NoStatusPage::apply(std::function<void(const platform::Result<void>&)> done) {
  server_.requestAttention(userid_, std::move(done));
}

}  // namespace nimbra::microblog
