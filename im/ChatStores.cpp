#include "im/ChatStores.h"

#include <algorithm>

#include "content/MessageChatStore.h"
#include "core/MobileData.h"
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

std::string storePath(const char* folder) {
  // The folders are named by the login id: without one there is no store,
  // rather than a folder every user without an id would share.
  const std::string& login = MobileData::sharedInstance().login().loginID();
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

std::string ChatStores::file(Store store) {
  const MobileData& data = MobileData::sharedInstance();
  const auto& settings = data.settings();
  std::string server;
  for (const std::string& part : {settings.serverProtocol(), settings.serverIP(), settings.serverPort(),
                                  settings.serverContext(), data.login().loginID()})
    server += part + '\n';
  if (paths_.server != server) paths_ = Paths{server, {}};
  std::string& known = paths_.path[static_cast<int>(store)];
  if (!known.empty()) return known;
  const char* folder = folderOf(store);
  std::string path = storePath(folder);
  // A flat file used in place (it could not be moved) is tried again next time.
  if (!path.empty() && platform::fs::lastComponent(platform::fs::parentDir(path)) == folder) known = path;
  return path;
}

std::string ChatStores::pathForReading(Store store) {
  (void)flush();  // a disk that hangs cannot be helped here; the caller reads what landed
  return storePath(folderOf(store));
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

bool ChatStores::noteWireId(StoreBatch& batch, const std::string& key, bool& failed) {
  const std::string table = platform::quoteIdentifier(kWireIdTable);
  failed = (batch.first("wire ids") &&
            !batch.execute("CREATE TABLE IF NOT EXISTS " + table + " (wireId TEXT NOT NULL UNIQUE)")) ||
           !batch.execute("INSERT OR IGNORE INTO " + table + " (wireId) VALUES (?)", {platform::SqlValue(key)});
  if (failed || batch.db().changes() == 0) return false;
  // The oldest go a thousand at a time.
  constexpr int64_t kPrune = 1'000;
  const int64_t newest = batch.db().lastInsertRowId();
  if (newest % kPrune == 0)
    failed = !batch.execute("DELETE FROM " + table + " WHERE rowid <= ?", {platform::SqlValue(newest - kWireIdMemory)});
  return !failed;
}

}  // namespace nimbra::im
