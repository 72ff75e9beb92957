/*
 * Reads the conversations of one history tab and prepares them for showing or reopening. The tab
 * number indexes a table of title key, chat type and query, so each function that uses the table
 * checks the number first. load() hands out plain rows, from which the last two functions build
 * the message line and the chat target; nothing is kept between calls.
 */
#include "im/home/ChatHistory.h"

#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::im {

namespace {

// The query has a single placeholder, which load() binds to chatType. Entries stand in the order
// of HistoryKind, since the kind is used directly as the index.
struct Tab {
  const char* titleKey;
  const char* chatType;
  const char* query;
};

// The columns each tab reads; a column it does not read stays empty.
const Tab kTabs[] = {
    {"Contacts", kChatSingle,
     "SELECT loginid,msg,messagerurl,msgtime,unreadCount,resource,chatType,creator,members,name FROM Lately "
     "WHERE chatType = ? order by msgtime DESC"},
    {"Groups Discussion", kChatGroup,
     "SELECT loginid,msg,messagerurl,msgtime,unreadCount,resource,chatType,creator,members,groupName,name FROM "
     "Lately WHERE chatType = ? order by msgtime DESC"},
    {"Discussion", kChatRoom,
     "SELECT loginid,msg,messagerurl,msgtime,unreadCount,resource,chatType,creator,members,groupName,name FROM "
     "Lately WHERE chatType = ? order by msgtime DESC"},
    // Broadcasts come in the store's order.
    {"Broadcast", kChatBroadcast,
     "SELECT loginid,msg,messagerurl,msgtime,unreadCount,resource,chatType,creator,members,name FROM Lately "
     "WHERE chatType = ? ORDER BY rowid"},
};

bool validKind(int kind) { return kind >= 0 && kind < ChatHistory::kKinds; }

}  // namespace

const char* ChatHistory::titleKey(int kind) { return validKind(kind) ? kTabs[kind].titleKey : ""; }
const char* ChatHistory::chatTypeOf(int kind) { return validKind(kind) ? kTabs[kind].chatType : ""; }

std::vector<LatelyRow> ChatHistory::load(const std::string& latelyPath, int kind) {
  std::vector<LatelyRow> rows;
  // Opening a path can make its file, so a missing store is answered here and merely looking at
  // the history creates none.
  if (!validKind(kind) || latelyPath.empty() || !platform::fs::exists(latelyPath)) return rows;
  auto queue = platform::DatabaseQueue::open(latelyPath).valueOr(nullptr);
  if (!queue) return rows;
  // Going through the file's queue lets writes already handed over for it land first, so the rows
  // include them.
  queue->inDatabase([&](platform::Db& db) {
    if (!db.tableExists("Lately")) return;
    auto statement = db.prepare(kTabs[kind].query);
    if (!statement || !statement->bindText(1, kTabs[kind].chatType)) return;
    (void)statement->each([&](platform::Statement& row) {
      LatelyRow out = LatelyRow::from(row);
      rows.push_back(std::move(out));
    });
  });
  return rows;
}

std::string ChatHistory::messageLine(int kind, const LatelyRow& row) {
  if (kind == static_cast<int>(HistoryKind::Contacts)) return row.msg;
  return row.msg.empty() ? "" : row.resource + ": " + row.msg;
}

ChatTarget ChatHistory::reopen(const LatelyRow& row) {
  ChatTarget target;
  // Login id "ann" gives "ann@ ". On the contacts and broadcast tabs groupName stays empty, as
  // their queries do not read it.
  target.toJID = row.loginid + "@ ";
  target.chatType = row.chatType;
  target.groupName = row.groupName;
  return target;
}

}  // namespace nimbra::im
