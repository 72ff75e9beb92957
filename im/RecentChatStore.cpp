#include "im/RecentChatStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "im/MessageBody.h"
#include "im/Sender.h"
#include "platform/base/Crypto.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::im {

using platform::Db;

namespace {

constexpr const char* kDefaultMember = "defaultmember";

// The row as the file stores it: the count as its decimal text.
platform::SqlValues storedValues(const LatelyRow& row) {
  return {row.loginid,  row.msg,     row.messagerurl, row.msgtime,   std::to_string(row.unreadCount),
          row.resource, row.chatType, row.creator,    row.members,   row.groupName,
          row.name};
}

// What the list shows as a message's last line.
std::string displayText(const ReceivedMessage& message) {
  switch (message.kind) {
    case MessageKind::Picture:
      return "[图片]";
    case MessageKind::Voice:
      return "[语音]";
    case MessageKind::Location:
      return "[位置]";
    case MessageKind::Text:
    case MessageKind::Notice:
      break;
  }
  return getSendMessage(message.text);
}

// What the list shows of a record of the user's own, as its sender gave it.
std::string displayText(const MessageRecord& record) {
  const std::string kind = record.msgType.value_or("");
  if (kind == "image") return "[图片]";
  if (kind == "voice") return "[语音]";
  if (kind == "location") return "[位置]";
  return record.msg.value_or("");
}

// The line of a conversation whose last message the server refused.
std::string notSentLine(const std::string& reason) {
  std::string line = platform::localizedString("ChatNotSentLine");
  if (const size_t at = line.find("{reason}"); at != std::string::npos) line.replace(at, 8, reason);
  return line;
}

bool isNotSentLine(const std::string& text) {
  const std::string line = platform::localizedString("ChatNotSentLine");
  const std::string lead = line.substr(0, line.find("{reason}"));
  return !lead.empty() && text.starts_with(lead);
}

// The name of a message's writer as the directory knows him; "" when the
// message names none (one to one): a directory may list people without an
// account under the empty login id, and a read for it would name one of
// them.
std::string writerName(const std::string& loginId, SenderReads& senders) {
  return loginId.empty() ? std::string() : senders(loginId).name;
}

// The title and avatar of a row: a single chat's peer as the directory
// knows him (the avatar the caller gave first), else the group's name.
void nameRow(LatelyRow& row, const std::string& avatar, SenderReads& senders) {
  row.messagerurl = avatar;
  if (row.chatType == kChatSingle) {
    Sender peer = senders(row.loginid);
    row.name = peer.name;
    if (row.messagerurl.empty()) row.messagerurl = peer.headerUrl;
  } else {
    row.name = row.groupName;
  }
}

}  // namespace

namespace {

const LatelyRow* frontOf(const RecentRows& rows) { return rows.empty() ? nullptr : &rows.front(); }

}  // namespace

RecentChatStore::RecentChatStore(ChatStores& stores, const ChatFocus& focus) : stores_(stores), focus_(focus) {}

int64_t RecentChatStore::unreadOf(const std::string& id) {
  // The table is the truth; the published lists may not be made yet (a
  // new process before anything showed them) or be someone else's.
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (!path.empty()) {
    const Table& rows = table(path);
    auto at = rows.at.find(id);
    return at == rows.at.end() || at->second.empty() ? 0 : rows.rows[at->second.front()].unreadCount;
  }
  auto it = idUnreadDict.find(id);
  return it == idUnreadDict.end() ? 0 : it->second;
}

namespace {

// The note of the user's own message `messageId` in conversation `loginId`.
std::string ownNote(const std::string& loginId, const std::string& messageId) {
  return loginId + "\nown\n" + messageId;
}

}  // namespace

void RecentChatStore::recordReceived(const ReceivedMessage& message, SenderReads& senders) {
  platform::assertMainThread("RecentChatStore::recordReceived");
  const bool notice = message.kind == MessageKind::Notice;
  LatelyRow row;
  row.loginid = notice ? std::string(kChatBroadcast) : message.from;
  row.msg = displayText(message);
  row.msgtime = message.time;
  // A notice names its sender; a room message its writer (one the room
  // knows only by nickname, by that nickname).
  row.resource = !notice && message.sender.empty() && !message.senderNick.empty()
                     ? message.senderNick
                     : writerName(notice ? message.from : message.sender, senders);
  row.chatType = notice ? std::string(kChatBroadcast) : message.chatType;
  if (notice) {
    row.groupName = kChatBroadcast;
  } else {
    row.creator = message.creator;
    row.members = message.membersText ? *message.membersText : joinLoginIds(message.members);
    row.groupName = message.groupName;
  }
  // A message the list took before (delivered again after a crash, or a
  // room's history replayed at a join) changes nothing: the count follows
  // the messages, not their deliveries. A room post older than the notes
  // by writer may be noted in their earlier form.
  std::string taken;
  if (const std::string path = stores_.file(ChatStores::Store::Lately); !path.empty()) {
    Notes& noted = notes(path);
    // A room's copy of the user's own post (its history gives back what he
    // wrote at every join) is no news for the list when the post is one he
    // sent from here, noted as his with its row, or is older than the
    // message the row shows (one sent before such notes were kept): the
    // row keeps the message it shows. His own never count.
    if (!message.ownCopyOf.empty() && noted.has(ownNote(row.loginid, message.ownCopyOf))) return;
    if (message.own && !notice) {
      const Table& rows = table(path);
      if (auto at = rows.at.find(row.loginid);
          at != rows.at.end() && !at->second.empty() && rows.rows[at->second.front()].msgtime > message.time)
        return;
    }
    if (!message.earlierWireId.empty() && (noted.notesSince.empty() || message.time < noted.notesSince) &&
        noted.has(row.loginid + "\n" + message.earlierWireId))
      return;
    if (!message.wireId.empty()) {
      taken = row.loginid + "\n" + message.wireId;
      if (!noted.note(taken) && !message.noteOnly) return;
      // The file notes the time with its first note by writer.
      if (noted.notesSince.empty()) noted.notesSince = getSendTime();
    }
  }
  // Unread unless its conversation is the open one and the chat home is
  // not showing.
  // The user's own, from another device, never counts.
  row.unreadCount = unreadOf(row.loginid);
  if (!message.own && (focus_.isAtPersonListFile || userPart(focus_.chatJID) != row.loginid)) ++row.unreadCount;
  nameRow(row, "", senders);
  write(row, {}, taken);
}

void RecentChatStore::recordOwn(const OwnRecentRow& own) {
  platform::assertMainThread("RecentChatStore::recordOwn");
  LatelyRow row;
  row.loginid = own.loginId;
  row.msg = own.message;
  row.msgtime = own.msgTime;
  row.chatType = own.chatType;
  SenderReads senders;
  // A room's row names the user as its last writer and keeps the room's
  // facts; a one-to-one row has none (as a received message leaves it).
  if (own.room) {
    row.resource = writerName(own.room->writer, senders);
    row.creator = own.room->creator;
    row.members = joinLoginIds(own.room->members);
    row.groupName = own.room->groupName;
  }
  // The user's own messages never count.
  row.unreadCount = unreadOf(row.loginid);
  nameRow(row, "", senders);
  // A room post's id noted as his, with the row (a room gives his posts
  // back; a colleague does not).
  std::string noted;
  if (const std::string path = stores_.file(ChatStores::Store::Lately);
      !path.empty() && own.room && !own.messageId.empty()) {
    noted = ownNote(row.loginid, own.messageId);
    (void)notes(path).note(noted);
  }
  write(row, {}, noted);
}

void RecentChatStore::showSendState(const std::string& tableId, const MessageRecord& record) {
  platform::assertMainThread("RecentChatStore::showSendState");
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (path.empty() || tableId.empty()) return;
  std::optional<LatelyRow> changed;
  for (const LatelyRow& row : table(path).rows) {
    // Its conversation's row, showing that message last.
    if (ChatStores::tableId(row.loginid, row.chatType) != tableId || row.msgtime != record.receiveTime) continue;
    const std::string shown = displayText(record);
    std::string line = row.msg;
    if (record.didFinish.isFailed() && (row.msg == shown || isNotSentLine(row.msg)))
      line = notSentLine(record.didFinish.reason);
    else if (!record.didFinish.isFailed() && isNotSentLine(row.msg))
      line = shown;
    if (line != row.msg) {
      changed = row;
      changed->msg = line;
    }
    break;
  }
  if (changed) write(*changed);
}

void RecentChatStore::nameUnnamed(const std::function<std::string(const LatelyRow&)>& lastWriter) {
  platform::assertMainThread("RecentChatStore::nameUnnamed");
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (path.empty()) return;
  std::vector<LatelyRow> named;
  SenderReads senders;
  for (const LatelyRow& row : table(path).rows) {
    LatelyRow again = row;
    if (row.chatType == kChatSingle) {
      if (!row.name.empty()) continue;
      nameRow(again, row.messagerurl, senders);
    } else if (row.chatType == kChatRoom || row.chatType == kChatGroup) {
      if (!row.resource.empty() || row.msg.empty() || !lastWriter) continue;
      again.resource = writerName(lastWriter(row), senders);
    }
    if (again != row) named.push_back(std::move(again));
  }
  for (const LatelyRow& row : named) write(row);
}

void RecentChatStore::write(const LatelyRow& row, StoreWriter::Done done, const std::string& wireId) {
  platform::assertMainThread("RecentChatStore::write");
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (path.empty()) {
    if (done) done(platform::Error(platform::Error::Code::Storage, "no recent-chat store without a login"));
    return;
  }
  Table& rows = table(path);
  // As the statements below leave the file: every row of the conversation
  // updated, else one row appended.
  std::vector<size_t>& positions = rows.at[row.loginid];
  if (positions.empty()) {
    positions.push_back(rows.rows.size());
    rows.rows.push_back(row);
  } else {
    for (size_t position : positions) rows.rows[position] = row;
  }
  const size_t changed = positions.size() == 1 ? positions.front() : SIZE_MAX;
  rows.exists = true;
  stores_.write(path, [row, wireId](StoreBatch& batch) {
    // The message's name on the wire goes in the same transaction as the
    // count it raised: after a crash both are in the file or neither.
    bool failed = false;
    if (!wireId.empty() && !ChatStores::noteWireId(batch, wireId, failed) && failed) return false;
    // The table, and the index through which each write finds its
    // conversation's row (without it every write reads the whole table,
    // twice), made when missing: once a batch, not for every write.
    if (batch.first("Lately") &&
        !(batch.execute("CREATE TABLE IF NOT EXISTS Lately (loginid VARCHAR(64), msg VARCHAR(512), messagerurl "
                        "varchar(512), msgtime VARCHAR(64), unreadCount VARCHAR(64), resource VARCHAR(64), chatType "
                        "VARCHAR(64), creator VARCHAR(64), members VARCHAR(512), groupName VARCHAR(64), name "
                        "VARCHAR(64));") &&
          batch.execute("CREATE INDEX IF NOT EXISTS Lately_loginid ON Lately (loginid)")))
      return false;
    // Every row of the conversation updated, else one added.
    // The id that finds the rows is not written again: assigning an
    // indexed column rewrites its index entry, whatever the value, and
    // that was much of what each received text cost the writer.
    platform::SqlValues values = storedValues(row);
    std::rotate(values.begin(), values.begin() + 1, values.end());
    if (!batch.execute("UPDATE \"Lately\" SET msg = ?, messagerurl = ?, msgtime = ?, unreadCount = ?, resource = ?, "
                       "chatType = ?, creator = ?, members = ?, groupName = ?, name = ? WHERE loginid = ?",
                       values))
      return false;
    return batch.db().changes() > 0 ||
           batch.execute(std::string("INSERT INTO \"Lately\" (") + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                         storedValues(row));
  }, std::move(done));
  if (changed == SIZE_MAX) return publish();
  publishRow(changed);
}

void RecentChatStore::read(const std::string& path) {
  table_ = Table{};
  table_.path = path;
  table_.loaded = true;
  if (auto queue = ChatStores::openExisting(path)) {
    queue->inDatabase([&](Db& db) {
      if (!db.tableExists("Lately")) return;
      table_.exists = true;
      // Table order: the reread below sorts by time and keeps it among rows
      // of one time, as the file's own sort does.
      auto result = db.query(std::string("SELECT ") + kColumns + " FROM \"Lately\" ORDER BY rowid");
      for (const auto& row : result) table_.rows.push_back(LatelyRow::from(row));
    });
  }
  table_.index();
  // The lists no longer point into this table.
  shown_.valid = false;
}

void RecentChatStore::readNotes(const std::string& path) {
  notes_ = Notes{};
  notes_.path = path;
  notes_.loaded = true;
  ++notesReads_;
  auto queue = ChatStores::openExisting(path);
  if (!queue) return;
  notes_.file = queue;
  queue->inDatabase([&](Db& db) {
    if (!db.tableExists(ChatStores::kWireIdTable)) return;
    const std::string table = platform::quoteIdentifier(ChatStores::kWireIdTable);
    if (auto count = db.scalar("SELECT count(*) FROM " + table))
      notes_.digests.reserve(size_t(std::min<int64_t>(count->toInt(), ChatStores::kWireIdMemory)));
    // Read in place, each name digested as it is read: up to 50,000 of
    // them, once per file.
    auto statement = db.prepare("SELECT wireId FROM " + table + " ORDER BY rowid");
    if (!statement) return;
    const std::string_view since = ChatStores::kNotesByWriterSince;
    (void)statement->each([&](platform::Statement& row) {
      const std::string_view key = row.textView(0);
      if (key.starts_with(since)) notes_.notesSince = std::string(key.substr(since.size()));
      else (void)notes_.note(key);
    });
  });
}

bool RecentChatStore::Notes::has(std::string_view key) const {
  return digests.count(platform::keyedDigest(key)) != 0;
}

bool RecentChatStore::Notes::note(std::string_view key) {
  const uint64_t digest = platform::keyedDigest(key);
  if (!digests.insert(digest).second) return false;
  noted.push_back(digest);
  // As the file keeps them: the newest only.
  while (noted.size() > static_cast<size_t>(ChatStores::kWireIdMemory)) {
    digests.erase(noted.front());
    noted.pop_front();
  }
  return true;
}

void RecentChatStore::Table::index() {
  at.clear();
  for (size_t i = 0; i < rows.size(); ++i) at[rows[i].loginid].push_back(i);
}

RecentChatStore::Table& RecentChatStore::table(const std::string& path) {
  if (!table_.loaded || table_.path != path) {
    // The file holds everything handed over before it is read.
    (void)stores_.flush();
    read(path);
  }
  return table_;
}

RecentChatStore::Notes& RecentChatStore::notes(const std::string& path) {
  // Read once per file: again only for another path, or when, after a
  // forget(), the file at the path is no longer the one they came from
  // (deleted, or another put in its place), which is then read as it is.
  bool again = !notes_.loaded || notes_.path != path;
  if (!again && notes_.unsure) again = !notes_.file || !notes_.file->isFileAtPath();
  notes_.unsure = false;
  if (again) {
    (void)stores_.flush();
    readNotes(path);
  }
  return notes_;
}

std::vector<LatelyRow> RecentChatStore::rowsNamed(const std::vector<std::string>& names) {
  platform::assertMainThread("RecentChatStore::rowsNamed");
  std::vector<LatelyRow> found;
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (names.empty() || path.empty()) return found;
  const Table& rows = table(path);
  // Name by name, in the table's order among rows of one name.
  std::unordered_map<std::string_view, size_t> rank;
  for (const std::string& name : names) (void)rank.emplace(name, rank.size());
  std::vector<std::pair<size_t, size_t>> picked;
  for (size_t i = 0; i < rows.rows.size(); ++i)
    if (auto it = rank.find(rows.rows[i].name); it != rank.end()) picked.emplace_back(it->second, i);
  std::stable_sort(picked.begin(), picked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  found.reserve(picked.size());
  for (const auto& [name, i] : picked) found.push_back(rows.rows[i]);
  return found;
}

void RecentChatStore::showSearch(const std::vector<LatelyRow>& found) {
  // Only the list this store published is kept aside (not one a search
  // put there before, nor one someone else set).
  if (!shown_.aside && shown_.valid && frontOf(latelyArr) == shown_.front) shown_.aside = std::move(latelyArr);
  latelyArr = RecentRows(found.begin(), found.end());
}

void RecentChatStore::publish() {
  std::vector<size_t> order(table_.rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // By time, the file's order among rows of one time (as its own sort does).
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return table_.rows[a].msgtime < table_.rows[b].msgtime; });
  idUnreadDict.clear();
  nameArr.clear();
  nameArr.reserve(order.size());
  for (size_t i : order) {
    nameArr.push_back(table_.rows[i].name);
    idUnreadDict[table_.rows[i].loginid] = table_.rows[i].unreadCount;
  }
  RecentRows rows;
  std::deque<size_t> positions;
  for (auto i = order.rbegin(); i != order.rend(); ++i) {
    rows.push_back(table_.rows[*i]);
    positions.push_back(*i);
  }
  latelyArr = std::move(rows);
  shown_ = Shown{true, std::move(positions), frontOf(latelyArr), std::nullopt};
  publishedFrom_ = table_.path;
  ++namesVersion_;
  tellListeners();
}

void RecentChatStore::publishRow(size_t position) {
  // A search shows: the published list comes back, to move this row in it.
  if (shown_.aside) {
    latelyArr = std::move(*shown_.aside);
    shown_.aside.reset();
  }
  std::deque<size_t>& shown = shown_.positions;
  const size_t size = latelyArr.size();
  if (!shown_.valid || frontOf(latelyArr) != shown_.front || shown.size() != size || nameArr.size() != size)
    return publish();
  const LatelyRow& row = table_.rows[position];
  // A row just added is the table's last and shown nowhere yet; any other
  // is shown once, where it was.
  const bool added = size + 1 == table_.rows.size() && position + 1 == table_.rows.size();
  if (!added) {
    if (size != table_.rows.size()) return publish();
    const auto was = std::find(shown.begin(), shown.end(), position);
    if (was == shown.end()) return publish();
    const size_t from = size_t(was - shown.begin());
    if (latelyArr[from].loginid != row.loginid) return publish();
    if (latelyArr[from].name != row.name) ++namesVersion_;
    latelyArr.erase(latelyArr.begin() + ptrdiff_t(from));
    shown.erase(was);
    nameArr.erase(nameArr.begin() + ptrdiff_t(size - 1 - from));
  }
  if (added) ++namesVersion_;
  // Newest first; among rows of one time, the later in the file first.
  const auto newer = [&](size_t k) {
    const LatelyRow& other = latelyArr[k];
    return other.msgtime > row.msgtime || (other.msgtime == row.msgtime && shown[k] > position);
  };
  size_t low = 0, high = latelyArr.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (newer(mid)) low = mid + 1;
    else high = mid;
  }
  const size_t before = latelyArr.size();
  latelyArr.insert(latelyArr.begin() + ptrdiff_t(low), row);
  shown.insert(shown.begin() + ptrdiff_t(low), position);
  nameArr.insert(nameArr.begin() + ptrdiff_t(before - low), row.name);
  idUnreadDict[row.loginid] = row.unreadCount;
  shown_.front = frontOf(latelyArr);
  tellListeners();
}

void RecentChatStore::tellListeners() {
  if (auto listener = focus_.listener()) {
    listener->loadLatelyBageCount();
    listener->reloadLatelyListData();
  }
  platform::NotificationCenter::defaultCenter().post(notification::kAddBadgeView, focus_.owner);
}

void RecentChatStore::followAccount() {
  platform::assertMainThread("RecentChatStore::followAccount");
  // Lists never published show nobody's; lists of this file stay.
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (!publishedFrom_ || *publishedFrom_ == path) return;
  if (!table_.loaded || table_.path != path) {
    (void)stores_.flush();
    read(path);
  }
  publish();
}

void RecentChatStore::reload() {
  platform::assertMainThread("RecentChatStore::reload");
  // What is held is the truth: read anew only what was never read for this
  // path or was forgotten (a screen that changed the file asked for its
  // path first).
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (!table_.loaded || table_.path != path) {
    (void)stores_.flush();
    read(path);
  }
  publish();
}

bool RecentChatStore::change(const std::string& statement, std::vector<std::string> values,
                             const std::function<void(std::vector<LatelyRow>&)>& apply) {
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (path.empty()) return false;
  Table& rows = table(path);
  if (!rows.exists) return false;
  apply(rows.rows);
  rows.index();
  stores_.write(
      path,
      [statement, values = std::move(values)](StoreBatch& batch) {
        if (!batch.db().tableExists("Lately")) return false;
        return batch.execute(statement, platform::SqlValues(values.begin(), values.end()));
      },
      {}, StoreWriter::Make::OnlyIfPresent);
  return true;
}

void RecentChatStore::markRead(const std::string& id) {
  platform::assertMainThread("RecentChatStore::markRead");
  if (unreadOf(id) <= 0) return;
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (path.empty()) return;
  std::optional<LatelyRow> last;
  for (const LatelyRow& row : table(path).rows)
    if (row.loginid == id) last = row;
  if (!last) return;
  last->unreadCount = 0;
  write(*last);
}

int64_t RecentChatStore::unreadTotal() {
  platform::assertMainThread("RecentChatStore::unreadTotal");
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (path.empty()) return 0;
  int64_t total = 0;
  for (const LatelyRow& row : table(path).rows) total += row.unreadCount;
  return total;
}

std::string RecentChatStore::joinMembers(const std::vector<std::string>& members) {
  return members.empty() ? std::string(kDefaultMember) : joinLoginIds(members);
}

void RecentChatStore::deleteRoom(const std::string& roomId) {
  if (change("DELETE FROM \"Lately\" WHERE loginid = ?", {roomId}, [&](std::vector<LatelyRow>& rows) {
        std::erase_if(rows, [&](const LatelyRow& row) { return row.loginid == roomId; });
      }))
    publish();
}

void RecentChatStore::keepListedRooms(const std::map<std::string, std::string>& listed) {
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (path.empty()) return;
  std::vector<std::string> gone;
  for (const LatelyRow& row : table(path).rows)
    if ((row.chatType == kChatRoom || row.chatType == kChatGroup) && !listed.count(row.loginid) &&
        std::find(gone.begin(), gone.end(), row.loginid) == gone.end())
      gone.push_back(row.loginid);
  bool changed = false;
  for (const std::string& roomId : gone)
    changed |= change("DELETE FROM \"Lately\" WHERE loginid = ?", {roomId}, [&](std::vector<LatelyRow>& rows) {
      std::erase_if(rows, [&](const LatelyRow& row) { return row.loginid == roomId; });
    });
  if (changed) publish();
}

void RecentChatStore::renameRoom(const std::string& name, const std::string& roomId) {
  if (change("UPDATE \"Lately\" SET loginid = ?, groupName = ?, name = ? WHERE loginid = ?",
             {roomId, name, name, roomId}, [&](std::vector<LatelyRow>& rows) {
               for (LatelyRow& row : rows) {
                 if (row.loginid != roomId) continue;
                 row.groupName = name;
                 row.name = name;
               }
             }))
    publish();
}

void RecentChatStore::setRoomMembers(const std::vector<std::string>& members, const std::string& roomId) {
  const std::string list = joinMembers(members);
  if (change("UPDATE \"Lately\" SET loginid = ?, members = ? WHERE loginid = ?", {roomId, list, roomId},
             [&](std::vector<LatelyRow>& rows) {
               for (LatelyRow& row : rows)
                 if (row.loginid == roomId) row.members = list;
             }))
    publish();
}

void RecentChatStore::clearLastMessage(const std::string& id) {
  platform::assertMainThread("RecentChatStore::clearLastMessage");
  if (change("UPDATE \"Lately\" SET loginid = ?, msg = ?, resource = ? WHERE loginid = ?", {id, "", "", id},
             [&](std::vector<LatelyRow>& rows) {
               for (LatelyRow& row : rows) {
                 if (row.loginid != id) continue;
                 row.msg.clear();
                 row.resource.clear();
               }
             }))
    publish();
}

void RecentChatStore::setRoomsMembers(const std::map<std::string, std::vector<std::string>>& members) {
  MemberTexts texts;
  for (const auto& [roomId, ids] : members)
    if (!ids.empty()) texts[roomId] = std::make_shared<const std::string>(joinMembers(ids));
  setRoomsMembers(texts);
}

void RecentChatStore::setRoomsMembers(const MemberTexts& texts) {
  // Only the listed rooms of the recent list whose members changed: a user
  // in thousands of rooms has rows for few of them, and each change is a
  // write of its own.
  const std::string path = stores_.file(ChatStores::Store::Lately);
  if (path.empty()) return;
  std::map<std::string, std::string> changes;
  for (const LatelyRow& row : table(path).rows) {
    auto listed = texts.find(row.loginid);
    if (listed == texts.end() || !listed->second) continue;
    if (*listed->second != row.members) changes[row.loginid] = *listed->second;
  }
  bool changed = false;
  for (const auto& [roomId, list] : changes) {
    changed |= change("UPDATE \"Lately\" SET members = ? WHERE loginid = ?", {list, roomId},
                      [&](std::vector<LatelyRow>& rows) {
                        for (LatelyRow& row : rows)
                          if (row.loginid == roomId) row.members = list;
                      });
  }
  if (changed) publish();
}

}  // namespace nimbra::im
