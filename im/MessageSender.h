#pragma once
// The send operations: each builds its body document (MessageBody.h),
// puts it in the wire form of the conversation it is addressed to (one to
// one, or into the room) and hands the stanza to the session. Every send
// names its conversation (ConversationAddress): nothing here knows which
// conversation is on screen. A picture or voice clip is
// two stanzas, its data then its reference, with one send time.
//
// Pictures and clips are measured first: one whose stanza would pass
// kMaxAttachmentStanza is refused with the reason in words, before
// anything is sent (the chat server would close the stream on it).
//
// Every message carries its own id (newMessageId), the same in its
// stanza's `id` and its origin id, made once per message by whoever stores
// its record and passed to the send here; a resend passes the same id
// again, so that the receiver keeps one copy. A picture or clip's
// reference stanza carries an id of its own, made from the message's. A
// message to a room is known by its id when the room echoes it
// (ChatRooms::senders).
//
// A message's record is finished once the server acknowledged the
// message (its last stanza): the sender's Acknowledged callback hears
// which conversation table and which message id.
//
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "im/ChatRooms.h"
#include "im/ChatSession.h"
#include "im/MessageDelegate.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"
#include "platform/xmpp/Stanza.h"

namespace nimbra::im {

class MessageSender {
 public:
  using Acknowledged = std::function<void(const std::string& tableId, const std::string& messageId)>;

  MessageSender(ChatSession& session, ChatRooms& rooms, Acknowledged acknowledged);

  // Whether a picture or clip of these bytes can be sent to `to`; refused,
  // with the reason in words, when its stanza would pass
  // kMaxAttachmentStanza.
  [[nodiscard]] platform::Result<void> checkAttachment(const ConversationAddress& to, const std::string& bytes,
                                                       const std::string& fileName) const;
  // A text in wire codes (a forward is a text to the colleague's own
  // one-to-one address). `messageId` is the message's id (newMessageId).
  void sendWordContent(const ConversationAddress& to, const std::string& text, const std::string& sendTime,
                       const std::string& messageId);
  [[nodiscard]] platform::Result<void> sendSpeechData(const ConversationAddress& to, const std::string& mp3,
                                                      const std::string& sendTime, const std::string& messageId);
  [[nodiscard]] platform::Result<void> sendPhotos(const ConversationAddress& to, const std::string& bytes,
                                                  const std::string& fileName, const std::string& sendTime,
                                                  const std::string& messageId);
  // {"title", "latitude", "longitude"}.
  void sendLocationData(const ConversationAddress& to, const platform::Value& location, const std::string& timeStr,
                        const std::string& messageId);
  // To every recipient and to oneself (appended to `recipients` when
  // missing), each stanza with an id of its own.
  void sendNotice(std::vector<std::string>& recipients, const std::string& notice);

 private:
  // `acknowledged` (optional) hears the server's acknowledgement of the
  // last stanza sent for the message.
  void send(const ConversationAddress& to, const platform::Stanza& document, const std::string& sendTime,
            const std::string& id, std::function<void()> acknowledged = {});
  void sendTo(const std::string& type, const std::string& to, const std::string& bodyText, const std::string& id,
              std::function<void()> acknowledged = {});
  // The acknowledgement of the message `messageId` to `to`.
  std::function<void()> finishes(const ConversationAddress& to, const std::string& messageId) const;

  ChatSession& session_;
  ChatRooms& rooms_;
  Acknowledged acknowledged_;
};

}  // namespace nimbra::im
