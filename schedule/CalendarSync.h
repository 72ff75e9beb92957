#pragma once
// The two bulk syncs between the schedule and the device calendar, and the
// conversion of a device event into an entry.
//
//   to the device   every live entry of the user written as its event;
//   to the server   every event of the client's own (default) calendar
//                   within half a year either way, once per event however
//                   often it repeats, saved on the server: "create", or
//                   "edit" for an event the keychain map knows a server id
//                   of. An event the server knows keeps the stored entry's
//                   recipients, type, urgency, reminders and rights; its
//                   title, notes and times come from the event.
//
// The entries are written to the calendar on the schedule's store queue.
// Each sync ends its completion once, on the main thread: the one to the
// server after every save has answered, with a reason when access was
// refused, no calendar exists or any save failed. Main thread only.
#include <functional>

#include "core/ModuleAddress.h"
#include "platform/base/Result.h"
#include "platform/device/EventStore.h"
#include "schedule/ScheduleServer.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

class CalendarSync {
 public:
  using Done = std::function<void(platform::Result<void>)>;
  // Half a year, each way from now.
  static constexpr double kWindow = 15768000;

  // The event as an entry of the current user (see above).
  ScheduleData convertEvent(const platform::CalendarEvent& event) const;

  void syncScheduleToMobile(Done done) const;
  void syncScheduleToServer(const ModuleAddress& address, Done done) const;

 private:
  void sendEvents(const ModuleAddress& address, Done done) const;

  ScheduleStore store_;
  ScheduleServer server_;
};

}  // namespace nimbra
