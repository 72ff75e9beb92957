#pragma once
// The receive path: one-to-one messages and broadcast notices from the
// stream, room messages from the joined rooms, each read into the
// ReceivedMessage values its body document carries and handed to the
// stores; a notification while the application is in the background.
//
// A stanza from a room also tells the server how far the room has been
// delivered (a read marker).
//
// A message is one by its writer and his id for it. Each received message
// is named within its conversation (ReceivedMessage::wireId), and the stores
// keep it once by that name, whoever delivers it again (a redelivery after a
// crash, a room's history at every join):
//   - the writer's origin id (XEP-0359), which he makes unique;
//   - else the id the server (for a message to the user) or the room (for
//     its post) stamped on it (stanza-id with that `by`), unique in their
//     archive; a stanza-id by anyone else is the sender's to make up;
//   - else the stanza id: XMPP keeps it unique within its writer's stream
//     only (a standard client numbers its stanzas "1", "2", … anew at each
//     session). In a room that stamped the post with its delay (its
//     history, replayed at every join) it names the post with the room's
//     stamp. Otherwise no receiver sees the writer's stream: with the
//     message's words it names that stanza within the stream that brought
//     it (the same words under the same id again there are the same
//     stanza; on another stream of ours, the writer's next session may say
//     the same short reply under the same id). The stores note such a name
//     without taking an earlier stream's note of it for a repeat
//     (ReceivedMessage::noteOnly), except for a stanza the server marks as
//     handed over before (a delay of the user's own address: its resend
//     after a resumption, or through the offline store when the session it
//     went to ended before counting it handled), which is known by them;
//   - a room post without any id the room stamped: by its writer, the
//     stamp and its text; anything else without an id is kept at each
//     delivery (losing a genuine message is worse than showing a rare
//     redelivery twice).
// Never by an id alone: two writers, or one writer's two sessions, may use
// the same one. An id longer than kMaxWireId is refused as hostile: the
// message is kept under a digest of it, and the log says so; a whole name
// longer than kMaxWireName (a long address or stamp) is noted as a
// digest. A message the user wrote himself also names the id his own row
// of it carries (ownCopyOf): his post given back by a room is that row.
//
// An error a server or room sends back under the id of a message of the
// user's own says that message was refused: the refusal, in the user's
// words, goes to `refused` with the message's conversation table and id.
// Only the colleague's address, or the room's own (bare) address, answers
// for where the message went: an error from an occupant's address in a
// room is a member's, who sees every post's id, and changes nothing. The
// room's copy of the user's post (its echo, its history or archive, which
// name him the writer) says the room has it: `settled` hears of the
// message it completes (a text's, a position's, a picture's or clip's
// reference; not the data before it).
//
// The chat server's word that it did not keep everything sent to the user
// while he was away (a headline from the server's own address with a
// not-kept element, see kNotKeptNamespace) leaves a row in each sender's
// conversation, after the messages it kept, saying how many later ones it
// did not keep (it refused them to their sender), and its bound.
//
// What a standard XMPP client sends is kept too: a body that is not a
// document of ours is the plain text it is (line breaks, markup
// characters and all), at the server's delay stamp or the time it
// arrived; an XHTML-only message by its text; a room occupant's private
// message in the writer's conversation; a headline with a text as a
// notice, one without as nothing (logged). A text over the reader's bound
// leaves a row saying it was not kept (BodyReader). An acknowledged
// message never vanishes without a row.
//
// Main thread only, one stanza at a time, in arrival order.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "im/BodyReader.h"
#include "im/ChatRooms.h"
#include "im/ChatSession.h"
#include "im/ChatTypes.h"
#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

struct BodyReading;
struct StanzaIds;

class MessageReceiver {
 public:
  // Stores one received message (its recent chat and its record).
  using Store = std::function<void(const ReceivedMessage&)>;
  // The user's message `messageId` of the conversation table `tableId` was
  // refused, for `reason` (in words).
  using Refused =
      std::function<void(const std::string& tableId, const std::string& messageId, const std::string& reason)>;
  // The room gave back its copy of the user's message `messageId` of the
  // conversation table `tableId`: the room has it.
  using Settled = std::function<void(const std::string& tableId, const std::string& messageId)>;

  // The chat server's account of what it did not keep of the messages sent
  // to the user while he was away: <not-kept count limit> with one <sender
  // jid count/> for each sender (the bundled chat server's nimbra_offline).
  static constexpr const char* kNotKeptNamespace = "urn:x-nimbra:not-kept";
  // The longest id taken as it is, and the longest name on the wire.
  static constexpr size_t kMaxWireId = 256;
  static constexpr size_t kMaxWireName = 512;

  MessageReceiver(ChatSession& session, ChatRooms& rooms, Store store, Refused refused = {}, Settled settled = {});

  // A message addressed to this client: one to one, a broadcast notice,
  // or a room speaking through the stream (a new subject: the room list
  // is asked for again).
  void xmppStreamDidReceiveMessage(const platform::Stanza& message);
  // A message of a joined room.
  void xmppRoomDidReceiveMessage(const platform::Stanza& message);
  // The room `roomId` could not give every post said before the one it
  // stamped `before` (its archive keeps none, or fewer than were said):
  // its conversation gets a row saying that earlier posts may be missing,
  // in the place of the gap, under the room's name (once per gap).
  void roomPostsMayBeMissing(const std::string& roomId, const std::string& before);
  // Reads a body document and stores what it carries, each message with
  // the sender, conversation, room data and time of `context`.
  void parserXmlWithData(std::string_view xml, const ReceivedMessage& context);

  // The messages a body carries, in the order they are stored: its text
  // (or notice), picture, voice clip and position, each one only when
  // present (a picture or clip whose Base64 gives no bytes is none). A
  // picture or clip over kMaxReceivedAttachment is a text in its place
  // saying that it came and was not kept.
  static std::vector<ReceivedMessage> messagesIn(const BodyContent& content, const ReceivedMessage& context);

  // Where the last stanza's message belongs: the sender's login id (or the
  // room's id), as the chat home compares it with the open conversation.
  const ReceivedMessage& lastReceived() const { return last_; }
  ReceivedMessage& lastReceived() { return last_; }

  // A new stream session (not a resumed one): what the last one brought no
  // longer tells a repeat by its words.
  void newStream();

  // How many names by words a stream keeps (see nameInStream).
  static constexpr size_t kStreamNames = 50'000;

 private:
  // Stores what a body document of ours carries, each message named on the
  // wire by the context's id (and its place in the body).
  void storeContent(const BodyContent& content, const ReceivedMessage& context);
  // A text from another client, as it came (or, over the text bound, a row
  // saying it was not kept).
  void storePlain(const std::string& text, const ReceivedMessage& context);
  // `document` when it is one of ours, else `plain` when it holds
  // anything; whether the document was ours.
  bool storeBody(const std::string& document, const std::string& plain, const ReceivedMessage& context);
  // A message an occupant of a room sent to the user alone.
  void receivePrivate(const platform::Stanza& message);
  // `name` gives the name the notice shows; it is asked only when a notice
  // is shown (it may read the directory).
  void notifyInBackground(const std::string& conversation, const std::function<std::string()>& name);
  // An error message: the refusal of the user's message under its id.
  void refusal(const platform::Stanza& error);
  // Names the message of `context` (wireNameOf in the .cpp, the repeat
  // rule above); false when it is a repeat within the stream that brought
  // it, which is not stored again.
  bool nameInStream(ReceivedMessage& context, const std::string& writer, const StanzaIds& ids,
                    const std::string& roomStamp, std::string_view text, const platform::Stanza& message);
  // A room's copy of a post the room names the user's (`reading` its body
  // as read): the post it completes is the room's (settled).
  void roomHasCopy(const platform::Stanza& message, const BodyReading& reading, const std::string& roomId);
  // The server's not-kept account (`notKept`, of `message`): a row in each
  // sender's conversation.
  void notKept(const platform::Stanza& message, const xmlNode* notKept);

  ChatSession& session_;
  ChatRooms& rooms_;
  Store store_;
  Refused refused_;
  Settled settled_;
  ReceivedMessage last_;
  // The names by words this stream brought, newest last, each by 128 bits
  // of its digest (a few dozen bytes a name however long the name).
  struct NameKey {
    uint64_t high = 0, low = 0;
    bool operator==(const NameKey&) const = default;
  };
  struct NameKeyHash {
    size_t operator()(const NameKey& key) const { return static_cast<size_t>(key.high ^ (key.low * 31)); }
  };
  std::unordered_set<NameKey, NameKeyHash> streamNames_;
  std::deque<NameKey> streamOrder_;
};

}  // namespace nimbra::im
