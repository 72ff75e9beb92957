#include "im/MessageRecordStore.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "im/MessageBody.h"
#include "im/Sender.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/db/Statement.h"

namespace nimbra::im {

using platform::Db;
using platform::SqlValue;
using platform::SqlValues;

namespace {

constexpr const char* kTablePrefix = "detail";

SqlValue bytesValue(const std::optional<std::string>& bytes) {
  return bytes ? SqlValue::blob(*bytes) : SqlValue();
}

// A record id as the integer column takes it: "-3" as -3, anything else
// as the text it is.
SqlValue idValue(const std::string& id) {
  char* end = nullptr;
  const long long value = std::strtoll(id.c_str(), &end, 10);
  if (!id.empty() && end && *end == '\0') return SqlValue(value);
  return SqlValue(id);
}

std::string quotedTable(const std::string& id) { return platform::quoteIdentifier(kTablePrefix + id); }
// The index of a conversation table by time and text. Its name begins
// otherwise than "detail", so no conversation's table can take it.
std::string quotedIndex(const std::string& id) {
  return platform::quoteIdentifier(std::string("time and text of ") + kTablePrefix + id);
}

// The index of a conversation table by message id (the own messages'
// "detail"), named apart from every conversation's table as above.
std::string quotedIdIndex(const std::string& id) {
  return platform::quoteIdentifier(std::string("message ids of ") + kTablePrefix + id);
}

// The columns a record is read from, in the order readRecord takes them
// by index (whatever order the table was made with).
constexpr const char* kColumns =
    "id, detailId, resource, senderimage, receiveTime, isfromme, result, didFinish, detail, msgType, "
    "receiveResource, msg, speechData, imageData";

std::optional<std::string> bytesAt(const platform::Statement& row, int column) {
  if (row.isNull(column)) return std::nullopt;
  return std::string(row.textView(column));
}

// A row of kColumns as a statement stepping through the table gives it.
MessageRecord readRecord(const platform::Statement& row) {
  MessageRecord record;
  record.rowId = row.int64(0);
  record.id = std::to_string(row.int64(1));
  record.resource = row.string(2);
  record.senderimage = row.string(3);
  record.receiveTime = row.string(4);
  record.isfromme = row.string(5);
  record.result = row.string(6);
  record.didFinish = SendState::fromStored(row.textView(7));
  record.detail = row.text(8);
  record.msgType = row.text(9);
  record.receiveResource = row.text(10);
  record.msg = row.text(11);
  record.speechData = bytesAt(row, 12);
  record.imageData = bytesAt(row, 13);
  return record;
}

// Whether the conversation's table is there, asked of the file itself: a
// file that is no database fails here instead of reading as a conversation
// without messages.
platform::Result<bool> hasTable(Db& db, const std::string& tableId) {
  auto exists = db.prepare("select count(*) from sqlite_master where type = 'table' and name = ?");
  if (!exists) return exists.error();
  if (auto bound = exists->bind(1, SqlValue(kTablePrefix + tableId)); !bound) return bound.error();
  bool present = false;
  if (auto read = exists->each([&](const platform::Statement& row) { present = row.int64(0) > 0; }); !read)
    return read.error();
  return present;
}

// One page of the conversation's records, oldest first (see readOlder).
platform::Result<std::vector<MessageRecord>> readPage(Db& db, const std::string& tableId,
                                                      const std::string& loginId, const std::string& chatType,
                                                      MessageRecordStore::Before from, int limit) {
  std::vector<MessageRecord> records;
  auto present = hasTable(db, tableId);
  if (!present) return present.error();
  if (!*present || limit <= 0) return records;
  std::string sql = std::string("select ") + kColumns + " from " + quotedTable(tableId);
  SqlValues values;
  if (from.before > 0) {
    sql += " where id < ?";
    values.emplace_back(static_cast<long long>(from.before));
  }
  sql += " order by id desc limit ?";
  values.emplace_back(limit);
  if (from.before <= 0 && from.skip > 0) {
    sql += " offset ?";
    values.emplace_back(from.skip);
  }
  auto page = db.prepare(sql);
  if (!page) return page.error();
  if (auto bound = page->bindAll(values); !bound) return bound.error();
  records.reserve(static_cast<size_t>(limit));
  auto read = page->each([&](const platform::Statement& row) {
    records.push_back(readRecord(row));
    records.back().loginid = loginId;
    records.back().chatType = chatType;
  });
  if (!read) return read.error();
  std::reverse(records.begin(), records.end());
  return records;
}

// What a record carries by its kind; a text as `text` gives it.
void fill(MessageRecord& record, MessageKind kind, const std::string& text, const std::string& bytes) {
  switch (kind) {
    case MessageKind::Picture:
      record.imageData = bytes;
      record.msgType = "image";
      record.msg = "";
      break;
    case MessageKind::Voice:
      record.msgType = "voice";
      record.msg = "";
      record.speechData = bytes;
      break;
    case MessageKind::Location:
      record.msgType = "location";
      record.msg = text;
      break;
    case MessageKind::Text:
    case MessageKind::Notice:
      record.msgType = "text";
      record.msg = text;
      break;
  }
}

// Whether the conversation table `table` (quoted; `name` unquoted) has a
// row of the user's own under the message id `messageId`, found by the
// table's index of ids (made when missing); none without the table.
std::optional<bool> hasOwnRow(StoreBatch& batch, const std::string& table, const std::string& name,
                              const std::string& messageId) {
  const auto known = batch.scalar("select exists (select 1 from pragma_table_info(?))", {SqlValue(name)});
  if (!known) return std::nullopt;
  if (known->toInt() == 0) return false;
  const std::string index = quotedIdIndex(name.substr(std::string(kTablePrefix).size()));
  if (!batch.execute("create index if not exists " + index + " on " + table + " (detail)")) return std::nullopt;
  const auto found =
      batch.scalar("select exists (select 1 from " + table + " where detail = ? and isfromme = '1')",
                   {SqlValue(messageId)});
  if (!found) return std::nullopt;
  return found->toInt() != 0;
}

// Writes `record` into the conversation table `table` (quoted; `name`
// unquoted, `index` its index by time and text) inside `batch`: its row,
// with its notes, unless its notes say it was stored before (`repeat`).
bool storeRecord(StoreBatch& batch, const std::string& table, const std::string& name, const std::string& index,
                 const MessageRecord& record, bool* repeat) {
  const SqlValues values{idValue(record.id),          SqlValue(record.resource),  SqlValue(record.senderimage),
                         SqlValue(record.receiveTime), SqlValue(record.isfromme),  SqlValue(record.result),
                         SqlValue(record.didFinish.stored()), SqlValue(record.detail), SqlValue(record.msgType),
                         SqlValue(record.receiveResource), SqlValue(record.msg), bytesValue(record.speechData),
                         bytesValue(record.imageData)};
  const std::string insert = "insert into " + table +
                             " (detailId,resource,senderimage,receiveTime,isfromme,result,didFinish,detail,msgType,"
                             "receiveResource,msg,speechData,imageData) values (?,?,?,?,?,?,?,?,?,?,?,?,?);";
  // A received message named on the wire is stored once, whoever
  // delivers it again (after a crash, a room's history at every join):
  // its name is kept in the same transaction as its row. Two messages of
  // the same content and second are two messages.
  if (!record.wireId.empty() || !record.ownCopyOf.empty() || !record.earlierWireId.empty()) {
    bool seen = false;
    // The user's own post given back: his row of it, when he sent it here.
    // Its id is noted with the row; a row older than the notes (of an
    // earlier version, or whose note the newest 50,000 left behind) is
    // found by its id column.
    if (!record.ownCopyOf.empty()) {
      seen = ChatStores::wireIdNoted(batch, name + "\nown\n" + record.ownCopyOf);
      if (!seen) {
        auto found = hasOwnRow(batch, table, name, record.ownCopyOf);
        if (!found) return false;
        seen = *found;
      }
    }
    // A room post older than the notes by writer may be noted in their
    // earlier form (a room replays its history at every join).
    if (!seen && !record.earlierWireId.empty()) {
      const std::string since = ChatStores::notesByWriterSince(batch);
      if (since.empty() || record.receiveTime < since)
        seen = ChatStores::wireIdNoted(batch, name + "\n" + record.earlierWireId);
    }
    if (!record.wireId.empty()) {
      bool failed = false;
      if (!ChatStores::noteWireId(batch, name + "\n" + record.wireId, failed)) {
        if (failed) return false;
        if (!record.noteOnly) seen = true;
      }
    }
    if (seen) {
      *repeat = true;
      return true;
    }
  } else if (record.isfromme == "1" && record.detail && !record.detail->empty()) {
    // An own message's id is noted as well, as the user's: his post given
    // back under it (a room's copy taken by another account of this
    // store, a server's redelivery) is the row stored here, not another,
    // while a colleague's message under the same id is one of its own.
    // Its resend keeps the id, so a note already there stops nothing.
    bool failed = false;
    (void)ChatStores::noteWireId(batch, name + "\nown\n" + *record.detail, failed);
    if (failed) return false;
  }
  // Whether the conversation has its table, asked of the schema the
  // connection holds in memory (reading sqlite_master would walk a row
  // per conversation), once a batch: the question compiles a statement
  // every time it is asked. A new conversation's table is empty: its
  // first message has no copy to replace and no index to make.
  if (!batch.knows(name)) {
    const auto known = batch.scalar("select exists (select 1 from pragma_table_info(?))", {SqlValue(name)});
    if (!known) return false;
    batch.learn(name);
    if (known->toInt() == 0) {
      if (!batch.db().execute("create table if not exists " + table +
                              " (id integer primary key autoincrement, detailId integer, resource varchar(64), "
                              "senderimage varchar(512), receiveTime varchar(128), isfromme varchar(64), result "
                              "varchar(64), didFinish varchar(64), detail varchar(64), msgType varchar(64), "
                              "receiveResource varchar(64), msg varchar(512), speechData blob, imageData blob);"))
        return false;
      batch.schemaChanged();
      return batch.execute(insert, values);
    }
  }
  // An own message sent again takes its failed row's place: the row the
  // user chose, by its own id when it was read from the table; else the
  // row of the message's id; else (a row of an older client, whose id is
  // NULL or empty) the oldest unsent one of its content and second.
  if (record.replacesFailed) {
    const std::string unsent = " isfromme = '1' AND didFinish <> '1'";
    bool replaced = false;
    if (record.replacesRow > 0) {
      if (!batch.execute("delete from " + table + " where id = ? AND" + unsent,
                         {SqlValue(static_cast<long long>(record.replacesRow))}))
        return false;
      replaced = batch.db().changes() > 0;
    }
    if (!replaced && record.detail && !record.detail->empty()) {
      if (!batch.execute("delete from " + table + " where id = (select min(id) from " + table + " where detail = ? AND" +
                             unsent + ")",
                         {SqlValue(record.detail)}))
        return false;
      replaced = batch.db().changes() > 0;
    }
    if (!replaced) {
      const auto rows = batch.scalar("select exists (select 1 from " + table + ")");
      if (!rows) return false;
      if (rows->toInt() != 0 &&
          !batch.execute("create index if not exists " + index + " on " + table + " (receiveTime, msg)"))
        return false;
      if (!batch.execute("delete from " + table + " where id = (select min(id) from " + table +
                             " where receiveTime IS ? AND" + unsent +
                             " AND msgType IS ? AND msg IS ? AND imageData IS ? AND speechData IS ?"
                             " AND (detail IS NULL OR detail = ''))",
                         {SqlValue(record.receiveTime), SqlValue(record.msgType), SqlValue(record.msg),
                          bytesValue(record.imageData), bytesValue(record.speechData)}))
        return false;
    }
  }
  return batch.execute(insert, values);
}

}  // namespace

MessageRecordStore::MessageRecordStore(ChatStores& stores, Listener& listener)
    : stores_(stores), listener_(listener) {}

MessageRecord MessageRecordStore::newRecord() {
  MessageRecord record;
  record.id = std::to_string(--index);
  record.result = "1";
  return record;
}

void MessageRecordStore::addReceived(const ReceivedMessage& message, const std::string& ownUser, bool online,
                                     SenderReads& senders) {
  platform::assertMainThread("MessageRecordStore::addReceived");
  const bool notice = message.kind == MessageKind::Notice;
  MessageRecord record = newRecord();
  // The user's own broadcast comes back through the stream, and his room
  // messages from another device through the room: they are his.
  record.isfromme = message.own || (notice && !ownUser.empty() && message.from == ownUser) ? "1" : "0";
  record.loginid = notice ? std::string(kChatBroadcast) : message.from;
  record.chatType = message.chatType;
  const bool text = message.kind == MessageKind::Text || notice;
  fill(record, message.kind, text ? getSendMessage(message.text) : message.text, message.bytes);
  record.didFinish = online ? SendState::sent() : SendState::notSent();
  Sender sender;
  if (message.chatType == kChatSingle) {
    sender = senders(message.from);
  } else if (message.sender.empty() && !message.senderNick.empty()) {
    // A writer the room knows only by nickname: shown by it, no card.
    sender.name = message.senderNick;
  } else {
    sender = senders(message.sender);
    record.receiveResource = message.sender;
  }
  record.receiveTime = message.time;
  record.resource = sender.name;
  record.senderimage = sender.headerUrl;
  // Whether it was stored before (a redelivery, a room's history at a
  // join) its write tells, against the notes of this account's file.
  record.wireId = message.wireId;
  record.noteOnly = message.noteOnly;
  record.ownCopyOf = message.ownCopyOf;
  record.earlierWireId = message.earlierWireId;
  add(std::move(record));
}

void MessageRecordStore::addOwn(const OutgoingMessage& message, const std::string& ownUser) {
  platform::assertMainThread("MessageRecordStore::addOwn");
  MessageRecord record = newRecord();
  record.isfromme = "1";
  record.loginid = userPart(message.to.jid);
  record.chatType = message.to.chatType;
  fill(record, message.kind, message.text, message.bytes);
  // A message of any kind is sent when the server acknowledged it
  // (finishMessage, by its id), not when it was handed to a stream that may
  // have died unnoticed: until then it shows as not sent, and stays so
  // across a restart. Its id goes with it, for the acknowledgement and for
  // a resend, which sends it under the same id.
  record.didFinish = SendState::notSent();
  if (!message.messageId.empty()) record.detail = message.messageId;
  const Sender sender = lookUpSender(ownUser);
  record.receiveTime = message.sendTime;
  record.resource = sender.name;
  record.senderimage = sender.headerUrl;
  record.replacesFailed = message.resend;
  record.replacesRow = message.resend ? message.replacesRow : 0;
  add(std::move(record));
}

void MessageRecordStore::add(MessageRecord record) {
  const bool picture = record.msgType == "image" && record.imageData;
  newMessageInsert({record});
  if (picture) savePhotos(*record.imageData, record.loginid, record.chatType);
}

void MessageRecordStore::newMessageInsert(const std::vector<MessageRecord>& records) {
  platform::assertMainThread("MessageRecordStore::newMessageInsert");
  for (const MessageRecord& record : records) {
    // A record of the user's own is new by its making; a received one is
    // known new once its write found no note of it.
    const bool decided = record.wireId.empty() && record.ownCopyOf.empty() && record.earlierWireId.empty();
    auto decision = std::make_shared<std::atomic<int>>(decided ? kNew : kWaiting);
    pending_.push_back(Pending{decision, record});
    std::weak_ptr<bool> alive = alive_;
    write(record, decided ? nullptr : decision, [this, alive, decision](platform::Result<void> outcome) {
      if (alive.expired()) return;
      // A write that failed leaves its record shown, as it was meant to be.
      int waiting = kWaiting;
      if (!outcome) decision->compare_exchange_strong(waiting, kNew);
      release();
    });
  }
  release();
}

void MessageRecordStore::release() {
  std::vector<MessageRecord> told;
  while (!pending_.empty() && pending_.front().decision->load() != kWaiting) {
    if (pending_.front().decision->load() == kNew && !pending_.front().cleared)
      told.push_back(std::move(pending_.front().record));
    pending_.pop_front();
  }
  if (!told.empty()) listener_.recordsAdded(told);
}

void MessageRecordStore::insertDetailIntoSqlite(const MessageRecord& record, StoreWriter::Done done) {
  platform::assertMainThread("MessageRecordStore::insertDetailIntoSqlite");
  write(record, nullptr, std::move(done));
}

void MessageRecordStore::write(const MessageRecord& record, std::shared_ptr<std::atomic<int>> decision,
                               std::function<void(platform::Result<void>)> landed) {
  const std::string id = ChatStores::tableId(record.loginid, record.chatType);
  const std::string path = id.empty() ? "" : stores_.file(ChatStores::Store::Log);
  if (path.empty()) {
    if (landed) landed(platform::Error(platform::Error::Code::Storage, "no conversation store for this message"));
    return;
  }
  // What the write decided: stored, or found stored before.
  if (!decision) decision = std::make_shared<std::atomic<int>>(kWaiting);
  stores_.write(path, [table = quotedTable(id), name = kTablePrefix + id, index = quotedIndex(id), record,
                       decision](StoreBatch& batch) {
    // (Run again alone when its batch failed: it decides anew.)
    decision->store(kWaiting);
    bool repeat = false;
    const bool stored = storeRecord(batch, table, name, index, record, &repeat);
    // Decided once its row is written, or found written before.
    if (stored) decision->store(repeat ? kRepeat : kNew);
    return stored;
  }, std::move(landed));
}

void MessageRecordStore::clearConversation(const std::string& tableId, StoreWriter::Done done) {
  platform::assertMainThread("MessageRecordStore::clearConversation");
  emptyTable(ChatStores::Store::Log, tableId, "no conversation store for this chat", std::move(done));
  // What was handed over before the delete lands before it: gone with it.
  for (Pending& waiting : pending_)
    if (ChatStores::tableId(waiting.record.loginid, waiting.record.chatType) == tableId)
      waiting.cleared = true;
  release();
  // What is in memory follows at once: no conversation must show again
  // what was just cleared, and a reload read from the file would wait for
  // the writer.
  listener_.conversationCleared(tableId);
}

platform::Result<std::vector<MessageRecord>> MessageRecordStore::readNewest(const std::string& path,
                                                                          const std::string& tableId,
                                                                          const std::string& loginId,
                                                                          const std::string& chatType, int limit) {
  if (tableId.empty() || path.empty() || !platform::fs::exists(path)) return std::vector<MessageRecord>{};
  auto opened = platform::DatabaseQueue::open(path);
  if (!opened) return opened.error();
  platform::Result<std::vector<MessageRecord>> read = std::vector<MessageRecord>{};
  (*opened)->inDatabase([&](Db& db) { read = readPage(db, tableId, loginId, chatType, Before{}, limit); });
  return read;
}

platform::Result<std::vector<MessageRecord>> MessageRecordStore::readOlder(Reader& reader, const std::string& path,
                                                                         const std::string& tableId,
                                                                         const std::string& loginId,
                                                                         const std::string& chatType, Before from,
                                                                         int limit) {
  if (tableId.empty() || path.empty() || !platform::fs::exists(path)) return std::vector<MessageRecord>{};
  std::lock_guard lock(reader.mutex_);
  if (!reader.queue_ || reader.path_ != path || !reader.queue_->isFileAtPath()) {
    reader.queue_.reset();
    auto opened = platform::DatabaseQueue::open(path);
    if (!opened) return opened.error();
    reader.queue_ = *opened;
    reader.path_ = path;
  }
  platform::Result<std::vector<MessageRecord>> read = std::vector<MessageRecord>{};
  reader.queue_->inDatabase([&](Db& db) { read = readPage(db, tableId, loginId, chatType, from, limit); });
  return read;
}

void MessageRecordStore::finishMessage(const std::string& tableId, const std::string& messageId) {
  platform::assertMainThread("MessageRecordStore::finishMessage");
  changeState(tableId, messageId, SendState::sent());
}

void MessageRecordStore::failMessage(const std::string& tableId, const std::string& messageId,
                                     const std::string& reason) {
  platform::assertMainThread("MessageRecordStore::failMessage");
  changeState(tableId, messageId, SendState::failed(reason));
}

void MessageRecordStore::settleMessage(const std::string& tableId, const std::string& messageId) {
  platform::assertMainThread("MessageRecordStore::settleMessage");
  changeState(tableId, messageId, SendState::sent(), true);
}

void MessageRecordStore::changeState(const std::string& tableId, const std::string& messageId,
                                     const SendState& state, bool overrule) {
  // The server names its message by id: exactly that record changes,
  // whatever else was sent in its second.
  if (tableId.empty() || messageId.empty()) return;
  const std::string path = stores_.file(ChatStores::Store::Log);
  if (path.empty()) return;
  // The record as the file has it after the change (none: no such message).
  auto changed = std::make_shared<std::optional<MessageRecord>>();
  std::weak_ptr<bool> alive = alive_;
  stores_.write(
      path,
      [table = kTablePrefix + tableId, index = quotedIdIndex(tableId), messageId, state, overrule,
       changed](StoreBatch& batch) {
        changed->reset();
        if (!batch.db().tableExists(table)) return true;
        const std::string quoted = platform::quoteIdentifier(table);
        // Found by its index, however long the conversation. An
        // acknowledgement does not undo the server's refusal (the refusal
        // may come first).
        // A state that overrules changes only a record that had another.
        const std::string which =
            " WHERE detail = ? AND isfromme = '1'" +
            std::string(overrule ? " AND didFinish IS NOT ?"
                                 : state.isSent() ? " AND didFinish NOT LIKE 'failed: %'" : "");
        SqlValues values{SqlValue(state.stored()), SqlValue(messageId)};
        if (overrule) values.emplace_back(state.stored());
        if (!batch.execute("create index if not exists " + index + " on " + quoted + " (detail)") ||
            !batch.execute("UPDATE " + quoted + " SET didFinish = ?" + which, values))
          return false;
        if (overrule && batch.db().changes() == 0) return true;
        // The record as it is now (what the recent row shows of it; a
        // refused one stays refused), without its picture or clip.
        auto row = batch.db().prepare("select receiveTime, msgType, msg, didFinish from " + quoted +
                                      " WHERE detail = ? AND isfromme = '1' limit 1");
        if (!row || !row->bindAll({SqlValue(messageId)})) return false;
        return static_cast<bool>(row->each([&](const platform::Statement& r) {
          MessageRecord record;
          record.isfromme = "1";
          record.detail = messageId;
          record.receiveTime = r.string(0);
          record.msgType = r.text(1);
          record.msg = r.text(2);
          record.didFinish = SendState::fromStored(r.textView(3));
          *changed = std::move(record);
        }));
      },
      [this, alive, tableId, messageId, state, overrule, changed](platform::Result<void> written) {
        // What the screens show follows the file: a change that did not land
        // is not shown.
        if (alive.expired() || !written) return;
        if (overrule && !changed->has_value()) return;
        // A record still waiting to be shown takes the state with it.
        if (changed->has_value())
          for (Pending& waiting : pending_)
            if (waiting.record.isfromme == "1" && waiting.record.detail == messageId &&
                ChatStores::tableId(waiting.record.loginid, waiting.record.chatType) == tableId)
              waiting.record.didFinish = (*changed)->didFinish;
        listener_.messageStateChanged(tableId, messageId, changed->has_value() ? (*changed)->didFinish : state,
                                      changed->has_value() ? &**changed : nullptr);
      },
      StoreWriter::Make::OnlyIfPresent);
}

void MessageRecordStore::savePhotos(const std::string& imageData, const std::string& loginId,
                                    const std::string& type, std::function<void(bool stored)> done) {
  platform::assertMainThread("MessageRecordStore::savePhotos");
  const std::string id = ChatStores::tableId(loginId, type);
  const std::string path = id.empty() ? "" : stores_.file(ChatStores::Store::Photo);
  if (path.empty()) {
    if (done) done(false);
    return;
  }
  // The second copy of a picture is written off the main thread, in order
  // with the other stores' writes; the work holds its own inputs.
  stores_.write(
      path,
      [table = quotedTable(id), bytes = imageData](StoreBatch& batch) {
        return batch.execute("create table if not exists " + table +
                          " (id integer primary key autoincrement,  imageData blob);") &&
               batch.execute("insert into " + table + " (imageData) values (?);", {SqlValue::blob(bytes)});
      },
      [done = std::move(done)](platform::Result<void> stored) {
        if (done) done(stored.ok());
      });
}

std::vector<std::string> MessageRecordStore::loadPhotosList(const std::string& id) {
  platform::assertMainThread("MessageRecordStore::loadPhotosList");
  std::vector<std::string> pictures;
  if (id.empty()) return pictures;
  (void)stores_.flush();
  auto queue = ChatStores::openExisting(stores_.file(ChatStores::Store::Photo));
  if (!queue) return pictures;
  queue->inDatabase([&](Db& db) {
    if (!db.tableExists(kTablePrefix + id)) return;
    for (const auto& row : db.query("select  * from " + quotedTable(id)))
      if (auto bytes = row.blob("imageData")) pictures.push_back(platform::stringFromBytes(*bytes));
  });
  return pictures;
}

void MessageRecordStore::clearPhotos(const std::string& tableId, StoreWriter::Done done) {
  platform::assertMainThread("MessageRecordStore::clearPhotos");
  emptyTable(ChatStores::Store::Photo, tableId, "no picture store for this chat", std::move(done));
}

void MessageRecordStore::emptyTable(ChatStores::Store store, const std::string& tableId, const char* noStore,
                                    StoreWriter::Done done) {
  const std::string path = tableId.empty() ? "" : stores_.file(store);
  if (path.empty()) {
    if (done) done(platform::Error(platform::Error::Code::Storage, noStore));
    return;
  }
  stores_.write(
      path,
      [table = quotedTable(tableId), name = kTablePrefix + tableId](StoreBatch& batch) {
        // A conversation that never stored a row there has nothing to clear.
        if (!batch.db().tableExists(name)) return true;
        return batch.db().execute("delete from " + table);
      },
      std::move(done), StoreWriter::Make::OnlyIfPresent);
}

}  // namespace nimbra::im
