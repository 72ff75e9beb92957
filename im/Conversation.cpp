#include "im/Conversation.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/base/ReleaseAside.h"
#include "platform/base/RunLoop.h"

namespace nimbra::im {

// The engine's, made here: the engine knows its open conversations only
// as what it tells them (ConversationSink).
std::shared_ptr<Conversation> MessageData::openConversation(const std::shared_ptr<MessageData>& engine,
                                                            const ConversationAddress& address) {
  platform::assertMainThread("MessageData::openConversation");
  auto conversation = std::make_shared<Conversation>(engine, address);
  auto& open = engine->conversations_;
  std::erase_if(open, [](const std::weak_ptr<ConversationSink>& weak) { return weak.expired(); });
  open.push_back(conversation);
  conversation->reload();
  return conversation;
}

namespace {

// Whether the resend `again` may replace the held record, as the
// conversation table's search for its failed row goes (by the row's own id,
// else the message's id, else, for a row of an older client without an
// id, by time and content): a resend stored again replaces its failed row.
bool sameStored(const MessageRecord& held, const MessageRecord& again) {
  if (held.isfromme != "1" || held.didFinish.isSent()) return false;
  if (again.replacesRow > 0 && held.rowId == again.replacesRow) return true;
  if (held.detail && !held.detail->empty()) return held.detail == again.detail;
  return held.receiveTime == again.receiveTime && held.receiveResource == again.receiveResource &&
         held.msgType == again.msgType && held.msg == again.msg && held.imageData == again.imageData &&
         held.speechData == again.speechData;
}

// The server's word on a message names it by its id: exactly that one
// changes, to the state the file has (where an acknowledgement did not undo
// a refusal, and the room's own copy of the post did).
template <class Records>
void takeState(Records& records, const std::string& messageId, const SendState& state) {
  for (MessageRecord& record : records)
    if (record.isfromme == "1" && record.detail == messageId) record.didFinish = state;
}

}  // namespace

Conversation::Conversation(std::shared_ptr<MessageData> engine, ConversationAddress address)
    : engine_(std::move(engine)),
      address_(std::move(address)),
      loginId_(userPart(address_.jid)),
      tableId_(ChatStores::tableId(loginId_, address_.chatType)) {}

namespace {

// Rows freed in the main-loop item that lets them go: fewer take well
// under a millisecond, and a job of the pool for each would wake a thread
// for nothing.
constexpr size_t kFreedAtOnce = 1000;

void letGo(MessageRows rows) {
  if (rows.size() > kFreedAtOnce) platform::releaseAside(std::move(rows));
}

}  // namespace

Conversation::~Conversation() { letGo(std::move(rows_)); }

platform::Subscription Conversation::observe(std::function<void()> changed) {
  const uint64_t id = ++nextObserver_;
  observers_->push_back(Observer{id, std::move(changed)});
  std::weak_ptr<std::vector<Observer>> observers = observers_;
  return platform::Subscription([observers, id] {
    if (auto list = observers.lock())
      std::erase_if(*list, [id](const Observer& observer) { return observer.id == id; });
  });
}

void Conversation::changed() {
  if (changePending_) return;
  changePending_ = true;
  std::weak_ptr<Conversation> weak = weak_from_this();
  platform::dispatchMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->changePending_ = false;
    self->hearing_ = self->pending_;
    self->pending_ = {};
    // Taken first: an observer may end its observation while it hears.
    std::vector<uint64_t> ids;
    for (const Observer& observer : *self->observers_) ids.push_back(observer.id);
    for (uint64_t id : ids)
      for (const Observer& observer : *self->observers_)
        if (observer.id == id) {
          auto call = observer.changed;
          if (call) call();
          break;
        }
  });
}

void Conversation::show(MessageRows rows, bool history) {
  // The rows shown before may be a whole history.
  letGo(std::exchange(rows_, std::move(rows)));
  ++generation_;
  pending_ = RowsChange{.replaced = true, .history = history};
  changed();
}

void Conversation::prepend(std::vector<MessageRecord> older) {
  if (older.empty()) return;
  if (!pending_.replaced) {
    pending_.prepended += older.size();
    pending_.history = true;
  }
  // At the front of the deque: the rows shown stay where they are, so a
  // page costs its own rows however many are shown.
  rows_.insert(rows_.begin(), std::make_move_iterator(older.begin()), std::make_move_iterator(older.end()));
  changed();
}

void Conversation::reload() {
  platform::assertMainThread("Conversation::reload");
  stale_ = false;
  std::vector<MessageRecord> newest;
  window_.valid = false;
  if (!tableId_.empty()) {
    // The file holds every record handed over before it is read, and the
    // records it holds then are no news after it.
    (void)engine_->flushStores();
    reloading_ = true;
    engine_->releaseRecords();
    reloading_ = false;
    const std::string path = engine_->logFile();
    auto read = MessageRecordStore::readNewest(path, tableId_, loginId_, address_.chatType, kWindow);
    if (read) {
      newest = std::move(*read);
      window_.valid = !path.empty();
    }
  }
  window_.records = newest;
  show(MessageRows(std::make_move_iterator(newest.begin()), std::make_move_iterator(newest.end())));
}

void Conversation::readHistory(int limit, std::function<void(platform::Result<void>)> done) {
  platform::assertMainThread("Conversation::readHistory");
  // Where the older page begins. Rows known to be the newest of the file
  // (nobody else has changed it since) grow by the rows before them: before
  // the oldest row's id, or, for rows stored since and not read back (at
  // most the window), after that many of the newest. Else the newest
  // `limit` are read anew in their place.
  const size_t shown = rows_.size();
  const bool grow = window_.valid && shown > 0;
  MessageRecordStore::Before from;
  int count = limit;
  if (grow) {
    count = limit - static_cast<int>(shown);
    if (rows_.front().rowId > 0) from.before = rows_.front().rowId;
    else from.skip = static_cast<int>(shown);
  }
  // The writes handed over land first; the file is only read, so the rows
  // stay what the file gives.
  const std::string path = tableId_.empty() || count <= 0 ? "" : engine_->logFileForReading();
  std::weak_ptr<Conversation> weak = weak_from_this();
  platform::postTaskAndReply(
      nullptr,
      [reader = reader_, path, table = tableId_, loginId = loginId_, type = address_.chatType, from, count] {
        return MessageRecordStore::readOlder(*reader, path, table, loginId, type, from, count);
      },
      [weak, limit, grow, generation = generation_, done = std::move(done)](
          platform::Result<std::vector<MessageRecord>> page) mutable {
        // The read lands in the conversation that asked, or nowhere.
        auto self = weak.lock();
        if (!self) return;
        if (!page) {
          if (done) done(page.error());
          return;
        }
        // A record came meanwhile and the rows are the newest again: the
        // page was read for rows that are not shown any more.
        if (self->generation_ != generation) {
          self->readHistory(limit, std::move(done));
          return;
        }
        if (!grow) {
          self->show(MessageRows(std::make_move_iterator(page->begin()), std::make_move_iterator(page->end())),
                     true);
        } else if (const size_t keep = static_cast<size_t>(std::max(limit, 0)); self->rows_.size() > keep) {
          // Fewer asked for than shown: the newest of them.
          self->show(MessageRows(self->rows_.end() - static_cast<std::ptrdiff_t>(keep), self->rows_.end()), true);
        } else {
          self->prepend(std::move(*page));
        }
        if (done) done(platform::success());
      });
}

std::vector<std::string> Conversation::pictures() const { return engine_->loadPhotosList(tableId_); }

void Conversation::appeared() {
  shown_ = true;
  engine_->conversationShown(address_);
  // Records came while it was not shown and the rows could not follow.
  if (stale_) reload();
}

// ---- what the engine tells it ----------------------------------------------------------

void Conversation::recordsAdded(const std::vector<MessageRecord>& records) {
  // Heard while this conversation reads the file, which holds them.
  if (reloading_) return;
  if (!window_.valid || engine_->logFile().empty()) {
    // The rows cannot follow without reading the file: now when a screen
    // shows them, else when one does.
    if (shown_) reload();
    else stale_ = true;
    return;
  }
  std::vector<MessageRecord> next = window_.records;
  for (const MessageRecord& record : records) {
    // A message sent again replaces its failed row: the window then
    // reaches back further than it knows.
    if (record.replacesFailed)
      for (const MessageRecord& held : next)
        if (sameStored(held, record)) {
          window_.valid = false;
          if (shown_) reload();
          else stale_ = true;
          return;
        }
    MessageRecord stored = record;
    // As a read of the row gives it back.
    stored.loginid = loginId_;
    stored.chatType = address_.chatType;
    stored.id = std::to_string(std::strtoll(record.id.c_str(), nullptr, 10));
    next.push_back(std::move(stored));
    if (next.size() > static_cast<size_t>(kWindow)) next.erase(next.begin());
  }
  window_.records = next;
  show(MessageRows(next.begin(), next.end()));
}

void Conversation::messageStateChanged(const std::string& messageId, const SendState& state) {
  // What the rows show now (the window, or a history read) and the window
  // both, as the update leaves the file.
  takeState(rows_, messageId, state);
  if (window_.valid) takeState(window_.records, messageId, state);
  pending_.updated = true;
  changed();
}

void Conversation::cleared() {
  window_.records.clear();
  window_.valid = !engine_->logFile().empty();
  show({});
}

// ---- the user's own messages --------------------------------------------------------------

bool Conversation::online() const {
  return engine_->sendsTo(address_);
}

platform::Result<SendReach> Conversation::send(OutgoingMessage message, std::optional<OwnRecentRow> recent,
                                               const WireForm& wire) {
  message.to = address_;
  if (recent) {
    recent->loginId = loginId_;
    recent->chatType = address_.chatType;
  }
  return engine_->send(message, recent, wire);
}

void Conversation::recordRecent(OwnRecentRow row) {
  row.loginId = loginId_;
  row.chatType = address_.chatType;
  engine_->recordRecentChat(row);
}

platform::Result<void> Conversation::store(OutgoingMessage message) {
  message.to = address_;
  return engine_->changeToShowText(message);
}

platform::Result<void> Conversation::checkAttachment(const std::string& bytes, const std::string& fileName) const {
  return engine_->checkAttachment(address_, bytes, fileName);
}

void Conversation::sendText(const std::string& wireText, const std::string& sendTime,
                            const std::string& messageId) {
  engine_->sendWordContent(address_, wireText, sendTime, messageId);
}

platform::Result<void> Conversation::sendVoice(const std::string& mp3, const std::string& sendTime,
                                               const std::string& messageId) {
  return engine_->sendSpeechData(address_, mp3, sendTime, messageId);
}

platform::Result<void> Conversation::sendPicture(const std::string& jpeg, const std::string& fileName,
                                                 const std::string& sendTime, const std::string& messageId) {
  return engine_->sendPhotos(address_, jpeg, fileName, sendTime, messageId);
}

void Conversation::sendPosition(const platform::Value& place, const std::string& sendTime,
                                const std::string& messageId) {
  engine_->sendLocationData(address_, place, sendTime, messageId);
}

}  // namespace nimbra::im
