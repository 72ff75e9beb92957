// SQLite is opened by the first database, not at start; when it cannot be
// opened, every open of a database fails with the reason instead of the
// process failing to start or crashing. Each case runs in a process of
// its own (threadsafe death-test style starts the test program again), so
// that what an earlier test loaded does not count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/MappedLibraries.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace platform {
namespace {

using nimbra::test::isLibraryMapped;

class SqliteOnDemand : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SqliteOnDemand, TheFirstDatabaseOpensLibsqlite3NotBefore) {
  EXPECT_EXIT(
      {
        if (isLibraryMapped("libsqlite3")) std::exit(3);
        auto queue = DatabaseQueue::open(":memory:");
        if (!queue) {
          std::fprintf(stderr, "%s\n", queue.error().message().c_str());
          std::exit(4);
        }
        // The table works through what was looked up: a write, a read back.
        bool read = false;
        (*queue)->inDatabase([&](Db& db) {
          if (!db.execute("CREATE TABLE t (v TEXT)") || !db.execute("INSERT INTO t VALUES (?)", {std::string("kept")}))
            return;
          const auto value = db.scalar("SELECT v FROM t");
          read = value && value->toText() == "kept";
        });
        std::exit(!read ? 5 : isLibraryMapped("libsqlite3") ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SqliteOnDemand, WithoutLibsqlite3EveryOpenFailsWithTheReason) {
  const std::string missing = fs::join(nimbra::test::sandboxRoot(), "no-such/libsqlite3.so.0");
  // Never made: the library is asked for before the file.
  const std::string path = fs::join(nimbra::test::sandboxRoot(), "never.db");
  EXPECT_EXIT(
      {
        setenv("NIMBRA_SQLITE_LIBRARY", missing.c_str(), 1);
        auto first = DatabaseQueue::open(path);
        auto again = DatabaseQueue::open(":memory:");
        if (first || again) std::exit(3);
        if (first.error().code() != Error::Code::Storage) std::exit(4);
        std::fprintf(stderr, "[%s]\n", first.error().message().c_str());
        std::exit(again.error().message().find(missing) != std::string::npos ? 0 : 5);
      },
      ::testing::ExitedWithCode(0),
      "\\[cannot open the database .*never.db: keeping data in databases is not available: "
      ".*no-such/libsqlite3.so.0 could not be loaded \\(.*\\)\\]");
}

// Loaded ahead on the pool, the library serves the opens after it; a load
// ahead that fails leaves its reason to each open, as a load by the open
// would.
TEST_F(SqliteOnDemand, ALoadAheadOnThePoolServesTheOpensAfterIt) {
  const std::string missing = fs::join(nimbra::test::sandboxRoot(), "no-such/libsqlite3.so.0");
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "the library present" : "the library missing");
    EXPECT_EXIT(
        {
          if (!present) setenv("NIMBRA_SQLITE_LIBRARY", missing.c_str(), 1);
          DatabaseQueue::loadLibraryAhead();
          DatabaseQueue::loadLibraryAhead();  // once: the second asks nothing more
          if (!waitGlobalIdle(nimbra::test::scaledWait(10))) std::exit(3);
          if (isLibraryMapped("libsqlite3") != present) std::exit(4);
          auto queue = DatabaseQueue::open(":memory:");
          if (present) {
            bool read = false;
            if (queue) (*queue)->inDatabase([&](Db& db) { read = db.scalar("SELECT 7").has_value(); });
            std::exit(read ? 0 : 5);
          }
          if (queue) std::exit(6);
          std::exit(queue.error().message().find(missing) != std::string::npos ? 0 : 7);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace platform
