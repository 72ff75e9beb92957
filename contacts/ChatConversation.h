#pragma once
// What the person cards need of the chat screens: the one-to-one
// conversation screen ("MessageView"), implemented by the chat screens and
// created by class name. An unregistered name means the client has no chat
// screens: the cards then say so instead of opening one.
#include <memory>
#include <string>

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::contacts {

class ChatConversation {
 public:
  static constexpr const char* kClassName = "MessageView";
  virtual ~ChatConversation() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The peer's full address ("<login id>@<domain>/<resource>").
  virtual void setToJID(const std::string& jid) = 0;
  // The own login id.
  virtual void setCurrentlyUser(const std::string& loginId) = 0;
  // false: the conversation shows its input bar.
  virtual void setIsRegister(bool isRegister) = 0;
  // "single" for a one-to-one chat.
  virtual void setChatType(const std::string& chatType) = 0;
};

}  // namespace nimbra::contacts
