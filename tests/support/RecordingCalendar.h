#pragma once
// The device calendar of the schedule (ScheduleCalendar) as a test sees
// it: every call is written to a log, events get ids "EV1", "EV2", ... and
// each kind of call can be made to fail. Register it with
// services::Registry::set<ScheduleCalendar>(calendar) for the test.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "schedule/ScheduleCalendar.h"

namespace nimbra::test {

class RecordingCalendar : public ScheduleCalendar {
 public:
  // "save <MID or new>" and "remove <event id>", in order.
  std::vector<std::string> log;
  // Where the log also goes (a test that merges it with the server's).
  std::function<void(const std::string&)> onCall;
  bool refuseSave = false;
  bool refuseRemove = false;

  std::optional<std::string> saveEvent(const ScheduleData& entry) override {
    record("save " + (entry.MID.empty() ? std::string("new") : entry.MID));
    if (refuseSave) return std::nullopt;
    return entry.MID.empty() ? "EV" + std::to_string(++made_) : entry.MID;
  }
  bool removeEvent(const std::string& eventId) override {
    record("remove " + eventId);
    return !refuseRemove;
  }

 private:
  void record(const std::string& line) {
    log.push_back(line);
    if (onCall) onCall(line);
  }
  int made_ = 0;
};

}  // namespace nimbra::test
