#pragma once
// The device calendar as the schedule needs it, event by event. The
// calendar subsystem registers its implementation in services::Registry;
// without one the device has no calendar: entries keep their rows and no
// device step runs.
//
// Calls run on the caller's thread and finish before they return.
#include <optional>
#include <string>

#include "schedule/ScheduleData.h"

namespace nimbra {

class ScheduleCalendar {
 public:
  virtual ~ScheduleCalendar() = default;
  // Writes `entry` as its device event: the event of its MID, else the one
  // the keychain map names for its EID, else a new one. The event's
  // identifier, or nullopt when the calendar refused the write.
  virtual std::optional<std::string> saveEvent(const ScheduleData& entry) = 0;
  // Removes the event with `eventId` (this occurrence only). True when it
  // is gone, also when there was none; false when the calendar refused.
  virtual bool removeEvent(const std::string& eventId) = 0;
};

}  // namespace nimbra
