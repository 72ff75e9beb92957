#include "schedule/ScheduleLoadsService.h"

namespace nimbra {

void ScheduleLoadsService::loadScheduleData(const std::string& start, const std::string& end,
                                            std::function<void()> complete) {
  // The hub only needs to know the refresh is over; a failed one is tried
  // again an hour later.
  server_.loadScheduleData(start, end, [complete = std::move(complete)](platform::Result<void>) {
    if (complete) complete();
  });
}

const std::shared_ptr<CalendarSyncModel>& ScheduleLoadsService::automatic() {
  if (!automatic_) automatic_ = CalendarSyncModel::make();
  return automatic_;
}

void ScheduleLoadsService::synCalendarToMobile() { automatic()->tick(CalendarSyncModel::Direction::ToMobile); }

void ScheduleLoadsService::synCalendarToServer() { automatic()->tick(CalendarSyncModel::Direction::ToServer); }

}  // namespace nimbra
