#pragma once
// The device calendar's events, as the phone's event store offers them:
// calendars (one of them the default the client writes new events to),
// events with their identifier, title, location, notes, start and end,
// calendar and absolute-date alarms, lookup by identifier, the events of a
// range with repeating events expanded (the occurrences share the
// identifier), and the save and removal of one event, each committed at
// once.
//
// The interface is what the schedule's calendar sync works against; the
// store behind it obeys CalendarAccess (a refused calendar reads empty and
// refuses writes). Dates are seconds since 1970. An implementation is safe
// to use from any thread.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform {

struct CalendarInfo {
  std::string identifier;
  std::string title;
};

struct CalendarEvent {
  // "" for an event not yet saved; the store gives one on the first save.
  std::string identifier;
  std::string title;
  std::string location;
  std::string notes;
  double start = 0;
  double end = 0;
  // The calendar's identifier; "" takes the default calendar on save.
  std::string calendar;
  // Absolute times of the alarms, in order.
  std::vector<double> alarms;
  // For an occurrence of a repeating event, the start the rule gave it (a
  // moved occurrence keeps it); 0 for an event that does not repeat. It
  // names the occurrence a save or removal is about.
  double occurrence = 0;

  friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

class EventStore {
 public:
  virtual ~EventStore() = default;

  virtual std::vector<CalendarInfo> calendars() = 0;
  // The calendar new events go to.
  virtual CalendarInfo defaultCalendarForNewEvents() = 0;
  // The event with `identifier` (its first occurrence for a repeating one).
  virtual std::optional<CalendarEvent> eventWithIdentifier(const std::string& identifier) = 0;
  // The occurrences that overlap [start, end) in the given calendars (all
  // when empty), by start.
  virtual std::vector<CalendarEvent> events(double start, double end,
                                            const std::vector<std::string>& calendars = {}) = 0;
  // Each event of `calendar` once, whatever its dates: a repeating event as
  // its series (the start its rule begins at, occurrence 0), so that what
  // it gives, saved back, rewrites the series and never one occurrence. A
  // calendar that cannot be read fails, saying why: an unreadable calendar
  // is not an empty one.
  virtual Result<std::vector<CalendarEvent>> seriesIn(const std::string& calendar) {
    std::vector<CalendarEvent> out;
    std::set<std::string> seen;
    for (CalendarEvent& e : events(-1e12, 1e12, {calendar})) {
      if (!seen.insert(e.identifier).second) continue;
      e.occurrence = 0;
      out.push_back(std::move(e));
    }
    return out;
  }
  // The same, shared and never changed: a store that keeps a calendar's
  // series between reads gives them again without a copy, the same list
  // while the calendar has not changed.
  using Series = std::shared_ptr<const std::vector<CalendarEvent>>;
  virtual Result<Series> sharedSeriesIn(const std::string& calendar) {
    auto series = seriesIn(calendar);
    if (!series) return series.error();
    return std::make_shared<const std::vector<CalendarEvent>>(std::move(*series));
  }
  // Saves one event, committed at once; the saved event's identifier. An
  // occurrence (its `occurrence` set) is saved on its own; a repeating
  // event given with occurrence 0 is saved as its series (its rule kept).
  [[nodiscard]] virtual Result<std::string> saveEvent(const CalendarEvent& event) = 0;
  // Saves each event as saveEvent would, in turn; each one's outcome in
  // its place. A store that keeps its events in files writes each file once
  // for the whole batch rather than once per event: a batch cut short by a
  // crash leaves each file as it was before the batch or after it.
  [[nodiscard]] virtual std::vector<Result<std::string>> saveEvents(const std::vector<CalendarEvent>& events) {
    std::vector<Result<std::string>> out;
    out.reserve(events.size());
    for (const CalendarEvent& e : events) out.push_back(saveEvent(e));
    return out;
  }
  // Removes one event (this occurrence only: for a repeating event the one
  // eventWithIdentifier gives), committed at once.
  [[nodiscard]] virtual Result<void> removeEvent(const std::string& identifier) = 0;
  // Removes the event with every occurrence it has.
  [[nodiscard]] virtual Result<void> removeSeries(const std::string& identifier) {
    // At most one removal per occurrence the store can list, so a store
    // that keeps refusing silently cannot hold the caller.
    for (int i = 0; i < 100000; ++i) {
      if (!eventWithIdentifier(identifier)) return {};
      if (auto removed = removeEvent(identifier); !removed) return removed;
    }
    return Error(Error::Code::Storage, "the event " + identifier + " would not go");
  }
  // Removes the occurrence `event` is (its identifier and occurrence);
  // the other occurrences of a repeating event stay.
  [[nodiscard]] virtual Result<void> removeOccurrence(const CalendarEvent& event) {
    return removeEvent(event.identifier);
  }
};

}  // namespace platform
