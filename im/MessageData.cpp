#include "im/MessageData.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "content/MessageChatStore.h"
#include "core/MobileData.h"
#include "directory/QuelorDBUtils.h"
#include "im/Sender.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/XmppClient.h"

namespace nimbra::im {

using platform::Db;
using platform::SqlValue;

namespace {

std::mutex gInstanceMutex;
std::shared_ptr<MessageData> gInstance;
std::once_flag gResetHookOnce;

constexpr const char* kLatelyFolder = "Lately";
constexpr const char* kLogFolder = "log";
constexpr const char* kPhotoFolder = "photo";

constexpr const char* kLatelyColumns =
    "loginid,msg,messagerurl,msgtime,unreadCount,resource,chatType,creator,members,groupName,name";

// The integer a count text starts with, as the stores always read them
// ("3" -> 3, "" or "x" -> 0).
long long countOf(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

std::string removeAll(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

platform::SqlValues latelyValues(const LatelyRow& row) {
  return {row.loginid, row.msg,     row.messagerurl, row.msgtime,   row.unreadCount, row.resource,
          row.chatType, row.creator, row.members,    row.groupName, row.name};
}


}  // namespace

// ---------------------------------------------------------------------------
// The object

MessageData::MessageData() = default;
MessageData::~MessageData() {
  if (xmppStream) {
    xmppStream->setDelegate({});
    xmppStream->disconnect();
  }
  // Pictures handed over still land: their work holds its own inputs.
  if (pictureQueue_) (void)pictureQueue_->waitIdle();
}

std::shared_ptr<MessageData> MessageData::sharedInstance() {
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with a fresh chat manager.
    platform::registerResetHook([] {
      std::shared_ptr<MessageData> old;
      {
        std::lock_guard lock(gInstanceMutex);
        old = std::move(gInstance);
      }
    });
  });
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) gInstance = std::make_shared<MessageData>();
  return gInstance;
}

// ---------------------------------------------------------------------------
// Stores

namespace {
std::string storePath(const char* folder) {
  // The folders are named by the login id: without one there is no store,
  // rather than a folder every user without an id would share.
  const std::string& login = MobileData::sharedInstance().login().loginID();
  if (login.empty()) return "";
  return messagerStorePath(login, folder);
}
}  // namespace

std::string MessageData::latelySqlitePath() { return storePath(kLatelyFolder); }
std::string MessageData::messageSqlitePath() { return storePath(kLogFolder); }
std::string MessageData::photosSqlitePath() { return storePath(kPhotoFolder); }

// Each operation opens the store it works on: the path follows the server
// and the login of the moment, and a flat file moved into place is never
// held open under its old name.
std::shared_ptr<platform::DatabaseQueue> MessageData::openStore(const std::string& path) {
  if (path.empty()) return nullptr;
  // A file that does not open leaves nothing written and nothing read.
  return platform::DatabaseQueue::open(path).valueOr(nullptr);
}

std::shared_ptr<platform::DatabaseQueue> MessageData::openExisting(const std::string& path) {
  if (path.empty() || !platform::fs::exists(path)) return nullptr;
  return openStore(path);
}

std::string MessageData::tableId(const std::string& loginId, const std::string& chatType) {
  if (loginId == kChatBroadcast) return kChatBroadcast;
  std::string id = removeAll(loginId, '.');
  if (chatType != kChatSingle && chatType != kChatBroadcast) id = removeAll(id, '-');
  return id;
}

// ---------------------------------------------------------------------------
// Recent chats

void MessageData::creatDatabase(std::string loginId, std::string message, std::string senderimage,
                                std::string msgTime, std::string resource, std::string chatType,
                                std::string creator, std::string members, std::string groupName,
                                std::string jid, const std::string& isfromme) {
  platform::assertMainThread("MessageData::creatDatabase");
  const bool own = isfromme == "1";
  if (!own) message = getSendMessage(message);
  auto fill = [](std::string& value, const std::string& from) {
    if (value.empty()) value = from;
  };
  fill(loginId, receiveId);
  fill(msgTime, receiveTime);
  fill(resource, receiveResource);
  fill(chatType, receiveChatType);
  fill(creator, receiveCreator);
  fill(members, receiveMember);
  fill(groupName, receiveGroupName);
  fill(jid, chatJID);
  if (loginId == kChatBroadcast) resource = receiveId;

  // A received message counts unread unless its conversation is the open
  // one and the chat home is not showing; the user's own messages never do.
  long long unread = 0;
  if (auto it = idUnreadDict.find(loginId); it != idUnreadDict.end()) unread = countOf(it->second);
  if (!own && (isAtPersonListFile || userPart(jid) != loginId)) ++unread;

  LatelyRow row;
  row.loginid = loginId;
  row.msg = message;
  row.msgtime = msgTime;
  row.resource = QuelorDBUtils::queryNameHrmResourceByloginid(resource);
  row.unreadCount = std::to_string(unread);
  row.chatType = chatType;
  row.creator = creator;
  row.members = members;
  row.groupName = groupName;
  if (chatType == kChatSingle) {
    Sender peer = lookUpSender(loginId);
    row.name = peer.name;
    if (senderimage.empty()) senderimage = peer.headerUrl;
  } else {
    row.name = groupName;
  }
  row.messagerurl = senderimage;
  latelyMessageInsert({row});
}

void MessageData::latelyMessageInsert(const std::vector<LatelyRow>& rows) {
  for (const LatelyRow& row : rows) insertLatelyIntoSqlite(row);
}

void MessageData::insertLatelyIntoSqlite(const LatelyRow& row) {
  platform::assertMainThread("MessageData::insertLatelyIntoSqlite");
  auto queue = openStore(latelySqlitePath());
  if (!queue) return;
  const auto written = queue->inTransaction([&](Db& db) {
    const auto exists = db.scalar("select count(*) from sqlite_master where type ='table' and name = 'Lately'");
    if (!exists) return false;
    const std::string insert = std::string("INSERT INTO \"Lately\" (") + kLatelyColumns +
                               ") VALUES (?,?,?,?,?,?,?,?,?,?,?)";
    if (exists->toInt() == 0) {
      return db.execute(
                 "CREATE TABLE IF NOT EXISTS Lately (loginid VARCHAR(64), msg VARCHAR(512), messagerurl "
                 "varchar(512), msgtime VARCHAR(64), unreadCount VARCHAR(64), resource VARCHAR(64), chatType "
                 "VARCHAR(64), creator VARCHAR(64), members VARCHAR(512), groupName VARCHAR(64), name "
                 "VARCHAR(64));") &&
             db.execute(insert, latelyValues(row));
    }
    const auto count = db.scalar("SELECT count(*) FROM \"Lately\" WHERE loginid = ?", {row.loginid});
    if (!count) return false;
    if (count->toInt() > 0) {
      platform::SqlValues values = latelyValues(row);
      values.push_back(row.loginid);
      return db.execute(
          "UPDATE \"Lately\" SET loginid = ?, msg = ?, messagerurl = ?, msgtime = ?, unreadCount = ?, "
          "resource = ?, chatType = ?, creator = ?, members = ?, groupName = ?, name = ? WHERE loginid = ?",
          values);
    }
    return db.execute(insert, latelyValues(row));
  });
  if (!written.ok()) return;
  loadLatelyPersonList();
}

void MessageData::loadLatelyPersonList() {
  platform::assertMainThread("MessageData::loadLatelyPersonList");
  std::vector<LatelyRow> rows;
  if (auto queue = openExisting(latelySqlitePath())) {
    queue->inDatabase([&](Db& db) {
      if (!db.tableExists("Lately")) return;
      auto result = db.query(std::string("SELECT ") + kLatelyColumns + " FROM \"Lately\" ORDER BY msgtime");
      for (const auto& row : result) rows.push_back(LatelyRow::from(row));
    });
  }
  idUnreadDict.clear();
  nameArr.clear();
  for (const LatelyRow& row : rows) {
    nameArr.push_back(row.name);
    idUnreadDict[row.loginid] = row.unreadCount;
  }
  std::reverse(rows.begin(), rows.end());
  latelyArr = std::move(rows);
  if (auto listener = delegate.lock()) {
    listener->loadLatelyBageCount();
    listener->reloadLatelyListData();
  }
  platform::NotificationCenter::defaultCenter().post(notification::kAddBadgeView, this);
}

void MessageData::checkUnreadCount(const std::string& id) {
  platform::assertMainThread("MessageData::checkUnreadCount");
  auto it = idUnreadDict.find(id);
  if (it == idUnreadDict.end() || countOf(it->second) <= 0) return;
  auto queue = openExisting(latelySqlitePath());
  if (!queue) return;
  std::optional<LatelyRow> last;
  queue->inDatabase([&](Db& db) {
    if (!db.tableExists("Lately")) return;
    auto result = db.query(std::string("SELECT ") + kLatelyColumns + " FROM \"Lately\" WHERE loginid = ?", {id});
    for (const auto& row : result) last = LatelyRow::from(row);
  });
  if (!last) return;
  last->unreadCount = "0";
  latelyMessageInsert({*last});
}

std::string MessageData::checkAllunreadCount() {
  platform::assertMainThread("MessageData::checkAllunreadCount");
  long long total = 0;
  if (auto queue = openExisting(latelySqlitePath())) {
    queue->inDatabase([&](Db& db) {
      if (!db.tableExists("Lately")) return;
      for (const auto& row : db.query("SELECT unreadCount FROM \"Lately\"")) total += countOf(row.string("unreadCount"));
    });
  }
  return std::to_string(total);
}

}  // namespace nimbra::im
