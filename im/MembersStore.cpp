/*
 * Inserts go to the shared writer as a batch and report through `done`, while the check opens the
 * file itself and answers at once. Both compare the whole text, so the same members in another
 * order are another list.
 */
#include "im/MembersStore.h"

#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::im {

void MembersStore::insertGroupMembersIntoSqlite(const std::string& users, StoreWriter::Done done) {
  platform::assertMainThread("MembersStore::insertGroupMembersIntoSqlite");
  const std::string path = stores_.file(ChatStores::Store::Members);
  // This failure reaches `done` before the call returns, unlike the writer's outcome.
  if (path.empty()) {
    if (done) done(platform::Error(platform::Error::Code::Storage, "no members store without a login"));
    return;
  }
  stores_.write(path, [users](StoreBatch& batch) {
    platform::Db& db = batch.db();
    if (!db.execute("CREATE TABLE IF NOT EXISTS Members (users VARCHAR(512))")) return false;
    // The check and the insert run in one transaction: two inserts of one
    // list handed over together still store it once.
    return db.execute("INSERT INTO Members (users) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM Members WHERE users = ?)",
                      {platform::SqlValue(users), platform::SqlValue(users)});
  }, std::move(done));
}

bool MembersStore::checkIshasGroup(const std::string& users) {
  platform::assertMainThread("MembersStore::checkIshasGroup");
  auto queue = ChatStores::openExisting(stores_.pathForReading(ChatStores::Store::Members));
  if (!queue) return false;
  bool found = false;
  queue->inDatabase([&](platform::Db& db) {
    // The file can exist before the first insert made the table; querying then would be an error,
    // so the answer stays false.
    if (!db.tableExists("Members")) return;
    found = !db.query("SELECT users FROM Members WHERE users = ?", {platform::SqlValue(users)}).empty();
  });
  return found;
}

}  // namespace nimbra::im
