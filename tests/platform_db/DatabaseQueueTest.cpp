#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/WaitScale.h"

using namespace platform;

namespace {

std::shared_ptr<DatabaseQueue> openFresh(const std::string& name = "t.sqlite") {
  auto q = DatabaseQueue::open(fs::join(fs::documentsDir(), name)).valueOr(nullptr);
  EXPECT_TRUE(q);
  q->inDatabase([](Db& db) {
    ASSERT_TRUE(db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, note TEXT, size REAL, data BLOB)"));
  });
  return q;
}

long long countItems(DatabaseQueue& q) {
  long long n = -1;
  q.inDatabase([&](Db& db) { n = db.scalar("SELECT count(*) FROM items")->toInt(); });
  return n;
}

}  // namespace

TEST(DatabaseQueue, FilesAreReadableByTheirOwnerOnly) {
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
  };
  const std::string path = fs::join(fs::documentsDir(), "t.sqlite");
  {
    auto q = openFresh();
    EXPECT_EQ(modeOf(path), 0600u);
    // Journals take the database's mode.
    q->inDatabase([](Db& db) { ASSERT_TRUE(db.execute("INSERT INTO items(name) VALUES('a')")); });
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      if (fs::exists(path + suffix)) { EXPECT_EQ(modeOf(path + suffix), 0600u) << suffix; }
  }
  // A database an earlier version left readable by all is closed on open.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  auto again = DatabaseQueue::open(path).valueOr(nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(countItems(*again), 1);
}

TEST(DatabaseQueue, BoundValuesRoundTripAndNullReadsAsUnset) {
  auto q = openFresh();
  q->inDatabase([](Db& db) {
    // Quotes, semicolons and SQL in a value stay data.
    std::string tricky = "O'Brien\"; DROP TABLE items; --";
    ASSERT_TRUE(db.execute("INSERT INTO items (name, note, size, data) VALUES (?, ?, ?, ?)",
                           {tricky, nullptr, 2.5, SqlValue::blob(std::string("a\0b", 3))}));
    EXPECT_EQ(db.lastInsertRowId(), 1);
    EXPECT_EQ(db.changes(), 1);
    ASSERT_TRUE(db.execute("INSERT INTO items (name, note) VALUES (?, ?)",
                           {"二", std::optional<std::string>("")}));

    auto rows = db.query("SELECT * FROM items ORDER BY id");
    ASSERT_TRUE(rows.ok) << rows.error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].string("name"), tricky);
    EXPECT_FALSE(rows[0].text("note").has_value());  // NULL is unset
    EXPECT_TRUE(rows[0].isNull("note"));
    EXPECT_EQ(rows[1].text("note"), std::optional<std::string>(""));  // empty is not unset
    EXPECT_DOUBLE_EQ(*rows[0].real("size"), 2.5);
    EXPECT_EQ(rows[0].blob("data")->size(), 3u);
    EXPECT_EQ(rows[1].string("NAME"), "二");  // any case finds the column
    EXPECT_FALSE(rows[1].text("missing").has_value());
    EXPECT_EQ(rows[1].int64("missing", 7), 7);
    EXPECT_TRUE(db.tableExists("items"));
    EXPECT_TRUE(db.columnExists("items", "note"));
    EXPECT_FALSE(db.tableExists("nope"));
  });
}

TEST(DatabaseQueue, ErrorsAreReportedNotThrown) {
  auto q = openFresh();
  q->inDatabase([](Db& db) {
    EXPECT_FALSE(db.execute("SELEC nonsense"));
    EXPECT_FALSE(db.lastError().empty());
    // Wrong number of values is refused rather than binding NULLs.
    EXPECT_FALSE(db.execute("INSERT INTO items (name) VALUES (?)", {}));
    EXPECT_FALSE(db.execute("INSERT INTO items (name) VALUES (?)", {"a", "b"}));
    auto r = db.query("SELECT * FROM missing_table");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(db.hadError());
  });
  EXPECT_EQ(countItems(*q), 0);
}

// execute() runs one statement. A second one after it was silently left
// out while the call reported success; it is refused, and nothing runs.
TEST(DatabaseQueue, SeveralStatementsInOneExecuteAreRefusedWhole) {
  auto q = openFresh();
  q->inDatabase([](Db& db) {
    EXPECT_FALSE(db.execute("INSERT INTO items (name) VALUES (?); INSERT INTO items (name) VALUES ('b')",
                            {"a"}));
    EXPECT_FALSE(db.lastError().empty());
    EXPECT_FALSE(db.query("SELECT 1; DELETE FROM items").ok);
    // A closing semicolon, blanks or a comment after the one statement are fine.
    EXPECT_TRUE(db.execute("INSERT INTO items (name) VALUES (?);  \n", {"c"}));
    EXPECT_TRUE(db.execute("INSERT INTO items (name) VALUES (?); -- the last one", {"d"}));
    EXPECT_TRUE(db.execute("INSERT INTO items (name) VALUES (?) ;; /* end */ ;", {"e"}));
  });
  EXPECT_EQ(countItems(*q), 3);
}

TEST(DatabaseQueue, TransactionRollsBackWhenAnyStatementFails) {
  auto q = openFresh();
  const Result<void> committed = q->inTransaction([](Db& db) {
    // The results are ignored on purpose: the block does not notice the
    // failure, the queue does.
    (void)db.execute("INSERT INTO items (name) VALUES (?)", {"a"});
    (void)db.execute("INSERT INTO items (name) VALUES (?)", {"b"});
    (void)db.execute("INSERT INTO items (name) VALUES (?)", {"a"});  // UNIQUE violation
    (void)db.execute("INSERT INTO items (name) VALUES (?)", {"c"});
    return true;
  });
  ASSERT_FALSE(committed);
  EXPECT_NE(committed.error().message().find("UNIQUE"), std::string::npos)
      << "the first failed statement says why: " << committed.error().message();
  EXPECT_EQ(countItems(*q), 0);

  // A block asking for rollback.
  EXPECT_FALSE(q->inTransaction([](Db& db) {
    EXPECT_TRUE(db.execute("INSERT INTO items (name) VALUES (?)", {"x"}));
    return false;
  }));
  EXPECT_EQ(countItems(*q), 0);

  // A failure in a nested block dooms the outer transaction as well.
  EXPECT_FALSE(q->inTransaction([&](Db& db) {
    EXPECT_TRUE(db.execute("INSERT INTO items (name) VALUES (?)", {"outer"}));
    q->inDatabase([](Db& inner) { EXPECT_FALSE(inner.execute("INSERT INTO items (nope) VALUES (1)")); });
    return true;
  }));
  EXPECT_EQ(countItems(*q), 0);

  // A throwing block rolls back and the exception goes on.
  EXPECT_THROW((void)q->inTransaction([](Db& db) -> bool {
                 EXPECT_TRUE(db.execute("INSERT INTO items (name) VALUES (?)", {"t"}));
                 throw std::runtime_error("boom");
               }),
               std::runtime_error);
  EXPECT_EQ(countItems(*q), 0);

  // After all that, a good transaction commits.
  EXPECT_TRUE(q->inTransaction([](Db& db) {
    return db.execute("INSERT INTO items (name) VALUES (?)", {"ok"});
  }));
  EXPECT_EQ(countItems(*q), 1);
}

TEST(DatabaseQueue, NestedTransactionIsASavepoint) {
  auto q = openFresh();
  EXPECT_TRUE(q->inTransaction([&](Db& db) {
    EXPECT_TRUE(db.execute("INSERT INTO items (name) VALUES (?)", {"kept"}));
    EXPECT_FALSE(q->inTransaction([](Db& inner) {
      EXPECT_TRUE(inner.execute("INSERT INTO items (name) VALUES (?)", {"dropped"}));
      return false;
    }));
    return true;
  }));
  q->inDatabase([](Db& db) {
    auto r = db.query("SELECT name FROM items");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].string("name"), "kept");
  });
}

TEST(DatabaseQueue, OneConnectionPerFileAndSerialisedFromThreads) {
  auto q = openFresh("shared/db.sqlite");  // the folder is created
  auto again = DatabaseQueue::open(fs::join(fs::documentsDir(), "shared/../shared/db.sqlite")).valueOr(nullptr);
  EXPECT_EQ(q.get(), again.get());

  // Many threads doing read-modify-write in transactions: serialised, so no
  // update is lost and none fails with "database is locked".
  q->inDatabase([](Db& db) {
    ASSERT_TRUE(db.execute("CREATE TABLE counter (n INTEGER)"));
    ASSERT_TRUE(db.execute("INSERT INTO counter VALUES (0)"));
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        const bool ok = q->inTransaction([](Db& db) {
          long long n = db.scalar("SELECT n FROM counter")->toInt();
          return db.execute("UPDATE counter SET n = ?", {n + 1});
        }).ok();
        if (!ok) ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  q->inDatabase([](Db& db) { EXPECT_EQ(db.scalar("SELECT n FROM counter")->toInt(), 400); });
}

TEST(DatabaseQueue, AFileDeletedOrReplacedWhileItsQueueIsHeldGetsANewQueue) {
  // Held open by one owner; someone else deletes the file, or moves another
  // in its place, and opens the path: that opener gets the file now there,
  // not the first owner's connection to the file that went.
  const std::string path = fs::join(fs::documentsDir(), "held.sqlite");
  const std::string other = fs::join(fs::documentsDir(), "other.sqlite");
  struct Case {
    const char* what;
    bool replaced;
  } cases[] = {{"deleted", false}, {"replaced", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto held = openFresh("held.sqlite");
    EXPECT_TRUE(held->isFileAtPath());
    if (c.replaced) {
      auto made = openFresh("other.sqlite");
      made.reset();
      ASSERT_TRUE(fs::move(other, path));
    } else {
      ASSERT_TRUE(fs::remove(path));
    }
    EXPECT_FALSE(held->isFileAtPath());
    auto now = DatabaseQueue::open(path).valueOr(nullptr);
    ASSERT_TRUE(now);
    EXPECT_NE(now.get(), held.get());
    EXPECT_TRUE(now->isFileAtPath());
    EXPECT_EQ(DatabaseQueue::open(path).valueOr(nullptr).get(), now.get()) << "one queue for the file now there";
    // The new file: empty after a deletion, the moved file's table after a replacement.
    bool hasItems = false;
    now->inDatabase([&](Db& db) { hasItems = db.tableExists("items"); });
    EXPECT_EQ(hasItems, c.replaced);
    // The first owner's writes never reach the file now there: SQLite
    // refuses to write a file that was moved away.
    held->inDatabase([](Db& db) {
      EXPECT_FALSE(db.execute("INSERT INTO items (name) VALUES ('old owner')"));
      EXPECT_NE(db.lastError().find("readonly"), std::string::npos) << db.lastError();
    });
    if (c.replaced) { EXPECT_EQ(countItems(*now), 0); }
    held.reset();
    now.reset();
    ASSERT_TRUE(fs::remove(path));
  }
}

TEST(DatabaseQueue, OpenFailsCleanlyWithTheReason) {
  // A folder where the file should be; a file where its folder should be.
  ASSERT_TRUE(fs::makeDir(fs::join(fs::documentsDir(), "adir")));
  ASSERT_TRUE(fs::writeFileAtomic(fs::join(fs::documentsDir(), "afile"), "x"));
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {fs::join(fs::documentsDir(), "adir"), "unable to open"},
      {fs::join(fs::documentsDir(), "afile/db.sqlite"), "Not a directory"},
      {"", "no database path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto q = DatabaseQueue::open(c.path);
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error().code(), Error::Code::Storage);
    EXPECT_NE(q.error().message().find(c.reason), std::string::npos) << q.error().message();
  }
}

TEST(DatabaseQueue, QuotedIdentifiersKeepNamesAsNames) {
  EXPECT_EQ(quoteIdentifier("plain"), "\"plain\"");
  EXPECT_EQ(quoteIdentifier("we\"ird"), "\"we\"\"ird\"");
  auto q = openFresh();
  q->inDatabase([](Db& db) {
    std::string name = "t\"; DROP TABLE items; --";
    ASSERT_TRUE(db.execute("CREATE TABLE " + quoteIdentifier(name) + " (v TEXT)"));
    EXPECT_TRUE(db.tableExists(name));
    EXPECT_TRUE(db.tableExists("items"));
  });
}

// Work handed to the background writer runs in the order it was handed
// over, tells its outcome on the main thread, and work that waits comes
// after it.
TEST(DatabaseQueue, WorkHandedToTheWriterRunsInOrderAndWorkThatWaitsComesAfterIt) {
  auto q = openFresh();
  std::vector<std::string> told;
  auto tell = [&](const char* what) {
    return [&told, what](Result<void> outcome) {
      EXPECT_TRUE(isMainThread());
      told.push_back(std::string(what) + ": " + (outcome ? "ok" : outcome.error().message()));
    };
  };
  BackgroundWriter::shared().pauseForTesting(true);
  for (const char* name : {"a", "b", "a"}) {
    q->inTransactionAsync(
        [name = std::string(name)](Db& db) { return db.execute("INSERT INTO items (name) VALUES (?)", {name}); },
        tell(name));
  }
  q->inDatabaseAsync([](Db& db) -> Result<void> {
    if (!db.execute("UPDATE items SET note = 'seen' WHERE name = 'b'")) return Error(Error::Code::Storage, db.lastError());
    return success();
  }, tell("note"));
  // Waits for the queued work, pause or not.
  EXPECT_EQ(countItems(*q), 2);
  BackgroundWriter::shared().pauseForTesting(false);
  MainLoop::shared().drainMain();
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[0], "a: ok");
  EXPECT_EQ(told[1], "b: ok");
  EXPECT_NE(told[2].find("UNIQUE"), std::string::npos) << told[2];
  EXPECT_EQ(told[3], "note: ok");
  q->inDatabase([](Db& db) { EXPECT_EQ(db.scalar("SELECT note FROM items WHERE name = 'b'")->toText(), "seen"); });
}

TEST(DatabaseQueue, AWriteAheadLogIsSetBeforeAnyWorkAndItsFilesArePrivate) {
  const std::string path = fs::join(fs::documentsDir(), "wal.sqlite");
  auto q = DatabaseQueue::open(path, DatabaseQueue::Options{.writeAheadLog = true}).valueOr(nullptr);
  ASSERT_TRUE(q);
  q->inTransactionAsync([](Db& db) { return db.execute("CREATE TABLE t (v INTEGER)") && db.execute("INSERT INTO t VALUES (1)"); });
  ASSERT_TRUE(BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  q->inDatabase([](Db& db) { EXPECT_EQ(db.scalar("PRAGMA journal_mode")->toText(), "wal"); });
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat info {};
    ASSERT_EQ(::stat((path + suffix).c_str(), &info), 0) << suffix;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
  }
}
