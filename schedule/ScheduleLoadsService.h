#pragma once
// The schedule's services to the main screen's hub: the hourly list load.
// The automatic calendar syncs run once the device calendar is wired;
// until then they do nothing.
#include "home/services/Schedule.h"
#include "schedule/ScheduleServer.h"

namespace nimbra {

class ScheduleLoadsService final : public services::ScheduleLoads {
 public:
  void loadScheduleData(const std::string& start, const std::string& end, std::function<void()> complete) override;
  void synCalendarToMobile() override {}
  void synCalendarToServer() override {}

 private:
  ScheduleServer server_;
};

}  // namespace nimbra
