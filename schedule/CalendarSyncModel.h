#pragma once
// The state of the calendar syncs as the sync panel and the hub's timers
// see it, without views: one busy flag per direction, the start serial
// that lets each start end once, and, for the automatic syncs, the switch
// and the date of the last run in NetAccess's private cache.
//
// The panel and the timers each hold a model of their own, so a sync
// started by hand runs beside an automatic one. A tick of the automatic
// syncs (every 60 s) runs a direction that is switched on ("YES"), not
// busy, and last ran more than 600 s ago; without a last date it only
// stamps the date. The server direction first waits 120 s (on
// platform::Clock), then reads the calendar. When a run ends, the busy
// flag is cleared and the date stamped (seconds since 1970).
//
// Module and scope for the server: the schedule page's (ScheduleModuleInfo),
// else the login's schedule module. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/ModuleAddress.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "schedule/CalendarSync.h"

namespace nimbra {

// What the schedule page tells of itself: the module it shows.
class ScheduleModuleInfo {
 public:
  virtual ~ScheduleModuleInfo() = default;
  virtual ModuleAddress scheduleModuleAddress() const = 0;

  // The login's schedule page (the registry's services::SchedulePage) as
  // this interface, or null. The page's side installs how it is found
  // (setRegisteredPage), so the models never look at a view.
  static std::shared_ptr<ScheduleModuleInfo> registeredPage();
  static void setRegisteredPage(std::function<std::shared_ptr<ScheduleModuleInfo>()> find);
};

class CalendarSyncModel : public std::enable_shared_from_this<CalendarSyncModel> {
 public:
  enum class Direction { ToMobile, ToServer };
  using Ended = std::function<void(Direction, const platform::Result<void>&)>;

  static constexpr double kAutomaticInterval = 600;
  static constexpr double kServerWait = 120;

  static std::shared_ptr<CalendarSyncModel> make() { return std::shared_ptr<CalendarSyncModel>(new CalendarSyncModel); }
  ~CalendarSyncModel();

  bool isBusy(Direction direction) const { return busy_[index(direction)]; }
  // Starts a sync unless this model runs one in that direction (false
  // then). The server direction goes to `address`. `delay` seconds pass on
  // the clock before it starts.
  bool start(Direction direction, std::optional<ModuleAddress> address = std::nullopt, double delay = 0);
  // A tick of the automatic syncs (see above).
  void tick(Direction direction);

  // Heard when a busy flag changes (the panel redraws its rows) and once
  // when a run ends, after its flag was cleared.
  std::function<void()> onChange;
  Ended onEnded;

  // Where the server direction goes: the page's module, else the login's
  // schedule module; nullopt when there is neither.
  static std::optional<ModuleAddress> addressFor(const std::shared_ptr<ScheduleModuleInfo>& page);
  // The switch and last-date keys of a direction.
  static const char* switchKey(Direction direction);
  static const char* lastDateKey(Direction direction);

 private:
  CalendarSyncModel() = default;
  static int index(Direction d) { return d == Direction::ToMobile ? 0 : 1; }
  bool begin(Direction direction, std::optional<ModuleAddress> address, double delay, bool automatic);
  void run(Direction direction, std::optional<ModuleAddress> address, unsigned serial, bool automatic);
  void end(Direction direction, unsigned serial, bool automatic, const platform::Result<void>& outcome);

  bool busy_[2] = {false, false};
  unsigned serial_[2] = {0, 0};
  uint64_t wait_[2] = {0, 0};
  CalendarSync sync_;
};

}  // namespace nimbra
