#pragma once
// The chat server's room-list reply read into room records: one per child
// of "rooms", with its attributes and the members every "//users/user"
// path of the room's children names (read with libxml2's XPath).
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

struct RoomRecord {
  std::string id;        // the node of the room's JID
  std::string name;      // "<display name>|||<creator>" (the subject in front when there is one)
  std::string subject;   // "" while the room keeps its first name
  std::string type;      // "room" (discussion) or "group"
  std::string jointime;  // whole seconds since 1970 at which the user joined
  std::string creator;   // the part of the "name" attribute after "|||" ("" without one)
  std::vector<std::string> users;  // member login ids in reply order
  // The name shown: the part of `name` before "|||" (all of it without one).
  std::string displayName() const;
  bool operator==(const RoomRecord&) const = default;
};

// The largest room list read. Every listed room is joined at once (a
// presence each, and the room's history), and each member is a row of the
// recent chats' member lists: a list beyond these is a server gone wrong,
// and taking part of it would leave rooms the user is in.
inline constexpr size_t kMaxRooms = 2000;
inline constexpr size_t kMaxRoomMembers = 5000;

// The rooms of a "rooms" element (any name; its element children are the
// rooms, whatever they are called). A room without an id is skipped. A
// list of more than kMaxRooms rooms, or a room of more than kMaxRoomMembers
// members, is refused whole with its reason.
[[nodiscard]] platform::Result<std::vector<RoomRecord>> readRoomList(const xmlNode* rooms);

// "a|||b" -> ("a", "b"); without "|||": (text, "").
std::pair<std::string, std::string> splitRoomName(const std::string& name);

}  // namespace nimbra::im
