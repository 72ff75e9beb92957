#pragma once
// The recent chats: the table "Lately" of the "Lately" store, one row per
// conversation with its last message and its unread count, and the lists
// the chat home draws from it.
//
// What the main thread holds is the truth: a row written changes the
// lists at once and reaches the file later (ChatStores' writer); reads of
// the recent chats come from memory. The table is read from the file on
// first need, and again when the store's path changes or someone else may
// have changed the file (forget()); a reload with neither publishes what
// is held, without waiting for the writer.
//
// The notes of the received messages the list took (the file's "received
// wire ids", the newest 50,000) are read once per file: at the first need
// after the store's path changed, or after forget() when the file at the
// path is no longer the one they were read from (the drawer deleted it).
// In memory each note is a keyed digest of its name (8 bytes;
// platform::keyedDigest), with the order they came in: about 2.5 MB at
// 50,000 notes, whatever the names' length; the file keeps the names.
//
// Every change of the table publishes the lists: latelyArr, nameArr and
// idUnreadDict as a reread of the file would order them, then the
// listener's loadLatelyBageCount and reloadLatelyListData, then
// "addBadgeView".
//
// What a write costs the main thread, with n conversations: finding its
// row is a hash lookup; the lists move that one row to its place (a
// binary search, then a removal and an insertion that each move the rows
// between the place and the nearer end of the list, no copy of the others
// and no sort). The newest conversation goes to the front, so a burst
// from thousands of new senders costs the same for each message, however
// many came before. Only a change of rooms, a reread, a table with one
// conversation in several rows, or lists someone else replaced (the chat
// home's search) publish the lists whole.
//
// Unread counts are numbers here; the file keeps them as decimal texts.
//
// Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Services.h"
#include "im/ChatStores.h"
#include "im/ChatTypes.h"
#include "im/MessageDelegate.h"
#include "im/RoomList.h"
#include "im/Sender.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::im {

class RecentChatStore {
 public:
  // The table's columns, in the order every statement names them.
  static constexpr const char* kColumns =
      "loginid,msg,messagerurl,msgtime,unreadCount,resource,chatType,creator,members,groupName,name";

  RecentChatStore(ChatStores& stores, const ChatFocus& focus);

  // ---- the lists (published after every change) ---------------------------
  RecentRows latelyArr;                             // newest first
  std::vector<std::string> nameArr;                 // the titles, oldest first
  std::map<std::string, int64_t> idUnreadDict;      // unread count by conversation

  // ---- the recent-chat operation ---------------------------------------------
  // A received message's conversation row: its display text (emoticons by
  // name, "[图片]", "[语音]", "[位置]"), sender and room data, and its
  // count one higher unless its conversation is the open one while the
  // chat home is not on screen. A message it took before (by its name on
  // the wire: a redelivery, a room's history at a join, before or after a
  // restart or a crash) changes nothing. A broadcast notice goes to "广播" with its
  // sender's name. The names come through `senders` (the message's record
  // reads the same people).
  void recordReceived(const ReceivedMessage& message, SenderReads& senders);
  void recordReceived(const ReceivedMessage& message) {
    SenderReads senders;
    recordReceived(message, senders);
  }
  // The user's own message's row, as its sender gives it; the count stays.
  // A room post's id (when given) is noted as his: the room's copy of it
  // (its history at a later join) changes nothing.
  void recordOwn(const OwnRecentRow& row);
  // The user's message `record` of the conversation table `tableId` has a
  // new send state in the file: when it is its conversation's last
  // message, the row says that it was not sent and why (refused), or shows
  // it again (sent after all).
  void showSendState(const std::string& tableId, const MessageRecord& record);
  // Writes the row (one per conversation: every row of its id is updated,
  // else one is added), then publishes; `done` (optional) gets the write's
  // outcome when it landed.
  // `wireId` (optional): the received message's name on the wire, kept
  // with the row in one transaction (see recordReceived).
  void write(const LatelyRow& row, StoreWriter::Done done = {}, const std::string& wireId = {});
  // Publishes the lists; the table is read from the file first (after the
  // pending writes landed) when it was never read for this path, or was
  // forgotten since.
  void reload();
  // The account whose files are in use may have changed (a login): when
  // the table is not its file's, it is read from that file and the lists
  // published, so every count they show is that account's.
  void followAccount();
  // Someone else may change the file (its path was asked for): the table
  // is read again at the next need, and the notes too when the file was
  // deleted or replaced meanwhile.
  void forget() {
    table_.loaded = false;
    notes_.unsure = true;
  }
  // The rows of each conversation named `names[i]`, name by name, in the
  // file's order among rows of one name (the chat home's search).
  std::vector<LatelyRow> rowsNamed(const std::vector<std::string>& names);
  // Shows `found` in latelyArr in place of the full list, which is kept
  // aside as published: the next change of one row puts it back and moves
  // that row, as without a search, rather than publishing the lists whole.
  void showSearch(const std::vector<LatelyRow>& found);
  // Changes whenever the set of names in nameArr may have changed (not
  // their order): a search index made of them holds while it stays.
  uint64_t namesVersion() const { return namesVersion_; }
  // How many times the notes were read from a file (tests and benches).
  size_t notesReads() const { return notesReads_; }

  // Rows stored before the directory knew their people (a first login's
  // chats come before its first directory sync) take their names now: a
  // one-to-one row its peer's name and picture, a room's row its last
  // writer's name (`lastWriter` gives his login id). Each row named is
  // written; rows already named, or still unknown, stay as they are.
  void nameUnnamed(const std::function<std::string(const LatelyRow&)>& lastWriter);

  // Marks the conversation read (writes its row when it had unread ones).
  void markRead(const std::string& id);
  // The sum of every row's count; 0 without a store.
  int64_t unreadTotal();

  // ---- rows of rooms -----------------------------------------------------------
  // Each runs only when the table exists, then publishes.
  void deleteRoom(const std::string& roomId);
  // Deletes the rows of rooms and groups `listed` does not name (rooms the
  // user is no longer in), in one publication.
  void keepListedRooms(const std::map<std::string, std::string>& listed);
  void renameRoom(const std::string& name, const std::string& roomId);
  void setRoomMembers(const std::vector<std::string>& members, const std::string& roomId);
  // The conversation's record was cleared: its row keeps its place and
  // loses its last message and that message's sender.
  void clearLastMessage(const std::string& id);
  // Every listed room's members, but a room listed without any.
  void setRoomsMembers(const std::map<std::string, std::vector<std::string>>& members);
  // The same from a room list's member texts (joined where it was read).
  void setRoomsMembers(const MemberTexts& texts);
  // The login ids joined by ",", or "defaultmember" for none.
  static std::string joinMembers(const std::vector<std::string>& members);

 private:
  // The table as the writes handed over leave it, in the file's order.
  struct Table {
    std::string path;
    bool loaded = false;
    bool exists = false;  // the table is (or will be) in the file
    std::vector<LatelyRow> rows;
    // The positions in rows of each conversation's rows.
    std::unordered_map<std::string, std::vector<size_t>> at;
    void index();
  };
  // The received messages the list took (and the user's own room posts by
  // their ids, as his), by conversation and name on the wire, as the file
  // keeps them: the newest kWireIdMemory, oldest first
  // in `noted`, each as its keyed digest.
  struct Notes {
    std::string path;
    bool loaded = false;
    // forget() was called since: the file may have been replaced.
    bool unsure = false;
    // The file they were read from, held open: while it is, no other file
    // at the path can be taken for it.
    std::shared_ptr<platform::DatabaseQueue> file;
    std::unordered_set<uint64_t> digests;
    std::deque<uint64_t> noted;
    // From when the file's notes name messages by their writers (local
    // time; "" while none does): a room post of an earlier time may be
    // noted in the earlier form (ChatStores::kNotesByWriterSince).
    std::string notesSince;
    bool has(std::string_view key) const;
    // Notes `key`; false when it was noted before.
    bool note(std::string_view key);
  };
  // The lists as last published: the position in the table of each row of
  // latelyArr, and where its first row lives (another list put in its
  // place by a screen has its rows elsewhere).
  struct Shown {
    bool valid = false;
    std::deque<size_t> positions;
    const LatelyRow* front = nullptr;
    // The published list while a search shows in latelyArr.
    std::optional<RecentRows> aside;
  };
  Table& table(const std::string& path);
  Notes& notes(const std::string& path);
  void read(const std::string& path);
  void readNotes(const std::string& path);
  void publish();
  // Publishes after the one row at `position` changed or was added: the
  // row moves to its place in the lists; everything else stays.
  void publishRow(size_t position);
  void tellListeners();
  // Runs `statement` on the table when it exists, `apply` doing the same
  // to the rows in memory; whether it ran.
  bool change(const std::string& statement, std::vector<std::string> values,
              const std::function<void(std::vector<LatelyRow>&)>& apply);
  int64_t unreadOf(const std::string& id);

  ChatStores& stores_;
  const ChatFocus& focus_;
  Table table_;
  Notes notes_;
  size_t notesReads_ = 0;
  uint64_t namesVersion_ = 0;
  // The file of the table the lists were last published from.
  std::optional<std::string> publishedFrom_;
  Shown shown_;
};

}  // namespace nimbra::im
