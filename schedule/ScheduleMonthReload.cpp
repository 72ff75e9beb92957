#include "schedule/ScheduleMonthReload.h"

#include <set>
#include <vector>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

namespace dates = platform::dates;

void ScheduleMonthReload::reload(const ScheduleMonth& month, const std::string& user, Done done) {
  const std::string first = dates::format(month.monthFirst(), ScheduleStore::kDayFormat);
  const std::string last = dates::format(month.monthLast(), ScheduleStore::kDayFormat) + " 23:59:59";
  // The rows of the month that came from the server, as they are before
  // the reply. The reply stores what it lists (an unchanged entry keeps its
  // row and local id); of these rows, those whose server id it no longer
  // lists go once it has answered.
  std::set<std::string> before;
  ScheduleQuery shown;
  shown.user = user;
  shown.start = month.gridStart();
  shown.end = month.gridEnd();
  for (const ScheduleData& e : ScheduleStore().getSchedules(shown))
    if (!e.EID.empty() && e.startdate >= first && e.startdate <= last) before.insert(e.ID);
  const uint64_t serial = ++serial_;
  ++running_;
  auto weak = weakFactory_.weak();
  auto finish = [weak, serial, done](const platform::Result<void>& loaded) {
    ScheduleMonthReload* me = weak.get();
    if (me) --me->running_;
    done(loaded, !me || me->serial_ == serial);
  };
  auto address = ScheduleServer::scheduleModule();
  if (!address) {
    finish(platform::Error(platform::Error::Code::RefusedInput, "the login lists no schedule module"));
    return;
  }
  server_ = ScheduleServer::current();
  server_.fetchScheduleList(
      *address, dates::format(month.gridStart(), ScheduleStore::kDayFormat),
      dates::format(month.gridEnd(), ScheduleStore::kDayFormat),
      [before, first, last, finish](platform::Result<std::vector<ScheduleData>> listed) {
        if (!listed) {
          // The month stays as it was.
          finish(listed.error());
          return;
        }
        std::set<std::string> listedIds;
        for (const ScheduleData& e : *listed)
          if (!e.EID.empty()) listedIds.insert(e.EID);
        platform::postTaskAndReply(
            ScheduleServer::storeQueue(),
            [store = ScheduleStore::current(), before, listedIds = std::move(listedIds), first, last] {
              std::vector<ScheduleData> gone;
              ScheduleQuery all;
              all.includeDeleted = true;
              for (const ScheduleData& e : store.getSchedules(all))
                if (before.count(e.ID) && !listedIds.count(e.EID) && e.startdate >= first && e.startdate <= last)
                  gone.push_back(e);
              // Entries the server no longer lists; their device events stay.
              // A failed delete leaves them for the next reload.
              if (!gone.empty()) (void)store.deleteScheduleData(gone, ScheduleStore::Events::Keep);
            },
            [finish] { finish(platform::success()); });
      });
}

}  // namespace nimbra
