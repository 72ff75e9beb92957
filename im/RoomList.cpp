#include "im/RoomList.h"

#include <libxml/xpath.h>

#include <memory>

namespace nimbra::im {

using platform::Stanza;

namespace {
constexpr std::string_view kNameSeparator = "|||";

// Every "loginid" of the nodes //users/user of one child of a room, the
// child read as a document of its own.
void appendMembers(const xmlNode* child, std::vector<std::string>& users) {
  Stanza document = Stanza::copyOf(child);
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
      xmlXPathNewContext(document.root()->doc), xmlXPathFreeContext);
  if (!context) return;
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> found(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("//users/user"), context.get()), xmlXPathFreeObject);
  if (!found || !found->nodesetval) return;
  for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
    std::string login = Stanza::attributeOf(found->nodesetval->nodeTab[i], "loginid");
    if (!login.empty()) users.push_back(std::move(login));
  }
}
}  // namespace

std::pair<std::string, std::string> splitRoomName(const std::string& name) {
  const size_t at = name.find(kNameSeparator);
  if (at == std::string::npos) return {name, ""};
  return {name.substr(0, at), name.substr(at + kNameSeparator.size())};
}

std::string RoomRecord::displayName() const { return splitRoomName(name).first; }

platform::Result<std::vector<RoomRecord>> readRoomList(const xmlNode* rooms) {
  using platform::Error;
  std::vector<RoomRecord> out;
  if (!rooms) return out;
  for (const xmlNode* room = rooms->children; room; room = room->next) {
    if (room->type != XML_ELEMENT_NODE) continue;
    if (out.size() == kMaxRooms)
      return Error(Error::Code::RefusedInput, "The chat server's room list names more than " +
                                                  std::to_string(kMaxRooms) + " rooms; it was not taken.");
    RoomRecord record;
    record.id = Stanza::attributeOf(room, "id");
    if (record.id.empty()) continue;
    const std::string name = Stanza::attributeOf(room, "name");
    record.subject = Stanza::attributeOf(room, "subject");
    record.type = Stanza::attributeOf(room, "type");
    record.jointime = Stanza::attributeOf(room, "jointime");
    record.creator = splitRoomName(name).second;
    record.name = record.subject.empty() ? name : record.subject + std::string(kNameSeparator) + record.creator;
    for (const xmlNode* child = room->children; child; child = child->next)
      if (child->type == XML_ELEMENT_NODE) appendMembers(child, record.users);
    if (record.users.size() > kMaxRoomMembers)
      return Error(Error::Code::RefusedInput, "The chat server's room list gives a room more than " +
                                                  std::to_string(kMaxRoomMembers) + " members; it was not taken.");
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace nimbra::im
