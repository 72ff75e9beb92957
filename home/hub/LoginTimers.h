#pragma once
// The repeating work of a login: the check that keeps the organisation
// tables and the schedules fresh (asking for the device calendar before the
// first schedule refresh), the directory tick, and the two automatic
// calendar syncs.
//
// Everything runs on the main thread; the refreshes only start requests
// through the directory and the schedule (services::DirectorySync,
// services::ScheduleLoads), and their completions come back here. Without
// one of them its ticks do nothing and a due refresh counts as done at once.
//
// Neither the check nor the tick polls when nothing can change: a home left
// alone must not wake the phone several times a second. The check runs
// every 0.1 s only while the calendar question is to be asked again;
// otherwise it sleeps until a refresh falls due, and a refresh that ends
// sets it again. The tick sleeps until the directory says its next tick has
// something to do.
//
// The login's hub owns it: every timer and every completion under way ends
// with it. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/RunLoop.h"

namespace nimbra {
class Session;
}  // namespace nimbra

namespace nimbra::hub {

class LoginTimers {
 public:
  // Intervals, in seconds.
  static constexpr double kUpdateFireInterval = 0.1;
  static constexpr double kBrowserDataInterval = 1.0;
  static constexpr double kCalendarSyncInterval = 60.0;
  // A background refresh is due again only after this much more time.
  static constexpr double kRefreshInterval = 3600.0;

  // Keys of updatedHistory.
  static constexpr const char* kLastUpdatedSyncDate = "lastUpdatedSyncDate";
  static constexpr const char* kLastUpdatedScheduleDate = "lastUpdatedScheduleDate";

  explicit LoginTimers(Session& session) : session_(session) {}
  ~LoginTimers();
  LoginTimers(const LoginTimers&) = delete;
  LoginTimers& operator=(const LoginTimers&) = delete;

  // The directory tick and the calendar syncs, whose last runs are set
  // long ago so that their first run syncs. The check is started apart
  // (startTimer), once the login's databases are open.
  void start();
  // The check, every 0.1 s while it has something to look at.
  void startTimer();
  // Stops the check and the directory tick; the calendar syncs go on.
  void stopTimer();
  // One check: starts each refresh that is due and not under way.
  void updateFire();

  // Completion times of the background refreshes (kLastUpdated...).
  std::optional<double> updatedHistory(const std::string& key) const;
  bool isUpdatingSyncData() const { return isUpdatingSyncData_; }
  bool isUpdatingScheduleData() const { return isUpdatingScheduleData_; }
  const std::shared_ptr<platform::Timer>& updateTimer() const { return updateTimer_; }
  const std::shared_ptr<platform::Timer>& browserDataTimer() const { return browserDataFire_; }

 private:
  void rearmCheck();
  void loadSyncData();
  void loadScheduleData();
  void finishSyncData();
  void finishScheduleData();
  void browserDataFire();
  void requestCalendarAccess();
  bool asksForCalendar() const;

  Session& session_;
  std::shared_ptr<platform::Timer> updateTimer_;      // the check, at most every 0.1 s
  std::shared_ptr<platform::Timer> browserDataFire_;  // the directory tick, at most every 1.0 s
  std::shared_ptr<platform::Timer> calendarToMobileTimer_;
  std::shared_ptr<platform::Timer> calendarToServerTimer_;
  std::map<std::string, double> updatedHistory_;
  bool isUpdatingSyncData_ = false;
  bool isUpdatingScheduleData_ = false;
  bool calendarAccessAsked_ = false;  // an access request awaits its answer
  platform::WeakPtrFactory<LoginTimers> weakFactory_{this};
};

}  // namespace nimbra::hub
