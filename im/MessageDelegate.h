#pragma once
// What the chat engine tells the screens: the calls of its listener (the
// chat home), the pages that wait for the chat server on one room, the
// notifications any screen may observe, and what the engine keeps of the
// screens in return (who listens, which conversation was shown last,
// whether the chat home is on screen), which its parts read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "im/ChatTypes.h"
#include "platform/base/Subscription.h"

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
  // A room creation ended without success (an error reply, or no answer
  // in time): the waiting screen stops waiting and shows the reason. (A
  // member change, leave or dissolve ends on the page that asked for it.)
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

// A screen that shows one room (its conversation, its information page,
// its shared files): it registers for its room with
// MessageData::watchRoom, whoever opened it, and hears what the chat
// server says of that room for as long as it keeps the Subscription. The
// end of a request of its own it hears from that request (ChatRooms). Main
// thread.
class RoomWatcher {
 public:
  virtual ~RoomWatcher() = default;
  // The room's shared files, as the server listed them.
  virtual void roomFilesArrived(const std::vector<RoomFile>& files) {}
  // The server would not list them (the user is not in the room): why,
  // in words.
  virtual void roomFilesRefused(const std::string& reason) {}
  // A room list came: the room's record (name, members; or none, when the
  // room is no longer listed) may have changed.
  virtual void roomChanged() {}
  // The user is no longer in the room (the chat server took him out or the
  // room was dissolved): `reason` says which, in words. Nothing is sent
  // there any more.
  virtual void roomGone(const std::string& reason) {}
};

// The room watchers by room id (ids compared without case: the server
// folds them). A watcher gone, or its Subscription ended, hears nothing.
class RoomWatchers {
 public:
  [[nodiscard]] platform::Subscription watch(const std::string& roomId, std::weak_ptr<RoomWatcher> watcher);
  // `call` for every watcher of `roomId`, in the order they came; a
  // watcher may end its watch meanwhile.
  void each(const std::string& roomId, const std::function<void(RoomWatcher&)>& call) const;
  // `call` for every watcher of every room, in the order they came.
  void all(const std::function<void(RoomWatcher&)>& call) const;

 private:
  struct Entry {
    uint64_t id;
    std::string roomId;
    std::weak_ptr<RoomWatcher> watcher;
  };
  std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
  uint64_t next_ = 0;
};

namespace notification {
// Posted after every write of a recent-chat row (object: the chat manager).
inline constexpr const char* kAddBadgeView = services::notification::kAddBadgeView;
// Posted when the chat server's "functionnotice" setting arrives
// (userInfo {"value": the value}; "false" hides broadcasts).
inline constexpr const char* kBroadcastManage = "broadcastManage";
// The person card's two answers (see services::ChatEngine).
inline constexpr const char* kStartWeixinChat = services::notification::kStartWeixinChat;
inline constexpr const char* kChatLoginFailed = services::notification::kChatLoginFailed;
}  // namespace notification

// What the engine keeps of the screens. The chat manager holds it and
// alone changes it, through its own calls (MessageData::listen,
// chatHomeShown, a conversation's appeared); its parts read it (main
// thread only). Nothing here decides where a message goes: every message
// carries its conversation's address.
struct ChatFocus {
  // The chat home, held weakly.
  std::weak_ptr<MessageDelegate> delegate;
  // The conversation shown last (its JID and kind), kept when it leaves
  // the screen: a message of it does not raise its unread count while the
  // chat home is not on screen.
  std::string chatJID, chatType;
  // While the chat home is on screen.
  bool isAtPersonListFile = false;
  // The pages waiting for the chat server, by room.
  RoomWatchers rooms;
  // The object the engine's notifications name (the chat manager).
  const void* owner = nullptr;

  std::shared_ptr<MessageDelegate> listener() const { return delegate.lock(); }
};

}  // namespace nimbra::im
