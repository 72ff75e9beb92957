// The receiving of the chat manager: one-to-one messages and broadcast
// notices from the stream, room messages from the joined rooms, their body
// documents read and stored through the recent-chat and record operations,
// and a local notification while the application is in the background.
// Everything runs on the main thread, one stanza at a time, in arrival
// order.
#include <algorithm>

#include "core/MobileData.h"
#include "directory/QuelorDBUtils.h"
#include "im/ChatNamespace.h"
#include "im/MessageData.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "core/text/CommonFunc.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

constexpr const char* kRoomAdminNamespace = "http://jabber.org/protocol/muc/room";
// The server's notice that a room it created for us is open.
constexpr const char* kRoomUnlocked = "该房间现在已解锁";
// How many recent messages of a room are remembered to drop repeats.
constexpr size_t kRepeatMemory = 200;

std::string domainOf(const std::string& jid) {
  const size_t at = jid.find('@');
  std::string rest = at == std::string::npos ? jid : jid.substr(at + 1);
  return rest.substr(0, rest.find('/'));
}

std::string resourceOf(const std::string& jid) {
  const size_t slash = jid.find('/');
  return slash == std::string::npos ? "" : jid.substr(slash + 1);
}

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

}  // namespace

void MessageData::xmppStreamDidReceive(const Stanza& stanza) {
  platform::assertMainThread("MessageData::xmppStreamDidReceive");
  const std::string name = stanza.name();
  if (name == "iq")
    (void)xmppStreamDidReceiveIQ(stanza);
  else if (name == "presence")
    xmppStreamDidReceivePresence(stanza);
  else if (name == "message")
    xmppStreamDidReceiveMessage(stanza);
}

void MessageData::xmppStreamDidReceiveMessage(const Stanza& message) {
  platform::assertMainThread("MessageData::xmppStreamDidReceiveMessage");
  if (message.type() == "error") return;
  const std::string from = message.from();
  receiveResource.clear();
  receiveCreator.clear();
  receiveMember.clear();
  receiveGroupName.clear();
  receiveId = userPart(from);
  receiveChatType = kChatSingle;

  // A room speaking through the stream: a new subject is a new name.
  if (domainOf(from).find("conference") != std::string::npos) {
    if (xmlNodePtr subject = message.child("subject"); subject && !Stanza::textOf(subject).empty())
      getGrouplistData();
    return;
  }
  xmlNodePtr bodyNode = message.child("body");
  if (!bodyNode) return;
  const std::string body = Stanza::textOf(bodyNode);
  const size_t separator = body.find(kTimeSeparator);
  const std::string encoded = body.substr(0, separator);
  // A body without its send time is stamped with the time it arrived.
  receiveTime = separator == std::string::npos ? getSendTime()
                                               : body.substr(separator + std::string_view(kTimeSeparator).size());
  if (auto xml = CommonFunc::textFromBase64String(encoded); xml && !xml->empty()) parserXmlWithData(*xml);

  notifyInBackground(receiveId, QuelorDBUtils::queryNameHrmResourceByloginid(receiveId));
}

void MessageData::notifyInBackground(const std::string& conversation, const std::string& name) {
  if (platform::Application::shared().state() != platform::ApplicationState::Background) return;
  if (isOff("receiveState") || isOff(conversation)) return;
  platform::LocalNotification note;
  note.alertAction = platform::localizedString("OK", "");
  note.alertBody = platform::localizedString("You got a message from", "") + name;
  note.soundName = "alert.wav";
  platform::Application::shared().presentLocalNotificationNow(note);
}

bool MessageData::isRepeat(const std::string& roomId, const std::string& key) {
  auto& seen = recentRoomKeys_[roomId];
  if (std::find(seen.begin(), seen.end(), key) != seen.end()) return true;
  if (seen.size() >= kRepeatMemory) seen.erase(seen.begin());
  seen.push_back(key);
  return false;
}

void MessageData::xmppRoomDidReceiveMessage(const Stanza& message) {
  platform::assertMainThread("MessageData::xmppRoomDidReceiveMessage");
  if (message.type() == "error") return;
  const std::string from = message.from();
  const std::string roomId = userPart(from);
  const auto children = elementChildren(message.root());

  if (children.size() == 1) {
    // The server's notice that a room is open: the room list has it now.
    for (const xmlNode* c : elementChildren(children[0])) {
      if (Stanza::serialize(c).find(kRoomUnlocked) != std::string::npos) {
        getGrouplistData();
        break;
      }
    }
    if (Stanza::textOf(children[0]).find(kRoomUnlocked) != std::string::npos) getGrouplistData();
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
    getGroupFilesInfo(roomId);
    return;
  }
  // The occupant's nickname; mobile clients join as "<login id>||mobile".
  std::string sender = resourceOf(from);
  if (sender.find("mobile") != std::string::npos) sender = sender.substr(0, sender.find("||"));
  // The room's echo of an own message, which is stored already.
  if (sender == ownUser()) return;

  const auto name = idGroupNameDict.find(roomId);
  const auto type = idGroupTypeDict.find(roomId);
  const auto creator = idGroupCreatorDict.find(roomId);
  const std::string groupName = name == idGroupNameDict.end() ? "" : splitRoomName(name->second).first;
  const std::string chatKind = type == idGroupTypeDict.end() ? "" : type->second;
  const std::string roomCreator = creator == idGroupCreatorDict.end() ? "" : creator->second;
  // A room this client does not know.
  if (groupName.empty() && chatKind.empty() && roomCreator.empty()) return;

  receiveResource = sender;
  receiveId = roomId;
  receiveGroupName = groupName;
  receiveChatType = chatKind;
  receiveCreator = roomCreator;
  receiveMember.clear();
  if (auto members = idGroupMemberDict.find(roomId); members != idGroupMemberDict.end()) {
    for (const std::string& m : members->second) receiveMember += (receiveMember.empty() ? "" : ",") + m;
  }

  // The server learns how far the room has been delivered.
  {
    Stanza iq("iq");
    iq.setAttribute("type", "set");
    iq.setAttribute("from", myJID);
    iq.setAttribute("to", domainOf(myJID));
    iq.setAttribute("id", ownUser());
    xmlNodePtr query = iq.addChild("query", kRoomAdminNamespace);
    iq.addTextChild("roomid", roomId, {}, query);
    iq.addTextChild("lasttime", stamp, {}, query);
    if (sink_) sink_->sendElement(iq);
  }

  // The same message twice (a redelivery, a history replayed at a join) is
  // stored once: known by its id, else by sender, stamp and text.
  const std::string id = message.id();
  if (isRepeat(roomId, id.empty() ? sender + "\n" + stamp + "\n" + text : "id\n" + id)) return;

  // A stamp that does not read leaves the message its arrival time.
  receiveTime = localTimeOfStamp(stamp);
  if (receiveTime.empty()) receiveTime = getSendTime();
  parserXmlWithData(text);
  if (escaped) notifyInBackground(roomId, groupName);
}

void MessageData::parserXmlWithData(std::string_view xml) {
  auto content = readBody(xml);
  // A body that is not one of ours, too large or hostile stores nothing.
  if (!content) return;
  storeBody(std::move(*content));
}

void MessageData::storeBody(BodyContent content) {
  if (!content.text.empty()) {
    if (content.notice)
      creatDatabase(kChatBroadcast, content.text, "", "", "", kChatBroadcast, "", "", kChatBroadcast, "", "0");
    else
      creatDatabase("", content.text, "", "", "", "", "", "", "", "", "0");
    (void)changeToShowText(content.text, "", "", content.notice ? MessageKind::Notice : MessageKind::Text,
                           receiveChatType, "", "0");
  }
  if (!content.imageBase64.empty()) {
    if (auto bytes = CommonFunc::dataWithBase64EncodedString(content.imageBase64); bytes && !bytes->empty()) {
      creatDatabase("", "[图片]", "", "", "", "", "", "", "", "", "0");
      (void)changeToShowText("", platform::stringFromBytes(*bytes), "", MessageKind::Picture, receiveChatType, "",
                             "0");
    }
  }
  if (!content.voiceBase64.empty()) {
    if (auto bytes = CommonFunc::dataWithBase64EncodedString(content.voiceBase64); bytes && !bytes->empty()) {
      creatDatabase("", "[语音]", "", "", "", "", "", "", "", "", "0");
      (void)changeToShowText("", "", platform::stringFromBytes(*bytes), MessageKind::Voice, receiveChatType, "",
                             "0");
    }
  }
  if (!content.address.empty() && !content.latLon.empty()) {
    creatDatabase("", "[位置]", "", "", "", "", "", "", "", "", "0");
    (void)changeToShowText(content.address + "||" + content.latLon, "", "", MessageKind::Location, receiveChatType,
                           "", "0");
  }
}

}  // namespace nimbra::im
