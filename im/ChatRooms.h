#pragma once
// The chat server's own requests and the user's rooms: the room list with
// its maps, room creation with its configuration form, member changes,
// leave and dissolve, the shared files of a room, the mobile settings, and
// the one handler of every iq reply and of room presences.
//
// A room list is compared with the rooms joined: kept rooms stay joined,
// gone ones are left, new ones joined. A creation, member change, leave or
// dissolve waits for its completion at most the request time-out; an
// error reply or the time-out ends the wait with the reason. The recent
// chats of rooms follow their names and members.
//
// Every member change, leave, dissolve, rename and file deletion is a
// request of its own: it carries its room, its change (the members the
// room has once it is done, the new name, the file) and whoever waits for
// it (its `ended`), and its answer, refusal or time-out ends that request
// alone, whatever else is in flight on the same room or on others. A
// member change the server answered is completed by the next room list
// (which has it); a leave or dissolve by the user's own departure from that
// room; a rename by the room's echo of the new subject (which the room's
// record takes at once), or by the room's error for that message; a file
// deletion by the answer to its request. A rename the room did not answer
// in time is not forgotten: its echo may still come (the room took the
// name, the answer was late), and then the room's record takes the name,
// as it takes every subject the room gives, and whoever shows the room
// reads it again (RoomWatcher::roomChanged).
//
// The chat server decides who is in a room; the client follows it. The
// user's own departure from a room he did not ask to leave, saying he was
// taken out (status 321), banned (301) or that the room was destroyed, or
// a room list that no longer has a room the last one had, means the room
// is gone for him: it leaves the lists and the recent chats, its screens
// hear why (RoomWatcher::roomGone), and nothing is sent to it any more
// (lostReason) until a room list has it again. A kick (307 alone) keeps
// him a member: he is put out for now and joins again at once, and
// nothing of his lists or recent chats changes. A room list also takes out
// of the recent chats any room it does not list (one lost while the user
// was offline). The room's own word on its other members (another
// occupant taken out or banned, its notice of an affiliation given or
// taken) changes the room's record where it is, without asking for a list.
//
// The whole room list is asked for once per login (and when a caller asks
// for it, or a refused join's back-off): asked while one is on its way, it
// is asked once more after that one is answered, never twice at once. Word
// of one room (the chat server's notice that the user was added or taken
// out, the room open after its creation, an answered member change, an
// invitation) asks the chat server for that room alone (refreshRoom),
// whose answer changes that room's record, or, when it does not list him,
// means the room is gone for him.
//
// A standard invitation (direct or through the room) is followed as a
// standard client follows it, by joining the room, once the chat server
// lists the room for the user (a room that counts him among its members,
// as the invitation made it do): one small request and a join, never a
// room list, and nothing is made on the server. Only a colleague the
// directory knows is followed; a stranger's invitation, or one to a room
// that does not count the user, is shown as a notice in the inviter's
// conversation. At most kInvitationsPerMinute are followed or shown in a
// minute; the rest are counted, and each inviter's count is said in one
// notice when the minute is over. A room listed already, or one invited to
// before in this session, costs nothing more.
//
// A listed room whose join the server refuses is not held as joined: it
// is kept with the server's reason (joinRefusal, for the groups tab) and
// joined again at every room list, and after a back-off (2 s, doubling to
// 5 minutes) that asks for the list again; a join that succeeds forgets
// the reason and the back-off.
//
// Messages of the joined rooms go to the Listener; this part reads none.
// Each listed room is joined asking for its history since the last post
// this client holds of it, and caught up from the room's archive when the
// history does not reach back that far (RoomCatchUp): its posts reach the
// Listener in the room's order.
//
// Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "im/ChatSession.h"
#include "im/ChatTypes.h"
#include "im/MessageDelegate.h"
#include "im/RecentChatStore.h"
#include "im/RoomCatchUp.h"
#include "im/RoomList.h"
#include "im/RoomSenders.h"
#include "platform/base/Result.h"
#include "platform/xmpp/Stanza.h"

namespace platform {
class XmppRoom;
}

namespace nimbra::im {

class ChatRooms {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // A message of a joined room.
    virtual void roomMessageReceived(const platform::Stanza& message) = 0;
    // A notice of the rooms' own (an invitation not followed) to store.
    virtual void roomNotice(const ReceivedMessage& notice) = 0;
    // Posts of the room `roomId` said before the one the room stamped
    // `before` may be missing: the room could not give everything said
    // while the user was away.
    virtual void roomPostsMayBeMissing(const std::string& roomId, const std::string& before) = 0;
  };

  // The invitations followed or shown in a minute, at most.
  static constexpr size_t kInvitationsPerMinute = 50;

  ChatRooms(ChatSession& session, ChatStores& stores, RecentChatStore& recents, const ChatFocus& focus,
            Listener& listener);
  ~ChatRooms();
  ChatRooms(const ChatRooms&) = delete;
  ChatRooms& operator=(const ChatRooms&) = delete;

  // ---- requests ------------------------------------------------------------------
  // The whole room list (see the joining rule above).
  void getGrouplistData();
  // The chat server's word on one room: `done` (optional) hears whether it
  // lists the room for the user, once its record has taken the answer
  // (false also when no answer came).
  void refreshRoom(const std::string& roomId, std::function<void(bool listed)> done = {});
  void getBroadcastManage();
  // The room's shared files (answered as a room-files reply).
  void getGroupFilesInfo(const std::string& roomId);
  // `waiter` (optional) hears the end of this creation as well as the
  // listener does.
  void creatChatRoom(const std::vector<std::string>& members, const std::string& name, const std::string& style,
                     std::weak_ptr<RoomRequestWaiter> waiter = {});
  // How one member change, leave or dissolve ended: done, or why not in
  // words. Called once, on the main thread; never after forgetAccount.
  using ChangeEnded = std::function<void(platform::Result<void>)>;
  // Adds people: `members` is the room's whole member list with them, as
  // the request carries it (and the room's recent chat takes it).
  void addGroupLeaguers(const std::vector<std::string>& members, const std::string& roomId, ChangeEnded ended = {});
  // Removes `loginId`; `remaining` is the room's member list without him,
  // which the room's recent chat takes once it is done.
  void deleteGroupMemBer(const std::string& loginId, const std::string& roomId, std::vector<std::string> remaining,
                         ChangeEnded ended = {});
  // Renames the room: the subject message, whose echo from the room ends it.
  void changeRoomName(const std::string& name, const std::string& roomId, ChangeEnded ended = {});
  void leaveRoom(const std::string& roomId, ChangeEnded ended = {});
  void destroyRoom(const std::string& roomId, ChangeEnded ended = {});
  // Deletes a shared file: the request, then the room's file notice; the
  // request's answer ends it.
  void deleteGroupFile(const std::string& fileId, const std::string& roomId, ChangeEnded ended = {});
  // A standard invitation from `inviterAddress` to the room at
  // `roomAddress` (direct or through the room; see above).
  void followInvitation(const std::string& roomAddress, const std::string& inviterAddress);
  // The room JID "<id>@conference.<own domain>".
  std::string roomJid(const std::string& roomId) const;

  // ---- replies and presences --------------------------------------------------------
  // The answer to one of the chat server's own requests (ChatSession::request):
  // a room list, the room files, the mobile settings, the client key.
  bool xmppStreamDidReceiveIQ(const platform::Stanza& iq);
  void xmppStreamDidReceivePresence(const platform::Stanza& presence);
  // A message from a room's address: the room's subject (its name, which
  // the room's record takes; the echo of a rename ends it), the room's
  // error for a rename this client sent (ends that rename), or the room's
  // notice that a user's affiliation changed (the record's members follow).
  void roomMessageArrived(const platform::Stanza& message);

  // ---- the session's turns ---------------------------------------------------------
  // Online: a new session (not resumed) holds no room, so every listed
  // room is joined anew; then the room list is asked for.
  void sessionOnline(bool resumed);
  // The stream was replaced: its room objects go.
  void dropRooms();
  // The user logged out or switched accounts: nothing of the account's
  // rooms stays (the groups tab is told at once), and a pending request
  // ends without telling anyone.
  void forgetAccount();

  // ---- what the receive path reads ---------------------------------------------------
  // A room of the last list: its display name, kind, creator and members;
  // none for a room this client does not know (no name, kind or creator).
  // An all-staff room has 100,000 members: whoever needs only the rest
  // asks without them (WithMembers::No), and whoever keeps a copy of them
  // takes it again only when their version (membersVersion) changed.
  struct Facts {
    std::string groupName, chatType, creator;
    std::vector<std::string> members;
    uint64_t membersVersion = 0;
    // The members as one text (the login ids joined by ","), shared, never
    // changed; none for a room listed without members. Costs no copy.
    std::shared_ptr<const std::string> membersText;
  };
  enum class WithMembers : bool { No, Yes };
  std::optional<Facts> facts(const std::string& roomId, WithMembers with = WithMembers::Yes) const;
  // The version of a listed room's members: the same from one room list to
  // the next while its members stay the same, another (never used before)
  // when they change; 0 for a room not listed. Comparing versions costs
  // nothing that grows with the members.
  uint64_t membersVersion(const std::string& roomId) const;
  // How many member ids facts() has copied out, all told.
  size_t membersCopied() const { return membersCopied_; }
  // Why the server refused to let the user into a listed room; none for a
  // room joined or being joined.
  std::optional<std::string> joinRefusal(const std::string& roomId) const;
  // Why the user is no longer in a room he was in (taken out, or the room
  // dissolved), in words; none for a room he is in or never was.
  std::optional<std::string> lostReason(const std::string& roomId) const;
  // Who is behind the rooms' nicknames, and the ids of the messages this
  // client sent to them.
  RoomSenders& senders() { return senders_; }
  // The nickname the user joins rooms with: "<login id>||mobile".
  std::string ownNick() const;

  // ---- rooms from the last room list ----------------------------------------------
  std::vector<RoomRecord> allArr, groupArr, teamArr;
  std::map<std::string, std::string> idGroupNameDict, idGroupTypeDict, idGroupCreatorDict;
  std::map<std::string, std::vector<std::string>> idGroupMemberDict;
  // The joined room objects by room id.
  std::map<std::string, std::shared_ptr<platform::XmppRoom>> roomDict;
  std::vector<RoomFile> groupFilesArr;
  // Why the last room list was refused ("" when it was taken).
  std::string roomListFailure;
  // The last "functionnotice" value of the chat server ("" before any).
  std::string broadcastManage;
  // Pending room creation.
  std::vector<std::string> groupMembersArr;
  std::string teamId, roomName, roomStyle;
  // The kind the room being created is configured as: kept when a wait
  // ends first, since the server's room is configured all the same.
  std::string creationStyle;
  std::shared_ptr<platform::XmppRoom> xmppRoom;
  // The screen waiting on the pending creation (none when none asked).
  std::weak_ptr<RoomRequestWaiter> creationWaiter;
  // Member changes, leaves, dissolves, renames and file deletions not ended yet.
  size_t changesInFlight() const { return changes_.size(); }
  // Whole room lists asked for, and the bytes of those that came, since
  // this object was made (what a room list costs grows with every room and
  // member: these say how often it is paid).
  size_t roomListsAsked() const { return roomListsAsked_; }
  size_t roomListBytes() const { return roomListBytes_; }
  // Whole room lists answered (taken, or their refusal said).
  size_t roomListsTaken() const { return roomListsTaken_; }
  // Whole room lists ended, whatever their end (taken, refused, lost).
  size_t roomListsEnded() const { return roomListsEnded_; }

 private:
  class RoomListener;
  void takeRoomList(platform::Result<RoomLists> rooms);
  // The chat server's answer for one room (refreshRoom): whether it lists it.
  bool takeRoom(const std::string& roomId, RoomLists answer);
  // The room creation waiting for its room ends when `listed` has it.
  void endCreationIfListed();
  // The member changes the server answered, of `roomId` ("": of every
  // room), end done: the record has them.
  void endAnsweredChanges(const std::string& roomId);
  // The room said `login` is no longer (or is now) one of its members.
  void memberLeft(const std::string& roomId, const std::string& login);
  void memberJoined(const std::string& roomId, const std::string& login);
  // The room's name is `name` now (its subject): the record and the
  // recent chat take it.
  void renamed(const std::string& listedId, const std::string& name);
  // The record's members of `roomId` changed to `members`: its text, its
  // version, its recent chat and its screens follow.
  void membersChanged(const std::string& roomId, std::vector<std::string> members);
  // The same once idGroupMemberDict has the room's new members.
  void memberTextChanged(const std::string& roomId);
  // The id the lists hold `roomId` under (the server folds case).
  std::string listedIdOf(const std::string& roomId) const;
  // Shows an invitation not followed, in the inviter's conversation.
  void showInvitation(const std::string& inviter, const std::string& roomId, const char* whyKey);
  // The invitations counted past the minute's bound, said.
  void endInvitationMinute();
  // A room-files answer for `roomId` ("" when it is not known whose).
  void takeRoomFiles(const std::string& roomId, const xmlNode* answer);
  void joinListedRoom(const std::string& roomId, const std::string& jointime);
  // Joins the next rooms of toJoin_, a turn of the main loop at a time.
  void joinSome();
  void roomDidCreate(platform::XmppRoom& room);
  void roomDidFail(platform::XmppRoom& room, const std::string& reason);
  void roomDidJoin(platform::XmppRoom& room);
  // The user is out of `roomId` (see lostReason): its record, its joined
  // object and its recent chat go, and its screens hear `reason`.
  void roomLost(const std::string& roomId, const std::string& reason);
  bool departing(const std::string& roomId) const;
  void scheduleJoinRetry();
  void cancelJoinRetry();
  // The creation's wait: the screen hears the reason when it fails or times out.
  enum class Wait { Creation };
  void startWait(Wait wait);
  void endWait(Wait wait);
  void failWait(Wait wait, const std::string& reason);

  // A room request in flight.
  struct Change {
    enum class Kind { Members, Departure, Rename, FileDeletion };
    Kind kind = Kind::Members;
    std::string roomId{};
    // Members: the room's member list once the change is done.
    std::vector<std::string> members{};
    // Rename: the new name, and the id of the subject message (the room's
    // error for it names it).
    std::string name{}, messageId{};
    // Members: the server said done; the next room list completes it.
    bool answered = false;
    ChangeEnded ended{};
    uint64_t timer = 0;
  };
  // Registers the change with its time-out; its number.
  uint64_t startChange(Change change);
  // The room took `name` (its echo came): the records of `listedId` and
  // its recent chat have it.
  void takeRoomName(const std::string& listedId, const std::string& name);
  // Ends change `id` (when it is still in flight) with `outcome`.
  void endChange(uint64_t id, platform::Result<void> outcome);
  void sendMemberChange(const platform::Stanza& iq, Change change);

  ChatSession& session_;
  RoomSenders senders_;
  RecentChatStore& recents_;
  const ChatFocus& focus_;
  Listener& listener_;
  std::shared_ptr<RoomListener> roomListener_;
  RoomCatchUp catchUp_;
  std::map<Wait, uint64_t> waitTimers_;
  std::map<uint64_t, Change> changes_;
  uint64_t lastChange_ = 0;
  // Renames that were not answered in time, whose echo may still come: the
  // room's id, the name and the message's id (one per room, the newest).
  struct LateRename {
    std::string roomId, name, messageId;
  };
  std::vector<LateRename> lateRenames_;
  // Rooms the user was taken out of or that were dissolved, with the reason.
  std::map<std::string, std::string> lostRooms_;
  // Refused joins by room id, with the server's reason.
  std::map<std::string, std::string> refusedJoins_;
  // The last list's members of each room as one text each (shared with
  // the reader of the next list, which keeps a text whose members are the
  // same), and their versions.
  std::shared_ptr<const MemberTexts> memberTexts_ = std::make_shared<const MemberTexts>();
  std::map<std::string, uint64_t> membersVersions_;
  uint64_t lastMembersVersion_ = 0;
  mutable size_t membersCopied_ = 0;
  size_t roomListsAsked_ = 0;
  size_t roomListBytes_ = 0;
  size_t roomListsTaken_ = 0;
  size_t roomListsEnded_ = 0;
  // The whole list's request on its way (its number; 0: none), and whether
  // it is to be asked again once that one is answered.
  uint64_t listInFlight_ = 0;
  uint64_t lastListRequest_ = 0;
  bool listAgain_ = false;
  // One room's requests on their way (their numbers), with whoever waits
  // for them.
  struct RoomAsked {
    uint64_t request = 0;
    std::vector<std::function<void(bool)>> waiting;
  };
  std::map<std::string, RoomAsked> roomsAsked_;
  // Rooms invited to in this session (followed or shown), and this
  // minute's invitations: when it began, how many were followed or shown,
  // and, by inviter, how many were only counted.
  std::set<std::string> invitedRooms_;
  double invitationMinute_ = 0;
  size_t invitationsThisMinute_ = 0;
  std::map<std::string, size_t> invitationsCounted_;
  uint64_t invitationMinuteTimer_ = 0;
  // Listed rooms not joined yet (id, join time): a list of thousands is
  // joined over many turns, never in one.
  std::deque<std::pair<std::string, std::string>> toJoin_;
  bool joinTurnPosted_ = false;
  uint64_t joinRetryTimer_ = 0;
  double joinRetryDelay_ = 0;  // 0: no refusal since the last join
  // Callbacks that may outlive this object hold this weakly.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nimbra::im
