#include "im/ChatStores.h"

#include <algorithm>

#include "content/MessageChatStore.h"
#include "core/Session.h"
#include "im/MessageBody.h"
#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::im {

namespace {

constexpr const char* kFolders[] = {"Lately", "log", "photo", "Members"};

const char* folderOf(ChatStores::Store store) { return kFolders[static_cast<int>(store)]; }

std::string removeAll(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

std::string storePath(const std::string& login, const char* folder) {
  // The folders are named by the login id: without one there is no store,
  // rather than a folder every user without an id would share.
  if (login.empty()) return "";
  return messagerStorePath(login, folder);
}

}  // namespace

ChatStores::ChatStores() {
  // A write that fails leaves its rows in memory; its reason is kept.
  writer_.onFailure([failure = std::weak_ptr<std::string>(lastFailure_)](const platform::Error& error) {
    if (auto kept = failure.lock()) *kept = error.message();
  });
}

// Writes handed over still land: their work holds its own inputs.
ChatStores::~ChatStores() = default;

std::string ChatStores::login() const {
  if (account_) {
    if (std::string login = account_(); !login.empty()) return login;
  }
  return Session::current().login().loginID();
}

std::string ChatStores::file(Store store) {
  const Session& data = Session::current();
  const auto& settings = data.settings();
  const std::string account = login();
  std::string server;
  for (const std::string& part : {settings.serverProtocol(), settings.serverIP(), settings.serverPort(),
                                  settings.serverContext(), account})
    server += part + '\n';
  if (paths_.server != server) paths_ = Paths{server, {}};
  std::string& known = paths_.path[static_cast<int>(store)];
  if (!known.empty()) return known;
  const char* folder = folderOf(store);
  std::string path = storePath(account, folder);
  // A flat file used in place (it could not be moved) is tried again next time.
  if (!path.empty() && platform::fs::lastComponent(platform::fs::parentDir(path)) == folder) known = path;
  return path;
}

std::string ChatStores::pathForReading(Store store) {
  (void)flush();  // a disk that hangs cannot be helped here; the caller reads what landed
  return storePath(login(), folderOf(store));
}

void ChatStores::write(std::string path, StoreWriter::Work work, StoreWriter::Done done, StoreWriter::Make make) {
  writer_.write(std::move(path), std::move(work), std::move(done), make);
}

bool ChatStores::flush(double timeout) { return writer_.flush(timeout); }

// Reads open the store for the one operation: the path follows the server
// and the login of the moment, and a flat file moved into place is never
// held open under its old name.
std::shared_ptr<platform::DatabaseQueue> ChatStores::openExisting(const std::string& path) {
  if (path.empty() || !platform::fs::exists(path)) return nullptr;
  return platform::DatabaseQueue::open(path).valueOr(nullptr);
}

std::string ChatStores::tableId(const std::string& loginId, const std::string& chatType) {
  if (loginId == kChatBroadcast) return kChatBroadcast;
  std::string id = removeAll(loginId, '.');
  if (chatType != kChatSingle && chatType != kChatBroadcast) id = removeAll(id, '-');
  return id;
}

namespace {

// The keys from `prefix` on, up to the next key that does not begin with it:
// the unique index finds them without a scan.
platform::SqlValues prefixRange(const std::string& prefix) {
  std::string after = prefix;
  after.back() = static_cast<char>(after.back() + 1);
  return {platform::SqlValue(prefix), platform::SqlValue(after)};
}

}  // namespace

bool ChatStores::noteWireId(StoreBatch& batch, const std::string& key, bool& failed) {
  const std::string table = platform::quoteIdentifier(kWireIdTable);
  failed = false;
  if (batch.first("wire ids")) {
    // The time from which this file names messages by their writers, noted
    // once (with the first note of the first batch that notes any).
    platform::SqlValues since{platform::SqlValue(kNotesByWriterSince + getSendTime())};
    for (auto& bound : prefixRange(kNotesByWriterSince)) since.push_back(std::move(bound));
    failed = !batch.execute("CREATE TABLE IF NOT EXISTS " + table + " (wireId TEXT NOT NULL UNIQUE)") ||
             !batch.execute("INSERT INTO " + table + " (wireId) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM " + table +
                                " WHERE wireId >= ? AND wireId < ?)",
                            since);
    if (failed) return false;
  }
  failed = !batch.execute("INSERT OR IGNORE INTO " + table + " (wireId) VALUES (?)", {platform::SqlValue(key)});
  if (failed || batch.db().changes() == 0) return false;
  // The oldest go a thousand at a time.
  constexpr int64_t kPrune = 1'000;
  const int64_t newest = batch.db().lastInsertRowId();
  if (newest % kPrune == 0)
    failed = !batch.execute("DELETE FROM " + table + " WHERE rowid <= ?", {platform::SqlValue(newest - kWireIdMemory)});
  return !failed;
}

bool ChatStores::wireIdNoted(StoreBatch& batch, const std::string& key) {
  if (!batch.knows("wire ids table")) {
    if (!batch.db().tableExists(kWireIdTable)) return false;
    batch.learn("wire ids table");
  }
  const auto found = batch.scalar("SELECT 1 FROM " + platform::quoteIdentifier(kWireIdTable) + " WHERE wireId = ?",
                                  {platform::SqlValue(key)});
  return found && !found->isNull();
}

std::string ChatStores::notesByWriterSince(StoreBatch& batch) {
  if (!batch.knows("wire ids table")) {
    if (!batch.db().tableExists(kWireIdTable)) return "";
    batch.learn("wire ids table");
  }
  const auto since = batch.scalar("SELECT wireId FROM " + platform::quoteIdentifier(kWireIdTable) +
                                      " WHERE wireId >= ? AND wireId < ? LIMIT 1",
                                  prefixRange(kNotesByWriterSince));
  if (!since || since->isNull()) return "";
  const std::string text = since->toText();
  return text.substr(std::string(kNotesByWriterSince).size());
}

}  // namespace nimbra::im
