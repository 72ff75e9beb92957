#pragma once
// The rule of the two-way mirror between the server's schedule and the
// client's own calendar (the device's default calendar), decided without
// touching either: given what the server lists now, what the calendar holds
// now and the pairs of what both last agreed on (CalendarMirrorStore), the
// steps that bring the two together again.
//
// A side has changed an entry when its print differs from the pair's. Then:
//   changed on one side          the other side takes the change;
//   changed on both              when the two now say the same, the pair is
//                                just brought up to date; else the server's
//                                version goes into the mirrored event and the
//                                calendar's version is kept as an event of
//                                its own (which the next run to the server
//                                sends as a new entry): a conflict, told to
//                                the user once;
//   deleted on one, unchanged    deleted on the other;
//     on the other
//   deleted on one, changed on   the change wins: the entry is made again on
//     the other                  the side that deleted it;
//   an entry the user may not    never sent: an edit of its event is kept
//     edit (canedit not "1")     as an event of its own and the event goes
//                                back to the server's version; its event
//                                deleted, it is restored;
//   an event or entry without    made on the other side (an event starting
//     a pair                     outside the listed days is left alone); an
//                                entry known of old through its row's MID or
//                                the keychain map takes its existing event,
//                                and when the two differ both versions stay
//                                as in a conflict; else an unpaired event
//                                holding just what the entry holds (what a
//                                run cut short between one side's write and
//                                the pair leaves) is taken as its pair.
// A repeating event is one entry, its series: it is read and written as the
// series, never by one occurrence. Events another account mirrors are left
// alone. A pair whose entry starts outside the listed window is left as it
// is (the list says nothing of it). A run in one direction takes only the
// steps that write that side; what the other side needs stays for its run.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/EventStore.h"
#include "schedule/CalendarMirrorStore.h"
#include "schedule/ScheduleData.h"

namespace nimbra {

struct MirrorStep {
  enum class Kind {
    // Writes `entry` into the event `event` (hasEvent) or a new one; the
    // pair follows.
    WriteEvent,
    // Saves `event` as a new event of its own (the side of a conflict or of
    // an edit the server would not take).
    CopyEvent,
    // Removes the event `event` with its series; the pair goes.
    RemoveEvent,
    // Sends `entry` (with EID "edit", without "create"); the pair follows
    // with `event`'s print. `pair.eid`, when set and not the entry's, is the
    // pair the new one replaces.
    SaveOnServer,
    // Deletes `entry` on the server; the pair goes.
    DeleteOnServer,
    // The pair `pair` stored as it is (both sides agree already).
    Record,
    // The pair `pair` forgotten (gone on both sides).
    Forget,
  };
  Kind kind;
  ScheduleData entry;
  platform::CalendarEvent event;
  bool hasEvent = false;
  MirrorPair pair;
};

// The server's entries as listed, looked up by server id: one list and one
// sorted index of it (a mirror looks up every entry each run).
class ListedEntries {
 public:
  ListedEntries() = default;
  // Entries without a server id are left out; of one listed twice, the
  // later stands.
  explicit ListedEntries(std::vector<ScheduleData> listed);
  // The index points into the list: moved with it, never copied.
  ListedEntries(ListedEntries&&) = default;
  ListedEntries& operator=(ListedEntries&&) = default;
  ListedEntries(const ListedEntries&) = delete;
  ListedEntries& operator=(const ListedEntries&) = delete;
  const ScheduleData* find(std::string_view eid) const;
  // By server id.
  const std::vector<const ScheduleData*>& byEid() const { return byEid_; }
  size_t size() const { return byEid_.size(); }

 private:
  std::vector<ScheduleData> entries_;
  std::vector<const ScheduleData*> byEid_;
};

struct MirrorState {
  std::string account;
  // Every account's pairs (the store's snapshot).
  std::shared_ptr<const std::vector<MirrorPair>> pairs;
  // The server's live entries of the account, as listed now.
  ListedEntries server;
  // The days ("yyyy-MM-dd") the list covered: entries starting on them.
  std::string from, to;
  // The series of the client's calendar (the store's, shared).
  std::shared_ptr<const std::vector<platform::CalendarEvent>> device;
  // Server id → event UID known from before the pairs (rows' MID, keychain).
  std::map<std::string, std::string> legacy;
  // The user the entries made of events are for.
  std::string user;
  // The calendar events are written to.
  std::string calendar;
};

class CalendarMirror {
 public:
  // The account the pairs of the current login are kept under.
  static std::string accountOf(const std::string& serverFolder, const std::string& user);

  // Prints of what each side holds of an entry: equal prints, equal content.
  static std::string serverPrint(const ScheduleData& entry);
  static std::string eventPrint(const platform::CalendarEvent& event);

  // The entry as the server should hold it with the event's title, notes
  // and times (everything else as `base` has it).
  static ScheduleData withEvent(ScheduleData base, const platform::CalendarEvent& event);
  // A new entry of `user` made of an event: its reminders kept (the first
  // alarm as minutes before the start, the second before the end).
  static ScheduleData entryOf(const platform::CalendarEvent& event, const std::string& user);

  // Whether every listed entry has a pair of the state's account.
  static bool allPaired(const MirrorState& state);

  // Each side's lookups (events by UID and their prints, the pairs' ids)
  // are made once per calendar series and per snapshot of the pairs, and
  // kept while the next run gives the same ones: a run with nothing new
  // prints only what the server listed.
  static std::vector<MirrorStep> decide(const MirrorState& state, bool toDevice, bool toServer);
  // How many event prints were made since the process started: a probe
  // for tests that a run with nothing new prints no event again.
  static long long eventPrints();
};

}  // namespace nimbra
