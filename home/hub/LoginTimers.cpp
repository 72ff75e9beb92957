#include "home/hub/LoginTimers.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Session.h"
#include "home/services/Directory.h"
#include "home/services/Schedule.h"
#include "platform/base/Dates.h"
#include "platform/device/CalendarAccess.h"

namespace nimbra::hub {

namespace {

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

void endTimer(std::shared_ptr<platform::Timer>& timer) {
  if (timer) timer->invalidate();
  timer.reset();
}

}  // namespace

LoginTimers::~LoginTimers() {
  for (auto* timer : {&updateTimer_, &browserDataFire_, &calendarToMobileTimer_, &calendarToServerTimer_})
    endTimer(*timer);
}

void LoginTimers::start() {
  auto weak = weakFactory_.weak();
  browserDataFire_ = platform::Timer::scheduled(kBrowserDataInterval, true, [weak](platform::Timer&) {
    if (LoginTimers* timers = weak.get()) timers->browserDataFire();
  });

  // The automatic calendar syncs start with a sync long due.
  if (auto cache = NetAccess::sharedNetAccess().egoPrivateCache()) {
    // Unwritable: the sync reads no date and runs anyway.
    (void)cache->setObject(platform::Value(services::kDistantPast), NetAccess::kCacheSynToMobileLastDate);
    (void)cache->setObject(platform::Value(services::kDistantPast), NetAccess::kCacheSynToServerLastDate);
  }
  calendarToMobileTimer_ = platform::Timer::scheduled(kCalendarSyncInterval, true, [](platform::Timer&) {
    if (auto schedules = services::Registry::get<services::ScheduleLoads>()) schedules->synCalendarToMobile();
  });
  calendarToServerTimer_ = platform::Timer::scheduled(kCalendarSyncInterval, true, [](platform::Timer&) {
    if (auto schedules = services::Registry::get<services::ScheduleLoads>()) schedules->synCalendarToServer();
  });
}

void LoginTimers::startTimer() {
  if (updateTimer_) updateTimer_->invalidate();
  auto weak = weakFactory_.weak();
  updateTimer_ = platform::Timer::scheduled(kUpdateFireInterval, true, [weak](platform::Timer&) {
    if (LoginTimers* timers = weak.get()) {
      timers->updateFire();
      timers->rearmCheck();
    }
  });
}

void LoginTimers::stopTimer() {
  endTimer(browserDataFire_);
  endTimer(updateTimer_);
}

std::optional<double> LoginTimers::updatedHistory(const std::string& key) const {
  auto it = updatedHistory_.find(key);
  if (it == updatedHistory_.end()) return std::nullopt;
  return it->second;
}

// Before the first schedule refresh the device calendar is asked for
// access, at every check until it is granted.
bool LoginTimers::asksForCalendar() const {
  return !updatedHistory(kLastUpdatedScheduleDate) && !session_.calendarAccess().clientCanAccessToCalendar();
}

// Sets the check's next firing. While the calendar is to be asked the
// 0.1 s rhythm is kept. Otherwise the next check worth running is when a
// refresh that is not under way falls due (the first 0.1 s step past its
// hour); a refresh under way sets the check again when it ends.
void LoginTimers::rearmCheck() {
  if (!updateTimer_ || !updateTimer_->isValid()) return;
  const double now = platform::Clock::now();
  if (asksForCalendar()) {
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

void LoginTimers::updateFire() {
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
  // The refresh itself reads the server whatever the calendar's answer.
  if (asksForCalendar()) requestCalendarAccess();
  if (!isUpdatingScheduleData_) {
    isUpdatingScheduleData_ = true;
    loadScheduleData();
  }
}

// One question at a time: a check while the answer is on its way does not
// ask again. The answer is the session's; it lands while the timers of its
// login last.
void LoginTimers::requestCalendarAccess() {
  if (calendarAccessAsked_) return;
  calendarAccessAsked_ = true;
  auto weak = weakFactory_.weak();
  platform::CalendarAccess::requestAccessToEvents([weak](bool granted) {
    platform::dispatchMain([weak, granted] {
      LoginTimers* timers = weak.get();
      if (!timers) return;
      timers->session_.calendarAccess().setClientCanAccessToCalendar(granted);
      timers->calendarAccessAsked_ = false;
    });
  });
}

void LoginTimers::loadSyncData() {
  auto sync = services::Registry::get<services::DirectorySync>();
  if (!sync) {
    // No directory store: nothing to refresh, and nothing due for an hour.
    finishSyncData();
    return;
  }
  auto weak = weakFactory_.weak();
  sync->loadSyncData([weak] {
    platform::dispatchMain([weak] {
      if (LoginTimers* timers = weak.get()) timers->finishSyncData();
    });
  });
}

void LoginTimers::finishSyncData() {
  isUpdatingSyncData_ = false;
  updatedHistory_[kLastUpdatedSyncDate] = platform::Clock::now();
  rearmCheck();
}

// The schedules of two years: from this day a year ago to this day a year
// from now.
void LoginTimers::loadScheduleData() {
  auto schedules = services::Registry::get<services::ScheduleLoads>();
  if (!schedules) {
    finishScheduleData();
    return;
  }
  namespace dates = platform::dates;
  const double now = platform::Clock::now();
  const std::string start = dayText(dates::add(now, dates::Unit::Year, -1));
  const std::string end = dayText(dates::add(now, dates::Unit::Year, 1));
  auto weak = weakFactory_.weak();
  schedules->loadScheduleData(start, end, [weak] {
    platform::dispatchMain([weak] {
      if (LoginTimers* timers = weak.get()) timers->finishScheduleData();
    });
  });
}

void LoginTimers::finishScheduleData() {
  isUpdatingScheduleData_ = false;
  updatedHistory_[kLastUpdatedScheduleDate] = platform::Clock::now();
  rearmCheck();
}

// One tick, then the tick sleeps until the directory's next one has
// something to do, at most once a second.
void LoginTimers::browserDataFire() {
  auto sync = services::Registry::get<services::DirectorySync>();
  const double wanted = sync ? sync->updateData() : platform::kDistantFuture;
  if (browserDataFire_ && browserDataFire_->isValid())
    browserDataFire_->setFireDate(std::max(wanted, platform::Clock::now() + kBrowserDataInterval));
}

}  // namespace nimbra::hub
