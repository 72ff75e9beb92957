#pragma once
// The schedule's device steps over the device's event store
// (platform::EventStore, found in services::Registry at every call): an
// entry written as its event, and an event removed.
//
// The event of an entry is the one of its MID, else the one the keychain
// map names for its EID, else a new one; it goes to the default calendar
// with the entry's title and notes, the entry's start and end, and, for
// the phone reminder (alarmway "0"), alarms at the start less alarmstart
// minutes and the end less alarmend minutes (each only when given).
// Other reminder ways leave the event's alarms as they are, and what the
// server does not carry (the place another calendar program gave the
// event) stays as the event has it.
#include <memory>
#include <optional>
#include <string>

#include "platform/device/EventStore.h"
#include "schedule/ScheduleCalendar.h"

namespace nimbra {

class DeviceCalendar final : public ScheduleCalendar {
 public:
  std::optional<std::string> saveEvent(const ScheduleData& entry) override;
  bool removeEvent(const std::string& eventId) override;

  // The event `entry` becomes, starting from the stored `existing` one
  // (nullopt: a new event) in `defaultCalendar`.
  static platform::CalendarEvent eventFor(const ScheduleData& entry,
                                          std::optional<platform::CalendarEvent> existing,
                                          const std::string& defaultCalendar);
  // The event of `entry` in `store`: by MID, else through the keychain map.
  static std::optional<platform::CalendarEvent> findEvent(platform::EventStore& store, const ScheduleData& entry);
};

}  // namespace nimbra
