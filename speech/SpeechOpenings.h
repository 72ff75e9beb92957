#pragma once
// Carries out what the command dispatcher decided, on the assistant's
// screen: the phone dials, the conversation is pushed, the chat home shows
// its contacts and the assistant goes, the schedule page shows a day and
// the assistant goes, the schedule form and a workflow form open over the
// window, the new-process picker is presented (filtered when asked), a text
// message goes to the composer (or, where none can compose, its "sms:" link
// is opened) and the composer's outcome goes back to whoever asked.
//
// Main thread.
#include <memory>

#include "home/services/Schedule.h"
#include "speech/SpeechDispatch.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra {
class ScheduleView;
}  // namespace nimbra

namespace nimbra::speech {

class SpeechOpenings {
 public:
  // The user default a workflow screen sets while it is open.
  static constexpr const char* kStyleKey = "style";
  // The chat home's contacts tab.
  static constexpr int kContactsTab = 1;

  void carryOut(const Opening& opening, const std::shared_ptr<platform::ViewController>& assistant);
  // The schedule page that opened the last entry form (the registered one,
  // else one of the assistant's own); null before.
  std::shared_ptr<services::ScheduleScreen> schedulePage() const;

 private:
  // The schedule page the form reports to when none is registered yet.
  std::shared_ptr<ScheduleView> ownSchedulePage_;
  std::weak_ptr<services::ScheduleScreen> lastSchedulePage_;
};

}  // namespace nimbra::speech
