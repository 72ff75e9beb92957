// The "Members" store: its file in its own folder, a list stored once, the
// check, and the table made with the first insert. Real files.
#include <gtest/gtest.h>

#include "im/MembersStore.h"
#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/chat_room/RoomFixture.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

class MembersStoreTest : public RoomFixture {};

TEST_F(MembersStoreTest, AListIsStoredOnceAndFoundAgain) {
  im::MembersStore store(im::EngineParts::stores(*chat));
  const std::string path = store.groupMembersSqlitePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(platform::fs::lastComponent(platform::fs::parentDir(path)), "Members");
  // Nothing stored yet: no file, no table, nothing found.
  EXPECT_FALSE(store.checkIshasGroup("li,wang"));

  int landed = 0;
  auto count = [&](platform::Result<void> r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    ++landed;
  };
  // Handed over together: still one row.
  store.insertGroupMembersIntoSqlite("li,wang", count);
  store.insertGroupMembersIntoSqlite("li,wang", count);
  store.saveGroupMembers(count);
  EXPECT_TRUE(store.checkIshasGroup("li,wang"));
  EXPECT_TRUE(store.checkIshasGroup(""));
  EXPECT_FALSE(store.checkIshasGroup("li"));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(landed, 3);

  auto db = platform::DatabaseQueue::open(path).valueOr(nullptr);
  ASSERT_TRUE(db);
  db->inDatabase([&](platform::Db& d) {
    EXPECT_EQ(d.query("SELECT users FROM Members WHERE users = 'li,wang'").size(), 1u);
    EXPECT_EQ(d.query("SELECT users FROM Members").size(), 2u);
    // A table lost meanwhile is made again by the next insert.
    EXPECT_TRUE(d.execute("DROP TABLE Members"));
  });
  db.reset();
  store.insertGroupMembersIntoSqlite("zhao", count);
  EXPECT_TRUE(store.checkIshasGroup("zhao"));
  EXPECT_FALSE(store.checkIshasGroup("li,wang"));
}

}  // namespace
}  // namespace nimbra::test
