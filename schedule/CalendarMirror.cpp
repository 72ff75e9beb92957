#include "schedule/CalendarMirror.h"

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/Crypto.h"
#include "platform/base/Dates.h"
#include "schedule/DeviceCalendar.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

using platform::CalendarEvent;
using Kind = MirrorStep::Kind;

namespace {

std::string mirrorDateText(double time) { return platform::dates::format(time, ScheduleStore::kDateFormat); }

std::string wholeSeconds(double time) { return std::to_string(std::llround(time)); }

// Fields joined with a separator no field of the forms can hold (a mirror
// prints every entry and event each run: joined without copies).
class Print {
 public:
  Print() { joined_.reserve(256); }
  Print& operator<<(std::string_view field) {
    joined_ += field;
    joined_ += '\x1f';
    return *this;
  }
  std::string hex() const { return platform::md5Hex(joined_); }

 private:
  std::string joined_;
};

std::string_view dayOf(const std::string& date) { return std::string_view(date).substr(0, 10); }

}  // namespace

std::string CalendarMirror::accountOf(const std::string& serverFolder, const std::string& user) {
  return serverFolder + "\x1f" + user;
}

std::string CalendarMirror::serverPrint(const ScheduleData& e) {
  Print p;
  p << e.title << e.notes << e.startdate << e.enddate << e.touser << e.scheduletype << e.urgentlevel << e.alarmway
    << e.alarmstart << e.alarmend;
  return p.hex();
}

std::string CalendarMirror::eventPrint(const CalendarEvent& e) {
  Print p;
  p << e.title << e.notes << wholeSeconds(e.start) << wholeSeconds(e.end);
  for (double alarm : e.alarms) p << wholeSeconds(alarm);
  return p.hex();
}

ScheduleData CalendarMirror::withEvent(ScheduleData base, const CalendarEvent& event) {
  base.title = event.title;
  base.notes = event.notes;
  base.startdate = mirrorDateText(event.start);
  base.enddate = mirrorDateText(event.end);
  return base;
}

ScheduleData CalendarMirror::entryOf(const CalendarEvent& event, const std::string& user) {
  ScheduleData entry = withEvent(ScheduleData{}, event);
  entry.MID = event.identifier;
  entry.touser = user;
  entry.scheduletype = "0";
  entry.urgentlevel = "1";
  entry.canedit = "1";
  entry.canfinish = "1";
  // The event's reminders stay its reminders: the phone reminds at the
  // first alarm before the start and the second before the end.
  auto lead = [](double from, double alarm) -> std::string {
    const double minutes = std::round((from - alarm) / 60);
    return minutes >= 0 ? std::to_string(static_cast<long long>(minutes)) : "";
  };
  if (!event.alarms.empty()) {
    entry.alarmway = "0";
    entry.alarmstart = lead(event.start, event.alarms[0]);
    entry.alarmend = event.alarms.size() > 1 ? lead(event.end, event.alarms[1]) : "";
  } else {
    entry.alarmway = "1";
    entry.alarmstart = "0";
    entry.alarmend = "0";
  }
  return entry;
}

namespace {

// One decision under way: both sides as the state gives them, looked up by
// id, and the steps so far.
class Decision {
 public:
  Decision(const MirrorState& s, bool toDevice, bool toServer) : s_(s), toDevice_(toDevice), toServer_(toServer) {
    events_.reserve(s.device.size());
    pairedUids_.reserve(s.pairs.size());
    pairedEids_.reserve(s.pairs.size());
    for (const CalendarEvent& e : s.device) events_[e.identifier] = &e;
    for (const MirrorPair& p : s.pairs) {
      pairedUids_.insert(p.uid);
      if (p.account == s.account) pairedEids_.insert(p.eid);
    }
  }

  // Each pair of the account against what both sides hold now.
  void pairs() {
    for (const MirrorPair& p : s_.pairs)
      if (p.account == s_.account) pair(p);
  }
  // Entries of the server without a pair.
  void unpairedEntries();
  // Events of the calendar without a pair.
  void unpairedEvents();

  std::vector<MirrorStep> steps;

 private:
  void pair(const MirrorPair& p);
  void onBothSides(const MirrorPair& p, const ScheduleData& server, const CalendarEvent& event, bool serverChanged,
                   bool eventChanged, bool readOnly);
  // The event an entry makes: the series, not one occurrence of it.
  CalendarEvent eventFor(const ScheduleData& entry, const CalendarEvent* existing) const {
    CalendarEvent e = DeviceCalendar::eventFor(
        entry, existing ? std::optional<CalendarEvent>(*existing) : std::nullopt, s_.calendar);
    e.occurrence = 0;
    return e;
  }
  void write(const ScheduleData& entry, const CalendarEvent* existing, const MirrorPair& pair) {
    steps.push_back(MirrorStep{Kind::WriteEvent, entry, existing ? *existing : CalendarEvent{}, existing != nullptr, pair});
  }
  void copy(const CalendarEvent& event) {
    CalendarEvent e = event;
    e.identifier.clear();
    e.occurrence = 0;
    e.calendar = s_.calendar;
    steps.push_back(MirrorStep{Kind::CopyEvent, {}, std::move(e), true, {}});
  }
  void record(MirrorPair pair) { steps.push_back(MirrorStep{Kind::Record, {}, {}, false, std::move(pair)}); }

  const MirrorState& s_;
  const bool toDevice_, toServer_;
  // By id, as views of the state's own strings (a mirror looks up every
  // pair each run: no copies of 10,000 ids).
  std::unordered_map<std::string_view, const CalendarEvent*> events_;
  std::unordered_set<std::string_view> pairedEids_, pairedUids_;
  // Events an unpaired entry took as its own.
  std::set<std::string> adopted_;
};

void Decision::pair(const MirrorPair& p) {
  auto serverIt = s_.server.find(p.eid);
  const ScheduleData* server = serverIt == s_.server.end() ? nullptr : &serverIt->second;
  auto eventIt = events_.find(p.uid);
  const CalendarEvent* event = eventIt == events_.end() ? nullptr : eventIt->second;
  const std::string_view day = dayOf(p.serverStart);
  // Not listed and outside the list's days: nothing is known of it.
  if (!server && (day < s_.from || day > s_.to)) return;
  const bool serverChanged = server && CalendarMirror::serverPrint(*server) != p.serverPrint;
  const bool eventChanged = event && CalendarMirror::eventPrint(*event) != p.eventPrint;
  const bool readOnly = server && server->canedit != "1";
  if (server && event) {
    onBothSides(p, *server, *event, serverChanged, eventChanged, readOnly);
    return;
  }
  if (server) {
    // Deleted in the calendar.
    if (serverChanged || readOnly) {
      if (toDevice_) write(*server, nullptr, p);
    } else if (toServer_) {
      steps.push_back(MirrorStep{Kind::DeleteOnServer, *server, {}, false, p});
    }
    return;
  }
  if (event) {
    // Deleted on the server.
    if (eventChanged) {
      if (toServer_) {
        ScheduleData again = CalendarMirror::entryOf(*event, s_.user);
        steps.push_back(MirrorStep{Kind::SaveOnServer, std::move(again), *event, true, p});
      }
    } else if (toDevice_) {
      steps.push_back(MirrorStep{Kind::RemoveEvent, {}, *event, true, p});
    }
    return;
  }
  steps.push_back(MirrorStep{Kind::Forget, {}, {}, false, p});
}

void Decision::onBothSides(const MirrorPair& p, const ScheduleData& server, const CalendarEvent& event,
                           bool serverChanged, bool eventChanged, bool readOnly) {
  using M = CalendarMirror;
  if (!serverChanged && !eventChanged) return;
  if (serverChanged && !eventChanged) {
    if (toDevice_) write(server, &event, p);
    return;
  }
  const ScheduleData proposed = M::withEvent(server, event);
  if (!serverChanged) {
    if (M::serverPrint(proposed) == M::serverPrint(server)) {
      // Nothing the server holds changed (an alarm the entry does not
      // keep, say): the pair takes the event as it is.
      MirrorPair agreed = p;
      agreed.eventPrint = M::eventPrint(event);
      record(std::move(agreed));
    } else if (readOnly) {
      if (toDevice_) {
        copy(event);
        write(server, &event, p);
      }
    } else if (toServer_) {
      steps.push_back(MirrorStep{Kind::SaveOnServer, proposed, event, true, p});
    }
    return;
  }
  // Changed on both sides.
  if (M::eventPrint(eventFor(server, &event)) == M::eventPrint(event)) {
    MirrorPair agreed = p;
    agreed.serverPrint = M::serverPrint(server);
    agreed.eventPrint = M::eventPrint(event);
    agreed.serverStart = server.startdate;
    record(std::move(agreed));
  } else if (toDevice_) {
    copy(event);
    write(server, &event, p);
  }
}

void Decision::unpairedEntries() {
  std::unordered_set<std::string_view> claimed;
  for (const auto& [eid, uid] : s_.legacy) claimed.insert(uid);
  // The events a new entry may find its twin among: neither paired nor
  // claimed (usually none), listed once rather than looked through whole
  // for every new entry.
  std::vector<std::pair<const CalendarEvent*, std::string>> unpaired;  // with their prints
  for (const CalendarEvent& e : s_.device)
    if (!pairedUids_.count(e.identifier) && !claimed.count(e.identifier))
      unpaired.emplace_back(&e, CalendarMirror::eventPrint(e));
  for (const auto& [eid, entry] : s_.server) {
    if (pairedEids_.count(eid)) continue;
    const CalendarEvent* existing = nullptr;
    if (auto known = s_.legacy.find(eid); known != s_.legacy.end() && !pairedUids_.count(known->second))
      if (auto it = events_.find(known->second); it != events_.end() && !adopted_.count(known->second))
        existing = it->second;
    // A run cut short between writing one side and recording the pair (a
    // kill, a crash) leaves the entry and an event holding just what it
    // holds, neither paired: that event is its twin, taken as its pair,
    // where making each again on the other side would double both.
    if (!existing)
      for (const auto& [e, print] : unpaired)
        if (!adopted_.count(e->identifier) && CalendarMirror::eventPrint(eventFor(entry, e)) == print) {
          existing = e;
          break;
        }
    MirrorPair pair{s_.account, eid, existing ? existing->identifier : "", "",
                    existing ? CalendarMirror::eventPrint(*existing) : "", entry.startdate};
    if (existing) {
      adopted_.insert(existing->identifier);
      if (CalendarMirror::eventPrint(eventFor(entry, existing)) == pair.eventPrint) {
        pair.serverPrint = CalendarMirror::serverPrint(entry);
        record(std::move(pair));
        continue;
      }
      // Which side changed since then is not known: both versions stay.
      if (toDevice_) copy(*existing);
    }
    if (toDevice_) write(entry, existing, pair);
  }
}

void Decision::unpairedEvents() {
  if (!toServer_) return;
  for (const CalendarEvent& event : s_.device) {
    if (pairedUids_.count(event.identifier) || adopted_.count(event.identifier)) continue;
    // The server is asked about its half years only.
    const std::string day = mirrorDateText(event.start).substr(0, 10);
    if (day < s_.from || day > s_.to) continue;
    steps.push_back(MirrorStep{Kind::SaveOnServer, CalendarMirror::entryOf(event, s_.user), event, true, {}});
  }
}

}  // namespace

std::vector<MirrorStep> CalendarMirror::decide(const MirrorState& s, bool toDevice, bool toServer) {
  Decision decision(s, toDevice, toServer);
  decision.pairs();
  decision.unpairedEntries();
  decision.unpairedEvents();
  return std::move(decision.steps);
}

}  // namespace nimbra
