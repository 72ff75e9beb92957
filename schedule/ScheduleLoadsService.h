#pragma once
// The schedule's services to the main screen's hub: the hourly list load
// and the two automatic calendar syncs its 60 s timers tick (the model
// that keeps their busy flags and dates lives here, one per process).
#include <memory>

#include "home/services/Schedule.h"
#include "schedule/CalendarSyncModel.h"
#include "schedule/ScheduleServer.h"

namespace nimbra {

class ScheduleLoadsService final : public services::ScheduleLoads {
 public:
  void loadScheduleData(const std::string& start, const std::string& end, std::function<void()> complete) override;
  void synCalendarToMobile() override;
  void synCalendarToServer() override;

  // The automatic syncs' state (made on the first tick).
  const std::shared_ptr<CalendarSyncModel>& automatic();

 private:
  ScheduleServer server_;
  std::shared_ptr<CalendarSyncModel> automatic_;
};

}  // namespace nimbra
