#include "im/MessageReceiver.h"

#include <optional>

#include <algorithm>
#include <cstdio>

#include "core/Registry.h"
#include "core/text/CommonFunc.h"
#include "directory/QuelorDBUtils.h"
#include "im/ChatNamespace.h"
#include "im/ChatStores.h"
#include "im/ConversationSettings.h"
#include "im/MessageBody.h"
#include "im/MessageNotifier.h"
#include "im/ReceivedReading.h"
#include "platform/base/Crypto.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/xmpp/Jid.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

// The server's notice that a room it created for us is open.
constexpr const char* kRoomUnlocked = "该房间现在已解锁";
// The most of a server's own words kept with a refusal.
constexpr size_t kMaxRefusalText = 200;
// A picture's or clip's reference stanza: the message's id, marked (the
// sender's referenceId).
constexpr std::string_view kReferenceMark = "-ref";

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
std::string tooLargeWords(const char* key, size_t bound = kMaxReceivedAttachment) {
  std::string words = platform::localizedString(key);
  const std::string megabytes = std::to_string(bound >> 20);
  if (const size_t at = words.find("{MB}"); at != std::string::npos) words.replace(at, 4, megabytes);
  return words;
}

// The time a message without one of our own documents is shown at: the
// server's delay stamp when it was stored for later (offline, history),
// else the time it arrived.
std::string timeOfPlain(const Stanza& message) {
  if (xmlNodePtr delay = message.child("delay", "urn:xmpp:delay")) {
    if (std::string time = localTimeOfStamp(Stanza::attributeOf(delay, "stamp")); !time.empty()) return time;
  }
  return getSendTime();
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// An id as it names a message. One longer than kMaxWireId is refused as
// hostile (a colleague's client may send ids of 100 KB, and a message's
// name is kept with every note of it): a digest of it stands in, so that
// the message is kept and known again all the same, and the log says so.
std::string boundedId(const std::string& id, const std::string& from) {
  if (id.size() <= MessageReceiver::kMaxWireId) return id;
  // A flood of them says so now and then, not at each.
  static uint64_t refused = 0;
  if (++refused % 1000 == 1)
    std::fprintf(stderr,
                 "chat: refused an id of %zu bytes from '%.100s' (%llu so far); the message is kept under a digest "
                 "of it\n",
                 id.size(), from.c_str(), static_cast<unsigned long long>(refused));
  return "digest " + platform::sha256Hex(id);
}

// A whole name, bounded too: a writer's address (up to 3 KB) or a room's
// stamp may be long.
std::string boundedName(std::string name) {
  if (name.size() <= MessageReceiver::kMaxWireName) return name;
  return "digest\n" + platform::sha256Hex(name);
}

// The JID without its resource, as it came.
std::string bareOf(const std::string& jid) { return jid.substr(0, jid.find('/')); }

// What names a received message within its conversation (the repeat rule of
// MessageReceiver.h). `writer` names its writer; `roomStamp` is the stamp of
// the room that delivered it ("" for a message to the user, or a live post
// of a room that stamps none); `text` what it says. "" when nothing names it.
// `byWords` is set when the name is the stanza id with the words, which
// holds within the stream that brought the message only.
std::string wireNameOf(const std::string& writer, const StanzaIds& ids, const std::string& roomStamp,
                       std::string_view text, const std::string& from, bool& byWords) {
  byWords = false;
  if (!ids.origin.empty()) return boundedName(writer + "\norigin\n" + boundedId(ids.origin, from));
  // Unique in the archive of whoever stamped it, whoever wrote it.
  if (!ids.server.empty()) return boundedName("archive\n" + boundedId(ids.server, from));
  if (!ids.stanza.empty()) {
    const std::string id = boundedId(ids.stanza, from);
    if (!roomStamp.empty()) return boundedName(writer + "\nstamp\n" + roomStamp + "\n" + id);
    // Unique within the writer's stream only, which no receiver sees: the
    // message it names again within the stream that brought it is the same
    // stanza, of the same words; the writer's next session may send the
    // same words under the same id as a message of its own.
    byWords = true;
    return boundedName(writer + "\nstanza\n" + id + "\n" + platform::sha256Hex(text));
  }
  if (!roomStamp.empty()) return boundedName(writer + "\nstamp\n" + roomStamp + "\ntext\n" + std::string(text));
  return "";
}

// Whether the server says it handed this stanza to a session of the user's
// before: it marks what it sends again (after a resumption, or through the
// offline store once the session it was in ended before counting it
// handled) with a delay of the user's own address, the time it first sent
// it. A delay of anyone else's (the offline store's own, a room's history)
// says no such thing.
bool handedOverBefore(const Stanza& message, const std::string& ownJid) {
  const std::string own = bareOf(ownJid);
  if (own.empty()) return false;
  for (xmlNodePtr delay : Stanza::childrenOf(message.root(), "delay", "urn:xmpp:delay"))
    if (bareOf(Stanza::attributeOf(delay, "from")) == own) return true;
  return false;
}

// A room post's name as this client's notes gave it before its writer was
// part of it: its origin id, else its stanza id, else any stanza-id; else,
// stamped by the room, "room", its writer, the stamp and its text.
std::string earlierWireIdOf(const Stanza& message, const std::string& writer, const std::string& stamp,
                            std::string_view text) {
  if (xmlNodePtr origin = message.child("origin-id", kNsStanzaIds)) {
    if (std::string id = Stanza::attributeOf(origin, "id"); !id.empty()) return id;
  }
  if (std::string id = message.id(); !id.empty()) return id;
  if (xmlNodePtr stamped = message.child("stanza-id", kNsStanzaIds)) {
    if (std::string id = Stanza::attributeOf(stamped, "id"); !id.empty()) return id;
  }
  if (!stamp.empty()) return "room\n" + writer + "\n" + stamp + "\n" + std::string(text);
  return "";
}

// Why a server or room refused a message, in the user's words: what its
// condition means, with the condition and the server's own text (cut).
std::string refusalWords(const Stanza& error) {
  xmlNodePtr element = error.child("error");
  std::string condition, text;
  for (xmlNodePtr c : Stanza::childrenOf(element, {}, "urn:ietf:params:xml:ns:xmpp-stanzas")) {
    if (Stanza::nameOf(c) == "text") text = Stanza::textOf(c);
    else if (condition.empty()) condition = Stanza::nameOf(c);
  }
  const char* key = "ChatRefusedOther";
  if (condition == "service-unavailable" || condition == "recipient-unavailable" || condition == "item-not-found" ||
      condition == "remote-server-not-found" || condition == "remote-server-timeout")
    key = "ChatRefusedNoRecipient";
  else if (condition == "gone")
    key = "ChatRefusedGone";
  else if (condition == "forbidden" || condition == "not-allowed" || condition == "not-acceptable" ||
           condition == "registration-required")
    key = "ChatRefusedNotMember";
  std::string detail = condition.empty() ? std::string("error") : condition;
  text = platform::toValidUtf8(platform::trim(text));
  if (!text.empty()) {
    if (text.size() > kMaxRefusalText) text = std::string(platform::prefixOfCharacters(text, kMaxRefusalText / 4)) + "…";
    detail += ": " + text;
  }
  std::string words = platform::localizedString(key);
  if (const size_t at = words.find("{reason}"); at != std::string::npos) words.replace(at, 8, detail);
  return words;
}

}  // namespace

MessageReceiver::MessageReceiver(ChatSession& session, ChatRooms& rooms, Store store, Refused refused,
                                 Settled settled)
    : session_(session),
      rooms_(rooms),
      store_(std::move(store)),
      refused_(std::move(refused)),
      settled_(std::move(settled)) {}

std::vector<ReceivedMessage> MessageReceiver::messagesIn(const BodyContent& content, const ReceivedMessage& context) {
  std::vector<ReceivedMessage> out;
  auto add = [&](MessageKind kind, std::string text, std::string bytes) {
    ReceivedMessage message = context;
    message.kind = kind;
    message.text = std::move(text);
    message.bytes = std::move(bytes);
    out.push_back(std::move(message));
  };
  if (content.textTooLarge) add(MessageKind::Text, tooLargeWords("ChatReceivedTextTooLarge", kMaxBodyText), "");
  else if (!content.text.empty()) add(content.notice ? MessageKind::Notice : MessageKind::Text, content.text, "");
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
  storeContent(*content, context);
}

void MessageReceiver::storeContent(const BodyContent& content, const ReceivedMessage& context) {
  const auto messages = messagesIn(content, context);
  for (size_t i = 0; i < messages.size(); ++i) {
    ReceivedMessage message = messages[i];
    // One stanza, several messages: each its own name on the wire.
    if (i > 0) {
      if (!message.wireId.empty()) message.wireId += "#" + std::to_string(i);
      if (!message.earlierWireId.empty()) message.earlierWireId += "#" + std::to_string(i);
      if (!message.ownCopyOf.empty()) message.ownCopyOf += "#" + std::to_string(i);
    }
    // The user's own broadcast comes back to him: his, not news.
    if (message.kind == MessageKind::Notice && !message.from.empty() && message.from == session_.ownUser())
      message.own = true;
    store_(message);
  }
}

void MessageReceiver::storePlain(const std::string& text, const ReceivedMessage& context) {
  ReceivedMessage message = context;
  message.kind = MessageKind::Text;
  // A text from another client is kept as it came (line breaks, markup
  // characters, emoji), up to the bound a text of ours has.
  message.text = text.size() > kMaxBodyText ? tooLargeWords("ChatReceivedTextTooLarge", kMaxBodyText) : text;
  store_(message);
}

namespace {

// A standard invitation: the room it names and who invited. Mediated by
// the room (an invite in its user x, from the room's own address): the
// room names the inviter. Direct (an x in "jabber:x:conference" naming the
// room): its sender. None for anything else.
struct Invitation {
  std::string room, inviter;
};
std::optional<Invitation> invitationOf(const Stanza& message) {
  const std::string from = message.from();
  xmlNodePtr user = message.child("x", "http://jabber.org/protocol/muc#user");
  if (xmlNodePtr invite = user ? Stanza::childOf(user, "invite") : nullptr;
      invite && domainPart(from).find("conference") != std::string::npos && resourcePart(from).empty())
    return Invitation{from, Stanza::attributeOf(invite, "from")};
  if (xmlNodePtr direct = message.child("x", "jabber:x:conference")) {
    std::string room = Stanza::attributeOf(direct, "jid");
    if (!room.empty() && domainPart(from).find("conference") == std::string::npos) return Invitation{room, from};
  }
  return std::nullopt;
}

}  // namespace

void MessageReceiver::refusal(const Stanza& error) {
  if (!refused_) return;
  std::string id = error.id();
  // Not one of this client's ids (they are short): nothing of ours.
  if (id.empty() || id.size() > kMaxWireId) return;
  // A picture's or clip's reference stanza: its message.
  if (id.ends_with(kReferenceMark)) id.resize(id.size() - kReferenceMark.size());
  // The error comes from where the message went: the colleague or the room.
  // A room answers from its own (bare) address; an occupant's address in
  // it ("<room>@conference…/<nickname>") is a member speaking, who sees
  // every post's id and may not say for the room that one was refused.
  const std::string from = error.from();
  const bool room = domainPart(from).find("conference") != std::string::npos;
  if (room && !resourcePart(from).empty()) {
    std::fprintf(stderr, "chat: ignored an error under id '%.100s' from the occupant '%.200s': only the room refuses\n",
                 id.c_str(), from.c_str());
    return;
  }
  const std::string table = ChatStores::tableId(userPart(from), room ? kChatRoom : kChatSingle);
  if (table.empty()) return;
  refused_(table, id, refusalWords(error));
}

bool MessageReceiver::nameInStream(ReceivedMessage& context, const std::string& writer, const StanzaIds& ids,
                                   const std::string& roomStamp, std::string_view text, const Stanza& message) {
  bool byWords = false;
  context.wireId = wireNameOf(writer, ids, roomStamp, text, message.from(), byWords);
  context.noteOnly = false;
  // Any other name holds for good (the stores know a repeat by their notes);
  // so does this one for a stanza the server says it handed over before.
  if (!byWords || handedOverBefore(message, session_.myJID)) return true;
  // Within the stream that brought it, the same words under the same id
  // again are that stanza again; from another stream, a message of its own.
  const std::string digest = platform::sha256Hex(context.wireId);
  const NameKey key{std::stoull(digest.substr(0, 16), nullptr, 16), std::stoull(digest.substr(16, 16), nullptr, 16)};
  if (!streamNames_.insert(key).second) return false;
  streamOrder_.push_back(key);
  if (streamOrder_.size() > kStreamNames) {
    streamNames_.erase(streamOrder_.front());
    streamOrder_.pop_front();
  }
  // New: the stores note the name (a redelivery the server marks finds it)
  // without taking an earlier stream's note of it for a repeat.
  context.noteOnly = true;
  return true;
}

void MessageReceiver::newStream() {
  streamNames_.clear();
  streamOrder_.clear();
}

void MessageReceiver::roomHasCopy(const Stanza& message, const BodyReading& reading, const std::string& roomId) {
  if (!settled_) return;
  const StanzaIds ids = idsOf(message, "");
  std::string id = ids.origin.empty() ? message.id() : ids.origin;
  if (id.empty() || id.size() > kMaxWireId) return;
  if (id.ends_with(kReferenceMark)) {
    id.resize(id.size() - kReferenceMark.size());
  } else if (const auto& content = reading.content;
             content && (!content->imageBase64.empty() || !content->voiceBase64.empty() || content->imageTooLarge ||
                         content->voiceTooLarge)) {
    // A picture's or clip's data: its message is complete with its
    // reference only.
    return;
  }
  const auto room = rooms_.facts(roomId, ChatRooms::WithMembers::No);
  if (!room) return;
  settled_(ChatStores::tableId(roomId, room->chatType), id);
}

void MessageReceiver::xmppStreamDidReceiveMessage(const Stanza& message) {
  platform::assertMainThread("MessageReceiver::xmppStreamDidReceiveMessage");
  const std::string type = message.type();
  // The server's or a room's "no" to a message of ours.
  if (type == "error") return refusal(message);
  const std::string from = message.from();
  ReceivedMessage context;
  context.from = userPart(from);
  context.chatType = kChatSingle;
  // The time stays the last one until this stanza's is read.
  context.time = last_.time;
  last_ = context;

  // A room speaking through the stream: the chat server's word that the
  // user's membership of a room changed (a headline from the room's own
  // address holding its subject) asks for that room; an occupant writing
  // to the user alone is kept (see receivePrivate), whatever else it
  // carries. The room's own posts and subject reach the room's handler and
  // the room part, and are taken there. An invitation to a room (a
  // colleague's direct one, or the room's on his behalf) is followed or
  // shown (ChatRooms::followInvitation).
  if (auto invitation = invitationOf(message)) return rooms_.followInvitation(invitation->room, invitation->inviter);
  // Only the server itself writes from its own address.
  if (const xmlNode* account = message.child("not-kept", kNotKeptNamespace);
      account && type != "error" && from == session_.ownDomain())
    return notKept(message, account);
  if (domainPart(from).find("conference") != std::string::npos) {
    if (type == "headline" && resourcePart(from).empty()) {
      if (xmlNodePtr subject = message.child("subject"); subject && !Stanza::textOf(subject).empty())
        rooms_.refreshRoom(userPart(from));
    } else if (type != "groupchat" && !resourcePart(from).empty()) {
      receivePrivate(message);
    }
    return;
  }
  // Read on the stream's thread as it arrived, else here.
  std::optional<BodyReading> readHere;
  const BodyReading* reading = preparedReading(message, BodyReading::Kind::OneToOne);
  if (!reading) reading = &readHere.emplace(readOneToOne(message));
  const std::string& plain = reading->text;
  // Named by its writer (the sender; a notice's sender too, as all senders
  // share one broadcast conversation) and his id. The server's stamp counts
  // when it is the user's own account's. Its words are those of its
  // document (a body of ours ends with the time it was sent: sent again,
  // the same message may come with another).
  const std::string_view words =
      reading->content ? std::string_view(plain).substr(0, plain.find(kTimeSeparator)) : std::string_view(plain);
  if (!nameInStream(context, bareOf(from), idsOf(message, bareOf(session_.myJID)), "", words, message)) return;
  last_ = context;
  // A headline (a server's announcement, an event) is no conversation: its
  // text is shown as a notice from where it came; one without a text is
  // nothing to show.
  if (type == "headline") {
    if (blank(plain)) {
      std::fprintf(stderr, "chat: dropped a headline without text from '%s'\n", from.c_str());
      return;
    }
    context.kind = MessageKind::Notice;
    context.time = timeOfPlain(message);
    last_ = context;
    ReceivedMessage notice = context;
    notice.text = plain.size() > kMaxBodyText ? tooLargeWords("ChatReceivedTextTooLarge", kMaxBodyText) : plain;
    store_(notice);
    return;
  }
  if (blank(plain)) return;
  // This client's own format (a body document, its send time after it;
  // a body without one is stamped with the time it arrived); anything else
  // (a standard client's text) is the plain text it is, at its delay stamp
  // or the time it arrived.
  const std::optional<BodyContent>& content = reading->content;
  // (The arrival's time is formatted only when it is used: it costs more
  // than the rest of the text's reading here.)
  context.time = !content ? timeOfPlain(message) : reading->sendTime ? *reading->sendTime : getSendTime();
  // A stanza without an id is kept at each delivery: it cannot be told
  // from another message of the same words and second, and losing a
  // genuine message is worse than showing a rare redelivery twice.
  last_ = context;
  if (content) storeContent(*content, context);
  else storePlain(plain, context);

  notifyInBackground(context.from, [&] { return QuelorDBUtils::queryNameHrmResourceByloginid(context.from); });
}

void MessageReceiver::notKept(const Stanza& message, const xmlNode* account) {
  const std::string limit = Stanza::attributeOf(account, "limit");
  // At the time of the first one not kept (the server tells it after the
  // messages it kept).
  const std::string time = timeOfPlain(message);
  for (const xmlNode* sender : Stanza::childrenOf(account, "sender")) {
    auto writer = platform::Jid::parse(Stanza::attributeOf(sender, "jid"));
    const std::string count = Stanza::attributeOf(sender, "count");
    if (!writer || writer->node().empty() || writer->domain() != session_.ownDomain() || count.empty()) continue;
    ReceivedMessage row;
    row.from = writer->node();
    row.chatType = kChatSingle;
    row.kind = MessageKind::Text;
    row.time = time;
    std::string words = platform::localizedString("ChatOfflineNotKept");
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{count}", count}, {"{limit}", limit}})
      if (const size_t at = words.find(key); at != std::string::npos) words.replace(at, key.size(), value);
    row.text = words;
    // The server sends its account once; delivered again (a resumed
    // stream), it is the same row.
    row.wireId = boundedName("server\nnot kept\n" + boundedId(message.id(), message.from()) + "\n" + writer->bare());
    last_ = row;
    store_(row);
  }
}

void MessageReceiver::roomPostsMayBeMissing(const std::string& roomId, const std::string& before) {
  platform::assertMainThread("MessageReceiver::roomPostsMayBeMissing");
  const auto room = rooms_.facts(roomId, ChatRooms::WithMembers::No);
  if (!room) return;
  ReceivedMessage row;
  row.from = roomId;
  row.chatType = room->chatType;
  // The room says it: shown under its name, no one's card.
  row.senderNick = room->groupName;
  row.groupName = room->groupName;
  row.creator = room->creator;
  row.membersText = room->membersText;
  row.kind = MessageKind::Text;
  row.text = platform::localizedString("ChatRoomPostsMayBeMissing");
  row.time = localTimeOfStamp(before);
  if (row.time.empty()) row.time = getSendTime();
  // One row per gap, however often the same gap is found.
  row.wireId = boundedName("room\nmay be missing before\n" + before);
  last_ = row;
  store_(row);
}

void MessageReceiver::receivePrivate(const Stanza& message) {
  const std::string roomId = userPart(message.from());
  const std::string plain = plainTextOf(message);
  const auto room = rooms_.facts(roomId, ChatRooms::WithMembers::No);
  if (blank(plain) || !room) return;
  const RoomSenders::Sender writer = rooms_.senders().identify(message, session_.myJID, rooms_.ownNick());
  if (writer.kind == RoomSenders::Kind::Echo || writer.kind == RoomSenders::Kind::Own) return;
  ReceivedMessage context;
  context.time = timeOfPlain(message);
  if (writer.kind == RoomSenders::Kind::Colleague) {
    // A colleague the room names: his one-to-one conversation.
    context.from = writer.loginId;
    context.chatType = kChatSingle;
  } else {
    // Known only by nickname: in the room's conversation, under it.
    context.from = roomId;
    context.chatType = room->chatType;
    context.senderNick = writer.nick;
    context.groupName = room->groupName;
    context.creator = room->creator;
    context.membersText = room->membersText;
  }
  // An occupant's private message comes from his address in the room.
  const std::string from = message.from();
  if (!nameInStream(context, from, idsOf(message, bareOf(session_.myJID)), "", plain, message)) return;
  last_ = context;
  storePlain(plain, context);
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

void MessageReceiver::xmppRoomDidReceiveMessage(const Stanza& message) {
  platform::assertMainThread("MessageReceiver::xmppRoomDidReceiveMessage");
  if (message.type() == "error") return refusal(message);
  const std::string from = message.from();
  const std::string roomId = userPart(from);
  const auto children = elementChildren(message.root());

  const xmlNode* body = message.child("body");
  if (!body) {
    // The server's notice that a room is open: the chat server has it now.
    for (const xmlNode* child : children) {
      bool unlocked = Stanza::textOf(child).find(kRoomUnlocked) != std::string::npos;
      for (const xmlNode* c : elementChildren(child))
        unlocked = unlocked || Stanza::serialize(c).find(kRoomUnlocked) != std::string::npos;
      if (unlocked) {
        rooms_.refreshRoom(roomId);
        break;
      }
    }
    return;
  }
  const xmlNode* delay = message.child("delay", "urn:xmpp:delay");
  const std::string stamp = delay ? Stanza::attributeOf(delay, "stamp") : std::string();
  // The document travels as the body's text (escaped), or, from some
  // clients, as the body's own element; a standard client's text is plain.
  // Read on the stream's thread as it arrived, else here.
  std::optional<BodyReading> readHere;
  const BodyReading* reading = preparedReading(message, BodyReading::Kind::Room);
  if (!reading) reading = &readHere.emplace(readRoom(message));
  const bool escaped = reading->escaped;
  const std::string& text = reading->text;

  if (text.find("<fileupdate") != std::string::npos) {
    rooms_.getGroupFilesInfo(roomId);
    return;
  }
  // The writer: by the real address the room gives, else by nickname
  // alone (a nickname of the form "<login id>||mobile" is anyone's to take).
  const RoomSenders::Sender writer = rooms_.senders().identify(message, session_.myJID, rooms_.ownNick());
  // The room names the user the writer: it has his post.
  if (writer.kind == RoomSenders::Kind::Echo || writer.kind == RoomSenders::Kind::Own)
    roomHasCopy(message, *reading, roomId);
  // The room's echo of a message sent from here, which is stored already.
  if (writer.kind == RoomSenders::Kind::Echo) return;
  const bool named = writer.kind == RoomSenders::Kind::Colleague || writer.kind == RoomSenders::Kind::Own;
  const std::string sender = named ? writer.loginId : writer.nick;

  // A room this client does not know.
  const auto room = rooms_.facts(roomId, ChatRooms::WithMembers::No);
  if (!room) return;

  ReceivedMessage context;
  context.from = roomId;
  context.chatType = room->chatType;
  if (named) context.sender = writer.loginId;
  else context.senderNick = writer.nick;
  context.own = writer.kind == RoomSenders::Kind::Own;
  context.groupName = room->groupName;
  context.creator = room->creator;
  context.membersText = room->membersText;
  context.time = last_.time;
  last_ = context;

  // The server learns how far the room has been delivered. Its answer is
  // awaited under an id of its own: one id for every marker (the user's
  // name) left each answer unknown, and a second marker in flight would
  // take the first one's.
  {
    Stanza iq = session_.ownRequest("set");
    xmlNodePtr query = iq.addChild("query", kRoomAdminNamespace);
    iq.addTextChild("roomid", roomId, {}, query);
    iq.addTextChild("lasttime", stamp, {}, query);
    session_.notify(iq);
  }

  // The same post twice (a redelivery, a history replayed at a join) is
  // stored once: known by its writer and his id for it (the repeat rule,
  // MessageReceiver.h), within the room's stamp when the room stamped it.
  // A post without any id is known by its writer, stamp and text only when
  // the room stamped it; one that comes live without an id is kept each
  // time, however like the last it is.
  const StanzaIds ids = idsOf(message, bareOf(from));
  const std::string writerKey = named ? "user " + writer.loginId : "nick " + writer.nick;
  // The room's stamp names a post; the server's mark on a post it hands
  // over again (a delay of the user's own address) does not.
  const std::string roomStamp = handedOverBefore(message, session_.myJID) ? std::string() : stamp;
  if (!nameInStream(context, writerKey, ids, roomStamp, text, message)) return;
  if (!roomStamp.empty()) context.earlierWireId = earlierWireIdOf(message, sender, roomStamp, text);
  // Written by the user himself (another device of his, or his own post
  // the room gives back under the nickname he joins with): his row of it,
  // when he sent it from here, carries the id it came under.
  const bool byUser = writer.kind == RoomSenders::Kind::Own ||
                      (writer.kind == RoomSenders::Kind::Nick && writer.nick == rooms_.ownNick());
  if (byUser) {
    const std::string& own = ids.origin.empty() ? ids.stanza : ids.origin;
    if (own.size() <= kMaxWireId) context.ownCopyOf = own;
  }

  // A stamp that does not read leaves the message its arrival time.
  context.time = localTimeOfStamp(stamp);
  if (context.time.empty()) context.time = getSendTime();
  last_ = context;
  // A document of ours (escaped, or the body's element) is read as such;
  // anything else is the plain text a standard client wrote.
  if (reading->content) storeContent(*reading->content, context);
  else if (escaped && !blank(text)) storePlain(text, context);
  if (escaped) notifyInBackground(roomId, [&] { return room->groupName; });
}

}  // namespace nimbra::im
