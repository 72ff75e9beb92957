#include "schedule/DeviceCalendar.h"

#include "core/Registry.h"
#include "platform/base/Strings.h"
#include "schedule/ScheduleStore.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

using platform::CalendarEvent;

namespace {

std::shared_ptr<platform::EventStore> eventStore() { return services::Registry::get<platform::EventStore>(); }

// A lead time in minutes; nullopt when the text is not a number.
std::optional<double> minutes(const std::string& text) {
  if (text.empty()) return std::nullopt;
  try {
    size_t used = 0;
    const double value = std::stod(text, &used);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<CalendarEvent> DeviceCalendar::findEvent(platform::EventStore& store, const ScheduleData& entry) {
  if (!entry.MID.empty())
    if (auto event = store.eventWithIdentifier(entry.MID)) return event;
  if (entry.EID.empty()) return std::nullopt;
  auto mapped = WorkCenterUtility::load(entry.EID);
  const std::string id = mapped ? platform::textOf(*mapped) : "";
  if (id.empty()) return std::nullopt;
  return store.eventWithIdentifier(id);
}

CalendarEvent DeviceCalendar::eventFor(const ScheduleData& entry, std::optional<CalendarEvent> existing,
                                       const std::string& defaultCalendar) {
  CalendarEvent event = existing.value_or(CalendarEvent{});
  event.calendar = defaultCalendar;
  event.title = entry.title;
  // The server keeps no place: the one another calendar program gave the
  // event stays (a new event has none).
  event.notes = entry.notes;
  // An unreadable date keeps what the event had (a new one: the epoch
  // would be a plainly wrong day, so the other date stands in).
  const auto start = ScheduleStore::parseDate(entry.startdate);
  const auto end = ScheduleStore::parseDate(entry.enddate);
  if (start) event.start = *start;
  if (end) event.end = *end;
  if (!existing && start && !end) event.end = *start;
  if (!existing && end && !start) event.start = *end;
  if (entry.alarmway == "0") {
    event.alarms.clear();
    if (auto lead = minutes(entry.alarmstart); lead && start) event.alarms.push_back(*start - *lead * 60);
    if (auto lead = minutes(entry.alarmend); lead && end) event.alarms.push_back(*end - *lead * 60);
  }
  return event;
}

std::optional<std::string> DeviceCalendar::saveEvent(const ScheduleData& entry) {
  auto store = eventStore();
  if (!store) return std::nullopt;
  const CalendarEvent event = eventFor(entry, findEvent(*store, entry), store->defaultCalendarForNewEvents().identifier);
  auto saved = store->saveEvent(event);
  if (!saved) return std::nullopt;
  return *saved;
}

bool DeviceCalendar::removeEvent(const std::string& eventId) {
  auto store = eventStore();
  if (!store) return false;
  // An event that is not there any more counts as removed.
  if (eventId.empty() || !store->eventWithIdentifier(eventId)) return true;
  return store->removeEvent(eventId).ok();
}

}  // namespace nimbra
