#include "schedule/CalendarSync.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "core/MobileData.h"
#include "core/Registry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"
#include "platform/ui/AlertView.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

using platform::CalendarEvent;
using platform::Error;

namespace {

std::string currentUser() { return MobileData::sharedInstance().login().resultServerCurrentId(); }

std::string dateText(double time) { return platform::dates::format(time, ScheduleStore::kDateFormat); }

void showRefusal() {
  auto alert = platform::AlertView::make(platform::localizedString(CalendarSync::kRefusedTitle),
                                         platform::localizedString(CalendarSync::kRefusedMessage), {},
                                         platform::localizedString("OK"));
  alert->show();
}

// What the server direction sends, read off the main thread.
struct Outgoing {
  platform::Result<void> read;
  std::vector<ScheduleData> records;
};

}  // namespace

ScheduleData CalendarSync::convertEvent(const CalendarEvent& event) const {
  return convertEvent(event, store_, currentUser());
}

ScheduleData CalendarSync::convertEvent(const CalendarEvent& event, const ScheduleStore& store,
                                        const std::string& user) {
  ScheduleData entry;
  entry.title = event.title;
  entry.notes = event.notes;
  entry.startdate = dateText(event.start);
  entry.enddate = dateText(event.end);
  entry.MID = event.identifier;
  entry.touser = user;
  entry.scheduletype = "0";
  entry.urgentlevel = "1";
  entry.alarmway = "1";
  entry.alarmstart = "0";
  entry.alarmend = "0";
  entry.canedit = "1";
  entry.canfinish = "1";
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
  // The events and rows are written on the schedule's store queue; the
  // completion comes back to the main thread.
  platform::postTaskAndReply(
      ScheduleServer::storeQueue(),
      [server = ScheduleServer::current(), store = ScheduleStore::current(),
       user = MobileData::sharedInstance().login().resultServerCurrentId()]() -> platform::Result<void> {
        ScheduleQuery query;
        query.user = user;
        int refused = 0;
        for (ScheduleData entry : store.getSchedules(query))
          if (!server.saveScheduleToMobile(entry)) ++refused;
        if (refused)
          return Error(Error::Code::Storage, std::to_string(refused) + " entries were not written to the calendar");
        return {};
      },
      [done](platform::Result<void> written) { done(std::move(written)); });
}

void CalendarSync::syncScheduleToServer(const ModuleAddress& address, Done done) const {
  platform::assertMainThread("CalendarSync");
  platform::CalendarAccess::requestAccessToEvents([address, done](bool granted) {
    platform::dispatchMain([address, done, granted] {
      if (!granted) {
        // The user hears why, and the caller still hears the end.
        showRefusal();
        done(Error(Error::Code::RefusedInput, kRefusedReason));
        return;
      }
      sendEvents(address, done);
    });
  });
}

void CalendarSync::sendEvents(const ModuleAddress& address, Done done) {
  auto events = services::Registry::get<platform::EventStore>();
  if (!events) {
    done(Error(Error::Code::RefusedInput, "the device has no calendar"));
    return;
  }
  // The calendar is read, and its events matched with the stored entries,
  // off the main thread; only the saves go out from it.
  platform::postTaskAndReply(
      ScheduleServer::storeQueue(),
      [events, store = ScheduleStore::current(), user = currentUser(), now = platform::Clock::now()] {
        Outgoing out;
        // One record per event: the occurrences of a repeating one share its id.
        std::vector<std::string> order;
        std::map<std::string, CalendarEvent> byId;
        for (CalendarEvent& event :
             events->events(now - kWindow, now + kWindow, {events->defaultCalendarForNewEvents().identifier})) {
          if (!byId.count(event.identifier)) order.push_back(event.identifier);
          byId[event.identifier] = std::move(event);
        }
        for (const std::string& id : order) out.records.push_back(convertEvent(byId[id], store, user));
        return out;
      },
      [address, done](Outgoing out) {
        if (!out.read) {
          done(out.read);
          return;
        }
        if (out.records.empty()) {
          done({});
          return;
        }
        struct Count {
          size_t remaining = 0;
          size_t failed = 0;
        };
        auto count = std::make_shared<Count>();
        count->remaining = out.records.size();
        const size_t total = out.records.size();
        ScheduleServer server;
        for (ScheduleData& record : out.records) {
          server.saveScheduleToServer(address, std::move(record), [count, total, done](platform::Result<ScheduleData> saved) {
            if (!saved) ++count->failed;
            if (--count->remaining > 0) return;
            if (count->failed)
              done(Error(Error::Code::ServerError,
                         std::to_string(count->failed) + " of " + std::to_string(total) + " events were not saved"));
            else done({});
          });
        }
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
    entry.alarmway = first.alarms.empty() ? "" : "0";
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
