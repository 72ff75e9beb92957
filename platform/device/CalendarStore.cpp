#include "platform/device/CalendarStore.h"

#include <libical/ical.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Ids.h"
#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"

namespace platform {

namespace {

// libical keeps process-wide state (its error number, the built-in zones it
// loads on demand), so every use of it, and every file, goes under one lock.
std::recursive_mutex& libicalLock() {
  static std::recursive_mutex* m = [] {
    auto* made = new std::recursive_mutex;
    icalerror_set_errors_are_fatal(0);
    return made;
  }();
  return *m;
}

constexpr const char* kExtension = ".ics";
constexpr const char* kProductId = "-//Nimbra//Device Calendar//EN";
// A bound on the rule's steps per event and read, so a rule that matches
// rarely (or never) cannot hold the reader.
constexpr int kMaxRuleSteps = 200000;
// A real zone changes a few times a year; libical works a zone's changes
// out one by one up to the year asked about, so a zone of the file is used
// only while its rules stay within these.
constexpr int kMaxZoneChangesPerYear = 64;
constexpr long long kMaxZoneChanges = 200000;
constexpr int kZoneHorizonYear = 2100;

Error refused() { return Error(Error::Code::RefusedInput, "access to the calendar was refused"); }
bool granted() { return CalendarAccess::answer() == CalendarAnswer::Grant; }

struct ComponentFree {
  void operator()(icalcomponent* c) const {
    if (c) icalcomponent_free(c);
  }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// ---------------------------------------------------------------------------
// The bound of one call
// ---------------------------------------------------------------------------

// The deadline of the call under way on this thread and what it cut short.
// Set by the outermost public call once it holds the lock, so that time
// spent waiting for the lock is not taken from its bound.
struct CallState {
  int depth = 0;
  std::chrono::steady_clock::time_point deadline;
  std::string note;
};
thread_local CallState callState;
thread_local std::string lastNote;

class Bounded {
 public:
  Bounded() {
    if (callState.depth++ == 0) {
      callState.deadline = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(CalendarStore::kMaxReadSeconds));
      callState.note.clear();
    }
  }
  ~Bounded() {
    if (--callState.depth == 0) lastNote = callState.note;
  }
  Bounded(const Bounded&) = delete;
  Bounded& operator=(const Bounded&) = delete;
};

bool pastDeadline() { return callState.depth > 0 && std::chrono::steady_clock::now() >= callState.deadline; }

// Notes (once per call) and logs what a read cut short.
void cut(const std::string& why) {
  if (callState.note.find(why) != std::string::npos) return;
  if (!callState.note.empty()) callState.note += "; ";
  callState.note += why;
  std::fprintf(stderr, "calendar: %s\n", why.c_str());
}

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

template <size_t N>
int listed(const short (&list)[N]) {
  int n = 0;
  while (n < static_cast<int>(N) && list[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
  return n;
}

// Whether `value` is in the list; a negative entry counts from the end,
// of which there are `last`.
template <size_t N>
bool inList(const short (&list)[N], int value, int last = 0) {
  const int n = listed(list);
  if (n == 0) return true;
  for (int i = 0; i < n; ++i) {
    const int v = list[i];
    if (v == value || (v < 0 && last > 0 && last + v + 1 == value)) return true;
  }
  return false;
}

// Days since 1970-01-01 of a civil date, and back.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}
void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A time as written (its zone set aside) in seconds since 1970, and back.
long long wallOf(const icaltimetype& t) {
  return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400LL +
         t.hour * 3600LL + t.minute * 60LL + t.second;
}

// ---------------------------------------------------------------------------
// Times
// ---------------------------------------------------------------------------

// A time as the file holds it: its value and the zone it is read in (null
// for floating times and dates, which are the device's local time).
struct Moment {
  icaltimetype time = icaltime_null_time();
  icaltimezone* zone = nullptr;
};

double toEpoch(const icaltimetype& t, icaltimezone* zone) {
  if (t.is_date) return dates::makeDate(t.year, t.month, t.day);
  if (icaltime_is_utc(t)) return static_cast<double>(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()));
  if (zone) return static_cast<double>(icaltime_as_timet_with_zone(t, zone));
  return dates::makeDate(t.year, t.month, t.day, t.hour, t.minute, t.second);
}
double toEpoch(const Moment& m) { return toEpoch(m.time, m.zone); }

// `seconds` as a time of the same kind as `like` (its zone, date or not).
icaltimetype fromEpoch(double seconds, const Moment& like) {
  const auto whole = static_cast<time_t>(std::floor(seconds));
  if (icaltime_is_utc(like.time)) return icaltime_from_timet_with_zone(whole, like.time.is_date, icaltimezone_get_utc_timezone());
  if (like.zone) return icaltime_from_timet_with_zone(whole, like.time.is_date, like.zone);
  const dates::Components c = dates::components(seconds);
  icaltimetype t = icaltime_null_time();
  t.year = c.year;
  t.month = c.month;
  t.day = c.day;
  t.is_date = like.time.is_date;
  if (!t.is_date) {
    t.hour = c.hour;
    t.minute = c.minute;
    t.second = c.second;
  }
  return t;
}

icaltimetype utc(double seconds) {
  return icaltime_from_timet_with_zone(static_cast<time_t>(std::llround(seconds)), 0, icaltimezone_get_utc_timezone());
}

// How an occurrence is named in RECURRENCE-ID and EXDATE: a date for an
// all-day rule, else the time in UTC (read back the same whatever zone the
// rule is written in).
icaltimetype occurrenceStamp(double seconds, const Moment& rule) {
  return rule.time.is_date ? fromEpoch(seconds, rule) : utc(seconds);
}

// Whether libical can work a zone of the file out in bounded time and
// memory: each of its observances' rules repeats yearly, a few times a
// year at most, and all of them together change it no more than a bound
// of times up to the horizon. A zone every real program writes passes.
bool usableZone(icaltimezone* zone) {
  icalcomponent* vtimezone = icaltimezone_get_component(zone);
  if (!vtimezone) return true;
  long long changes = 0;
  for (icalcomponent* o = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); o;
       o = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
    const icalcomponent_kind kind = icalcomponent_isa(o);
    if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) continue;
    changes += 1 + icalcomponent_count_properties(o, ICAL_RDATE_PROPERTY);
    const icaltimetype start = icalcomponent_get_dtstart(o);
    for (icalproperty* p = icalcomponent_get_first_property(o, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(o, ICAL_RRULE_PROPERTY)) {
      const icalrecurrencetype rule = icalproperty_get_rrule(p);
      if (rule.freq != ICAL_YEARLY_RECURRENCE) return false;
      long long days = 1;
      for (int n : {listed(rule.by_month_day), listed(rule.by_year_day), listed(rule.by_week_no) * 7})
        if (n > 0) days = days == 1 ? n : std::min<long long>(days, n);
      if (const int weekdays = listed(rule.by_day); weekdays > 0)
        days = std::min<long long>(days == 1 ? 366 : days, weekdays * (listed(rule.by_month) > 0 ? 5LL : 53LL));
      const long long perYear = std::max(1, listed(rule.by_month)) * days * std::max(1, listed(rule.by_hour)) *
                                std::max(1, listed(rule.by_minute)) * std::max(1, listed(rule.by_second));
      if (perYear > kMaxZoneChangesPerYear) return false;
      int last = kZoneHorizonYear;
      if (!icaltime_is_null_time(rule.until)) last = std::min(last, rule.until.year);
      const long long years = std::max(0, last - std::max(1, start.year)) + 1;
      changes += rule.count > 0 ? std::min<long long>(rule.count, perYear * years) : perYear * years;
    }
    if (changes > kMaxZoneChanges) return false;
  }
  return true;
}

// The zone a TZID names: the file's own VTIMEZONE, else the system's zone
// of that name; null (local time) when neither is known. A zone of the
// file that changes too often to work out is passed over, with a note.
icaltimezone* zoneOf(icalproperty* p, icalcomponent* root) {
  icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
  if (!tzid) return nullptr;
  const char* name = icalparameter_get_tzid(tzid);
  if (!name || !*name) return nullptr;
  icaltimezone* system = icaltimezone_get_builtin_timezone(name);
  if (root)
    if (icaltimezone* own = icalcomponent_get_timezone(root, name)) {
      if (usableZone(own)) return own;
      cut(std::string("the time zone ") + name + " of the file changes too often to use; its times are read in " +
          (system ? "the system's zone of that name" : "local time"));
    }
  return system;
}

std::optional<Moment> momentOf(icalcomponent* c, icalproperty_kind kind, icalcomponent* root) {
  icalproperty* p = icalcomponent_get_first_property(c, kind);
  if (!p) return std::nullopt;
  icalvalue* v = icalproperty_get_value(p);
  if (!v) return std::nullopt;
  const icalvalue_kind vk = icalvalue_isa(v);
  if (vk != ICAL_DATETIME_VALUE && vk != ICAL_DATE_VALUE) return std::nullopt;
  Moment m;
  m.time = vk == ICAL_DATE_VALUE ? icalvalue_get_date(v) : icalvalue_get_datetime(v);
  if (icaltime_is_null_time(m.time) || !icaltime_is_valid_time(m.time)) return std::nullopt;
  if (m.time.year < 1 || m.time.year > 9999) return std::nullopt;
  if (!icaltime_is_utc(m.time) && !m.time.is_date) m.zone = zoneOf(p, root);
  return m;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// One VEVENT read: its fields, with the start and end of its own DTSTART.
struct Occurrence {
  CalendarEvent event;
  Moment start;
  double duration = 0;
};

// The time an alarm goes off, for an event from `start` to `end`; nullopt
// for one without a trigger.
std::optional<double> alarmTime(icalcomponent* valarm, double start, double end, icalcomponent* root) {
  icalproperty* p = icalcomponent_get_first_property(valarm, ICAL_TRIGGER_PROPERTY);
  if (!p) return std::nullopt;
  const icaltriggertype trigger = icalproperty_get_trigger(p);
  if (!icaltime_is_null_time(trigger.time))
    return toEpoch(trigger.time, icaltime_is_utc(trigger.time) ? nullptr : zoneOf(p, root));
  icalparameter* related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
  const bool fromEnd = related && icalparameter_get_related(related) == ICAL_RELATED_END;
  return (fromEnd ? end : start) + icaldurationtype_as_int(trigger.duration);
}

std::vector<double> alarmsOf(icalcomponent* vevent, double start, double end, icalcomponent* root) {
  std::vector<double> out;
  for (icalcomponent* a = icalcomponent_get_first_component(vevent, ICAL_VALARM_COMPONENT); a;
       a = icalcomponent_get_next_component(vevent, ICAL_VALARM_COMPONENT))
    if (auto at = alarmTime(a, start, end, root)) out.push_back(*at);
  return out;
}

Result<Occurrence> readOne(icalcomponent* vevent, icalcomponent* root, const std::string& calendar) {
  Occurrence o;
  o.event.identifier = text(icalcomponent_get_uid(vevent));
  if (o.event.identifier.empty()) return Error(Error::Code::BadReply, "an event has no UID");
  auto start = momentOf(vevent, ICAL_DTSTART_PROPERTY, root);
  if (!start) return Error(Error::Code::BadReply, "event " + o.event.identifier + " has no readable DTSTART");
  o.start = *start;
  const double from = toEpoch(o.start);
  double to = from;
  if (auto end = momentOf(vevent, ICAL_DTEND_PROPERTY, root)) {
    to = toEpoch(*end);
  } else if (icalproperty* d = icalcomponent_get_first_property(vevent, ICAL_DURATION_PROPERTY)) {
    to = from + icaldurationtype_as_int(icalproperty_get_duration(d));
  } else if (o.start.time.is_date) {
    to = dates::add(from, dates::Unit::Day, 1);
  }
  o.duration = std::max(0.0, to - from);
  o.event.title = text(icalcomponent_get_summary(vevent));
  o.event.location = text(icalcomponent_get_location(vevent));
  o.event.notes = text(icalcomponent_get_description(vevent));
  o.event.start = from;
  o.event.end = from + o.duration;
  o.event.calendar = calendar;
  o.event.alarms = alarmsOf(vevent, o.event.start, o.event.end, root);
  return o;
}

bool repeats(icalcomponent* vevent) { return icalcomponent_get_first_property(vevent, ICAL_RRULE_PROPERTY) != nullptr; }

long long ceilDiv(long long a, long long b) { return -floorDiv(-a, b); }

// A time as written, from its seconds since 1970, of the same kind as
// `like` (UTC, or floating and read in like's zone).
icaltimetype wallTime(long long seconds, const Moment& like) {
  const long long days = floorDiv(seconds, 86400);
  const long long inDay = seconds - days * 86400;
  icaltimetype t = icaltime_null_time();
  civilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(inDay / 3600);
  t.minute = static_cast<int>(inDay / 60 % 60);
  t.second = static_cast<int>(inDay % 60);
  if (icaltime_is_utc(like.time)) t.zone = icaltimezone_get_utc_timezone();
  return t;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Whether the date parts of a rule stepping within days let `days` (since
// 1970) through.
bool dayMatches(const icalrecurrencetype& rule, long long days) {
  int y = 0, m = 0, d = 0;
  civilFromDays(days, y, m, d);
  if (const int n = listed(rule.by_month); n > 0) {
    bool any = false;
    for (int i = 0; i < n && !any; ++i) any = icalrecurrencetype_month_month(rule.by_month[i]) == m;
    if (!any) return false;
  }
  if (!inList(rule.by_month_day, d, daysInMonth(y, m))) return false;
  const int yearDay = static_cast<int>(days - daysFromCivil(y, 1, 1)) + 1;
  if (!inList(rule.by_year_day, yearDay, isLeap(y) ? 366 : 365)) return false;
  if (const int n = listed(rule.by_day); n > 0) {
    // 1970-01-01 was a Thursday; libical counts Sunday as 1.
    const int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
    bool any = false;
    for (int i = 0; i < n && !any; ++i) any = static_cast<int>(icalrecurrencetype_day_day_of_week(rule.by_day[i])) == weekday;
    if (!any) return false;
  }
  return true;
}

template <size_t N>
std::vector<int> sortedOr(const short (&list)[N], int otherwise) {
  std::vector<int> out(list, list + listed(list));
  if (out.empty()) out.push_back(otherwise);
  std::sort(out.begin(), out.end());
  return out;
}

// The starts a rule stepping by the hour, minute or second gives from the
// first step that may reach `from` on, handed to `take` until it returns
// false. libical walks such a rule one step at a time, so a date part that
// matches rarely or never (30 February) would hold one of its calls for
// hours; here a day, hour or minute the rule's parts refuse is stepped over
// whole, and the walk has a bound of steps and the call's deadline.
template <typename Take>
void walkWithinDays(const icalrecurrencetype& rule, const Moment& start, const std::string& uid, double from,
                    Take&& take) {
  const long long unit = rule.freq == ICAL_HOURLY_RECURRENCE ? 3600 : rule.freq == ICAL_MINUTELY_RECURRENCE ? 60 : 1;
  const long long step = unit * std::max<long long>(1, rule.interval);
  const long long base = wallOf(start.time);
  bool ordinal = false;
  for (int i = 0; i < listed(rule.by_day); ++i) ordinal = ordinal || icalrecurrencetype_day_position(rule.by_day[i]) != 0;
  if (ordinal || listed(rule.by_set_pos) > 0 || listed(rule.by_week_no) > 0) {
    cut("event " + uid + ": its repeat rule has parts a rule within days cannot have; read as its first occurrence");
    (void)take(toEpoch(start));
    return;
  }
  const bool until = !icaltime_is_null_time(rule.until);
  const double untilAt = until ? toEpoch(rule.until, icaltime_is_utc(rule.until) ? nullptr : start.zone) : 0;
  const std::vector<int> minutes = sortedOr(rule.by_minute, start.time.minute);
  const std::vector<int> seconds = sortedOr(rule.by_second, start.time.second);
  long long k = 0;
  // Without a count the walk may begin at the range (a day early, for
  // a zone's changes), instead of walking the years before it.
  if (rule.count == 0 && from > toEpoch(start))
    k = std::max(0LL, floorDiv(wallOf(fromEpoch(from, start)) - 86400 - base, step));
  long long given = 0;
  for (int steps = 0;; ++steps) {
    if (steps >= kMaxRuleSteps || ((steps & 255) == 0 && pastDeadline())) {
      cut("event " + uid + ": its repeat rule yields nothing more within the reader's bound; read as having no more "
          "occurrences");
      return;
    }
    const long long t = base + k * step;
    const long long days = floorDiv(t, 86400);
    if (days > daysFromCivil(9999, 12, 31)) return;
    const long long inDay = t - days * 86400;
    const long long hourStart = t - inDay % 3600;
    const long long minuteStart = t - inDay % 60;
    // The next step at or after `at`.
    auto skipTo = [&](long long at) { k = std::max(k + 1, ceilDiv(at - base, step)); };
    if (!dayMatches(rule, days)) {
      skipTo((days + 1) * 86400);
      continue;
    }
    if (!inList(rule.by_hour, static_cast<int>(inDay / 3600))) {
      skipTo(hourStart + 3600);
      continue;
    }
    std::vector<long long> candidates;
    if (rule.freq == ICAL_HOURLY_RECURRENCE) {
      for (int m : minutes)
        for (int s : seconds) candidates.push_back(hourStart + m * 60LL + s);
    } else if (!inList(rule.by_minute, static_cast<int>(inDay / 60 % 60))) {
      skipTo(minuteStart + 60);
      continue;
    } else if (rule.freq == ICAL_MINUTELY_RECURRENCE) {
      for (int s : seconds) candidates.push_back(minuteStart + s);
    } else if (inList(rule.by_second, static_cast<int>(inDay % 60))) {
      candidates.push_back(t);
    }
    for (long long c : candidates) {
      if (c < base) continue;
      if (rule.count > 0 && ++given > rule.count) return;
      const double at = toEpoch(wallTime(c, start), start.zone);
      if (until && at > untilAt) return;
      if (!take(at)) return;
    }
    ++k;
  }
}

std::optional<double> recurrenceIdOf(icalcomponent* vevent, icalcomponent* root) {
  auto m = momentOf(vevent, ICAL_RECURRENCEID_PROPERTY, root);
  if (!m) return std::nullopt;
  return toEpoch(*m);
}

// An event of a file: its main VEVENT and the occurrences saved on their
// own (by the start the rule gave them).
struct Group {
  icalcomponent* master = nullptr;
  std::map<double, icalcomponent*> overrides;
};

std::map<std::string, Group> groupsOf(icalcomponent* root, std::vector<std::string>* order = nullptr) {
  std::map<std::string, Group> groups;
  for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
    const std::string uid = text(icalcomponent_get_uid(c));
    if (order && !groups.count(uid)) order->push_back(uid);
    Group& g = groups[uid];
    if (auto rid = recurrenceIdOf(c, root)) g.overrides[*rid] = c;
    else if (!g.master) g.master = c;
  }
  return groups;
}

// The occurrences of one event overlapping [start, end): a single event is
// one, a repeating one as its rule gives them less its EXDATEs, each
// replaced by its override when it has one. At most `limit`.
Result<std::vector<CalendarEvent>> occurrencesOf(const Group& g, icalcomponent* root, double start, double end,
                                                 const std::string& calendar, size_t limit) {
  std::vector<CalendarEvent> out;
  auto overlaps = [&](const CalendarEvent& e) { return e.start < end && (e.end > start || e.start >= start); };
  if (!g.master) {
    // Only overrides (their main event lives elsewhere or was lost): each
    // stands alone.
    for (const auto& [rid, c] : g.overrides) {
      auto one = readOne(c, root, calendar);
      if (!one) return one.error();
      one->event.occurrence = rid;
      if (overlaps(one->event) && out.size() < limit) out.push_back(one->event);
    }
    return out;
  }
  auto master = readOne(g.master, root, calendar);
  if (!master) return master.error();
  if (!repeats(g.master)) {
    if (overlaps(master->event)) out.push_back(master->event);
    return out;
  }
  std::vector<double> excluded;
  for (icalproperty* p = icalcomponent_get_first_property(g.master, ICAL_EXDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(g.master, ICAL_EXDATE_PROPERTY)) {
    const icaltimetype t = icalproperty_get_exdate(p);
    if (!icaltime_is_null_time(t)) excluded.push_back(toEpoch(t, icaltime_is_utc(t) ? nullptr : zoneOf(p, root)));
  }
  const icalrecurrencetype rule =
      icalproperty_get_rrule(icalcomponent_get_first_property(g.master, ICAL_RRULE_PROPERTY));
  if (rule.freq == ICAL_NO_RECURRENCE) return Error(Error::Code::BadReply, "event " + master->event.identifier + " has an unreadable RRULE");
  const std::string& uid = master->event.identifier;
  // Each occurrence the rule gives; false once no more are wanted.
  std::optional<Error> failed;
  auto take = [&](double at) {
    if (at >= end) return false;
    if (std::find(excluded.begin(), excluded.end(), at) != excluded.end()) return true;
    CalendarEvent e = master->event;
    if (auto o = g.overrides.find(at); o != g.overrides.end()) {
      auto moved = readOne(o->second, root, calendar);
      if (!moved) {
        failed = moved.error();
        return false;
      }
      e = moved->event;
    } else {
      const double shift = at - master->event.start;
      e.start = at;
      e.end = at + master->duration;
      // Alarms move with their occurrence.
      for (double& alarm : e.alarms) alarm += shift;
    }
    e.occurrence = at;
    if (overlaps(e)) out.push_back(std::move(e));
    return out.size() < limit;
  };
  const double from = start - master->duration;
  if (pastDeadline()) {
    cut("the read's time ran out: repeating events after it are read as having no more occurrences");
    return out;
  }
  if (rule.freq == ICAL_HOURLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE ||
      rule.freq == ICAL_SECONDLY_RECURRENCE) {
    walkWithinDays(rule, master->start, uid, from, take);
    if (failed) return *failed;
    return out;
  }
  icalrecur_iterator* it = icalrecur_iterator_new(rule, master->start.time);
  if (!it) return Error(Error::Code::BadReply, "event " + uid + " has an unreadable RRULE");
  // Without a count the rule may start at the range (less the event's
  // length), instead of stepping through the years before it.
  if (rule.count == 0 && from > master->event.start) (void)icalrecur_iterator_set_start(it, fromEpoch(from, master->start));
  // A rule stepping by the day or longer costs libical at most a walk of
  // days to its last year per step, so the bound is looked at between steps.
  for (int step = 0;; ++step) {
    if (step >= kMaxRuleSteps || pastDeadline()) {
      cut("event " + uid + ": its repeat rule yields nothing more within the reader's bound; read as having no more "
          "occurrences");
      break;
    }
    const icaltimetype next = icalrecur_iterator_next(it);
    if (icaltime_is_null_time(next)) break;
    if (!take(toEpoch(next, master->start.zone))) break;
  }
  icalrecur_iterator_free(it);
  if (failed) return *failed;
  return out;
}

// The first error libical noted in the tree, or "".
std::string firstError(icalcomponent* c) {
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
       p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY))
    return text(icalproperty_get_xlicerror(p));
  for (icalcomponent* child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
       child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
    std::string found = firstError(child);
    if (!found.empty()) return found;
  }
  return "";
}

// The text as a calendar: an empty text is an empty calendar; anything
// libical cannot read cleanly is refused with its reason.
Result<Component> parse(std::string_view bytes) {
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return Component(icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                                         icalproperty_new_prodid(kProductId), nullptr));
  if (bytes.find('\0') != std::string_view::npos) return Error(Error::Code::BadReply, "the file holds a NUL byte");
  const std::string copy(bytes);
  Component root(icalparser_parse_string(copy.c_str()));
  if (!root) return Error(Error::Code::BadReply, "not an iCalendar file");
  if (icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
    return Error(Error::Code::BadReply, "not one VCALENDAR");
  if (icalcomponent_count_errors(root.get()) > 0)
    return Error(Error::Code::BadReply, "damaged: " + firstError(root.get()));
  std::vector<std::string> order;
  // Every event must read, so a write never drops one it could not read.
  for (auto& [uid, g] : groupsOf(root.get(), &order)) {
    if (g.master)
      if (auto read = readOne(g.master, root.get(), ""); !read) return read.error();
    for (const auto& [rid, c] : g.overrides)
      if (auto read = readOne(c, root.get(), ""); !read) return read.error();
  }
  return root;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

// A calendar file as read: libical's tree of it, and the text it was read
// from in pieces, so that a write gives back byte for byte every part the
// client did not change (another program's components, even those libical
// does not keep, its folding and its line ends) and writes out only the
// components it changed or added.
struct File {
  std::string identifier{};
  Component root{};

  struct Piece {
    size_t begin = 0, end = 0;
    // The component libical made of this text; null for text between
    // components, a component libical drops, or one removed since.
    icalcomponent* component = nullptr;
    bool removed = false;
  };
  std::string original{};
  // Empty when the file is new or its text could not be matched with the
  // tree: then the whole tree is written.
  std::vector<Piece> pieces{};
  // Where components the client adds go: before END:VCALENDAR.
  size_t insertAt = 0;
  std::string lineEnd = "\r\n";
  // Components whose text no longer says what they hold.
  std::set<icalcomponent*> changed{};
  // The stamp of the file on disk the tree says what it holds (as read,
  // or as this process last wrote it); none for a file not written yet or
  // a write that failed, which are never kept (see keep()).
  std::optional<fs::FileStamp> stamp{};
  // The series of the calendar as seriesIn() last read them from this
  // tree, in the device's zone of then (floating times read in it); none
  // once the tree changed.
  std::shared_ptr<const std::vector<CalendarEvent>> series{};
  std::string seriesZone{};

  void touched(icalcomponent* c) { changed.insert(c); }
  // Called before `c` leaves the tree and is freed.
  void removing(icalcomponent* c) {
    changed.erase(c);
    for (Piece& p : pieces)
      if (p.component == c) {
        p.component = nullptr;
        p.removed = true;
      }
  }
};

std::string upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// Cuts the file's text into the calendar's components and what lies between
// them, and matches each component with the one libical made of it, in
// order (a component libical dropped stays text). False when the text and
// the tree do not match up, and the file is written whole instead.
bool cutIntoPieces(File& f) {
  const std::string& bytes = f.original;
  f.lineEnd = bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<File::Piece> pieces;
  // Which pieces are components, and each one's name.
  std::vector<std::pair<size_t, std::string>> components;
  int depth = 0;
  size_t gapStart = 0, componentStart = 0;
  std::string componentName;
  bool ended = false;
  size_t pos = 0;
  while (pos < bytes.size() && !ended) {
    // One line as the format reads it: a physical line and those folded
    // onto it (they start with a space or a tab).
    const size_t lineStart = pos;
    std::string line;
    do {
      size_t nl = bytes.find('\n', pos);
      if (nl == std::string::npos) nl = bytes.size();
      std::string physical = bytes.substr(pos, nl - pos);
      if (!physical.empty() && physical.back() == '\r') physical.pop_back();
      if (pos != lineStart && !physical.empty()) physical.erase(0, 1);
      line += physical;
      pos = std::min(bytes.size(), nl + 1);
    } while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t'));
    const std::string head = upper(line.substr(0, line.find(':')));
    const std::string value = upper(line.find(':') == std::string::npos ? "" : line.substr(line.find(':') + 1));
    const bool begins = head == "BEGIN", ends = head == "END";
    if (depth == 0) {
      if (begins && value == "VCALENDAR") depth = 1;
      else if (begins || ends) return false;
    } else if (depth == 1) {
      if (begins) {
        pieces.push_back({gapStart, lineStart});
        componentStart = lineStart;
        componentName = value;
        depth = 2;
      } else if (ends) {
        if (value != "VCALENDAR") return false;
        pieces.push_back({gapStart, lineStart});
        f.insertAt = pieces.size();
        pieces.push_back({lineStart, bytes.size()});
        ended = true;
      }
    } else {
      if (begins) ++depth;
      if (ends && --depth == 1) {
        components.emplace_back(pieces.size(), componentName);
        pieces.push_back({componentStart, pos});
        gapStart = pos;
      }
    }
  }
  if (!ended) return false;
  // Match the components of the text with the tree's, in order.
  std::vector<icalcomponent*> tree;
  for (icalcomponent* c = icalcomponent_get_first_component(f.root.get(), ICAL_ANY_COMPONENT); c;
       c = icalcomponent_get_next_component(f.root.get(), ICAL_ANY_COMPONENT))
    tree.push_back(c);
  size_t next = 0;
  // libical keeps a component it does not know as an "X" (and never writes
  // it out): such a one matches any name it does not know either.
  auto same = [](icalcomponent* c, const std::string& name) {
    const icalcomponent_kind kind = icalcomponent_isa(c);
    if (kind == ICAL_X_COMPONENT) {
      const icalcomponent_kind named = icalcomponent_string_to_kind(name.c_str());
      return named == ICAL_X_COMPONENT || named == ICAL_NO_COMPONENT;
    }
    return upper(text(icalcomponent_kind_to_string(kind))) == name;
  };
  for (const auto& [index, name] : components)
    if (next < tree.size() && same(tree[next], name)) pieces[index].component = tree[next++];
  if (next != tree.size()) return false;
  f.pieces = std::move(pieces);
  return true;
}

// One component as the format writes it, in the file's line ends.
std::string written(icalcomponent* c, const std::string& lineEnd) {
  char* made = icalcomponent_as_ical_string_r(c);
  std::string out = made ? made : "";
  icalmemory_free_buffer(made);
  if (lineEnd == "\r\n") return out;
  std::string bare;
  bare.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) bare += out[i];
  return bare;
}

// The file's new text: its pieces as they were, less what was removed,
// the changed components written anew in their place and the added ones
// before the end. `pieces` and `insertAt`, when given, receive the pieces
// of the new text (none when the whole tree is written).
std::string render(const File& f, std::vector<File::Piece>* pieces = nullptr, size_t* insertAt = nullptr) {
  if (f.pieces.empty()) return written(f.root.get(), "\r\n");
  std::set<icalcomponent*> placed;
  for (const File::Piece& p : f.pieces)
    if (p.component) placed.insert(p.component);
  std::vector<std::pair<icalcomponent*, std::string>> added;
  size_t addedBytes = 0;
  for (icalcomponent* c = icalcomponent_get_first_component(f.root.get(), ICAL_ANY_COMPONENT); c;
       c = icalcomponent_get_next_component(f.root.get(), ICAL_ANY_COMPONENT))
    if (!placed.count(c)) {
      added.emplace_back(c, written(c, f.lineEnd));
      addedBytes += added.back().second.size();
    }
  std::string out;
  out.reserve(f.original.size() + addedBytes);
  auto put = [&](icalcomponent* component, auto&& append) {
    const size_t begin = out.size();
    append();
    if (pieces) pieces->push_back({begin, out.size(), component});
  };
  for (size_t i = 0; i < f.pieces.size(); ++i) {
    const File::Piece& p = f.pieces[i];
    if (i == f.insertAt) {
      for (const auto& [c, text] : added) put(c, [&] { out += text; });
      if (insertAt) *insertAt = pieces ? pieces->size() : 0;
    }
    if (p.removed) continue;
    if (p.component && f.changed.count(p.component))
      put(p.component, [&] { out += written(p.component, f.lineEnd); });
    else
      put(p.component, [&] { out.append(f.original, p.begin, p.end - p.begin); });
  }
  return out;
}

// Calendars as this process last read or wrote them, by path, each with the
// stamp of the file it holds: a file unchanged since is not read and parsed
// again. A mirror reads the client's calendar for its title, its events and
// its writes, and a 10,000-event calendar is 2 MB for libical to parse
// each time. Another program's change gives the file another stamp, and it
// is read anew. Taken out by load() while a call works on it, given back
// by keep(). Under libicalLock.
std::map<std::string, File>& keptFiles() {
  static auto* kept = [] {
    auto* made = new std::map<std::string, File>;
    registerResetHook([made] {
      std::lock_guard lock(libicalLock());
      made->clear();
    });
    return made;
  }();
  return *kept;
}

std::atomic<long long> gFilesParsed{0};
std::atomic<long long> gEventsRead{0};

// Gives a file read by load() back for the next call, when its tree says
// what its file holds (read and unchanged, or written since).
void keep(File&& f) {
  if (!f.stamp) return;
  const std::string path = CalendarStore::pathOf(f.identifier);
  if (!path.empty()) keptFiles().insert_or_assign(path, std::move(f));
}

Result<File> load(const std::string& identifier) {
  const std::string path = CalendarStore::pathOf(identifier);
  if (path.empty()) return Error(Error::Code::RefusedInput, "no calendar is named \"" + identifier + "\"");
  File f{identifier, nullptr};
  auto& kept = keptFiles();
  const auto stamp = fs::fileStamp(path);
  if (auto it = kept.find(path); it != kept.end()) {
    // The file as this process left it: its tree as it was.
    if (stamp && it->second.stamp == stamp) {
      File same = std::move(it->second);
      kept.erase(it);
      return same;
    }
    kept.erase(it);
  }
  if (!fs::exists(path)) {
    auto made = parse("");
    if (!made) return made.error();
    f.root = std::move(*made);
    icalproperty* name = icalproperty_new_x(
        identifier == CalendarStore::kDefaultCalendar ? CalendarStore::kDefaultTitle : identifier.c_str());
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(f.root.get(), name);
    return f;
  }
  const auto size = fs::fileSize(path);
  if (size && *size > CalendarStore::kMaxFileBytes)
    return Error(Error::Code::Storage, "calendar " + identifier + " is too large to read");
  auto bytes = fs::readFile(path);
  if (!bytes) return Error(Error::Code::Storage, "cannot read calendar " + identifier);
  ++gFilesParsed;
  auto root = parse(*bytes);
  if (!root) return Error(Error::Code::Storage, "calendar " + identifier + " cannot be read (" + root.error().message() + ")");
  f.root = std::move(*root);
  f.original = std::move(*bytes);
  if (!cutIntoPieces(f)) f.pieces.clear();
  // Taken before the read: a change that raced in after it makes the file
  // differ from this stamp, and it is read again next time.
  f.stamp = stamp;
  return f;
}

std::atomic<long long> gFilesWritten{0};

// Writes the file's tree; once written, the file as read is the text
// written (its pieces where they are now), so it can be kept and changed
// again without reading it.
Result<void> store(File& f) {
  std::vector<File::Piece> pieces;
  size_t insertAt = 0;
  std::string bytes = render(f, &pieces, &insertAt);
  if (bytes.empty()) return Error(Error::Code::Storage, "cannot write calendar " + f.identifier);
  f.series.reset();
  // Nothing changed: the file (and its time) stays as it is.
  if (!f.original.empty() && bytes == f.original) return {};
  ++gFilesWritten;
  fs::FileStamp stamp;
  f.stamp.reset();
  if (auto written = fs::writeFileAtomic(CalendarStore::pathOf(f.identifier), bytes, fs::kPrivateFileMode, &stamp);
      !written)
    return written;
  const bool whole = f.pieces.empty();
  f.original = std::move(bytes);
  f.changed.clear();
  f.pieces = std::move(pieces);
  f.insertAt = insertAt;
  if (whole && !cutIntoPieces(f)) f.pieces.clear();
  f.stamp = stamp;
  return {};
}

std::string titleOf(icalcomponent* root, const std::string& identifier) {
  for (icalproperty* p = icalcomponent_get_first_property(root, ICAL_X_PROPERTY); p;
       p = icalcomponent_get_next_property(root, ICAL_X_PROPERTY)) {
    const char* name = icalproperty_get_x_name(p);
    if (name && std::string(name) == "X-WR-CALNAME") {
      std::string t = text(icalproperty_get_x(p));
      if (!t.empty()) return t;
    }
  }
  return identifier == CalendarStore::kDefaultCalendar ? CalendarStore::kDefaultTitle : identifier;
}

std::vector<std::string> calendarIds() {
  std::vector<std::string> ids{CalendarStore::kDefaultCalendar};
  const std::string ext = kExtension;
  for (const std::string& name : fs::list(CalendarStore::folder())) {
    if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) continue;
    const std::string id = name.substr(0, name.size() - ext.size());
    if (id != CalendarStore::kDefaultCalendar && fs::isSafeName(id) && id.front() != '.') ids.push_back(id);
  }
  return ids;
}

// The calendar holding event `uid`, read, or nullopt.
std::optional<File> fileWith(const std::string& uid) {
  for (const std::string& id : calendarIds()) {
    auto f = load(id);
    if (!f) continue;
    for (icalcomponent* c = icalcomponent_get_first_component(f->root.get(), ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(f->root.get(), ICAL_VEVENT_COMPONENT))
      if (text(icalcomponent_get_uid(c)) == uid) return std::move(*f);
    keep(std::move(*f));
  }
  return std::nullopt;
}

void setText(icalcomponent* vevent, icalproperty_kind kind, const std::string& value, bool& changed) {
  icalproperty* p = icalcomponent_get_first_property(vevent, kind);
  const std::string now = p ? text(icalvalue_get_text(icalproperty_get_value(p))) : "";
  if (p && now == value) return;
  if (!p && value.empty()) return;
  changed = true;
  if (value.empty() && kind != ICAL_SUMMARY_PROPERTY) {
    while (icalproperty* gone = icalcomponent_get_first_property(vevent, kind)) {
      icalcomponent_remove_property(vevent, gone);
      icalproperty_free(gone);
    }
    return;
  }
  // Its value changes in place: the parameters another program gave it
  // (its language, an alternative text) stay.
  if (!p) {
    p = icalproperty_new(kind);
    icalcomponent_add_property(vevent, p);
  }
  icalproperty_set_value(p, icalvalue_new_text(value.c_str()));
}

// Writes the event's fields into `vevent`, changing only what differs and
// keeping everything else it holds (other programs' properties, an alarm
// still wanted with all it says); whether anything changed.
bool fill(icalcomponent* vevent, const CalendarEvent& e, icalcomponent* root) {
  bool changed = false;
  setText(vevent, ICAL_SUMMARY_PROPERTY, e.title, changed);
  setText(vevent, ICAL_LOCATION_PROPERTY, e.location, changed);
  setText(vevent, ICAL_DESCRIPTION_PROPERTY, e.notes, changed);
  const double end = std::max(e.start, e.end);
  auto now = readOne(vevent, root, "");
  if (!now || now->event.start != e.start || now->event.end != end) {
    changed = true;
    for (icalproperty_kind kind : {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY}) {
      while (icalproperty* p = icalcomponent_get_first_property(vevent, kind)) {
        icalcomponent_remove_property(vevent, p);
        icalproperty_free(p);
      }
    }
    icalcomponent_add_property(vevent, icalproperty_new_dtstart(utc(e.start)));
    icalcomponent_add_property(vevent, icalproperty_new_dtend(utc(end)));
  }
  // Alarms: one still wanted stays as it is written (a relative one read
  // against the event's new times); the others go, the new ones come.
  std::vector<double> wanted = e.alarms;
  std::vector<icalcomponent*> unwanted;
  for (icalcomponent* a = icalcomponent_get_first_component(vevent, ICAL_VALARM_COMPONENT); a;
       a = icalcomponent_get_next_component(vevent, ICAL_VALARM_COMPONENT)) {
    auto at = alarmTime(a, e.start, end, root);
    if (!at) continue;
    if (auto kept = std::find(wanted.begin(), wanted.end(), *at); kept != wanted.end()) wanted.erase(kept);
    else unwanted.push_back(a);
  }
  for (icalcomponent* a : unwanted) {
    icalcomponent_remove_component(vevent, a);
    icalcomponent_free(a);
    changed = true;
  }
  for (double alarm : wanted) {
    icaltriggertype trigger = icaltriggertype_from_int(0);
    trigger.time = utc(alarm);
    icalcomponent* a = icalcomponent_vanew(ICAL_VALARM_COMPONENT, icalproperty_new_action(ICAL_ACTION_DISPLAY),
                                           icalproperty_new_description(e.title.c_str()),
                                           icalproperty_new_trigger(trigger), nullptr);
    icalcomponent_add_component(vevent, a);
    changed = true;
  }
  if (changed) {
    while (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_DTSTAMP_PROPERTY)) {
      icalcomponent_remove_property(vevent, p);
      icalproperty_free(p);
    }
    icalcomponent_add_property(vevent, icalproperty_new_dtstamp(utc(Clock::now())));
  }
  return changed;
}

icalcomponent* newEvent(const std::string& uid) {
  return icalcomponent_vanew(ICAL_VEVENT_COMPONENT, icalproperty_new_uid(uid.c_str()), nullptr);
}

// Removes every VEVENT of `uid` from the file.
void dropEvent(File& f, const std::string& uid) {
  std::vector<icalcomponent*> gone;
  for (icalcomponent* c = icalcomponent_get_first_component(f.root.get(), ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(f.root.get(), ICAL_VEVENT_COMPONENT))
    if (text(icalcomponent_get_uid(c)) == uid) gone.push_back(c);
  for (icalcomponent* c : gone) {
    f.removing(c);
    icalcomponent_remove_component(f.root.get(), c);
    icalcomponent_free(c);
  }
}

void sortByStart(std::vector<CalendarEvent>& events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
}

}  // namespace

std::string CalendarStore::lastReadNote() { return lastNote; }

std::string CalendarStore::folder() { return fs::join(fs::libraryDir(), "Calendars"); }

std::string CalendarStore::pathOf(const std::string& identifier) {
  if (!fs::isSafeName(identifier) || identifier.front() == '.') return "";
  return fs::join(folder(), identifier + kExtension);
}

Result<std::vector<CalendarEvent>> CalendarStore::readEvents(std::string_view text, double start, double end,
                                                             const std::string& calendar) {
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  auto root = parse(text);
  if (!root) return root.error();
  std::vector<CalendarEvent> out;
  std::vector<std::string> order;
  auto groups = groupsOf(root->get(), &order);
  for (const std::string& uid : order) {
    auto some = occurrencesOf(groups[uid], root->get(), start, end, calendar, kMaxOccurrences);
    if (!some) return some.error();
    out.insert(out.end(), some->begin(), some->end());
  }
  sortByStart(out);
  return out;
}

Result<void> CalendarStore::check(const std::string& identifier) {
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  auto f = load(identifier);
  if (!f) return f.error();
  keep(std::move(*f));
  return {};
}

std::vector<CalendarInfo> CalendarStore::calendars() {
  if (!granted()) return {};
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  std::vector<CalendarInfo> out;
  for (const std::string& id : calendarIds()) {
    auto f = load(id);
    out.push_back({id, f ? titleOf(f->root.get(), id) : id});
    if (f) keep(std::move(*f));
  }
  return out;
}

CalendarInfo CalendarStore::defaultCalendarForNewEvents() {
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  auto f = load(kDefaultCalendar);
  CalendarInfo info{kDefaultCalendar, f ? titleOf(f->root.get(), kDefaultCalendar) : kDefaultTitle};
  if (f) keep(std::move(*f));
  return info;
}

std::optional<CalendarEvent> CalendarStore::eventWithIdentifier(const std::string& identifier) {
  if (!granted() || identifier.empty()) return std::nullopt;
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  auto f = fileWith(identifier);
  if (!f) return std::nullopt;
  auto groups = groupsOf(f->root.get());
  auto first = occurrencesOf(groups[identifier], f->root.get(), -1e15, 1e15, f->identifier, 1);
  keep(std::move(*f));
  if (!first || first->empty()) return std::nullopt;
  return first->front();
}

std::vector<CalendarEvent> CalendarStore::events(double start, double end, const std::vector<std::string>& calendars) {
  if (!granted()) return {};
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  std::vector<CalendarEvent> out;
  for (const std::string& id : calendarIds()) {
    if (!calendars.empty() && std::find(calendars.begin(), calendars.end(), id) == calendars.end()) continue;
    const std::string path = pathOf(id);
    if (!fs::exists(path)) continue;
    auto f = load(id);
    // A damaged calendar shows nothing until it is mended; its file stays.
    if (!f) continue;
    std::vector<std::string> order;
    auto groups = groupsOf(f->root.get(), &order);
    for (const std::string& uid : order) {
      auto some = occurrencesOf(groups[uid], f->root.get(), start, end, id, kMaxOccurrences);
      if (some) out.insert(out.end(), some->begin(), some->end());
    }
    keep(std::move(*f));
  }
  sortByStart(out);
  return out;
}

Result<std::vector<CalendarEvent>> CalendarStore::seriesIn(const std::string& calendar) {
  auto shared = sharedSeriesIn(calendar);
  if (!shared) return shared.error();
  return **shared;
}

Result<EventStore::Series> CalendarStore::sharedSeriesIn(const std::string& calendar) {
  if (!granted()) return refused();
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  if (pathOf(calendar).empty()) return Error(Error::Code::RefusedInput, "no calendar is named \"" + calendar + "\"");
  if (!fs::exists(pathOf(calendar))) return std::make_shared<const std::vector<CalendarEvent>>();
  auto f = load(calendar);
  if (!f) return f.error();
  // Read from this tree before, in the same zone: the same series.
  const std::string zone = dates::timeZone();
  if (f->series && f->seriesZone == zone) {
    Series out = f->series;
    keep(std::move(*f));
    return out;
  }
  std::vector<CalendarEvent> out;
  std::vector<std::string> order;
  auto groups = groupsOf(f->root.get(), &order);
  for (const std::string& uid : order) {
    const Group& g = groups[uid];
    ++gEventsRead;
    if (g.master) {
      if (auto one = readOne(g.master, f->root.get(), calendar)) out.push_back(one->event);
      continue;
    }
    // Occurrences whose series lives elsewhere: the first stands for them.
    auto first = occurrencesOf(g, f->root.get(), -1e15, 1e15, calendar, 1);
    if (first && !first->empty()) out.push_back(first->front());
  }
  Series made = std::make_shared<const std::vector<CalendarEvent>>(std::move(out));
  f->series = made;
  f->seriesZone = zone;
  keep(std::move(*f));
  return made;
}

Result<void> CalendarStore::removeSeries(const std::string& identifier) {
  if (!granted()) return refused();
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  auto holder = fileWith(identifier);
  if (!holder) return {};
  dropEvent(*holder, identifier);
  if (auto written = store(*holder); !written) return written;
  keep(std::move(*holder));
  return {};
}

Result<std::string> CalendarStore::saveEvent(const CalendarEvent& event) {
  if (!granted()) return refused();
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  const std::string target = event.calendar.empty() ? std::string(kDefaultCalendar) : event.calendar;
  std::optional<File> holder;
  if (!event.identifier.empty()) holder = fileWith(event.identifier);

  // An occurrence of a repeating event is saved on its own, beside its
  // rule, in the calendar that holds the rule.
  if (holder) {
    auto groups = groupsOf(holder->root.get());
    Group& g = groups[event.identifier];
    if (g.master && repeats(g.master) && event.occurrence == 0) {
      // The series itself: its rule and exceptions stay with it.
      if (fill(g.master, event, holder->root.get())) holder->touched(g.master);
      if (auto written = store(*holder); !written) return written.error();
      keep(std::move(*holder));
      return event.identifier;
    }
    if (g.master && repeats(g.master)) {
      auto master = readOne(g.master, holder->root.get(), holder->identifier);
      if (!master) {
        keep(std::move(*holder));
        return master.error();
      }
      const double occurrence = event.occurrence;
      icalcomponent* c = nullptr;
      if (auto o = g.overrides.find(occurrence); o != g.overrides.end()) {
        c = o->second;
      } else {
        c = newEvent(event.identifier);
        icalcomponent_add_property(c, icalproperty_new_recurrenceid(occurrenceStamp(occurrence, master->start)));
        icalcomponent_add_component(holder->root.get(), c);
      }
      if (fill(c, event, holder->root.get())) holder->touched(c);
      if (auto written = store(*holder); !written) return written.error();
      keep(std::move(*holder));
      return event.identifier;
    }
  }

  const bool moving = holder && holder->identifier != target;
  Result<File> file = Error(Error::Code::Storage, "");
  if (holder && !moving) file = std::move(*holder);
  else file = load(target);
  if (!file) return file.error();
  const std::string uid = event.identifier.empty() ? makeUuid() : event.identifier;
  icalcomponent* c = nullptr;
  for (icalcomponent* each = icalcomponent_get_first_component(file->root.get(), ICAL_VEVENT_COMPONENT); each;
       each = icalcomponent_get_next_component(file->root.get(), ICAL_VEVENT_COMPONENT))
    if (text(icalcomponent_get_uid(each)) == uid) c = each;
  if (!c) {
    c = newEvent(uid);
    icalcomponent_add_component(file->root.get(), c);
  }
  if (fill(c, event, file->root.get())) file->touched(c);
  if (auto written = store(*file); !written) return written.error();
  keep(std::move(*file));
  // Moved from another calendar: it leaves that one once it is safe in
  // this one (a failure here leaves it in both, never in neither).
  if (moving) {
    dropEvent(*holder, uid);
    if (auto written = store(*holder); !written) return written.error();
    keep(std::move(*holder));
  }
  return uid;
}

long long CalendarStore::filesWritten() { return gFilesWritten.load(); }

long long CalendarStore::filesParsed() { return gFilesParsed.load(); }

long long CalendarStore::eventsRead() { return gEventsRead.load(); }

namespace {

// `series` (read from the tree before the saves) as the tree reads after
// them: each saved plain event, read from its component, in the place of
// its earlier version, or last when its component is new to the tree
// (where the tree, and the file written from it, has it too). Null when a
// saved event does not read back or had no place: the tree is read again.
EventStore::Series seriesWithSaves(const std::vector<CalendarEvent>& series,
                                   const std::vector<std::pair<icalcomponent*, bool>>& saves, icalcomponent* root,
                                   const std::string& calendar) {
  auto out = std::make_shared<std::vector<CalendarEvent>>(series);
  // Views of the earlier list's identifiers, which stay as they are while
  // the copy's are written over.
  std::unordered_map<std::string_view, size_t> at;
  if (std::any_of(saves.begin(), saves.end(), [](const auto& save) { return !save.second; })) {
    at.reserve(series.size());
    for (size_t i = 0; i < series.size(); ++i) at.emplace(series[i].identifier, i);
  }
  std::vector<CalendarEvent> added;
  for (const auto& [component, isNew] : saves) {
    ++gEventsRead;
    auto one = readOne(component, root, calendar);
    if (!one) return nullptr;
    if (isNew) {
      added.push_back(std::move(one->event));
      continue;
    }
    auto it = at.find(one->event.identifier);
    if (it == at.end()) return nullptr;
    (*out)[it->second] = std::move(one->event);
  }
  for (CalendarEvent& e : added) out->push_back(std::move(e));
  return out;
}

}  // namespace

std::vector<Result<std::string>> CalendarStore::saveEvents(const std::vector<CalendarEvent>& events) {
  std::vector<Result<std::string>> out(events.size(), Result<std::string>(refused()));
  // Nothing to save reads nothing (a mirror with nothing new to write).
  if (!granted() || events.empty()) return out;
  std::vector<size_t> alone;  // saved one by one after the batch
  {
    std::lock_guard lock(libicalLock());
    Bounded bounded;
    // Every calendar that reads, and where each event of them lives.
    std::map<std::string, File> files;
    struct Holder {
      std::string calendar;
      std::vector<icalcomponent*> components;
      bool plain = true;  // one VEVENT, no rule, not an occurrence
    };
    std::map<std::string, Holder> holders;
    for (const std::string& id : calendarIds()) {
      if (!fs::exists(pathOf(id))) continue;
      auto f = load(id);
      if (!f) continue;
      for (icalcomponent* c = icalcomponent_get_first_component(f->root.get(), ICAL_VEVENT_COMPONENT); c;
           c = icalcomponent_get_next_component(f->root.get(), ICAL_VEVENT_COMPONENT)) {
        Holder& h = holders[text(icalcomponent_get_uid(c))];
        // The first calendar holding an event is the one saveEvent finds.
        if (!h.calendar.empty() && h.calendar != id) continue;
        h.calendar = id;
        h.components.push_back(c);
        if (h.components.size() > 1 || repeats(c) || recurrenceIdOf(c, f->root.get())) h.plain = false;
      }
      files.emplace(id, std::move(*f));
    }
    std::set<std::string> named;
    std::map<std::string, std::vector<size_t>> saved;  // by calendar: the events whose file holds them now
    std::vector<icalcomponent*> componentOf(events.size(), nullptr);  // of each event saved in the batch
    std::vector<bool> added(events.size(), false);                    // its component new to the file
    std::map<std::string, Error> unreadable;
    for (size_t i = 0; i < events.size(); ++i) {
      const CalendarEvent& e = events[i];
      const std::string target = e.calendar.empty() ? std::string(kDefaultCalendar) : e.calendar;
      if (!e.identifier.empty() && !named.insert(e.identifier).second) {
        alone.push_back(i);
        continue;
      }
      auto held = e.identifier.empty() ? holders.end() : holders.find(e.identifier);
      if (held != holders.end() && (!held->second.plain || held->second.calendar != target)) {
        alone.push_back(i);
        continue;
      }
      auto file = files.find(target);
      if (file == files.end()) {
        if (auto why = unreadable.find(target); why != unreadable.end()) {
          out[i] = why->second;
          continue;
        }
        auto made = load(target);
        if (!made) {
          unreadable.emplace(target, made.error());
          out[i] = made.error();
          continue;
        }
        file = files.emplace(target, std::move(*made)).first;
      }
      const std::string uid = e.identifier.empty() ? makeUuid() : e.identifier;
      icalcomponent* c = held != holders.end() ? held->second.components.back() : nullptr;
      if (!c) {
        c = newEvent(uid);
        icalcomponent_add_component(file->second.root.get(), c);
        added[i] = true;
      }
      if (fill(c, e, file->second.root.get())) file->second.touched(c);
      componentOf[i] = c;
      out[i] = uid;
      saved[target].push_back(i);
    }
    for (const auto& [id, which] : saved) {
      File& f = files.at(id);
      // The series read before, with the saved events in: what reading the
      // tree again would give, made from the saves alone.
      Series series;
      if (f.series && f.seriesZone == dates::timeZone()) {
        std::vector<std::pair<icalcomponent*, bool>> saves;
        for (size_t i : which) saves.emplace_back(componentOf[i], added[i]);
        series = seriesWithSaves(*f.series, saves, f.root.get(), id);
      }
      if (auto written = store(f); !written) {
        for (size_t i : which) out[i] = written.error();
      } else if (series) {
        f.series = std::move(series);
        f.seriesZone = dates::timeZone();
      }
    }
    // Those written and those only read, for the saves below and the next
    // call (a file whose write failed is not kept: it is read again).
    for (auto& [id, file] : files) keep(std::move(file));
  }
  for (size_t i : alone) out[i] = saveEvent(events[i]);
  return out;
}

Result<void> CalendarStore::removeEvent(const std::string& identifier) {
  if (!granted()) return refused();
  auto first = eventWithIdentifier(identifier);
  if (!first) return {};
  return removeOccurrence(*first);
}

Result<void> CalendarStore::removeOccurrence(const CalendarEvent& event) {
  if (!granted()) return refused();
  std::lock_guard lock(libicalLock());
  Bounded bounded;
  auto holder = fileWith(event.identifier);
  if (!holder) return {};
  auto groups = groupsOf(holder->root.get());
  Group& g = groups[event.identifier];
  if (g.master && repeats(g.master) && event.occurrence != 0) {
    auto master = readOne(g.master, holder->root.get(), holder->identifier);
    if (!master) {
      keep(std::move(*holder));
      return master.error();
    }
    if (auto o = g.overrides.find(event.occurrence); o != g.overrides.end()) {
      holder->removing(o->second);
      icalcomponent_remove_component(holder->root.get(), o->second);
      icalcomponent_free(o->second);
    }
    icalcomponent_add_property(g.master, icalproperty_new_exdate(occurrenceStamp(event.occurrence, master->start)));
    holder->touched(g.master);
  } else {
    dropEvent(*holder, event.identifier);
  }
  if (auto written = store(*holder); !written) return written;
  keep(std::move(*holder));
  return {};
}

}  // namespace platform
