#include "schedule/CalendarSync.h"

#include <map>
#include <memory>

#include "core/MobileData.h"
#include "core/Registry.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"
#include "widgets/WorkCenterUtility.h"

namespace nimbra {

using platform::CalendarEvent;
using platform::Error;

ScheduleData CalendarSync::convertEvent(const CalendarEvent& event) const {
  ScheduleData entry;
  entry.title = event.title;
  entry.notes = event.notes;
  entry.startdate = platform::dates::format(event.start, ScheduleStore::kDateFormat);
  entry.enddate = platform::dates::format(event.end, ScheduleStore::kDateFormat);
  entry.MID = event.identifier;
  entry.touser = MobileData::sharedInstance().login().resultServerCurrentId();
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
  const auto stored = store_.getSchedules(query);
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
  platform::CalendarAccess::requestAccessToEvents([self = *this, address, done](bool granted) {
    platform::dispatchMain([self, address, done, granted] {
      if (!granted) {
        done(Error(Error::Code::RefusedInput, "access to the calendar was refused"));
        return;
      }
      self.sendEvents(address, done);
    });
  });
}

void CalendarSync::sendEvents(const ModuleAddress& address, Done done) const {
  auto store = services::Registry::get<platform::EventStore>();
  if (!store) {
    done(Error(Error::Code::RefusedInput, "the device has no calendar"));
    return;
  }
  const double now = platform::Clock::now();
  // One record per event: the occurrences of a repeating one share its id.
  std::vector<std::string> order;
  std::map<std::string, CalendarEvent> byId;
  for (CalendarEvent& event :
       store->events(now - kWindow, now + kWindow, {store->defaultCalendarForNewEvents().identifier})) {
    if (!byId.count(event.identifier)) order.push_back(event.identifier);
    byId[event.identifier] = std::move(event);
  }
  if (order.empty()) {
    done({});
    return;
  }
  struct Count {
    size_t remaining = 0;
    size_t failed = 0;
  };
  auto count = std::make_shared<Count>();
  count->remaining = order.size();
  const size_t total = order.size();
  for (const std::string& id : order) {
    server_.saveScheduleToServer(address, convertEvent(byId[id]), [count, total, done](bool saved) {
      if (!saved) ++count->failed;
      if (--count->remaining > 0) return;
      if (count->failed)
        done(Error(Error::Code::ServerError,
                   std::to_string(count->failed) + " of " + std::to_string(total) + " events were not saved"));
      else done({});
    });
  }
}

}  // namespace nimbra
