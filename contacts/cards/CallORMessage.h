#pragma once
// The person actions behind the call, SMS, chat, mail and schedule buttons
// next to a person (a list cell's action bar, the colleague card): the
// string is checked, a call is confirmed, and the action goes to the
// system's links, the chat screens or the schedule page.
#include <memory>
#include <string>

#include "contacts/cards/models/PersonCardModel.h"
#include "home/services/Contacts.h"
#include "platform/ui/AlertView.h"

namespace nimbra::contacts {

class CallORMessage : public services::CallORMessage,
                      public platform::AlertViewDelegate,
                      public std::enable_shared_from_this<CallORMessage> {
 public:
  void setPersonMode(QuelorPersonModePtr person) override { personMode = std::move(person); }
  void setCurrentViewController(std::weak_ptr<platform::ViewController> controller) override {
    currentViewController = std::move(controller);
  }
  void doSomethingWithString(const std::string& text, int type) override;

  // Shows the confirmation, queued on the main queue.
  void alertWithString(const std::string& message, int type);
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  std::weak_ptr<platform::ViewController> currentViewController;
  QuelorPersonModePtr personMode;
  std::string tempString;

 private:
  void pushToMessageView(const ActionOutcome& chat);
  void pushToScheduleNewView(const ActionOutcome& schedule);
  // The link a confirmed call opens.
  std::string callLink_;
};

}  // namespace nimbra::contacts
