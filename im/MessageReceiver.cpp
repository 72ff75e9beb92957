#include "im/MessageReceiver.h"

#include <algorithm>

#include "core/Registry.h"
#include "core/text/CommonFunc.h"
#include "directory/QuelorDBUtils.h"
#include "im/ChatNamespace.h"
#include "im/ConversationSettings.h"
#include "im/MessageBody.h"
#include "im/MessageNotifier.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

// The server's notice that a room it created for us is open.
constexpr const char* kRoomUnlocked = "该房间现在已解锁";
// How many recent messages of a room are remembered to drop repeats.
constexpr size_t kRepeatMemory = 200;

std::vector<const xmlNode*> elementChildren(const xmlNode* node) {
  std::vector<const xmlNode*> out;
  for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.push_back(c);
  return out;
}

// A delay stamp ("2026-12-13T09:30:00.123Z", with or without the
// milliseconds, "Z" or an offset) as the device's local time text; "" when
// it is not one.
std::string localTimeOfStamp(const std::string& stamp) {
  for (const char* pattern : {"yyyy-MM-dd'T'HH:mm:ss.SSSXXX", "yyyy-MM-dd'T'HH:mm:ss.SSSZ",
                              "yyyy-MM-dd'T'HH:mm:ssXXX", "yyyy-MM-dd'T'HH:mm:ssZ"}) {
    if (auto time = platform::dates::parse(stamp, pattern, "UTC", "en_US_POSIX"))
      return platform::dates::format(*time, "yyyy-MM-dd HH:mm:ss");
  }
  return "";
}

bool isOff(const std::string& key) {
  if (key.empty()) return false;
  auto value = platform::UserDefaults::standardUserDefaults().stringForKey(key);
  return value && *value == "off";
}

// The bytes of a Base64 text; "" when it gives none.
std::string decoded(const std::string& base64) {
  if (base64.empty()) return "";
  auto bytes = CommonFunc::dataWithBase64EncodedString(base64);
  return bytes ? platform::stringFromBytes(*bytes) : std::string();
}

// What a received picture or clip over kMaxReceivedAttachment leaves in
// its conversation: a row in the user's words saying it came and was not
// kept (the sender can send it another way). The words hold no square
// brackets, which a text cell reads as a face's name.
std::string tooLargeWords(const char* key) {
  std::string words = platform::localizedString(key);
  const std::string bound = std::to_string(kMaxReceivedAttachment >> 20);
  if (const size_t at = words.find("{MB}"); at != std::string::npos) words.replace(at, 4, bound);
  return words;
}

}  // namespace

MessageReceiver::MessageReceiver(ChatSession& session, ChatRooms& rooms, Store store)
    : session_(session), rooms_(rooms), store_(std::move(store)) {}

std::vector<ReceivedMessage> MessageReceiver::messagesIn(const BodyContent& content, const ReceivedMessage& context) {
  std::vector<ReceivedMessage> out;
  auto add = [&](MessageKind kind, std::string text, std::string bytes) {
    ReceivedMessage message = context;
    message.kind = kind;
    message.text = std::move(text);
    message.bytes = std::move(bytes);
    out.push_back(std::move(message));
  };
  if (!content.text.empty()) add(content.notice ? MessageKind::Notice : MessageKind::Text, content.text, "");
  // The reader bounds the Base64; the bytes it gives are measured exactly.
  auto attachment = [&](MessageKind kind, const std::string& base64, bool tooLarge, const char* words) {
    std::string bytes = decoded(base64);
    if (bytes.size() > kMaxReceivedAttachment) tooLarge = true;
    if (tooLarge) add(MessageKind::Text, tooLargeWords(words), "");
    else if (!bytes.empty()) add(kind, "", std::move(bytes));
  };
  attachment(MessageKind::Picture, content.imageBase64, content.imageTooLarge, "ChatReceivedPictureTooLarge");
  attachment(MessageKind::Voice, content.voiceBase64, content.voiceTooLarge, "ChatReceivedVoiceTooLarge");
  if (!content.address.empty() && !content.latLon.empty())
    add(MessageKind::Location, content.address + "||" + content.latLon, "");
  return out;
}

void MessageReceiver::parserXmlWithData(std::string_view xml, const ReceivedMessage& context) {
  auto content = readBody(xml);
  // A body that is not one of ours, too large or hostile stores nothing.
  if (!content) return;
  for (const ReceivedMessage& message : messagesIn(*content, context)) store_(message);
}

void MessageReceiver::xmppStreamDidReceiveMessage(const Stanza& message) {
  platform::assertMainThread("MessageReceiver::xmppStreamDidReceiveMessage");
  if (message.type() == "error") return;
  const std::string from = message.from();
  ReceivedMessage context;
  context.from = userPart(from);
  context.chatType = kChatSingle;
  // The time stays the last one until this stanza's is read.
  context.time = last_.time;
  last_ = context;

  // A room speaking through the stream: a new subject is a new name.
  if (domainPart(from).find("conference") != std::string::npos) {
    if (xmlNodePtr subject = message.child("subject"); subject && !Stanza::textOf(subject).empty())
      rooms_.getGrouplistData();
    return;
  }
  xmlNodePtr bodyNode = message.child("body");
  if (!bodyNode) return;
  const std::string body = Stanza::textOf(bodyNode);
  const size_t separator = body.find(kTimeSeparator);
  const std::string encoded = body.substr(0, separator);
  // A body without its send time is stamped with the time it arrived.
  context.time = separator == std::string::npos ? getSendTime()
                                                : body.substr(separator + std::string_view(kTimeSeparator).size());
  last_ = context;
  if (auto xml = CommonFunc::textFromBase64String(encoded); xml && !xml->empty()) parserXmlWithData(*xml, context);

  notifyInBackground(context.from, [&] { return QuelorDBUtils::queryNameHrmResourceByloginid(context.from); });
}

void MessageReceiver::notifyInBackground(const std::string& conversation,
                                         const std::function<std::string()>& name) {
  auto notifier = services::Registry::get<MessageNotifier>();
  if (!notifier || !notifier->inBackground()) return;
  if (isOff("receiveState") || !notificationsOn(conversation)) return;
  LocalNotice notice;
  notice.alertAction = platform::localizedString("OK", "");
  notice.alertBody = platform::localizedString("You got a message from", "") + name();
  notice.soundName = "alert.wav";
  notifier->present(notice);
}

bool MessageReceiver::isRepeat(const std::string& roomId, const std::string& key) {
  auto& seen = recentRoomKeys_[roomId];
  if (std::find(seen.begin(), seen.end(), key) != seen.end()) return true;
  if (seen.size() >= kRepeatMemory) seen.erase(seen.begin());
  seen.push_back(key);
  return false;
}

void MessageReceiver::xmppRoomDidReceiveMessage(const Stanza& message) {
  platform::assertMainThread("MessageReceiver::xmppRoomDidReceiveMessage");
  if (message.type() == "error") return;
  const std::string from = message.from();
  const std::string roomId = userPart(from);
  const auto children = elementChildren(message.root());

  if (children.size() == 1) {
    // The server's notice that a room is open: the room list has it now.
    for (const xmlNode* c : elementChildren(children[0])) {
      if (Stanza::serialize(c).find(kRoomUnlocked) != std::string::npos) {
        rooms_.getGrouplistData();
        break;
      }
    }
    if (Stanza::textOf(children[0]).find(kRoomUnlocked) != std::string::npos) rooms_.getGrouplistData();
    return;
  }
  if (children.size() != 3 || Stanza::nameOf(children[0]) != "body") return;
  const xmlNode* body = children[0];
  const std::string stamp = Stanza::attributeOf(children[1], "stamp");
  // The document travels as the body's text (escaped), or, from some
  // clients, as the body's own element.
  const auto inner = elementChildren(body);
  const bool escaped = inner.empty();
  const std::string text = escaped ? Stanza::textOf(body) : Stanza::serialize(inner[0]);

  if (text.find("fileupdate") != std::string::npos) {
    rooms_.getGroupFilesInfo(roomId);
    return;
  }
  // The writer: by the real address the room gives, else by nickname
  // alone (a nickname of the form "<login id>||mobile" is anyone's to take).
  const RoomSenders::Sender writer = rooms_.senders().identify(message, session_.myJID, rooms_.ownNick());
  // The room's echo of a message sent from here, which is stored already.
  if (writer.kind == RoomSenders::Kind::Echo) return;
  const bool named = writer.kind == RoomSenders::Kind::Colleague || writer.kind == RoomSenders::Kind::Own;
  const std::string sender = named ? writer.loginId : writer.nick;

  // A room this client does not know.
  const auto room = rooms_.facts(roomId);
  if (!room) return;

  ReceivedMessage context;
  context.from = roomId;
  context.chatType = room->chatType;
  if (named) context.sender = writer.loginId;
  else context.senderNick = writer.nick;
  context.own = writer.kind == RoomSenders::Kind::Own;
  context.groupName = room->groupName;
  context.creator = room->creator;
  context.members = room->members;
  context.time = last_.time;
  last_ = context;

  // The server learns how far the room has been delivered.
  {
    Stanza iq("iq");
    iq.setAttribute("type", "set");
    iq.setAttribute("from", session_.myJID);
    iq.setAttribute("to", session_.ownDomain());
    iq.setAttribute("id", session_.ownUser());
    xmlNodePtr query = iq.addChild("query", kRoomAdminNamespace);
    iq.addTextChild("roomid", roomId, {}, query);
    iq.addTextChild("lasttime", stamp, {}, query);
    session_.send(iq);
  }

  // The same message twice (a redelivery, a history replayed at a join) is
  // stored once: known by its id, else by sender, stamp and text.
  const std::string id = message.id();
  if (isRepeat(roomId, id.empty() ? sender + "\n" + stamp + "\n" + text : "id\n" + id)) return;

  // A stamp that does not read leaves the message its arrival time.
  context.time = localTimeOfStamp(stamp);
  if (context.time.empty()) context.time = getSendTime();
  last_ = context;
  parserXmlWithData(text, context);
  if (escaped) notifyInBackground(roomId, [&] { return room->groupName; });
}

}  // namespace nimbra::im
