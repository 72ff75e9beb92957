#pragma once
// The message records: one table "detail<id>" per conversation in the
// "log" store, and the pictures again in the "photo" store.
//
// What a conversation shows is its own (im::Conversation): this store
// tells its listener of every record stored, every message finished and every
// conversation cleared, each with the table it concerns, and the engine
// hands that on to the conversations of that table.
//
// Main thread only; the pictures are written off it with the other writes.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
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
    // Records handed to the store, in order (each names its conversation).
    virtual void recordsAdded(const std::vector<MessageRecord>& records) = 0;
    // The own message `messageId` in `tableId` is finished (the server has it).
    virtual void messageFinished(const std::string& tableId, const std::string& messageId) = 0;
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

  // Stores the records and tells the listener.
  void newMessageInsert(const std::vector<MessageRecord>& records);
  // Stores the record; `done` (optional) gets the outcome when it landed.
  void insertDetailIntoSqlite(const MessageRecord& record, StoreWriter::Done done = {});
  // The server has the user's message `messageId` (its id on the wire) of
  // the conversation table `tableId`: its record is finished (didFinish
  // "1"), whatever its kind; no other record is.
  void finishMessage(const std::string& tableId, const std::string& messageId);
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
  // pictures are clearPhotos' to delete); the listener hears it at once.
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
  // Deletes every row of the table `tableId` in `store`'s file off the main
  // thread; a file or table never made has none. Without a file for this
  // chat `done` gets `noStore` as the reason.
  void emptyTable(ChatStores::Store store, const std::string& tableId, const char* noStore, StoreWriter::Done done);

  ChatStores& stores_;
  Listener& listener_;
  // The received messages stored in this run, by conversation table and
  // name on the wire: a second delivery adds no row to the window either.
  std::unordered_set<std::string> storedWireIds_;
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
