#pragma once
// What the person cards need of the chat screens: the one-to-one
// conversation screen ("MessageView"), implemented by the chat screens and
// created by class name. An unregistered name means the client has no chat
// screens: the cards then say so instead of opening one.
#include <memory>
#include <string>
#include <vector>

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
  // "single" for a one-to-one chat, "room" for a discussion group.
  virtual void setChatType(const std::string& chatType) = 0;

  // What the chat home gives a conversation besides: a room's name,
  // creator and member login ids, the chat home itself, and the unread
  // total its back badge shows (replaced later by changeAllunreadCount).
  // A conversation without rooms or badge may ignore them.
  virtual void setGroupName(const std::string& name) {}
  virtual void setCreator(const std::string& loginId) {}
  virtual void setMembersArr(const std::vector<std::string>& loginIds) {}
  virtual void setPersonListVC(std::weak_ptr<platform::ViewController> chatHome) {}
  virtual void setAllUnreadCount(int total) {}
  virtual void changeAllunreadCount(int total) {}
};

}  // namespace nimbra::contacts
