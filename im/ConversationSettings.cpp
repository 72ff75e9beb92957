#include "im/ConversationSettings.h"

#include "im/ChatStores.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/xmpp/Jid.h"

namespace nimbra::im {

namespace {

constexpr const char* kSwitchNamespace = "chat.notifications.";
constexpr const char* kTablePrefix = "detail";

// The id as the chat address rules prepare a node; an id they refuse is
// kept as it is (it still names a key of its own namespace).
std::string prepared(const std::string& id) {
  if (auto jid = platform::Jid::parse(id + "@example.invalid")) return jid->node();
  return id;
}

}  // namespace

std::string notificationSwitchKey(const std::string& conversationId) {
  return kSwitchNamespace + prepared(conversationId);
}

bool notificationsOn(const std::string& conversationId) {
  if (conversationId.empty()) return true;
  auto value = platform::UserDefaults::standardUserDefaults().stringForKey(notificationSwitchKey(conversationId));
  return !(value && *value == "off");
}

bool setNotificationsOn(const std::string& conversationId, bool on) {
  if (conversationId.empty()) return false;
  return platform::UserDefaults::standardUserDefaults()
      .setObject(platform::Value(on ? "on" : "off"), notificationSwitchKey(conversationId))
      .ok();
}

void clearChatRecord(const std::shared_ptr<MessageData>& chat, const std::string& conversationId,
                     const std::string& chatType, std::function<void(platform::Result<void>)> done) {
  platform::assertMainThread("clearChatRecord");
  const std::string id = MessageData::tableId(conversationId, chatType);
  if (!chat || id.empty()) {
    if (done) done(platform::Error(platform::Error::Code::RefusedInput, "There is no conversation to clear."));
    return;
  }
  // The three writes end in any order; the last one reloads and reports.
  struct Outcome {
    int pending = 3;
    platform::Result<void> first;
  };
  auto outcome = std::make_shared<Outcome>();
  std::weak_ptr<MessageData> weak = chat;
  auto landed = [outcome, weak, done](platform::Result<void> result) {
    if (!result && outcome->first.ok()) outcome->first = result;
    if (--outcome->pending > 0) return;
    if (auto engine = weak.lock()) {
      // Read back from the files: what memory held of the record is gone.
      engine->recents().forget();
      engine->records().forget();
      engine->loadLatelyPersonList();
      engine->loadMessageList();
    }
    if (done) done(outcome->first);
  };

  const std::string table = platform::quoteIdentifier(kTablePrefix + id);
  auto emptyTable = [name = kTablePrefix + id, table](platform::Db& db) {
    return !db.tableExists(name) || db.execute("DELETE FROM " + table);
  };
  auto& stores = chat->stores();
  stores.write(stores.file(ChatStores::Store::Log), emptyTable, landed, StoreWriter::Make::OnlyIfPresent);
  // The pictures would otherwise still page through the photo browser.
  stores.write(stores.file(ChatStores::Store::Photo), emptyTable, landed, StoreWriter::Make::OnlyIfPresent);
  // The row keeps its place in the recent chats, without a message; a
  // room's also loses who wrote it.
  const bool single = chatType == kChatSingle;
  stores.write(
      stores.file(ChatStores::Store::Lately),
      [conversationId, single](platform::Db& db) {
        if (!db.tableExists("Lately")) return true;
        return db.execute(single ? "UPDATE Lately SET msg = '' WHERE loginid = ?"
                                 : "UPDATE Lately SET msg = '', resource = '' WHERE loginid = ?",
                          {platform::SqlValue(conversationId)});
      },
      landed, StoreWriter::Make::OnlyIfPresent);
}

}  // namespace nimbra::im
