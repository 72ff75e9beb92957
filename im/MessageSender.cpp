#include "im/MessageSender.h"

#include <algorithm>

#include "im/ChatStores.h"
#include "im/MessageBody.h"
#include "platform/base/Crypto.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"

namespace nimbra::im {

using platform::Stanza;

namespace {
// What a file name or send time of a message still to be named takes at
// most, for measuring its stanza beforehand.
constexpr const char* kLongestName = "0123456789ABCDEF.jpeg";
constexpr const char* kSendTimePattern = "yyyy-MM-dd HH:mm:ss";

// The id of a picture's or clip's reference stanza: the message's, marked.
std::string referenceId(const std::string& messageId) { return messageId.empty() ? "" : messageId + "-ref"; }

// "host/resource" of a full JID: what follows the first "@".
std::string afterAt(const std::string& jid) {
  const size_t at = jid.find('@');
  return at == std::string::npos ? std::string() : jid.substr(at + 1);
}
}  // namespace

MessageSender::MessageSender(ChatSession& session, ChatRooms& rooms, Acknowledged acknowledged)
    : session_(session), rooms_(rooms), acknowledged_(std::move(acknowledged)) {}

platform::Result<void> MessageSender::checkAttachment(const ConversationAddress& to, const std::string& bytes,
                                                      const std::string& fileName) const {
  // The stanza is always larger than the bytes it carries.
  if (bytes.size() <= kMaxAttachmentStanza) {
    const bool single = to.chatType == kChatSingle;
    // The longer of the two data elements ("voice"), as it will be sent.
    const Stanza document = body::voiceData(fileName.empty() ? kLongestName : fileName, bytes);
    const std::string text = single ? body::oneToOne(document, kSendTimePattern) : body::room(document);
    // With an id as long as the one it will carry.
    if (messageStanza(single ? "chat" : "groupchat", to.jid, text, newMessageId()).toString().size() <=
        kMaxAttachmentStanza)
      return platform::success();
  }
  return platform::Error(platform::Error::Code::RefusedInput, platform::localizedString("ChatAttachmentTooLarge"));
}

void MessageSender::sendTo(const std::string& type, const std::string& to, const std::string& bodyText,
                           const std::string& id, std::function<void()> acknowledged) {
  // No message stanza leaves without an id.
  const std::string stanzaId = id.empty() ? newMessageId() : id;
  // A room the user is no longer in gets nothing: the message stays "not
  // sent" (its screen says why), never "sent" into a room that is not his.
  if (type == "groupchat" && rooms_.lostReason(userPart(to))) return;
  Stanza message = messageStanza(type, to, bodyText, stanzaId);
  if (type == "groupchat") rooms_.senders().sent(to, stanzaId);
  session_.send(message, std::move(acknowledged));
}

void MessageSender::send(const ConversationAddress& to, const Stanza& document, const std::string& sendTime,
                         const std::string& id, std::function<void()> acknowledged) {
  if (to.chatType == kChatSingle)
    return sendTo("chat", to.jid, body::oneToOne(document, sendTime), id, std::move(acknowledged));
  sendTo("groupchat", to.jid, body::room(document), id, std::move(acknowledged));
}

std::function<void()> MessageSender::finishes(const ConversationAddress& to, const std::string& messageId) const {
  const std::string table = ChatStores::tableId(userPart(to.jid), to.chatType);
  return [done = acknowledged_, table, messageId] {
    if (done) done(table, messageId);
  };
}

void MessageSender::sendWordContent(const ConversationAddress& to, const std::string& text,
                                    const std::string& sendTime, const std::string& messageId) {
  platform::assertMainThread("MessageSender::sendWordContent");
  // Its record is finished once the server has the text: a text handed
  // over while the stream is down waits for it and is not yet sent.
  send(to, body::text(text), sendTime, messageId, finishes(to, messageId));
}

platform::Result<void> MessageSender::sendSpeechData(const ConversationAddress& to, const std::string& mp3,
                                                     const std::string& sendTime, const std::string& messageId) {
  platform::assertMainThread("MessageSender::sendSpeechData");
  const std::string name = voiceFileName();
  if (auto fits = checkAttachment(to, mp3, name); !fits) return fits;
  // The data, then its reference; the message is the server's once both are.
  send(to, body::voiceData(name, mp3), sendTime, messageId);
  send(to, body::voiceReference(name), sendTime, referenceId(messageId), finishes(to, messageId));
  return platform::success();
}

platform::Result<void> MessageSender::sendPhotos(const ConversationAddress& to, const std::string& bytes,
                                                 const std::string& fileName, const std::string& sendTime,
                                                 const std::string& messageId) {
  platform::assertMainThread("MessageSender::sendPhotos");
  if (auto fits = checkAttachment(to, bytes, fileName); !fits) return fits;
  send(to, body::pictureData(fileName, bytes), sendTime, messageId);
  send(to, body::pictureReference(fileName), sendTime, referenceId(messageId), finishes(to, messageId));
  return platform::success();
}

void MessageSender::sendLocationData(const ConversationAddress& to, const platform::Value& location,
                                     const std::string& timeStr, const std::string& messageId) {
  platform::assertMainThread("MessageSender::sendLocationData");
  auto field = [&](const char* key) {
    return location.is_object() ? platform::textOf(location.value(key, platform::Value())) : std::string();
  };
  send(to, body::position(field("title"), field("latitude"), field("longitude")), timeStr, messageId,
       finishes(to, messageId));
}

void MessageSender::sendNotice(std::vector<std::string>& recipients, const std::string& notice) {
  platform::assertMainThread("MessageSender::sendNotice");
  const std::string text = body::oneToOne(body::notice(notice), getSendTime());
  // The sender gets the notice too: its copy comes back through the stream
  // and is stored as a broadcast of its own.
  const std::string own = session_.ownUser();
  if (std::find(recipients.begin(), recipients.end(), own) == recipients.end()) recipients.push_back(own);
  const std::string hostAndResource = afterAt(session_.myJID);
  for (const std::string& recipient : recipients)
    sendTo("chat", recipient + "@" + hostAndResource, text, newMessageId());
}

}  // namespace nimbra::im
