// A conversation's history pulled page by page over a real store file of
// a thousand texts: each read brings exactly the page before the oldest
// row shown, oldest first, none twice, to the top; the rows shown are not
// read again, nor moved (a page costs its own rows at any depth); a message stored while a read runs is shown once; a file
// that cannot be read is an error and the rows stay.
#include <gmock/gmock.h>

#include <set>

#include "platform/base/RunLoop.h"
#include "tests/support/ChatFixture.h"
#include "tests/support/EngineParts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

class HistoryPages : public ChatTest {
 protected:
  static std::string time(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-%02d %02d:%02d:00", 1 + n / 1440, n / 60 % 24, n % 60);
    return text;
  }
  static std::string text(int n) { return "t" + std::to_string(n); }
  // li's table holds texts t1 … t<count>, oldest first: the first stored
  // as the engine stores it (the table made), the rest in one
  // transaction, as a long conversation left them.
  void fill(int count) {
    open("li");
    ASSERT_TRUE(conversation->store(own(text(1), time(1))));
    ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
    conversation.reset();
    const std::string path = chat->messageSqlitePath();
    auto queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
    ASSERT_TRUE(queue);
    auto stored = queue->inTransaction([&](platform::Db& db) {
      for (int n = 2; n <= count; ++n)
        if (!db.execute("insert into detailli (detailId, resource, receiveTime, isfromme, result, didFinish, "
                        "msgType, msg) values (?, '王一', ?, '1', '1', '1', 'text', ?)",
                        {platform::SqlValue(-n), platform::SqlValue(time(n)), platform::SqlValue(text(n))}))
          return false;
      return true;
    });
    ASSERT_TRUE(stored.ok()) << stored.error().message();
    open("li");
  }
  // What the open conversation shows.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& row : shown()) out.push_back(row.msg.value_or(""));
    return out;
  }
  static std::vector<std::string> texts(int first, int last) {
    std::vector<std::string> out;
    for (int n = first; n <= last; ++n) out.push_back(text(n));
    return out;
  }
  // A history read of `limit` rows, to its end.
  platform::Result<void> pull(int limit) {
    std::optional<platform::Result<void>> outcome;
    conversation->readHistory(limit, [&](platform::Result<void> done) { outcome = std::move(done); });
    EXPECT_TRUE(nimbra::test::waitFor([&] { return outcome.has_value(); }));
    platform::MainLoop::shared().drainMain();
    return outcome.value_or(platform::Error(platform::Error::Code::Storage, "never ended"));
  }
  // Changes the stored text of t<n> behind the engine's back: a row read
  // again after it shows the change.
  void rewriteStored(int n) {
    auto queue = platform::DatabaseQueue::open(im::EngineParts::stores(*chat).file(im::ChatStores::Store::Log)).valueOr(nullptr);
    ASSERT_TRUE(queue);
    queue->inDatabase([&](platform::Db& db) {
      ASSERT_TRUE(db.execute("update detailli set msg = ? where msg = ?",
                             {platform::SqlValue("read again"), platform::SqlValue(text(n))}));
    });
  }
};

TEST_F(HistoryPages, EachPullBringsThePageBeforeTheOldestShownToTheTopAndReadsNothingShownAgain) {
  constexpr int kStored = 1000;
  ASSERT_NO_FATAL_FAILURE(fill(kStored));
  ASSERT_EQ(texts(), texts(kStored - 4, kStored));
  std::set<int64_t> seen;
  for (const auto& row : shown()) seen.insert(row.rowId);
  int limit = 5;
  while (static_cast<int>(shown().size()) < kStored) {
    SCOPED_TRACE("pull to " + std::to_string(limit + 5));
    const size_t before = shown().size();
    const int oldest = kStored - static_cast<int>(before) + 1;
    // The oldest row shown is changed in the file: a pull that read the
    // rows shown again would show "read again" in its place.
    ASSERT_NO_FATAL_FAILURE(rewriteStored(oldest));
    limit += 5;
    ASSERT_TRUE(pull(limit).ok());
    ASSERT_EQ(shown().size(), std::min<size_t>(static_cast<size_t>(limit), kStored));
    const std::vector<std::string> now = texts();
    ASSERT_EQ(now, texts(std::max(1, kStored - limit + 1), kStored)) << "the page before, in order, none twice";
    const size_t added = shown().size() - before;
    for (size_t row = 0; row < added; ++row) EXPECT_TRUE(seen.insert(shown()[row].rowId).second) << "a row read twice";
  }
  EXPECT_EQ(texts().front(), "t1");
  // At the top a pull finds nothing more and leaves the rows.
  ASSERT_TRUE(pull(limit + 5).ok());
  EXPECT_EQ(shown().size(), static_cast<size_t>(kStored));
}

TEST_F(HistoryPages, OlderPagesComeInAboveWithoutMovingTheRowsShown) {
  // Past 1,280 rows, where rows kept in one growing buffer are all copied
  // to a new one: however many rows are shown, a page leaves them where
  // they are (each a dozen strings, copied at every page otherwise).
  constexpr int kStored = 1300;
  ASSERT_NO_FATAL_FAILURE(fill(kStored));
  std::vector<const im::MessageRecord*> places;
  for (const auto& row : shown()) places.push_back(&row);
  for (int limit = 100; limit <= kStored; limit += 100) {
    SCOPED_TRACE("pull to " + std::to_string(limit));
    ASSERT_TRUE(pull(limit).ok());
    ASSERT_EQ(shown().size(), static_cast<size_t>(limit));
    const size_t added = shown().size() - places.size();
    for (size_t row = 0; row < places.size(); ++row)
      ASSERT_EQ(&shown()[added + row], places[row]) << "row " << row << " of those shown before moved";
    std::vector<const im::MessageRecord*> now;
    for (const auto& row : shown()) now.push_back(&row);
    places = std::move(now);
  }
  EXPECT_EQ(texts(), texts(1, kStored));
}

TEST_F(HistoryPages, AMessageStoredWhileAReadRunsIsShownOnceWithTheRowsThePullAskedFor) {
  ASSERT_NO_FATAL_FAILURE(fill(40));
  ASSERT_TRUE(pull(10).ok());
  ASSERT_EQ(texts(), texts(31, 40));
  // The second pull is under way when the user's own text is stored.
  std::optional<platform::Result<void>> outcome;
  conversation->readHistory(15, [&](platform::Result<void> done) { outcome = std::move(done); });
  ASSERT_TRUE(conversation->store(own("new", time(41))));
  EXPECT_EQ(texts(), (std::vector<std::string>{"t37", "t38", "t39", "t40", "new"})) << "the newest five again";
  ASSERT_TRUE(nimbra::test::waitFor([&] { return outcome.has_value(); }));
  platform::MainLoop::shared().drainMain();
  ASSERT_TRUE(outcome->ok());
  std::vector<std::string> want = texts(27, 40);
  want.push_back("new");
  EXPECT_EQ(texts(), want) << "the fifteen newest, the new text once";
  // The next pull grows them by the page before.
  ASSERT_TRUE(pull(20).ok());
  want.insert(want.begin(), {"t22", "t23", "t24", "t25", "t26"});
  EXPECT_EQ(texts(), want);
}

TEST_F(HistoryPages, ReceivedMessagesBetweenPullsBringBackTheNewestFiveAndTheNextPullFillsUpTheRest) {
  ASSERT_NO_FATAL_FAILURE(fill(100));
  ASSERT_TRUE(pull(10).ok());
  ASSERT_TRUE(pull(15).ok());
  receiveText("li", "r1", time(101));
  receiveText("li", "r2", time(102));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(texts(), (std::vector<std::string>{"t98", "t99", "t100", "r1", "r2"}));
  ASSERT_TRUE(pull(20).ok());
  std::vector<std::string> want = texts(83, 100);
  want.push_back("r1");
  want.push_back("r2");
  EXPECT_EQ(texts(), want);
}

TEST_F(HistoryPages, AFileThatCannotBeReadIsAnErrorAndTheRowsStay) {
  ASSERT_NO_FATAL_FAILURE(fill(30));
  ASSERT_TRUE(pull(10).ok());
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  // Another file in its place (the reader kept the one it read before).
  ASSERT_TRUE(platform::fs::writeFileAtomic(chat->messageSqlitePath(), std::string(4096, 'x')));
  const auto read = pull(15);
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(texts(), texts(21, 30));
}

}  // namespace
}  // namespace nimbra::test
