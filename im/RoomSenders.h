#pragma once
// Who wrote a room message: the occupant's real address where the room
// gives it, else only the nickname, and never the nickname taken for a
// login id.
//
// A room names a message's writer by nickname ("<room>@conference.…/
// <nick>"), and anyone who joins an open room picks his own: a nickname
// such as "weisi||mobile" says nothing about who is behind it. The room
// says who is behind a nickname in the occupant's presence (the item's
// "jid", in a room that shows real addresses to everyone; it is the room
// that writes it, never the occupant). So:
//
//   - real address of the user's own account and the message carries an
//     id this client sent to that room in this run: the room's echo of a
//     message the user sent from here, which is stored already (Echo);
//   - real address of the user's own account otherwise: his own post
//     (Own), whatever resource it names. Every copy of the client binds the
//     same resource, so the address does not tell this device from another
//     of his, nor this one from itself before a reinstall or a switch of
//     users: his post from anywhere is his, and one he sent from here is
//     known as that row by its id in the store (ReceivedMessage::ownCopyOf);
//   - real address of the own server's domain: that colleague's login id
//     (Colleague);
//   - otherwise, another server's user or a room that shows no real
//     address: the nickname, shown as it is and looked up nowhere (Nick).
//
// The real address comes, in a room that said at the user's join that it
// shows real addresses (status 100), from the item the room writes into
// its own x element of the message: the room's word on that message,
// which also names the writer of history who has left or whose nickname
// has changed hands since. Otherwise it comes from the presence of the
// nickname's occupant now, who writes a live message under it. The chat
// server's rooms write that x element afresh for every message (a
// writer's own elements are dropped); a server that passed an occupant's
// own x element through would let him claim an address, which is why a
// room that does not show addresses is never believed there.
//
// Bounds: the occupants of the joined rooms (the rooms' own bound), and
// the last 200 ids sent to each room.
//
// Main thread only.
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

class RoomSenders {
 public:
  enum class Kind { Echo, Own, Colleague, Nick };
  struct Sender {
    Kind kind = Kind::Nick;
    // Own and Colleague: the login id.
    std::string loginId;
    // The nickname the message came under.
    std::string nick;
  };

  // Every presence of a room (occupants come, change and go; the user's
  // own join says whether the room shows real addresses).
  void presence(const platform::Stanza& presence);
  // A message this client sent to the room, with its id.
  void sent(const std::string& roomJid, const std::string& id);
  // The writer of a room message, for the user whose full address is
  // `ownJid` ("<login>@<domain>/<resource>") and who joins rooms as
  // `ownNick`.
  Sender identify(const platform::Stanza& message, const std::string& ownJid, const std::string& ownNick) const;
  // A new stream: no occupancy is known until the rooms are joined again
  // (the ids sent stay: their echoes may still come).
  void forgetOccupants();
  // Another account: nothing stays.
  void forgetAll();

  static constexpr size_t kSentMemory = 200;

 private:
  struct Room {
    bool showsRealAddresses = false;
    std::map<std::string, std::string> occupants;  // nickname -> real full address
  };
  std::map<std::string, Room> rooms_;
  std::map<std::string, std::deque<std::string>> sent_;
};

}  // namespace nimbra::im
