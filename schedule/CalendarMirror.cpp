#include "schedule/CalendarMirror.h"

#include <cmath>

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

// Fields joined with a separator no field of the forms can hold.
std::string printOf(const std::vector<std::string>& fields) {
  std::string joined;
  for (const std::string& f : fields) {
    joined += f;
    joined += '\x1f';
  }
  return platform::md5Hex(joined);
}

std::string dayOf(const std::string& date) { return date.substr(0, 10); }

}  // namespace

std::string CalendarMirror::accountOf(const std::string& serverFolder, const std::string& user) {
  return serverFolder + "\x1f" + user;
}

std::string CalendarMirror::serverPrint(const ScheduleData& e) {
  return printOf({e.title, e.notes, e.startdate, e.enddate, e.touser, e.scheduletype, e.urgentlevel, e.alarmway,
                  e.alarmstart, e.alarmend});
}

std::string CalendarMirror::eventPrint(const CalendarEvent& e) {
  std::vector<std::string> fields{e.title, e.notes, wholeSeconds(e.start), wholeSeconds(e.end)};
  for (double alarm : e.alarms) fields.push_back(wholeSeconds(alarm));
  return printOf(fields);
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

std::vector<MirrorStep> CalendarMirror::decide(const MirrorState& s, bool toDevice, bool toServer) {
  std::vector<MirrorStep> steps;
  std::map<std::string, const CalendarEvent*> events;
  for (const CalendarEvent& e : s.device) events[e.identifier] = &e;
  std::set<std::string> pairedEids, pairedUids;
  for (const MirrorPair& p : s.pairs) {
    pairedUids.insert(p.uid);
    if (p.account == s.account) pairedEids.insert(p.eid);
  }
  auto eventFor = [&](const ScheduleData& entry, const CalendarEvent* existing) {
    CalendarEvent e = DeviceCalendar::eventFor(
        entry, existing ? std::optional<CalendarEvent>(*existing) : std::nullopt, s.calendar);
    // The series, not one occurrence of it.
    e.occurrence = 0;
    return e;
  };
  auto write = [&](const ScheduleData& entry, const CalendarEvent* existing, const MirrorPair& pair) {
    MirrorStep step{Kind::WriteEvent, entry, existing ? *existing : CalendarEvent{}, existing != nullptr, pair};
    steps.push_back(std::move(step));
  };
  auto copy = [&](const CalendarEvent& event) {
    CalendarEvent e = event;
    e.identifier.clear();
    e.occurrence = 0;
    e.calendar = s.calendar;
    steps.push_back(MirrorStep{Kind::CopyEvent, {}, std::move(e), true, {}});
  };
  auto record = [&](MirrorPair pair) { steps.push_back(MirrorStep{Kind::Record, {}, {}, false, std::move(pair)}); };

  for (const MirrorPair& p : s.pairs) {
    if (p.account != s.account) continue;
    auto serverIt = s.server.find(p.eid);
    const ScheduleData* server = serverIt == s.server.end() ? nullptr : &serverIt->second;
    auto eventIt = events.find(p.uid);
    const CalendarEvent* event = eventIt == events.end() ? nullptr : eventIt->second;
    const std::string day = dayOf(p.serverStart);
    // Not listed and outside the list's days: nothing is known of it.
    if (!server && (day < s.from || day > s.to)) continue;
    const bool serverChanged = server && serverPrint(*server) != p.serverPrint;
    const bool eventChanged = event && eventPrint(*event) != p.eventPrint;
    const bool readOnly = server && server->canedit != "1";
    if (server && event) {
      if (!serverChanged && !eventChanged) continue;
      if (serverChanged && !eventChanged) {
        if (toDevice) write(*server, event, p);
        continue;
      }
      const ScheduleData proposed = withEvent(*server, *event);
      if (!serverChanged) {
        if (serverPrint(proposed) == serverPrint(*server)) {
          // Nothing the server holds changed (an alarm the entry does not
          // keep, say): the pair takes the event as it is.
          MirrorPair agreed = p;
          agreed.eventPrint = eventPrint(*event);
          record(std::move(agreed));
        } else if (readOnly) {
          if (toDevice) {
            copy(*event);
            write(*server, event, p);
          }
        } else if (toServer) {
          steps.push_back(MirrorStep{Kind::SaveOnServer, proposed, *event, true, p});
        }
        continue;
      }
      // Changed on both sides.
      if (eventPrint(eventFor(*server, event)) == eventPrint(*event)) {
        MirrorPair agreed = p;
        agreed.serverPrint = serverPrint(*server);
        agreed.eventPrint = eventPrint(*event);
        agreed.serverStart = server->startdate;
        record(std::move(agreed));
      } else if (toDevice) {
        copy(*event);
        write(*server, event, p);
      }
      continue;
    }
    if (server) {
      // Deleted in the calendar.
      if (serverChanged || readOnly) {
        if (toDevice) write(*server, nullptr, p);
      } else if (toServer) {
        steps.push_back(MirrorStep{Kind::DeleteOnServer, *server, {}, false, p});
      }
      continue;
    }
    if (event) {
      // Deleted on the server.
      if (eventChanged) {
        if (toServer) {
          ScheduleData again = entryOf(*event, s.user);
          steps.push_back(MirrorStep{Kind::SaveOnServer, std::move(again), *event, true, p});
        }
      } else if (toDevice) {
        steps.push_back(MirrorStep{Kind::RemoveEvent, {}, *event, true, p});
      }
      continue;
    }
    steps.push_back(MirrorStep{Kind::Forget, {}, {}, false, p});
  }

  // Entries of the server without a pair.
  std::set<std::string> adopted, claimed;
  for (const auto& [eid, uid] : s.legacy) claimed.insert(uid);
  // The events a new entry may find its twin among: neither paired nor
  // claimed (usually none), listed once rather than looked through whole
  // for every new entry.
  std::vector<std::pair<const CalendarEvent*, std::string>> unpaired;  // with their prints
  for (const CalendarEvent& e : s.device)
    if (!pairedUids.count(e.identifier) && !claimed.count(e.identifier)) unpaired.emplace_back(&e, eventPrint(e));
  for (const auto& [eid, entry] : s.server) {
    if (pairedEids.count(eid)) continue;
    const CalendarEvent* existing = nullptr;
    if (auto known = s.legacy.find(eid); known != s.legacy.end() && !pairedUids.count(known->second))
      if (auto it = events.find(known->second); it != events.end() && !adopted.count(known->second))
        existing = it->second;
    // A run cut short between writing one side and recording the pair (a
    // kill, a crash) leaves the entry and an event holding just what it
    // holds, neither paired: that event is its twin, taken as its pair,
    // where making each again on the other side would double both.
    if (!existing)
      for (const auto& [e, print] : unpaired)
        if (!adopted.count(e->identifier) && eventPrint(eventFor(entry, e)) == print) {
          existing = e;
          break;
        }
    MirrorPair pair{s.account, eid, existing ? existing->identifier : "", "", existing ? eventPrint(*existing) : "",
                    entry.startdate};
    if (existing) {
      adopted.insert(existing->identifier);
      if (eventPrint(eventFor(entry, existing)) == pair.eventPrint) {
        pair.serverPrint = serverPrint(entry);
        record(std::move(pair));
        continue;
      }
      // Which side changed since then is not known: both versions stay.
      if (toDevice) copy(*existing);
    }
    if (toDevice) write(entry, existing, pair);
  }

  // Events of the calendar without a pair.
  if (toServer)
    for (const CalendarEvent& event : s.device) {
      if (pairedUids.count(event.identifier) || adopted.count(event.identifier)) continue;
      // The server is asked about its half years only.
      const std::string day = mirrorDateText(event.start).substr(0, 10);
      if (day < s.from || day > s.to) continue;
      steps.push_back(MirrorStep{Kind::SaveOnServer, entryOf(event, s.user), event, true, {}});
    }
  return steps;
}

}  // namespace nimbra
