#pragma once
// The two bulk syncs between the schedule and the device calendar, the
// import of device events as entries, and the conversion of a device event
// into an entry.
//
//   to the device   every live entry of the user written as its event;
//   to the server   every event of the client's own (default) calendar
//                   within half a year either way, once per event however
//                   often it repeats, saved on the server: "create", or
//                   "edit" for an event the keychain map knows a server id
//                   of. An event the server knows keeps the stored entry's
//                   recipients, type, urgency, reminders and rights; its
//                   title, notes and times come from the event.
//   import          the device's events between two days as new entries
//                   of the user (one per event, from its earliest
//                   occurrence to its latest), leaving out events whose id
//                   or title the user's entries already have.
//
// The calendar is read, and the entries written, on the schedule's store
// queue; the server saves go out from the main thread. Each operation ends
// its completion once, on the main thread: the one to the server after
// every save has answered, with a reason when access was refused (after
// the alert that says so), no calendar exists or any save failed. Main
// thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  // The alert shown when the calendar is refused (localisation keys).
  static constexpr const char* kRefusedTitle = "Need to access calendar";
  static constexpr const char* kRefusedMessage =
      "Please allow access to the calendar, it can be opened in the system Settings";
  // The reason a refused sync ends with.
  static constexpr const char* kRefusedReason = "access to the calendar was refused";

  // The event as an entry of the current user (see above).
  ScheduleData convertEvent(const platform::CalendarEvent& event) const;
  // The same for work off the main thread: the user and the store given.
  static ScheduleData convertEvent(const platform::CalendarEvent& event, const ScheduleStore& store,
                                   const std::string& user);

  void syncScheduleToMobile(Done done) const;
  void syncScheduleToServer(const ModuleAddress& address, Done done) const;
  // Imports the events from `start` to `end` ("yyyy-MM-dd", each at
  // midnight).
  void loadScheduleDataFromMobile(const std::string& start, const std::string& end, Done done) const;

  // The entries the import makes of `events` (occurrences, in any order)
  // for `user`, given the user's `known` entries.
  static std::vector<ScheduleData> importedEntries(const std::vector<platform::CalendarEvent>& events,
                                                   const std::vector<ScheduleData>& known,
                                                   const std::string& user);

 private:
  static void sendEvents(const ModuleAddress& address, Done done);

  ScheduleStore store_;
};

}  // namespace nimbra
