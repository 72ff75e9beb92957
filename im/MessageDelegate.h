#pragma once
// What the chat engine tells the screens: the calls of its one listener
// (the chat home), the notifications any screen may observe, and the
// focus the screens set in return (who listens, which conversation is
// open, whether the chat home or a conversation is on screen), which every
// part of the engine reads.
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "im/ChatTypes.h"

namespace nimbra::im {

// The listener of the chat manager (the chat home), held weakly. Called on
// the main thread.
class MessageDelegate {
 public:
  virtual ~MessageDelegate() = default;
  // The recent chats changed: recount the unread badge…
  virtual void loadLatelyBageCount() {}
  // …and reload the list.
  virtual void reloadLatelyListData() {}
  // The session came online ("on") or went offline ("off").
  virtual void changeLooginedName(const std::string& state) {}
  // The room lists were rebuilt from the server's room list.
  virtual void reloadGroupListData() {}
  // The room list that follows a room creation: the new room's JID, its
  // style, and whether the chat home is on screen (style "room" only).
  virtual void creatGroupChat(const std::string& roomJid, const std::string& style, bool isThisFile) {}
  // A member change is complete.
  virtual void hideDeleteLoadingView() {}
  // A leave or dissolve is complete.
  virtual void hideLeaveLoadingView() {}
  // A room's shared files, as the server listed them.
  virtual void getGroupFilesData(const std::vector<RoomFile>& files) {}
  // The mobile settings' "functionnotice" value ("false" hides broadcasts).
  virtual void setBroadcastManage(const std::string& value) {}
  // A room creation, member change, leave or dissolve ended without
  // success (an error reply, or no answer in time): the waiting screen
  // stops waiting and shows the reason.
  virtual void roomRequestFailed(const std::string& reason) {}
};

// A screen that asked for a room and waits for it (a one-to-one chat's
// page growing into a room, the naming of a new discussion). The engine's
// one listener is the chat home, which may not exist or may not be on
// screen; the screen that asked is told the end of its own request
// directly as well, so it should take the first end it hears and ignore
// a second. Held weakly, for that one request only. Main thread.
class RoomRequestWaiter {
 public:
  virtual ~RoomRequestWaiter() = default;
  // The room exists: its JID.
  virtual void roomRequestCreated(const std::string& roomJid) = 0;
  // The request ended without a room; `reason` in words.
  virtual void roomRequestEnded(const std::string& reason) = 0;
};

namespace notification {
// Posted after every write of a recent-chat row (object: the chat manager).
inline constexpr const char* kAddBadgeView = services::notification::kAddBadgeView;
// Posted on the main queue after the open conversation's window reloaded.
inline constexpr const char* kReloadMessageListData = "reloadMessageListData";
// Posted when the chat server's "functionnotice" setting arrives
// (userInfo {"value": the value}; "false" hides broadcasts).
inline constexpr const char* kBroadcastManage = "broadcastManage";
// The person card's two answers (see services::ChatEngine).
inline constexpr const char* kStartWeixinChat = services::notification::kStartWeixinChat;
inline constexpr const char* kChatLoginFailed = services::notification::kChatLoginFailed;
}  // namespace notification

// What the screens tell the engine about themselves. The chat manager
// holds it; its parts read it (main thread only).
struct ChatFocus {
  // The chat home, held weakly.
  std::weak_ptr<MessageDelegate> delegate;
  // The open conversation: its JID ("<login id>@<domain>/<resource>", or
  // "<room id>@conference.<domain>") and kind ("single", "room", "group",
  // "广播"), set by the conversation screen.
  std::string chatJID, chatType;
  // The target of the next text sent with the style "forward".
  std::string forwardChatJID;
  // While the chat home is on screen.
  bool isAtPersonListFile = false;
  // While a conversation screen is on screen.
  bool isAtMessageListFile = false;
  // The object the engine's notifications name (the chat manager).
  const void* owner = nullptr;

  std::shared_ptr<MessageDelegate> listener() const { return delegate.lock(); }
};

}  // namespace nimbra::im
