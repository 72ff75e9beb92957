// The message records of the chat manager: the record operation, the
// conversation tables of the "log" store, the open conversation's window,
// and the picture tables of the "photo" store.
#include <algorithm>
#include <cstdlib>

#include "directory/QuelorDBUtils.h"
#include "im/Sender.h"
#include "im/MessageData.h"
#include "platform/base/NotificationCenter.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::im {

using platform::Db;
using platform::SqlValue;

namespace {

// Builds a record from a typed or received message, keeps it in memory and in the file, and shows
// the open conversation from the file. changeToShowText fills the record and hands it to
// newMessageInsert, which stores it through insertDetailIntoSqlite and, while the conversation is
// on screen, has loadMessageList replace msgListArr with the newest rows. Pictures are written a
// second time by savePhotos, on a serial queue of their own. finishRecord later sets didFinish on
// a sent text, in memory and in the file. tableId ties the steps together: an empty id means there
// is no table to read or write.
constexpr const char* kTablePrefix = "detail";
// The open conversation is shown this many records at a time.
constexpr int kWindow = 5;

// Absent bytes are bound as a default SqlValue, not as an empty blob. The delete in
// insertDetailIntoSqlite compares these columns with IS, because in SQLite = is not true against
// NULL, and a plain text without attachments would not find its earlier row.
SqlValue bytesValue(const std::optional<std::string>& bytes) {
  return bytes ? SqlValue::blob(*bytes) : SqlValue();
}

// A record id as the integer column takes it: "-3" as -3, anything else
// as the text it is.
SqlValue idValue(const std::string& id) {
  // strtoll leaves end at the first character it could not read, so only a text read to its
  // terminator counts as a number: "-3" gives -3, "3a" stays text. An empty string also leaves end
  // on the terminator, hence the separate check.
  char* end = nullptr;
  const long long value = std::strtoll(id.c_str(), &end, 10);
  if (!id.empty() && end && *end == '\0') return SqlValue(value);
  return SqlValue(id);
}

// The prefix is joined before quoting so that the whole name is one identifier; a table name
// cannot be bound as a parameter. Id "ann1" gives the table detailann1, which tableExists is asked
// for unquoted.
std::string quotedTable(const std::string& id) { return platform::quoteIdentifier(kTablePrefix + id); }

// loginid and chatType are not columns of the table, so the record comes back without them and the
// caller has to fill them in, as loadMessageList does.
MessageRecord readRecord(const platform::DbRow& row) {
  MessageRecord record;
  record.id = std::to_string(row.int64("detailId", 0));
  record.resource = row.string("resource");
  record.senderimage = row.string("senderimage");
  record.receiveTime = row.string("receiveTime");
  record.isfromme = row.string("isfromme");
  record.result = row.string("result");
  record.didFinish = row.string("didFinish");
  record.detail = row.text("detail");
  record.msgType = row.text("msgType");
  record.receiveResource = row.text("receiveResource");
  record.msg = row.text("msg");
  if (auto bytes = row.blob("speechData")) record.speechData = platform::stringFromBytes(*bytes);
  if (auto bytes = row.blob("imageData")) record.imageData = platform::stringFromBytes(*bytes);
  return record;
}


}  // namespace

platform::Result<void> MessageData::changeToShowText(const std::string& text, const std::string& imageData,
                                                     const std::string& speechData, MessageKind kind,
                                                     const std::string& type, const std::string& sendTime,
                                                     const std::string& isfromme, const std::string& sendStyle) {
  platform::assertMainThread("MessageData::changeToShowText");
  // Checked before the counter, the list or the file is touched, so a refused attachment leaves no
  // trace. This is the one way the call fails; the outcome of the later writes is not part of the
  // result.
  if (kind == MessageKind::Picture || kind == MessageKind::Voice) {
    auto fits = checkAttachment(kind == MessageKind::Picture ? imageData : speechData, "");
    if (!fits) return fits;
  }
  // Taken from the argument and kept: a broadcast of the user's own gets record.isfromme "1"
  // below, yet still takes its conversation, sender and time the received way.
  const bool received = isfromme != "1";
  MessageRecord record;
  // The counter is set from the size of the list at each call. With 3 records in msgListArr index
  // becomes -3, the record gets id "-4" and index ends at -4; with an empty list the id is "-1".
  index = -static_cast<int64_t>(msgListArr.size());
  record.id = std::to_string(index - 1);
  --index;
  record.isfromme = isfromme;
  // The user's own broadcast comes back through the stream: it is theirs.
  if (kind == MessageKind::Notice && !ownUser().empty() && receiveId == ownUser()) record.isfromme = "1";
  if (!received)
    record.loginid = userPart(sendStyle == "forward" ? forwardChatJID : chatJID);
  else
    record.loginid = kind == MessageKind::Notice ? std::string(kChatBroadcast) : receiveId;
  record.chatType = type;
  switch (kind) {
    case MessageKind::Picture:
      record.imageData = imageData;
      record.msgType = "image";
      record.msg = "";
      break;
    case MessageKind::Voice:
      record.msgType = "voice";
      record.msg = "";
      record.speechData = speechData;
      break;
    case MessageKind::Location:
      record.msgType = "location";
      record.msg = text;
      break;
    case MessageKind::Text:
    case MessageKind::Notice:
      record.msgType = "text";
      // Only received text goes through getSendMessage; the user's own is stored as it was given.
      record.msg = received ? getSendMessage(text) : text;
      break;
  }
  record.result = "1";
  // "0" marks a message made while not logged in; finishRecord can turn it into "1" for the user's
  // own texts.
  record.didFinish = isLogined ? "1" : "0";
  Sender sender;
  if (received) {
    // In a single chat the conversation partner is the sender. Otherwise receiveId names the
    // conversation and receiveResource the person, who is also kept in the record.
    if (receiveChatType == kChatSingle) {
      sender = lookUpSender(receiveId);
    } else {
      sender = lookUpSender(receiveResource);
      record.receiveResource = receiveResource;
    }
    record.receiveTime = receiveTime;
  } else {
    sender = lookUpSender(ownUser());
    record.receiveTime = sendTime;
  }
  record.resource = sender.name;
  record.senderimage = sender.headerUrl;
  newMessageInsert({record});
  if (kind == MessageKind::Picture) savePhotos(imageData, record.loginid, record.chatType);
  return platform::success();
}

void MessageData::newMessageInsert(const std::vector<MessageRecord>& records) {
  platform::assertMainThread("MessageData::newMessageInsert");
  for (const MessageRecord& record : records) {
    msgListArr.push_back(record);
    insertDetailIntoSqlite(record);
  }
  // One reload after the loop serves the whole batch. It swaps the records appended above for the
  // newest rows of the file, so on screen the list stays within kWindow; off screen it keeps
  // growing with each insert.
  if (isAtMessageListFile) loadMessageList();
}

void MessageData::insertDetailIntoSqlite(const MessageRecord& record) {
  platform::assertMainThread("MessageData::insertDetailIntoSqlite");
  const std::string id = tableId(record.loginid, record.chatType);
  // A record without a table, or without a store to open, stays in msgListArr only; the caller is
  // not told.
  if (id.empty()) return;
  auto queue = openStore(messageSqlitePath());
  if (!queue) return;
  const std::string table = quotedTable(id);
  (void)queue->inTransaction([&](Db& db) {
    // Create, delete and insert share one transaction, and a failed step returns false before the
    // next one runs, so that an old row is not given up without its replacement.
    if (!db.execute("create table if not exists " + table +
                    " (id integer primary key autoincrement, detailId integer, resource varchar(64), senderimage "
                    "varchar(512), receiveTime varchar(128), isfromme varchar(64), result varchar(64), didFinish "
                    "varchar(64), detail varchar(64), msgType varchar(64), receiveResource varchar(64), msg "
                    "varchar(512), speechData blob, imageData blob);"))
      return false;
    // The same message stored again (a resend keeps its time) replaces its
    // row; another message of the same second is a message of its own.
    if (!db.execute("delete from " + table +
                        " where receiveTime IS ? AND isfromme IS ? AND receiveResource IS ? AND msgType IS ?"
                        " AND msg IS ? AND imageData IS ? AND speechData IS ?",
                    {SqlValue(record.receiveTime), SqlValue(record.isfromme), SqlValue(record.receiveResource),
                     SqlValue(record.msgType), SqlValue(record.msg), bytesValue(record.imageData),
                     bytesValue(record.speechData)}))
      return false;
    // The new row gets a fresh, higher id, and loadMessageList orders by id. A message stored
    // again therefore moves to the end of the conversation, with its new didFinish.
    return db.execute("insert into " + table +
                          " (detailId,resource,senderimage,receiveTime,isfromme,result,didFinish,detail,msgType,"
                          "receiveResource,msg,speechData,imageData) values (?,?,?,?,?,?,?,?,?,?,?,?,?);",
                      {idValue(record.id), SqlValue(record.resource), SqlValue(record.senderimage),
                       SqlValue(record.receiveTime), SqlValue(record.isfromme), SqlValue(record.result),
                       SqlValue(record.didFinish), SqlValue(record.detail), SqlValue(record.msgType),
                       SqlValue(record.receiveResource), SqlValue(record.msg), bytesValue(record.speechData),
                       bytesValue(record.imageData)});
  });
}

void MessageData::loadMessageList() {
  platform::assertMainThread("MessageData::loadMessageList");
  const std::string loginId = userPart(chatJID);
  const std::string id = tableId(loginId, chatType);
  std::vector<MessageRecord> window;
  // Without a table, a file or a queue the window stays empty and is still published, so the
  // records of the conversation shown before do not linger.
  if (!id.empty()) {
    if (auto queue = openExisting(messageSqlitePath())) {
      queue->inDatabase([&](Db& db) {
        if (!db.tableExists(kTablePrefix + id)) return;
        // Descending order with the limit picks the newest rows, and the reverse below puts them
        // back in reading order: of ids 1 to 8 the query gives 8, 7, 6, 5, 4 and the list holds 4
        // to 8.
        auto result = db.query("select  * from " + quotedTable(id) + " ORDER BY id DESC LIMIT ?", {kWindow});
        for (const auto& row : result) {
          window.push_back(readRecord(row));
          window.back().loginid = loginId;
          window.back().chatType = chatType;
        }
      });
    }
  }
  std::reverse(window.begin(), window.end());
  msgListArr = std::move(window);
  // Posted after the list is replaced, so that whoever hears it reads the new window.
  platform::NotificationCenter::defaultCenter().postOnMain(notification::kReloadMessageListData, this);
}

void MessageData::savePhotos(const std::string& imageData, const std::string& loginId, const std::string& type,
                             std::function<void(bool stored)> done) {
  platform::assertMainThread("MessageData::savePhotos");
  const std::string id = tableId(loginId, type);
  auto queue = id.empty() ? nullptr : openStore(photosSqlitePath());
  // Without a table id or a store, done hears false at once, inside this call; otherwise it runs
  // later, as the reply to the queued write.
  if (!queue) {
    if (done) done(false);
    return;
  }
  // Made with the first picture. waitForPictures takes a missing queue to mean that nothing is
  // waiting to be written.
  if (!pictureQueue_) pictureQueue_ = std::make_unique<platform::SerialQueue>("chat pictures");
  // The second copy of a picture is written off the main thread; the work
  // holds its own inputs and the database queue serialises it with the rest.
  platform::postTaskAndReply(
      pictureQueue_.get(),
      [queue, table = quotedTable(id), bytes = imageData] {
        return queue
            ->inTransaction([&](Db& db) {
              // The insert is tried only when the create succeeded, and the transaction's outcome
              // becomes the bool that done receives.
              return db.execute("create table if not exists " + table +
                                " (id integer primary key autoincrement,  imageData blob);") &&
                     db.execute("insert into " + table + " (imageData) values (?);", {SqlValue::blob(bytes)});
            })
            .ok();
      },
      [done = std::move(done)](bool stored) {
        if (done) done(stored);
      });
}

std::vector<std::string> MessageData::loadPhotosList() {
  platform::assertMainThread("MessageData::loadPhotosList");
  std::vector<std::string> pictures;
  const std::string id = tableId(userPart(chatJID), chatType);
  if (id.empty()) return pictures;
  auto queue = openExisting(photosSqlitePath());
  if (!queue) return pictures;
  queue->inDatabase([&](Db& db) {
    // A conversation that had no picture yet has no table, and selecting from it would be an error
    // rather than an empty result.
    if (!db.tableExists(kTablePrefix + id)) return;
    for (const auto& row : db.query("select  * from " + quotedTable(id)))
      if (auto bytes = row.blob("imageData")) pictures.push_back(platform::stringFromBytes(*bytes));
  });
  return pictures;
}

bool MessageData::waitForPictures(double timeout) { return !pictureQueue_ || pictureQueue_->waitIdle(timeout); }

}  // namespace nimbra::im

namespace nimbra::im {

void MessageData::finishRecord(uint64_t sendId) {
  platform::assertMainThread("MessageData::finishRecord");
  auto it = pendingTexts_.find(sendId);
  if (it == pendingTexts_.end()) return;
  // Copied because the erase below destroys the entry, and its time and table are needed to the
  // end. Erasing it also makes a second call for the same sendId do nothing.
  const PendingText text = it->second;
  pendingTexts_.erase(it);
  for (MessageRecord& record : msgListArr) {
    // The send id is not stored with a record, so a text is recognised by being the user's own,
    // its time and its table. The UPDATE below uses the same marks in the file.
    if (record.isfromme == "1" && record.receiveTime == text.receiveTime && record.msgType == "text" &&
        tableId(record.loginid, record.chatType) == text.tableId)
      record.didFinish = "1";
  }
  if (text.tableId.empty()) return;
  if (auto queue = openExisting(messageSqlitePath())) {
    const std::string table = kTablePrefix + text.tableId;
    (void)queue->inTransaction([&](Db& db) {
      // A missing table has no row to mark, which counts as success.
      if (!db.tableExists(table)) return true;
      return db.execute("UPDATE " + platform::quoteIdentifier(table) +
                            " SET didFinish = '1' WHERE receiveTime = ? AND isfromme = '1' AND msgType = 'text'",
                        {SqlValue(text.receiveTime)});
    });
  }
  // Comes after the UPDATE, since the reload reads the file and would otherwise bring back the old
  // didFinish.
  if (isAtMessageListFile) loadMessageList();
}

}  // namespace nimbra::im
