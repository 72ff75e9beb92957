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

MessageData::MessageData() {
  // A write that fails leaves its rows in memory; its reason is kept.
  stores_.onFailure([this, alive = std::weak_ptr<bool>(alive_)](const platform::Error& error) {
    if (alive.lock()) lastStoreFailure = error.message();
  });
}
MessageData::~MessageData() {
  if (xmppStream) {
    xmppStream->setDelegate({});
    xmppStream->disconnect();
  }
  // Writes handed over still land: their work holds its own inputs.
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

std::string MessageData::storeFile(Store store) {
  const MobileData& data = MobileData::sharedInstance();
  const auto& settings = data.settings();
  std::string server;
  for (const std::string& part : {settings.serverProtocol(), settings.serverIP(), settings.serverPort(),
                                  settings.serverContext(), data.login().loginID()})
    server += part + '\n';
  if (storePaths_.server != server) storePaths_ = StorePaths{server, {}};
  std::string& known = storePaths_.path[static_cast<int>(store)];
  if (!known.empty()) return known;
  const char* folder = store == Store::Lately ? kLatelyFolder : store == Store::Log ? kLogFolder : kPhotoFolder;
  std::string path = storePath(folder);
  // A flat file used in place (it could not be moved) is tried again next time.
  if (!path.empty() && platform::fs::lastComponent(platform::fs::parentDir(path)) == folder) known = path;
  return path;
}

bool MessageData::flushStores(double timeout) { return stores_.flush(timeout); }

std::string MessageData::latelySqlitePath() {
  (void)flushStores();  // a disk that hangs cannot be helped here; the caller reads what landed
  lately_.loaded = false;
  return storePath(kLatelyFolder);
}
std::string MessageData::messageSqlitePath() {
  (void)flushStores();
  window_.valid = false;
  return storePath(kLogFolder);
}
std::string MessageData::photosSqlitePath() {
  (void)flushStores();
  return storePath(kPhotoFolder);
}

// Reads open the store for the one operation: the path follows the server
// and the login of the moment, and a flat file moved into place is never
// held open under its old name.
std::shared_ptr<platform::DatabaseQueue> MessageData::openExisting(const std::string& path) {
  if (path.empty() || !platform::fs::exists(path)) return nullptr;
  // A file that does not open reads as no rows.
  return platform::DatabaseQueue::open(path).valueOr(nullptr);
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

void MessageData::insertLatelyIntoSqlite(const LatelyRow& row, StoreWriter::Done done) {
  platform::assertMainThread("MessageData::insertLatelyIntoSqlite");
  const std::string path = storeFile(Store::Lately);
  if (path.empty()) {
    if (done) done(platform::Error(platform::Error::Code::Storage, "no recent-chat store without a login"));
    return;
  }
  LatelyTable& table = latelyTable(path);
  // As the statements below leave the file: every row of the conversation
  // updated, else one row appended.
  bool found = false;
  for (LatelyRow& stored : table.rows) {
    if (stored.loginid != row.loginid) continue;
    stored = row;
    found = true;
  }
  if (!found) table.rows.push_back(row);
  table.exists = true;
  stores_.write(path, [row](Db& db) {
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
  }, std::move(done));
  publishLately();
}

void MessageData::readLately(const std::string& path) {
  lately_ = LatelyTable{};
  lately_.path = path;
  lately_.loaded = true;
  if (auto queue = openExisting(path)) {
    queue->inDatabase([&](Db& db) {
      if (!db.tableExists("Lately")) return;
      lately_.exists = true;
      // Table order: the reread below sorts by time and keeps it among rows
      // of one time, as the file's own sort does.
      auto result = db.query(std::string("SELECT ") + kLatelyColumns + " FROM \"Lately\" ORDER BY rowid");
      for (const auto& row : result) lately_.rows.push_back(LatelyRow::from(row));
    });
  }
}

MessageData::LatelyTable& MessageData::latelyTable(const std::string& path) {
  if (!lately_.loaded || lately_.path != path) {
    // The file holds everything handed over before it is read.
    (void)flushStores();
    readLately(path);
  }
  return lately_;
}

void MessageData::publishLately() {
  std::vector<LatelyRow> rows = lately_.rows;
  std::stable_sort(rows.begin(), rows.end(),
                   [](const LatelyRow& a, const LatelyRow& b) { return a.msgtime < b.msgtime; });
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

void MessageData::loadLatelyPersonList() {
  platform::assertMainThread("MessageData::loadLatelyPersonList");
  // Read anew: the screens that change "Lately" themselves call this after.
  (void)flushStores();
  readLately(storeFile(Store::Lately));
  publishLately();
}

bool MessageData::changeLately(const std::string& statement, std::vector<std::string> values,
                               const std::function<void(std::vector<LatelyRow>&)>& apply) {
  const std::string path = storeFile(Store::Lately);
  if (path.empty()) return false;
  LatelyTable& table = latelyTable(path);
  if (!table.exists) return false;
  apply(table.rows);
  stores_.write(
      path,
      [statement, values = std::move(values)](Db& db) {
        if (!db.tableExists("Lately")) return false;
        return db.execute(statement, platform::SqlValues(values.begin(), values.end()));
      },
      {}, StoreWriter::Make::OnlyIfPresent);
  return true;
}

void MessageData::checkUnreadCount(const std::string& id) {
  platform::assertMainThread("MessageData::checkUnreadCount");
  auto it = idUnreadDict.find(id);
  if (it == idUnreadDict.end() || countOf(it->second) <= 0) return;
  const std::string path = storeFile(Store::Lately);
  if (path.empty()) return;
  std::optional<LatelyRow> last;
  for (const LatelyRow& row : latelyTable(path).rows)
    if (row.loginid == id) last = row;
  if (!last) return;
  last->unreadCount = "0";
  latelyMessageInsert({*last});
}

std::string MessageData::checkAllunreadCount() {
  platform::assertMainThread("MessageData::checkAllunreadCount");
  const std::string path = storeFile(Store::Lately);
  if (path.empty()) return "0";
  long long total = 0;
  for (const LatelyRow& row : latelyTable(path).rows) total += countOf(row.unreadCount);
  return std::to_string(total);
}

}  // namespace nimbra::im
