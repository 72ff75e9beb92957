#pragma once
// The message records: one table "detail<id>" per conversation in the
// "log" store, the pictures again in the "photo" store, and the window of
// the open conversation (msgListArr) the conversation screen draws.
//
// The window follows every record stored without reading the file back
// (and so without waiting for the writer) while it is known to be what the
// file gives; otherwise it is read from the file. Every reload of the
// window posts "reloadMessageListData" on the main queue.
//
// Main thread only; the pictures are written off it with the other writes.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "im/ChatStores.h"
#include "im/ChatTypes.h"
#include "im/MessageDelegate.h"
#include "im/Sender.h"
#include "platform/base/Result.h"

namespace nimbra::im {

class MessageRecordStore {
 public:
  // The open conversation is shown this many records at a time.
  static constexpr int kWindow = 5;

  MessageRecordStore(ChatStores& stores, const ChatFocus& focus);

  // The open conversation's window; records stored meanwhile are appended.
  std::vector<MessageRecord> msgListArr;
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
  // The user's own message in the conversation `loginId`.
  void addOwn(const OutgoingMessage& message, const std::string& loginId, const std::string& ownUser, bool online);

  // Appends the records to the window and stores them; with a conversation
  // screen up the window reloads.
  void newMessageInsert(const std::vector<MessageRecord>& records);
  // Stores the record; `done` (optional) gets the outcome when it landed.
  void insertDetailIntoSqlite(const MessageRecord& record, StoreWriter::Done done = {});
  // The newest records of the open conversation, oldest first, into
  // msgListArr; posts "reloadMessageListData".
  void loadMessageList();
  // The server has one of the user's texts of `sendTime` in the
  // conversation table `tableId`: the oldest unfinished one of that second
  // is finished (didFinish "1").
  void finishText(const std::string& tableId, const std::string& sendTime);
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
  // Deletes every record of the conversation table `tableId` (its
  // pictures are clearPhotos' to delete). The window of that conversation
  // empties at once, and the open conversation, when it is that one,
  // reloads; `done` (optional) gets the outcome when the delete landed.
  void clearConversation(const std::string& tableId, StoreWriter::Done done = {});
  // Someone else may change the file (its path was asked for): the window
  // is read from the file at its next reload.
  void forget() { window_.valid = false; }

  // ---- pictures ------------------------------------------------------------------
  // Stores a picture in its conversation's picture table, off the main
  // thread; `done` (optional) runs on the main thread after it landed.
  void savePhotos(const std::string& imageData, const std::string& loginId, const std::string& chatType,
                  std::function<void(bool stored)> done = {});
  // The open conversation's pictures in table order.
  std::vector<std::string> loadPhotosList();
  // Deletes every picture of the conversation `tableId` from the picture
  // store, off the main thread; `done` (optional) gets the outcome when it
  // landed. A store or table never made has none to delete.
  void clearPhotos(const std::string& tableId, StoreWriter::Done done = {});

 private:
  struct Window {
    bool valid = false;
    std::string table, loginId, chatType;
    std::vector<MessageRecord> records;
  };
  MessageRecord newRecord();
  void add(MessageRecord record);
  void reloadWindow();
  bool windowTakes(const std::vector<MessageRecord>& records);
  // Deletes every row of the table `tableId` in `store`'s file off the main
  // thread; a file or table never made has none. Without a file for this
  // chat `done` gets `noStore` as the reason.
  void emptyTable(ChatStores::Store store, const std::string& tableId, const char* noStore, StoreWriter::Done done);

  ChatStores& stores_;
  const ChatFocus& focus_;
  // The received messages stored in this run, by conversation table and
  // name on the wire: a second delivery adds no row to the window either.
  std::unordered_set<std::string> storedWireIds_;
  // The window as the last reload read it from the file, kept as the
  // writes handed over since change it.
  Window window_;
};

}  // namespace nimbra::im
