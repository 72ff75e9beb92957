#pragma once
// Where the chat engine's stores live and how they are written.
//
// Each store is an SQLite file "message.sqlite" under Documents/messager/
// <server>/<login id>/ in its own folder: "Lately" (recent chats), "log"
// (one table per conversation), "photo" (the pictures of each
// conversation), "Members" (room member lists, MembersStore). The path
// follows the server and the account: the one whose chat session is on
// (setAccount), else the login of the moment, so another server or account
// writes into its own folders (what a session received goes to the files
// of the account that received it, also when the login changed meanwhile);
// a flat file of an older client moves into the first store asked for.
//
// Every write goes through one StoreWriter (off the main thread, in order,
// a burst in one transaction per file; see StoreWriter.h). Whoever reads a
// store file back or deletes it asks for its path with pathForReading(),
// which lets the writes handed over land first.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "im/StoreWriter.h"

namespace platform {
class DatabaseQueue;
class Db;
}

namespace nimbra::im {

class ChatStores {
 public:
  enum class Store { Lately = 0, Log = 1, Photo = 2, Members = 3 };

  ChatStores();
  ~ChatStores();
  // `account` names the login whose files are written and read now ("":
  // the login of the moment).
  void setAccount(std::function<std::string()> account) { account_ = std::move(account); }
  ChatStores(const ChatStores&) = delete;
  ChatStores& operator=(const ChatStores&) = delete;

  // The file of `store` for the engine's own writes: made once per server
  // and login (folders made, a flat file moved in when it can be), not for
  // every message. "" without a login id.
  std::string file(Store store);
  // The file of `store` for a caller about to read or delete it: the
  // writes handed over land first, and the path is worked out anew.
  std::string pathForReading(Store store);

  // Hands a write of the file at `path` to the writer (see StoreWriter).
  void write(std::string path, StoreWriter::Work work, StoreWriter::Done done = {},
             StoreWriter::Make make = StoreWriter::Make::Yes);
  // Waits until every write handed over has landed (real time, up to
  // `timeout` seconds); false on a time-out.
  bool flush(double timeout = 60.0);
  // Why the last write failed ("" while none did).
  const std::string& lastFailure() const { return *lastFailure_; }
  std::string& lastFailure() { return *lastFailure_; }

  // The names on the wire of received messages a store took, kept in the
  // store's own file, in the same transaction as what each one changed:
  // the newest kWireIdMemory of them, more than a server redelivers after
  // a crash or a room replays at a join. (No conversation's table: the
  // name does not begin with "detail".)
  static constexpr const char* kWireIdTable = "received wire ids";
  static constexpr int64_t kWireIdMemory = 50'000;
  // Inside a write: notes `key`; false when it was noted before (or the
  // statement failed: `failed` says which). The first note of a batch also
  // notes, when the file has none yet, the time from which its notes name
  // messages by their writers (see kNotesByWriterSince).
  static bool noteWireId(StoreBatch& batch, const std::string& key, bool& failed);
  // Inside a write: whether `key` is noted (a read that fails: not).
  static bool wireIdNoted(StoreBatch& batch, const std::string& key);
  // Notes of an earlier form named a message without its writer. The note
  // whose key begins with this, then a local time ("yyyy-MM-dd HH:mm:ss"),
  // says from when the file's notes name messages by their writers: a
  // message of an earlier time may be noted in the earlier form. (No
  // message's name begins with a line break.)
  static constexpr const char* kNotesByWriterSince = "\nnotes by writer since\n";
  // Inside a write: that time ("" when the file's notes name none yet).
  static std::string notesByWriterSince(StoreBatch& batch);

  // For reads: the store when its file exists; a read makes no file, and
  // a file that does not open reads as no rows (null).
  static std::shared_ptr<platform::DatabaseQueue> openExisting(const std::string& path);
  // The table id of a conversation: "." removed, and "-" too for rooms and
  // groups; the broadcast conversation's is "广播". Empty for an empty id.
  static std::string tableId(const std::string& loginId, const std::string& chatType);

 private:
  // The paths last made, for the server and login they were made for.
  struct Paths {
    std::string server;  // protocol, host, port, context and login
    std::string path[4];
  };
  // The login of the files: the account's, else the login of the moment.
  std::string login() const;

  std::function<std::string()> account_;
  Paths paths_;
  // Shared with the writer's failure report, which may come after this
  // object is gone.
  std::shared_ptr<std::string> lastFailure_ = std::make_shared<std::string>();
  StoreWriter writer_;
};

}  // namespace nimbra::im
