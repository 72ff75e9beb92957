// The hub's repeating work: the 0.1 s check that keeps the organisation
// tables and the schedules fresh, the directory tick and the automatic
// calendar syncs. Everything here runs on the main thread; the refreshes
// only start requests, and their completions come back here.
#include <utility>

#include "core/MobileData.h"
#include "core/Registry.h"
#include "home/MainView.h"
#include "home/services/Directory.h"
#include "home/services/Schedule.h"
#include "platform/base/Dates.h"
#include "platform/device/CalendarAccess.h"

namespace nimbra {

namespace {

std::shared_ptr<MainView> living(const std::weak_ptr<platform::ViewController>& weak) {
  auto me = std::static_pointer_cast<MainView>(weak.lock());
  return me && !me->isTornDown() ? me : nullptr;
}

}  // namespace

void MainView::startTimer() {
  if (tornDown_) return;
  if (updateTimer_) updateTimer_->invalidate();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  updateTimer_ = platform::Timer::scheduled(kUpdateFireInterval, true, [weak](platform::Timer&) {
    if (auto me = living(weak)) me->updateFire();
  });
}

void MainView::stopTimer() {
  for (auto* timer : {&browserDataFire_, &updateTimer_}) {
    if (*timer) (*timer)->invalidate();
    timer->reset();
  }
}

void MainView::updateFire() {
  const double now = platform::Clock::now();
  // Due when it never ran or its last run ended more than an hour ago.
  auto due = [&](const char* key) {
    auto last = updatedHistory(key);
    return !last || now - *last > kRefreshInterval;
  };

  if (due(kLastUpdatedSyncDate) && !isUpdatingSyncData_) {
    isUpdatingSyncData_ = true;
    loadSyncData();
  }

  if (!due(kLastUpdatedScheduleDate)) return;
  // Before the first schedule refresh the device calendar is asked for
  // access, at every check until it is granted; the refresh itself reads
  // the server whatever the answer.
  if (!updatedHistory(kLastUpdatedScheduleDate) && !MobileData::sharedInstance().clientCanAccessToCalendar)
    requestCalendarAccess();
  if (!isUpdatingScheduleData_) {
    isUpdatingScheduleData_ = true;
    loadScheduleData();
  }
}

// One question at a time: a check while the answer is on its way does not
// ask again.
void MainView::requestCalendarAccess() {
  if (calendarAccessAsked_) return;
  calendarAccessAsked_ = true;
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  platform::CalendarAccess::requestAccessToEvents([weak](bool granted) {
    platform::dispatchMain([weak, granted] {
      MobileData::sharedInstance().clientCanAccessToCalendar = granted;
      if (auto me = std::static_pointer_cast<MainView>(weak.lock())) me->calendarAccessAsked_ = false;
    });
  });
}

void MainView::loadSyncData() {
  auto sync = services::Registry::get<services::DirectorySync>();
  if (!sync) {
    // No directory store: nothing to refresh, and nothing due for an hour.
    finishSyncData();
    return;
  }
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  sync->loadSyncData([weak] {
    platform::dispatchMain([weak] {
      if (auto me = living(weak)) me->finishSyncData();
    });
  });
}

void MainView::finishSyncData() {
  isUpdatingSyncData_ = false;
  updatedHistory_[kLastUpdatedSyncDate] = platform::Clock::now();
}

// The schedules of two years: from this day a year ago to this day a year
// from now.
void MainView::loadScheduleData() {
  auto schedules = services::Registry::get<services::ScheduleLoads>();
  if (!schedules) {
    finishScheduleData();
    return;
  }
  namespace dates = platform::dates;
  const double now = platform::Clock::now();
  const std::string start = dates::format(dates::add(now, dates::Unit::Year, -1), "yyyy-MM-dd");
  const std::string end = dates::format(dates::add(now, dates::Unit::Year, 1), "yyyy-MM-dd");
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  schedules->loadScheduleData(start, end, [weak] {
    platform::dispatchMain([weak] {
      if (auto me = living(weak)) me->finishScheduleData();
    });
  });
}

void MainView::finishScheduleData() {
  isUpdatingScheduleData_ = false;
  updatedHistory_[kLastUpdatedScheduleDate] = platform::Clock::now();
}

void MainView::browserDataFire() {
  if (auto sync = services::Registry::get<services::DirectorySync>()) sync->updateData();
}

void MainView::synCalendarToMobile() {
  if (auto schedules = services::Registry::get<services::ScheduleLoads>()) schedules->synCalendarToMobile();
}

void MainView::synCalendarToServer() {
  if (auto schedules = services::Registry::get<services::ScheduleLoads>()) schedules->synCalendarToServer();
}

}  // namespace nimbra
