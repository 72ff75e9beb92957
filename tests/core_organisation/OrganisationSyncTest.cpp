// The sync of the user's own organisation tables against the demo server on
// loopback, into the user's real "nimbra.db", and the lookups over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "platform/db/DatabaseQueue.h"
#include "server/DemoDirectory.h"
#include "tests/support/DemoServerFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

// Runs the organisation sync against the demo server: a cycle asks which tables changed, downloads
// those, and stores rows and stamps in the user's database, which the lookups read through a
// cache. The fixture logs in, creates the tables and empties cache and request log, so a test
// counts only its own traffic. Tests script the server, run a cycle, then compare the log and the
// stored rows. The derived lookup fixture runs no cycle and fills the tables by hand. The two
// lists below name the same tables in the same order, first as the server does, then as cache
// keys.
const char* const kTables[] = {"HrmResource", "HrmDepartment", "HrmSubCompany", "HrmGroup",
                               "HrmGroupMember", "HrmCompany", "WorkPlanType"};
// The schedule types are cached under WORKPLANTYPE, although their rows live in the table
// SCHEDULETYPE.
const char* const kCacheKeys[] = {"HRMRESOURCE", "HRMDEPARTMENT", "HRMSUBCOMPANY", "HRMGROUP",
                                  "HRMGROUPMEMBER", "HRMCOMPANY", "WORKPLANTYPE"};

class OrganisationSyncTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    loginToDemo();
    data().initDB();
    ASSERT_TRUE(data().createData());
    // Lets work already on the queue finish, so that the first cycle does not run alongside the
    // set-up.
    data().dbQueue()->waitForQueuedWork();
    NetAccess::globalCache()->clearCache();
    // Comes last so that requests made during the set-up do not count in downloads() or
    // questions().
    server.clearLog();
  }

  // Runs one cycle to its end; how often its completion ran.
  int cycle() {
    int calls = 0;
    data().loadSyncData([&] { ++calls; });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }))
        << "the cycle never completed: " << data().organisation().lastFailure();
    // Waiting goes on after the first completion so that a second one would be counted; returning
    // at once would make every "completes once" check pass blindly.
    settle();
    return calls;
  }

  // The tables downloaded since the log was cleared, in order.
  std::vector<std::string> downloads() const {
    // A syncData request with a "type" is a download and one without it is a change question;
    // questions() takes the other half of the same log.
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      if (r.param("method") == "syncData" && r.param("type")) out.push_back(*r.param("type"));
    return out;
  }
  // The change questions since the log was cleared.
  std::vector<RecordedRequest> questions() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requests())
      if (r.param("method") == "syncData" && !r.param("type")) out.push_back(r);
    return out;
  }

  static std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    data().dbQueue()->inDatabase([&](platform::Db& db) {
      for (const auto& r : db.query(sql)) {
        std::string line;
        // Columns are joined with "|" and SQL NULL is spelled out, so a row of "b", "乙" and NULL
        // reads "b|乙|NULL", while an empty text leaves nothing between the bars.
        for (size_t i = 0; i < r.columnCount(); ++i) line += (i ? "|" : "") + (r.at(i).isNull() ? "NULL" : r.at(i).toText());
        out.push_back(line);
      }
    });
    return out;
  }
  // Tells three states apart: "(none)" without a row for the table, "NULL" for a row without a
  // stamp, otherwise the stamp itself, which is "0" until a first download is stored.
  static std::string stamp(const std::string& table) {
    auto found = rows("SELECT synclasttime FROM SYNCINFO WHERE synctable = '" + table + "'");
    return found.empty() ? "(none)" : found.front();
  }
  static void sql(const std::string& statement) {
    // ASSERT leaves only this helper, so a failed statement marks the test as failed but the
    // calling test runs on.
    ASSERT_TRUE(data().dbQueue()->inTransaction([&](platform::Db& db) { return db.execute(statement); }));
  }

  // The server answers the question with `changed` marked "1" and every
  // other table "0" (the tables of `leftOut` not at all), and a download of
  // a table of `replies` with that reply; everything else as the demo does.
  void script(std::set<std::string> changed, std::map<std::string, Reply> replies = {},
              std::set<std::string> leftOut = {}) {
    // The sets and replies are captured by value because the handler is called long after script()
    // has returned and its parameters are gone.
    server.onMethod("syncData", [this, changed, replies, leftOut](const RecordedRequest& r) {
      if (auto type = r.param("type")) {
        auto it = replies.find(*type);
        // A table in `changed` without a scripted reply gets the demo's real rows. A reply for a
        // table that is not in `changed` stays unused as long as the client downloads only what is
        // marked.
        return it != replies.end() ? it->second : server.demo().handle(r);
      }
      Value entries = Value::array();
      for (const char* table : kTables)
        if (!leftOut.count(table)) entries.push_back({{"tablename", table}, {"hasSync", changed.count(table) ? "1" : "0"}});
      return Reply::json(Value{{"data", entries}});
    });
  }
};

TEST_F(OrganisationSyncTest, AFirstCycleAsksWithStampZeroDownloadsEveryTableAndCompletesOnceAfterTheLast) {
  EXPECT_EQ(cycle(), 1);

  auto asked = questions();
  ASSERT_EQ(asked.size(), 1u);
  std::vector<std::string> names, stamps;
  // The question repeats "tablename" and "timestamp" once per table, so the two lists are
  // collected in query order and belong together by position.
  for (const auto& [name, value] : asked[0].query) {
    if (name == "tablename") names.push_back(value);
    if (name == "timestamp") stamps.push_back(value);
  }
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kTables), std::end(kTables)));
  // Nothing has been downloaded yet, so each of the seven tables is asked about with stamp "0".
  EXPECT_EQ(stamps, std::vector<std::string>(7, "0"));
  EXPECT_FALSE(asked[0].header("Accept-Language")) << "the sync sends no language header";
  // The downloads run side by side: they arrive in any order.
  auto fetched = downloads();
  std::sort(fetched.begin(), fetched.end());
  std::vector<std::string> all(std::begin(kTables), std::end(kTables));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(fetched, all);

  // Every table is stored with the server's stamp.
  for (const char* table : kTables) EXPECT_EQ(stamp(table), server::directoryStamp(server.demo(), table)) << table;
  auto types = data().getScheduleTypeArray("", "");
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].name, "会议");
  // The demo's colour of the type, kept in the per-user store.
  EXPECT_EQ(types[0].color, "#E0533A");
  auto person = data().getUserID("张三");
  ASSERT_TRUE(person);
  EXPECT_EQ(person->userID, "1");
  EXPECT_EQ(person->departmentID, "3");
  EXPECT_EQ(person->headImgPath, "");
  EXPECT_EQ(rows("SELECT count(*) FROM HRMRESOURCE"), std::vector<std::string>{"40"});
  EXPECT_TRUE(data().getCompanyData());
  EXPECT_EQ(data().getGroupMemberArray("", "").size(), 17u);
}

TEST_F(OrganisationSyncTest, ACycleWithNothingChangedFillsTheEmptyCacheEntriesAndCompletesOnce) {
  ASSERT_EQ(cycle(), 1);
  // The first cycle left database and stamps up to date, so the next one downloads nothing; with
  // the cache emptied in between, the entries can only be refilled from the stored rows.
  NetAccess::globalCache()->clearCache();
  server.clearLog();

  EXPECT_EQ(cycle(), 1);
  EXPECT_EQ(questions().size(), 1u);
  EXPECT_TRUE(downloads().empty());
  for (const char* key : kCacheKeys) {
    auto entry = NetAccess::globalCache()->objectForKey(key);
    ASSERT_TRUE(entry && entry->is_array()) << key;
    EXPECT_FALSE(entry->empty()) << key;
  }
}

TEST_F(OrganisationSyncTest, OnlyChangedScheduleTypesEndTheCycleOnceTheirDownloadSucceedsOrFails) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "download fails" : "download succeeds");
    server.clearScripts();
    // Without scripts this cycle brings all stamps level with the demo, so the touch below leaves
    // WorkPlanType as the only changed table.
    ASSERT_EQ(cycle(), 1);
    const std::string before = stamp("WorkPlanType");
    const std::string touched = server::touchDirectoryTable(server.demo(), "WorkPlanType");
    if (fails)
      server.onMethod("syncData", [this](const RecordedRequest& r) {
        // The change question has no "type" and still goes to the demo; only the download itself
        // fails.
        return r.param("type") == "WorkPlanType" ? Reply::withStatus(500) : server.demo().handle(r);
      });
    server.clearLog();

    EXPECT_EQ(cycle(), 1);
    EXPECT_EQ(downloads(), std::vector<std::string>{"WorkPlanType"});
    // A failed download must leave the old stamp, or the next question would claim rows that were
    // not stored and the change would be missed.
    EXPECT_EQ(stamp("WorkPlanType"), fails ? before : touched);
    EXPECT_EQ(data().getScheduleTypeArray("", "").size(), 3u);
  }
}

// Mended: such a reply used to leave the cycle open, and the home starts no
// new one while a cycle is open: the hourly sync stopped for good.
TEST_F(OrganisationSyncTest, AChangeAnswerThatCannotBeReadEndsTheCycleOnceAndKeepsTheStamps) {
  const std::pair<const char*, Reply> answers[] = {
      {"not JSON", Reply::text("<html>busy</html>", "text/html")},
      {"an empty object", Reply::json(Value::object())},
      {"no \"data\"", Reply::json(Value{{"result", "1"}})},
      {"\"data\" not a list", Reply::json(Value{{"data", "x"}})},
      {"an entry not an object", Reply::json(Value{{"data", Value::array({1})}})},
      {"an error status", Reply::withStatus(500)},
      {"\"005\" the re-login cannot mend", server::DemoServer::sessionExpired()},
  };
  for (const auto& [what, answer] : answers) {
    SCOPED_TRACE(what);
    // The same answer goes to every syncData request, including the one repeated after a new login
    // in the "005" case, so no retry can rescue the cycle.
    server.onMethod("syncData", [answer](const RecordedRequest&) { return answer; });
    server.clearLog();
    EXPECT_EQ(cycle(), 1);
    EXPECT_TRUE(downloads().empty());
    // The stamps still have their value from the set-up, so the next cycle asks for everything
    // again.
    for (const char* table : kTables) EXPECT_EQ(stamp(table), "0") << table;
  }
}

TEST_F(OrganisationSyncTest, ATableTheAnswerLeavesOutCountsAsUnchanged) {
  // HrmGroup is absent from the answer, not marked "0". It is not fetched even though its stamp
  // "0" says that it has not been downloaded yet.
  script({"WorkPlanType"}, {}, {"HrmGroup"});
  EXPECT_EQ(cycle(), 1);
  EXPECT_EQ(downloads(), std::vector<std::string>{"WorkPlanType"});
  EXPECT_EQ(stamp("HrmGroup"), "0");
}

TEST_F(OrganisationSyncTest, DownloadsStoreTheirRowsAndStampOrChangeNothing) {
  // Two schedule types: both rows, each with the colour it came with (the
  // form and the month view draw with it), and the stamp.
  script({"WorkPlanType", "HrmCompany", "HrmResource"},
         {{"WorkPlanType", Reply::json(Value{{"timestamp", "T-2"},
                                             {"data", Value::array({Value{{"id", "a"}, {"name", "甲"}, {"color", "#f00"}},
                                                                    Value{{"id", "b"}, {"name", "乙"}}})}})},
          // A company of three rows: the first.
          {"HrmCompany", Reply::json(Value{{"timestamp", "C-1"},
                                           {"data", Value::array({Value{{"ID", 9}, {"Name", "一"}},
                                                                  Value{{"ID", 10}, {"Name", "二"}},
                                                                  Value{{"ID", 11}, {"Name", "三"}}})}})},
          // A repeated id: the first row of it stays, the rest goes in.
          {"HrmResource", Reply::json(Value{{"timestamp", "R-1"},
                                            {"data", Value::array({Value{{"ID", 1}, {"Name", "甲"}},
                                                                   Value{{"ID", 1}, {"Name", "乙"}},
                                                                   Value{{"ID", 2}, {"Name", "丙"}, {"PYName", "b"}}})}})}});
  EXPECT_EQ(cycle(), 1);
  // The second type came without a colour, which is stored as NULL and not as an empty text.
  EXPECT_EQ(rows("SELECT * FROM SCHEDULETYPE"), (std::vector<std::string>{"a|甲|#f00", "b|乙|NULL"}));
  EXPECT_EQ(data().getScheduleTypeArray("a", "").at(0).color, "#f00");
  EXPECT_EQ(stamp("WorkPlanType"), "T-2");
  EXPECT_EQ(data().getScheduleTypeArray("", "").size(), 2u);
  EXPECT_EQ(rows("SELECT id, name FROM HRMCOMPANY"), std::vector<std::string>{"9|一"});
  // Members missing from the reply are stored as NULL, except headimgpath, which gets an empty
  // text: hence the two bars with nothing between them.
  EXPECT_EQ(rows("SELECT id, name, pyname, headimgpath, mobile FROM HRMRESOURCE"),
            (std::vector<std::string>{"1|甲|NULL||NULL", "2|丙|b||NULL"}));
  EXPECT_EQ(stamp("HrmResource"), "R-1");
  // The same row read through the lookup, which uses the cache, so cache and table must agree
  // after a download.
  ASSERT_TRUE(data().getUserData("2"));
  EXPECT_EQ(data().getUserData("2")->pyname, "b");
}

// Mended: a failed insert used to be passed over and the table committed,
// part of it, under the new stamp; a download without rows emptied nothing
// but left its table's part open.
TEST_F(OrganisationSyncTest, AFailedWriteOrADownloadWithoutRowsKeepsTheOldRowsAndStamp) {
  ASSERT_EQ(cycle(), 1);
  // Taken after a full cycle, so there are old rows and stamps that a bad download could destroy.
  const auto departments = rows("SELECT * FROM HRMDEPARTMENT");
  const auto types = rows("SELECT * FROM SCHEDULETYPE");
  const std::string departmentStamp = stamp("HrmDepartment"), typeStamp = stamp("WorkPlanType");
  // Lets the first new row in and aborts on the second, in the middle of the table's write. Only
  // if removing the old rows and adding row "1" are undone together can the old list be found
  // unchanged afterwards.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON HRMDEPARTMENT WHEN NEW.id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  script({"HrmDepartment", "WorkPlanType"},
         {{"HrmDepartment", Reply::json(Value{{"timestamp", "D-2"},
                                              {"data", Value::array({Value{{"ID", "1"}, {"Name", "好"}},
                                                                     Value{{"ID", "bad"}, {"Name", "坏"}}})}})},
          {"WorkPlanType", Reply::json(Value{{"timestamp", "T-3"}, {"data", Value::array()}})}});
  server.clearLog();

  EXPECT_EQ(cycle(), 1);
  // Both tables really were fetched, so the unchanged rows below come from refusing the replies
  // and not from skipping the downloads.
  EXPECT_EQ(downloads().size(), 2u);
  EXPECT_EQ(rows("SELECT * FROM HRMDEPARTMENT"), departments);
  EXPECT_EQ(stamp("HrmDepartment"), departmentStamp);
  // An empty list does not clear the table: it counts as a download that brought nothing, and its
  // stamp "T-3" is dropped with it.
  EXPECT_EQ(rows("SELECT * FROM SCHEDULETYPE"), types);
  EXPECT_EQ(stamp("WorkPlanType"), typeStamp);
}

TEST_F(OrganisationSyncTest, ADownloadWithoutAStampIsAskedForAgainWithStampZero) {
  script({"WorkPlanType"},
         {{"WorkPlanType", Reply::json(Value{{"data", Value::array({Value{{"id", "a"}, {"name", "甲"}}})}})}});
  ASSERT_EQ(cycle(), 1);
  // The missing stamp is stored as NULL, replacing the "0" of the set-up; the next question has to
  // turn it back into "0".
  EXPECT_EQ(stamp("WorkPlanType"), "NULL");
  server.clearLog();
  ASSERT_EQ(cycle(), 1);
  auto asked = questions();
  ASSERT_EQ(asked.size(), 1u);
  // Ends up with the last timestamp of the query, which is that of WorkPlanType because the
  // question names it last.
  std::string last;
  for (const auto& [name, value] : asked[0].query)
    if (name == "timestamp") last = value;
  EXPECT_EQ(last, "0");
}

// ---------------------------------------------------------------------------
// Lookups over tables filled by hand

class OrganisationLookupTest : public OrganisationSyncTest {
 protected:
  // No cycle runs here: the base leaves the organisation tables without rows and the cache empty,
  // so the first lookup of each kind reads the rows inserted below.
  void SetUp() override {
    OrganisationSyncTest::SetUp();
    // Persons 1 and 4 share a name but not a department, and person 3 has no pinyin, so a match on
    // "zhang" can only come from the name.
    sql("INSERT INTO HRMRESOURCE(id,name,pyname,departmentid) VALUES "
        "('1','张三','zhangsan','3'),('2','李四','lisi','3'),('3','Zhang Wei',NULL,'4'),('4','张三','zs2','4')");
    sql("INSERT INTO HRMDEPARTMENT(id,name,supdepartmentid,subcompanyid) VALUES "
        "('3','研发部','0','1'),('4','市场部','3','1'),('5','研发二部','3','2')");
    sql("INSERT INTO HRMGROUP(id,name,grouptype,userid) VALUES ('1','Team A','1','1'),('2','team b','2','1')");
    // Member 99 has no row in HRMRESOURCE; it stands for a member whose person is unknown.
    sql("INSERT INTO HRMGROUPMEMBER(groupid,userid) VALUES ('1','1'),('1','2'),('1','99'),('2','3')");
    sql("INSERT INTO SCHEDULETYPE(id,name,color) VALUES ('1','会议',''),('2','Trip','')");
  }
  // Picks one field of each record by member pointer and keeps the list's order, so the
  // comparisons check the order as well as the selection.
  template <typename Record>
  static std::vector<std::string> ids(const std::vector<Record>& list, std::string Record::*member) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.*member);
    return out;
  }
  using Ids = std::vector<std::string>;
};

TEST_F(OrganisationLookupTest, FiltersMatchIdsExactlyAndKeywordsInAnyCaseAndEmptyFiltersMatchAll) {
  struct PersonCase {
    const char* department;
    const char* keyword;
    Ids expected;
  } people[] = {
      {"", "", {"1", "2", "3", "4"}},
      {"3", "", {"1", "2"}},
      {"3", "ZHANG", {"1"}},         // the pinyin, any case
      {"", "zhang", {"1", "3"}},      // everybody: the name too
      {"4", "张", {"4"}},
      {"9", "", {}},
  };
  for (const auto& c : people) {
    SCOPED_TRACE(std::string(c.department) + " / " + c.keyword);
    // Both filters must hold. For "3" and "ZHANG" the department leaves persons 1 and 2, and only
    // the first has the keyword in its pinyin; person 3 would match it but belongs to department
    // 4.
    EXPECT_EQ(ids(data().getUserArray(c.department, c.keyword), &UserData::userID), c.expected);
  }
  // Departments 4 and 5 both lie under department 3; sub-company "1" then leaves only 4.
  EXPECT_EQ(ids(data().getDepartmentArray("1", "3", ""), &DepartmentData::departmentID), Ids{"4"});
  // The keyword may stand anywhere in the name: "研发" is found in both "研发部" and "研发二部".
  EXPECT_EQ(ids(data().getDepartmentArray("", "", "研发"), &DepartmentData::departmentID), (Ids{"3", "5"}));
  EXPECT_EQ(ids(data().getGroupArray("", "1", "TEAM"), &GroupData::groupID), (Ids{"1", "2"}));
  EXPECT_EQ(ids(data().getGroupArray("2", "", ""), &GroupData::groupID), Ids{"2"});
  // Members by their person: one whose person is unknown matches no keyword.
  EXPECT_EQ(ids(data().getGroupMemberArray("1", ""), &GroupMemberData::userID), (Ids{"1", "2", "99"}));
  // "li" is found in "lisi", the pinyin of person 2; a member row has no name of its own to
  // search.
  EXPECT_EQ(ids(data().getGroupMemberArray("1", "li"), &GroupMemberData::userID), Ids{"2"});
  // Without a group the search spans both: person 1 matches in group 1 by pinyin, person 3 in
  // group 2 by name.
  EXPECT_EQ(ids(data().getGroupMemberArray("", "zhang"), &GroupMemberData::userID), (Ids{"1", "3"}));
  // A type's name compares exactly.
  EXPECT_EQ(ids(data().getScheduleTypeArray("", "Trip"), &ScheduleType::ID), Ids{"2"});
  EXPECT_EQ(ids(data().getScheduleTypeArray("", "trip"), &ScheduleType::ID), Ids{});
  // Each filter alone would find a type, id "1" being "会议" and "Trip" having id "2", but no row
  // satisfies both.
  EXPECT_EQ(ids(data().getScheduleTypeArray("1", "Trip"), &ScheduleType::ID), Ids{});
}

TEST_F(OrganisationLookupTest, SingleLookupsTakeTheFirstMatchAndNothingForNoId) {
  ASSERT_TRUE(data().getUserID("张三"));
  EXPECT_EQ(data().getUserID("张三")->userID, "1") << "a shared name finds the first in table order";
  // The whole name must be equal here, whereas as a keyword "张" would find persons 1 and 4.
  EXPECT_FALSE(data().getUserID("张"));
  EXPECT_FALSE(data().getUserData(""));
  EXPECT_EQ(data().getUserData("3")->name, "Zhang Wei");
  EXPECT_EQ(data().getUserData("3")->pyname, "") << "NULL reads as absent";
  EXPECT_EQ(data().getDepartmentData("5")->subCompanyID, "2");
  EXPECT_FALSE(data().getGroupData("7"));
  EXPECT_FALSE(data().getCompanyData("1")) << "no company stored";
}

TEST_F(OrganisationLookupTest, ListsComeFromTheCacheOnceReadAndAnEmptyTableIsReadAgainEveryCall) {
  // This first read fills the cache entry that the next call answers from.
  ASSERT_EQ(data().getUserArray("", "").size(), 4u);
  // Changed behind the cache's back: the cached list still answers.
  sql("DELETE FROM HRMRESOURCE WHERE id = '4'");
  EXPECT_EQ(data().getUserArray("", "").size(), 4u);
  // Only dropping the entry makes the deletion visible. Code that writes a table directly has to
  // remove its cache key as well, or the lookups go on serving the old list.
  NetAccess::globalCache()->removeObjectForKey("HRMRESOURCE");
  EXPECT_EQ(data().getUserArray("", "").size(), 3u);

  EXPECT_TRUE(data().getSubCompanyArray("", "", "").empty());
  auto entry = NetAccess::globalCache()->objectForKey("HRMSUBCOMPANY");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->empty()) << "an empty table is cached as an empty list";
  // Unlike the persons above, no entry is removed after this insert: an empty cached list is not
  // taken as an answer, so the new row shows up at once.
  sql("INSERT INTO HRMSUBCOMPANY(id,name,supsubcompanyid,companyid) VALUES ('1','北京','0','1')");
  EXPECT_EQ(data().getSubCompanyArray("", "", "").size(), 1u) << "and read again at the next call";
}

}  // namespace
}  // namespace nimbra::test
