#pragma once
// The values the chat engine and the chat screens pass each other: a
// recent chat, a message record, a room's shared file, a message received
// and a message of the user's own. Plain data, no behaviour but reading a
// stored row. Every member has an initializer (`{}` where empty is the
// default), so that a designated initializer names only what it sets and
// the compiler still warns where an initializer leaves out a member that
// has none.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Value.h"

namespace nimbra::im {

// An unread count as the recent-chat store keeps it (a decimal text) read
// as the number it is: "3" is 3; an empty or unreadable text is 0. The
// count is a number everywhere above the store; only the store and the
// views that draw it hold its text.
inline int64_t unreadCountOf(const std::string& stored) { return std::strtoll(stored.c_str(), nullptr, 10); }

// One conversation in the recent-chat list (a row of "Lately"). A NULL
// column reads as "" (a NULL count as 0).
struct LatelyRow {
  std::string loginid{};      // peer login id, room id, or "广播"
  std::string msg{};          // last message in display form, or "[图片]" …
  std::string messagerurl{};  // avatar path of a single chat's peer
  std::string msgtime{};      // "yyyy-MM-dd HH:mm:ss"
  int64_t unreadCount = 0;    // messages not yet read
  std::string resource{};     // sender's display name (rooms, broadcasts)
  std::string chatType{};     // "single", "room", "group" or "广播"
  std::string creator{}, members{}, groupName{};
  std::string name{};  // the title in the list
  bool operator==(const LatelyRow&) const = default;

  // The row as a query of "Lately" reads it: a database row or a statement
  // stepping through its results (anything with string(column)).
  template <class Row>
  static LatelyRow from(const Row& row) {
    LatelyRow out;
    out.loginid = row.string("loginid");
    out.msg = row.string("msg");
    out.messagerurl = row.string("messagerurl");
    out.msgtime = row.string("msgtime");
    out.unreadCount = unreadCountOf(row.string("unreadCount"));
    out.resource = row.string("resource");
    out.chatType = row.string("chatType");
    out.creator = row.string("creator");
    out.members = row.string("members");
    out.groupName = row.string("groupName");
    out.name = row.string("name");
    return out;
  }
};

// The recent chats as the list shows them, newest first. A double-ended
// queue: the newest conversation goes to the front without moving the
// others, which a burst of messages from new senders does each time.
using RecentRows = std::deque<LatelyRow>;

// The recent-chat row of a message of the user's own: its conversation,
// what the list shows of it and when; a room's or group's row also the
// room's facts as its conversation knows them.
struct OwnRecentRow {
  std::string loginId{};   // the peer's login id or the room id
  std::string chatType{};  // "single", "room" or "group"
  std::string message{};   // as the list shows it ("[图片]", a text as typed)
  std::string msgTime{};   // the send time
  struct Room {
    std::string writer{};  // the user's login id, shown as the writer
    std::string creator{}, groupName{};
    std::vector<std::string> members{};
    bool operator==(const Room&) const = default;
  };
  // None one to one.
  std::optional<Room> room{};
  // The message's id on the wire (newMessageId), noted as the user's: a
  // room's copy of it later (its history at a join) is this message, no
  // news for the list. "" when there is none to note.
  std::string messageId{};
  bool operator==(const OwnRecentRow&) const = default;
};

// What became of a message of the user's own: not sent (written offline,
// or handed to the stream and not yet acknowledged), sent (the server
// acknowledged it), or failed (the server refused it: its reason in the
// user's words). The store keeps it in the record's "didFinish" text as it
// always has: "1" sent, "0" not sent; a refusal as "failed: " and the
// reason, which an older reader takes for not sent (and offers to send
// again). Any other text reads as not sent. A received record uses the same
// column: sent when the session was online as it was stored.
struct SendState {
  enum class Kind { NotSent, Sent, Failed };
  Kind kind = Kind::NotSent;
  std::string reason;  // Failed only

  static SendState notSent() { return {}; }
  static SendState sent() { return {Kind::Sent, {}}; }
  static SendState failed(std::string reason) { return {Kind::Failed, std::move(reason)}; }
  static constexpr const char* kFailedPrefix = "failed: ";
  // As the "didFinish" column holds it, and back.
  static SendState fromStored(std::string_view stored) {
    if (stored == "1") return sent();
    if (stored.substr(0, std::string_view(kFailedPrefix).size()) == kFailedPrefix)
      return failed(std::string(stored.substr(std::string_view(kFailedPrefix).size())));
    return notSent();
  }
  std::string stored() const {
    switch (kind) {
      case Kind::Sent:
        return "1";
      case Kind::Failed:
        return kFailedPrefix + reason;
      case Kind::NotSent:
        break;
    }
    return "0";
  }
  bool isSent() const { return kind == Kind::Sent; }
  bool isFailed() const { return kind == Kind::Failed; }
  bool operator==(const SendState&) const = default;
};

// One message as the conversation screens draw it. Unset values are stored
// as NULL.
struct MessageRecord {
  using Text = std::optional<std::string>;
  std::string id{};        // new: "-1", "-2", …; loaded: the stored detailId
  std::string isfromme{};  // "1" own, "0" received
  std::string loginid{};   // conversation key
  std::string chatType{};
  Text msgType{};                  // "text", "image", "voice", "location"
  Text msg{};                      // display form; a position "<place>||<lat>,<lon>"
  Text imageData{}, speechData{};  // bytes
  std::string result = "1";
  // An own message: sent once the server acknowledged it, failed when it
  // refused it, not sent until then (failed and not sent are offered to be
  // sent again); a received one: sent when the session was online as it
  // was stored. The "didFinish" column (SendState::stored).
  SendState didFinish{};
  std::string resource{};  // sender's display name
  Text receiveResource{};  // a room message's sender login id
  std::string senderimage{};
  std::string receiveTime{};  // the message's time in its conversation
  // A message of the user's own: its id on the wire (newMessageId), which
  // its acknowledgement and a resend of it name; unset for a received
  // message and for a record of an older client.
  Text detail{};
  // Not stored in the row. A received message's name on the wire
  // (ReceivedMessage::wireId): a second delivery of it is not stored again.
  std::string wireId{};
  // Not stored. The name is noted, never taken for a repeat
  // (ReceivedMessage::noteOnly).
  bool noteOnly = false;
  // Not stored. A received message written by the user himself: the id his
  // own row of it carries (ReceivedMessage::ownCopyOf).
  std::string ownCopyOf{};
  // Not stored. A room post's name as the notes of an earlier form gave it
  // (ReceivedMessage::earlierWireId).
  std::string earlierWireId{};
  // An own message sent again from its failed row, which it replaces.
  bool replacesFailed = false;
  // That row's own id in its table (0: found by the message's id, else by
  // its time and content).
  int64_t replacesRow = 0;
  // The row's own id in its conversation table (its "id" column, unique and
  // growing with every row stored): what an older page is read before. 0
  // for a record not read back from the table.
  int64_t rowId = 0;
};

// A conversation's rows as shown, oldest first. Older pages come in at the
// front: a deque takes them there without moving the rows it holds (a
// vector would move every record, each a dozen strings, at every page and
// copy them all whenever it grew), so a page costs its own rows at any
// depth.
using MessageRows = std::deque<MessageRecord>;

// A shared file of a room, with the attributes of the server's list.
struct RoomFile {
  std::string loginid{}, fileid{}, filename{}, filesize{}, createtime{}, fileuploadername{};
  bool operator==(const RoomFile&) const = default;
};

// Where a conversation is: the address its messages go to and its kind.
// A message of the user's own is stored in and sent to the conversation
// of the address it carries, whatever conversation is on screen by then.
struct ConversationAddress {
  // One to one "<login id>@<domain>/<resource>", a room
  // "<room id>@conference.<domain>", a read-only history "<id>@ ".
  std::string jid;
  // "single", "room", "group" or "广播".
  std::string chatType;
  // The conversation id: the address up to its first "@" (all of it
  // without one).
  std::string loginId() const { return jid.substr(0, jid.find('@')); }
  bool operator==(const ConversationAddress&) const = default;
};

// Message kinds of the record operation.
enum class MessageKind : int32_t { Text = 0, Picture = 1, Voice = 2, Notice = 3, Location = 4 };

// A message as the receive path found it in a stanza, whole: where it
// belongs, who sent it when, and what it carries. The stores make its
// recent chat and its record from it alone.
struct ReceivedMessage {
  // The peer's login id (one to one and broadcast notices, whose
  // conversation is "广播"), or the room's id.
  std::string from{};
  // "single" from the stream; "room" or "group" from a room.
  std::string chatType{};
  // A room message's sender (login id); "" one to one, and for a writer the
  // room knows only by nickname.
  std::string sender{};
  // A room message whose writer the room did not name (senderNick): the
  // nickname, shown as it is and looked up nowhere.
  std::string senderNick{};
  // A room message the user wrote on another of his devices: his own.
  bool own = false;
  // "yyyy-MM-dd HH:mm:ss" in the device's time zone.
  std::string time{};
  // The room's display name, creator and members, as the room list has them.
  std::string groupName{}, creator{};
  std::vector<std::string> members{};
  // The members as the room list's text has them (joined by ","), shared:
  // when set, it stands for `members` (an all-staff room's 100,000 are not
  // copied for each of its messages).
  std::shared_ptr<const std::string> membersText{};

  MessageKind kind = MessageKind::Text;
  // A text or notice with its emoticon codes as they came; a position
  // "<place>||<latitude>,<longitude>".
  std::string text{};
  // A picture's or voice clip's bytes.
  std::string bytes{};
  // What names this message within its conversation, whoever delivers it
  // again (a redelivery after a crash, a room's history at a join): its
  // writer and his id for it (MessageReceiver's repeat rule), with the part
  // of the body it is when a body carries several ("" when nothing names
  // it: it is kept at each delivery).
  std::string wireId{};
  // The receive path knows the message new by its stream (a name by its
  // words, which holds within the stream that brought it only): the stores
  // note the name, for a redelivery the server marks, without taking an
  // earlier stream's note of it for a repeat.
  bool noteOnly = false;
  // A message the user wrote himself (from another device, or his own post
  // a room gives back): the id it came under, which his own row of it
  // carries when he sent it from here ("" otherwise).
  std::string ownCopyOf{};
  // A room post the room stamped: its name as this client's notes of an
  // earlier form gave it (the writer left out), which a room's history,
  // replayed at every join, is known by until those notes are gone.
  std::string earlierWireId{};
  bool operator==(const ReceivedMessage&) const = default;
};

// A message of the user's own as its sender stores it, before it is sent.
struct OutgoingMessage {
  MessageKind kind = MessageKind::Text;
  // A text in display form (emoticons by name); a position
  // "<place>||<latitude>,<longitude>".
  std::string text{};
  // A picture's or voice clip's bytes.
  std::string bytes{};
  // The conversation it belongs to (a forward: the colleague's).
  ConversationAddress to{};
  // The send time the stanza carries too.
  std::string sendTime{};
  // Sent again from its failed row: it takes that row's place.
  bool resend = false;
  // That row's id in its table, when it was read from there (0 otherwise).
  int64_t replacesRow = 0;
  // Its id on the wire (newMessageId), stored with its record and carried
  // by its stanza; a resend keeps the failed row's.
  std::string messageId{};
};

// What an own message is on the wire besides its record: a text's wire
// form (emoticons as codes), a picture's file name, a position's
// {"title", "latitude", "longitude"}.
struct WireForm {
  std::string text = {};
  std::string fileName = {};
  platform::Value place = {};
};

// How far the send of an own message went: stored (offline its record
// waits "not sent"), or stored and handed to the stream.
enum class SendReach { Stored, StoredAndSent };

}  // namespace nimbra::im
