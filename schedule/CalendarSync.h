#pragma once
// The two bulk syncs between the schedule and the device calendar, the
// import of device events as entries, and the conversion of a device event
// into an entry.
//
// Both syncs are one mirror (schedule/CalendarMirror.h has its rule) of the
// server's entries of the user from half a year back to half a year ahead
// and the events of the client's own (default) calendar, whose pairs of
// what was last agreed are kept per account (CalendarMirrorStore). A run
// asks for the calendar first (a refusal ends it with the alert that says
// where to change it, and writes nothing), lists the server's entries, then
// moves only what changed since the pairs were written:
//   to the device   the steps that write the calendar (a new or changed
//                   entry into its event, a deleted one's event removed, the
//                   calendar's side of a conflict kept as an event);
//   to the server   the steps that write the server (a new or changed
//                   event sent as "create" or "edit", a deleted one's entry
//                   deleted).
// What one direction leaves stays for the other's run; nothing unchanged
// is written anywhere (no file, row, cache or request beyond the list).
//   import          the device's events between two days as new entries
//                   of the user (one per event, from its earliest
//                   occurrence to its latest, with its reminders), leaving
//                   out events whose id or title the user's entries
//                   already have.
//
// The calendar is read, and the entries and pairs written, on the
// schedule's store queue; the server's requests go out from the main
// thread one after the other. Each operation ends its completion once, on
// the main thread, with a reason when access was refused, the list or the
// calendar could not be read, or any step failed (the steps that worked
// stay done). Entries kept twice because both sides changed them are told
// to the user in one alert per run. Main thread only.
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
  static constexpr const char* kRefusedMessage = "CalendarAccessRefusedMessage";
  // The reason a refused sync ends with.
  static constexpr const char* kRefusedReason = "access to the calendar was refused";
  // The alert of a run that kept both versions of entries (localisation
  // keys; the titles follow the message).
  static constexpr const char* kConflictTitle = "CalendarConflictTitle";
  static constexpr const char* kConflictMessage = "CalendarConflictMessage";

  // The event as an entry of the current user: an event the keychain map
  // knows a server id of keeps the stored entry's recipients, type,
  // urgency, reminders and rights; its title, notes and times come from the
  // event; a new one keeps the event's reminders.
  ScheduleData convertEvent(const platform::CalendarEvent& event) const;
  // The same for work off the main thread: the user and the store given.
  static ScheduleData convertEvent(const platform::CalendarEvent& event, const ScheduleStore& store,
                                   const std::string& user);

  // To the device: with the login's schedule module (a login without one
  // ends at once, saying so).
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

  // One run of the mirror, writing the sides asked for. A refusal is told
  // in an alert each time the user started the run; automatic runs (they
  // come every ten minutes) tell it only when the user has not been told
  // since access was last granted in this process.
  static void mirror(const ModuleAddress& address, bool toDevice, bool toServer, bool automatic, Done done);
  // The CPU time (ms, the store queue's own clock) of the last run's work
  // there past the list: reading the pairs and the calendar, deciding and
  // writing the calendar's side (the server's list it held is freed on the
  // background pool). A probe for the bench, which cannot tell it apart
  // from the list's own storing.
  static double lastDeviceSideCpuMs();

  // Set by the automatic timers' model: its runs are automatic.
  bool automatic = false;

 private:
  ScheduleStore store_;
};

}  // namespace nimbra
