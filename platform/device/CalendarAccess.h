#pragma once
// Access to the events of the device calendar.
//
// As on the phone, the first request asks the owner, and the answer is
// remembered: a request while the answer is not determined shows the
// installed prompt once (requests made while it is open wait for the same
// answer), keeps the answer in the client's settings ("NimbraCalendarAccess"
// in the standard defaults: "grant" or "deny") and gives it to every later
// request without asking. The owner changes it later with setAnswer() (the
// schedule's sync settings have a switch for it) or forgetAnswer().
//
// The desktop host installs alertPrompt(), a dialog in the client's window
// with "Allow" and "Don't Allow"; tests install a scripted one. Without a
// prompt (the headless program) no one can be asked: an undetermined request
// is refused and nothing is remembered, so a prompt installed later still
// asks.
//
// $NIMBRA_CALENDAR_ACCESS ("grant" or "deny"), when set, overrides the
// remembered answer for scripts and tests: no prompt is shown and nothing is
// remembered. Unset or unknown, it has no effect.
//
// A request answers on a queue of its own, never on the thread that asked:
// the reply hands its work to the main thread itself. The prompt is shown on
// the main thread. Safe to call from any thread.
#include <functional>
#include <optional>
#include <string>

namespace platform {

enum class CalendarAnswer { Grant, Deny };
enum class CalendarAuthorization { NotDetermined, Denied, Authorized };

class CalendarAccess {
 public:
  using Reply = std::function<void(bool granted)>;
  // Shows the question; `answer` is called once, on the main thread, with
  // true for "Allow".
  using Prompt = std::function<void(std::function<void(bool allowed)> answer)>;

  // The key of the remembered answer in the standard defaults, and the
  // environment's override.
  static constexpr const char* kSettingKey = "NimbraCalendarAccess";
  static constexpr const char* kEnvironment = "NIMBRA_CALENDAR_ACCESS";

  // Asks for access to the calendar's events; `reply` runs once, on the
  // calendar queue, where it is also released.
  static void requestAccessToEvents(Reply reply);

  static CalendarAuthorization authorizationStatus();
  // Remembers `answer` as the owner's (the override still comes first).
  static void setAnswer(CalendarAnswer answer);
  // Forgets the remembered answer: the next request asks again.
  static void forgetAnswer();
  // Grant when access is authorised now, Deny otherwise (undetermined too).
  static CalendarAnswer answer();
  // The answer named by a text ("grant", "deny"), nullopt for any other.
  static std::optional<CalendarAnswer> answerNamed(const std::string& name);

  // The prompt requests show; null for none. Tests start without one.
  static void installPrompt(Prompt prompt);
  // The question as an alert over the key window, "Don't Allow" (its cancel
  // button, index 0) and "Allow".
  static Prompt alertPrompt();

  // Requests made since the last reset (tests).
  static int requestCount();
  // Waits (real time) until every request made so far has been answered;
  // a request waiting for an open prompt is not counted.
  static bool waitIdle(double timeout = 10.0);
};

}  // namespace platform
