#include "im/MessageRecordStore.h"

#include <algorithm>
#include <cstdlib>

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
  record.didFinish = row.string(7);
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
  record.didFinish = online ? "1" : "0";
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
  record.wireId = message.wireId;
  if (!record.wireId.empty()) {
    // Delivered again in this run (a room's history at a rejoin, a
    // redelivery): stored already, or on its way.
    const std::string key = ChatStores::tableId(record.loginid, record.chatType) + "\n" + record.wireId;
    if (!storedWireIds_.insert(key).second) return;
  }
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
  record.didFinish = "0";
  if (!message.messageId.empty()) record.detail = message.messageId;
  const Sender sender = lookUpSender(ownUser);
  record.receiveTime = message.sendTime;
  record.resource = sender.name;
  record.senderimage = sender.headerUrl;
  record.replacesFailed = message.resend;
  add(std::move(record));
}

void MessageRecordStore::add(MessageRecord record) {
  const bool picture = record.msgType == "image" && record.imageData;
  newMessageInsert({record});
  if (picture) savePhotos(*record.imageData, record.loginid, record.chatType);
}

void MessageRecordStore::newMessageInsert(const std::vector<MessageRecord>& records) {
  platform::assertMainThread("MessageRecordStore::newMessageInsert");
  for (const MessageRecord& record : records) insertDetailIntoSqlite(record);
  listener_.recordsAdded(records);
}

void MessageRecordStore::insertDetailIntoSqlite(const MessageRecord& record, StoreWriter::Done done) {
  platform::assertMainThread("MessageRecordStore::insertDetailIntoSqlite");
  const std::string id = ChatStores::tableId(record.loginid, record.chatType);
  const std::string path = id.empty() ? "" : stores_.file(ChatStores::Store::Log);
  if (path.empty()) {
    if (done) done(platform::Error(platform::Error::Code::Storage, "no conversation store for this message"));
    return;
  }
  stores_.write(path, [table = quotedTable(id), name = kTablePrefix + id, index = quotedIndex(id), record](StoreBatch& batch) {
    const SqlValues values{idValue(record.id),          SqlValue(record.resource),  SqlValue(record.senderimage),
                           SqlValue(record.receiveTime), SqlValue(record.isfromme),  SqlValue(record.result),
                           SqlValue(record.didFinish),   SqlValue(record.detail),    SqlValue(record.msgType),
                           SqlValue(record.receiveResource), SqlValue(record.msg), bytesValue(record.speechData),
                           bytesValue(record.imageData)};
    const std::string insert = "insert into " + table +
                               " (detailId,resource,senderimage,receiveTime,isfromme,result,didFinish,detail,msgType,"
                               "receiveResource,msg,speechData,imageData) values (?,?,?,?,?,?,?,?,?,?,?,?,?);";
    // A received message named on the wire is stored once, whoever
    // delivers it again (after a crash, a room's history at every join):
    // its name is kept in the same transaction as its row. Two messages of
    // the same content and second are two messages.
    if (!record.wireId.empty()) {
      bool failed = false;
      if (!ChatStores::noteWireId(batch, name + "\n" + record.wireId, failed)) return !failed;
    } else if (record.isfromme == "1" && record.detail && !record.detail->empty()) {
      // An own message's id is noted as well: the same message delivered
      // back under it (a room's copy taken by another account of this
      // store, a server's redelivery) is the row stored here, not another.
      // Its resend keeps the id, so a note already there stops nothing.
      bool failed = false;
      (void)ChatStores::noteWireId(batch, name + "\n" + *record.detail, failed);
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
    // An own message sent again takes its failed row's place (the oldest
    // unfinished one of its content and second, of its id or of none: a
    // row of an older client has none).
    if (record.replacesFailed) {
      const auto stored = batch.scalar("select exists (select 1 from " + table + ")");
      if (!stored) return false;
      if (stored->toInt() != 0 &&
          !batch.execute("create index if not exists " + index + " on " + table + " (receiveTime, msg)"))
        return false;
      if (!batch.execute("delete from " + table + " where id = (select min(id) from " + table +
                          " where receiveTime IS ? AND isfromme = '1' AND didFinish <> '1' AND msgType IS ?"
                          " AND msg IS ? AND imageData IS ? AND speechData IS ? AND (detail IS NULL OR detail IS ?))",
                      {SqlValue(record.receiveTime), SqlValue(record.msgType), SqlValue(record.msg),
                       bytesValue(record.imageData), bytesValue(record.speechData), SqlValue(record.detail)}))
        return false;
    }
    return batch.execute(insert, values);
  }, std::move(done));
}

void MessageRecordStore::clearConversation(const std::string& tableId, StoreWriter::Done done) {
  platform::assertMainThread("MessageRecordStore::clearConversation");
  emptyTable(ChatStores::Store::Log, tableId, "no conversation store for this chat", std::move(done));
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
  // The acknowledgement names its message by id: exactly that record is
  // finished, whatever else was sent in its second.
  if (tableId.empty() || messageId.empty()) return;
  if (const std::string path = stores_.file(ChatStores::Store::Log); !path.empty()) {
    stores_.write(
        path,
        [table = kTablePrefix + tableId, index = quotedIdIndex(tableId), messageId](StoreBatch& batch) {
          if (!batch.db().tableExists(table)) return true;
          const std::string quoted = platform::quoteIdentifier(table);
          // Found by its index, however long the conversation.
          return batch.execute("create index if not exists " + index + " on " + quoted + " (detail)") &&
                 batch.execute("UPDATE " + quoted + " SET didFinish = '1' WHERE detail = ? AND isfromme = '1'",
                               {SqlValue(messageId)});
        },
        {}, StoreWriter::Make::OnlyIfPresent);
  }
  // What the conversations show, as the update above leaves the file.
  listener_.messageFinished(tableId, messageId);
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
