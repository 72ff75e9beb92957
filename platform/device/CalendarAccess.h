#pragma once
// Access to the events of the device calendar.
//
// On the phone the first request shows the owner a prompt and the answer is
// remembered. Here no one is asked: the answer comes from one setting,
//   Grant   the client may read and write the calendar's events;
//   Deny    it may not (also the answer under tests, where it starts out).
// The setting starts from $NIMBRA_CALENDAR_ACCESS ("grant" or "deny"; deny
// when unset or unknown) and goes back to it between tests; tests and the
// host change it with setAnswer().
//
// As on the phone, a request answers on a queue of its own, never on the
// thread that asked: the reply hands its work to the main thread itself.
#include <functional>
#include <optional>
#include <string>

namespace platform {

enum class CalendarAnswer { Grant, Deny };

class CalendarAccess {
 public:
  using Reply = std::function<void(bool granted)>;

  // Asks for access to the calendar's events; `reply` runs once, on the
  // calendar queue, where it is also released.
  static void requestAccessToEvents(Reply reply);

  static void setAnswer(CalendarAnswer answer);
  static CalendarAnswer answer();
  // The answer named by a text ("grant", "deny"), nullopt for any other.
  static std::optional<CalendarAnswer> answerNamed(const std::string& name);
  // Requests made since the last reset (tests).
  static int requestCount();
  // Waits (real time) until every request made so far has been answered.
  static bool waitIdle(double timeout = 10.0);
};

}  // namespace platform
