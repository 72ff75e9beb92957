#pragma once
// The chat screens' one-to-one conversation as the person cards open it:
// what it was given, for the test to read. Register it by class name with
// madeInto() (tests/support/Fakes.h).
#include <memory>
#include <optional>
#include <string>

#include "contacts/ChatConversation.h"
#include "platform/ui/ViewController.h"

namespace nimbra::test {

class RecordingChatConversation : public platform::ViewController, public contacts::ChatConversation {
 public:
  std::string className() const override { return kClassName; }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setToJID(const std::string& jid) override { toJID = jid; }
  void setCurrentlyUser(const std::string& loginId) override { currentlyUser = loginId; }
  void setIsRegister(bool on) override { isRegister = on; }
  void setChatType(const std::string& type) override { chatType = type; }

  std::string toJID, currentlyUser, chatType;
  std::optional<bool> isRegister;
};

}  // namespace nimbra::test
