// Folders under "PersistStore" and the two SQLite databases.
#include <gtest/gtest.h>

#include "core/Session.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/WaitScale.h"

namespace nimbra {
namespace {

using platform::fs::exists;
using platform::fs::isDirectory;
using platform::fs::join;

// Checks where the session keeps its data on disk and what it puts there. A test names a server
// and a login with useLogin, calls initDB to make the folders and open the two queues, then
// createData to make and seed the tables; createData fails without initDB before it. Results are
// read back through the file system helpers and through SQL on the per-user database. All tests go
// through Session::current(), so a new useLogin with initDB moves the session to other folders and
// databases.
class StorageTest : public ::testing::Test {
 protected:
  static Session& data() { return Session::current(); }
  // A test that needs the databases must call initDB after this. serverFolderName follows the new
  // values at once and can be checked without it.
  static void useLogin(const std::string& ip, const std::string& port, const std::string& login) {
    data().settings().setServerIP(ip);
    data().settings().setServerPort(port);
    data().login().setLoginID(login);
  }
  static std::string store() { return Session::persistStorePath(); }

  // Names of the tables and the SYNCINFO rows of the per-user database.
  static std::vector<std::string> schema() {
    std::vector<std::string> out;
    // The lambda fills out by reference and out is returned right after, so inDatabase must have
    // run it before coming back. Joining as "name:sql" lets a caller compare whole definitions or
    // cut at the first colon.
    data().dbQueue()->inDatabase([&](platform::Db& db) {
      for (const auto& row : db.query("SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY name"))
        out.push_back(row.string("name") + ":" + row.string("sql"));
    });
    return out;
  }
  static std::vector<std::string> syncRows() {
    std::vector<std::string> out;
    data().dbQueue()->inDatabase([&](platform::Db& db) {
      for (const auto& row : db.query("SELECT ID, synctable, synclasttime FROM SYNCINFO ORDER BY ID"))
        out.push_back(row.string("ID") + "|" + row.string("synctable") + "|" + row.string("synclasttime"));
    });
    return out;
  }
};

TEST_F(StorageTest, FolderAndDatabaseNamesWithAndWithoutPort) {
  struct Case {
    const char* port;
    const char* folder;
    const char* database;
  } cases[] = {
      {"", "10.1.2.3", "10.1.2.3__db.sqlite"},
      {"8080", "10.1.2.3_8080", "10.1.2.3_8080_db.sqlite"},
  };
  for (const auto& c : cases) {
    useLogin("10.1.2.3", c.port, "user1");
    data().initDB();
    const std::string server = join(store(), c.folder);
    EXPECT_TRUE(isDirectory(server)) << server;
    EXPECT_TRUE(isDirectory(join(server, "user1")));
    EXPECT_EQ(data().directoryDatabasePath(), join(server, c.database));
    EXPECT_EQ(data().userDatabasePath(), join(join(server, "user1"), "nimbra.db"));
    ASSERT_TRUE(data().dbQueue());
    ASSERT_TRUE(data().dbQueue_Old());
    EXPECT_TRUE(exists(join(server, c.database)));
    EXPECT_TRUE(exists(join(join(server, "user1"), "nimbra.db")));
  }
}

TEST_F(StorageTest, ServerFoldersOfDifferentServersNeverCollide) {
  // Folders of common servers keep the names earlier versions gave them.
  struct Named {
    const char* ip;
    const char* port;
    const char* folder;
  } kept[] = {
      {"10.1.2.3", "", "10.1.2.3"},           {"10.1.2.3", "8080", "10.1.2.3_8080"},
      {"oa.example.com", "443", "oa.example.com_443"}, {"[::1]", "8080", "[::1]_8080"},
      {"oa_server", "", "oa%5Fserver"},       {"a", "1_80", "a_1%5F80"},
  };
  // An underscore inside a host or port becomes %5F, so the one bare underscore left is the
  // joiner. Host "a" with port "1_80" gives a_1%5F80, which cannot be mistaken for host "a_1" with
  // port "80". Dots, colons and brackets stay.
  for (const auto& c : kept) {
    useLogin(c.ip, c.port, "user1");
    EXPECT_EQ(data().serverFolderName(), c.folder) << c.ip << " " << c.port;
  }

  // Pairs that joined into one name before: each server keeps its own list.
  struct Pair {
    const char* ip1;
    const char* port1;
    const char* ip2;
    const char* port2;
  } pairs[] = {{"a_1", "", "a", "1"}, {"a_1", "80", "a", "1_80"}, {"a_1_80", "", "a_1", "80"}};
  // Host "a_1" with port "80" opens the second pair and closes the third. Under a single login,
  // the row written in the second pair would still be there in the third and break the count of 0.
  int n = 0;
  for (const auto& p : pairs) {
    // A login of its own per pair: the pairs share servers among them.
    const std::string login = "user" + std::to_string(++n);
    useLogin(p.ip1, p.port1, login);
    data().initDB();
    ASSERT_TRUE(data().createData());
    const std::string first = data().serverFolderPath();
    data().dbQueue()->inDatabase([](platform::Db& db) {
      // A failed ASSERT in a lambda returns from the lambda only: the failure is recorded, but the
      // test body carries on.
      ASSERT_TRUE(db.execute("INSERT INTO LISTDATA(module) VALUES(?)", {"first"}));
    });
    useLogin(p.ip2, p.port2, login);
    data().initDB();
    ASSERT_TRUE(data().createData());
    EXPECT_NE(data().serverFolderPath(), first) << p.ip2 << " " << p.port2;
    EXPECT_NE(platform::fs::parentDir(data().dbQueue_Old()->path()), first);
    data().dbQueue()->inDatabase([](platform::Db& db) {
      EXPECT_EQ(db.scalar("SELECT count(*) FROM LISTDATA")->toInt(), 0);
    });
  }
}

TEST_F(StorageTest, FolderOfAnEarlierVersionIsFoundUnderItsNewName) {
  // Written by an earlier version, which joined host and port unescaped.
  auto seed = [](const std::string& folder) {
    ASSERT_TRUE(platform::fs::makeDir(join(join(store(), folder), "user1")));
    ASSERT_TRUE(platform::fs::writeFileAtomic(join(join(store(), folder), "user1/mark"), folder));
  };
  seed("oa_server");
  seed("oa_server_8080");
  seed("a_1");  // host "a" with port "1" owns it still; host "a_1" starts afresh

  struct Case {
    const char* ip;
    const char* port;
    const char* mark;  // "" when the server starts without data
  } cases[] = {
      {"a_1", "", ""},
      {"oa_server", "", "oa_server"},
      {"oa_server", "8080", "oa_server_8080"},
      {"a", "1", "a_1"},
  };
  // Order matters: host "a_1" comes first, while the old folder a_1 is still unclaimed, and must
  // not take it. The last case then finds the mark still there for host "a" with port "1".
  for (const auto& c : cases) {
    useLogin(c.ip, c.port, "user1");
    data().initDB();
    const auto mark = platform::fs::readFile(join(data().userFolderPath(), "mark"));
    EXPECT_EQ(mark.value_or(""), c.mark) << c.ip << " " << c.port;
  }
  // The bare oa_server names are gone, so those folders were moved, not copied.
  EXPECT_EQ(platform::fs::list(store()),
            (std::vector<std::string>{"a%5F1", "a_1", "oa%5Fserver", "oa%5Fserver_8080"}));
}

TEST_F(StorageTest, CreateDataMakesTheTablesAndSeedsOnce) {
  useLogin("10.1.2.3", "", "user1");
  data().initDB();
  ASSERT_TRUE(data().createData());
  const auto tables = schema();
  std::vector<std::string> names;
  for (const auto& t : tables) names.push_back(t.substr(0, t.find(':')));
  // Names sort by byte value, which puts lower-case sqlite_sequence last. SQLite adds that table
  // itself when a table uses AUTOINCREMENT.
  EXPECT_EQ(names, (std::vector<std::string>{"HRMCOMPANY", "HRMDEPARTMENT", "HRMGROUP",
                                             "HRMGROUPMEMBER", "HRMRESOURCE", "HRMSUBCOMPANY",
                                             "LISTDATA", "MESSAGERDATA", "PAGEDATA",
                                             "SCHEDULEDATA", "SCHEDULETYPE", "SYNCINFO",
                                             "sqlite_sequence"}));
  const std::vector<std::string> seeded{
      "1|HrmResource|0",    "2|HrmDepartment|0", "3|HrmSubCompany|0", "4|HrmGroup|0",
      "5|HrmGroupMember|0", "6|HrmCompany|0",    "7|WorkPlanType|0"};
  EXPECT_EQ(syncRows(), seeded);

  // Rows written meanwhile survive a second run, which adds nothing.
  data().dbQueue()->inDatabase([](platform::Db& db) {
    // Moves the first row off its seed value 0, so a second seeding that overwrote rows would
    // show, not just one that added some.
    ASSERT_TRUE(db.execute("UPDATE SYNCINFO SET synclasttime=? WHERE synctable=?", {"20260302", "HrmResource"}));
    ASSERT_TRUE(db.execute("INSERT INTO LISTDATA(module,scope,detail) VALUES(?,?,?)", {"1", "2", "3"}));
  });
  data().initDB();  // the home reopens the queues on every load
  ASSERT_TRUE(data().createData());
  EXPECT_EQ(schema(), tables);
  auto rows = syncRows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "1|HrmResource|20260302");
  data().dbQueue()->inDatabase([](platform::Db& db) {
    EXPECT_EQ(db.scalar("SELECT count(*) FROM LISTDATA")->toInt(), 1);
  });
}

TEST_F(StorageTest, ScheduleTableKeepsItsIntegerDefault) {
  useLogin("10.1.2.3", "", "user1");
  data().initDB();
  ASSERT_TRUE(data().createData());
  data().dbQueue()->inDatabase([](platform::Db& db) {
    // Leaves isdeleted out so that the column default fills it. Checking the type as well catches
    // a default stored as the text '0'.
    ASSERT_TRUE(db.execute("INSERT INTO SCHEDULEDATA(mid,title) VALUES(?,?)", {"m1", "t"}));
    auto value = db.scalar("SELECT isdeleted FROM SCHEDULEDATA");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type(), platform::SqlValue::Type::Integer);
    EXPECT_EQ(value->toInt(), 0);
  });
}

TEST_F(StorageTest, TwoLoginsShareTheDirectoryDatabaseOnly) {
  useLogin("10.1.2.3", "8080", "user1");
  data().initDB();
  ASSERT_TRUE(data().createData());
  const std::string directory1 = data().dbQueue_Old()->path();
  const std::string user1 = data().dbQueue()->path();
  data().dbQueue()->inDatabase([](platform::Db& db) {
    ASSERT_TRUE(db.execute("INSERT INTO LISTDATA(module) VALUES(?)", {"mine"}));
  });

  useLogin("10.1.2.3", "8080", "user2");
  data().initDB();
  ASSERT_TRUE(data().createData());
  EXPECT_EQ(data().dbQueue_Old()->path(), directory1);
  EXPECT_NE(data().dbQueue()->path(), user1);
  data().dbQueue()->inDatabase([](platform::Db& db) {
    EXPECT_EQ(db.scalar("SELECT count(*) FROM LISTDATA")->toInt(), 0);
  });
}

TEST_F(StorageTest, CreateDataWithoutInitDBReportsFailure) {
  // Needs a session with no open queue, and expects a plain false instead of a crash.
  EXPECT_FALSE(data().createData());
}

TEST_F(StorageTest, NamesNeverLeaveTheStore) {
  struct Case {
    const char* name;
    const char* folder;
  } cases[] = {
      {"user1", "user1"},   {"张三", "张三"},     {"..", "%2E%2E"},  {".", "%2E"},
      {"", "%"},            {"a/b", "a%2Fb"},    {"../x", "..%2Fx"}, {"50%", "50%25"},
      {"%2E%2E", "%252E%252E"},
  };
  // A percent sign is escaped too, so the literal name "%2E%2E" cannot meet the escaped form of
  // "..". The dots of "../x" stay, because with its slash escaped it is one ordinary name. An
  // empty name becomes a lone "%", which a real "%" cannot produce, as it turns into %25.
  for (const auto& c : cases) {
    EXPECT_EQ(Session::safeFolderName(c.name), c.folder) << c.name;
  }

  // A hostile login id and host still put every file inside PersistStore.
  useLogin("../../etc", "", "../..");
  data().initDB();
  ASSERT_TRUE(data().createData());
  EXPECT_TRUE(isDirectory(join(join(store(), "..%2F..%2Fetc"), "..%2F..")));
  useLogin("../../etc", "", "..");
  data().initDB();
  ASSERT_TRUE(data().createData());
  const std::string server = join(store(), "..%2F..%2Fetc");
  EXPECT_EQ(data().userDatabasePath(), join(join(server, "%2E%2E"), "nimbra.db"));
  EXPECT_TRUE(exists(data().userDatabasePath()));
  EXPECT_TRUE(exists(join(server, "..%2F..%2Fetc__db.sqlite")));
  EXPECT_FALSE(exists(join(platform::fs::documentsDir(), "nimbra.db")));
  // The settings land on the background writer: its temporary file is
  // not what the folder keeps.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  // The list is exact, so a stray file or folder beside PersistStore fails too. The plist is there
  // because the flush has written the settings out.
  EXPECT_EQ(platform::fs::list(platform::fs::documentsDir()),
            (std::vector<std::string>{"Nimbra.plist", "PersistStore"}));
}

}  // namespace
}  // namespace nimbra
