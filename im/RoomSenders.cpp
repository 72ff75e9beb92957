#include "im/RoomSenders.h"

#include <algorithm>

#include "platform/xmpp/Jid.h"
#include "platform/xmpp/XmppRoom.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

// The room's key: its bare address as the server prepares it.
std::string roomKey(const std::string& address) {
  auto jid = platform::Jid::parse(address);
  return jid ? jid->bare() : address.substr(0, address.find('/'));
}

bool hasStatus(xmlNodePtr x, const char* code) {
  for (xmlNodePtr status : Stanza::childrenOf(x, "status"))
    if (Stanza::attributeOf(status, "code") == code) return true;
  return false;
}

// The real address in the room's x element of a presence or message ("").
std::string realAddressIn(xmlNodePtr x) {
  return Stanza::attributeOf(Stanza::childOf(x, "item"), "jid");
}

}  // namespace

void RoomSenders::presence(const Stanza& presence) {
  auto from = platform::Jid::parse(presence.from());
  if (!from || from->resource().empty()) return;
  const std::string type = presence.type();
  xmlNodePtr x = presence.child("x", platform::kNsMucUser);
  Room& room = rooms_[from->bare()];
  if (type == "unavailable" || type == "error") {
    room.occupants.erase(from->resource());
    return;
  }
  if (!type.empty()) return;
  // The user's own join: whether everyone sees everyone's real address.
  if (hasStatus(x, "110")) room.showsRealAddresses = hasStatus(x, "100") || hasStatus(x, "172");
  if (const std::string real = realAddressIn(x); !real.empty())
    room.occupants[from->resource()] = real;
  else
    room.occupants.erase(from->resource());
}

void RoomSenders::sent(const std::string& roomJid, const std::string& id) {
  if (id.empty()) return;
  std::deque<std::string>& ids = sent_[roomKey(roomJid)];
  if (ids.size() >= kSentMemory) ids.pop_front();
  ids.push_back(id);
}

RoomSenders::Sender RoomSenders::identify(const Stanza& message, const std::string& ownJid,
                                          const std::string& ownNick) const {
  Sender sender;
  auto from = platform::Jid::parse(message.from());
  if (!from) return sender;
  sender.nick = from->resource();
  const std::string room = from->bare();

  std::string real;
  if (auto known = rooms_.find(room); known != rooms_.end()) {
    // The room's word on this very message first: a nickname may have
    // changed hands since a message of the history was written.
    if (known->second.showsRealAddresses) real = realAddressIn(message.child("x", platform::kNsMucUser));
    if (auto occupant = known->second.occupants.find(sender.nick);
        real.empty() && occupant != known->second.occupants.end())
      real = occupant->second;
  }
  bool sentHere = false;
  if (auto ids = sent_.find(room); ids != sent_.end() && !message.id().empty())
    sentHere = std::find(ids->second.begin(), ids->second.end(), message.id()) != ids->second.end();

  auto own = platform::Jid::parse(ownJid);
  auto writer = platform::Jid::parse(real);
  if (real.empty() || !writer || !own) {
    // No address: only the id tells the user's own echo from a nickname
    // that merely looks like his.
    if (sentHere && sender.nick == ownNick) sender.kind = Kind::Echo;
    return sender;
  }
  if (writer->bare() == own->bare()) {
    // Known by the id sent from here, not by the resource: another device
    // of his binds the same one.
    sender.loginId = own->node();
    sender.kind = sentHere ? Kind::Echo : Kind::Own;
  } else if (writer->domain() == own->domain() && !writer->node().empty()) {
    sender.loginId = writer->node();
    sender.kind = Kind::Colleague;
  }
  return sender;
}

void RoomSenders::forgetOccupants() { rooms_.clear(); }

void RoomSenders::forgetAll() {
  rooms_.clear();
  sent_.clear();
}

}  // namespace nimbra::im
