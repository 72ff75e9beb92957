// The chat stores' writes on the background writer: what memory shows at
// once and what the files hold after the writer ran, a crash before it ran,
// a write that fails, the flush when the client goes away, and a store file
// deleted under the writer.
#include <gtest/gtest.h>

#include <optional>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "tests/support/ChatFixture.h"
#include "tests/support/RecordLog.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace fs = platform::fs;

platform::BackgroundWriter& writer() { return platform::BackgroundWriter::shared(); }

// The background writer holds what it is handed until the scope ends.
struct Paused {
  Paused() { writer().pauseForTesting(true); }
  ~Paused() { writer().pauseForTesting(false); }
};

class StoreWritesTest : public ChatTest {
 protected:
  std::string latelyFile() const { return fs::join(storeFolder(), "Lately/message.sqlite"); }
  std::string logFile() const { return fs::join(storeFolder(), "log/message.sqlite"); }
  // What a file holds on disk now, without waiting for the writer.
  static size_t bytesOnDisk(const std::string& path) {
    auto bytes = fs::readFile(path);
    return bytes ? bytes->size() : 0;
  }
  // Whether the file's bytes hold `text` now (SQLite keeps short texts as they are).
  static bool onDisk(const std::string& path, const std::string& text) {
    auto bytes = fs::readFile(path);
    return bytes && bytes->find(text) != std::string::npos;
  }
  std::vector<std::string> texts(const std::string& login) {
    return rows(logFile(), "SELECT msg FROM \"detail" + login + "\" ORDER BY id");
  }
  std::vector<std::string> recent() {
    return rows(latelyFile(), "SELECT loginid || ':' || msg || ':' || unreadCount FROM Lately ORDER BY rowid");
  }
  static std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
  }
};

TEST_F(StoreWritesTest, ABurstShowsAtOnceAndLandsWholeAndInOrder) {
  RecordLog log(*chat);
  {
    Paused paused;
    for (int i = 1; i <= 40; ++i) {
      receiveText("li", "li " + std::to_string(i), "2026-03-01 10:00:00");
      if (i % 4 == 0) receiveText("zhao", "zhao " + std::to_string(i / 4), "2026-03-01 10:00:01");
    }
    // Memory is the truth at once: the list, its counts and the badge.
    ASSERT_EQ(chat->recents().latelyArr.size(), 2u);
    EXPECT_EQ(chat->recents().latelyArr[0].loginid, "zhao");
    EXPECT_EQ(chat->recents().latelyArr[0].msg, "zhao 10");
    EXPECT_EQ(chat->recents().latelyArr[1].msg, "li 40");
    EXPECT_EQ(im::EngineParts::recents(*chat).idUnreadDict["li"], 40);
    EXPECT_EQ(chat->checkAllunreadCount(), "50");
    EXPECT_EQ(log.records().size(), 50u);
    // Nothing has reached the disk while the writer waits.
    EXPECT_EQ(bytesOnDisk(latelyFile()), 0u);
    EXPECT_EQ(bytesOnDisk(logFile()), 0u);
  }
  // Read back through the store's queue: the writes land first.
  EXPECT_EQ(texts("li"), numbered("li ", 40));
  EXPECT_EQ(texts("zhao"), numbered("zhao ", 10));
  EXPECT_EQ(recent(), (std::vector<std::string>{"li:li 40:40", "zhao:zhao 10:10"}));

  // A chat manager of the next start reads the same from the files.
  auto next = std::make_shared<im::MessageData>();
  next->loadLatelyPersonList();
  EXPECT_EQ(next->recents().latelyArr, chat->recents().latelyArr);
  EXPECT_EQ(next->checkAllunreadCount(), "50");
}

// Every field of a record as the conversation screen reads it.
std::vector<std::string> described(const im::MessageRows& records) {
  std::vector<std::string> out;
  auto opt = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("unset"); };
  for (const auto& r : records)
    out.push_back(r.id + "|" + r.isfromme + "|" + r.loginid + "|" + r.chatType + "|" + opt(r.msgType) + "|" +
                  opt(r.msg) + "|" + opt(r.imageData) + "|" + opt(r.speechData) + "|" + r.result + "|" +
                  r.didFinish.stored() + "|" + r.resource + "|" + opt(r.receiveResource) + "|" + r.senderimage + "|" +
                  r.receiveTime + "|" + opt(r.detail));
  return out;
}

TEST_F(StoreWritesTest, TheOpenConversationsWindowFollowsEachMessageWithoutWaitingForTheDisk) {
  for (int i = 1; i <= 3; ++i) receiveText("li", "li " + std::to_string(i), "2026-03-01 10:00:0" + std::to_string(i));
  open("li");
  ASSERT_EQ(this->shown().size(), 3u);
  int reloads = 0;
  auto counting = conversation->observe([&] { ++reloads; });
  platform::MainLoop::shared().drainMain();
  reloads = 0;
  {
    Paused paused;
    for (int i = 4; i <= 8; ++i) {
      receiveText("li", "li " + std::to_string(i), "2026-03-01 10:00:0" + std::to_string(i));
      if (i == 6) receiveText("zhao", "elsewhere", "2026-03-01 10:00:06");
      std::vector<std::string> shown;
      for (const auto& r : this->shown()) shown.push_back(*r.msg);
      std::vector<std::string> newest;
      for (int k = std::max(1, i - 4); k <= i; ++k) newest.push_back("li " + std::to_string(k));
      EXPECT_EQ(shown, newest) << "after li " << i;
      platform::MainLoop::shared().drainMain();
    }
    EXPECT_EQ(reloads, 5) << "one reload per message of li's; the other conversation's changes nothing here";
    EXPECT_FALSE(onDisk(logFile(), "li 8")) << "shown before the disk has it";
  }
  // The window from memory is the window the file gives.
  const auto fromMemory = described(this->shown());
  conversation->reload();
  EXPECT_EQ(fromMemory, described(this->shown()));

  // A message of the same text and second is a message of its own; the
  // same message delivered again (its name on the wire) adds nothing. Only
  // its write knows which it is: it is shown once that has landed.
  auto again = received("li", "li 6", "2026-03-01 10:00:06");
  again.wireId = "li-6";
  chat->receive(again);
  chat->receive(again);
  landed();
  const auto afterCopy = described(this->shown());
  conversation->reload();
  EXPECT_EQ(afterCopy, described(this->shown()));
  std::vector<std::string> shown;
  for (const auto& r : this->shown()) shown.push_back(*r.msg);
  EXPECT_EQ(shown, (std::vector<std::string>{"li 5", "li 6", "li 7", "li 8", "li 6"}));
}

TEST_F(StoreWritesTest, ACrashBeforeTheWriterRanLeavesTheFilesAsTheLastLandedWritesLeftThem) {
  receiveText("li", "landed", "2026-03-01 10:00:00");
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  {
    Paused paused;
    receiveText("li", "lost 1", "2026-03-01 10:00:01");
    receiveText("zhao", "lost 2", "2026-03-01 10:00:02");
    // The process dies with these writes queued.
    EXPECT_GT(writer().dropPendingForTesting(), 0u);
  }
  chat.reset();
  EXPECT_EQ(texts("li"), std::vector<std::string>{"landed"});
  EXPECT_EQ(recent(), std::vector<std::string>{"li:landed:1"});
  for (const std::string& path : {latelyFile(), logFile()})
    EXPECT_EQ(rows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << path;

  // The next start goes on from there.
  chat = std::make_shared<im::MessageData>();
  chat->loadLatelyPersonList();
  receiveText("zhao", "after", "2026-03-01 10:00:03");
  EXPECT_EQ(recent(), (std::vector<std::string>{"li:landed:1", "zhao:after:1"}));
  EXPECT_EQ(texts("zhao"), std::vector<std::string>{"after"});
}

TEST_F(StoreWritesTest, AFailingWriteTellsItsReasonTheOthersLandAndMemoryKeepsTheRows) {
  // The recent-chat store is not a database; li's conversation table was
  // made by someone else without the columns a record needs.
  ASSERT_TRUE(fs::makeDir(fs::parentDir(latelyFile()), true));
  ASSERT_TRUE(fs::writeFileAtomic(latelyFile(), std::string(4096, 'x')));
  auto log = platform::DatabaseQueue::open(logFile()).valueOr(nullptr);
  ASSERT_TRUE(log);
  ASSERT_TRUE(log->inTransaction([](platform::Db& db) { return db.execute("CREATE TABLE detailli (id integer, receiveTime, msg)"); }));
  log.reset();

  std::optional<platform::Result<void>> recentWrite, liRecord, zhaoRecord;
  {
    // One batch: li's record fails inside it, zhao's must still land.
    Paused paused;
    chat->insertLatelyIntoSqlite(im::LatelyRow{.loginid = "li", .msg = "kept", .unreadCount = 1, .name = "李二"},
                                 [&](platform::Result<void> r) { recentWrite = std::move(r); });
    im::MessageRecord li{.id = "-1", .isfromme = "0", .loginid = "li", .chatType = "single", .msgType = "text",
                         .msg = "to li", .receiveTime = "2026-03-01 10:00:00"};
    im::MessageRecord zhao = li;
    zhao.loginid = "zhao";
    zhao.msg = "to zhao";
    chat->insertDetailIntoSqlite(li, [&](platform::Result<void> r) { liRecord = std::move(r); });
    chat->insertDetailIntoSqlite(zhao, [&](platform::Result<void> r) { zhaoRecord = std::move(r); });
  }
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  platform::MainLoop::shared().drainMain();

  ASSERT_TRUE(recentWrite.has_value()) << "the completion ran";
  ASSERT_FALSE(*recentWrite);
  EXPECT_NE(recentWrite->error().message().find("not a database"), std::string::npos)
      << recentWrite->error().message();
  ASSERT_TRUE(liRecord.has_value());
  ASSERT_FALSE(*liRecord);
  EXPECT_NE(liRecord->error().message().find("detailId"), std::string::npos) << liRecord->error().message();
  ASSERT_TRUE(zhaoRecord.has_value());
  EXPECT_TRUE(*zhaoRecord);
  EXPECT_EQ(texts("zhao"), std::vector<std::string>{"to zhao"});
  EXPECT_FALSE(chat->lastStoreFailure().empty());

  // The client goes on with what it meant to store.
  ASSERT_EQ(chat->recents().latelyArr.size(), 1u);
  EXPECT_EQ(chat->recents().latelyArr[0].msg, "kept");
  EXPECT_EQ(chat->checkAllunreadCount(), "1");
}

TEST_F(StoreWritesTest, WritesLandWhenTheClientGoesToTheBackgroundOrEnds) {
  auto& app = platform::Application::shared();
  struct Case {
    const char* what;
    void (*leave)(platform::Application&);
  } cases[] = {
      {"to the background", [](platform::Application& a) { a.enterBackground(); }},
      {"ended", [](platform::Application& a) { a.terminate(); }},
  };
  int second = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = std::string("before ") + c.what;
    Paused paused;
    receiveText("li", text, "2026-03-01 10:00:0" + std::to_string(second++));
    EXPECT_FALSE(onDisk(logFile(), text));
    c.leave(app);
    // In the files now, without anyone reading through the stores' queues.
    EXPECT_TRUE(onDisk(logFile(), text));
    EXPECT_TRUE(onDisk(latelyFile(), text));
    app.enterForeground();
  }
  EXPECT_EQ(texts("li"), (std::vector<std::string>{"before to the background", "before ended"}));
}

TEST_F(StoreWritesTest, AFlushWaitsForTheStoresWritesAloneNotForTheWritersOtherWork) {
  // Another part of the client's durable write (a login's settings, its
  // database set-up) waits on the writer: reading the recent chats with no
  // chat write pending must not wait for it on the main thread.
  const std::string other = fs::join(storeFolder(), "other.json");
  Paused paused;
  writer().write(other, "someone else's");
  EXPECT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  chat->loadLatelyPersonList();
  EXPECT_TRUE(writer().pending(other).has_value()) << "the flush waited for work that was not the stores'";

  // A chat write after it: the flush lands it, and what was handed over
  // before it too, in order.
  receiveText("li", "mine", "2026-03-01 10:00:00");
  EXPECT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  EXPECT_TRUE(onDisk(logFile(), "mine"));
  EXPECT_FALSE(writer().pending(other).has_value());
  EXPECT_EQ(fs::readFile(other).value_or(""), "someone else's");

  // Chat writes dropped unrun, as a crash drops them, are not waited for
  // by the next flush either.
  receiveText("li", "lost", "2026-03-01 10:00:01");
  EXPECT_GT(writer().dropPendingForTesting(), 0u);
  writer().write(other, "later");
  EXPECT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  EXPECT_TRUE(writer().pending(other).has_value());
}

TEST_F(StoreWritesTest, AStoreDeletedUnderTheWriterTakesTheNextWritesIntoANewFile) {
  struct Case {
    const char* what;
    bool pending;  // deleted while writes wait for the writer, else while the store is held open
  } cases[] = {{"held open", false}, {"writes pending", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    receiveText("li", "old", "2026-03-01 10:00:00");
    {
      std::optional<Paused> paused;
      if (c.pending) {
        paused.emplace();
        receiveText("li", "pending", "2026-03-01 10:00:01");
      } else {
        ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
      }
      // Deleted by someone who did not ask the chat manager first.
      ASSERT_TRUE(fs::remove(logFile()));
      receiveText("li", "new", "2026-03-01 10:00:02");
    }
    ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
    EXPECT_EQ(texts("li"), std::vector<std::string>{"new"});
    // The clearing as the drawer does it: through the path.
    ASSERT_TRUE(fs::remove(chat->messageSqlitePath()));
    EXPECT_FALSE(fs::exists(logFile()));
  }
}

}  // namespace
}  // namespace nimbra::test
