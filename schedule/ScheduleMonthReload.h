#pragma once
// The schedule page's pull to reload, without views: the month's list
// asked of the server (through the ScheduleServer this object owns), and,
// once the server has answered, the month's rows it no longer lists taken
// away. The page's header shows "Loading" from the pull until the reload
// that is newest ends.
//
// What a reload leaves: the month's stored entries are replaced only once
// the server has answered; rows it no longer lists go then (only rows that
// came from it: entries saved only here stay, and their device events
// stay too), and a failed reply leaves the month as it was. Each reload
// ends once; only the newest one's end says the header may stop.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Result.h"
#include "schedule/ScheduleMonth.h"
#include "schedule/ScheduleServer.h"

namespace nimbra {

class ScheduleMonthReload {
 public:
  // How a reload ended, and whether it is the newest one (a newer reload
  // that is still under way ends the header in its turn).
  using Done = std::function<void(const platform::Result<void>& loaded, bool newest)>;

  // Reloads `month`'s grid for the user `user`; `done` runs once.
  void reload(const ScheduleMonth& month, const std::string& user, Done done);
  // Reloads under way.
  int running() const { return running_; }
  // How many reloads were started.
  uint64_t started() const { return serial_; }

 private:
  ScheduleServer server_;
  uint64_t serial_ = 0;
  int running_ = 0;
  platform::WeakPtrFactory<ScheduleMonthReload> weakFactory_{this};
};

}  // namespace nimbra
