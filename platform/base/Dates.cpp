#include "platform/base/Dates.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>

#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"

namespace platform::dates {

namespace {

std::mutex gMutex;
std::string gZone;

const bool gHookRegistered = [] {
  registerResetHook([] {
    std::lock_guard lock(gMutex);
    gZone.clear();
  });
  return true;
}();

std::string zoneId(const std::string& zone) {
  if (!zone.empty()) return zone;
  std::string chosen = timeZone();
  return chosen;
}

// The host's zone is what ICU detects, and its detection reads $TZ: the
// key of the host's zone carries $TZ, so a change of it is seen.
std::string hostZoneKey() {
  const char* tz = std::getenv("TZ");
  return std::string("\x01host:") + (tz ? tz : "");
}

// The key a calendar or formatter of `zone` is kept under: the zone id a
// call means (given, else the device's), or the host's key when it means
// the host's zone or names no zone ICU knows (which falls back to the
// host's, as a wrong id should not leave dates unusable).
std::string zoneKey(const std::string& zone) {
  std::string id = zoneId(zone);
  if (id.empty()) return hostZoneKey();
  thread_local std::unordered_map<std::string, bool> known;
  auto it = known.find(id);
  if (it == known.end()) {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    if (known.size() >= 64) known.clear();
    it = known.emplace(id, *tz != icu::TimeZone::getUnknown()).first;
  }
  return it->second ? id : hostZoneKey();
}

// ICU's detection of the host's zone reads the zone's name through
// readlink into one static buffer of its own and guards it with nothing, so
// two threads making their first calendar at once wrote it together. Every
// detection in the process runs under this one lock: ours (once per host
// key, the zone then cloned) and ICU's own detection of its default zone,
// which it makes once under a lock of its own when the first formatter is
// made; that one is made here first, under this lock, before any formatter.
std::mutex gDetecting;
std::atomic<bool> gDefaultZoneMade{false};

void makeDefaultZoneLocked() {
  if (gDefaultZoneMade.load(std::memory_order_relaxed)) return;
  delete icu::TimeZone::createDefault();
  gDefaultZoneMade.store(true, std::memory_order_release);
}

void makeDefaultZone() {
  if (gDefaultZoneMade.load(std::memory_order_acquire)) return;
  std::lock_guard lock(gDetecting);
  makeDefaultZoneLocked();
}

std::unique_ptr<icu::TimeZone> hostZone(const std::string& key) {
  static std::map<std::string, std::unique_ptr<icu::TimeZone>> detected;
  std::lock_guard lock(gDetecting);
  makeDefaultZoneLocked();
  auto it = detected.find(key);
  if (it == detected.end()) {
    if (detected.size() >= 16) detected.clear();
    it = detected.emplace(key, std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone())).first;
  }
  return std::unique_ptr<icu::TimeZone>(it->second->clone());
}

std::unique_ptr<icu::TimeZone> makeZone(const std::string& key) {
  if (key.rfind("\x01host:", 0) == 0) return hostZone(key);
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(key)));
}

// A Gregorian calendar with Sunday-first weeks whose week 1 holds the 1st,
// in the zone a key from zoneKey() names.
std::unique_ptr<icu::GregorianCalendar> makeCalendar(const std::string& key, const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  auto cal = std::make_unique<icu::GregorianCalendar>(makeZone(key).release(), locale, status);
  cal->setFirstDayOfWeek(UCAL_SUNDAY);
  cal->setMinimalDaysInFirstWeek(1);
  cal->setLenient(true);
  return cal;
}

// Making a calendar (its zone's rules read, the host's zone detected) costs
// some fifty times what setting and reading one does, and every list row
// and schedule cell asks for dates: each thread keeps one lenient calendar
// per zone. Every user sets the time or clears the fields first, so nothing
// of one call reaches the next. The locale plays no part in the fields:
// the week rules are set here.
icu::GregorianCalendar& calendar(const std::string& zone) {
  thread_local std::unordered_map<std::string, std::unique_ptr<icu::GregorianCalendar>> kept;
  std::string key = zoneKey(zone);
  if (auto it = kept.find(key); it != kept.end()) return *it->second;
  if (kept.size() >= 64) kept.clear();
  return *kept.emplace(key, makeCalendar(key, icu::Locale::getRoot())).first->second;
}

UDate toUDate(double time) { return std::round(time * 1000.0); }
double fromUDate(UDate d) { return d / 1000.0; }

double timeOf(icu::Calendar& cal) {
  UErrorCode status = U_ZERO_ERROR;
  UDate d = cal.getTime(status);
  return U_FAILURE(status) ? 0.0 : fromUDate(d);
}

int field(icu::Calendar& cal, UCalendarDateFields f) {
  UErrorCode status = U_ZERO_ERROR;
  int v = cal.get(f, status);
  return U_FAILURE(status) ? 0 : v;
}

void setTime(icu::Calendar& cal, double time) {
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(time), status);
}

}  // namespace

std::string timeZone() {
  {
    std::lock_guard lock(gMutex);
    if (!gZone.empty()) return gZone;
  }
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string id = tz;
    if (id.front() == ':') id.erase(0, 1);
    if (id.rfind("/usr/share/zoneinfo/", 0) == 0) id.erase(0, 20);
    return id;
  }
  return "";
}

void setTimeZone(const std::string& zone) {
  std::lock_guard lock(gMutex);
  gZone = zone;
}

Components components(double time, const std::string& zone) {
  auto& cal = calendar(zone);
  setTime(cal, time);
  Components c;
  c.year = field(cal, UCAL_EXTENDED_YEAR);
  c.month = field(cal, UCAL_MONTH) + 1;
  c.day = field(cal, UCAL_DATE);
  c.hour = field(cal, UCAL_HOUR_OF_DAY);
  c.minute = field(cal, UCAL_MINUTE);
  c.second = field(cal, UCAL_SECOND);
  c.millisecond = field(cal, UCAL_MILLISECOND);
  c.weekday = field(cal, UCAL_DAY_OF_WEEK);
  c.weekOfYear = field(cal, UCAL_WEEK_OF_YEAR);
  c.weekOfMonth = field(cal, UCAL_WEEK_OF_MONTH);
  c.dayOfYear = field(cal, UCAL_DAY_OF_YEAR);
  c.quarter = (c.month - 1) / 3 + 1;
  return c;
}

double makeDate(const Components& p, const std::string& zone) {
  auto& cal = calendar(zone);
  cal.clear();
  cal.set(UCAL_EXTENDED_YEAR, p.year);
  cal.set(UCAL_MONTH, p.month - 1);
  cal.set(UCAL_DATE, p.day);
  cal.set(UCAL_HOUR_OF_DAY, p.hour);
  cal.set(UCAL_MINUTE, p.minute);
  cal.set(UCAL_SECOND, p.second);
  cal.set(UCAL_MILLISECOND, p.millisecond);
  return timeOf(cal);
}

double makeDate(int year, int month, int day, int hour, int minute, int second, const std::string& zone) {
  Components p;
  p.year = year;
  p.month = month;
  p.day = day;
  p.hour = hour;
  p.minute = minute;
  p.second = second;
  return makeDate(p, zone);
}

double add(double time, Unit unit, int amount, const std::string& zone) {
  auto& cal = calendar(zone);
  setTime(cal, time);
  UCalendarDateFields f = UCAL_DATE;
  switch (unit) {
    case Unit::Year: f = UCAL_YEAR; break;
    case Unit::Month: f = UCAL_MONTH; break;
    case Unit::Day: f = UCAL_DATE; break;
    case Unit::Hour: f = UCAL_HOUR_OF_DAY; break;
    case Unit::Minute: f = UCAL_MINUTE; break;
    case Unit::Second: f = UCAL_SECOND; break;
    case Unit::Week: f = UCAL_WEEK_OF_YEAR; break;
  }
  UErrorCode status = U_ZERO_ERROR;
  cal.add(f, amount, status);
  return timeOf(cal);
}

double startOfDay(double time, const std::string& zone) {
  auto p = components(time, zone);
  return makeDate(p.year, p.month, p.day, 0, 0, 0, zone);
}

double startOfWeek(double time, const std::string& zone) {
  auto p = components(time, zone);
  return makeDate(p.year, p.month, p.day - (p.weekday - 1), 0, 0, 0, zone);
}

double startOfMonth(double time, const std::string& zone) {
  auto p = components(time, zone);
  return makeDate(p.year, p.month, 1, 0, 0, 0, zone);
}

int daysInMonth(double time, const std::string& zone) {
  auto& cal = calendar(zone);
  setTime(cal, time);
  UErrorCode status = U_ZERO_ERROR;
  return cal.getActualMaximum(UCAL_DATE, status);
}

int weeksInMonth(double time, const std::string& zone) {
  auto& cal = calendar(zone);
  setTime(cal, time);
  UErrorCode status = U_ZERO_ERROR;
  return cal.getActualMaximum(UCAL_WEEK_OF_MONTH, status);
}

bool isSameDay(double a, double b, const std::string& zone) {
  auto x = components(a, zone);
  auto y = components(b, zone);
  return x.year == y.year && x.month == y.month && x.day == y.day;
}

namespace {
// Building a formatter costs far more than using one; each thread keeps the
// ones it made, keyed by pattern, resolved zone and locale.
icu::SimpleDateFormat* formatter(std::string_view pattern, const std::string& zone,
                                 const std::string& locale) {
  std::string zoneName = zoneKey(zone);
  std::string localeKey = locale.empty() ? Device::localeIdentifier() : locale;
  std::string key = std::string(pattern) + '\x1f' + zoneName + '\x1f' + localeKey;
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  // The formatter's own calendar starts in ICU's default zone.
  makeDefaultZone();
  UErrorCode status = U_ZERO_ERROR;
  auto f = std::make_unique<icu::SimpleDateFormat>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      icu::Locale(localeKey.c_str()), status);
  if (U_FAILURE(status)) return nullptr;
  auto cal = makeCalendar(zoneName, icu::Locale(localeKey.c_str()));
  cal->setLenient(false);
  f->adoptCalendar(cal.release());
  f->setLenient(false);
  if (cache.size() >= 64) cache.clear();
  return cache.emplace(key, std::move(f)).first->second.get();
}
}  // namespace

std::string format(double time, std::string_view pattern, const std::string& zone, const std::string& locale) {
  auto f = formatter(pattern, zone, locale);
  if (!f) return "";
  icu::UnicodeString out;
  f->format(toUDate(time), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

std::optional<double> parse(std::string_view text, std::string_view pattern, const std::string& zone,
                            const std::string& locale) {
  if (text.empty()) return std::nullopt;
  auto f = formatter(pattern, zone, locale);
  if (!f) return std::nullopt;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::ParsePosition pos(0);
  UDate d = f->parse(u, pos);
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
  return fromUDate(d);
}

}  // namespace platform::dates
