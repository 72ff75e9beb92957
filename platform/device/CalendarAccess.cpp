#include "platform/device/CalendarAccess.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/RunLoop.h"

namespace platform {

namespace {

struct State {
  std::mutex mutex;
  CalendarAnswer answer = CalendarAnswer::Deny;
  int requests = 0;
};

CalendarAnswer answerFromEnvironment() {
  const char* env = std::getenv("NIMBRA_CALENDAR_ACCESS");
  if (!env) return CalendarAnswer::Deny;
  return CalendarAccess::answerNamed(env).value_or(CalendarAnswer::Deny);
}

State& state() {
  static State* s = [] {
    auto* made = new State;
    made->answer = answerFromEnvironment();
    registerResetHook([made] {
      std::lock_guard lock(made->mutex);
      made->answer = answerFromEnvironment();
      made->requests = 0;
    });
    return made;
  }();
  return *s;
}

// The answer comes on this queue, as the phone's does on one of its own.
SerialQueue& queue() {
  static SerialQueue* q = new SerialQueue("calendar-access");
  return *q;
}

}  // namespace

std::optional<CalendarAnswer> CalendarAccess::answerNamed(const std::string& name) {
  if (name == "grant") return CalendarAnswer::Grant;
  if (name == "deny") return CalendarAnswer::Deny;
  return std::nullopt;
}

void CalendarAccess::setAnswer(CalendarAnswer answer) {
  std::lock_guard lock(state().mutex);
  state().answer = answer;
}

CalendarAnswer CalendarAccess::answer() {
  std::lock_guard lock(state().mutex);
  return state().answer;
}

int CalendarAccess::requestCount() {
  std::lock_guard lock(state().mutex);
  return state().requests;
}

void CalendarAccess::requestAccessToEvents(Reply reply) {
  bool granted;
  {
    std::lock_guard lock(state().mutex);
    ++state().requests;
    granted = state().answer == CalendarAnswer::Grant;
  }
  queue().async([granted, reply = std::move(reply)] {
    if (reply) reply(granted);
  });
}

bool CalendarAccess::waitIdle(double timeout) { return queue().waitIdle(timeout); }

}  // namespace platform
