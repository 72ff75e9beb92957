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
// A message to a room carries an id no one else can guess, which the
// rooms remember (ChatRooms::senders): its echo is known by it.
//
// A text's record is finished once the server acknowledged the text: the
// sender's Acknowledged callback hears which conversation table and which
// send time.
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
  using Acknowledged = std::function<void(const std::string& tableId, const std::string& sendTime)>;

  MessageSender(ChatSession& session, ChatRooms& rooms, Acknowledged acknowledged);

  // Whether a picture or clip of these bytes can be sent to `to`; refused,
  // with the reason in words, when its stanza would pass
  // kMaxAttachmentStanza.
  [[nodiscard]] platform::Result<void> checkAttachment(const ConversationAddress& to, const std::string& bytes,
                                                       const std::string& fileName) const;
  // A text in wire codes (a forward is a text to the colleague's own
  // one-to-one address).
  void sendWordContent(const ConversationAddress& to, const std::string& text, const std::string& sendTime);
  [[nodiscard]] platform::Result<void> sendSpeechData(const ConversationAddress& to, const std::string& mp3,
                                                      const std::string& sendTime);
  void sendSpeech(const ConversationAddress& to, const std::string& sendTime, const std::string& voiceName);
  [[nodiscard]] platform::Result<void> sendPhotos(const ConversationAddress& to, const std::string& bytes,
                                                  const std::string& fileName, const std::string& sendTime);
  void sendPhoto(const ConversationAddress& to, const std::string& sendTime, const std::string& photoName);
  // {"title", "latitude", "longitude"}.
  void sendLocationData(const ConversationAddress& to, const platform::Value& location, const std::string& timeStr);
  // To every recipient and to oneself (appended to `recipients` when missing).
  void sendNotice(std::vector<std::string>& recipients, const std::string& notice);

 private:
  void send(const ConversationAddress& to, const platform::Stanza& document, const std::string& sendTime,
            std::function<void()> acknowledged = {});
  void sendTo(const std::string& type, const std::string& to, const std::string& bodyText,
              std::function<void()> acknowledged = {});

  ChatSession& session_;
  ChatRooms& rooms_;
  Acknowledged acknowledged_;
};

}  // namespace nimbra::im
