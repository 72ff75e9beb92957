#pragma once
// The device's event store (platform::EventStore) in memory, for tests:
// two calendars ("default", where new events go, and "other"), events
// kept as occurrences (a repeating event is several occurrences with one
// identifier), new identifiers "EV1", "EV2", ..., a log of the writes, and
// refusals on demand. Register it with
// services::Registry::set<platform::EventStore>(store) for the test.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/EventStore.h"

namespace nimbra::test {

class MemoryEventStore : public platform::EventStore {
 public:
  using Event = platform::CalendarEvent;

  // Every occurrence, in the order added.
  std::vector<Event> occurrences;
  // "save <identifier or new>", "remove <identifier>".
  std::vector<std::string> log;
  bool refuseSave = false;
  bool refuseRemove = false;

  // Adds an occurrence as the device's user would (no log).
  void add(Event event) { occurrences.push_back(std::move(event)); }

  std::vector<platform::CalendarInfo> calendars() override { return {{"default", "Nimbra"}, {"other", "Home"}}; }
  platform::CalendarInfo defaultCalendarForNewEvents() override { return {"default", "Nimbra"}; }

  std::optional<Event> eventWithIdentifier(const std::string& identifier) override {
    auto it = find(identifier);
    if (it == occurrences.end()) return std::nullopt;
    return *it;
  }
  std::vector<Event> events(double start, double end, const std::vector<std::string>& calendars) override {
    std::vector<Event> out;
    for (const Event& e : occurrences) {
      const bool inCalendar =
          calendars.empty() || std::find(calendars.begin(), calendars.end(), e.calendar) != calendars.end();
      if (inCalendar && e.start < end && e.end >= start) out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    return out;
  }
  platform::Result<std::string> saveEvent(const Event& event) override {
    log.push_back("save " + (event.identifier.empty() ? std::string("new") : event.identifier));
    if (refuseSave) return platform::Error(platform::Error::Code::Storage, "the calendar refused the event");
    Event saved = event;
    if (saved.calendar.empty()) saved.calendar = "default";
    if (auto it = find(saved.identifier); !saved.identifier.empty() && it != occurrences.end()) {
      *it = saved;
    } else {
      saved.identifier = "EV" + std::to_string(++made_);
      occurrences.push_back(saved);
    }
    return saved.identifier;
  }
  platform::Result<void> removeEvent(const std::string& identifier) override {
    log.push_back("remove " + identifier);
    if (refuseRemove) return platform::Error(platform::Error::Code::Storage, "the calendar refused the removal");
    if (auto it = find(identifier); it != occurrences.end()) occurrences.erase(it);
    return {};
  }

 private:
  std::vector<Event>::iterator find(const std::string& identifier) {
    return std::find_if(occurrences.begin(), occurrences.end(),
                        [&](const Event& e) { return e.identifier == identifier; });
  }
  int made_ = 0;
};

}  // namespace nimbra::test
