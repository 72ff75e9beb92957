#include "im/MessageData.h"

#include <mutex>

#include "platform/base/RunLoop.h"

namespace nimbra::im {

namespace {

std::mutex gInstanceMutex;
std::shared_ptr<MessageData> gInstance;
std::once_flag gResetHookOnce;

std::vector<std::string> splitMembers(const std::string& joined) {
  std::vector<std::string> out;
  if (joined.empty()) return out;
  size_t start = 0;
  for (size_t comma; (comma = joined.find(',', start)) != std::string::npos; start = comma + 1)
    out.push_back(joined.substr(start, comma - start));
  out.push_back(joined.substr(start));
  return out;
}

}  // namespace

MessageData::MessageData()
    : recents_(stores_, focus_),
      records_(stores_, focus_),
      session_(*this, this),
      rooms_(session_, recents_, focus_, *this),
      receiver_(session_, rooms_, [this](const ReceivedMessage& message) { receive(message); }),
      sender_(session_, rooms_, focus_, [this](const std::string& table, const std::string& sendTime) {
        records_.finishText(table, sendTime);
      }) {
  focus_.owner = this;
}

// The parts go in reverse order: the session (which drops its stream) after
// the rooms that hold room objects of that stream.
MessageData::~MessageData() = default;

std::shared_ptr<MessageData> MessageData::sharedInstance() {
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with a fresh chat manager.
    platform::registerResetHook([] {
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
  records_.forget();
  return stores_.pathForReading(ChatStores::Store::Log);
}

std::string MessageData::photosSqlitePath() { return stores_.pathForReading(ChatStores::Store::Photo); }

void MessageData::clearChatRecord(const std::string& id, const std::string& chatType, StoreWriter::Done done) {
  // The record and its pictures go together; `done` hears once, when both
  // landed, the first failure if either failed.
  struct Join {
    int left = 2;
    platform::Result<void> outcome = platform::success();
    StoreWriter::Done done;
  };
  auto join = std::make_shared<Join>(Join{.done = std::move(done)});
  auto landed = [join](platform::Result<void> result) {
    if (join->outcome.ok() && !result.ok()) join->outcome = std::move(result);
    if (--join->left == 0 && join->done) join->done(std::move(join->outcome));
  };
  const std::string table = tableId(id, chatType);
  records_.clearConversation(table, landed);
  records_.clearPhotos(table, landed);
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
  if (name == "presence")
    rooms_.xmppStreamDidReceivePresence(stanza);
  else if (name == "message")
    receiver_.xmppStreamDidReceiveMessage(stanza);
}

void MessageData::recordRecentChat(const RecentChatRow& row) {
  if (row.isFromMe == "1") return recents_.recordOwn(row);
  ReceivedMessage message;
  message.from = row.loginId;
  message.chatType = row.chatType;
  message.sender = row.resource;
  message.time = row.msgTime;
  message.groupName = row.groupName;
  message.creator = row.creator;
  message.members = splitMembers(row.members);
  message.text = row.message;
  recents_.recordReceived(message);
}

void MessageData::latelyMessageInsert(const std::vector<LatelyRow>& rows) {
  for (const LatelyRow& row : rows) recents_.write(row);
}

platform::Result<void> MessageData::changeToShowText(const OutgoingMessage& message) {
  platform::assertMainThread("MessageData::changeToShowText");
  if (message.kind == MessageKind::Picture || message.kind == MessageKind::Voice) {
    auto fits = sender_.checkAttachment(message.bytes, "");
    if (!fits) return fits;
  }
  const std::string loginId = userPart(message.forward ? forwardChatJID : chatJID);
  records_.addOwn(message, loginId, session_.ownUser(), session_.isLogined);
  return platform::success();
}

void MessageData::recordOutgoingText(const OutgoingText& text) {
  OutgoingMessage message;
  message.kind = static_cast<MessageKind>(text.messageType);
  if (message.kind != MessageKind::Notice && message.kind != MessageKind::Location) message.kind = MessageKind::Text;
  message.text = text.text;
  message.chatType = text.chatType;
  message.sendTime = text.sendTime;
  message.forward = text.sendStyle == "forward";
  (void)changeToShowText(message);
}

void MessageData::readHistory(int limit, std::function<void(History)> done) {
  platform::assertMainThread("MessageData::readHistory");
  const std::string loginId = userPart(chatJID);
  const std::string type = chatType;
  // Asking for the path lets the writes handed over land first.
  const std::string path = messageSqlitePath();
  platform::postTaskAndReply(
      nullptr,
      [path, table = tableId(loginId, type), loginId, type, limit] {
        return MessageRecordStore::readNewest(path, table, loginId, type, limit);
      },
      [done = std::move(done)](History history) {
        if (done) done(std::move(history));
      });
}

void MessageData::sessionStateChanged(bool online) {
  if (auto listener = focus_.listener()) listener->changeLooginedName(online ? "on" : "off");
}

}  // namespace nimbra::im
