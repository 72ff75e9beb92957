/*
 * Turns the chat server's room list into records in one forward pass over the text, then into the
 * lookup maps. A parsed element is first serialized back to text, so both entry points share one
 * reader and differ only in the depth at which the list sits. Any refusal drops the rooms read so
 * far, so a caller gets a whole list or an error. Indexing takes the finished records plus the
 * previous list's member texts and reuses a text whose content is unchanged.
 */
#include "im/RoomList.h"

#include <optional>

#include "im/MessageBody.h"
#include "platform/xmpp/ElementReader.h"

namespace nimbra::im {

using platform::ElementReader;
using platform::Error;
using platform::Stanza;

namespace {
constexpr std::string_view kNameSeparator = "|||";

// Reads the rooms of the list element at `roomsDepth` of `xml` (0: the
// text's root, of any name; 1: the first element inside the root, an
// answer's "rooms")
// one element at a time, without a tree: a room's members are the
// "loginid"s of the "user" elements whose parent is a "users" element
// inside one of the room's children, in the order they come.
platform::Result<std::vector<RoomRecord>> readRooms(std::string_view xml, int roomsDepth) {
  std::vector<RoomRecord> out;
  ElementReader reader(xml);
  // The names of the open elements, by depth.
  std::vector<std::string> open;
  bool inRooms = false;
  std::optional<RoomRecord> room;  // the room being read; none while an id-less one is skipped
  bool inRoom = false;
  for (auto event = reader.next(); event != ElementReader::Event::Done; event = reader.next()) {
    const int depth = reader.depth();
    if (event == ElementReader::Event::End) {
      if (inRoom && depth == roomsDepth + 1) {
        inRoom = false;
        if (room) out.push_back(std::move(*room));
        room.reset();
      } else if (inRooms && depth == roomsDepth) {
        return out;  // what follows the list is not read
      }
      continue;
    }
    if (open.size() <= size_t(depth)) open.resize(depth + 1);
    open[depth].assign(reader.name());
    if (depth < roomsDepth) continue;
    if (depth == roomsDepth) {
      // Only an answer's first element is read: the list or nothing.
      if (roomsDepth > 0 && reader.name() != "rooms")
        return Error(Error::Code::BadReply, "The chat server's answer is not a room list; it was not taken.");
      inRooms = true;
      continue;
    }
    if (depth == roomsDepth + 1) {
      inRoom = true;
      room.reset();
      std::string id = reader.attribute("id");
      // `inRoom` is already set and `room` is empty, so the members of this room are passed over
      // and its end adds nothing.
      if (id.empty()) continue;
      // Checked before the record is made: exactly kMaxRooms rooms pass and the next one with an
      // id refuses the list. Rooms without an id do not count.
      if (out.size() == kMaxRooms)
        return Error(Error::Code::RefusedInput, "The chat server's room list names more than " +
                                                    std::to_string(kMaxRooms) + " rooms; it was not taken.");
      RoomRecord& record = room.emplace();
      record.id = std::move(id);
      const std::string name = reader.attribute("name");
      record.subject = reader.attribute("subject");
      record.type = reader.attribute("type");
      record.jointime = reader.attribute("jointime");
      record.creator = splitRoomName(name).second;
      // With subject "Plans" and name "Old|||ann" the record's name becomes "Plans|||ann"; the
      // creator is always taken from the attribute, before the subject replaces its front.
      record.name = record.subject.empty() ? name : record.subject + std::string(kNameSeparator) + record.creator;
      continue;
    }
    // In an answer the list is at depth 1, a room at 2, its "users" at 3 and a "user" at 4 or
    // deeper. The bound keeps a room element that is itself called "users" from lending its direct
    // children as members.
    if (room && depth >= roomsDepth + 3 && reader.name() == "user" && open[depth - 1] == "users") {
      std::string login = reader.attribute("loginid");
      if (login.empty()) continue;
      if (room->users.size() == kMaxRoomMembers)
        return Error(Error::Code::RefusedInput, "The chat server's room list gives a room more than " +
                                                    std::to_string(kMaxRoomMembers) + " members; it was not taken.");
      room->users.push_back(std::move(login));
    }
  }
  // The loop also ends when the text breaks off or is malformed, so this must come before the
  // rooms are returned.
  if (reader.failure())
    return Error(Error::Code::BadReply, "The chat server's room list could not be read: " +
                                            reader.failure()->message());
  if (!inRooms)
    return Error(Error::Code::BadReply, "The chat server's answer is not a room list; it was not taken.");
  return out;
}
}  // namespace

std::pair<std::string, std::string> splitRoomName(const std::string& name) {
  // The first separator splits: "a|||b|||c" gives ("a", "b|||c").
  const size_t at = name.find(kNameSeparator);
  if (at == std::string::npos) return {name, ""};
  return {name.substr(0, at), name.substr(at + kNameSeparator.size())};
}

std::string joinLoginIds(const std::vector<std::string>& ids) {
  size_t size = ids.empty() ? 0 : ids.size() - 1;
  for (const std::string& id : ids) size += id.size();
  std::string out;
  out.reserve(size);
  for (const std::string& id : ids) {
    // Compares addresses, not values, so a later id equal to the first still gets its comma.
    if (&id != &ids.front()) out += ',';
    out += id;
  }
  return out;
}

bool membersAre(std::string_view text, const std::vector<std::string>& members) {
  if (members.empty()) return text.empty();
  size_t at = 0;
  for (const std::string& id : members) {
    if (&id != &members.front()) {
      if (at >= text.size() || text[at] != ',') return false;
      ++at;
    }
    // A match means the whole id was there, so `at` never passes the end of `text`, which
    // `compare` would answer with an exception. For "ann,bo" and {"ann", "bo"} it goes 0, 3, 4, 6.
    if (text.compare(at, id.size(), id) != 0) return false;
    at += id.size();
  }
  // Refuses a text that goes on after the last member, such as "ann,bo,cy" for the same two.
  return at == text.size();
}

RoomLists indexRooms(std::vector<RoomRecord> records, std::shared_ptr<const MemberTexts> before) {
  RoomLists lists;
  for (const RoomRecord& record : records) {
    lists.names[record.id] = record.name;
    lists.types[record.id] = record.type;
    lists.creators[record.id] = record.creator;
    lists.members[record.id] = record.users;
    if (record.users.empty()) {
      // An earlier room of the same id may have left a text here; the later one has no members, so
      // it must go.
      lists.memberTexts.erase(record.id);
    } else {
      auto text = std::make_shared<const std::string>(joinLoginIds(record.users));
      // Equal content takes over the old pointer and the new text is dropped, which lets callers
      // compare pointers alone.
      if (before)
        if (auto was = before->find(record.id); was != before->end() && was->second && *was->second == *text)
          text = was->second;
      lists.memberTexts[record.id] = std::move(text);
    }
    if (record.type == kChatGroup) lists.groups.push_back(record);
    if (record.type == kChatRoom) lists.teams.push_back(record);
  }
  // Moved only after the loop, which still reads the records. A repeated id stays twice in this
  // list, though the maps hold one entry for it.
  lists.all = std::move(records);
  return lists;
}

std::string RoomRecord::displayName() const { return splitRoomName(name).first; }

platform::Result<std::vector<RoomRecord>> readRoomList(const xmlNode* rooms) {
  // No element counts as an empty list here, whereas an answer without "rooms" is an error.
  if (!rooms) return std::vector<RoomRecord>{};
  return readRooms(Stanza::serialize(rooms), 0);
}

platform::Result<std::vector<RoomRecord>> readRoomListAnswer(std::string_view answer) {
  return readRooms(answer, 1);
}

}  // namespace nimbra::im
