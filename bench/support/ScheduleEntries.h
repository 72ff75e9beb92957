#pragma once
// A large organisation's calendar for the benchmarks: entry i of n over the
// year around `now` (one in ten running over three days, one in seven all
// day, one in thirteen crossing midnight), for `user`.
#include <string>

#include "platform/base/Dates.h"
#include "schedule/ScheduleStore.h"

namespace nimbra::bench {

inline ScheduleData scheduleEntryOf(int i, int n, double now, const std::string& user) {
  namespace dates = platform::dates;
  auto text = [](double t) { return dates::format(t, ScheduleStore::kDateFormat); };
  const double firstDay = dates::startOfDay(dates::add(now, dates::Unit::Day, -182));
  const double day = dates::add(firstDay, dates::Unit::Day, static_cast<int>(static_cast<long long>(i) * 364 / n));
  ScheduleData e;
  e.title = "日程 " + std::to_string(i);
  e.notes = "第 " + std::to_string(i) + " 项";
  e.touser = user;
  e.urgentlevel = std::to_string(i % 3);
  e.scheduletype = "0";
  e.alarmway = i % 2 ? "1" : "0";
  e.alarmstart = i % 2 ? "0" : "30";
  e.alarmend = "0";
  e.canedit = "1";
  e.canfinish = "1";
  if (i % 7 == 0) {
    e.startdate = text(day);
    e.enddate = text(day + 86399);
  } else if (i % 13 == 0) {
    e.startdate = text(day + 22 * 3600);
    e.enddate = text(day + 26 * 3600);
  } else {
    const double start = day + (8 + i % 10) * 3600.0;
    e.startdate = text(start);
    e.enddate = text(i % 10 == 0 ? dates::add(start, dates::Unit::Day, 2) : start + 3600);
  }
  return e;
}

}  // namespace nimbra::bench
