#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <thread>

#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/WaitScale.h"

using namespace platform;

namespace {

std::shared_ptr<DatabaseQueue> openWith(const std::string& name, const std::string& schema) {
  auto q = DatabaseQueue::open(fs::join(fs::documentsDir(), name)).valueOr(nullptr);
  EXPECT_TRUE(q);
  q->inDatabase([&](Db& db) { ASSERT_TRUE(db.executeScript(schema)) << db.lastError(); });
  return q;
}

std::string describe(const Result<void>& r) { return r ? "ok" : r.error().describe(); }

}  // namespace

// Each kind of value goes in bound and comes back exactly, through every way
// of reading a column.
TEST(Statement, BoundValuesComeBackExactly) {
  const std::string nulBytes("a\0b\0\xff", 5);
  struct Case {
    const char* what;
    SqlValue value;
    SqlValue::Type type;
  };
  const Case cases[] = {
      {"text", SqlValue("O'Brien \"; DROP TABLE v; --"), SqlValue::Type::Text},
      {"non-Latin text", SqlValue("张三 – ünï"), SqlValue::Type::Text},
      {"empty text is not NULL", SqlValue(""), SqlValue::Type::Text},
      {"text with NUL inside", SqlValue(std::string("x\0y", 3)), SqlValue::Type::Text},
      // A double holds 53 bits; these only survive as 64-bit integers.
      {"2^53 + 1", SqlValue((1LL << 53) + 1), SqlValue::Type::Integer},
      {"largest int64", SqlValue(std::numeric_limits<long long>::max()), SqlValue::Type::Integer},
      {"smallest int64", SqlValue(std::numeric_limits<long long>::min()), SqlValue::Type::Integer},
      {"real", SqlValue(-2.5e-7), SqlValue::Type::Real},
      {"blob with NUL bytes", SqlValue::blob(nulBytes), SqlValue::Type::Blob},
      {"empty blob is not NULL", SqlValue::blob(""), SqlValue::Type::Blob},
      {"NULL", SqlValue(), SqlValue::Type::Null},
  };
  auto q = openWith("values.sqlite", "CREATE TABLE v (k TEXT, x)");
  q->inDatabase([&](Db& db) {
    auto insert = db.prepare("INSERT INTO v (k, x) VALUES (?, ?)");
    ASSERT_TRUE(insert) << insert.error().describe();
    ASSERT_EQ(insert->parameterCount(), 2);
    for (const auto& c : cases) {
      ASSERT_TRUE(insert->bindText(1, c.what));
      ASSERT_TRUE(insert->bind(2, c.value));
      ASSERT_TRUE(insert->run()) << c.what;
    }

    auto select = db.prepare("SELECT x AS Value, typeof(x) FROM v WHERE k = ?");
    ASSERT_TRUE(select);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(select->bindText(1, c.what));
      auto stepped = select->step();
      ASSERT_TRUE(stepped);
      ASSERT_EQ(*stepped, Step::Row);
      EXPECT_EQ(select->type(0), c.type);
      EXPECT_EQ(select->isNull(0), c.type == SqlValue::Type::Null);
      const SqlValue back = select->value(0);
      EXPECT_EQ(back.type(), c.type);
      EXPECT_EQ(back.rawBytes(), c.value.rawBytes());
      switch (c.type) {
        case SqlValue::Type::Integer:
          EXPECT_EQ(select->int64(0), c.value.toInt());
          EXPECT_EQ(select->int64("value"), c.value.toInt());  // by name, any case
          EXPECT_EQ(select->string(0), std::to_string(c.value.toInt()));
          break;
        case SqlValue::Type::Real:
          EXPECT_EQ(select->dbl("Value"), c.value.toDouble());
          break;
        case SqlValue::Type::Text:
          EXPECT_EQ(select->text(0), c.value.rawBytes());
          EXPECT_EQ(select->textView("Value"), c.value.rawBytes());
          break;
        case SqlValue::Type::Blob:
          EXPECT_EQ(select->blob(0), bytesOf(c.value.rawBytes()));
          EXPECT_EQ(select->string(1), "blob");
          break;
        case SqlValue::Type::Null:
          EXPECT_FALSE(select->text(0).has_value());
          EXPECT_EQ(select->string(0), "");
          EXPECT_EQ(select->int64(0), 0);
          EXPECT_EQ(select->string(1), "null");
          break;
      }
      EXPECT_EQ(*select->step(), Step::Done);
      select->reset();
    }

    // The 64-bit integer also survives the row reader built on statements.
    auto big = db.scalar("SELECT x FROM v WHERE k = '2^53 + 1'");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->toInt(), (1LL << 53) + 1);
  });
}

// A statement is prepared once and used again and again: reset starts it
// over and forgets what was bound.
TEST(Statement, ReusedAfterReset) {
  auto q = openWith("reuse.sqlite", "CREATE TABLE n (v INTEGER)");
  q->inDatabase([](Db& db) {
    auto insert = db.prepare("INSERT INTO n (v) VALUES (?)");
    ASSERT_TRUE(insert);
    for (int i = 1; i <= 5; ++i) {
      ASSERT_TRUE(insert->bindInt64(1, i));
      ASSERT_TRUE(insert->run());
    }
    // run() reset it and cleared the value: run again, it inserts NULL.
    ASSERT_TRUE(insert->run());

    auto above = db.prepare("SELECT v FROM n WHERE v > ? ORDER BY v");
    ASSERT_TRUE(above);
    ASSERT_TRUE(above->bindInt64(1, 1));
    ASSERT_EQ(*above->step(), Step::Row);
    EXPECT_EQ(above->int64(0), 2);
    // Left in the middle of its rows, then reset and bound anew: it starts
    // from the first row of the new binding.
    above->reset();
    ASSERT_TRUE(above->bindInt64(1, 3));
    std::vector<int64_t> seen;
    ASSERT_TRUE(above->each([&](Statement& s) { seen.push_back(s.int64(0)); }));
    EXPECT_EQ(seen, (std::vector<int64_t>{4, 5}));

    // After reset nothing is bound: "v > NULL" matches no row.
    ASSERT_EQ(*above->step(), Step::Done);
    EXPECT_TRUE(above->isNull(0));  // no current row reads as NULL

    // each() stopped early leaves the statement reset, ready for the next walk.
    ASSERT_TRUE(above->bindInt64(1, 0));
    seen.clear();
    ASSERT_TRUE(above->each([&](Statement& s) {
      seen.push_back(s.int64(0));
      return seen.size() < 2;
    }));
    ASSERT_TRUE(above->bindInt64(1, 0));
    ASSERT_TRUE(above->each([&](Statement& s) { seen.push_back(s.int64(0)); }));
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 1, 2, 3, 4, 5}));

    auto count = db.scalar("SELECT count(*) FROM n WHERE v IS NULL");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->toInt(), 1);
  });
}

TEST(Statement, FailuresCarryTheirReason) {
  auto q = openWith("errors.sqlite", "CREATE TABLE u (name TEXT UNIQUE)");
  q->inDatabase([](Db& db) {
    struct Case {
      const char* sql;
      const char* fragment;  // of the message
    };
    for (const Case& c : {Case{"SELEC nonsense", "syntax"}, Case{"SELECT * FROM missing", "no such table"},
                          Case{"  -- nothing", "empty"},
                          Case{"SELECT 1; DELETE FROM u", "more than one statement"}}) {
      auto st = db.prepare(c.sql);
      ASSERT_FALSE(st) << c.sql;
      EXPECT_TRUE(st.error().is(Error::Code::Storage));
      EXPECT_NE(st.error().message().find(c.fragment), std::string::npos) << st.error().message();
      EXPECT_EQ(db.lastError(), st.error().message());
    }

    auto insert = db.prepare("INSERT INTO u (name) VALUES (?)");
    ASSERT_TRUE(insert);
    EXPECT_FALSE(insert->bindText(2, "no such parameter"));
    EXPECT_FALSE(insert->bindAll({}));
    EXPECT_FALSE(insert->bindAll({"a", "b"}));
    ASSERT_TRUE(insert->bindAll({"a"}));
    ASSERT_TRUE(insert->run());
    ASSERT_TRUE(insert->bindText(1, "a"));
    auto again = insert->run();
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message().find("UNIQUE"), std::string::npos) << describe(again);

    // A statement that was never prepared fails every call instead of crashing.
    Statement none;
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(none.bindInt64(1, 1));
    EXPECT_FALSE(none.step());
    EXPECT_TRUE(none.isNull(0));
  });
}

// A failed step inside a transaction rolls the whole transaction back even
// when the block does not look at the result, as a failed execute() does.
TEST(Statement, FailedStepDoomsTheTransaction) {
  auto q = openWith("doom.sqlite", "CREATE TABLE u (name TEXT UNIQUE)");
  EXPECT_FALSE(q->inTransaction([](Db& db) {
    auto insert = db.prepare("INSERT INTO u (name) VALUES (?)");
    if (!insert) return false;
    for (const char* name : {"a", "b", "a", "c"}) {
      if (!insert->bindText(1, name)) return false;
      (void)insert->run();  // the failure on the second "a" is the point
    }
    return true;
  }));
  // A statement that cannot even be prepared dooms it as well.
  EXPECT_FALSE(q->inTransaction([](Db& db) {
    if (!db.execute("INSERT INTO u (name) VALUES ('kept?')")) return false;
    (void)db.prepare("INSERT INTO nowhere VALUES (1)");  // fails
    return true;
  }));
  q->inDatabase([](Db& db) {
    auto n = db.scalar("SELECT count(*) FROM u");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->toInt(), 0);
  });
}

TEST(StatementDeathTest, OutlivingItsBlockStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto q = openWith("outlive.sqlite", "CREATE TABLE t (v)");
  EXPECT_DEATH(
      {
        Statement kept;
        q->inDatabase([&](Db& db) {
          auto st = db.prepare("SELECT v FROM t");
          if (st) kept = std::move(*st);
        });
      },
      "outlived");
}

// A long write replaces a table inside one exclusive transaction. A reader
// on the reader connection meanwhile gets the whole old table at once: it
// neither waits for the write (the writer waits for it) nor sees part of it.
TEST(DatabaseQueueReader, SeesTheWholeOldTableDuringALongReplace) {
  auto q = openWith("reader.sqlite", "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT)");
  q->inDatabase([](Db& db) {
    auto mode = db.scalar("PRAGMA journal_mode=WAL");
    ASSERT_TRUE(mode);
    ASSERT_EQ(mode->toText(), "wal");
  });
  const int kOld = 500, kNew = 800;
  ASSERT_TRUE(q->inTransaction([&](Db& db) {
    auto insert = db.prepare("INSERT INTO people (id, name) VALUES (?, ?)");
    if (!insert) return false;
    for (int i = 1; i <= kOld; ++i)
      if (!insert->bindInt64(1, i) || !insert->bindText(2, "old " + std::to_string(i)) || !insert->run())
        return false;
    return true;
  }));

  auto readAll = [&] {
    std::pair<int, int> countAndOld{0, 0};
    q->inReader([&](Db& db) {
      auto st = db.prepare("SELECT name FROM people ORDER BY id");
      ASSERT_TRUE(st) << st.error().describe();
      ASSERT_TRUE(st->each([&](Statement& s) {
        ++countAndOld.first;
        if (s.textView(0).substr(0, 4) == "old ") ++countAndOld.second;
      }));
    });
    return countAndOld;
  };

  std::promise<void> halfWritten, readerDone;
  auto halfWrittenSeen = halfWritten.get_future();
  auto readerFinished = readerDone.get_future().share();
  std::future<Result<void>> writer = std::async(std::launch::async, [&] {
    return q->inTransaction([&](Db& db) {
      if (!db.execute("DELETE FROM people")) return false;
      auto insert = db.prepare("INSERT INTO people (id, name) VALUES (?, ?)");
      if (!insert) return false;
      for (int i = 1; i <= kNew; ++i) {
        if (!insert->bindInt64(1, i) || !insert->bindText(2, "new " + std::to_string(i)) || !insert->run())
          return false;
        if (i == kNew / 2) {
          halfWritten.set_value();
          // The transaction stays open until the reader has finished.
          if (readerFinished.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(30))) !=
              std::future_status::ready)
            return false;
        }
      }
      return true;
    });
  });

  ASSERT_EQ(halfWrittenSeen.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(30))),
            std::future_status::ready);
  const auto during = readAll();
  readerDone.set_value();
  ASSERT_TRUE(writer.get());
  EXPECT_EQ(during, std::make_pair(kOld, kOld));

  // Once committed, the next reader block sees the whole new table.
  EXPECT_EQ(readAll(), std::make_pair(kNew, 0));
}

// All statements of one reader block see one state of the database, even
// when a write commits between them.
TEST(DatabaseQueueReader, OneBlockReadsOneSnapshotAndCannotWrite) {
  auto q = openWith("snapshot.sqlite", "PRAGMA journal_mode=WAL; CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1)");
  q->inReader([&](Db& db) {
    auto before = db.scalar("SELECT count(*) FROM t");
    ASSERT_TRUE(before);
    // A write from another thread commits while this block is reading.
    std::thread([&] {
      EXPECT_TRUE(q->inTransaction([](Db& w) { return w.execute("INSERT INTO t VALUES (2)"); }));
    }).join();
    auto after = db.scalar("SELECT count(*) FROM t");
    ASSERT_TRUE(after);
    EXPECT_EQ(before->toInt(), 1);
    EXPECT_EQ(after->toInt(), 1);

    EXPECT_FALSE(db.execute("INSERT INTO t VALUES (3)"));
    EXPECT_NE(db.lastError().find("readonly"), std::string::npos) << db.lastError();
  });
  q->inReader([](Db& db) {
    auto now = db.scalar("SELECT count(*) FROM t");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->toInt(), 2);
  });

  q->close();
  q->inReader([](Db& db) {
    EXPECT_FALSE(db.prepare("SELECT 1"));
    EXPECT_FALSE(db.lastError().empty());
  });
}
