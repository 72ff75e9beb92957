#pragma once
// The message records: one table "detail<id>" per conversation in the
// "log" store, and the pictures again in the "photo" store.
//
// What a conversation shows is its own (im::Conversation): this store
// tells its listener of every record stored, every own message's send state
// and every conversation cleared, each with the table it concerns, and the
// engine hands that on to the conversations of that table.
//
// The screens and the file agree. A received message may be a repeat (a
// redelivery, a room's history at a join), which only its write can tell,
// against the notes its file keeps: the listener hears of a record once
// its write decided that it is new, never of a repeat, and in the order
// the records were handed over (a record of the user's own, new by its
// making, waits for a received one handed over before it). An own
// message's new send state (sent on the server's acknowledgement, failed on
// its refusal) is heard once it is in the file: a state shown is one a
// kill cannot take back.
//
// Notes, in the file's table of received names (ChatStores): each received
// message by its conversation table and name on the wire (ReceivedMessage::
// wireId), in the transaction of its row; each own message by its table and
// id, apart from them ("<table>\nown\n<id>"), so that the user's own post
// given back (ReceivedMessage::ownCopyOf) is his row while a colleague's
// message under the same id is a message of its own. A room post of a
// time before the file named messages by their writers is also known by
// its name of that earlier form. Nothing of this is held in memory: an
// account's notes are in its own file.
//
// Main thread only; the pictures are written off it with the other writes.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "im/ChatStores.h"
#include "im/ChatTypes.h"
#include "im/MessageDelegate.h"
#include "im/Sender.h"
#include "platform/base/Result.h"

namespace platform {
class DatabaseQueue;
}

namespace nimbra::im {

class MessageRecordStore {
 public:
  // A conversation is shown this many records at a time.
  static constexpr int kWindow = 5;

  // Who hears what changed in the conversation tables (the engine).
  class Listener {
   public:
    virtual ~Listener() = default;
    // Records stored, in order (each names its conversation).
    virtual void recordsAdded(const std::vector<MessageRecord>& records) = 0;
    // The server's word on the own message `messageId` in `tableId` is in
    // the file (sent: the server has it; failed: it refused it): `stored`
    // is its record as the file has it now (null when the file has none).
    virtual void messageStateChanged(const std::string& tableId, const std::string& messageId,
                                     const SendState& state, const MessageRecord* stored) = 0;
    // Every record of `tableId` is gone.
    virtual void conversationCleared(const std::string& tableId) = 0;
  };

  MessageRecordStore(ChatStores& stores, Listener& listener);

  // The id counter of new records ("-1", "-2", …).
  int64_t index = 0;

  // ---- the record operation ----------------------------------------------------
  // A received message's record: its sender's name and picture, the room
  // occupant's login id, its time; a picture's bytes also go to the
  // picture store. The user's own broadcast, come back through the
  // stream, is the user's. `ownUser` is the user's login id; `online`
  // whether the session is (a record made offline is to be sent again).
  // The sender is read through `senders` (its recent chat reads him too).
  void addReceived(const ReceivedMessage& message, const std::string& ownUser, bool online, SenderReads& senders);
  void addReceived(const ReceivedMessage& message, const std::string& ownUser, bool online) {
    SenderReads senders;
    addReceived(message, ownUser, online, senders);
  }
  // The user's own message in the conversation it is addressed to, not
  // sent until the server acknowledges it (finishMessage).
  void addOwn(const OutgoingMessage& message, const std::string& ownUser);

  // Stores the records; the listener hears of each once it is decided new.
  void newMessageInsert(const std::vector<MessageRecord>& records);
  // The listener hears now of the records whose writes have decided them
  // (a reader of the file calls it once the writes landed: what it reads
  // then holds them, and they must not come after it as news).
  void release();
  // Stores the record; `done` (optional) gets the outcome when it landed
  // (a repeat, not stored again, is a success).
  void insertDetailIntoSqlite(const MessageRecord& record, StoreWriter::Done done = {});
  // The server has the user's message `messageId` (its id on the wire) of
  // the conversation table `tableId`: its record is sent, whatever its kind;
  // no other record is, nor one the server refused.
  void finishMessage(const std::string& tableId, const std::string& messageId);
  // The server refused the user's message `messageId` of `tableId` for
  // `reason` (in words): its record is failed with it, and offered to be
  // sent again.
  void failMessage(const std::string& tableId, const std::string& messageId, const std::string& reason);
  // The room gave back its copy of the user's message `messageId` of
  // `tableId` (live, in its history or from its archive): the room has it,
  // so its record is sent, also when it was not sent or failed before
  // (a refusal the room's own copy belies). The listener hears only of a
  // record this changed.
  void settleMessage(const std::string& tableId, const std::string& messageId);
  // The newest `limit` records of the conversation table `tableId` in the
  // store file `path`, oldest first, each carrying `loginId` and
  // `chatType` as a reload gives them. Reads the file only: any thread, and
  // the caller lets the pending writes land first (the path asked for with
  // pathForReading). A file or table that is not there holds no records;
  // a file that cannot be read is an error with its reason.
  [[nodiscard]] static platform::Result<std::vector<MessageRecord>> readNewest(const std::string& path,
                                                                              const std::string& tableId,
                                                                              const std::string& loginId,
                                                                              const std::string& chatType, int limit);
  // Where an older page of a conversation begins: before the row of id
  // `before` (the oldest row shown carries it), or, when the rows shown
  // were not read from the table (records stored since), after the newest
  // `skip` rows; neither: the newest rows.
  struct Before {
    int64_t before = 0;
    int skip = 0;
  };
  // The `limit` records of the conversation table `tableId` older than
  // `from`, oldest first, each carrying `loginId` and `chatType` and its
  // row id. Keyset on the table's id: a page costs what it holds, however
  // deep in the conversation it lies. Reads the file only (the caller lets
  // the pending writes land first), any thread, on the connection
  // `reader` keeps. A file or table that is not there holds no records; a
  // file that cannot be read is an error with its reason.
  class Reader;
  [[nodiscard]] static platform::Result<std::vector<MessageRecord>> readOlder(Reader& reader,
                                                                            const std::string& path,
                                                                            const std::string& tableId,
                                                                            const std::string& loginId,
                                                                            const std::string& chatType,
                                                                            Before from, int limit);
  // Deletes every record of the conversation table `tableId` (its
  // pictures are clearPhotos' to delete); the listener hears it at once,
  // and nothing of that table handed over before.
  // `done` (optional) gets the outcome when the delete landed.
  void clearConversation(const std::string& tableId, StoreWriter::Done done = {});

  // ---- pictures ------------------------------------------------------------------
  // Stores a picture in its conversation's picture table, off the main
  // thread; `done` (optional) runs on the main thread after it landed.
  void savePhotos(const std::string& imageData, const std::string& loginId, const std::string& chatType,
                  std::function<void(bool stored)> done = {});
  // The pictures of the conversation table `tableId` in table order.
  std::vector<std::string> loadPhotosList(const std::string& tableId);
  // Deletes every picture of the conversation `tableId` from the picture
  // store, off the main thread; `done` (optional) gets the outcome when it
  // landed. A store or table never made has none to delete.
  void clearPhotos(const std::string& tableId, StoreWriter::Done done = {});

 private:
  MessageRecord newRecord();
  void add(MessageRecord record);
  // Hands the record's write over; it sets `decision` (new or a repeat) in
  // its transaction, and `landed` hears its outcome.
  void write(const MessageRecord& record, std::shared_ptr<std::atomic<int>> decision,
             std::function<void(platform::Result<void>)> landed);
  // Sets the send state of the own message `messageId` of `tableId` in the
  // file, and tells the listener once it landed.
  // `overrule`: the state replaces a refusal too, and the listener hears
  // only of a record whose state changed.
  void changeState(const std::string& tableId, const std::string& messageId, const SendState& state,
                   bool overrule = false);
  // Deletes every row of the table `tableId` in `store`'s file off the main
  // thread; a file or table never made has none. Without a file for this
  // chat `done` gets `noStore` as the reason.
  void emptyTable(ChatStores::Store store, const std::string& tableId, const char* noStore, StoreWriter::Done done);

  ChatStores& stores_;
  Listener& listener_;
  // The records handed over whose listener has not heard of them yet, in
  // order.
  // A record's write decides it on the writer's thread, in its
  // transaction; what it decided is read here once it landed.
  enum Decision : int { kWaiting, kNew, kRepeat };
  struct Pending {
    std::shared_ptr<std::atomic<int>> decision;
    MessageRecord record;
    // Its conversation was cleared meanwhile: never told.
    bool cleared = false;
  };
  std::deque<Pending> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A connection to the conversation store kept between reads, for one
// reader at a time (a mutex makes the others wait): a conversation's
// history pages do not open the file and read its schema each time. The
// file at the path being another one since (deleted, replaced), the next
// read opens that one.
class MessageRecordStore::Reader {
 public:
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

 private:
  friend class MessageRecordStore;
  std::mutex mutex_;
  std::string path_;
  std::shared_ptr<platform::DatabaseQueue> queue_;
};

}  // namespace nimbra::im
