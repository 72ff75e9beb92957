// The send operations of the chat manager: each builds its body document,
// puts it in the open conversation's wire form and hands the stanza to the
// chat stream.
#include <algorithm>

#include "core/MobileData.h"
#include "im/ChatNamespace.h"
#include "im/MessageData.h"
#include "platform/base/Localization.h"

namespace nimbra::im {

using platform::Stanza;

namespace {
// What a file name or send time of a message still to be named takes at
// most, for measuring its stanza beforehand.
constexpr const char* kLongestName = "0123456789ABCDEF.jpeg";
constexpr const char* kSendTimePattern = "yyyy-MM-dd HH:mm:ss";

// "host/resource" of a full JID: what follows the first "@".
std::string afterAt(const std::string& jid) {
  const size_t at = jid.find('@');
  return at == std::string::npos ? std::string() : jid.substr(at + 1);
}
}  // namespace

std::string MessageData::ownUser() const {
  if (!myJID.empty()) return userPart(myJID);
  // Before the session names it, the own JID's user is the login id.
  return MobileData::sharedInstance().login().loginID();
}

platform::Result<void> MessageData::checkAttachment(const std::string& bytes, const std::string& fileName) const {
  // The stanza is always larger than the bytes it carries.
  if (bytes.size() <= kMaxAttachmentStanza) {
    const bool single = chatType == kChatSingle;
    // The longer of the two data elements ("voice"), as it will be sent.
    const Stanza document = body::voiceData(fileName.empty() ? kLongestName : fileName, bytes);
    const std::string text = single ? body::oneToOne(document, kSendTimePattern) : body::room(document);
    if (messageStanza(single ? "chat" : "groupchat", chatJID, text).toString().size() <= kMaxAttachmentStanza)
      return platform::success();
  }
  return platform::Error(platform::Error::Code::RefusedInput, platform::localizedString("ChatAttachmentTooLarge"));
}

uint64_t MessageData::sendTo(const std::string& type, const std::string& to, const std::string& bodyText) {
  return sink_ ? sink_->sendElement(messageStanza(type, to, bodyText)) : 0;
}

uint64_t MessageData::send(const Stanza& document, const std::string& sendTime) {
  if (chatType == kChatSingle) return sendTo("chat", chatJID, body::oneToOne(document, sendTime));
  return sendTo("groupchat", chatJID, body::room(document));
}

void MessageData::sendWordContent(const std::string& text, const std::string& sendTime,
                                  const std::string& sendStyle) {
  platform::assertMainThread("MessageData::sendWordContent");
  const Stanza document = body::text(text);
  // A forward goes to its own target, whatever conversation is open.
  const bool forward = sendStyle == "forward";
  const uint64_t id =
      forward ? sendTo("chat", forwardChatJID, body::oneToOne(document, sendTime)) : send(document, sendTime);
  // Its record is finished once the server has the text: a text handed
  // over while the stream is down waits for it and is not yet sent.
  if (id) {
    pendingTexts_[id] = {tableId(userPart(forward ? forwardChatJID : chatJID), forward ? kChatSingle : chatType),
                         sendTime};
  }
}

platform::Result<void> MessageData::sendSpeechData(const std::string& mp3, const std::string& sendTime) {
  platform::assertMainThread("MessageData::sendSpeechData");
  const std::string name = voiceFileName();
  if (auto fits = checkAttachment(mp3, name); !fits) return fits;
  send(body::voiceData(name, mp3), sendTime);
  sendSpeech(sendTime, name);
  return platform::success();
}

void MessageData::sendSpeech(const std::string& sendTime, const std::string& voiceName) {
  send(body::voiceReference(voiceName), sendTime);
}

platform::Result<void> MessageData::sendPhotos(const std::string& bytes, const std::string& fileName,
                                               const std::string& sendTime) {
  platform::assertMainThread("MessageData::sendPhotos");
  if (auto fits = checkAttachment(bytes, fileName); !fits) return fits;
  send(body::pictureData(fileName, bytes), sendTime);
  sendPhoto(sendTime, fileName);
  return platform::success();
}

void MessageData::sendPhoto(const std::string& sendTime, const std::string& photoName) {
  send(body::pictureReference(photoName), sendTime);
}

void MessageData::sendLocationData(const platform::Value& location, const std::string& timeStr) {
  platform::assertMainThread("MessageData::sendLocationData");
  auto field = [&](const char* key) {
    return location.is_object() ? platform::textOf(location.value(key, platform::Value())) : std::string();
  };
  send(body::position(field("title"), field("latitude"), field("longitude")), timeStr);
}

void MessageData::sendNotice(std::vector<std::string>& recipients, const std::string& notice) {
  platform::assertMainThread("MessageData::sendNotice");
  const std::string text = body::oneToOne(body::notice(notice), getSendTime());
  // The sender gets the notice too: its copy comes back through the stream
  // and is stored as a broadcast of its own.
  const std::string own = ownUser();
  if (std::find(recipients.begin(), recipients.end(), own) == recipients.end()) recipients.push_back(own);
  const std::string hostAndResource = afterAt(myJID);
  for (const std::string& recipient : recipients) sendTo("chat", recipient + "@" + hostAndResource, text);
}

void MessageData::getGroupFilesInfo(const std::string& roomId) {
  platform::assertMainThread("MessageData::getGroupFilesInfo");
  const std::string hostAndResource = afterAt(myJID);
  Stanza iq("iq");
  iq.setAttribute("type", "get");
  iq.setAttribute("from", myJID);
  iq.setAttribute("to", hostAndResource.substr(0, hostAndResource.find('/')));
  iq.setAttribute("id", ownUser());
  xmlNodePtr query = iq.addChild("query", chatNamespace("roominfo1"));
  iq.addTextChild("roomid", roomId, {}, query);
  if (sink_) sink_->sendElement(iq);
}

}  // namespace nimbra::im
