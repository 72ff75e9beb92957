/*
 * Checks that writing a server reply to the directory tables either replaces a whole table
 * together with its sync stamp or changes nothing. A test typically hands a reply to one of the
 * QuelorDBUtils insert functions, then reads the rows back with plain SQL through column() and the
 * stored time through stamp(). Steps within a test build on each other: an early write lays down
 * rows and a stamp that a later refused or failed write must leave as they were. Other tests cover
 * a temporary table left behind, a reader running beside the writer, and calls made with no
 * database at all.
 */
#include <atomic>
#include <thread>

#include "tests/directory/DirectoryFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

// Both arguments are pasted in as raw JSON, so a string timestamp has to bring its own quotes:
// rows "[]" and timestamp "\"t1\"" give {"timestamp":"t1","data":[]}.
Value people(const char* rows, const char* timestamp = "\"2026-03-01 10:00:00\"") {
  return Value::parse(std::string(R"({"timestamp":)") + timestamp + R"(,"data":)" + rows + "}");
}

TEST_F(DirectoryTest, CreateTableMakesEveryTableAndResetsOnlyThisServersStamps) {
  for (const char* t : {"HrmResource", "HrmDepartment", "HrmSubCompany", "HrmGroup", "SyncInfo", "HrmGroupMember",
                        "HrmCompany", "SCHEDULETYPE", "SCHEDULEDATA", "WorkFlow"})
    EXPECT_TRUE(tableExists(t)) << t;
  // Seven of the ten tables have a stamp, each starting at "0"; SyncInfo itself, SCHEDULETYPE and
  // SCHEDULEDATA have none. Reading by id also pins the order in which the stamps are created.
  EXPECT_EQ(column("SELECT syncType || '=' || syncLastTime FROM SyncInfo WHERE syncServer = ? ORDER BY id", {kServer}),
            (std::vector<std::string>{"HrmResource=0", "HrmDepartment=0", "HrmSubCompany=0", "HrmGroup=0",
                                      "HrmGroupMember=0", "HrmCompany=0", "WorkFlow=0"}));

  // This write moves the HrmResource stamp away from "0"; without it the reset checked after the
  // second createTable() would prove nothing.
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(people(R"([{"ID":1,"Name":"Ann","PYName":"a"}])")));
  queue->inDatabase([](platform::Db& db) {
    ASSERT_TRUE(db.execute("insert into SyncInfo(syncServer,syncType,syncLastTime) values('other_1','HrmResource','9')"));
  });
  ASSERT_TRUE(QuelorDBUtils::createTable());
  EXPECT_EQ(column("SELECT Name FROM HrmResource"), (std::vector<std::string>{"Ann"}));  // rows kept
  EXPECT_EQ(stamp("HrmResource"), "0");
  // Counted over all servers, unlike the first query, which filters on syncServer.
  EXPECT_EQ(column("SELECT COUNT(*) FROM SyncInfo"), (std::vector<std::string>{"7"}));
}

TEST_F(DirectoryTest, PeopleInsertConvertsShoworderInitialsLoginAndSelectionMark) {
  // Each case pairs one JSON row with the text expected in three columns, where SQL NULL reads as
  // "NULL". Login ids are expected in lower case ("A.Lee" becomes "a.lee"). The IDs must run from
  // 1 upwards in array order, because the checking loop works out the id from a case's position.
  struct Case {
    const char* row;
    const char* showorder;
    const char* pyName;
    const char* loginid;
  } cases[] = {
      // An empty order sorts first; a given one is kept.
      {R"({"ID":1,"Name":"Ann Lee","showorder":"","PYName":"al","loginid":"ann"})", "-99999999", "al", "ann"},
      {R"({"ID":2,"Name":"Bo","showorder":"7","PYName":"b","loginid":"bo"})", "7", "b", "bo"},
      // Initials from the transliterated name, case kept.
      {R"({"ID":3,"Name":"张三","showorder":1,"PYName":"","loginid":"ZhangSan"})", "1", "zs", "zhangsan"},
      {R"({"ID":4,"Name":"Ann Lee","showorder":1,"loginid":"A.Lee"})", "1", "AL", "a.lee"},
      {R"({"ID":5,"Name":"Ann  Lee","showorder":1})", "1", "AL", "NULL"},
      // A transliteration that ends with a blank keeps the row's own value.
      {R"({"ID":6,"Name":"Ann ","showorder":1,"PYName":""})", "1", "", "NULL"},
      {R"({"ID":7,"Name":"Ann ","showorder":1})", "1", "NULL", "NULL"},
      // No name at all: empty initials.
      {R"({"ID":8,"showorder":1,"isClicked":"1"})", "1", "", "NULL"},
  };
  std::string rows = "[";
  // The opening bracket alone has size 1, so the first row gets no comma and each later one does.
  for (const auto& c : cases) rows += std::string(rows.size() > 1 ? "," : "") + c.row;
  rows += "]";
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(people(rows.c_str())));

  for (const auto& c : cases) {
    // The pointer difference is the zero-based index: the third case gives 2 + 1, matching its
    // "ID":3.
    const std::string id = std::to_string(&c - cases + 1);
    EXPECT_EQ(column("SELECT showorder FROM HrmResource WHERE resourceid = ?", {id}),
              std::vector<std::string>{c.showorder}) << c.row;
    EXPECT_EQ(column("SELECT PYName FROM HrmResource WHERE resourceid = ?", {id}), std::vector<std::string>{c.pyName})
        << c.row;
    EXPECT_EQ(column("SELECT loginid FROM HrmResource WHERE resourceid = ?", {id}),
              std::vector<std::string>{c.loginid}) << c.row;
    // The selection mark starts at 0 whatever the reply says; the last case sends "isClicked":"1"
    // and still gets 0.
    EXPECT_EQ(column("SELECT isClicked FROM HrmResource WHERE resourceid = ?", {id}), std::vector<std::string>{"0"});
  }
  // SQLite sorts text after every number, so a default order stored as text would put the row last
  // instead of first.
  EXPECT_EQ(column("SELECT typeof(showorder) FROM HrmResource WHERE resourceid = 1"),
            std::vector<std::string>{"integer"});
  EXPECT_EQ(stamp("HrmResource"), "2026-03-01 10:00:00");
  // The copy the rows were built in is gone; the table has its own columns.
  EXPECT_FALSE(tableExists("HrmResource_Temp"));
  EXPECT_EQ(column("SELECT name FROM pragma_table_info('HrmResource') ORDER BY cid").size(), 20u);
  // A table made by CREATE TABLE AS SELECT has no primary key in SQLite, so this fails if the
  // swapped-in table was merely copied that way.
  EXPECT_EQ(column("SELECT pk FROM pragma_table_info('HrmResource') WHERE name = 'resourceid'"),
            std::vector<std::string>{"1"});
}

TEST_F(DirectoryTest, EachWriteReplacesTheWholeTableAndStampsIt) {
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(people(R"([{"ID":1,"Name":"Old","PYName":"o"}])", "\"t1\"")));
  // Both rows carry id 2, so the key clash falls inside one reply. The write must succeed with the
  // first row, not fail and not let "Repeat" overwrite "New".
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(
      people(R"([{"ID":2,"Name":"New","PYName":"n"},{"ID":2,"Name":"Repeat","PYName":"r"}])", "\"t2\"")));
  // The old rows are gone; a repeated id keeps its first row.
  EXPECT_EQ(column("SELECT resourceid || Name FROM HrmResource"), (std::vector<std::string>{"2New"}));
  EXPECT_EQ(stamp("HrmResource"), "t2");

  // Runs the same replace-and-stamp check over the writers that share this signature. The check
  // query joins the columns of interest into one string per row. Repeats differ by table: the
  // second HrmGroup row with id 7 is dropped, while HrmGroupMember keeps the pair 7-3 twice.
  // HrmCompany has rules of its own and is tested separately.
  struct Case {
    platform::Result<QuelorDBUtils::TableWrite> (*write)(const Value&);
    const char* table;
    const char* rows;
    const char* check;
    std::vector<std::string> expected;
  } cases[] = {
      {QuelorDBUtils::insertDataToHrmDepartment, "HrmDepartment",
       R"([{"ID":5,"Name":"Sales","supDepartmentID":0,"showorder":"","SubCompanyID":2}])",
       "SELECT id || ':' || showorder || ':' || SubCompanyID FROM HrmDepartment", {"5:-99999999:2"}},
      {QuelorDBUtils::insertDataToHrmSubCompany, "HrmSubCompany",
       R"([{"ID":2,"Name":"North","supSubCompanyID":0,"showorder":"3","companyID":1}])",
       "SELECT id || ':' || showorder || ':' || companyID FROM HrmSubCompany", {"2:3:1"}},
      {QuelorDBUtils::insertDataToHrmGroup, "HrmGroup",
       R"([{"ID":7,"Name":"Team","groupType":1,"UserID":3},{"ID":7,"Name":"Dup"}])",
       "SELECT id || Name FROM HrmGroup", {"7Team"}},
      {QuelorDBUtils::insertDataToHrmGroupMember, "HrmGroupMember",
       R"([{"GroupID":7,"UserID":3},{"GroupID":7,"UserID":3}])", "SELECT GroupID || '-' || UserID FROM HrmGroupMember",
       {"7-3", "7-3"}},
      {QuelorDBUtils::insertDataToWorkFlow, "WorkFlow",
       R"([{"dsporder":"2","id":"10","isParent":"1","name":"Finance","parent":"0"}])",
       "SELECT id || name FROM WorkFlow", {"10Finance"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.write(people(c.rows, "\"s1\""))) << c.table;
    EXPECT_EQ(column(c.check), c.expected) << c.table;
    EXPECT_EQ(stamp(c.table), "s1") << c.table;
    // A second write replaces, not appends.
    ASSERT_TRUE(c.write(people("[]", "\"s2\""))) << c.table;
    // An empty list is a valid reply: it empties the table and still moves the stamp from "s1" to
    // "s2".
    EXPECT_TRUE(column(c.check).empty()) << c.table;
    EXPECT_EQ(stamp(c.table), "s2") << c.table;
  }
  // A reply without "timestamp" stores no time.
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmGroup(Value::parse(R"({"data":[]})")));
  EXPECT_EQ(stamp("HrmGroup"), "NULL");
  // A type whose stored time is NULL is left out of the result, so a caller finds no entry instead
  // of an empty time.
  EXPECT_EQ(QuelorDBUtils::queryDataFromSyncInfo().count("HrmGroup"), 0u);
}

TEST_F(DirectoryTest, AFailedStatementRollsTheWholeWriteBackAndKeepsTheStamp) {
  // Three tables are filled, though only HrmGroup is written again below, so the checks also show
  // that the failure leaves the neighbouring tables alone.
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(people(R"([{"ID":1,"Name":"Ann","PYName":"a"}])", "\"old\"")));
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmGroup(people(R"([{"ID":7,"Name":"Team"}])", "\"old\"")));
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmSubCompany(people(R"([{"ID":2,"Name":"North"}])", "\"old\"")));

  // A statement failing half-way through the rows (a trigger planted for it).
  queue->inDatabase([](platform::Db& db) {
    // RAISE(ABORT) undoes only the failing statement in SQLite and leaves the transaction open.
    // The removal of "Team" and the storing of row "A" therefore come undone only if the write
    // rolls back as a whole.
    ASSERT_TRUE(db.execute("CREATE TRIGGER planted BEFORE INSERT ON HrmGroup WHEN NEW.Name = 'B' "
                           "BEGIN SELECT RAISE(ABORT, 'planted'); END"));
  });
  const auto failed = QuelorDBUtils::insertDataToHrmGroup(
      people(R"([{"ID":8,"Name":"A"},{"ID":9,"Name":"B"},{"ID":10,"Name":"C"}])", "\"new\""));
  ASSERT_FALSE(failed);
  // The code tells a database failure apart from a malformed reply, which is reported as BadReply
  // further down.
  EXPECT_TRUE(failed.error().is(platform::Error::Code::Storage)) << failed.error().describe();

  EXPECT_EQ(column("SELECT Name FROM HrmResource"), (std::vector<std::string>{"Ann"}));
  EXPECT_EQ(column("SELECT Name FROM HrmGroup"), (std::vector<std::string>{"Team"}));
  EXPECT_EQ(column("SELECT Name FROM HrmSubCompany"), (std::vector<std::string>{"North"}));
  for (const char* t : {"HrmResource", "HrmGroup", "HrmSubCompany"}) EXPECT_EQ(stamp(t), "old") << t;
  EXPECT_FALSE(tableExists("HrmResource_Temp"));

  // Without the bookkeeping table the stamp cannot be written: nothing is.
  queue->inDatabase([](platform::Db& db) { ASSERT_TRUE(db.execute("DROP TABLE SyncInfo")); });
  // Rows and stamp stand or fall together: the reply is fine, but its stamp has nowhere to go, so
  // Ann must stay. This part comes last because stamp() has nothing to read once SyncInfo is
  // dropped.
  EXPECT_FALSE(QuelorDBUtils::insertDataToHrmResource(people(R"([{"ID":3,"Name":"Cy","PYName":"c"}])")));
  EXPECT_EQ(column("SELECT Name FROM HrmResource"), (std::vector<std::string>{"Ann"}));
}

TEST_F(DirectoryTest, RepliesWithoutARowListChangeNothing) {
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(people(R"([{"ID":1,"Name":"Ann","PYName":"a"}])", "\"old\"")));
  ASSERT_TRUE(QuelorDBUtils::insertDataToWorkFlow(people(R"([{"id":"1","name":"F","isParent":"1"}])", "\"old\"")));
  // The ways a reply can lack a usable list: not an object, no "data", "data" that is no array, or
  // an array with an element that is no object. In the mixed list a good row precedes "junk", so a
  // writer that stored rows before checking the whole list would replace Ann with Bo.
  const char* replies[] = {
      "null", "{}", R"({"errorno":"005","errormsg":"expired"})", R"({"timestamp":"new"})",
      R"({"data":"none","timestamp":"new"})", R"({"data":{"ID":1},"timestamp":"new"})",
      R"({"data":[{"ID":2,"Name":"Bo"},"junk"],"timestamp":"new"})", "[]",
  };
  for (const char* reply : replies) {
    const Value v = Value::parse(reply);
    EXPECT_FALSE(QuelorDBUtils::insertDataToHrmResource(v)) << reply;
    EXPECT_FALSE(QuelorDBUtils::insertDataToWorkFlow(v)) << reply;
    EXPECT_FALSE(QuelorDBUtils::insertDataToHrmCompany(v)) << reply;
  }
  EXPECT_EQ(column("SELECT Name FROM HrmResource"), (std::vector<std::string>{"Ann"}));
  EXPECT_EQ(column("SELECT name FROM WorkFlow"), (std::vector<std::string>{"F"}));
  EXPECT_EQ(stamp("HrmResource"), "old");
  EXPECT_EQ(stamp("WorkFlow"), "old");
  // No company was written in this test, so the stamp still has the "0" it got when the tables
  // were created.
  EXPECT_EQ(stamp("HrmCompany"), "0");
}

TEST_F(DirectoryTest, CompanyKeepsTheFirstRowRefusesMalformedAndAcceptsAnEmptyList) {
  // Three rows arrive and only the first is stored; the others are no error, and the stamp is
  // written as usual.
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmCompany(
      people(R"([{"ID":1,"Name":"Acme"},{"ID":2,"Name":"Second"},{"ID":3,"Name":"Third"}])", "\"c1\"")));
  EXPECT_EQ(column("SELECT ID || Name FROM HrmCompany"), (std::vector<std::string>{"1Acme"}));
  EXPECT_EQ(stamp("HrmCompany"), "c1");

  // A company row without a name or an id refuses the whole reply. That is stricter than the
  // people table, where a row without an id is skipped and the rest is stored.
  for (const char* rows : {R"([{"ID":4}])", R"([{"Name":"NoId"}])"}) {
    EXPECT_FALSE(QuelorDBUtils::insertDataToHrmCompany(people(rows, "\"c2\""))) << rows;
    EXPECT_EQ(column("SELECT ID || Name FROM HrmCompany"), (std::vector<std::string>{"1Acme"}));
    EXPECT_EQ(stamp("HrmCompany"), "c1");
  }

  // A well-formed reply of a server without a company is stored as such, so
  // the sync can finish instead of asking again for ever.
  EXPECT_TRUE(QuelorDBUtils::insertDataToHrmCompany(people("[]", "\"c3\"")));
  EXPECT_TRUE(column("SELECT ID FROM HrmCompany").empty());
  EXPECT_EQ(stamp("HrmCompany"), "c3");
}

TEST_F(DirectoryTest, ALeftOverCopyDoesNotAddItsRows) {
  // The planted copy has just two columns and a row with id 99. If the write reused it instead of
  // starting afresh, the stale row or the narrow layout would end up in HrmResource.
  queue->inDatabase([](platform::Db& db) {
    ASSERT_TRUE(db.execute("CREATE TABLE HrmResource_Temp (resourceid INTEGER PRIMARY KEY, Name TEXT)"));
    ASSERT_TRUE(db.execute("INSERT INTO HrmResource_Temp VALUES (99, 'Stale')"));
  });
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(people(R"([{"ID":1,"Name":"Ann","PYName":"a"}])")));
  EXPECT_EQ(column("SELECT resourceid FROM HrmResource"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(column("SELECT name FROM pragma_table_info('HrmResource') ORDER BY cid").size(), 20u);
}

TEST_F(DirectoryTest, ReadersOnTheirOwnConnectionSeeTheWholeOldOrTheWholeNewTable) {
  // Every row is in department 7, so the reader's query for that department returns the size of
  // the whole table.
  auto reply = [](int count) {
    Value rows = Value::array();
    for (int i = 1; i <= count; ++i)
      rows.push_back({{"ID", i}, {"Name", "P" + std::to_string(i)}, {"PYName", "p"}, {"DepartmentID", 7}});
    return Value{{"timestamp", std::to_string(count)}, {"data", rows}};
  };
  // With only 300 and 600 rows ever written, any other count means the reader saw a table in the
  // middle of a change.
  const Value small = reply(300), large = reply(600);
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(small));

  std::atomic<bool> done{false};
  // Needs no lock: only the reader thread touches it until join(), and the main thread looks at it
  // afterwards. The flag is shared while both threads run and so is atomic.
  std::set<size_t> seen;
  std::thread reader([&] {
    while (!done) seen.insert(QuelorDBUtils::queryInformationBydepartmentID("7").size());
  });
  bool allWritten = true;
  // The table starts small, so the even turns write the large reply and each write changes the row
  // count. Results are gathered, not asserted here: an ASSERT would leave the function with the
  // thread still joinable, which ends the process.
  for (int i = 0; i < 20; ++i) allWritten &= QuelorDBUtils::insertDataToHrmResource(i % 2 ? small : large).ok();
  done = true;
  reader.join();
  EXPECT_TRUE(allWritten);
  // Without this the loop below would pass even if the reader had never finished a query.
  EXPECT_FALSE(seen.empty());
  // Never an empty or half-filled table.
  for (size_t count : seen) EXPECT_TRUE(count == 300 || count == 600) << count;
}

// A row whose "ID" cannot be an integer key is skipped and counted; the rest
// of the table is stored and stamped, so the next sync does not fail on it
// again for ever.
TEST_F(DirectoryTest, RowsWhoseIdIsNotAnIntegerAreSkippedAndCountedWhileTheOthersAreStored) {
  // The function needs its full name because the variable people is already in scope in its own
  // initializer and hides it. Accepted are whole numbers within signed 64 bits, also as digits in
  // text ("98") or written 4.0. 18446744073709551615 is too large, while -9223372036854775808 just
  // fits.
  const auto people = QuelorDBUtils::insertDataToHrmResource(::nimbra::test::people(R"([
      {"ID":1,"Name":"Ann","PYName":"a"}, {"ID":"x1","Name":"Text"}, {"ID":2.5,"Name":"Fraction"},
      {"ID":null,"Name":"Null"}, {"Name":"Missing"}, {"ID":true,"Name":"Bool"}, {"ID":[3],"Name":"List"},
      {"ID":18446744073709551615,"Name":"TooLarge"}, {"ID":"","Name":"Empty"}, {"ID":"7 ","Name":"Blank"},
      {"ID":"98","Name":"TextNumber","PYName":"t"}, {"ID":4.0,"Name":"Whole","PYName":"w"},
      {"ID":-9223372036854775808,"Name":"Lowest","PYName":"l"}])", "\"t9\""));
  ASSERT_TRUE(people) << people.error().describe();
  EXPECT_EQ(people->stored, 4u);
  // Thirteen rows came in: four stored and nine skipped, so each row is counted exactly once.
  EXPECT_EQ(people->skipped, 9u);
  EXPECT_EQ(column("SELECT resourceid || ':' || Name FROM HrmResource ORDER BY resourceid"),
            (std::vector<std::string>{"-9223372036854775808:Lowest", "1:Ann", "4:Whole", "98:TextNumber"}));
  EXPECT_EQ(stamp("HrmResource"), "t9");

  // The other tables keyed by the id the same way.
  const auto groups = QuelorDBUtils::insertDataToHrmGroup(
      ::nimbra::test::people(R"([{"ID":8,"Name":"A"},{"ID":"y","Name":"B"}])", "\"g\""));
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->stored, 1u);
  EXPECT_EQ(groups->skipped, 1u);
  // Here the bad row comes first, so skipping it must not end the reading of the list.
  const auto subs = QuelorDBUtils::insertDataToHrmSubCompany(
      ::nimbra::test::people(R"([{"ID":"z","Name":"Bad"},{"ID":2,"Name":"North"}])", "\"s\""));
  ASSERT_TRUE(subs);
  EXPECT_EQ(subs->skipped, 1u);
  EXPECT_EQ(column("SELECT Name FROM HrmSubCompany"), (std::vector<std::string>{"North"}));
  const auto departments = QuelorDBUtils::insertDataToHrmDepartment(
      ::nimbra::test::people(R"([{"ID":{},"Name":"Bad"},{"ID":5,"Name":"Sales"}])", "\"d\""));
  ASSERT_TRUE(departments);
  EXPECT_EQ(departments->skipped, 1u);
  EXPECT_EQ(column("SELECT Name FROM HrmDepartment"), (std::vector<std::string>{"Sales"}));
}

// The people reply as its text, read row by row: the same table as from the
// parsed reply, the same refusals.
TEST_F(DirectoryTest, PeopleFromReplyTextAreStoredLikeTheParsedReply) {
  // The timestamp follows the rows, so a reader going through the text in order learns the stamp
  // only after the last row.
  const char* text = R"({"data":[{"ID":1,"Name":"张三","showorder":""},{"ID":"bad","Name":"X"},
      {"ID":2,"Name":"Bo","PYName":"b","loginid":"BO","nested":{"a":[1,{"b":2}]}}],"timestamp":"t5"})";
  const auto written = QuelorDBUtils::insertDataToHrmResourceText(text);
  ASSERT_TRUE(written) << written.error().describe();
  EXPECT_EQ(written->stored, 2u);
  EXPECT_EQ(written->skipped, 1u);
  // Joining NULL to a string gives NULL in SQL, hence the ifnull calls. The second row has no
  // order, so "2", "Bo", "b", "" and "bo" make "2Bobbo".
  EXPECT_EQ(column("SELECT resourceid || Name || PYName || ifnull(showorder, '') || ifnull(loginid, '-') FROM HrmResource"),
            (std::vector<std::string>{"1张三zs-99999999-", "2Bobbo"}));
  EXPECT_EQ(stamp("HrmResource"), "t5");

  // Several of these go wrong only after the good row "Cy" has been read: a later element is no
  // object, or the closing brace is missing. A writer taking rows as they come must still leave
  // the table as it was.
  for (const char* bad : {"", "null", "{}", "[]", R"({"timestamp":"n"})", R"({"data":{"ID":1},"timestamp":"n"})",
                          R"({"data":[{"ID":3,"Name":"Cy"},"junk"],"timestamp":"n"})",
                          R"({"data":[{"ID":3,"Name":"Cy"},[1]],"timestamp":"n"})",
                          R"({"data":[{"ID":3,"Name":"Cy"}],"timestamp":"n")", R"({"data":"none"})"}) {
    const auto refused = QuelorDBUtils::insertDataToHrmResourceText(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().is(platform::Error::Code::BadReply)) << bad << ": " << refused.error().describe();
    EXPECT_EQ(column("SELECT Name FROM HrmResource ORDER BY resourceid"), (std::vector<std::string>{"张三", "Bo"}))
        << bad;
    EXPECT_EQ(stamp("HrmResource"), "t5") << bad;
  }
  // A row or a stamp nested 100,000 deep is refused, never copied.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const std::string& bad : {R"({"data":[{"ID":4,"Name":"Di","x":)" + deep + R"(}],"timestamp":"n"})",
                                 R"({"data":[],"timestamp":)" + deep + "}"}) {
    const auto refused = QuelorDBUtils::insertDataToHrmResourceText(bad);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(platform::Error::Code::BadReply)) << refused.error().describe();
    EXPECT_EQ(stamp("HrmResource"), "t5");
  }
}

// Lookups by login id are served by an index, also on a table swapped in by
// a later sync.
TEST_F(DirectoryTest, LoginIdLookupsUseAnIndexAfterEverySync) {
  auto plan = [&] {
    std::string all;
    queue->inDatabase([&](platform::Db& db) {
      // The fourth column of the plan, index 3, holds SQLite's description of the step: a lookup
      // through an index contains "USING INDEX", a full scan does not.
      auto r = db.query("EXPLAIN QUERY PLAN SELECT * FROM HrmResource WHERE loginid = ?", {"ann"});
      for (const auto& row : r) all += row.at(3).toText() + ";";
    });
    return all;
  };
  EXPECT_NE(plan().find("USING INDEX"), std::string::npos) << plan();
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(people(R"([{"ID":1,"Name":"Ann","loginid":"Ann"}])")));
  // An index belongs to its table and disappears when that table is dropped, so the swapped-in
  // table needs one of its own.
  EXPECT_NE(plan().find("USING INDEX"), std::string::npos) << plan();
  EXPECT_EQ(QuelorDBUtils::queryNameHrmResourceByloginid("ann"), "Ann");
}

// A plain TEST, so no fixture sets up a database. The reply given is well formed, which leaves the
// missing database as the reason for the failure.
TEST(DirectoryWithoutDatabase, WritesFailAndQueriesAreEmpty) {
  EXPECT_FALSE(QuelorDBUtils::createTable());
  EXPECT_FALSE(QuelorDBUtils::insertDataToHrmResource(Value::parse(R"({"data":[],"timestamp":"t"})")));
  EXPECT_TRUE(QuelorDBUtils::queryData().empty());
  EXPECT_TRUE(QuelorDBUtils::queryDataHrmCompany().empty());
  EXPECT_EQ(QuelorDBUtils::contactsSqlitePath(), "");
}

}  // namespace
}  // namespace nimbra::test
