// The chat server's own requests of the chat manager and its rooms: the
// one handler of every iq reply (room list, room files, mobile settings,
// client key), room presences, room creation with its configuration form,
// member changes, leave and dissolve, and the recent-chat rows of rooms.
//
// A room list is compared with the rooms joined: kept rooms stay joined,
// gone ones are left, new ones joined. A creation, member change, leave or
// dissolve waits for its completion at most the request time-out; an error
// reply or the time-out ends the wait with the reason for the screen.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/MobileData.h"
#include "im/ChatNamespace.h"
#include "im/MessageData.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"

namespace nimbra::im {

using platform::Db;
using platform::Stanza;

namespace {

// Sends the room requests and follows them to their end through state fields rather than through
// the replies alone. A non-empty roomStyle, editStyle or deleteGroupID means that a creation, a
// member change or a leave is open, and startWait puts a timer beside it. A creation or member
// change is completed by the next room list in takeRoomList, a leave or dissolve by the user's own
// "unavailable" presence. Errors and time-outs end in failWait, which clears the field and tells
// the screen. The field has to be set before the wait starts, or a failure goes unheard.
constexpr const char* kRoomAdminNamespace = "http://jabber.org/protocol/muc/room";
constexpr const char* kDefaultMember = "defaultmember";
// In seconds, like the clock startWait adds it to; used when the setting gives no positive number.
constexpr double kDefaultTimeOut = 30;

// Takes what lies between '@' and '/': "ann@host/phone" gives "host". An address without '@' is
// read from its start, so "host/phone" gives "host" too.
std::string domainOf(const std::string& jid) {
  const size_t at = jid.find('@');
  std::string rest = at == std::string::npos ? jid : jid.substr(at + 1);
  return rest.substr(0, rest.find('/'));
}

// "type", "from" the own JID, "to" its domain, "id" its user: the chat
// server's own requests.
Stanza ownRequest(const std::string& type, const std::string& myJID) {
  Stanza iq("iq");
  iq.setAttribute("type", type);
  iq.setAttribute("from", myJID);
  iq.setAttribute("to", domainOf(myJID));
  // The id is the user's name and so the same for each of these requests. It cannot tell replies
  // apart; xmppStreamDidReceiveIQ goes by the name of the reply's first child instead.
  iq.setAttribute("id", userPart(myJID));
  return iq;
}

bool hasStatus(const Stanza& presence, const char* code) {
  xmlNodePtr x = presence.child("x", platform::kNsMucUser);
  for (xmlNodePtr status : Stanza::childrenOf(x, "status"))
    if (Stanza::attributeOf(status, "code") == code) return true;
  return false;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above ASCII can have, hence the
  // cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The rooms' delegate; the chat manager owns it.
class MessageData::RoomListener final : public platform::XmppRoomDelegate {
 public:
  // Holds only a reference, so the manager has to outlive it. Rooms that are let go get an empty
  // delegate first, and their late events then no longer reach the manager.
  explicit RoomListener(MessageData& owner) : owner_(owner) {}
  void xmppRoomDidCreate(platform::XmppRoom& room) override { owner_.roomDidCreate(room); }
  void xmppRoomDidFail(platform::XmppRoom& room, const platform::Error& reason) override {
    owner_.roomDidFail(room, reason.message());
  }
  void xmppRoomDidReceiveMessage(platform::XmppRoom&, const Stanza& message, const std::string&) override {
    owner_.xmppRoomDidReceiveMessage(message);
  }

 private:
  MessageData& owner_;
};

std::shared_ptr<MessageData::RoomListener> MessageData::makeRoomListener() {
  return std::make_shared<RoomListener>(*this);
}

// Read anew for each request, so a changed setting counts from the next one. "12" gives 12; an
// empty text, "0" or a word parses to 0 and gives the default of 30.
double MessageData::requestTimeOut() const {
  const double seconds = std::strtod(MobileData::sharedInstance().settings().serverTimeOut().c_str(), nullptr);
  return seconds > 0 ? seconds : kDefaultTimeOut;
}

std::string MessageData::roomJid(const std::string& roomId) const {
  return roomId + "@conference." + domainOf(myJID);
}

// ---------------------------------------------------------------------------
// Waits of the room requests

void MessageData::startWait(Wait wait) {
  // There is one timer per kind of wait, so a new request of the same kind restarts the time
  // instead of leaving the old timer to fail it early.
  endWait(wait);
  std::weak_ptr<bool> alive = alive_;
  waitTimers_[wait] = platform::MainLoop::shared().schedule(platform::Clock::now() + requestTimeOut(),
                                                            [this, alive, wait] {
                                                              // The main loop can hold this callback longer than
                                                              // the manager lives; alive_ goes with the manager,
                                                              // so the check comes before any member is used.
                                                              if (alive.expired()) return;
                                                              // The timer has fired, so its entry goes first;
                                                              // otherwise endWait inside failWait would cancel a
                                                              // timer that is already running its callback.
                                                              waitTimers_.erase(wait);
                                                              failWait(wait, "The chat server did not answer in time.");
                                                            });
}

void MessageData::endWait(Wait wait) {
  auto it = waitTimers_.find(wait);
  // Having no timer is normal: failWait calls this whether or not the wait is still running.
  if (it == waitTimers_.end()) return;
  platform::MainLoop::shared().cancel(it->second);
  waitTimers_.erase(it);
}

// Can be called more than once for one request, by its error reply and by its timer. The first
// call clears the state field, later ones find it empty and return before the screen is told, so a
// failure is reported once.
void MessageData::failWait(Wait wait, const std::string& reason) {
  endWait(wait);
  switch (wait) {
    case Wait::Creation:
      if (roomStyle.empty()) return;
      roomStyle.clear();
      break;
    case Wait::MemberChange:
      // editStyle is not set by addGroupLeaguers or deleteGroupMemBer. Whoever calls them sets it
      // beforehand; with it empty, neither a failure nor a completion reaches the screen.
      if (editStyle.empty()) return;
      editStyle.clear();
      addMembersGroupID.clear();
      changedMembers.reset();
      break;
    case Wait::Leave:
      if (deleteGroupID.empty()) return;
      deleteGroupID.clear();
      break;
  }
  if (auto listener = delegate.lock()) listener->roomRequestFailed(reason);
}

// ---------------------------------------------------------------------------
// Replies

bool MessageData::xmppStreamDidReceiveIQ(const Stanza& iq) {
  platform::assertMainThread("MessageData::xmppStreamDidReceiveIQ");
  ++checkCount_;
  // Only results are read here. Error replies to member changes and creations come back through
  // the callbacks given to sendIq.
  if (iq.type() != "result") return true;
  xmlNodePtr first = iq.child("");
  if (!first) return true;
  const std::string name = Stanza::nameOf(first);
  if (name == "rooms") {
    takeRoomList(first);
  } else if (name == "roomfile") {
    // The reply replaces the list held so far. The listener is called once for each "files"
    // element, with the files gathered up to then.
    groupFilesArr.clear();
    for (xmlNodePtr files : Stanza::childrenOf(first, "files")) {
      for (xmlNodePtr f = files->children; f; f = f->next) {
        // The node list also holds text, such as white space between the elements.
        if (f->type != XML_ELEMENT_NODE) continue;
        groupFilesArr.push_back({Stanza::attributeOf(f, "loginid"), Stanza::attributeOf(f, "fileid"),
                                 Stanza::attributeOf(f, "filename"), Stanza::attributeOf(f, "filesize"),
                                 Stanza::attributeOf(f, "createtime"), Stanza::attributeOf(f, "fileuploadername")});
      }
      if (auto listener = delegate.lock()) listener->getGroupFilesData(groupFilesArr);
    }
  } else if (name == "settings") {
    for (xmlNodePtr notice : Stanza::childrenOf(first, "functionnotice")) {
      broadcastManage = Stanza::attributeOf(notice, "value");
      if (auto listener = delegate.lock()) listener->setBroadcastManage(broadcastManage);
      // Every chat drawer on screen follows it (a new one reads the value).
      platform::NotificationCenter::defaultCenter().post(notification::kBroadcastManage, this,
                                                         platform::Value{{"value", broadcastManage}});
    }
  } else if (name == "clientkey") {
    MobileData::sharedInstance().clientKeyValua = Stanza::attributeOf(first, "value");
  }
  return true;
}

// Rebuilds the lists and dictionaries from the reply, brings the joined rooms in line with it, and
// only then completes an open creation or member change, so that the screen finds the new data
// when it is told.
void MessageData::takeRoomList(const xmlNode* rooms) {
  std::vector<RoomRecord> records = readRoomList(rooms);
  allArr.clear();
  groupArr.clear();
  teamArr.clear();
  idGroupNameDict.clear();
  idGroupTypeDict.clear();
  idGroupCreatorDict.clear();
  idGroupMemberDict.clear();

  std::map<std::string, bool> listed;
  for (const RoomRecord& record : records) {
    // An empty subject leaves the name of the recent chat as it is.
    if (!record.subject.empty()) chageLatelyGroupName(record.subject, record.id);
    idGroupNameDict[record.id] = record.name;
    idGroupTypeDict[record.id] = record.type;
    idGroupCreatorDict[record.id] = record.creator;
    idGroupMemberDict[record.id] = record.users;
    // A room of another type appears in allArr and the dictionaries only.
    if (record.type == kChatGroup) groupArr.push_back(record);
    if (record.type == kChatRoom) teamArr.push_back(record);
    allArr.push_back(record);
    listed[record.id] = true;
    joinListedRoom(record);
  }
  // Rooms no longer listed are left.
  for (auto it = roomDict.begin(); it != roomDict.end();) {
    // The loop steps on by hand because erase invalidates the iterator and returns the next one.
    if (listed.count(it->first)) {
      ++it;
      continue;
    }
    // The delegate is taken off before leaving, so that nothing the room reports on its way out is
    // handled any more.
    it->second->setDelegate({});
    it->second->leave();
    it = roomDict.erase(it);
  }

  auto listener = delegate.lock();
  if (listener) listener->reloadGroupListData();
  if (!idGroupMemberDict.empty()) changeLatelyGroupMember(idGroupMemberDict);

  if (roomStyle == kChatRoom || roomStyle == kChatGroup) {
    // Kept in a local because roomStyle is cleared before the listener is called. The listener
    // then sees the creation closed and may start another, and a later failWait stays silent.
    const std::string style = roomStyle;
    const bool isThisFile = style == kChatRoom && isAtPersonListFile;
    roomStyle.clear();
    endWait(Wait::Creation);
    if (listener) listener->creatGroupChat(roomJid(teamId), style, isThisFile);
  }
  if (editStyle == "add" || editStyle == "delete") {
    // Runs after changeLatelyGroupMember, so for this room the members of the change win over
    // those of the list. Without changedMembers an empty list is passed and the row gets
    // kDefaultMember.
    changedMembersArr(changedMembers.value_or(std::vector<std::string>{}), addMembersGroupID);
    changedMembers.reset();
    addMembersGroupID.clear();
    editStyle.clear();
    endWait(Wait::MemberChange);
    if (listener) listener->hideDeleteLoadingView();
  }
}

void MessageData::joinListedRoom(const RoomRecord& record) {
  if (!xmppStream || !roomListener_) return;
  if (auto held = roomDict.find(record.id); held != roomDict.end()) return;  // joined already
  auto jid = platform::Jid::parse(roomJid(record.id));
  // An id that makes no valid address is skipped; the other rooms of the list are still joined.
  if (!jid) return;
  auto room = std::make_shared<platform::XmppRoom>(*xmppStream, *jid);
  room->setDelegate(roomListener_);
  // The server sends the room's history from the time the user joined.
  Stanza history("history");
  // strtod turns an empty or unreadable join time into 0, so the history request carries a
  // formatted date in that case too.
  const double joined = std::strtod(record.jointime.c_str(), nullptr);
  history.addTextChild("jointime", platform::dates::format(joined, "yyyy-MM-dd HH:mm:ss"));
  // The nickname is the login id with "||mobile" behind it, the form the presence handler compares
  // with. A room whose join could not be started is not kept in roomDict, so the next room list
  // tries it again.
  if (!room->join(ownUser() + "||mobile", history)) return;
  roomDict[record.id] = room;
}

void MessageData::sessionStarted(bool resumed) {
  // A new session has no room occupancy: every listed room is joined anew.
  if (resumed) return;
  // The old room objects are dropped without leave(), as their occupancy ended with the session.
  // With roomDict empty, joinListedRoom no longer takes the rooms of the next list for joined
  // ones.
  for (auto& [id, room] : roomDict) room->setDelegate({});
  roomDict.clear();
}

// Unlike sessionStarted this also lets go of xmppRoom, the room being created. Delegates are
// removed first because others may still share the room objects.
void MessageData::dropRooms() {
  for (auto& [id, room] : roomDict) room->setDelegate({});
  roomDict.clear();
  if (xmppRoom) xmppRoom->setDelegate({});
  xmppRoom.reset();
}

void MessageData::xmppStreamDidReceivePresence(const Stanza& presence) {
  platform::assertMainThread("MessageData::xmppStreamDidReceivePresence");
  const std::string from = presence.from();
  if (domainOf(from).find("conference") == std::string::npos) return;
  const std::string type = lower(presence.type());
  // In XMPP a presence without a type means available. One without child elements is taken as a
  // sign that the rooms changed, and the list is asked for again.
  if ((type.empty() || type == "available") && !presence.child("")) {
    getGrouplistData();
    return;
  }
  if (type != "unavailable") return;
  // Only the user's own departure from the room being left or dissolved
  // completes it; another occupant leaving changes nothing.
  const std::string roomId = userPart(from);
  const size_t slash = from.find('/');
  const std::string nickname = slash == std::string::npos ? "" : from.substr(slash + 1);
  // Status 110 is how the multi-user chat protocol marks a presence as the receiver's own; the
  // nickname serves when it is not there.
  const bool own = hasStatus(presence, "110") || nickname == ownUser() + "||mobile";
  // Ids are compared without regard to case, since a server may send the room's address back case
  // folded.
  if (!own || deleteGroupID.empty() || lower(roomId) != lower(deleteGroupID)) return;
  if (auto room = roomDict.find(roomId); room != roomDict.end()) {
    room->second->setDelegate({});
    roomDict.erase(room);
  }
  // Copied before the field is cleared, because deleteLatelyGroup still needs the id. Clearing it
  // makes a repeated departure presence do nothing.
  const std::string left = deleteGroupID;
  deleteGroupID.clear();
  endWait(Wait::Leave);
  getGrouplistData();
  deleteLatelyGroup(left);
  if (auto listener = delegate.lock()) listener->hideLeaveLoadingView();
}

// ---------------------------------------------------------------------------
// Requests

void MessageData::getBroadcastManage() {
  // No wait is started. The value arrives with a "settings" reply in xmppStreamDidReceiveIQ, which
  // stores it in broadcastManage and passes it on.
  Stanza iq = ownRequest("get", myJID);
  iq.addChild("query", chatNamespace("mobilesetting"));
  if (sink_) sink_->sendElement(iq);
}

void MessageData::creatChatRoom(const std::vector<std::string>& members, const std::string& name,
                                const std::string& style) {
  platform::assertMainThread("MessageData::creatChatRoom");
  // The members, name, style and id are kept in fields because the join is only the first step;
  // roomDidCreate reads them once the server has made the room.
  groupMembersArr = members;
  teamId = MobileData::GUIDString();
  roomName = name;
  // Set before startWait and the checks that follow: failWait reports a failed creation only while
  // roomStyle is not empty.
  roomStyle = style;
  startWait(Wait::Creation);
  if (!xmppStream || !roomListener_) return failWait(Wait::Creation, "The chat is not connected.");
  auto jid = platform::Jid::parse(roomJid(teamId));
  if (!jid) return failWait(Wait::Creation, jid.error().message());
  // The room's id as the server names it (the address prepared, so case
  // folded): the member request, the announcement and the room's messages
  // then all carry one id, and the room is one recent chat, not two.
  teamId = jid->node();
  // A room left from an earlier creation is silenced before it is replaced, so its late answer
  // cannot be handled as this one's.
  if (xmppRoom) xmppRoom->setDelegate({});
  xmppRoom = std::make_shared<platform::XmppRoom>(*xmppStream, *jid);
  xmppRoom->setDelegate(roomListener_);
  if (auto joined = xmppRoom->join(ownUser() + "||mobile"); !joined)
    return failWait(Wait::Creation, joined.error().message());
}

void MessageData::roomDidCreate(platform::XmppRoom& room) {
  std::weak_ptr<bool> alive = alive_;
  if (xmppRoom.get() != &room) {
    // A listed room the join brought back to life: opened with the
    // server's defaults rather than left locked. (The room being created
    // is configured even when a room list already ended its wait.)
    room.configure(std::nullopt, [](platform::Result<void>) {});
    return;
  }
  Stanza form("x", platform::kNsDataForms);
  auto field = [&](const char* var, const std::string& value) {
    xmlNodePtr f = form.addChild("field");
    Stanza::setAttributeOf(f, "var", var);
    form.addTextChild("value", value, {}, f);
  };
  // Name and creator travel in one field: room "Team" made by "ann" is sent as "Team|||ann". The
  // description below carries the style of the room.
  field("muc#roomconfig_roomname", roomName + "|||" + ownUser());
  field("FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig");
  field("muc#roomconfig_maxusers", "1000");
  field("muc#roomconfig_roomdesc", roomStyle);
  field("muc#roominfo_subject", roomName);
  field("muc#roomconfig_persistentroom", "1");
  // Only a failure is acted on. Success leaves the wait open, since the room list is what
  // completes the creation.
  room.configure(form, [this, alive](platform::Result<void> done) {
    if (alive.expired()) return;
    if (!done) failWait(Wait::Creation, done.error().message());
  });

  // The creator has to be among the members sent, and is added only when not already there, so
  // that the id does not appear twice.
  if (std::find(groupMembersArr.begin(), groupMembersArr.end(), ownUser()) == groupMembersArr.end())
    groupMembersArr.push_back(ownUser());
  // Sent right after the configuration, without waiting for its answer. If both fail, the second
  // failWait finds roomStyle empty and stays silent.
  Stanza iq("iq");
  iq.setAttribute("type", "set");
  xmlNodePtr query = iq.addChild("query", std::string(kRoomAdminNamespace) + "#adduser");
  iq.addTextChild("roomid", teamId, {}, query);
  xmlNodePtr users = iq.addChild("users", {}, query);
  for (const std::string& member : groupMembersArr) iq.addTextChild("loginid", member, {}, users);
  if (!sink_) return;
  sink_->sendIq(iq, [this, alive](platform::Result<Stanza> reply) {
    if (alive.expired()) return;
    if (!reply) return failWait(Wait::Creation, reply.error().message());
  }, requestTimeOut());
}

void MessageData::roomDidFail(platform::XmppRoom& room, const std::string& reason) {
  // Failures of rooms joined from the list are passed over, as is one that comes after the
  // creation has ended.
  if (xmppRoom.get() == &room && !roomStyle.empty()) failWait(Wait::Creation, reason);
}

void MessageData::addGroupLeaguers(const std::vector<std::string>& members, const std::string& roomId) {
  platform::assertMainThread("MessageData::addGroupLeaguers");
  Stanza iq("iq");
  iq.setAttribute("type", "set");
  xmlNodePtr query = iq.addChild("query", std::string(kRoomAdminNamespace) + "#adduser");
  iq.addTextChild("roomid", roomId, {}, query);
  xmlNodePtr users = iq.addChild("users", {}, query);
  for (const std::string& member : members) iq.addTextChild("loginid", member, {}, users);
  // Started before the sink is looked at, so that both ways out go through failWait, which also
  // clears the fields of the change.
  startWait(Wait::MemberChange);
  std::weak_ptr<bool> alive = alive_;
  if (!sink_) return failWait(Wait::MemberChange, "The chat is not connected.");
  // Done on the server: the room list that follows completes the change.
  sink_->sendIq(iq, [this, alive](platform::Result<Stanza> reply) {
    if (alive.expired()) return;
    if (!reply) return failWait(Wait::MemberChange, reply.error().message());
    // The reply itself carries no member list. The new room list is requested, and takeRoomList
    // ends the wait when it arrives.
    getGrouplistData();
  }, requestTimeOut());
}

void MessageData::deleteGroupMemBer(const std::string& loginId, const std::string& roomId) {
  platform::assertMainThread("MessageData::deleteGroupMemBer");
  Stanza iq("iq");
  iq.setAttribute("type", "set");
  // Takes one login id directly under the query, where "#adduser" takes a "users" list. leaveRoom
  // sends the same request with the user's own id.
  xmlNodePtr query = iq.addChild("query", std::string(kRoomAdminNamespace) + "#removeuser");
  iq.addTextChild("roomid", roomId, {}, query);
  iq.addTextChild("loginid", loginId, {}, query);
  startWait(Wait::MemberChange);
  std::weak_ptr<bool> alive = alive_;
  if (!sink_) return failWait(Wait::MemberChange, "The chat is not connected.");
  sink_->sendIq(iq, [this, alive](platform::Result<Stanza> reply) {
    if (alive.expired()) return;
    if (!reply) return failWait(Wait::MemberChange, reply.error().message());
    getGrouplistData();
  }, requestTimeOut());
}

void MessageData::changeRoomName(const std::string& name, const std::string& roomId) {
  // Changes nothing locally. The recent chat takes the new name when a room list brings it as the
  // subject.
  Stanza message("message");
  message.setAttribute("type", "groupchat");
  message.setAttribute("to", roomJid(roomId));
  message.addTextChild("subject", name);
  if (sink_) sink_->sendElement(message);
}

void MessageData::leaveRoom(const std::string& roomId) {
  platform::assertMainThread("MessageData::leaveRoom");
  // deleteGroupID has to hold the room's id by now: the departure presence is matched against it,
  // and failWait is silent without it.
  startWait(Wait::Leave);
  // Leaving ends the presence in the room, while the request below takes the user off its member
  // list. The room stays in roomDict until the server's presence confirms the departure.
  if (auto room = roomDict.find(roomId); room != roomDict.end()) room->second->leave();
  Stanza iq = ownRequest("set", myJID);
  xmlNodePtr query = iq.addChild("query", std::string(kRoomAdminNamespace) + "#removeuser");
  iq.addTextChild("roomid", roomId, {}, query);
  iq.addTextChild("loginid", ownUser(), {}, query);
  if (sink_) sink_->sendElement(iq);
}

void MessageData::destroyRoom(const std::string& roomId) {
  platform::assertMainThread("MessageData::destroyRoom");
  startWait(Wait::Leave);
  auto room = roomDict.find(roomId);
  // Only a joined room has the object the destroy request goes through, so for other rooms the
  // wait ends at once with a reason.
  if (room == roomDict.end()) return failWait(Wait::Leave, "The room is not joined.");
  std::weak_ptr<bool> alive = alive_;
  // As with leaving, success is not the end: the user's own "unavailable" presence completes it
  // and removes the recent chat.
  room->second->destroy("", [this, alive](platform::Result<void> done) {
    if (alive.expired()) return;
    if (!done) failWait(Wait::Leave, done.error().message());
  });
}

void MessageData::deleteGroupFile(const std::string& fileId, const std::string& roomId) {
  Stanza iq = ownRequest("set", myJID);
  xmlNodePtr query = iq.addChild("query", chatNamespace("roominfo"));
  iq.addTextChild("fileid", fileId, {}, query);
  // Checked before either stanza goes out, so the room is not told of a deletion that was never
  // requested.
  if (!sink_) return;
  sink_->sendElement(iq);
  Stanza message("message");
  message.setAttribute("type", "groupchat");
  message.setAttribute("to", roomJid(roomId));
  // Sent to the whole room as a group message, so that the other members' clients can learn that
  // the files changed.
  message.addTextChild("body", "<fileupdate/>");
  sink_->sendElement(message);
}

// ---------------------------------------------------------------------------
// Recent-chat rows of rooms

std::string MessageData::getMembersStr(const std::vector<std::string>& members) {
  // An empty list becomes the word "defaultmember" rather than an empty text; {"a", "b"} becomes
  // "a,b".
  if (members.empty()) return kDefaultMember;
  std::string joined;
  for (const std::string& m : members) joined += (joined.empty() ? "" : ",") + m;
  return joined;
}

void MessageData::deleteLatelyGroup(const std::string& roomId) {
  // changeLately gets the change twice, as SQL for the table and as a function for the rows in
  // memory. The two have to select the same rows, and the list is published only when it returns
  // true.
  if (changeLately("DELETE FROM \"Lately\" WHERE loginid = ?", {roomId}, [&](std::vector<LatelyRow>& rows) {
        std::erase_if(rows, [&](const LatelyRow& row) { return row.loginid == roomId; });
      }))
    publishLately();
}

void MessageData::chageLatelyGroupName(const std::string& name, const std::string& roomId) {
  // The values are bound in the order of the question marks, so the room id comes first and last
  // and the name twice between them.
  if (changeLately("UPDATE \"Lately\" SET loginid = ?, groupName = ?, name = ? WHERE loginid = ?",
                   {roomId, name, name, roomId}, [&](std::vector<LatelyRow>& rows) {
                     for (LatelyRow& row : rows) {
                       if (row.loginid != roomId) continue;
                       row.groupName = name;
                       row.name = name;
                     }
                   }))
    publishLately();
}

void MessageData::changedMembersArr(const std::vector<std::string>& members, const std::string& roomId) {
  const std::string joined = getMembersStr(members);
  if (changeLately("UPDATE \"Lately\" SET loginid = ?, members = ? WHERE loginid = ?", {roomId, joined, roomId},
                   [&](std::vector<LatelyRow>& rows) {
                     for (LatelyRow& row : rows)
                       if (row.loginid == roomId) row.members = joined;
                   }))
    publishLately();
}

void MessageData::changeLatelyGroupMember(const std::map<std::string, std::vector<std::string>>& members) {
  // Collects the outcome over the rooms, so a list of many rooms publishes the recent chats once
  // at most.
  bool changed = false;
  for (const auto& [roomId, list] : members) {
    // A room listed without members keeps the members its row already has; getMembersStr would
    // otherwise put "defaultmember" in their place.
    if (list.empty()) continue;
    const std::string joined = getMembersStr(list);
    // |= evaluates the call each time. Written as changed || changeLately(...), the rooms after
    // the first change would not be updated.
    changed |= changeLately("UPDATE \"Lately\" SET members = ? WHERE loginid = ?", {joined, roomId},
                            [&](std::vector<LatelyRow>& rows) {
                              for (LatelyRow& row : rows)
                                if (row.loginid == roomId) row.members = joined;
                            });
  }
  if (changed) publishLately();
}

}  // namespace nimbra::im
