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
#include <optional>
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
  // Saves one event (this occurrence only), committed at once; the saved
  // event's identifier.
  [[nodiscard]] virtual Result<std::string> saveEvent(const CalendarEvent& event) = 0;
  // Removes one event (this occurrence only: for a repeating event the one
  // eventWithIdentifier gives), committed at once.
  [[nodiscard]] virtual Result<void> removeEvent(const std::string& identifier) = 0;
  // Removes the occurrence `event` is (its identifier and occurrence);
  // the other occurrences of a repeating event stay.
  [[nodiscard]] virtual Result<void> removeOccurrence(const CalendarEvent& event) {
    return removeEvent(event.identifier);
  }
};

}  // namespace platform
