/*
 * Joins the parts of the chat engine into one object for the process and passes events between
 * them. Stanzas enter through xmppStreamDidReceive, which hands presence to the rooms and messages
 * to the receiver; what the receiver reads comes back to receive, which updates the recent chats
 * and then the records. Stored records and changed send states return through recordsAdded and
 * messageStateChanged and go on to followers and open conversations. Own messages pass through
 * send, which measures, stores and then transmits. The Subscriptions handed out hold weak
 * pointers, so one that outlives the engine ends without touching it.
 */
#include "im/MessageData.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "directory/BrowserData.h"
#include "im/MessageBody.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"

namespace nimbra::im {

namespace {

// Guards gInstance both in sharedInstance and in the reset hook. It is not recursive, so nothing
// run while it is held may call sharedInstance.
std::mutex gInstanceMutex;
std::shared_ptr<MessageData> gInstance;
std::once_flag gResetHookOnce;

// Folds case so that room ids match whatever their spelling: "Room7" and "room7" are one room. The
// cast to unsigned char matters because tolower is undefined for negative values, which bytes of
// UTF-8 text are where char is signed.
std::string folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// ---- room watchers ---------------------------------------------------------------

platform::Subscription RoomWatchers::watch(const std::string& roomId, std::weak_ptr<RoomWatcher> watcher) {
  // The id, not the room or the watcher, identifies a watch, so one watcher can watch the same
  // room twice and end each watch on its own.
  const uint64_t id = ++next_;
  entries_->push_back(Entry{id, folded(roomId), std::move(watcher)});
  // The Subscription holds the list weakly: if the RoomWatchers object has gone first, ending the
  // watch finds no list and does nothing.
  std::weak_ptr<std::vector<Entry>> entries = entries_;
  return platform::Subscription([entries, id] {
    if (auto list = entries.lock())
      std::erase_if(*list, [id](const Entry& entry) { return entry.id == id; });
  });
}

// Calls the watchers of one room from a snapshot, so entries_ may grow or shrink during the calls
// without upsetting the loop. A watcher added meanwhile is not called this time, and one whose
// object has gone is skipped. The shared pointers in the snapshot keep each watcher alive until
// the loop ends.
void RoomWatchers::each(const std::string& roomId, const std::function<void(RoomWatcher&)>& call) const {
  if (roomId.empty()) return;
  const std::string room = folded(roomId);
  // Taken first: a watcher may end its watch (or another's) while it hears.
  std::vector<std::pair<uint64_t, std::shared_ptr<RoomWatcher>>> live;
  for (const Entry& entry : *entries_)
    if (entry.roomId == room)
      if (auto watcher = entry.watcher.lock()) live.emplace_back(entry.id, std::move(watcher));
  for (auto& [id, watcher] : live) {
    // Looks the id up again just before the call. If A and B watch a room and A's call ends B's
    // watch, B is still held by the snapshot, but its id has left entries_ and it is not called.
    const bool still = std::any_of(entries_->begin(), entries_->end(), [id = id](const Entry& e) { return e.id == id; });
    if (still) call(*watcher);
  }
}

// Works as each does but without the room filter, so a watcher registered for two rooms is called
// twice.
void RoomWatchers::all(const std::function<void(RoomWatcher&)>& call) const {
  std::vector<std::pair<uint64_t, std::shared_ptr<RoomWatcher>>> live;
  for (const Entry& entry : *entries_)
    if (auto watcher = entry.watcher.lock()) live.emplace_back(entry.id, std::move(watcher));
  for (auto& [id, watcher] : live) {
    const bool still = std::any_of(entries_->begin(), entries_->end(), [id = id](const Entry& e) { return e.id == id; });
    if (still) call(*watcher);
  }
}

// The initialisers follow the declaration order in the class, and each part takes references to
// parts built before it. records_, session_ and rooms_ also get this object as their listener
// while conversations_ and followers_ do not exist yet, so no part may call its listener from its
// own constructor. directoryProgress_ is declared last and therefore destroyed first, before the
// parts its callback uses.
MessageData::MessageData()
    : recents_(stores_, focus_),
      records_(stores_, *this),
      session_(*this, this),
      rooms_(session_, stores_, recents_, focus_, *this),
      receiver_(
          session_, rooms_, [this](const ReceivedMessage& message) { receive(message); },
          [this](const std::string& table, const std::string& messageId, const std::string& reason) {
            records_.failMessage(table, messageId, reason);
          },
          [this](const std::string& table, const std::string& messageId) {
            records_.settleMessage(table, messageId);
          }),
      sender_(session_, rooms_, [this](const std::string& table, const std::string& messageId) {
        records_.finishMessage(table, messageId);
      }) {
  focus_.owner = this;
  // The files are those of the account whose session is on.
  stores_.setAccount([this] { return session_.accountLogin; });
  // Rows of people the directory did not know yet take their names when it
  // has them: once a sync has stored its people, not at every step while
  // it stores them (people it never knows are looked up again each time).
  directoryProgress_ = platform::NotificationCenter::defaultCenter().observeOnMainThread(
      BrowserData::kProgressChanged, [this](const platform::Notification& n) {
        using Step = DirectoryProgress::Step;
        // The cast is unchecked, so a sender posted with kProgressChanged must be a BrowserData. A
        // notification without a sender skips the step test and goes straight to the naming.
        if (const auto* directory = static_cast<const BrowserData*>(n.sender)) {
          const Step step = directory->progress().step;
          if (step == Step::Asking || step == Step::Fetching || step == Step::Storing) return;
        }
        nameUnnamedRecents();
      });
}

void MessageData::nameUnnamedRecents() {
  recents_.nameUnnamed([this](const LatelyRow& row) {
    // The writer of the room's newest received message.
    const std::string path = stores_.pathForReading(ChatStores::Store::Log);
    // Goes to the file and not to an open conversation, since the row's chat need not be open.
    // pathForReading lets pending writes land first, so a message just received is seen.
    auto newest = MessageRecordStore::readNewest(path, tableId(row.loginid, row.chatType), row.loginid,
                                                 row.chatType, MessageRecordStore::kWindow);
    // A failed read gives the same "" as a chat in which no writer was found.
    if (!newest) return std::string();
    // Walks from the back, where the newest row is. With isfromme "0", "0", "1" the last row is
    // the user's own and is passed over, and the middle row's receiveResource is returned.
    // Received rows without a receiveResource are passed over too.
    for (auto it = newest->rbegin(); it != newest->rend(); ++it)
      if (it->isfromme != "1" && it->receiveResource) return *it->receiveResource;
    return std::string();
  });
}

// The parts go in reverse order: the session (which drops its stream) after
// the rooms that hold room objects of that stream.
MessageData::~MessageData() = default;

// Creates the manager at the first call and shares its ownership with the callers. A reset drops
// only the reference held here: whoever still holds the old manager keeps it alive, while the next
// call makes a new one.
std::shared_ptr<MessageData> MessageData::sharedInstance() {
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with a fresh chat manager.
    platform::registerResetHook([] {
      // Declared outside the locked block so that the old manager, if this was its last reference,
      // is destroyed after the mutex is released. Its destructor then cannot block on the lock.
      std::shared_ptr<MessageData> old;
      {
        std::lock_guard lock(gInstanceMutex);
        old = std::move(gInstance);
      }
    });
  });
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) gInstance = std::make_shared<MessageData>();
  return gInstance;
}

std::string MessageData::latelySqlitePath() {
  recents_.forget();
  return stores_.pathForReading(ChatStores::Store::Lately);
}

std::string MessageData::messageSqlitePath() {
  for (const auto& weak : conversations_)
    if (auto conversation = weak.lock()) conversation->forget();
  return stores_.pathForReading(ChatStores::Store::Log);
}

platform::Subscription MessageData::listen(std::weak_ptr<MessageDelegate> chatHome) {
  focus_.delegate = chatHome;
  std::weak_ptr<bool> alive = alive_;
  return platform::Subscription([this, alive, chatHome] {
    // A later listener keeps its place.
    if (alive.expired()) return;
    // Neither pointer ordering before the other means both share one owner. This comparison still
    // works when the chat home has already been destroyed, where comparing locked pointers would
    // not tell two expired ones apart.
    if (!focus_.delegate.owner_before(chatHome) && !chatHome.owner_before(focus_.delegate)) focus_.delegate.reset();
  });
}

// Returns owning pointers, so the conversations stay alive while the caller notifies them, and a
// change to conversations_ during those calls cannot disturb the caller's loop. An empty table id
// matches nothing.
std::vector<std::shared_ptr<ConversationSink>> MessageData::conversationsOf(const std::string& tableId) {
  std::vector<std::shared_ptr<ConversationSink>> out;
  if (tableId.empty()) return out;
  for (const auto& weak : conversations_)
    if (auto conversation = weak.lock(); conversation && conversation->tableId() == tableId)
      out.push_back(std::move(conversation));
  return out;
}

platform::Subscription MessageData::followRecords(RecordFollower follower) {
  const uint64_t id = ++nextFollower_;
  followers_->emplace_back(id, std::move(follower));
  std::weak_ptr<std::vector<std::pair<uint64_t, RecordFollower>>> followers = followers_;
  return platform::Subscription([followers, id] {
    if (auto list = followers.lock()) std::erase_if(*list, [id](const auto& entry) { return entry.first == id; });
  });
}

// Followers hear every record before any conversation does. They are called from a copy of the
// list, so a follower may end its Subscription inside the call; one removed that way by another
// follower is still called in this round.
void MessageData::recordsAdded(const std::vector<MessageRecord>& records) {
  for (const auto& [id, follower] : std::vector(*followers_))
    if (follower.stored)
      for (const MessageRecord& record : records) follower.stored(record);
  // Each conversation takes the records of its own table, in order.
  std::vector<std::pair<std::shared_ptr<ConversationSink>, std::vector<MessageRecord>>> taken;
  // Groups first and calls afterwards, so a conversation gets its share of the batch in one call.
  // Records A1, B1, A2 become {A1, A2} for the conversation of table A and {B1} for that of table
  // B.
  for (const MessageRecord& record : records) {
    for (auto& conversation : conversationsOf(ChatStores::tableId(record.loginid, record.chatType))) {
      auto it = std::find_if(taken.begin(), taken.end(), [&](const auto& t) { return t.first == conversation; });
      if (it == taken.end()) it = taken.insert(taken.end(), {conversation, {}});
      it->second.push_back(record);
    }
  }
  for (auto& [conversation, own] : taken) conversation->recordsAdded(own);
}

// A state that is neither sent nor failed reaches the conversations but not the followers. A null
// `stored` leaves the recent chats untouched.
void MessageData::messageStateChanged(const std::string& tableId, const std::string& messageId,
                                      const SendState& state, const MessageRecord* stored) {
  for (const auto& [id, follower] : std::vector(*followers_)) {
    if (state.isSent() && follower.finished) follower.finished(tableId, messageId);
    if (state.isFailed() && follower.failed) follower.failed(tableId, messageId, state.reason);
  }
  for (auto& conversation : conversationsOf(tableId)) conversation->messageStateChanged(messageId, state);
  // The conversation's recent row, when that message is its last.
  if (stored) recents_.showSendState(tableId, *stored);
}

void MessageData::conversationCleared(const std::string& tableId) {
  for (auto& conversation : conversationsOf(tableId)) conversation->cleared();
}

std::string MessageData::photosSqlitePath() { return stores_.pathForReading(ChatStores::Store::Photo); }

void MessageData::clearChatRecord(const std::string& id, const std::string& chatType, StoreWriter::Done done) {
  // The record and its pictures go together; `done` hears once, when both
  // landed, the first failure if either failed.
  struct Join {
    // Must equal the number of operations below that are given `landed`: with a higher number
    // `done` would never run, with a lower one it would run too early.
    int left = 2;
    platform::Result<void> outcome = platform::success();
    StoreWriter::Done done;
  };
  auto join = std::make_shared<Join>(Join{.done = std::move(done)});
  // Both deletes get a copy of this callback, but the copies share one Join. If the first delete
  // fails, `left` falls to 1 and the error is kept; when the second succeeds, `left` reaches 0 and
  // `done` gets that first error.
  auto landed = [join](platform::Result<void> result) {
    if (join->outcome.ok() && !result.ok()) join->outcome = std::move(result);
    if (--join->left == 0 && join->done) join->done(std::move(join->outcome));
  };
  const std::string table = tableId(id, chatType);
  records_.clearConversation(table, landed);
  records_.clearPhotos(table, landed);
  // Runs at once, without waiting for the deletes, and its outcome is not part of what `done`
  // hears.
  recents_.clearLastMessage(id);
}

void MessageData::receive(const ReceivedMessage& message) {
  platform::assertMainThread("MessageData::receive");
  // Both name the same person: one directory read between them.
  SenderReads senders;
  recents_.recordReceived(message, senders);
  records_.addReceived(message, session_.ownUser(), session_.isLogined, senders);
}

void MessageData::xmppStreamDidReceive(const platform::Stanza& stanza) {
  platform::assertMainThread("MessageData::xmppStreamDidReceive");
  const std::string name = stanza.name();
  // Answers (room list, settings, client key) come through answerReceived
  // only, as the answers to the requests sent: any other iq result is
  // someone else's say.
  if (name == "presence") {
    rooms_.xmppStreamDidReceivePresence(stanza);
  } else if (name == "message") {
    // A room's echo of a rename, or its error for one, ends that rename.
    if (domainPart(stanza.from()).find("conference") != std::string::npos) rooms_.roomMessageArrived(stanza);
    receiver_.xmppStreamDidReceiveMessage(stanza);
  }
}

void MessageData::recordRecentChat(const OwnRecentRow& row) {
  if (!row.room) return recents_.recordOwn(row);
  OwnRecentRow current = row;
  // Each fact replaces the sender's value only when it is not empty, so a room record still
  // incomplete wipes nothing. With the name "New" and no creator in the facts, the row takes "New"
  // and keeps the creator it came with.
  if (auto facts = rooms_.facts(row.loginId)) {
    if (!facts->groupName.empty()) current.room->groupName = facts->groupName;
    if (!facts->creator.empty()) current.room->creator = facts->creator;
    if (!facts->members.empty()) current.room->members = facts->members;
  }
  recents_.recordOwn(current);
}

void MessageData::showRecentSearch(const std::vector<LatelyRow>& found) {
  // The counts go in before the list is shown, and the listener is told last, so it finds both up
  // to date. If a login id is found twice, the later row's count stands.
  for (const LatelyRow& row : found) recents_.idUnreadDict[row.loginid] = row.unreadCount;
  recents_.showSearch(found);
  if (auto listener = focus_.listener()) listener->loadLatelyBageCount();
}

void MessageData::latelyMessageInsert(const std::vector<LatelyRow>& rows) {
  for (const LatelyRow& row : rows) recents_.write(row);
}

platform::Result<void> MessageData::changeToShowText(const OutgoingMessage& message) {
  platform::assertMainThread("MessageData::changeToShowText");
  if (message.kind == MessageKind::Picture || message.kind == MessageKind::Voice) {
    // Repeats the size check for callers that store a message without send. Since it comes before
    // addOwn, a refused picture or clip leaves no record.
    auto fits = sender_.checkAttachment(message.to, message.bytes, "");
    if (!fits) return fits;
  }
  records_.addOwn(message, session_.ownUser());
  return platform::success();
}

bool MessageData::sendsTo(const ConversationAddress& to) const {
  if (to.chatType != kChatSingle && rooms_.lostReason(userPart(to.jid))) return false;
  return session_.isLogined;
}

// An error does not always mean that nothing was kept. A refusal by the size check comes before
// anything is stored, but an error from sendPhotos or sendSpeechData comes after the recent row
// and the record were handed over. SendReach::Stored means the message was kept and not given to
// the stream.
platform::Result<SendReach> MessageData::send(const OutgoingMessage& message, const std::optional<OwnRecentRow>& recent,
                                             const WireForm& wire) {
  platform::assertMainThread("MessageData::send");
  const ConversationAddress& to = message.to;
  const bool attachment = message.kind == MessageKind::Picture || message.kind == MessageKind::Voice;
  // Measured first: a picture or clip the chat server would refuse is
  // neither stored nor shown.
  if (attachment)
    if (auto fits = sender_.checkAttachment(to, message.bytes, wire.fileName); !fits) return fits.error();
  if (recent) {
    OwnRecentRow row = *recent;
    // Gives the recent row the id of its message when the caller left it out, as forwardText does,
    // so that row and record name the same message.
    if (row.messageId.empty()) row.messageId = message.messageId;
    recordRecentChat(row);
  }
  if (auto stored = changeToShowText(message); !stored) return stored.error();
  if (!sendsTo(to)) return SendReach::Stored;
  const std::string& time = message.sendTime;
  const std::string& id = message.messageId;
  switch (message.kind) {
    case MessageKind::Text:
      // Text and location sends return nothing, so for them StoredAndSent says only that the send
      // operation was called.
      sendWordContent(to, wire.text, time, id);
      break;
    case MessageKind::Picture:
      if (auto sent = sendPhotos(to, message.bytes, wire.fileName, time, id); !sent) return sent.error();
      break;
    case MessageKind::Voice:
      if (auto sent = sendSpeechData(to, message.bytes, time, id); !sent) return sent.error();
      break;
    case MessageKind::Location:
      sendLocationData(to, wire.place, time, id);
      break;
    case MessageKind::Notice:
      // A notice is only recorded here, even while online; sendNotice is the operation that takes
      // a list of recipients.
      return SendReach::Stored;
  }
  return SendReach::StoredAndSent;
}

void MessageData::forwardText(const std::string& jid, const std::string& text, const std::string& wireText) {
  platform::assertMainThread("MessageData::forwardText");
  const ConversationAddress to{jid, kChatSingle};
  // Taken once and used for both the record and the recent row. Those two show `text`, while
  // `wireText` is what goes to the stream.
  const std::string time = getSendTime();
  // As a typed text goes: offline the record stays "not sent", to be sent
  // again by the user.
  (void)send(OutgoingMessage{.kind = MessageKind::Text, .text = text, .to = to, .sendTime = time,
                             .messageId = newMessageId()},
             OwnRecentRow{.loginId = to.loginId(), .chatType = kChatSingle, .message = text, .msgTime = time},
             WireForm{.text = wireText});
}

platform::Subscription MessageData::creatChatRoom(const std::vector<std::string>& members, const std::string& name,
                                                  const std::string& style, std::weak_ptr<RoomRequestWaiter> waiter) {
  // The request starts before the waiter is looked at, so a room is asked for even without one.
  // Ending the Subscription stops only the notice to the waiter, not the request.
  rooms_.creatChatRoom(members, name, style, waiter);
  if (waiter.expired()) return {};
  std::weak_ptr<bool> alive = alive_;
  return platform::Subscription([this, alive, waiter] {
    if (alive.expired()) return;
    auto& waiting = rooms_.creationWaiter;
    // Clears the place only if it still belongs to this waiter; the waiter of a later creation
    // stays.
    if (!waiting.owner_before(waiter) && !waiter.owner_before(waiting)) waiting.reset();
  });
}

// The gate in front of each room action below: a failure is returned to the caller before the
// request and its `ended` callback reach rooms_. `key` is looked up as localized words only when
// the session is offline.
platform::Result<void> MessageData::online(const char* key) const {
  if (session_.isLogined) return platform::success();
  return platform::Error(platform::Error::Code::Network, platform::localizedString(key));
}

platform::Result<void> MessageData::addGroupLeaguers(const std::vector<std::string>& members,
                                                     const std::string& roomId, RoomChangeEnded ended) {
  if (auto can = online("ChatOfflineAddMembers"); !can) return can;
  rooms_.addGroupLeaguers(members, roomId, std::move(ended));
  return platform::success();
}

platform::Result<void> MessageData::deleteGroupMemBer(const std::string& loginId, const std::string& roomId,
                                                      std::vector<std::string> remaining, RoomChangeEnded ended) {
  if (auto can = online("ChatOfflineRemoveMember"); !can) return can;
  rooms_.deleteGroupMemBer(loginId, roomId, std::move(remaining), std::move(ended));
  return platform::success();
}

platform::Result<void> MessageData::changeRoomName(const std::string& name, const std::string& roomId,
                                                   RoomChangeEnded ended) {
  if (auto can = online("ChatOfflineRename"); !can) return can;
  rooms_.changeRoomName(name, roomId, std::move(ended));
  return platform::success();
}

platform::Result<void> MessageData::leaveRoom(const std::string& roomId, RoomChangeEnded ended) {
  if (auto can = online("ChatOfflineLeave"); !can) return can;
  rooms_.leaveRoom(roomId, std::move(ended));
  return platform::success();
}

platform::Result<void> MessageData::destroyRoom(const std::string& roomId, RoomChangeEnded ended) {
  // Shares its key with leaveRoom, so a change to those words shows in both refusals.
  if (auto can = online("ChatOfflineLeave"); !can) return can;
  rooms_.destroyRoom(roomId, std::move(ended));
  return platform::success();
}

platform::Result<void> MessageData::deleteGroupFile(const std::string& fileId, const std::string& roomId,
                                                    RoomChangeEnded ended) {
  if (auto can = online("ChatOfflineDeleteFile"); !can) return can;
  rooms_.deleteGroupFile(fileId, roomId, std::move(ended));
  return platform::success();
}

void MessageData::sessionStateChanged(bool online) {
  // Without a chat home listening the change is not kept for later; a screen that opens afterwards
  // has to ask sessionIsOnline.
  if (auto listener = focus_.listener()) listener->changeLooginedName(online ? "on" : "off");
}

}  // namespace nimbra::im
