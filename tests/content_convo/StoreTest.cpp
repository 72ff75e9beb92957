// The conversation store through its SQLite file: where the file lives and
// the move of an older client's flat file, the rows as written and read
// back, pages of the newest rows, and the item ids that may name a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/MessageChatStore.h"
#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"

namespace {

using nimbra::MessageChatRow;
using nimbra::MessageChatStore;
using platform::SqlValue;
namespace fs = platform::fs;

class ConvoStore : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& data = nimbra::Session::current();
    data.settings().setServerProtocol("http");
    data.settings().setServerIP("a.b");
    data.settings().setServerPort("81");
    data.settings().setServerContext("");
    data.login().setResultServerCurrentId("7");
  }

  static MessageChatRow textRow(const std::string& id, const std::string& time, const std::string& text) {
    MessageChatRow row;
    row.id = id;
    row.receiveTime = time;
    row.isfromme = "0";
    row.msgType = "text";
    row.msg = text;
    return row;
  }
  static std::vector<std::string> texts(const std::vector<MessageChatRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(MessageChatRow::text(r.msg));
    return out;
  }
  // A flat file of an older client holding one row for item `detail`.
  static void writeStoreWithRow(const std::string& path, const std::string& detail, const std::string& text) {
    ASSERT_TRUE(fs::makeDir(fs::parentDir(path)));
    auto opened = platform::DatabaseQueue::open(path);
    ASSERT_TRUE(opened);
    auto queue = *opened;
    ASSERT_TRUE(queue->inTransaction([&](platform::Db& db) {
      return db.execute("CREATE TABLE detail" + detail +
                        " (id integer primary key autoincrement, detailId integer, senderimage varchar(512),"
                        " receiveTime varchar(128), isfromme varchar(64), result varchar(64), didFinish varchar(64),"
                        " detail varchar(64), msgType varchar(64), msg varchar(512), speechData blob, imageData blob)") &&
             db.execute("INSERT INTO detail" + detail + " (detailId, receiveTime, msg) VALUES (?, ?, ?)",
                        {SqlValue(1), SqlValue("2026-03-01 10:00:00"), SqlValue(text)});
    }));
    queue->close();
  }

  std::string storePath() const { return fs::join(fs::documentsDir(), "messager/http_a_b_81_/7/log/message.sqlite"); }
  std::string legacyPath() const { return fs::join(fs::documentsDir(), "httpapointb8181message.sqlite"); }

  MessageChatStore store;
};

TEST_F(ConvoStore, LivesInTheUsersLogFolderOfTheServer) {
  EXPECT_EQ(MessageChatStore::messageSqlitePath(), storePath());
  ASSERT_TRUE(store.insert("5", textRow("1", "2026-03-01 10:00:00", "hi")));
  EXPECT_TRUE(fs::exists(storePath()));

  // Another user of the same server keeps a store of its own.
  nimbra::Session::current().login().setResultServerCurrentId("8");
  EXPECT_TRUE(store.newest("5", 5).empty());
  ASSERT_TRUE(store.insert("5", textRow("1", "2026-03-01 10:00:00", "other user")));
  nimbra::Session::current().login().setResultServerCurrentId("7");
  EXPECT_EQ(texts(store.newest("5", 5)), std::vector<std::string>{"hi"});
}

// A store folder is named by a user's id only: with an empty or damaged
// id no store opens (a shared "%" folder would mix users' conversations),
// and the user's own store is untouched.
TEST_F(ConvoStore, NoStoreWithoutAUsableUserId) {
  ASSERT_TRUE(store.insert("5", textRow("1", "2026-03-01 10:00:00", "hi")));
  auto& login = nimbra::Session::current().login();
  const std::string bad[] = {"", ".", "..", "../7", "7/..", "a b", std::string("7\0x", 3), std::string(65, '1'),
                             "{\"v\":9}"};
  for (const std::string& id : bad) {
    SCOPED_TRACE(id);
    login.setResultServerCurrentId(id);
    EXPECT_EQ(MessageChatStore::messageSqlitePath(), "");
    EXPECT_FALSE(store.insert("5", textRow("2", "2026-03-01 10:01:00", "lost")));
    EXPECT_TRUE(store.newest("5", 5).empty());
  }
  EXPECT_EQ(fs::list(fs::join(fs::documentsDir(), "messager/http_a_b_81_")), std::vector<std::string>{"7"});
  login.setResultServerCurrentId("7");
  EXPECT_EQ(texts(store.newest("5", 5)), std::vector<std::string>{"hi"});
}

TEST_F(ConvoStore, UpdatesAndDeletesGoByReceiveTime) {
  const std::string shared = "2026-03-01 10:00:00.0000";
  MessageChatRow a = textRow("-1", shared, "first");
  a.isfromme = "1";
  a.result = "1";
  a.didFinish = "0";
  MessageChatRow b = a;
  b.id = "-2";
  b.msg = "second";
  MessageChatRow c = a;
  c.id = "-3";
  c.receiveTime = "2026-03-01 10:00:01.0000";
  c.msg = "third";
  ASSERT_TRUE(store.insert("5", a));
  ASSERT_TRUE(store.insert("5", b));
  ASSERT_TRUE(store.insert("5", c));

  // A failed send: both rows of that time take the result, and finish.
  MessageChatRow failed;
  failed.receiveTime = shared;
  failed.result = "0";
  ASSERT_TRUE(store.refresh("5", failed));
  auto rows = store.newest("5", 5);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].state(), MessageChatRow::State::Failed);
  EXPECT_EQ(rows[1].state(), MessageChatRow::State::Failed);
  EXPECT_EQ(rows[2].state(), MessageChatRow::State::Sending);
  EXPECT_EQ(MessageChatRow::text(rows[0].didFinish), "1");

  ASSERT_TRUE(store.remove("5", shared));
  EXPECT_EQ(texts(store.newest("5", 5)), std::vector<std::string>{"third"});
}

TEST_F(ConvoStore, PagesAreTheNewestRowsOldestFirst) {
  for (int i = 1; i <= 12; ++i)
    ASSERT_TRUE(store.insert("5", textRow(std::to_string(i), "2026-03-01 10:00:00", "m" + std::to_string(i))));
  struct Case {
    int limit;
    std::vector<std::string> texts;
  } cases[] = {
      {5, {"m8", "m9", "m10", "m11", "m12"}},
      {10, {"m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12"}},
      // A limit beyond the rows brings them all.
      {15, {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(texts(store.newest("5", c.limit)), c.texts);
  }
  // An item without a message has no table yet: an empty page.
  EXPECT_TRUE(store.newest("6", 5).empty());
}

TEST_F(ConvoStore, RowsReadBackAsWrittenAndMissingValuesAsEmpty) {
  MessageChatRow own;
  own.id = "-1";
  own.senderimage = "http://a.b:81/downloadpic.do?url=/1.png";
  own.receiveTime = "2026-03-01 10:00:00.1230";
  own.isfromme = "1";
  own.result = "1";
  own.didFinish = "0";
  own.detail = "5";
  own.msgType = "voice";
  own.msg = "";
  own.speechData = std::string("ID3\0\x01\xff", 6);
  own.imageData = std::string("\x89PNG\0", 5);
  ASSERT_TRUE(store.insert("5", own));
  // A server row holds only some keys: the others are NULL in the file.
  MessageChatRow received = textRow("9007199254740993", "2026-03-01 10:01:00", "big id");
  ASSERT_TRUE(store.insert("5", received));
  ASSERT_TRUE(store.insert("5", textRow("abc", "2026-03-01 10:02:00", "no number")));

  auto rows = store.newest("5", 5);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(MessageChatRow::text(rows[0].id), "-1");
  EXPECT_EQ(MessageChatRow::text(rows[0].senderimage), *own.senderimage);
  EXPECT_EQ(MessageChatRow::text(rows[0].receiveTime), *own.receiveTime);
  EXPECT_EQ(MessageChatRow::text(rows[0].detail), "5");
  EXPECT_EQ(rows[0].type(), "voice");
  EXPECT_EQ(rows[0].speechData, own.speechData);
  EXPECT_EQ(rows[0].imageData, own.imageData);
  EXPECT_EQ(rows[0].state(), MessageChatRow::State::Sending);

  // Server ids come back whole, beyond 32 bits.
  EXPECT_EQ(MessageChatRow::text(rows[1].id), "9007199254740993");
  // NULL "result" and "didFinish" read as empty: finished and sent.
  EXPECT_EQ(MessageChatRow::text(rows[1].result), "");
  EXPECT_EQ(MessageChatRow::text(rows[1].didFinish), "");
  EXPECT_EQ(rows[1].state(), MessageChatRow::State::Sent);
  EXPECT_FALSE(rows[1].speechData.has_value());
  // An id that is no number reads as 0, as an integer column gives it.
  EXPECT_EQ(MessageChatRow::text(rows[2].id), "0");

  auto opened = platform::DatabaseQueue::open(storePath());
  ASSERT_TRUE(opened);
  auto queue = *opened;
  queue->inDatabase([](platform::Db& db) {
    auto nulls = db.scalar("SELECT count(*) FROM \"detail5\" WHERE result IS NULL AND didFinish IS NULL");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->toInt(), 2);
  });
}

TEST_F(ConvoStore, AnOlderClientsFlatFileMovesIntoPlace) {
  writeStoreWithRow(legacyPath(), "5", "kept from before");
  EXPECT_EQ(texts(store.newest("5", 5)), std::vector<std::string>{"kept from before"});
  EXPECT_FALSE(fs::exists(legacyPath()));
  EXPECT_TRUE(fs::exists(storePath()));
}

TEST_F(ConvoStore, AStoreAlreadyInPlaceStaysTheStoreAndKeepsItsWrites) {
  writeStoreWithRow(storePath(), "5", "in place");
  writeStoreWithRow(legacyPath(), "5", "flat file");

  // Writes land in the store in place and are there to read (none go to a
  // temporary database); the flat file is left as it was.
  ASSERT_TRUE(store.insert("5", textRow("2", "2026-03-01 10:05:00", "new")));
  EXPECT_EQ(texts(store.newest("5", 5)), (std::vector<std::string>{"in place", "new"}));
  EXPECT_TRUE(fs::exists(legacyPath()));
  MessageChatStore later;
  EXPECT_EQ(texts(later.newest("5", 5)), (std::vector<std::string>{"in place", "new"}));
}

TEST_F(ConvoStore, OnlyAPlainDecimalItemIdNamesATable) {
  struct Case {
    std::string detail;
    bool table;
  } cases[] = {{"5", true},       {"0012", true},         {"", false},
               {"-1", false},     {"1.5", false},         {"1 ", false},
               {"12a", false},    {"1; DROP TABLE x", false}, {"\"5\"", false},
               {"1234567890123456789", true}, {"12345678901234567890", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(MessageChatStore::tableName(c.detail).has_value(), c.table);
  }
  EXPECT_EQ(MessageChatStore::tableName("5").value_or(""), "\"detail5\"");
}

TEST_F(ConvoStore, AnItemIdWithSqlInItStoresNothingAndHarmsNoTable) {
  ASSERT_TRUE(store.insert("1", textRow("1", "2026-03-01 10:00:00", "safe")));
  auto opened = platform::DatabaseQueue::open(storePath());
  ASSERT_TRUE(opened);
  auto queue = *opened;
  queue->inDatabase([](platform::Db& db) { ASSERT_TRUE(db.execute("CREATE TABLE x (a integer)")); });

  const std::string hostile = "1; DROP TABLE x";
  EXPECT_FALSE(store.insert(hostile, textRow("2", "2026-03-01 10:00:01", "evil")));
  EXPECT_FALSE(store.refresh(hostile, textRow("2", "2026-03-01 10:00:01", "")));
  EXPECT_FALSE(store.remove(hostile, "2026-03-01 10:00:00"));
  EXPECT_TRUE(store.newest(hostile, 5).empty());
  EXPECT_FALSE(store.containsServerId(hostile, "1"));

  queue->inDatabase([](platform::Db& db) {
    EXPECT_TRUE(db.tableExists("x"));
    EXPECT_TRUE(db.tableExists("detail1"));
  });
  EXPECT_EQ(texts(store.newest("1", 5)), std::vector<std::string>{"safe"});
}

TEST_F(ConvoStore, KnowsTheServerIdsItHolds) {
  ASSERT_TRUE(store.insert("5", textRow("1001", "2026-03-01 10:00:00", "a")));
  MessageChatRow own = textRow("-1", "2026-03-01 10:00:01.0000", "mine");
  own.isfromme = "1";
  ASSERT_TRUE(store.insert("5", own));
  EXPECT_TRUE(store.containsServerId("5", "1001"));
  EXPECT_FALSE(store.containsServerId("5", "1002"));
  EXPECT_FALSE(store.containsServerId("6", "1001"));
  // Own rows' ids are no server ids.
  EXPECT_FALSE(store.containsServerId("5", "-1"));
}

}  // namespace
