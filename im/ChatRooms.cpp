#include "im/ChatRooms.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/Session.h"
#include "directory/QuelorDBUtils.h"
#include "im/ChatNamespace.h"
#include "im/MessageBody.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/ReleaseAside.h"
#include "platform/base/RunLoop.h"
#include "platform/xmpp/XmppClient.h"
#include "platform/xmpp/XmppRoom.h"

namespace nimbra::im {

using platform::Stanza;

namespace {

constexpr const char* kNotConnected = "The chat is not connected.";

bool hasStatus(const Stanza& presence, const char* code) {
  xmlNodePtr x = presence.child("x", platform::kNsMucUser);
  for (xmlNodePtr status : Stanza::childrenOf(x, "status"))
    if (Stanza::attributeOf(status, "code") == code) return true;
  return false;
}

// An address without its resource.
std::string bareOfAddress(const std::string& address) { return address.substr(0, address.find('/')); }

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The add-members request: the room and every member, in list order.
Stanza addUsers(const std::string& roomId, const std::vector<std::string>& members) {
  Stanza iq("iq");
  iq.setAttribute("type", "set");
  xmlNodePtr query = iq.addChild("query", std::string(kRoomAdminNamespace) + "#adduser");
  iq.addTextChild("roomid", roomId, {}, query);
  xmlNodePtr users = iq.addChild("users", {}, query);
  for (const std::string& member : members) iq.addTextChild("loginid", member, {}, users);
  return iq;
}

// A notice in the one-to-one conversation with `from`, dated now: what
// the user is told of a colleague's invitations he did not follow.
ReceivedMessage noticeFrom(const std::string& from, std::string text) {
  ReceivedMessage notice;
  notice.from = from;
  notice.chatType = kChatSingle;
  notice.kind = MessageKind::Notice;
  notice.time = getSendTime();
  notice.text = std::move(text);
  return notice;
}

}  // namespace

// The rooms' delegate; the room part owns it.
class ChatRooms::RoomListener final : public platform::XmppRoomDelegate {
 public:
  explicit RoomListener(ChatRooms& owner) : owner_(owner) {}
  void xmppRoomDidCreate(platform::XmppRoom& room) override { owner_.roomDidCreate(room); }
  void xmppRoomDidJoin(platform::XmppRoom& room) override { owner_.roomDidJoin(room); }
  void xmppRoomDidFail(platform::XmppRoom& room, const platform::Error& reason) override {
    owner_.roomDidFail(room, reason.message());
  }
  void xmppRoomDidReceiveMessage(platform::XmppRoom& room, const Stanza& message, const std::string&) override {
    owner_.catchUp_.message(room, message);
  }

 private:
  ChatRooms& owner_;
};

ChatRooms::ChatRooms(ChatSession& session, ChatStores& stores, RecentChatStore& recents, const ChatFocus& focus,
                     Listener& listener)
    : session_(session),
      recents_(recents),
      focus_(focus),
      listener_(listener),
      roomListener_(std::make_shared<RoomListener>(*this)),
      catchUp_(
          stores, [this](const Stanza& message) { listener_.roomMessageReceived(message); },
          [this](const std::string& roomId, const std::string& before) {
            listener_.roomPostsMayBeMissing(roomId, before);
          }) {}

// A wait's timer that outlives this object finds it gone (alive_).
ChatRooms::~ChatRooms() { cancelJoinRetry(); }

std::string ChatRooms::roomJid(const std::string& roomId) const { return roomId + "@conference." + session_.ownDomain(); }

std::string ChatRooms::ownNick() const { return session_.ownUser() + "||mobile"; }

std::optional<ChatRooms::Facts> ChatRooms::facts(const std::string& roomId, WithMembers with) const {
  Facts facts;
  if (auto name = idGroupNameDict.find(roomId); name != idGroupNameDict.end())
    facts.groupName = splitRoomName(name->second).first;
  if (auto type = idGroupTypeDict.find(roomId); type != idGroupTypeDict.end()) facts.chatType = type->second;
  if (auto creator = idGroupCreatorDict.find(roomId); creator != idGroupCreatorDict.end())
    facts.creator = creator->second;
  if (facts.groupName.empty() && facts.chatType.empty() && facts.creator.empty()) return std::nullopt;
  facts.membersVersion = membersVersion(roomId);
  if (auto text = memberTexts_->find(roomId); text != memberTexts_->end()) facts.membersText = text->second;
  if (with == WithMembers::No) return facts;
  if (auto members = idGroupMemberDict.find(roomId); members != idGroupMemberDict.end()) {
    facts.members = members->second;
    membersCopied_ += facts.members.size();
  }
  return facts;
}

uint64_t ChatRooms::membersVersion(const std::string& roomId) const {
  auto it = membersVersions_.find(roomId);
  return it == membersVersions_.end() ? 0 : it->second;
}

std::optional<std::string> ChatRooms::lostReason(const std::string& roomId) const {
  auto it = lostRooms_.find(lower(roomId));
  if (it == lostRooms_.end()) return std::nullopt;
  return it->second;
}

bool ChatRooms::departing(const std::string& roomId) const {
  return std::any_of(changes_.begin(), changes_.end(), [&](const auto& entry) {
    return entry.second.kind == Change::Kind::Departure && lower(entry.second.roomId) == lower(roomId);
  });
}

void ChatRooms::roomLost(const std::string& roomId, const std::string& reason) {
  lostRooms_[lower(roomId)] = reason;
  if (auto room = roomDict.find(roomId); room != roomDict.end()) {
    room->second->setDelegate({});
    roomDict.erase(room);
  }
  std::erase_if(toJoin_, [&](const auto& entry) { return entry.first == roomId; });
  refusedJoins_.erase(roomId);
  for (auto* records : {&allArr, &groupArr, &teamArr})
    std::erase_if(*records, [&](const RoomRecord& record) { return record.id == roomId; });
  idGroupNameDict.erase(roomId);
  idGroupTypeDict.erase(roomId);
  idGroupCreatorDict.erase(roomId);
  idGroupMemberDict.erase(roomId);
  membersVersions_.erase(roomId);
  recents_.deleteRoom(roomId);
  focus_.rooms.each(roomId, [&](RoomWatcher& watcher) { watcher.roomGone(reason); });
}

std::optional<std::string> ChatRooms::joinRefusal(const std::string& roomId) const {
  auto it = refusedJoins_.find(roomId);
  if (it == refusedJoins_.end()) return std::nullopt;
  return it->second;
}

// ---------------------------------------------------------------------------
// Waits of the room requests

void ChatRooms::startWait(Wait wait) {
  endWait(wait);
  std::weak_ptr<bool> alive = alive_;
  waitTimers_[wait] = platform::MainLoop::shared().schedule(platform::Clock::now() + ChatSession::requestTimeOut(),
                                                            [this, alive, wait] {
                                                              if (alive.expired()) return;
                                                              waitTimers_.erase(wait);
                                                              failWait(wait, "The chat server did not answer in time.");
                                                            });
}

void ChatRooms::endWait(Wait wait) {
  auto it = waitTimers_.find(wait);
  if (it == waitTimers_.end()) return;
  platform::MainLoop::shared().cancel(it->second);
  waitTimers_.erase(it);
}

void ChatRooms::failWait(Wait wait, const std::string& reason) {
  endWait(wait);
  if (roomStyle.empty()) return;
  roomStyle.clear();
  auto waiter = std::exchange(creationWaiter, {}).lock();
  if (auto listener = focus_.listener()) listener->roomRequestFailed(reason);
  if (waiter) waiter->roomRequestEnded(reason);
}

uint64_t ChatRooms::startChange(Change change) {
  const uint64_t id = ++lastChange_;
  std::weak_ptr<bool> alive = alive_;
  change.timer = platform::MainLoop::shared().schedule(platform::Clock::now() + ChatSession::requestTimeOut(),
                                                       [this, alive, id] {
                                                         if (alive.expired()) return;
                                                         if (auto it = changes_.find(id); it != changes_.end())
                                                           it->second.timer = 0;
                                                         endChange(id, platform::Error(platform::Error::Code::TimedOut,
                                                                                       "The chat server did not answer in time."));
                                                       });
  changes_.emplace(id, std::move(change));
  return id;
}

void ChatRooms::endChange(uint64_t id, platform::Result<void> outcome) {
  auto it = changes_.find(id);
  if (it == changes_.end()) return;
  Change change = std::move(it->second);
  changes_.erase(it);
  if (change.timer != 0) platform::MainLoop::shared().cancel(change.timer);
  // Not answered in time is not refused: the room's echo may come yet.
  if (change.kind == Change::Kind::Rename && !outcome && outcome.error().is(platform::Error::Code::TimedOut))
    lateRenames_.push_back({change.roomId, change.name, change.messageId});
  auto listener = focus_.listener();
  if (outcome) {
    if (change.kind == Change::Kind::Members) {
      // The room's recent chat takes the members this request left it with.
      recents_.setRoomMembers(change.members, change.roomId);
      if (listener) listener->hideDeleteLoadingView();
    } else if (change.kind == Change::Kind::Departure) {
      recents_.deleteRoom(change.roomId);
      if (listener) listener->hideLeaveLoadingView();
    }
  }
  if (change.ended) change.ended(std::move(outcome));
}

// ---------------------------------------------------------------------------
// Replies

bool ChatRooms::xmppStreamDidReceiveIQ(const Stanza& iq) {
  platform::assertMainThread("ChatRooms::xmppStreamDidReceiveIQ");
  if (iq.type() != "result") return true;
  xmlNodePtr first = iq.child("");
  if (!first) return true;
  const std::string name = Stanza::nameOf(first);
  if (name == "rooms") {
    auto rooms = readRoomList(first);
    takeRoomList(rooms ? platform::Result<RoomLists>(indexRooms(std::move(*rooms), memberTexts_)) : rooms.error());
  } else if (name == "roomfile") {
    takeRoomFiles("", first);
  } else if (name == "settings") {
    for (xmlNodePtr notice : Stanza::childrenOf(first, "functionnotice")) {
      broadcastManage = Stanza::attributeOf(notice, "value");
      if (auto listener = focus_.listener()) listener->setBroadcastManage(broadcastManage);
      // Every chat drawer on screen follows it (a new one reads the value).
      platform::NotificationCenter::defaultCenter().post(notification::kBroadcastManage, focus_.owner,
                                                         platform::Value{{"value", broadcastManage}});
    }
  } else if (name == "clientkey") {
    Session::current().identity().setClientKeyValua(Stanza::attributeOf(first, "value"));
  }
  return true;
}

void ChatRooms::takeRoomFiles(const std::string& roomId, const xmlNode* answer) {
  groupFilesArr.clear();
  for (xmlNodePtr files : Stanza::childrenOf(answer, "files")) {
    for (xmlNodePtr f = files->children; f; f = f->next) {
      if (f->type != XML_ELEMENT_NODE) continue;
      groupFilesArr.push_back({Stanza::attributeOf(f, "loginid"), Stanza::attributeOf(f, "fileid"),
                               Stanza::attributeOf(f, "filename"), Stanza::attributeOf(f, "filesize"),
                               Stanza::attributeOf(f, "createtime"), Stanza::attributeOf(f, "fileuploadername")});
    }
    if (auto listener = focus_.listener()) listener->getGroupFilesData(groupFilesArr);
    // The pages of that room, and only of that room, show its files.
    focus_.rooms.each(roomId, [&](RoomWatcher& watcher) { watcher.roomFilesArrived(groupFilesArr); });
  }
}

void ChatRooms::takeRoomList(platform::Result<RoomLists> read) {
  if (!read) {
    // The last list stays, with its rooms joined; a request waiting for a
    // new list ends with the reason.
    roomListFailure = read.error().message();
    std::fprintf(stderr, "chat: the room list was not taken: %s\n", roomListFailure.c_str());
    failWait(Wait::Creation, roomListFailure);
    // The changes this list was to confirm end with its refusal; those
    // the server has not answered yet wait for their own answers.
    std::vector<uint64_t> confirmed;
    for (const auto& [id, change] : changes_)
      if (change.answered) confirmed.push_back(id);
    for (uint64_t id : confirmed) endChange(id, platform::Error(platform::Error::Code::BadReply, roomListFailure));
    return;
  }
  roomListFailure.clear();
  // The rooms the last list had: one this list lacks, that the user is not
  // leaving himself, is gone for him.
  std::vector<std::string> before;
  before.reserve(idGroupNameDict.size());
  for (const auto& [id, name] : idGroupNameDict) before.push_back(id);
  // Made where the list was read: taken by swapping.
  RoomLists& lists = *read;
  allArr.swap(lists.all);
  groupArr.swap(lists.groups);
  teamArr.swap(lists.teams);
  idGroupNameDict.swap(lists.names);
  idGroupTypeDict.swap(lists.types);
  idGroupCreatorDict.swap(lists.creators);
  idGroupMemberDict.swap(lists.members);
  // A room keeps its members' version while its text is the one the last
  // list had: the reader kept it for the same members. (A list read
  // against an older list than this one may bring a new text of the same
  // members: a new version then, which costs a reader one look more.)
  // Both maps are in room order: one walk, without a copy for a room kept.
  {
    auto version = membersVersions_.begin();
    for (const auto& [roomId, members] : idGroupMemberDict) {
      while (version != membersVersions_.end() && version->first < roomId) version = membersVersions_.erase(version);
      auto text = lists.memberTexts.find(roomId);
      auto was = memberTexts_->find(roomId);
      const std::string* now = text == lists.memberTexts.end() ? nullptr : text->second.get();
      const std::string* before = was == memberTexts_->end() ? nullptr : was->second.get();
      if (version != membersVersions_.end() && version->first == roomId) {
        if (now != before) version->second = ++lastMembersVersion_;
        ++version;
      } else {
        version = std::next(membersVersions_.emplace_hint(version, roomId, ++lastMembersVersion_));
      }
    }
    membersVersions_.erase(version, membersVersions_.end());
    memberTexts_ = std::make_shared<const MemberTexts>(std::move(lists.memberTexts));
  }

  const auto& listed = idGroupNameDict;
  toJoin_.clear();
  for (const RoomRecord& record : allArr) {
    if (!record.subject.empty()) recents_.renameRoom(record.subject, record.id);
    toJoin_.emplace_back(record.id, record.jointime);
  }
  for (auto it = refusedJoins_.begin(); it != refusedJoins_.end();)
    it = listed.count(it->first) ? std::next(it) : refusedJoins_.erase(it);
  // Rooms no longer listed are left.
  for (auto it = roomDict.begin(); it != roomDict.end();) {
    if (listed.count(it->first)) {
      ++it;
      continue;
    }
    it->second->setDelegate({});
    it->second->leave();
    it = roomDict.erase(it);
  }

  // A room listed again (the user added back) is his again.
  for (auto it = lostRooms_.begin(); it != lostRooms_.end();) {
    const bool back = std::any_of(allArr.begin(), allArr.end(),
                                  [&](const RoomRecord& record) { return lower(record.id) == it->first; });
    it = back ? lostRooms_.erase(it) : std::next(it);
  }
  for (const std::string& id : before)
    if (!listed.count(id) && !departing(id) && !lostRooms_.count(lower(id)))
      roomLost(id, platform::localizedString("ChatRoomNoLonger"));
  // Rooms lost while the user was away leave the recent chats too.
  recents_.keepListedRooms(listed);

  // Each join asks for what was said since the last post held of its room.
  std::weak_ptr<bool> alive = alive_;
  catchUp_.whenReady([this, alive] {
    if (!alive.expired()) joinSome();
  });

  auto listener = focus_.listener();
  if (listener) listener->reloadGroupListData();
  if (!memberTexts_->empty()) recents_.setRoomsMembers(*memberTexts_);

  endCreationIfListed();
  // The member changes the server has answered are in this list; those
  // it has not answered yet are not, and wait on.
  endAnsweredChanges("");
  // Whoever shows a room reads its record again.
  focus_.rooms.all([](RoomWatcher& watcher) { watcher.roomChanged(); });
  // What the last list held is let go off the main thread: an all-staff
  // room's 100,000 members are held several times over.
  platform::releaseAside(std::move(lists));
}

void ChatRooms::endCreationIfListed() {
  // Only a list that has the new room ends its creation: one asked before
  // it (the login's, late) would end it as nothing.
  if ((roomStyle != kChatRoom && roomStyle != kChatGroup) || !idGroupNameDict.count(teamId)) return;
  const std::string style = roomStyle;
  const bool isThisFile = style == kChatRoom && focus_.isAtPersonListFile;
  roomStyle.clear();
  endWait(Wait::Creation);
  auto waiter = std::exchange(creationWaiter, {}).lock();
  if (auto listener = focus_.listener()) listener->creatGroupChat(roomJid(teamId), style, isThisFile);
  if (waiter) waiter->roomRequestCreated(roomJid(teamId));
}

void ChatRooms::endAnsweredChanges(const std::string& roomId) {
  std::vector<uint64_t> confirmed;
  for (const auto& [id, change] : changes_)
    if (change.answered && (roomId.empty() || lower(change.roomId) == lower(roomId))) confirmed.push_back(id);
  for (uint64_t id : confirmed) endChange(id, platform::success());
}

bool ChatRooms::takeRoom(const std::string& roomId, RoomLists answer) {
  // A server that answers every room for one (it does not read the room
  // asked for) is read for that one alone.
  auto found = std::find_if(answer.all.begin(), answer.all.end(),
                            [&](const RoomRecord& record) { return lower(record.id) == roomId; });
  const std::string listedId = listedIdOf(roomId);
  if (found == answer.all.end()) {
    // Not his: a room he had is gone for him (unless he is leaving it).
    if (idGroupNameDict.count(listedId) && !departing(listedId) && !lostRooms_.count(roomId)) {
      roomLost(listedId, platform::localizedString("ChatRoomNoLonger"));
      if (auto listener = focus_.listener()) listener->reloadGroupListData();
      focus_.rooms.each(listedId, [](RoomWatcher& watcher) { watcher.roomChanged(); });
    }
    endAnsweredChanges(listedId);
    platform::releaseAside(std::move(answer));
    return false;
  }
  RoomRecord record = std::move(*found);
  const std::string id = record.id;
  // Its record replaced where it stands, or added after the others.
  auto place = [&](std::vector<RoomRecord>& records, bool belongs) {
    auto at = std::find_if(records.begin(), records.end(), [&](const RoomRecord& r) { return r.id == id; });
    if (!belongs) {
      if (at != records.end()) records.erase(at);
    } else if (at != records.end()) {
      *at = record;
    } else {
      records.push_back(record);
    }
  };
  place(groupArr, record.type == kChatGroup);
  place(teamArr, record.type == kChatRoom);
  idGroupNameDict[id] = record.name;
  idGroupTypeDict[id] = record.type;
  idGroupCreatorDict[id] = record.creator;
  lostRooms_.erase(lower(id));
  if (!record.subject.empty()) recents_.renameRoom(record.subject, id);
  const std::string jointime = record.jointime;
  std::vector<std::string> members = record.users;
  place(allArr, true);
  membersChanged(id, std::move(members));
  // Joined asking for what was said since the last post held of it, once
  // the marks are read (a word on one room may come before the login's
  // list).
  if (!roomDict.count(id)) {
    std::weak_ptr<bool> alive = alive_;
    catchUp_.whenReady([this, alive, id, jointime] {
      if (!alive.expired() && !roomDict.count(id) && idGroupNameDict.count(id) && !lostRooms_.count(lower(id)))
        joinListedRoom(id, jointime);
    });
  }
  endCreationIfListed();
  endAnsweredChanges(id);
  if (auto listener = focus_.listener()) listener->reloadGroupListData();
  platform::releaseAside(std::move(answer));
  return true;
}

void ChatRooms::membersChanged(const std::string& roomId, std::vector<std::string> members) {
  for (auto* records : {&allArr, &groupArr, &teamArr})
    for (RoomRecord& record : *records)
      if (record.id == roomId) record.users = members;
  idGroupMemberDict[roomId] = std::move(members);
  memberTextChanged(roomId);
}

void ChatRooms::memberTextChanged(const std::string& roomId) {
  const std::vector<std::string>& members = idGroupMemberDict[roomId];
  auto text = members.empty() ? nullptr : std::make_shared<const std::string>(joinLoginIds(members));
  auto was = memberTexts_->find(roomId);
  const bool same = was == memberTexts_->end() ? !text : text && was->second && *was->second == *text;
  if (!same) {
    // A new text for this room; the others' are shared as they were.
    auto texts = std::make_shared<MemberTexts>(*memberTexts_);
    if (text) (*texts)[roomId] = text;
    else texts->erase(roomId);
    memberTexts_ = std::move(texts);
    membersVersions_[roomId] = ++lastMembersVersion_;
    // The room's recent chat takes the same text, when it has another.
    if (text) recents_.setRoomsMembers(MemberTexts{{roomId, text}});
  } else if (!membersVersions_.count(roomId)) {
    membersVersions_[roomId] = ++lastMembersVersion_;
  }
  focus_.rooms.each(roomId, [](RoomWatcher& watcher) { watcher.roomChanged(); });
}

std::string ChatRooms::listedIdOf(const std::string& roomId) const {
  if (idGroupNameDict.count(roomId)) return roomId;
  for (const auto& [id, name] : idGroupNameDict)
    if (lower(id) == lower(roomId)) return id;
  return roomId;
}

void ChatRooms::memberLeft(const std::string& roomId, const std::string& login) {
  // In place: an all-staff room's members are not copied for each one out.
  const std::string listedId = listedIdOf(roomId);
  auto held = idGroupMemberDict.find(listedId);
  if (held == idGroupMemberDict.end()) return;
  auto at = std::find(held->second.begin(), held->second.end(), login);
  if (at == held->second.end()) return;
  held->second.erase(at);
  for (auto* records : {&allArr, &groupArr, &teamArr})
    for (RoomRecord& record : *records)
      if (record.id == listedId) std::erase(record.users, login);
  memberTextChanged(listedId);
}

void ChatRooms::memberJoined(const std::string& roomId, const std::string& login) {
  const std::string listedId = listedIdOf(roomId);
  auto held = idGroupMemberDict.find(listedId);
  if (held == idGroupMemberDict.end()) return;
  if (std::find(held->second.begin(), held->second.end(), login) != held->second.end()) return;
  held->second.push_back(login);
  for (auto* records : {&allArr, &groupArr, &teamArr})
    for (RoomRecord& record : *records)
      if (record.id == listedId) record.users.push_back(login);
  memberTextChanged(listedId);
}

void ChatRooms::joinSome() {
  // A join is a room object, a handler and a presence: a few hundred fit
  // in a turn of the main loop.
  constexpr size_t kJoinsPerTurn = 200;
  for (size_t n = 0; n < kJoinsPerTurn && !toJoin_.empty(); ++n) {
    auto [roomId, jointime] = std::move(toJoin_.front());
    toJoin_.pop_front();
    joinListedRoom(roomId, jointime);
  }
  if (toJoin_.empty() || joinTurnPosted_) return;
  joinTurnPosted_ = true;
  std::weak_ptr<bool> alive = alive_;
  platform::MainLoop::shared().post([this, alive] {
    if (alive.expired()) return;
    joinTurnPosted_ = false;
    joinSome();
  });
}

void ChatRooms::joinListedRoom(const std::string& roomId, const std::string& jointime) {
  if (!session_.xmppStream) return;
  if (auto held = roomDict.find(roomId); held != roomDict.end()) return;  // joined already
  auto jid = platform::Jid::parse(roomJid(roomId));
  if (!jid) return;
  auto room = std::make_shared<platform::XmppRoom>(*session_.xmppStream, *jid);
  room->setDelegate(roomListener_);
  // The room's history since the last post held of it (RoomCatchUp).
  if (!room->join(ownNick(), catchUp_.history(roomId, jointime))) return;
  roomDict[roomId] = room;
  catchUp_.joined(roomId, room, jointime);
}

void ChatRooms::sessionOnline(bool resumed) {
  // A new session has no room occupancy: every listed room is joined anew,
  // and its list is asked for whatever an earlier session left on its way.
  if (!resumed) {
    for (auto& [id, room] : roomDict) room->setDelegate({});
    roomDict.clear();
    senders_.forgetOccupants();
    listInFlight_ = 0;
    listAgain_ = false;
    // Its word on one room, asked on the session before, answers on that
    // session or never: a later ask is sent anew.
    roomsAsked_.clear();
    catchUp_.forgetRooms();
  }
  // The marks are read while the room list is asked for.
  catchUp_.whenReady({});
  getGrouplistData();
}

void ChatRooms::dropRooms() {
  for (auto& [id, room] : roomDict) room->setDelegate({});
  roomDict.clear();
  catchUp_.forgetRooms();
  toJoin_.clear();
  senders_.forgetOccupants();
  // A new stream joins every room afresh: no earlier refusal stands.
  refusedJoins_.clear();
  cancelJoinRetry();
  joinRetryDelay_ = 0;
  if (xmppRoom) xmppRoom->setDelegate({});
  xmppRoom.reset();
}

void ChatRooms::forgetAccount() {
  dropRooms();
  catchUp_.forgetAccount();
  senders_.forgetAll();
  for (auto& [wait, timer] : waitTimers_) platform::MainLoop::shared().cancel(timer);
  waitTimers_.clear();
  allArr.clear();
  groupArr.clear();
  teamArr.clear();
  idGroupNameDict.clear();
  idGroupTypeDict.clear();
  idGroupCreatorDict.clear();
  idGroupMemberDict.clear();
  memberTexts_ = std::make_shared<const MemberTexts>();
  membersVersions_.clear();
  groupFilesArr.clear();
  broadcastManage.clear();
  groupMembersArr.clear();
  teamId.clear();
  roomName.clear();
  roomStyle.clear();
  creationStyle.clear();
  creationWaiter.reset();
  // The account's changes in flight end without telling anyone.
  for (auto& [id, change] : changes_)
    if (change.timer != 0) platform::MainLoop::shared().cancel(change.timer);
  changes_.clear();
  lateRenames_.clear();
  roomListFailure.clear();
  lostRooms_.clear();
  listInFlight_ = 0;
  listAgain_ = false;
  roomsAsked_.clear();
  invitedRooms_.clear();
  invitationsCounted_.clear();
  invitationsThisMinute_ = 0;
  if (invitationMinuteTimer_ != 0) platform::MainLoop::shared().cancel(std::exchange(invitationMinuteTimer_, 0));
  if (auto listener = focus_.listener()) listener->reloadGroupListData();
}

void ChatRooms::xmppStreamDidReceivePresence(const Stanza& presence) {
  platform::assertMainThread("ChatRooms::xmppStreamDidReceivePresence");
  const std::string from = presence.from();
  if (domainPart(from).find("conference") == std::string::npos) return;
  senders_.presence(presence);
  // Only departures change what the user has: an occupant coming or
  // staying changes no list.
  if (lower(presence.type()) != "unavailable") return;
  // Only the user's own departure from a room being left or dissolved
  // completes it; another occupant leaving changes nothing, unless the room
  // took him out or banned him: its members changed. A kick (307 alone)
  // takes nobody out of the room's members.
  const std::string roomId = userPart(from);
  const std::string nickname = resourcePart(from);
  const bool own = hasStatus(presence, "110") || nickname == ownNick();
  const bool removed = hasStatus(presence, "321");
  const bool banned = hasStatus(presence, "301");
  const bool kicked = hasStatus(presence, "307");
  if (!own) {
    if (!removed && !banned) return;
    xmlNodePtr x = presence.child("x", platform::kNsMucUser);
    for (xmlNodePtr item : Stanza::childrenOf(x, "item")) {
      const std::string real = Stanza::attributeOf(item, "jid");
      if (!real.empty() && lower(domainPart(real)) == lower(session_.ownDomain())) memberLeft(roomId, userPart(real));
    }
    return;
  }
  std::vector<uint64_t> left;
  for (const auto& [id, change] : changes_)
    if (change.kind == Change::Kind::Departure && lower(change.roomId) == lower(roomId)) left.push_back(id);
  const std::string listedId = listedIdOf(roomId);
  if (left.empty()) {
    // Out without asking: the server took him out, a moderator put him out
    // or banned him, or the room is no more.
    const bool destroyed = Stanza::childrenOf(presence.child("x", platform::kNsMucUser), "destroy").size() > 0;
    if (kicked && !removed && !banned && !destroyed) {
      // Put out for now, still a member: in again at once.
      if (auto room = roomDict.find(listedId); room != roomDict.end()) {
        room->second->setDelegate({});
        roomDict.erase(room);
      }
      auto record = std::find_if(allArr.begin(), allArr.end(), [&](const RoomRecord& r) { return r.id == listedId; });
      if (record != allArr.end()) joinListedRoom(listedId, record->jointime);
      return;
    }
    if (!removed && !banned && !destroyed) return;
    const char* why = destroyed ? "ChatRoomDissolved" : banned ? "ChatRoomBanned" : "ChatRoomRemoved";
    roomLost(listedId, platform::localizedString(why));
    if (auto listener = focus_.listener()) listener->reloadGroupListData();
    focus_.rooms.each(listedId, [](RoomWatcher& watcher) { watcher.roomChanged(); });
    return;
  }
  if (auto room = roomDict.find(roomId); room != roomDict.end()) {
    room->second->setDelegate({});
    roomDict.erase(room);
  }
  for (uint64_t id : left) endChange(id, platform::success());
  // The chat server's word on that room, which no longer lists him.
  refreshRoom(listedId);
}

void ChatRooms::roomMessageArrived(const Stanza& message) {
  platform::assertMainThread("ChatRooms::roomMessageArrived");
  const std::string from = message.from();
  const std::string roomId = lower(userPart(from));
  if (message.type() == "error") {
    // The room refused a message of ours: a rename ends with its reason.
    const std::string wireId = message.id();
    if (wireId.empty()) return;
    for (const auto& [id, change] : changes_) {
      if (change.kind != Change::Kind::Rename || change.messageId != wireId || lower(change.roomId) != roomId) continue;
      xmlNodePtr error = message.child("error");
      std::string condition, text;
      for (xmlNodePtr c : Stanza::childrenOf(error, {}, "urn:ietf:params:xml:ns:xmpp-stanzas")) {
        if (Stanza::nameOf(c) == "text") text = Stanza::textOf(c);
        else if (condition.empty()) condition = Stanza::nameOf(c);
      }
      return endChange(id, platform::Error(platform::Error::Code::ServerError,
                                           "The room refused the new name (" + (condition.empty() ? "error" : condition) +
                                               (text.empty() ? "" : ": " + text) + ")."));
    }
    // A late refusal of a rename no longer waited for: its echo will not come.
    std::erase_if(lateRenames_, [&](const LateRename& late) {
      return late.messageId == wireId && lower(late.roomId) == roomId;
    });
    return;
  }
  // The room's notice that a user's affiliation changed while he was not
  // in it (from the room's own address): its members follow.
  if (resourcePart(from).empty() && !message.child("body")) {
    for (xmlNodePtr item : Stanza::childrenOf(message.child("x", platform::kNsMucUser), "item")) {
      const std::string real = Stanza::attributeOf(item, "jid");
      const std::string affiliation = Stanza::attributeOf(item, "affiliation");
      if (real.empty() || lower(domainPart(real)) != lower(session_.ownDomain())) continue;
      if (affiliation == "member" || affiliation == "admin" || affiliation == "owner")
        memberJoined(roomId, userPart(real));
      else if (affiliation == "none" || affiliation == "outcast")
        memberLeft(roomId, userPart(real));
    }
  }
  // A subject without a body is the room's name changing (a body with a
  // subject is a message, not a rename).
  if (message.type() != "groupchat" || message.child("body")) return;
  xmlNodePtr subject = message.child("subject");
  if (!subject) return;
  const std::string name = Stanza::textOf(subject);
  // The room's name, which its record takes (a rename of the user's own
  // ends below): no list is asked for it.
  if (!name.empty()) {
    const std::string listedId = listedIdOf(roomId);
    if (auto named = idGroupNameDict.find(listedId);
        named != idGroupNameDict.end() && splitRoomName(named->second).first != name)
      renamed(listedId, name);
  }
  for (const auto& [id, change] : changes_) {
    if (change.kind != Change::Kind::Rename || change.name != name || lower(change.roomId) != roomId) continue;
    // The room took the name: its record has it (above), as the next room
    // list will.
    return endChange(id, platform::success());
  }
  // The echo of a rename that was not answered in time: the room took the
  // name after all, which its record and screens have (above); nothing
  // waits for it any more.
  std::erase_if(lateRenames_, [&](const LateRename& late) {
    return late.name == name && lower(late.roomId) == roomId;
  });
}

void ChatRooms::takeRoomName(const std::string& listedId, const std::string& name) {
  // The room took the name: its record has it from now on, as the next
  // room list will.
  if (auto named = idGroupNameDict.find(listedId); named != idGroupNameDict.end()) {
    const std::string creator = idGroupCreatorDict.count(listedId) ? idGroupCreatorDict[listedId] : std::string();
    named->second = name + "|||" + creator;
    for (auto* records : {&allArr, &groupArr, &teamArr})
      for (RoomRecord& record : *records)
        if (record.id == listedId) {
          record.name = named->second;
          record.subject = name;
        }
  }
  if (!name.empty()) recents_.renameRoom(name, listedId);
}

void ChatRooms::renamed(const std::string& listedId, const std::string& name) {
  takeRoomName(listedId, name);
  if (auto listener = focus_.listener()) listener->reloadGroupListData();
  focus_.rooms.each(listedId, [](RoomWatcher& watcher) { watcher.roomChanged(); });
}

// ---------------------------------------------------------------------------
// Requests

void ChatRooms::getGrouplistData() {
  // A list on its way answers for this ask too, unless what made it ask
  // came after that list was sent: it is asked once more when that one is
  // answered. Never two at once, whatever asks how often.
  if (listInFlight_ != 0) {
    listAgain_ = true;
    return;
  }
  Stanza iq = session_.ownRequest("get");
  iq.addChild("query", kRoomAdminNamespace);
  ++roomListsAsked_;
  const uint64_t request = listInFlight_ = ++lastListRequest_;
  std::weak_ptr<bool> alive = alive_;
  session_.requestRoomList(iq, memberTexts_, [this, alive, request](platform::Result<RoomLists> rooms) {
    if (alive.expired()) return;
    if (listInFlight_ == request) listInFlight_ = 0;
    ++roomListsEnded_;
    if (rooms) roomListBytes_ += rooms->answerBytes;
    using Code = platform::Error::Code;
    // A list refused (past its bounds, unreadable) is said where the user
    // waits; without an answer (an error, none in time, the stream gone)
    // everything stays as it was.
    if (rooms || rooms.error().code() == Code::RefusedInput || rooms.error().code() == Code::BadReply) {
      ++roomListsTaken_;
      takeRoomList(std::move(rooms));
    } else if (rooms.error().code() != Code::Cancelled)
      std::fprintf(stderr, "chat: no room list: %s\n", rooms.error().message().c_str());
    if (listInFlight_ == 0 && std::exchange(listAgain_, false)) getGrouplistData();
  });
}

void ChatRooms::refreshRoom(const std::string& roomId, std::function<void(bool)> done) {
  platform::assertMainThread("ChatRooms::refreshRoom");
  const std::string id = lower(roomId);
  auto [asked, first] = roomsAsked_.try_emplace(id);
  if (done) asked->second.waiting.push_back(std::move(done));
  // One on its way for this room answers this ask too.
  if (!first) return;
  const uint64_t request = asked->second.request = ++lastListRequest_;
  Stanza iq = session_.ownRequest("get");
  xmlNodePtr query = iq.addChild("query", kRoomAdminNamespace);
  iq.addTextChild("roomid", id, {}, query);
  std::weak_ptr<bool> alive = alive_;
  session_.requestRoomList(iq, memberTexts_, [this, alive, id, request](platform::Result<RoomLists> rooms) {
    if (alive.expired()) return;
    // Its waiters, unless a later session asked anew meanwhile.
    std::vector<std::function<void(bool)>> waiting;
    if (auto asked = roomsAsked_.find(id); asked != roomsAsked_.end() && asked->second.request == request) {
      waiting = std::move(asked->second.waiting);
      roomsAsked_.erase(asked);
    }
    bool listed = false;
    if (rooms) listed = takeRoom(id, std::move(*rooms));
    else if (rooms.error().code() != platform::Error::Code::Cancelled)
      std::fprintf(stderr, "chat: no word on room %s: %s\n", id.c_str(), rooms.error().message().c_str());
    for (auto& heard : waiting) heard(listed);
  });
}

void ChatRooms::followInvitation(const std::string& roomAddress, const std::string& inviterAddress) {
  platform::assertMainThread("ChatRooms::followInvitation");
  auto jid = platform::Jid::parse(roomAddress);
  if (!jid || jid->node().empty() || lower(jid->domain()) != lower(domainPart(roomJid("x")))) {
    std::fprintf(stderr, "chat: an invitation to a room of another service was not followed: %.200s\n",
                 roomAddress.c_str());
    return;
  }
  if (inviterAddress.empty()) {
    std::fprintf(stderr, "chat: an invitation to %.200s named nobody as its sender\n", roomAddress.c_str());
    return;
  }
  const std::string roomId = lower(jid->node());
  // A room listed already, or one invited to before: nothing more to do
  // (a listed room is joined by its list).
  if (idGroupNameDict.count(roomId) || invitedRooms_.count(roomId)) return;
  // The minute's bound: the rest are counted, and said when it is over.
  const double now = platform::Clock::now();
  if (now >= invitationMinute_ + 60) {
    if (invitationMinuteTimer_ != 0) {
      platform::MainLoop::shared().cancel(std::exchange(invitationMinuteTimer_, 0));
      endInvitationMinute();
    }
    invitationMinute_ = now;
    invitationsThisMinute_ = 0;
  }
  auto inviter = platform::Jid::parse(inviterAddress);
  const bool ours = inviter && !inviter->node().empty() && lower(inviter->domain()) == lower(session_.ownDomain());
  const std::string inviterLogin = ours ? inviter->node() : bareOfAddress(inviterAddress);
  if (invitationsThisMinute_ >= kInvitationsPerMinute) {
    ++invitationsCounted_[inviterLogin];
    if (invitationMinuteTimer_ == 0) {
      std::weak_ptr<bool> alive = alive_;
      invitationMinuteTimer_ = platform::MainLoop::shared().schedule(invitationMinute_ + 60, [this, alive] {
        if (alive.expired()) return;
        invitationMinuteTimer_ = 0;
        endInvitationMinute();
      });
    }
    return;
  }
  ++invitationsThisMinute_;
  invitedRooms_.insert(roomId);
  // Only a colleague the directory knows is followed.
  if (!ours || QuelorDBUtils::queryNameHrmResourceByloginid(inviterLogin).empty())
    return showInvitation(inviterLogin, roomId, "ChatInvitationStranger");
  std::weak_ptr<bool> alive = alive_;
  refreshRoom(roomId, [this, alive, inviterLogin, roomId](bool listed) {
    if (alive.expired() || listed) return;
    showInvitation(inviterLogin, roomId, "ChatInvitationNotMember");
  });
}

void ChatRooms::showInvitation(const std::string& inviter, const std::string& roomId, const char* whyKey) {
  std::fprintf(stderr, "chat: the invitation of %s to room %s was not followed (%s)\n", inviter.c_str(),
               roomId.c_str(), whyKey);
  std::string words = platform::localizedString("ChatInvitationNotFollowed");
  auto fill = [&](std::string_view field, const std::string& value) {
    if (const size_t at = words.find(field); at != std::string::npos) words.replace(at, field.size(), value);
  };
  fill("{room}", roomId);
  fill("{why}", platform::localizedString(whyKey));
  ReceivedMessage notice = noticeFrom(inviter, std::move(words));
  // Shown once, however often it comes again.
  notice.wireId = "invitation\n" + inviter + "\n" + roomId;
  listener_.roomNotice(notice);
}

void ChatRooms::endInvitationMinute() {
  for (const auto& [inviter, count] : std::exchange(invitationsCounted_, {})) {
    if (count == 0) continue;
    std::string words = platform::localizedString("ChatInvitationsCounted");
    if (const size_t at = words.find("{count}"); at != std::string::npos) words.replace(at, 7, std::to_string(count));
    listener_.roomNotice(noticeFrom(inviter, std::move(words)));
  }
}

void ChatRooms::getBroadcastManage() {
  Stanza iq = session_.ownRequest("get");
  iq.addChild("query", chatNamespace("mobilesetting"));
  session_.request(iq);
}

void ChatRooms::getGroupFilesInfo(const std::string& roomId) {
  platform::assertMainThread("ChatRooms::getGroupFilesInfo");
  Stanza iq = session_.ownRequest("get");
  xmlNodePtr query = iq.addChild("query", chatNamespace("roominfo1"));
  iq.addTextChild("roomid", roomId, {}, query);
  // The answer does not name its room: the request remembers it.
  std::weak_ptr<bool> alive = alive_;
  session_.sendIq(iq, [this, alive, roomId](platform::Result<Stanza> reply) {
    if (alive.expired()) return;
    if (!reply) {
      // The pages of that room say why (the server's words).
      if (reply.error().code() == platform::Error::Code::Cancelled) return;
      const std::string reason = reply.error().message();
      focus_.rooms.each(roomId, [&](RoomWatcher& watcher) { watcher.roomFilesRefused(reason); });
      return;
    }
    if (reply->type() != "result") return;
    if (xmlNodePtr answer = reply->child("roomfile")) takeRoomFiles(roomId, answer);
  }, ChatSession::requestTimeOut());
}

void ChatRooms::creatChatRoom(const std::vector<std::string>& members, const std::string& name,
                              const std::string& style, std::weak_ptr<RoomRequestWaiter> waiter) {
  platform::assertMainThread("ChatRooms::creatChatRoom");
  creationWaiter = std::move(waiter);
  groupMembersArr = members;
  teamId = Session::GUIDString();
  roomName = name;
  roomStyle = style;
  creationStyle = style;
  startWait(Wait::Creation);
  if (!session_.xmppStream) return failWait(Wait::Creation, kNotConnected);
  auto jid = platform::Jid::parse(roomJid(teamId));
  if (!jid) return failWait(Wait::Creation, jid.error().message());
  // The room's id as the server names it (the address prepared, so case
  // folded): the member request, the announcement and the room's messages
  // then all carry one id, and the room is one recent chat, not two.
  teamId = jid->node();
  if (xmppRoom) xmppRoom->setDelegate({});
  xmppRoom = std::make_shared<platform::XmppRoom>(*session_.xmppStream, *jid);
  xmppRoom->setDelegate(roomListener_);
  if (auto joined = xmppRoom->join(ownNick()); !joined)
    return failWait(Wait::Creation, joined.error().message());
}

void ChatRooms::roomDidCreate(platform::XmppRoom& room) {
  std::weak_ptr<bool> alive = alive_;
  if (xmppRoom.get() != &room) {
    // A listed room the join brought back to life: opened with the
    // server's defaults rather than left locked. (The room being created
    // is configured even when a room list already ended its wait.)
    room.configure(std::nullopt, [](platform::Result<void>) {});
    return;
  }
  const std::string own = session_.ownUser();
  Stanza form("x", platform::kNsDataForms);
  auto field = [&](const char* var, const std::string& value) {
    xmlNodePtr f = form.addChild("field");
    Stanza::setAttributeOf(f, "var", var);
    form.addTextChild("value", value, {}, f);
  };
  field("muc#roomconfig_roomname", roomName + "|||" + own);
  field("FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig");
  field("muc#roomconfig_maxusers", "1000");
  field("muc#roomconfig_roomdesc", creationStyle);
  field("muc#roominfo_subject", roomName);
  field("muc#roomconfig_persistentroom", "1");
  room.configure(form, [this, alive](platform::Result<void> done) {
    if (alive.expired()) return;
    if (!done) failWait(Wait::Creation, done.error().message());
  });

  if (std::find(groupMembersArr.begin(), groupMembersArr.end(), own) == groupMembersArr.end())
    groupMembersArr.push_back(own);
  if (!session_.canSend()) return;
  session_.sendIq(addUsers(teamId, groupMembersArr), [this, alive, id = teamId](platform::Result<Stanza> reply) {
    if (alive.expired()) return;
    if (!reply) return failWait(Wait::Creation, reply.error().message());
    // The server has the room now: its word on it ends the creation.
    refreshRoom(id);
  }, ChatSession::requestTimeOut());
}

void ChatRooms::roomDidFail(platform::XmppRoom& room, const std::string& reason) {
  if (xmppRoom.get() == &room) {
    if (!roomStyle.empty()) failWait(Wait::Creation, reason);
    return;
  }
  // A listed room that refused the join. Held as joined it would never be
  // asked again in this session and its messages would never come.
  auto held = std::find_if(roomDict.begin(), roomDict.end(), [&](const auto& entry) { return entry.second.get() == &room; });
  if (held == roomDict.end()) return;
  const std::string roomId = held->first;
  held->second->setDelegate({});
  roomDict.erase(held);
  refusedJoins_[roomId] = reason;
  if (auto listener = focus_.listener()) listener->reloadGroupListData();
  scheduleJoinRetry();
}

void ChatRooms::roomDidJoin(platform::XmppRoom& room) {
  auto held = std::find_if(roomDict.begin(), roomDict.end(), [&](const auto& entry) { return entry.second.get() == &room; });
  if (held == roomDict.end() || refusedJoins_.erase(held->first) == 0) return;
  if (auto listener = focus_.listener()) listener->reloadGroupListData();
  if (refusedJoins_.empty()) {
    cancelJoinRetry();
    joinRetryDelay_ = 0;
  }
}

void ChatRooms::scheduleJoinRetry() {
  if (joinRetryTimer_ != 0) return;  // one retry pending covers every refused room
  constexpr double kFirst = 2, kLongest = 300;
  joinRetryDelay_ = joinRetryDelay_ == 0 ? kFirst : std::min(joinRetryDelay_ * 2, kLongest);
  std::weak_ptr<bool> alive = alive_;
  joinRetryTimer_ = platform::MainLoop::shared().schedule(platform::Clock::now() + joinRetryDelay_, [this, alive] {
    if (alive.expired()) return;
    joinRetryTimer_ = 0;
    // The list joins every listed room not held; a room no longer listed
    // is not asked for again.
    if (session_.canSend()) getGrouplistData();
  });
}

void ChatRooms::cancelJoinRetry() {
  if (joinRetryTimer_ == 0) return;
  platform::MainLoop::shared().cancel(joinRetryTimer_);
  joinRetryTimer_ = 0;
}

void ChatRooms::addGroupLeaguers(const std::vector<std::string>& members, const std::string& roomId,
                                 ChangeEnded ended) {
  platform::assertMainThread("ChatRooms::addGroupLeaguers");
  sendMemberChange(addUsers(roomId, members), Change{.roomId = roomId, .members = members, .ended = std::move(ended)});
}

void ChatRooms::deleteGroupMemBer(const std::string& loginId, const std::string& roomId,
                                  std::vector<std::string> remaining, ChangeEnded ended) {
  platform::assertMainThread("ChatRooms::deleteGroupMemBer");
  Stanza iq("iq");
  iq.setAttribute("type", "set");
  xmlNodePtr query = iq.addChild("query", std::string(kRoomAdminNamespace) + "#removeuser");
  iq.addTextChild("roomid", roomId, {}, query);
  iq.addTextChild("loginid", loginId, {}, query);
  sendMemberChange(iq, Change{.roomId = roomId, .members = std::move(remaining), .ended = std::move(ended)});
}

void ChatRooms::sendMemberChange(const Stanza& iq, Change change) {
  const uint64_t id = startChange(std::move(change));
  if (!session_.canSend()) return endChange(id, platform::Error(platform::Error::Code::Network, kNotConnected));
  // Done on the server: the room list that follows completes the change.
  std::weak_ptr<bool> alive = alive_;
  session_.sendIq(iq, [this, alive, id](platform::Result<Stanza> reply) {
    if (alive.expired()) return;
    if (!reply) return endChange(id, reply.error());
    auto it = changes_.find(id);
    if (it == changes_.end()) return;
    it->second.answered = true;
    // The chat server's word on that room completes it.
    refreshRoom(it->second.roomId);
  }, ChatSession::requestTimeOut());
}

void ChatRooms::changeRoomName(const std::string& name, const std::string& roomId, ChangeEnded ended) {
  platform::assertMainThread("ChatRooms::changeRoomName");
  // The room's error for the message names it by its id.
  const std::string messageId = "rename-" + Session::GUIDString();
  // A newer name for the room: an older one's late echo is no answer to it.
  std::erase_if(lateRenames_, [&](const LateRename& late) { return lower(late.roomId) == lower(roomId); });
  const uint64_t id = startChange(Change{.kind = Change::Kind::Rename,
                                         .roomId = roomId,
                                         .name = name,
                                         .messageId = messageId,
                                         .ended = std::move(ended)});
  if (!session_.canSend()) return endChange(id, platform::Error(platform::Error::Code::Network, kNotConnected));
  Stanza message("message");
  message.setAttribute("type", "groupchat");
  message.setAttribute("to", roomJid(roomId));
  message.setAttribute("id", messageId);
  message.addTextChild("subject", name);
  session_.send(message);
}

void ChatRooms::leaveRoom(const std::string& roomId, ChangeEnded ended) {
  platform::assertMainThread("ChatRooms::leaveRoom");
  startChange(Change{.kind = Change::Kind::Departure, .roomId = roomId, .ended = std::move(ended)});
  if (auto room = roomDict.find(roomId); room != roomDict.end()) room->second->leave();
  Stanza iq = session_.ownRequest("set");
  xmlNodePtr query = iq.addChild("query", std::string(kRoomAdminNamespace) + "#removeuser");
  iq.addTextChild("roomid", roomId, {}, query);
  iq.addTextChild("loginid", session_.ownUser(), {}, query);
  session_.notify(iq);
}

void ChatRooms::destroyRoom(const std::string& roomId, ChangeEnded ended) {
  platform::assertMainThread("ChatRooms::destroyRoom");
  const uint64_t id =
      startChange(Change{.kind = Change::Kind::Departure, .roomId = roomId, .ended = std::move(ended)});
  auto room = roomDict.find(roomId);
  if (room == roomDict.end())
    return endChange(id, platform::Error(platform::Error::Code::RefusedInput, "The room is not joined."));
  std::weak_ptr<bool> alive = alive_;
  room->second->destroy("", [this, alive, id](platform::Result<void> done) {
    if (alive.expired()) return;
    if (!done) endChange(id, done.error());
  });
}

void ChatRooms::deleteGroupFile(const std::string& fileId, const std::string& roomId, ChangeEnded ended) {
  platform::assertMainThread("ChatRooms::deleteGroupFile");
  Stanza iq = session_.ownRequest("set");
  xmlNodePtr query = iq.addChild("query", chatNamespace("roominfo"));
  iq.addTextChild("fileid", fileId, {}, query);
  const uint64_t id =
      startChange(Change{.kind = Change::Kind::FileDeletion, .roomId = roomId, .ended = std::move(ended)});
  if (!session_.canSend()) return endChange(id, platform::Error(platform::Error::Code::Network, kNotConnected));
  // The answer to this request, and nothing else, ends this deletion.
  std::weak_ptr<bool> alive = alive_;
  session_.sendIq(iq, [this, alive, id](platform::Result<Stanza> reply) {
    if (alive.expired()) return;
    if (!reply) return endChange(id, reply.error());
    endChange(id, platform::success());
  }, ChatSession::requestTimeOut());
  Stanza message("message");
  message.setAttribute("type", "groupchat");
  message.setAttribute("to", roomJid(roomId));
  message.addTextChild("body", "<fileupdate/>");
  session_.send(message);
}

}  // namespace nimbra::im
