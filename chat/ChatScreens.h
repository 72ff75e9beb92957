#pragma once
// The screens the conversation opens and closes that belong to later parts
// of the chat: the room's and the one-to-one chat's information pages
// (made by class name; while none is registered the drawer button does
// nothing) and the screen that named a new discussion, which the
// conversation asks to close when the user goes back.
//
// The pages hold the conversation they belong to (im::Conversation) and
// reach the conversation screen that opened them only through
// ConversationPageHost: none of them knows the screen's class.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "im/ChatTypes.h"
#include "platform/base/Result.h"

namespace platform {
class View;
class ViewController;
}  // namespace platform

namespace nimbra::im {
class Conversation;
class MessageData;
}  // namespace nimbra::im

namespace nimbra::chat {

namespace classname {
inline constexpr const char* kMessageView = "MessageView";
inline constexpr const char* kGroupInfoViewController = "GroupInfoViewController";
inline constexpr const char* kSingleChatInfoViewController = "SingleChatInfoViewController";
inline constexpr const char* kShareFilesViewController = "ShareFilesViewController";
}  // namespace classname

// What a conversation's information pages ask of the conversation screen
// that opened them (held weakly).
class ConversationPageHost {
 public:
  virtual ~ConversationPageHost() = default;
  virtual std::shared_ptr<platform::ViewController> conversationController() = 0;
  // How the conversation's back leaves: "creat" (the naming flow),
  // "singleCreat" (grown from a one-to-one chat) or "".
  virtual std::string conversationRoomStyle() const = 0;
  // Leaves the conversation as its back button does.
  virtual void leaveConversation() = 0;
  // The room took a new name: the conversation's title follows.
  virtual void roomRenamed(const std::string& name) = 0;
  // A new name the room refused, or did not answer in time: the title
  // shows `name` (the room's) again, and the user reads `reason` there with
  // the name he typed, `typed`, offered to send again (`again`).
  virtual void roomRenameRefused(const std::string& name, const std::string& typed, const std::string& reason,
                                 std::function<void()> again) = 0;
};

// A room's or group's information page.
class RoomInformation {
 public:
  virtual ~RoomInformation() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The conversation it belongs to: the room's id and kind are its
  // address's.
  virtual void setConversation(std::shared_ptr<im::Conversation> conversation) = 0;
  virtual void setGroupName(const std::string& name) = 0;
  virtual void setCreator(const std::string& loginId) = 0;
  virtual void setMembersArr(const std::vector<std::string>& members) = 0;
  // The conversation screen that opened it, and the chat home.
  virtual void setMessageVC(std::weak_ptr<ConversationPageHost> conversation) = 0;
  virtual void setPersonListVC(std::weak_ptr<platform::ViewController> chatHome) = 0;
};

// A one-to-one chat's information page.
class SingleChatInformation {
 public:
  virtual ~SingleChatInformation() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The conversation it belongs to; its peer is the address's login id.
  virtual void setConversation(std::shared_ptr<im::Conversation> conversation) = 0;
  virtual void setPersonListVC(std::weak_ptr<platform::ViewController> chatHome) = 0;
  virtual void setMessageVC(std::weak_ptr<ConversationPageHost> conversation) = 0;
  // Loads the peer's information.
  virtual void getChatwitherInfo() = 0;
};

// What the shared-files page asks of the room page that opened it: the
// page keeps the room's file list (the chat server delivers it there), the
// shared-files page only shows it.
class ShareFilesHost {
 public:
  virtual ~ShareFilesHost() = default;
  // Asks the chat server for the room's file list again; the answer comes
  // back to the shared-files page through `SharedFiles::setFilesArr`.
  virtual void upDateGroupfilesInfo() = 0;
  // Deletes one file on the server and tells the room's members; the
  // reason in words when it cannot be sent now (the chat is offline).
  // Once sent, `ended` hears how this deletion ended: done, or why not in
  // words (the server refused it, or did not answer in time).
  using DeletionEnded = std::function<void(platform::Result<void>)>;
  [[nodiscard]] virtual platform::Result<void> deleteGroupFiles(const std::string& fileId, DeletionEnded ended) = 0;
};

// The room the shared-files page shows, as the room page knows it.
struct SharedFilesRoom {
  std::string roomId;
  std::string creator;   // login id of the group's creator
  std::string chatType;  // the conversation's chat type
};

// A room's shared files (made by class name; the room page makes it on
// first use and keeps it).
class SharedFiles {
 public:
  virtual ~SharedFiles() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The room's conversation (the page hears its room's lists from that
  // conversation's engine).
  virtual void setConversation(std::shared_ptr<im::Conversation> conversation) = 0;
  // The room page, held without ownership.
  virtual void setGroupInfoVC(std::weak_ptr<ShareFilesHost> host) = 0;
  virtual void setRoom(const SharedFilesRoom& room) = 0;
  // The list as last delivered; shown at once when the page is on screen.
  virtual void setFilesArr(const std::vector<im::RoomFile>& files) = 0;
};

// The screen that named a new discussion (its conversation came up on top
// of it): back from the conversation closes it first.
class DiscussionNamingScreen {
 public:
  virtual ~DiscussionNamingScreen() = default;
  virtual void goBackPersonListVC() = 0;
};

// What a conversation screen opened on a room is given (the pickers that
// make or find the room fill it in, chat/newroom/models/NewRoomModels).
struct RoomConversation {
  std::string toJID;          // the room's address, prepared (case folded)
  std::string chatType;       // "room" or "group"
  std::string currentlyUser;  // the user's login id
  std::string groupName;
  std::string creator;
  std::vector<std::string> members;
  int allUnreadCount = 0;
  bool isRegister = false;
  std::string roomStyle;  // how its back button leaves
  bool operator==(const RoomConversation&) const = default;
};

// The conversation screen of a room the pickers just made or found, set
// as the room's model says, its back leading as its room style says. The
// opener pushes it; `naming` (optional) is the screen that named the room.
std::shared_ptr<platform::ViewController> makeRoomConversation(
    const RoomConversation& room, std::weak_ptr<platform::ViewController> chatHome,
    std::shared_ptr<im::MessageData> chat, std::weak_ptr<DiscussionNamingScreen> naming = {});

// Why a room could not be made or opened, or why a room action was not
// sent, said over `over` for a moment as text (it may take two lines);
// touches go through to the screen below, so the user may try again.
void showRoomReason(const std::shared_ptr<platform::View>& over, const std::string& reason);

}  // namespace nimbra::chat
