#pragma once
// The screens the conversation opens and closes that belong to later parts
// of the chat: the room's and the one-to-one chat's information pages
// (made by class name; while none is registered the drawer button does
// nothing) and the screen that named a new discussion, which the
// conversation asks to close when the user goes back.
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::chat {

namespace classname {
inline constexpr const char* kMessageView = "MessageView";
inline constexpr const char* kGroupInfoViewController = "GroupInfoViewController";
inline constexpr const char* kSingleChatInfoViewController = "SingleChatInfoViewController";
}  // namespace classname

// A room's or group's information page.
class RoomInformation {
 public:
  virtual ~RoomInformation() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setRoomId(const std::string& roomId) = 0;
  virtual void setGroupName(const std::string& name) = 0;
  virtual void setChatType(const std::string& chatType) = 0;
  virtual void setCreator(const std::string& loginId) = 0;
  virtual void setMembersArr(const std::vector<std::string>& members) = 0;
  // The conversation that opened it, and the chat home.
  virtual void setMessageVC(std::weak_ptr<platform::ViewController> conversation) = 0;
  virtual void setPersonListVC(std::weak_ptr<platform::ViewController> chatHome) = 0;
};

// A one-to-one chat's information page.
class SingleChatInformation {
 public:
  virtual ~SingleChatInformation() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The peer's login id.
  virtual void setChatwither(const std::string& loginId) = 0;
  virtual void setPersonListVC(std::weak_ptr<platform::ViewController> chatHome) = 0;
  virtual void setMessageVC(std::weak_ptr<platform::ViewController> conversation) = 0;
  // Loads the peer's information.
  virtual void getChatwitherInfo() = 0;
};

// The screen that named a new discussion (its conversation came up on top
// of it): back from the conversation closes it first.
class DiscussionNamingScreen {
 public:
  virtual ~DiscussionNamingScreen() = default;
  virtual void goBackPersonListVC() = 0;
};

}  // namespace nimbra::chat
