#pragma once
// The chat manager of the process ("MessageData"): the one object the
// chat screens and the other subsystems talk to. It decides nothing
// itself: it holds the engine's parts and hands each call to the part
// that decides it.
//
//   ChatFocus           what the engine keeps of the screens
//   ChatStores          where the store files live, and their writer
//   RecentChatStore     the recent chats ("Lately") and their unread counts
//   MessageRecordStore  the conversation tables, the open window, pictures
//   ChatSession         the XMPP stream: login, online, offline, reconnect
//   ChatRooms           the chat server's requests, rooms, members, files
//   MessageReceiver     stanzas received -> ReceivedMessage values -> stores
//   MessageSender       the send operations and their wire forms
//
// The parts are made in that order and each knows only those above it in
// the list; what flows the other way (a stanza arrived, a room spoke, a
// text was acknowledged, a record was stored) comes through the listener
// interfaces of the session, the rooms and the record store, which this
// class implements. Three parts are handed out to be read only (session(),
// rooms(), recents(): what they hold and their queries); every part
// changes through this class's operations alone.
//
// There is no "open conversation" here. A screen opens a conversation of
// its own (openConversation: an im::Conversation with its address and its
// rows) and every message of the user's own carries the address of the
// conversation it belongs to (OutgoingMessage::to, the sends' first
// argument). What the engine keeps of the screens (ChatFocus) it alone
// changes, through calls: the chat home listens (listen) and says when it
// is on screen (chatHomeShown); a conversation says when it appears. The
// pages that wait for the chat server on a room register for that room
// (watchRoom), whoever opened them.
//
// The send order of an own message is send()'s alone, for every kind and
// every sender (the conversation screen through Conversation::send, the
// resend of a failed row, a forward): one send time and one message id; a
// picture or voice clip too large for a chat server refused before
// anything is stored or sent (checkAttachment); the recent-chat operation
// (recordRecentChat), the record operation (changeToShowText), then, only
// while sendsTo() the conversation, the send operation, all with that
// time, that id and that address. Offline the record stays "not sent" and
// nothing goes to the stream, whatever the message's kind. A received
// message is stored by receive(): its recent chat, then its record.
//
// Threads: every call arrives on the main thread, where the state lives;
// the stream's delivery hands its stanzas over there first. The stores are
// written off the main thread (ChatStores). Whoever reads a store file
// back or deletes it asks for its path first (latelySqlitePath, …), which
// lets the pending writes land.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Services.h"
#include "im/ChatRooms.h"
#include "im/ConversationSink.h"
#include "im/ChatSession.h"
#include "im/ChatStores.h"
#include "im/ChatTypes.h"
#include "im/MessageBody.h"
#include "im/MessageDelegate.h"
#include "im/MessageReceiver.h"
#include "im/MessageRecordStore.h"
#include "im/MessageSender.h"
#include "im/RecentChatStore.h"
#include "im/RoomList.h"
#include "im/StanzaSink.h"
#include "platform/base/Result.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"

namespace nimbra::im {

class Conversation;

class MessageData final : public services::ChatEngine,
                          private ChatSession::Listener,
                          private ChatRooms::Listener,
                          private MessageRecordStore::Listener {
  // The parts, made in this order (each knows only those before it).
  ChatFocus focus_;
  ChatStores stores_;
  RecentChatStore recents_;
  MessageRecordStore records_;
  ChatSession session_;
  ChatRooms rooms_;
  MessageReceiver receiver_;
  MessageSender sender_;

 public:
  MessageData();
  ~MessageData() override;
  MessageData(const MessageData&) = delete;
  MessageData& operator=(const MessageData&) = delete;
  // The one chat manager of the process.
  static std::shared_ptr<MessageData> sharedInstance();

  // The parts whose state the screens show, to be read: what they hold
  // (the session's address and state, the room lists, the recent chats)
  // and their queries. They change only through this class's operations
  // (and through the tests' door, EngineParts, where a test stands in for
  // a server or a stored state).
  const ChatSession& session() const { return session_; }
  const ChatRooms& rooms() const { return rooms_; }
  const RecentChatStore& recents() const { return recents_; }

  // ---- who listens, and conversations ---------------------------------------------
  // The chat home listens while it keeps the Subscription (a later
  // listener takes its place).
  [[nodiscard]] platform::Subscription listen(std::weak_ptr<MessageDelegate> chatHome);
  std::shared_ptr<MessageDelegate> listener() const { return focus_.listener(); }
  // The chat home is on screen, or no longer is.
  void chatHomeShown(bool shown) { focus_.isAtPersonListFile = shown; }
  bool isChatHomeShown() const { return focus_.isAtPersonListFile; }
  // A conversation came on screen (Conversation::appeared): its new
  // messages do not raise its unread count while the chat home is not on
  // screen, until another conversation comes.
  void conversationShown(const ConversationAddress& address) {
    focus_.chatJID = address.jid;
    focus_.chatType = address.chatType;
  }
  // The address of the conversation shown last ("" before any).
  const std::string& lastShownConversation() const { return focus_.chatJID; }
  // A new conversation of `address` over `engine` (this engine), with its
  // rows read from the store.
  static std::shared_ptr<Conversation> openConversation(const std::shared_ptr<MessageData>& engine,
                                                        const ConversationAddress& address);
  // Whoever follows every conversation at once (a scripted peer of the
  // tests) hears each record stored, as the conversations do, and each own
  // message the server acknowledged or refused (its table, message id and
  // the refusal's words), once that is in the file, while it keeps the
  // Subscription.
  struct RecordFollower {
    std::function<void(const MessageRecord& record)> stored = {};
    std::function<void(const std::string& tableId, const std::string& messageId)> finished = {};
    std::function<void(const std::string& tableId, const std::string& messageId, const std::string& reason)> failed =
        {};
  };
  [[nodiscard]] platform::Subscription followRecords(RecordFollower follower);
  // A page waiting for the chat server on room `roomId` hears that room's
  // ends while it keeps the Subscription.
  [[nodiscard]] platform::Subscription watchRoom(const std::string& roomId, std::weak_ptr<RoomWatcher> watcher) {
    return focus_.rooms.watch(roomId, std::move(watcher));
  }

  // ---- stores ------------------------------------------------------------------------
  // The full path of each store file, folders made, the flat file of an
  // older client moved in when it can be. "" without a login id. The
  // caller is about to read or delete the file: the writes handed over
  // land first, and the file is read again at the next need (the caller
  // may change it; the conversations read their rows again too).
  std::string latelySqlitePath();
  std::string messageSqlitePath();
  std::string photosSqlitePath();
  // Waits until every write handed to the stores has landed (real time, up
  // to `timeout` seconds); false on a time-out.
  bool flushStores(double timeout = 60.0) { return stores_.flush(timeout); }
  // Waits until the picture store has written everything handed to it (tests).
  bool waitForPictures(double timeout = 10.0) { return stores_.flush(timeout); }
  // Why the last store write failed ("" while none did). The rows stay in
  // memory as they were meant to be written.
  const std::string& lastStoreFailure() const { return stores_.lastFailure(); }
  static std::string tableId(const std::string& loginId, const std::string& chatType) {
    return ChatStores::tableId(loginId, chatType);
  }

  // ---- received messages ------------------------------------------------------------
  // Stores a received message: its conversation's recent chat (the unread
  // count one higher unless it is the open conversation while the chat
  // home is not on screen), then its record.
  void receive(const ReceivedMessage& message);
  // Every stanza of the stream that no request took: iq, presence, message.
  void xmppStreamDidReceive(const platform::Stanza& stanza);
  void xmppStreamDidReceiveMessage(const platform::Stanza& message) { receiver_.xmppStreamDidReceiveMessage(message); }
  void xmppRoomDidReceiveMessage(const platform::Stanza& message) { receiver_.xmppRoomDidReceiveMessage(message); }
  // Reads a body document and stores what it carries as `context` (its
  // sender, conversation, room data and time); a body that is not one of
  // ours stores nothing.
  void parserXmlWithData(std::string_view xml, const ReceivedMessage& context) {
    receiver_.parserXmlWithData(xml, context);
  }
  // Where the last message received belongs (its sender or room).
  const ReceivedMessage& lastReceived() const { return receiver_.lastReceived(); }

  // ---- recent chats ---------------------------------------------------------------------
  // The recent-chat operation of a sender: the row as given, the count
  // kept; a room's name, creator and members are those of the engine's
  // room record where it has them (the sender's may be older).
  void recordRecentChat(const OwnRecentRow& row);
  void latelyMessageInsert(const std::vector<LatelyRow>& rows);
  // Writes the row (one per conversation), then reloads the list from
  // memory; `done` (optional) gets the write's outcome when it landed.
  void insertLatelyIntoSqlite(const LatelyRow& row, StoreWriter::Done done = {}) {
    recents_.write(row, std::move(done));
  }
  // Rereads "Lately" into latelyArr, nameArr and idUnreadDict (after the
  // pending writes landed) and tells the listeners.
  void loadLatelyPersonList() { recents_.reload(); }
  // Recent chats stored before the directory knew their people take their
  // names (done whenever the directory's sync moves on).
  void nameUnnamedRecents();
  // The rows a search of the recent chats found (as the file holds them),
  // shown in the list in place of all (their unread counts taken) until it
  // is read again, and the listener told.
  void showRecentSearch(const std::vector<LatelyRow>& found);
  // The recent chats of each name in turn, as held (the chat home's search).
  std::vector<LatelyRow> recentRowsNamed(const std::vector<std::string>& names) {
    return recents_.rowsNamed(names);
  }
  // Marks the conversation read.
  void checkUnreadCount(const std::string& id) override { recents_.markRead(id); }
  // The sum of all unread counts; 0 without a store.
  int64_t unreadTotal() { return recents_.unreadTotal(); }
  // The same as the side menu's badge draws it.
  std::string checkAllunreadCount() override { return std::to_string(unreadTotal()); }

  // ---- records ----------------------------------------------------------------------------
  // The record operation of a sender: the message's record in the
  // conversation it is addressed to, stored and shown by that
  // conversation's screens; a picture's bytes also go to the picture store.
  // A picture or clip too large to send is refused and nothing is stored.
  [[nodiscard]] platform::Result<void> changeToShowText(const OutgoingMessage& message);
  void newMessageInsert(const std::vector<MessageRecord>& records) { records_.newMessageInsert(records); }
  // Stores the record; `done` (optional) gets the outcome when it landed.
  void insertDetailIntoSqlite(const MessageRecord& record, StoreWriter::Done done = {}) {
    records_.insertDetailIntoSqlite(record, std::move(done));
  }
  // Empties a conversation's record: every row of its table and of its
  // picture table, its recent chat's last message and sender (the row
  // keeps its place), and the same in the recent chats and in the rows of
  // that conversation's open objects. `done` (optional) gets the outcome of
  // the two tables' deletes when both landed.
  void clearChatRecord(const std::string& id, const std::string& chatType, StoreWriter::Done done = {});
  // Stores a picture in its conversation's picture table, off the main
  // thread; `done` (optional) runs on the main thread after it landed.
  void savePhotos(const std::string& imageData, const std::string& loginId, const std::string& type,
                  std::function<void(bool stored)> done = {}) {
    records_.savePhotos(imageData, loginId, type, std::move(done));
  }
  // The pictures of the conversation table `tableId` in table order.
  std::vector<std::string> loadPhotosList(const std::string& tableId) { return records_.loadPhotosList(tableId); }

  // ---- sending ------------------------------------------------------------------------------
  // The send order of every own message, spelled here and nowhere else,
  // all under the message's time, id and address (`message.to`): a picture
  // or clip too large for the chat server is refused first, with nothing
  // stored or sent; then its recent-chat row (`recent`; a resend has none,
  // its row is there), its record (which the conversations of that address
  // show), then, only while sendsTo(`message.to`), its wire form. Offline
  // the record stays "not sent" and nothing goes to the stream, whatever
  // the message's kind. The error: the refusal (or the stream's).
  [[nodiscard]] platform::Result<SendReach> send(const OutgoingMessage& message,
                                                 const std::optional<OwnRecentRow>& recent, const WireForm& wire);
  // Whether a message to `to` goes to the stream now: the session is
  // online and, for a room, the user is still in it (what he writes in a
  // room he has lost is kept "not sent").
  bool sendsTo(const ConversationAddress& to) const;
  // The steps of send, one by one (each goes to the conversation `to`,
  // whatever is on screen).
  [[nodiscard]] platform::Result<void> checkAttachment(const ConversationAddress& to, const std::string& bytes,
                                                       const std::string& fileName) const {
    return sender_.checkAttachment(to, bytes, fileName);
  }
  // `messageId`: the message's id, as its record carries it (newMessageId).
  void sendWordContent(const ConversationAddress& to, const std::string& text, const std::string& sendTime,
                       const std::string& messageId) {
    sender_.sendWordContent(to, text, sendTime, messageId);
  }
  // services::ChatEngine: a forward to the colleague at `jid`. Offline its
  // record stays "not sent", to be sent again by the user.
  void forwardText(const std::string& jid, const std::string& text, const std::string& wireText) override;
  [[nodiscard]] platform::Result<void> sendSpeechData(const ConversationAddress& to, const std::string& mp3,
                                                      const std::string& sendTime, const std::string& messageId) {
    return sender_.sendSpeechData(to, mp3, sendTime, messageId);
  }
  [[nodiscard]] platform::Result<void> sendPhotos(const ConversationAddress& to, const std::string& bytes,
                                                  const std::string& fileName, const std::string& sendTime,
                                                  const std::string& messageId) {
    return sender_.sendPhotos(to, bytes, fileName, sendTime, messageId);
  }
  // {"title", "latitude", "longitude"}.
  void sendLocationData(const ConversationAddress& to, const platform::Value& location, const std::string& timeStr,
                        const std::string& messageId) {
    sender_.sendLocationData(to, location, timeStr, messageId);
  }
  // To every recipient and to oneself (appended to `recipients` when missing).
  void sendNotice(std::vector<std::string>& recipients, const std::string& notice) {
    sender_.sendNotice(recipients, notice);
  }

  // ---- the session ------------------------------------------------------------------------------
  // A login: the stores follow the account whose session is on now, and
  // the recent lists show that account's chats (not the last account's)
  // from the start.
  void loginMessgeServicer() override {
    session_.loginMessgeServicer();
    recents_.followAccount();
  }
  void setupStream() override { session_.setupStream(); }
  bool connect() override {
    const bool started = session_.connect();
    recents_.followAccount();
    return started;
  }
  // Going offline for good (logout, account switch): the account's rooms
  // are forgotten with the session, so the next account never shows them.
  void disconnect() override {
    session_.disconnect();
    rooms_.forgetAccount();
    // What that session received is stored; the files are the next login's.
    session_.accountLogin.clear();
  }
  void teardownStream() { session_.teardownStream(); }
  void goOnline() { session_.goOnline(); }
  void goOffline() { session_.goOffline(); }
  void sendpriority() { session_.sendpriority(); }
  void sendClientKey() { session_.sendClientKey(); }
  void sendClientToken() { session_.sendClientToken(); }
  void setCheckIsLogin(bool wait) override { session_.checkIsLogin = wait; }
  bool sessionIsOnline() const override { return session_.isLogined; }
  std::optional<std::string> ownChatAddress() const override {
    return session_.myJID.empty() ? std::nullopt : std::optional<std::string>(session_.myJID);
  }
  // Where stanzas go: the stream of setupStream, or one of the caller's.
  void setStanzaSink(std::shared_ptr<StanzaSink> sink) { session_.setStanzaSink(std::move(sink)); }
  // A chat server of the run's own: trusted through `caFile` besides the
  // system's CAs ("" for none), on `port` (0 keeps the one set).
  void useChatServer(const std::string& caFile, int port) {
    if (!caFile.empty()) session_.streamOptions.caFile = caFile;
    if (port > 0) session_.streamOptions.port = port;
  }

  // ---- the chat server's requests, rooms and members ----------------------------------------------
  bool xmppStreamDidReceiveIQ(const platform::Stanza& iq) { return rooms_.xmppStreamDidReceiveIQ(iq); }
  void xmppStreamDidReceivePresence(const platform::Stanza& presence) { rooms_.xmppStreamDidReceivePresence(presence); }
  void getGrouplistData() { rooms_.getGrouplistData(); }
  void getBroadcastManage() { rooms_.getBroadcastManage(); }
  void getGroupFilesInfo(const std::string& roomId) { rooms_.getGroupFilesInfo(roomId); }
  // `waiter` (optional): the screen that asked, told the end directly
  // while it keeps the Subscription.
  [[nodiscard]] platform::Subscription creatChatRoom(const std::vector<std::string>& members, const std::string& name,
                                                     const std::string& style,
                                                     std::weak_ptr<RoomRequestWaiter> waiter = {});
  // The room actions a user starts on a room's pages. While the session is
  // not online each is refused at once with the reason in words (nothing
  // is sent, nothing would answer, `ended` is not called); otherwise it is
  // sent as a request of its own, with its room and its change, and
  // `ended` hears how that request, and no other, ended (ChatRooms).
  using RoomChangeEnded = ChatRooms::ChangeEnded;
  // `members`: the room's whole member list with the people added.
  [[nodiscard]] platform::Result<void> addGroupLeaguers(const std::vector<std::string>& members,
                                                        const std::string& roomId, RoomChangeEnded ended = {});
  // `remaining`: the room's member list without `loginId`.
  [[nodiscard]] platform::Result<void> deleteGroupMemBer(const std::string& loginId, const std::string& roomId,
                                                         std::vector<std::string> remaining,
                                                         RoomChangeEnded ended = {});
  [[nodiscard]] platform::Result<void> changeRoomName(const std::string& name, const std::string& roomId,
                                                      RoomChangeEnded ended = {});
  [[nodiscard]] platform::Result<void> leaveRoom(const std::string& roomId, RoomChangeEnded ended = {});
  [[nodiscard]] platform::Result<void> destroyRoom(const std::string& roomId, RoomChangeEnded ended = {});
  [[nodiscard]] platform::Result<void> deleteGroupFile(const std::string& fileId, const std::string& roomId,
                                                       RoomChangeEnded ended = {});
  // The room JID "<id>@conference.<own domain>".
  std::string roomJid(const std::string& roomId) const { return rooms_.roomJid(roomId); }
  // Recent-chat rows of rooms.
  void deleteLatelyGroup(const std::string& roomId) { recents_.deleteRoom(roomId); }
  void chageLatelyGroupName(const std::string& name, const std::string& roomId) { recents_.renameRoom(name, roomId); }
  void changedMembersArr(const std::vector<std::string>& members, const std::string& roomId) {
    recents_.setRoomMembers(members, roomId);
  }
  void changeLatelyGroupMember(const std::map<std::string, std::vector<std::string>>& members) {
    recents_.setRoomsMembers(members);
  }
  // The login ids joined by ",", or "defaultmember" for none.
  static std::string getMembersStr(const std::vector<std::string>& members) {
    return RecentChatStore::joinMembers(members);
  }
  // Why a listed room could not be joined (it is tried again); none when
  // joined or being joined.
  std::optional<std::string> joinRefusal(const std::string& roomId) const { return rooms_.joinRefusal(roomId); }
 private:
  // The engine's own objects and the tests' door reach the parts to change.
  friend class Conversation;
  friend struct EngineParts;
  // For a conversation: the log file for the engine's own writes, the
  // same for a read (the writes handed over land first), and the records
  // held back for a batch let go to their conversations now.
  std::string logFile() { return stores_.file(ChatStores::Store::Log); }
  std::string logFileForReading() { return stores_.pathForReading(ChatStores::Store::Log); }
  void releaseRecords() { records_.release(); }

  // Why a room action cannot be sent now ("" when it can): `key` names
  // the action's words.
  [[nodiscard]] platform::Result<void> online(const char* key) const;
  // The open conversation objects of the conversation table `tableId`.
  std::vector<std::shared_ptr<ConversationSink>> conversationsOf(const std::string& tableId);
  // MessageRecordStore::Listener
  void recordsAdded(const std::vector<MessageRecord>& records) override;
  void messageStateChanged(const std::string& tableId, const std::string& messageId, const SendState& state,
                           const MessageRecord* stored) override;
  void conversationCleared(const std::string& tableId) override;
  // ChatSession::Listener
  void sessionStateChanged(bool online) override;
  void sessionOnline(bool resumed) override {
    if (!resumed) receiver_.newStream();
    rooms_.sessionOnline(resumed);
  }
  void streamReplaced() override { rooms_.dropRooms(); }
  void stanzaReceived(const platform::Stanza& stanza) override { xmppStreamDidReceive(stanza); }
  void answerReceived(const platform::Stanza& answer) override { (void)rooms_.xmppStreamDidReceiveIQ(answer); }
  // ChatRooms::Listener
  void roomMessageReceived(const platform::Stanza& message) override { receiver_.xmppRoomDidReceiveMessage(message); }
  void roomNotice(const ReceivedMessage& notice) override { receive(notice); }
  void roomPostsMayBeMissing(const std::string& roomId, const std::string& before) override {
    receiver_.roomPostsMayBeMissing(roomId, before);
  }

  // The conversation objects open now (held by their screens and work).
  std::vector<std::weak_ptr<ConversationSink>> conversations_;
  std::shared_ptr<std::vector<std::pair<uint64_t, RecordFollower>>> followers_ =
      std::make_shared<std::vector<std::pair<uint64_t, RecordFollower>>>();
  uint64_t nextFollower_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::Subscription directoryProgress_;
};

}  // namespace nimbra::im
