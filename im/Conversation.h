#pragma once
// One chat conversation as long as someone holds it: its address (the peer
// or room and the chat type), the rows it shows, its sends and its history
// reads. The conversation screen opens one (MessageData's
// openConversation) and hands it to everything that works for that
// conversation: its information pages, the plus panel's pickers, the voice
// strip. None of them reads or writes anything the engine holds for
// "the open conversation": there is none.
//
// Work that finishes later lands in the conversation it began in. A
// picture compressed on a worker keeps the conversation it was picked in
// and is stored in and sent to it, whatever conversation is on screen when
// the worker is done, and also when its screen has closed meanwhile (the
// recent chat then says "[图片]" for that conversation, not for another).
// A history read lands in the rows of the conversation that asked, or
// nowhere when that conversation is gone.
//
// The rows: the newest kWindow records of the conversation's table, kept
// as records of that table are stored (without reading the file back
// while the rows are known to be what the file gives), grown at their top
// by each history read (the page before the oldest row shown, read by its
// row id) until the next record comes. Whoever observes the rows hears
// once per turn of the main loop that they changed, and how (change()):
// older rows in above those shown, or anything else.
//
// Two conversations of one address (the same chat opened twice) are two
// objects: each has its own rows and history; both follow what is stored.
//
// Rows let go (the conversation closed, or its rows replaced by others)
// are freed off the main thread: a history pulled to its top holds as many
// rows as the conversation has, and freeing 100,000 takes several frames.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "im/ChatTypes.h"
#include "im/ConversationSink.h"
#include "im/MessageRecordStore.h"
#include "platform/base/Result.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"

namespace nimbra::im {

class MessageData;

class Conversation : public ConversationSink, public std::enable_shared_from_this<Conversation> {
 public:
  using Ptr = std::shared_ptr<Conversation>;
  static constexpr int kWindow = MessageRecordStore::kWindow;

  // Made by MessageData::openConversation.
  Conversation(std::shared_ptr<MessageData> engine, ConversationAddress address);
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;
  ~Conversation() override;

  const ConversationAddress& address() const { return address_; }
  // The conversation id (the address up to its "@") and its table's id.
  const std::string& loginId() const { return loginId_; }
  const std::string& tableId() const override { return tableId_; }
  // The engine it belongs to (its pages and panels use that one).
  MessageData& engine() const { return *engine_; }
  const std::shared_ptr<MessageData>& engineShared() const { return engine_; }

  // ---- the rows --------------------------------------------------------------------
  // Oldest first.
  const MessageRows& rows() const { return rows_; }
  // `changed` runs on the main queue after the rows changed, once however
  // many changes came in that turn.
  [[nodiscard]] platform::Subscription observe(std::function<void()> changed);
  // The newest kWindow records from the store.
  void reload();
  // The newest `limit` records as rows: the ones older than those shown
  // are read off the main thread after the pending writes landed and come
  // in above them when the read lands (the next record stored brings back
  // the newest kWindow). Rows replaced while the read ran (a record
  // stored) are read for again as they are then. `done` hears the outcome
  // on the main thread; neither happens when the conversation is gone by
  // then.
  void readHistory(int limit, std::function<void(platform::Result<void>)> done);
  // How the rows changed since the observers last heard, while they hear
  // it: `prepended` older rows came in above the rows they had (all else
  // as it was, but for sent marks when `updated`), or, `replaced`, the rows
  // are others. `history`: a history read did it (the list stays where
  // the user has it).
  struct RowsChange {
    size_t prepended = 0;
    bool replaced = false;
    bool updated = false;
    bool history = false;
  };
  const RowsChange& change() const { return hearing_; }
  // The pictures of this conversation's picture table, in table order.
  std::vector<std::string> pictures() const;

  // ---- on screen -------------------------------------------------------------------
  // A screen shows it now (it becomes the conversation whose new messages
  // do not raise its unread count), or no longer does.
  void appeared();
  void disappeared() { shown_ = false; }
  bool isShown() const { return shown_; }

  // ---- the user's own messages: stored in and sent to this address -------------------
  // Whether what the user writes here goes to the stream now
  // (MessageData::sendsTo).
  bool online() const;
  // An own message of this conversation, in the engine's one send order
  // (MessageData::send): refused when too large, its recent-chat row
  // (`recent`, which then names this conversation; none for a resend), its
  // record, then, while online(), its wire form.
  [[nodiscard]] platform::Result<SendReach> send(OutgoingMessage message, std::optional<OwnRecentRow> recent,
                                                 const WireForm& wire);
  // The steps of send one by one, for whoever checks one of them alone.
  // Its recent-chat row for a message of the user's own; the row names
  // this conversation.
  void recordRecent(OwnRecentRow row);
  // The record of a message of the user's own in this conversation;
  // a picture or clip too large for the chat server is refused.
  [[nodiscard]] platform::Result<void> store(OutgoingMessage message);
  [[nodiscard]] platform::Result<void> checkAttachment(const std::string& bytes, const std::string& fileName) const;
  // The wire forms (MessageSender), to this conversation's address, each
  // under the message's id (the one its record carries).
  void sendText(const std::string& wireText, const std::string& sendTime, const std::string& messageId);
  [[nodiscard]] platform::Result<void> sendVoice(const std::string& mp3, const std::string& sendTime,
                                                 const std::string& messageId);
  [[nodiscard]] platform::Result<void> sendPicture(const std::string& jpeg, const std::string& fileName,
                                                   const std::string& sendTime, const std::string& messageId);
  // {"title", "latitude", "longitude"}.
  void sendPosition(const platform::Value& place, const std::string& sendTime, const std::string& messageId);

  // ---- what the engine tells it (MessageData) ---------------------------------------
  // Records stored in this conversation's table, in order.
  void recordsAdded(const std::vector<MessageRecord>& records) override;
  // The own message `messageId` has the send state `state` (acknowledged,
  // or refused with a reason): so it is in the rows shown and in the window
  // the next rows are made from.
  void messageStateChanged(const std::string& messageId, const SendState& state) override;
  // Every record of the conversation was deleted.
  void cleared() override;
  // Someone else may change the store file: the rows are read again at the
  // next need.
  void forget() override { window_.valid = false; }

 private:
  struct Window {
    bool valid = false;
    std::vector<MessageRecord> records;
  };
  void changed();
  void show(MessageRows rows, bool history = false);
  // `older` came in above the rows.
  void prepend(std::vector<MessageRecord> older);

  std::shared_ptr<MessageData> engine_;
  ConversationAddress address_;
  std::string loginId_, tableId_;
  MessageRows rows_;
  // The newest kWindow records as the last reload read them, kept as the
  // records stored since change them.
  Window window_;
  // Records came while the rows could not follow them: read at the next
  // appearance.
  bool stale_ = false;
  bool shown_ = false;
  bool changePending_ = false;
  // Reading its rows from the file: records heard meanwhile are in it.
  bool reloading_ = false;
  // What changed since the observers last heard, and what they hear now.
  RowsChange pending_, hearing_;
  // Counts the times the rows were replaced: a history read begun before
  // one does not fit the rows any more.
  uint64_t generation_ = 0;
  // The connection history reads use, kept between them.
  std::shared_ptr<MessageRecordStore::Reader> reader_ = std::make_shared<MessageRecordStore::Reader>();
  struct Observer {
    uint64_t id;
    std::function<void()> changed;
  };
  std::shared_ptr<std::vector<Observer>> observers_ = std::make_shared<std::vector<Observer>>();
  uint64_t nextObserver_ = 0;
};

}  // namespace nimbra::im
