/*
 * Decides whether calendar events may be used, asking the owner when no answer is known. The
 * status is worked out afresh from the environment and the user defaults on each call; the locked
 * state holds only the prompt, the request count and the waiting replies. A request that needs
 * asking goes to the main thread for the prompt, returns through answered() and leaves on the
 * serial queue, while the others go straight to that queue. The mutex is not held while a prompt
 * or a reply runs, so either may call back into this class.
 */
#include "platform/device/CalendarAccess.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"

namespace platform {

namespace {

struct State {
  std::mutex mutex;
  int requests = 0;
  CalendarAccess::Prompt prompt;
  // Requests waiting for the open prompt's answer; one prompt at a time.
  bool asking = false;
  std::vector<CalendarAccess::Reply> waiting;
};

State& state() {
  static State* s = [] {
    auto* made = new State;
    // A reset releases waiting replies without calling them and does not touch the answer kept in
    // the user defaults.
    registerResetHook([made] {
      std::lock_guard lock(made->mutex);
      made->requests = 0;
      made->prompt = nullptr;
      made->asking = false;
      made->waiting.clear();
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

std::optional<CalendarAnswer> overridden() {
  const char* env = std::getenv(CalendarAccess::kEnvironment);
  if (!env) return std::nullopt;
  return CalendarAccess::answerNamed(env);
}

std::optional<CalendarAnswer> remembered() {
  auto text = UserDefaults::standardUserDefaults().stringForKey(CalendarAccess::kSettingKey);
  return text ? CalendarAccess::answerNamed(*text) : std::nullopt;
}

void answerOnQueue(CalendarAccess::Reply reply, bool granted) {
  queue().async([granted, reply = std::move(reply)] {
    if (reply) reply(granted);
  });
}

// The prompt's answer: remembered first, so a request made from a reply
// finds it, then given to everyone who waited.
void answered(bool allowed) {
  CalendarAccess::setAnswer(allowed ? CalendarAnswer::Grant : CalendarAnswer::Deny);
  // Clearing the flag and taking the list under one lock means a request either belongs to this
  // batch or finds no prompt open.
  std::vector<CalendarAccess::Reply> waiting;
  {
    std::lock_guard lock(state().mutex);
    if (!state().asking) return;  // a reset came between (tests)
    state().asking = false;
    waiting.swap(state().waiting);
  }
  for (auto& reply : waiting) answerOnQueue(std::move(reply), allowed);
}

}  // namespace

std::optional<CalendarAnswer> CalendarAccess::answerNamed(const std::string& name) {
  if (name == "grant") return CalendarAnswer::Grant;
  if (name == "deny") return CalendarAnswer::Deny;
  return std::nullopt;
}

// An unknown override falls through to the remembered answer: with the variable set to "yes" and
// "grant" stored, the result is Authorized.
CalendarAuthorization CalendarAccess::authorizationStatus() {
  auto given = overridden();
  if (!given) given = remembered();
  if (!given) return CalendarAuthorization::NotDetermined;
  return *given == CalendarAnswer::Grant ? CalendarAuthorization::Authorized : CalendarAuthorization::Denied;
}

void CalendarAccess::setAnswer(CalendarAnswer answer) {
  // A failed write keeps the answer for this run; the next change writes it.
  (void)UserDefaults::standardUserDefaults().setString(answer == CalendarAnswer::Grant ? "grant" : "deny",
                                                       kSettingKey);
}

void CalendarAccess::forgetAnswer() { (void)UserDefaults::standardUserDefaults().removeObjectForKey(kSettingKey); }

CalendarAnswer CalendarAccess::answer() {
  return authorizationStatus() == CalendarAuthorization::Authorized ? CalendarAnswer::Grant : CalendarAnswer::Deny;
}

void CalendarAccess::installPrompt(Prompt prompt) {
  std::lock_guard lock(state().mutex);
  state().prompt = std::move(prompt);
}

int CalendarAccess::requestCount() {
  std::lock_guard lock(state().mutex);
  return state().requests;
}

void CalendarAccess::requestAccessToEvents(Reply reply) {
  const CalendarAuthorization status = authorizationStatus();
  Prompt prompt;
  {
    std::lock_guard lock(state().mutex);
    ++state().requests;
    // If A and B both ask while undetermined, A sets the flag and takes the prompt, B only joins
    // the list, and one "Allow" gives both true; the request count is 2.
    if (status == CalendarAuthorization::NotDetermined && state().prompt) {
      state().waiting.push_back(std::move(reply));
      if (state().asking) return;  // the open prompt's answer is this one's too
      state().asking = true;
      prompt = state().prompt;
    }
  }
  // Empty when the status was already known or no prompt is installed; the latter replies false.
  // The reply has not been moved from on this path.
  if (!prompt) {
    answerOnQueue(std::move(reply), status == CalendarAuthorization::Authorized);
    return;
  }
  dispatchMain([prompt = std::move(prompt)] {
    // Copies of the callback share this flag, so a second call is ignored. Otherwise it could
    // overwrite the stored answer or settle requests waiting for a later prompt.
    auto once = std::make_shared<bool>(false);
    prompt([once](bool allowed) {
      if (std::exchange(*once, true)) return;
      answered(allowed);
    });
  });
}

bool CalendarAccess::waitIdle(double timeout) { return queue().waitIdle(timeout); }

CalendarAccess::Prompt CalendarAccess::alertPrompt() {
  return [](std::function<void(bool)> answer) {
    auto alert = AlertView::make(localizedString("CalendarAccessPromptTitle"),
                                 localizedString("CalendarAccessPromptMessage"), {},
                                 localizedString("Don't Allow"), {localizedString("Allow")});
    alert->setButtonStyle(alert->firstOtherButtonIndex(), AlertButtonStyle::Custom);
    // Any index but the cancel button's counts as allowed, which holds while "Allow" is the only
    // other button.
    alert->onClick = [answer = std::move(answer)](AlertView& shown, int index) {
      answer(index != shown.cancelButtonIndex());
    };
    alert->show();
  };
}

}  // namespace platform
