// The hub's repeating work: the check that keeps the organisation tables
// and the schedules fresh, the directory tick and the automatic calendar
// syncs. Everything here runs on the main thread; the refreshes only start
// requests, and their completions come back here.
//
// Neither the check nor the tick polls when nothing can change: a home
// left alone must not wake the phone several times a second. The check
// runs every 0.1 s only while the calendar question is to be asked again;
// otherwise it sleeps until a refresh falls due, and a refresh that ends
// sets it again. The tick sleeps until the directory says its next tick
// has something to do.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "core/Session.h"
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

// "yyyy-MM-dd" of a time in the device's zone, from its calendar fields:
// the first refresh runs right after the login, and building a date
// formatter there (the locale's symbols and number formats loaded on the
// main thread) would cost more than the rest of the check.
std::string dayText(double time) {
  const platform::dates::Components day = platform::dates::components(time);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

}  // namespace

void MainView::startTimer() {
  if (tornDown_) return;
  if (updateTimer_) updateTimer_->invalidate();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  updateTimer_ = platform::Timer::scheduled(kUpdateFireInterval, true, [weak](platform::Timer&) {
    if (auto me = living(weak)) {
      me->updateFire();
      me->rearmCheck();
    }
  });
}

// Sets the check's next firing. Before the first schedule refresh the
// calendar is asked at every check until access is granted: the 0.1 s
// rhythm is kept. Otherwise the next check worth running is when a refresh
// that is not under way falls due (the first 0.1 s step past its hour); a
// refresh under way sets the check again when it ends.
void MainView::rearmCheck() {
  if (tornDown_ || !updateTimer_ || !updateTimer_->isValid()) return;
  const double now = platform::Clock::now();
  const bool asksForCalendar =
      !updatedHistory(kLastUpdatedScheduleDate) && !Session::current().calendarAccess().clientCanAccessToCalendar();
  if (asksForCalendar) {
    updateTimer_->setFireDate(now + kUpdateFireInterval);
    return;
  }
  double next = platform::kDistantFuture;
  auto dueAt = [&](const char* key, bool underWay) {
    if (underWay) return;
    auto last = updatedHistory(key);
    next = std::min(next, last ? *last + kRefreshInterval + kUpdateFireInterval : now + kUpdateFireInterval);
  };
  dueAt(kLastUpdatedSyncDate, isUpdatingSyncData_);
  dueAt(kLastUpdatedScheduleDate, isUpdatingScheduleData_);
  updateTimer_->setFireDate(std::max(next, now + kUpdateFireInterval));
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
  if (!updatedHistory(kLastUpdatedScheduleDate) && !Session::current().calendarAccess().clientCanAccessToCalendar())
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
      Session::current().calendarAccess().setClientCanAccessToCalendar(granted);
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
  rearmCheck();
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
  const std::string start = dayText(dates::add(now, dates::Unit::Year, -1));
  const std::string end = dayText(dates::add(now, dates::Unit::Year, 1));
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
  rearmCheck();
}

// One tick, then the tick sleeps until the directory's next one has
// something to do, at most once a second.
void MainView::browserDataFire() {
  auto sync = services::Registry::get<services::DirectorySync>();
  const double wanted = sync ? sync->updateData() : platform::kDistantFuture;
  if (browserDataFire_ && browserDataFire_->isValid())
    browserDataFire_->setFireDate(std::max(wanted, platform::Clock::now() + kBrowserDataInterval));
}

void MainView::synCalendarToMobile() {
  if (auto schedules = services::Registry::get<services::ScheduleLoads>()) schedules->synCalendarToMobile();
}

void MainView::synCalendarToServer() {
  if (auto schedules = services::Registry::get<services::ScheduleLoads>()) schedules->synCalendarToServer();
}

}  // namespace nimbra
