#pragma once
// The conversation screen ("MessageView") as every opener sees it: the
// person cards (a one-to-one chat), the chat home and the chat history
// (one-to-one chats, rooms and groups) and the speech assistant. It lives
// here, in the lowest of the folders that open a conversation, so that none
// of them includes the chat screens; the chat screens implement it and
// register it by class name, and an opener creates it by that name. An
// unregistered name means the client has no chat screens: the opener then
// says so ("ChatScreenMissing") instead of opening one.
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
  // "single" for a one-to-one chat.
  virtual void setChatType(const std::string& chatType) = 0;
  // Rooms and groups, as the chat home and the chat history open them:
  // the room's display name, its creator's login id and its members.
  virtual void setGroupName(const std::string& groupName) {}
  virtual void setCreator(const std::string& creator) {}
  virtual void setMembersArr(const std::vector<std::string>& members) {}
  // The total of unread messages, shown on the screen's back badge.
  virtual void setAllUnreadCount(int count) {}
  // The chat home that opened the conversation.
  virtual void setPersonListVC(std::weak_ptr<platform::ViewController> chatHome) {}
  // Replaces the total on the back badge (a message of another chat came).
  virtual void changeAllunreadCount(int count) {}
  // The speech assistant's screen: title bar and table 20 points lower
  // until the screen has once left the display.
  virtual void setIsPushFromSpeechController(bool on) {}
  // Pushed on the client's own stack (a card's chat), whose screens start
  // at the window's top: the title bar stands under a status strip of the
  // screen's own, as every screen's.
  virtual void setAtScreenTop(bool on) {}
  // Text put into the input bar before the screen shows (dictated).
  virtual void setInputText(const std::string& text) {}
};

}  // namespace nimbra::contacts
