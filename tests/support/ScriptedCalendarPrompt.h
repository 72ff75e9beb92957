#pragma once
// The calendar's access question as a script: the shared fake of the
// platform's permission prompt.
//
// Each time the platform shows the prompt, the next scripted answer is
// given (true: "Allow"); with no answer left the prompt stays open until
// the test answers it with answer(). install() puts the fake in place for
// one test (the reset hooks take it out). Main thread only, like the
// prompt.
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "platform/base/RunLoop.h"
#include "platform/device/CalendarAccess.h"

namespace nimbra::test {

class ScriptedCalendarPrompt : public std::enable_shared_from_this<ScriptedCalendarPrompt> {
 public:
  static std::shared_ptr<ScriptedCalendarPrompt> install(std::deque<bool> answers = {}) {
    auto fake = std::make_shared<ScriptedCalendarPrompt>();
    fake->answers = std::move(answers);
    std::weak_ptr<ScriptedCalendarPrompt> weak = fake;
    platform::CalendarAccess::installPrompt([weak](std::function<void(bool)> answer) {
      auto me = weak.lock();
      if (!me) return;
      ++me->shown;
      if (me->answers.empty()) {
        me->open_ = std::move(answer);
        return;
      }
      const bool allowed = me->answers.front();
      me->answers.pop_front();
      answer(allowed);
    });
    return fake;
  }

  // Answers of the prompts still to come, in order.
  std::deque<bool> answers;
  // How many times the prompt was shown.
  int shown = 0;

  bool isOpen() const { return static_cast<bool>(open_); }
  // Answers the open prompt (nothing when none is open).
  void answer(bool allowed) {
    if (auto open = std::exchange(open_, nullptr)) open(allowed);
  }

 private:
  std::function<void(bool)> open_;
};

}  // namespace nimbra::test
