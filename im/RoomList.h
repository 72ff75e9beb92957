#pragma once
// The chat server's room-list reply read into room records: one per child
// of "rooms", with its attributes and the members every "users/user" path
// inside the room's children names. Read one element at a time without a
// tree (platform::ElementReader), so a list of 100,000 rooms or a room of
// 100,000 members costs its size and nothing more; the answer is read on
// the chat stream's thread (readRoomListAnswer).
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"
#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

struct RoomRecord {
  std::string id{};                  // the node of the room's JID
  std::string name{};                // "<display name>|||<creator>" (the subject in front when there is one)
  std::string subject{};             // "" while the room keeps its first name
  std::string type{};                // "room" (discussion) or "group"
  std::string jointime{};            // whole seconds since 1970 at which the user joined
  std::string creator{};             // the part of the "name" attribute after "|||" ("" without one)
  std::vector<std::string> users{};  // member login ids in reply order
  // The name shown: the part of `name` before "|||" (all of it without one).
  std::string displayName() const;
  bool operator==(const RoomRecord&) const = default;
};

// The largest room list read: sized for a large organisation (an all-staff
// room of 100,000 people; a user in 100,000 rooms), the answer bounds of
// the chat stream (platform::kAnswerBounds). A list beyond these is a
// server gone wrong, and taking part of it would leave rooms the user is
// in.
inline constexpr size_t kMaxRooms = 100'000;
inline constexpr size_t kMaxRoomMembers = 100'000;

// The rooms of a "rooms" element (any name; its element children are the
// rooms, whatever they are called). A room without an id is skipped. A
// list of more than kMaxRooms rooms, or a room of more than kMaxRoomMembers
// members, is refused whole with its reason.
[[nodiscard]] platform::Result<std::vector<RoomRecord>> readRoomList(const xmlNode* rooms);
// The same for the text of the room-list request's answer, an iq whose
// first element is "rooms" (anything else is refused as no room list).
// Touches nothing shared: it runs off the main thread.
[[nodiscard]] platform::Result<std::vector<RoomRecord>> readRoomListAnswer(std::string_view answer);

// Each listed room's members as one text, the login ids joined by ","
// (as a room's recent chat keeps them), by room id; a room listed without
// members has none. A text is never changed once made: a list whose room
// has the members of the last one shares that list's text, so "the same
// text" (one pointer) says "the same members" without reading them.
using MemberTexts = std::map<std::string, std::shared_ptr<const std::string>>;
// Login ids as one members text, joined by "," ("" for none).
std::string joinLoginIds(const std::vector<std::string>& ids);
// Whether `text` is `members` joined so, read in place (nothing copied).
bool membersAre(std::string_view text, const std::vector<std::string>& members);

// A room list with the lookups the chat engine keeps of it, made where
// the list is read (off the main thread for the stream's answer), so that
// taking a list of thousands of rooms costs the main thread a swap.
struct RoomLists {
  std::vector<RoomRecord> all, groups, teams;  // in list order; groups and teams by type
  // By room id (a later room of the same id wins).
  std::map<std::string, std::string> names, types, creators;
  std::map<std::string, std::vector<std::string>> members;
  MemberTexts memberTexts;
  // The answer's size as the server sent it (bytes).
  size_t answerBytes = 0;
};
// `before`: the texts of the list the engine holds (none at the first):
// a room whose members are the same keeps its text.
RoomLists indexRooms(std::vector<RoomRecord> records, std::shared_ptr<const MemberTexts> before = nullptr);

// "a|||b" -> ("a", "b"); without "|||": (text, "").
std::pair<std::string, std::string> splitRoomName(const std::string& name);

}  // namespace nimbra::im
