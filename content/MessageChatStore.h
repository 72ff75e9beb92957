#pragma once
// The local copy of the module-item conversations: every message a
// conversation showed (received or the user's own, with its sending state,
// voice clip or photo) in an SQLite file of the current user, one table per
// conversation, newest rows read back a page at a time.
//
// File: Documents/messager/<protocol>_<host, "." as "_">_<port>_<context>/
// <user id>/log/message.sqlite, the same server folder the chat engine's
// stores use; each folder name is made safe to stay one folder. An older
// client kept a flat file in Documents ("<protocol><host><port><port>
// <context><context>message.sqlite", every "." as "point"); the first
// operation moves it into place, unless a store is already there, which
// then stays the store (the flat file is left alone). While a move cannot
// be made the flat file itself is used, so no write is lost.
//
// Table: "detail<item id>" for an item id of decimal digits only, quoted in
// every statement. Any other item id names no table: nothing is stored for
// it and its pages are empty.
//
// Called on the main thread; every operation builds the path anew (the
// server or the user may have changed) and runs on the file's one database
// queue. The operations a screen waits for (a page's first rows, a server's
// reply kept) also run aside, on the store's queue (one job at a time in
// the order asked, on the background pool), with their outcome on the main
// thread: a screen neither opens the file nor waits for its disk.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace platform {
class DatabaseQueue;
class SqlValue;
}

namespace nimbra {

// One message as the conversation keeps it: the keys of a table row. A
// missing value is stored as NULL and read back as "".
struct MessageChatRow {
  using Text = std::optional<std::string>;

  // The server's id; the user's own rows carry "-1", "-2", ...
  Text id;
  // Picture URL of the sender (stored, never shown).
  Text senderimage;
  // Time of the message; own rows "yyyy-MM-dd HH:mm:ss.SSSS". The row's key:
  // state changes, deletes and replies find their row by it.
  Text receiveTime;
  // "1" own message; anything else counts as the other person's.
  Text isfromme;
  // "1" sent (or received), "0" failed; "" counts as "1".
  Text result;
  // "0" being sent, "1" finished; "" counts as "1".
  Text didFinish;
  // The conversation's item id (own rows).
  Text detail;
  // "text", "image" or "voice"; "" counts as "text".
  Text msgType;
  // The text, or for received pictures and clips the server's reference.
  Text msg;
  // MP3 bytes of an own voice clip; the bytes of an own photo.
  std::optional<std::string> speechData;
  std::optional<std::string> imageData;
  // Why an own row failed, in the words its user reads (the server's own
  // when it gave some): kept while the page shows the row, never stored.
  std::string failure;

  enum class State { Sending, Sent, Failed };

  static std::string text(const Text& value) { return value.value_or(""); }
  bool isOwn() const { return text(isfromme) == "1"; }
  // "text" for an empty type.
  std::string type() const;
  State state() const;

  // A message record of the server: whichever of the keys it holds, as
  // texts (numbers written out).
  static MessageChatRow fromServer(const platform::Value& record);
};

// The file "message.sqlite" of one store of the messager tree for the
// active server: Documents/messager/<server folder>/<user folder>/<store
// folder>/message.sqlite, the folders made. The module conversations keep
// theirs in "log" under the user's id; the chat engine keeps its recent
// chats, conversations and pictures ("Lately", "log", "photo") under the
// login id. The flat file of an older client is one for all of them: the
// first store asked whose file does not exist yet receives it; while it
// cannot be moved, its path is returned, so no write goes astray.
std::string messagerStorePath(const std::string& userFolder, const std::string& storeFolder);

class MessageChatStore {
 public:
  MessageChatStore();
  ~MessageChatStore();

  // The database path for the active server and user (folders made, the
  // flat file of an older client moved in first when it can be); "" while
  // the current user's id is not one (isUserId): then no store
  // opens and every operation fails.
  static std::string messageSqlitePath();
  // The quoted table name of an item, or nullopt for an id that is not a
  // plain decimal number.
  static std::optional<std::string> tableName(const std::string& detail);

  // Stores `row` in the item's table (made on the first insert).
  [[nodiscard]] bool insert(const std::string& detail, const MessageChatRow& row);
  // Stores rows in order, all or none (one write for a whole reply).
  [[nodiscard]] bool insert(const std::string& detail, const std::vector<MessageChatRow>& rows);
  // A send has finished: every row of the receive time takes the row's
  // "result" and "didFinish" "1".
  [[nodiscard]] bool refresh(const std::string& detail, const MessageChatRow& row);
  // Deletes every row of the receive time.
  [[nodiscard]] bool remove(const std::string& detail, const std::string& receiveTime);
  // The newest `limit` rows, oldest first; empty when the item has none.
  std::vector<MessageChatRow> newest(const std::string& detail, int limit);
  // Whether a row with this server id is stored for the item. Only
  // positive ids count: the user's own rows carry negative ones.
  bool containsServerId(const std::string& detail, const std::string& id);
  // Whether the item keeps the server's message `row` already: a row under
  // its (positive) id from the same side, of the same type, saying the
  // same. A server that started over (restarted, restored from a copy)
  // counts its ids again, and an id it gave before may then name another
  // message, which is not kept yet. The receive time is not compared: a
  // server may stamp a message it hands out again anew.
  bool containsServerMessage(const std::string& detail, const MessageChatRow& row);
  // The same, among rows in memory.
  static bool sameServerMessage(const MessageChatRow& a, const MessageChatRow& b);
  // The server id of a received row when it is a usable one: a whole
  // positive number ("12", not "0", "-3", "abc" or none).
  static std::optional<long long> usableServerId(const MessageChatRow& row);
  // Whether the same two rows say the same thing: sender, side, time, type
  // and text (what tells apart rows without a usable id).
  static bool sameMessage(const MessageChatRow& a, const MessageChatRow& b);
  // Whether a row saying the same as `row` (sameMessage) is stored for the item.
  bool containsMessage(const std::string& detail, const MessageChatRow& row);
  // Whether a row with this receive time is stored for the item.
  bool containsReceiveTime(const std::string& detail, const std::string& receiveTime);

  // ---- Aside ------------------------------------------------------------------
  using Rows = std::vector<MessageChatRow>;
  // newest(), read on the store's queue; `done` gets the rows on the main
  // thread, whether or not this store is still there (its caller decides
  // where they land).
  void readNewest(const std::string& detail, int limit, std::function<void(Rows)> done);
  // Of a server's `rows`, those the item's store does not keep yet (by
  // containsServerMessage, or containsMessage for a row without a usable
  // id), stored in one write on the store's queue; `done` gets them on the
  // main thread. A store that fails keeps nothing and still gives them, as
  // every write here does: the page shows what the server said.
  void keepNew(const std::string& detail, Rows rows, std::function<void(Rows)> done);
  // Runs `work` aside in turn with the store's work (after every operation
  // handed over before it, before any handed over after it).
  static void runInOrder(std::function<void()> work);
  // Aside work handed over whose `done` has not run yet (main thread).
  static int workOut();
  // Operations run on the main thread since the program began: each opens
  // the file there when it is not open and waits for the disk.
  static long mainThreadOperations();

 private:
  std::shared_ptr<platform::DatabaseQueue> open();
  // Whether the item's table holds a row where `condition` (SQL with "?"
  // for each of `values`) holds; false without a table or a store.
  bool containsRow(const std::string& detail, const std::string& condition, std::vector<platform::SqlValue> values);
  // `work` with the file at the path of now, on the store's queue, and
  // `done` with its outcome on the main thread; the file opened there stays
  // this store's while it lives.
  template <typename R>
  void aside(std::function<R(platform::DatabaseQueue*)> work, std::function<void(R)> done);

  std::shared_ptr<platform::DatabaseQueue> queue_;
  platform::WeakPtrFactory<MessageChatStore> weakFactory_{this};
};

}  // namespace nimbra
