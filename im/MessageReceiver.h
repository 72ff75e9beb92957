#pragma once
// The receive path: one-to-one messages and broadcast notices from the
// stream, room messages from the joined rooms, each read into the
// ReceivedMessage values its body document carries and handed to the
// stores; a notification while the application is in the background.
//
// A stanza from a room also tells the server how far the room has been
// delivered (a read marker); the same room message twice (a redelivery, a
// history replayed at a join) is stored once.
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
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "im/BodyReader.h"
#include "im/ChatRooms.h"
#include "im/ChatSession.h"
#include "im/ChatTypes.h"
#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

class MessageReceiver {
 public:
  // Stores one received message (its recent chat and its record).
  using Store = std::function<void(const ReceivedMessage&)>;

  MessageReceiver(ChatSession& session, ChatRooms& rooms, Store store);

  // A message addressed to this client: one to one, a broadcast notice,
  // or a room speaking through the stream (a new subject: the room list
  // is asked for again).
  void xmppStreamDidReceiveMessage(const platform::Stanza& message);
  // A message of a joined room.
  void xmppRoomDidReceiveMessage(const platform::Stanza& message);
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
  bool isRepeat(const std::string& roomId, const std::string& key);

  ChatSession& session_;
  ChatRooms& rooms_;
  Store store_;
  ReceivedMessage last_;
  std::map<std::string, std::vector<std::string>> recentRoomKeys_;
};

}  // namespace nimbra::im
