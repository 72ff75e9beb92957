/*
 * Turns the people picked and the names typed into plain data: who is in a room, what it is called
 * and how its conversation is set up. Both models clean names with withoutSeparator and collect
 * logins with appendOnce. The caller supplies the known rooms and the name lookup, then passes the
 * room's address back to conversation().
 */
#include "chat/newroom/models/NewRoomModels.h"

#include <algorithm>

#include "im/MessageBody.h"
#include "im/home/ChatHomeModel.h"
#include "platform/xmpp/Jid.h"

namespace nimbra::chat {

namespace {

constexpr std::string_view kSeparator = "|||";
constexpr const char* kNameJoin = "、";

// Empty ids and repeats are dropped, and the first position wins.
void appendOnce(std::vector<std::string>& list, const std::string& loginId) {
  if (loginId.empty()) return;
  if (std::find(list.begin(), list.end(), loginId) == list.end()) list.push_back(loginId);
}

}  // namespace

// Searches again after each removal: seven bars in a row become four, then one, and that single
// bar stays.
std::string withoutSeparator(std::string name) {
  for (size_t at = name.find(kSeparator); at != std::string::npos; at = name.find(kSeparator))
    name.erase(at, kSeparator.size());
  return name;
}

std::string preparedRoomJid(const std::string& roomJid) {
  // An address such as "room@host/anna" becomes "room@host".
  if (auto jid = platform::Jid::parse(roomJid)) return jid->bare();
  return roomJid;
}

// ---- the one-to-one chat's information page -------------------------------------

RoomPlan SingleChatInfoModel::plan(const std::vector<std::string>& picks, const std::vector<im::RoomRecord>& teams,
                                   const NameOf& nameOf) const {
  RoomPlan plan;
  for (const auto& pick : picks)
    if (pick != own_) appendOnce(plan.members, pick);
  appendOnce(plan.members, peer_);
  // A colleague the directory does not know adds nothing to the name, not
  // even the "、" before his name.
  for (const auto& member : plan.members) {
    const std::string name = withoutSeparator(nameOf ? nameOf(member) : "");
    if (name.empty()) continue;
    if (!plan.name.empty()) plan.name += kNameJoin;
    plan.name += name;
  }
  // Added after the naming loop, so the user's name stays out, but before the lookup, which is
  // given the full list. With peer bo and picks lee, own, lee, the members are lee, bo, own.
  appendOnce(plan.members, own_);
  plan.reuse = im::ChatHomeModel::reusableGroup(teams, plan.members);
  return plan;
}

RoomConversation SingleChatInfoModel::conversation(const std::string& roomJid, const RoomPlan& plan) const {
  RoomConversation c;
  c.toJID = preparedRoomJid(roomJid);
  c.chatType = im::kChatRoom;
  c.currentlyUser = own_;
  c.groupName = plan.name;
  c.creator = own_;
  c.members = plan.members;
  c.roomStyle = newroom::kRoomStyleSingleCreat;
  return c;
}

// ---- the naming of a new discussion --------------------------------------------------

std::string DiscussTeamModel::groupName(const std::string& typed) const {
  std::string name = withoutSeparator(typed);
  return name.empty() ? defaultName_ : name;
}

std::vector<std::string> DiscussTeamModel::members(const std::vector<std::string>& picks) const {
  std::vector<std::string> members;
  for (const auto& pick : picks)
    if (pick != own_) appendOnce(members, pick);
  return members;
}

// teamName and requested must already hold the request's values, as they are copied here
// unchecked.
RoomConversation DiscussTeamModel::conversation(const std::string& roomJid) const {
  RoomConversation c;
  c.toJID = preparedRoomJid(roomJid);
  c.chatType = im::kChatGroup;
  c.currentlyUser = own_;
  c.groupName = teamName;
  c.creator = own_;
  c.members = requested;
  c.roomStyle = newroom::kRoomStyleCreat;
  return c;
}

}  // namespace nimbra::chat
