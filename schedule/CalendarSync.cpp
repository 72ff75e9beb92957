#include "schedule/CalendarSync.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/Session.h"
#include "core/Registry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/ReleaseAside.h"
#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"
#include "platform/ui/AlertView.h"
#include "core/text/WorkCenterUtility.h"
#include "schedule/DeviceCalendar.h"
#include "schedule/CalendarMirror.h"
#include "schedule/CalendarMirrorStore.h"

namespace nimbra {

using platform::CalendarEvent;
using platform::Error;

namespace {

std::string currentUser() { return Session::current().login().resultServerCurrentId(); }

std::string dateText(double time) { return platform::dates::format(time, ScheduleStore::kDateFormat); }

// Whether an automatic run has told the refusal already (once per process;
// the tests' reset starts it over).
bool& toldAutomaticRefusal() {
  static bool* told = [] {
    auto* made = new bool(false);
    platform::registerResetHook([made] { *made = false; });
    return made;
  }();
  return *told;
}

void showRefusal() {
  auto alert = platform::AlertView::make(platform::localizedString(CalendarSync::kRefusedTitle),
                                         platform::localizedString(CalendarSync::kRefusedMessage), {},
                                         platform::localizedString("OK"));
  alert->show();
}


}  // namespace

ScheduleData CalendarSync::convertEvent(const CalendarEvent& event) const {
  return convertEvent(event, store_, currentUser());
}

ScheduleData CalendarSync::convertEvent(const CalendarEvent& event, const ScheduleStore& store,
                                        const std::string& user) {
  ScheduleData entry = CalendarMirror::entryOf(event, user);
  if (!event.identifier.empty())
    if (auto mapped = WorkCenterUtility::load(event.identifier)) entry.EID = platform::textOf(*mapped);
  if (entry.EID.empty()) return entry;
  // Known to the server: what the event cannot hold stays as stored.
  ScheduleQuery query;
  query.EID = entry.EID;
  query.includeDeleted = true;
  const auto stored = store.getSchedules(query);
  if (stored.empty()) return entry;
  const ScheduleData& mine = stored.front();
  entry.ID = mine.ID;
  entry.touser = mine.touser;
  entry.scheduletype = mine.scheduletype;
  entry.urgentlevel = mine.urgentlevel;
  entry.alarmway = mine.alarmway;
  entry.alarmstart = mine.alarmstart;
  entry.alarmend = mine.alarmend;
  entry.canedit = mine.canedit;
  entry.canfinish = mine.canfinish;
  return entry;
}

void CalendarSync::syncScheduleToMobile(Done done) const {
  platform::assertMainThread("CalendarSync");
  auto address = ScheduleServer::scheduleModule();
  if (!address) {
    done(Error(Error::Code::RefusedInput, "the login lists no schedule module"));
    return;
  }
  mirror(*address, true, false, automatic, std::move(done));
}

void CalendarSync::syncScheduleToServer(const ModuleAddress& address, Done done) const {
  platform::assertMainThread("CalendarSync");
  mirror(address, false, true, automatic, std::move(done));
}

namespace {

// One run of the mirror, shared by its steps.
struct Run {
  ModuleAddress address;
  bool toDevice = false;
  bool toServer = false;
  CalendarSync::Done done;
  std::string account;
  std::string user;
  std::shared_ptr<platform::EventStore> events;
  ScheduleStore store;
  // The server's steps, sent one after the other.
  std::vector<MirrorStep> serverSteps;
  size_t next = 0;
  std::vector<std::string> failures;
  std::vector<std::string> conflicts;
};

void finish(const std::shared_ptr<Run>& run) {
  if (!run->conflicts.empty()) {
    std::string titles;
    for (const std::string& t : run->conflicts) titles += (titles.empty() ? "" : "、") + t;
    auto alert = platform::AlertView::make(
        platform::localizedString(CalendarSync::kConflictTitle),
        platform::localizedString(CalendarSync::kConflictMessage) + "\n" + titles, {},
        platform::localizedString("OK"));
    alert->show();
  }
  if (run->failures.empty()) {
    run->done({});
    return;
  }
  std::string words = run->failures.front();
  if (run->failures.size() > 1) words += " (+" + std::to_string(run->failures.size() - 1) + ")";
  run->done(Error(Error::Code::Storage, std::move(words)));
}

// The local row of a server id, when the phone has one.
std::optional<ScheduleData> rowOf(const ScheduleStore& store, const std::string& eid) {
  if (eid.empty()) return std::nullopt;
  ScheduleQuery query;
  query.EID = eid;
  query.includeDeleted = true;
  auto rows = store.getSchedules(query);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// What the store queue hands back to the main thread.
struct DeviceOutcome {
  platform::Result<void> read;
  std::vector<MirrorStep> serverSteps;
  std::vector<std::string> failures;
  std::vector<std::string> conflicts;
};

void note(DeviceOutcome& out, const std::string& what, const platform::Error& why) {
  out.failures.push_back(what + ": " + why.message());
}

// The phone's rows by server id (the first in start order, as a query by
// EID gives it), read once, and only when asked for: a run where every
// entry is paired and nothing is written reads none (they hold what all the
// entries do).
class RowsByEid {
 public:
  explicit RowsByEid(const ScheduleStore& store) : store_(store) {}
  ScheduleData* find(const std::string& eid) {
    if (!rows_) {
      rows_.emplace();
      ScheduleQuery everything;
      everything.includeDeleted = true;
      for (ScheduleData& row : store_.getSchedules(everything))
        if (!row.EID.empty()) rows_->try_emplace(row.EID, std::move(row));
    }
    auto it = eid.empty() ? rows_->end() : rows_->find(eid);
    return it == rows_->end() ? nullptr : &it->second;
  }

 private:
  const ScheduleStore& store_;
  std::optional<std::map<std::string, ScheduleData>> rows_;
};

// The pairs, the calendar's series and the server's list, as the decision
// takes them; why not when the pairs or the calendar cannot be read.
platform::Result<MirrorState> readSides(const Run& run, const CalendarMirrorStore& mirrorStore,
                                        std::vector<ScheduleData> listed, const std::string& from,
                                        const std::string& to) {
  auto pairs = mirrorStore.snapshot();
  if (!pairs) return pairs.error();
  MirrorState state;
  state.account = run.account;
  state.pairs = std::move(*pairs);
  state.from = from;
  state.to = to;
  state.user = run.user;
  state.calendar = run.events->defaultCalendarForNewEvents().identifier;
  auto series = run.events->sharedSeriesIn(state.calendar);
  if (!series) return series.error();
  state.device = std::move(*series);
  state.server = ListedEntries(std::move(listed));
  return state;
}

// Events mirrored before the pairs were kept: the row's MID, else the
// keychain map. Only entries without a pair look for them; the keychain is
// read only when there are such entries.
void findEarlierEvents(MirrorState& state, RowsByEid& rows) {
  if (CalendarMirror::allPaired(state)) return;
  const std::map<std::string, platform::Value> keychain = WorkCenterUtility::loadAll();
  for (const ScheduleData* entry : state.server.byEid()) {
    const std::string& eid = entry->EID;
    std::string uid;
    if (const ScheduleData* row = rows.find(eid)) uid = row->MID;
    if (uid.empty())
      if (auto mapped = keychain.find(eid); mapped != keychain.end()) uid = platform::textOf(mapped->second);
    if (!uid.empty()) state.legacy[eid] = uid;
  }
}

// The device's side of the steps, gathered so that each store is written
// once.
struct DeviceWrites {
  // The pairs to store, in the order of the steps (a write's is known once
  // its event is saved).
  std::vector<std::optional<MirrorPair>> agreed;
  // The saves: a write's step and slot among the pairs; a copy has neither.
  struct Save {
    platform::CalendarEvent event;
    const MirrorStep* write = nullptr;
    size_t slot = 0;
  };
  std::vector<Save> saves;
  // Writes whose events hold what their entries say: step, slot, event.
  struct Written {
    const MirrorStep* step;
    size_t slot;
    platform::CalendarEvent event;
  };
  std::vector<Written> written;
  std::vector<ScheduleData> gone;  // rows whose entries left the server
};

// Sorts the steps: the calendar's saves and the pairs gathered, removals
// and forgotten pairs done now (they are few), the server's handed on.
void takeSteps(std::vector<MirrorStep>& steps, const Run& run, const CalendarMirrorStore& mirrorStore,
               const std::string& calendar, RowsByEid& rows, DeviceWrites& w, DeviceOutcome& out) {
  for (MirrorStep& step : steps) {
    switch (step.kind) {
      case MirrorStep::Kind::WriteEvent: {
        platform::CalendarEvent event = DeviceCalendar::eventFor(
            step.entry, step.hasEvent ? std::optional(step.event) : std::nullopt, calendar);
        event.occurrence = 0;
        w.agreed.emplace_back();
        // An event that already says what the entry says is not written.
        if (!step.hasEvent || CalendarMirror::eventPrint(event) != CalendarMirror::eventPrint(step.event))
          w.saves.push_back({std::move(event), &step, w.agreed.size() - 1});
        else
          w.written.push_back({&step, w.agreed.size() - 1, std::move(event)});
        break;
      }
      case MirrorStep::Kind::CopyEvent:
        w.saves.push_back({step.event, nullptr, 0});
        break;
      case MirrorStep::Kind::RemoveEvent: {
        if (auto removed = run.events->removeSeries(step.event.identifier); !removed) {
          note(out, step.event.title, removed.error());
          continue;
        }
        [[fallthrough]];
      }
      case MirrorStep::Kind::Forget: {
        if (auto forgot = mirrorStore.forget(run.account, step.pair.eid); !forgot)
          note(out, step.pair.eid, forgot.error());
        // Gone from the server: its row goes too (the event is gone already).
        if (const ScheduleData* row = rows.find(step.pair.eid)) w.gone.push_back(*row);
        break;
      }
      case MirrorStep::Kind::Record:
        w.agreed.push_back(step.pair);
        break;
      case MirrorStep::Kind::SaveOnServer:
      case MirrorStep::Kind::DeleteOnServer:
        out.serverSteps.push_back(std::move(step));
        break;
    }
  }
}

// The calendar's saves in one call (each file written once).
void saveGathered(const Run& run, DeviceWrites& w, DeviceOutcome& out) {
  std::vector<platform::CalendarEvent> batch;
  batch.reserve(w.saves.size());
  for (const DeviceWrites::Save& save : w.saves) batch.push_back(save.event);
  const auto results = run.events->saveEvents(batch);
  for (size_t i = 0; i < w.saves.size(); ++i) {
    const DeviceWrites::Save& save = w.saves[i];
    const auto& result = i < results.size() ? results[i] : platform::Result<std::string>(
                                                               Error(Error::Code::Storage, "the calendar gave no answer"));
    const std::string& title = save.write ? save.write->entry.title : save.event.title;
    if (!result) {
      note(out, title, result.error());
      continue;
    }
    if (!save.write) {
      out.conflicts.push_back(save.event.title);
      continue;
    }
    platform::CalendarEvent event = save.event;
    event.identifier = *result;
    w.written.push_back({save.write, save.slot, std::move(event)});
  }
}

// The pairs of what was saved in one commit, the keychain map once and the
// rows once (one cache rebuild).
void recordWritten(const Run& run, const CalendarMirrorStore& mirrorStore, RowsByEid& rowsByEid, DeviceWrites& w,
                   DeviceOutcome& out) {
  std::map<std::string, platform::Value> map;  // the keychain's pairs of ids
  std::vector<ScheduleData> rows;              // rows whose MID changes
  for (const auto& [step, slot, event] : w.written) {
    const ScheduleData& entry = step->entry;
    w.agreed[slot] = MirrorPair{run.account, entry.EID, event.identifier, CalendarMirror::serverPrint(entry),
                                CalendarMirror::eventPrint(event), entry.startdate};
    // Both ids are needed: an empty key would name every entry without one.
    if (!event.identifier.empty() && !entry.EID.empty()) {
      map[event.identifier] = platform::Value(entry.EID);
      map[entry.EID] = platform::Value(event.identifier);
    }
    if (ScheduleData* row = rowsByEid.find(entry.EID); row && row->MID != event.identifier) {
      row->MID = event.identifier;
      rows.push_back(*row);
    }
  }
  std::vector<MirrorPair> pairsNow;
  for (auto& pair : w.agreed)
    if (pair) pairsNow.push_back(std::move(*pair));
  if (auto put = mirrorStore.putAll(pairsNow); !put) note(out, "", put.error());
  WorkCenterUtility::saveAll(map);
  if (!rows.empty())
    if (auto updated = run.store.updateScheduleData(rows); !updated) note(out, "", updated.error());
  if (!w.gone.empty())
    if (auto deleted = run.store.deleteScheduleData(w.gone, ScheduleStore::Events::Keep); !deleted)
      note(out, "", deleted.error());
}

// Reads both sides, decides and takes the device's steps (store queue).
// The writes are batched, whatever the number of entries: the calendar's
// saves in one call (each file written once), then the pairs of what was
// saved in one commit, the keychain map once and the rows once (one cache
// rebuild). Removals of events stay one by one; they are few.
std::atomic<double> gDeviceSideCpuMs{0};

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

DeviceOutcome deviceSideOf(const Run& run, std::vector<ScheduleData> listed, const std::string& from,
                           const std::string& to) {
  DeviceOutcome out;
  auto mirrorStore = CalendarMirrorStore::open();
  if (!mirrorStore) {
    out.read = mirrorStore.error();
    return out;
  }
  auto state = readSides(run, *mirrorStore, std::move(listed), from, to);
  if (!state) {
    out.read = state.error();
    return out;
  }
  RowsByEid rows(run.store);
  findEarlierEvents(*state, rows);
  std::vector<MirrorStep> steps = CalendarMirror::decide(*state, run.toDevice, run.toServer);
  DeviceWrites writes;
  takeSteps(steps, run, *mirrorStore, state->calendar, rows, writes, out);
  saveGathered(run, writes, out);
  recordWritten(run, *mirrorStore, rows, writes, out);
  // The server's list the run held (30,000 entries take 15 to 20 ms to
  // free) is let go on the background pool: the store queue's next job
  // need not wait for it.
  platform::releaseAside(std::move(*state));
  return out;
}

// The same, timed on this thread's clock.
DeviceOutcome deviceSide(const Run& run, std::vector<ScheduleData> listed, const std::string& from,
                         const std::string& to) {
  const double start = threadCpuMs();
  DeviceOutcome out = deviceSideOf(run, std::move(listed), from, to);
  gDeviceSideCpuMs = threadCpuMs() - start;
  return out;
}

void sendNext(const std::shared_ptr<Run>& run);

// After a server step: its pair, written on the store queue, then the next.
void afterServerStep(const std::shared_ptr<Run>& run, std::function<platform::Result<void>()> write) {
  platform::postTaskAndReply(ScheduleServer::storeQueue(), std::move(write), [run](platform::Result<void> written) {
    if (!written) run->failures.push_back(written.error().message());
    sendNext(run);
  });
}

void sendNext(const std::shared_ptr<Run>& run) {
  if (run->next >= run->serverSteps.size()) {
    finish(run);
    return;
  }
  const MirrorStep step = run->serverSteps[run->next++];
  ScheduleServer server;
  if (step.kind == MirrorStep::Kind::DeleteOnServer) {
    server.operateScheduleToServer(run->address, ScheduleServer::kDelete, step.entry,
                                   [run, step](platform::Result<ScheduleServer::Operated> operated) {
                                     if (!operated) {
                                       run->failures.push_back(step.entry.title + ": " + operated.error().message());
                                       sendNext(run);
                                       return;
                                     }
                                     afterServerStep(run, [account = run->account, eid = step.pair.eid] {
                                       auto mirrorStore = CalendarMirrorStore::open();
                                       if (!mirrorStore) return platform::Result<void>(mirrorStore.error());
                                       return mirrorStore->forget(account, eid);
                                     });
                                   });
    return;
  }
  ScheduleData entry = step.entry;
  entry.MID = step.event.identifier;
  if (auto row = rowOf(run->store, entry.EID)) entry.ID = row->ID;
  server.saveScheduleToServer(run->address, entry, [run, step](platform::Result<ScheduleData> saved) {
    if (!saved || saved->EID.empty()) {
      run->failures.push_back(step.entry.title + ": " +
                              (saved ? std::string("the server gave no id") : saved.error().message()));
      sendNext(run);
      return;
    }
    afterServerStep(run, [account = run->account, step, sent = *saved]() -> platform::Result<void> {
      auto mirrorStore = CalendarMirrorStore::open();
      if (!mirrorStore) return mirrorStore.error();
      if (!step.pair.eid.empty() && step.pair.eid != sent.EID)
        if (auto forgot = mirrorStore->forget(account, step.pair.eid); !forgot) return forgot;
      return mirrorStore->put(MirrorPair{account, sent.EID, step.event.identifier, CalendarMirror::serverPrint(sent),
                                         CalendarMirror::eventPrint(step.event), sent.startdate});
    });
  });
}

}  // namespace

double CalendarSync::lastDeviceSideCpuMs() { return gDeviceSideCpuMs.load(); }

void CalendarSync::mirror(const ModuleAddress& address, bool toDevice, bool toServer, bool automatic, Done done) {
  platform::assertMainThread("CalendarSync");
  platform::CalendarAccess::requestAccessToEvents([address, toDevice, toServer, automatic, done](bool granted) {
    platform::dispatchMain([address, toDevice, toServer, automatic, done, granted] {
      if (!granted) {
        // The user hears why: each run they start, an automatic run only
        // while they have not been told since access was last granted (not
        // every ten minutes). The caller still hears the end.
        if (!automatic || !toldAutomaticRefusal()) showRefusal();
        toldAutomaticRefusal() = true;
        done(Error(Error::Code::RefusedInput, kRefusedReason));
        return;
      }
      // Refused again later, it is worth telling again.
      toldAutomaticRefusal() = false;
      auto run = std::make_shared<Run>();
      run->address = address;
      run->toDevice = toDevice;
      run->toServer = toServer;
      run->done = done;
      run->user = currentUser();
      if (run->user.empty()) {
        // Whose entries these are is not known yet (the home's first
        // downloads tell it): a mirror now would file them under no one.
        done(Error(Error::Code::RefusedInput, "the user is not known yet"));
        return;
      }
      run->account = CalendarMirror::accountOf(Session::current().serverFolderName(), run->user);
      run->events = services::Registry::get<platform::EventStore>();
      run->store = ScheduleStore::current();
      if (!run->events) {
        done(Error(Error::Code::RefusedInput, "the device has no calendar"));
        return;
      }
      const double now = platform::Clock::now();
      const std::string from = platform::dates::format(now - kWindow, ScheduleStore::kDayFormat);
      const std::string to = platform::dates::format(now + kWindow, ScheduleStore::kDayFormat);
      ScheduleServer().fetchScheduleList(
          address, from, to, [run, from, to](platform::Result<std::vector<ScheduleData>> listed) {
            if (!listed) {
              // Without the server's list nothing can be told apart: nothing
              // is written.
              run->done(listed.error());
              return;
            }
            platform::postTaskAndReply(
                ScheduleServer::storeQueue(),
                [run, listed = std::move(*listed), from, to]() mutable {
                  return deviceSide(*run, std::move(listed), from, to);
                },
                [run](DeviceOutcome outcome) {
                  if (!outcome.read) {
                    run->done(outcome.read);
                    return;
                  }
                  run->serverSteps = std::move(outcome.serverSteps);
                  run->failures = std::move(outcome.failures);
                  run->conflicts = std::move(outcome.conflicts);
                  sendNext(run);
                });
          });
    });
  });
}

std::vector<ScheduleData> CalendarSync::importedEntries(const std::vector<CalendarEvent>& events,
                                                        const std::vector<ScheduleData>& known,
                                                        const std::string& user) {
  std::set<std::string> knownIds, knownTitles;
  for (const ScheduleData& e : known) {
    if (!e.MID.empty()) knownIds.insert(e.MID);
    knownTitles.insert(e.title);
  }
  // One entry per event, from its earliest occurrence to its latest.
  std::vector<std::string> order;
  std::map<std::string, std::pair<CalendarEvent, CalendarEvent>> spans;  // earliest start, latest end
  for (const CalendarEvent& event : events) {
    auto it = spans.find(event.identifier);
    if (it == spans.end()) {
      order.push_back(event.identifier);
      spans.emplace(event.identifier, std::make_pair(event, event));
      continue;
    }
    if (event.start < it->second.first.start) it->second.first = event;
    if (event.end > it->second.second.end) it->second.second = event;
  }
  std::vector<ScheduleData> out;
  for (const std::string& id : order) {
    const auto& [first, last] = spans[id];
    if (knownIds.count(id) || knownTitles.count(first.title)) continue;
    ScheduleData entry;
    entry.MID = id;
    entry.touser = user;
    entry.title = first.title;
    entry.notes = first.notes;
    entry.startdate = dateText(first.start);
    entry.enddate = dateText(last.end);
    entry.urgentlevel = "0";
    // The event's reminders come with it: the first alarm before the
    // start, the second before the end.
    const ScheduleData reminded = CalendarMirror::entryOf(first, user);
    entry.alarmway = first.alarms.empty() ? "" : "0";
    if (!first.alarms.empty()) {
      entry.alarmstart = reminded.alarmstart;
      entry.alarmend = reminded.alarmend;
    }
    entry.canedit = "1";
    entry.canfinish = "1";
    out.push_back(std::move(entry));
  }
  return out;
}

void CalendarSync::loadScheduleDataFromMobile(const std::string& start, const std::string& end, Done done) const {
  platform::assertMainThread("CalendarSync");
  const auto from = platform::dates::parse(start, ScheduleStore::kDayFormat);
  const auto to = platform::dates::parse(end, ScheduleStore::kDayFormat);
  auto events = services::Registry::get<platform::EventStore>();
  if (!from || !to) {
    done(Error(Error::Code::RefusedInput, "the days " + start + " and " + end + " cannot be read"));
    return;
  }
  if (!events) {
    done(Error(Error::Code::RefusedInput, "the device has no calendar"));
    return;
  }
  platform::postTaskAndReply(
      ScheduleServer::storeQueue(),
      [events, store = ScheduleStore::current(), user = currentUser(), from = *from,
       to = *to]() -> platform::Result<void> {
        ScheduleQuery mine;
        mine.user = user;
        mine.includeDeleted = true;
        const auto entries = importedEntries(events->events(from, to), store.getSchedules(mine), user);
        if (entries.empty()) return {};
        return store.updateScheduleData(entries);
      },
      [done](platform::Result<void> written) { done(std::move(written)); });
}

}  // namespace nimbra
