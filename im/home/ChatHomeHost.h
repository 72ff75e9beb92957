#pragma once
// What the chat home's parts ask of the chat home screen
// (PersonListViewController): the recent-chat and room tables it hosts, the
// chat drawer beside it and the chat-history list shown in its container.
// The screen implements it; the parts hold it weakly, as the screen owns
// or outlives them. Main thread only.
#include <memory>
#include <string>

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::im {

class ChatHomeHost {
 public:
  virtual ~ChatHomeHost() = default;

  // The full-screen container in the application window in which chat
  // screens slide in from the right: shows `screen` there with `style`
  // ("" , "chatRegister", ...), and closes what it shows.
  virtual void addPopover(std::shared_ptr<platform::ViewController> screen, const std::string& style) = 0;
  virtual void removePopoveController() = 0;
  // Opens or closes the side drawer beside the chat home.
  virtual void rightDrawerButtonPress() = 0;

  // True while the selection bar is up: rows then do not open chats.
  virtual bool selectViewShow() const = 0;
  // True while a search field of the chat home is being edited.
  virtual bool showKeyboard() const = 0;
  virtual void setShowKeyboard(bool editing) = 0;
  // The row of the group list on the groups tab: 0 all rooms, 1 groups,
  // 2 discussions.
  virtual int groupTheSelect() const = 0;
  // The total of unread messages, handed to each conversation screen.
  virtual int allUnreadCount() const = 0;
  // The conversation screen opened last.
  virtual void setMessageVC(std::shared_ptr<platform::ViewController> conversation) = 0;
  // The navigation controller conversation screens are pushed on.
  virtual std::shared_ptr<platform::ViewController> chatHomeController() = 0;
};

}  // namespace nimbra::im
