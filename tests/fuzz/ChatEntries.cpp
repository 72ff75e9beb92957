// Entry functions of the chat engine's readers of what other people send:
// message body documents and the chat server's room list.
#include <string_view>

#include "im/BodyReader.h"
#include "im/RoomList.h"
#include "platform/xmpp/Stanza.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

int chatBody(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  auto content = im::readBody(xml);
  if (content) {
    // Nothing read can be larger than what came in (entities never expand).
    const size_t read = content->text.size() + content->imageBase64.size() + content->voiceBase64.size() +
                        content->address.size() + content->latLon.size();
    if (read > size) __builtin_trap();
  }
  return 0;
}

int chatRoomList(const uint8_t* data, size_t size) {
  platform::initializeXml();
  auto reply = platform::Stanza::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply) return 0;
  auto rooms = im::readRoomList(reply->root());
  if (!rooms) return 0;
  if (rooms->size() > im::kMaxRooms) __builtin_trap();
  for (const im::RoomRecord& room : *rooms) {
    if (room.users.size() > im::kMaxRoomMembers) __builtin_trap();
    if (room.id.empty()) __builtin_trap();
    for (const std::string& user : room.users)
      if (user.empty()) __builtin_trap();
    if (!room.subject.empty() && room.displayName() != im::splitRoomName(room.subject + "|||").first)
      __builtin_trap();
  }
  return 0;
}

}  // namespace nimbra::fuzz
