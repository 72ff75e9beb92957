#pragma once
// What the two screens that start a multi-person chat decide, without
// views: the one-to-one chat's information page (its peer and the people
// picked become a room, an existing one of exactly those people reused)
// and the naming of a new discussion group from the chat drawer.
//
// Both wait for the chat server on one request at a time, as the
// request's waiter. RoomWait takes the first end of the request out and
// drops any other (a reused room opened at once, an end heard after a
// retry), so a room opens once and a failure is shown once.
//
// Names never carry "|||": the server keeps a room's name as
// "<name>|||<creator>", so the separator in a name would cut the creator
// off when the room list is read back.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chat/ChatScreens.h"
#include "im/RoomList.h"

namespace nimbra::chat {

// Text keys of the two screens.
namespace newroom {
inline constexpr const char* kChatInfo = "ChatInfo";
inline constexpr const char* kBack = "Back";
inline constexpr const char* kEmptyRecord = "Empty the chat record";
inline constexpr const char* kNotification = "Receiving a new message notification";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kMakingRoom = "Ready to groupChat...";
inline constexpr const char* kGroupsName = "Groups name";
inline constexpr const char* kDefaultGroupName = "General Groups Discussion";
inline constexpr const char* kMakingGroup = "Ready to start a group chat";
inline constexpr const char* kNoPeer = "This colleague is not in the directory";
// What the conversations opened here are told about their back button.
inline constexpr const char* kRoomStyleSingleCreat = "singleCreat";
inline constexpr const char* kRoomStyleCreat = "creat";
}  // namespace newroom

// The display name of a login id; "" for one the directory does not know.
using NameOf = std::function<std::string(const std::string& loginId)>;

// One request to the chat server at a time, and one end of it.
class RoomWait {
 public:
  // False while a request is out already (a second tap sends nothing).
  bool start() {
    if (waiting_) return false;
    waiting_ = true;
    return true;
  }
  // True for the first end of the request out, false for any other.
  bool finish() {
    const bool was = waiting_;
    waiting_ = false;
    return was;
  }
  bool waiting() const { return waiting_; }

 private:
  bool waiting_ = false;
};

// `name` without any "|||" (taken out until none is left).
std::string withoutSeparator(std::string name);
// A room address as the chat address rules prepare it; as given when they
// refuse it.
std::string preparedRoomJid(const std::string& roomJid);

// ---- the one-to-one chat's information page -------------------------------------

// The room that the peer and the people picked make.
struct RoomPlan {
  std::string name;                  // the others' known names, joined by "、"
  std::vector<std::string> members;  // picks in order, the peer, the user last; each once
  std::optional<im::RoomRecord> reuse;  // a room of exactly these people, when one exists
};

class SingleChatInfoModel {
 public:
  SingleChatInfoModel(std::string peer, std::string ownLogin) : peer_(std::move(peer)), own_(std::move(ownLogin)) {}

  const std::string& peer() const { return peer_; }
  const std::string& own() const { return own_; }

  // The picks (copied: the picker's list stays as it is) with the peer and
  // the user; the name of everyone but the user whose name is known; the
  // room to reuse, by the chat home's rule (exactly those people, never a
  // room without members).
  RoomPlan plan(const std::vector<std::string>& picks, const std::vector<im::RoomRecord>& teams,
                const NameOf& nameOf) const;
  // The conversation of the room `roomJid` (made or reused) for `plan`: it
  // shows the plan's name, the user as creator, and its back returns past
  // the page to the stack's second screen.
  RoomConversation conversation(const std::string& roomJid, const RoomPlan& plan) const;

  RoomWait wait;
  // The plan of the request out (what a retry sends again).
  std::optional<RoomPlan> pending;

 private:
  std::string peer_, own_;
};

// ---- the naming of a new discussion --------------------------------------------------

class DiscussTeamModel {
 public:
  DiscussTeamModel(std::string ownLogin, std::string defaultName)
      : own_(std::move(ownLogin)), defaultName_(std::move(defaultName)) {}

  // The name the group gets: as typed (blanks kept), without "|||"; the
  // default name when nothing is left.
  std::string groupName(const std::string& typed) const;
  // The members sent: the picks in the picker's order, each once, without
  // the user (the engine adds the creator itself).
  std::vector<std::string> members(const std::vector<std::string>& picks) const;
  // The conversation of the new group.
  RoomConversation conversation(const std::string& roomJid) const;

  RoomWait wait;
  // What the request out asked for.
  std::string teamName;
  std::vector<std::string> requested;

 private:
  std::string own_, defaultName_;
};

}  // namespace nimbra::chat
