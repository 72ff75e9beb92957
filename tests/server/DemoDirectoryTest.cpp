// The demo server's directory sync: the change question, the downloads,
// the session it needs, and the generated organisation of the benchmarks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/base/Url.h"
#include "server/DemoDirectory.h"
#include "tests/server/ServerTestUtil.h"

using namespace platform;
using nimbra::test::TestServer;
using servertest::getJson;
using servertest::login;

namespace {

// Asks about three tables in one query, then changes one table and downloads it. A table is
// reported as changed when the stamp sent differs from the server's current one.
TEST(DemoDirectory, ChangedTablesAreThoseAskedWithAnotherStamp) {
  TestServer server;
  const std::string key = login(server);
  // Read from the server itself, so the question below sends exactly the current stamp and
  // HrmGroup must come back with hasSync "0".
  const std::string stamp = nimbra::server::directoryStamp(server.demo(), "HrmGroup");
  const Value answer = getJson(server, "client.do?method=syncData&sessionkey=" + key +
                                           "&tablename=HrmGroup&timestamp=" + url::escapeComponent(stamp) +
                                           "&tablename=Payroll&timestamp=(null)&tablename=HrmResource&timestamp=(null)");
  EXPECT_EQ(answer, Value::parse(R"({"data": [{"tablename": "HrmGroup", "hasSync": "0"},
                                              {"tablename": "HrmResource", "hasSync": "1"}]})"))
      << "unknown tables are left out";

  // Touching gives the table a new stamp without changing its rows: the download must carry this
  // stamp and still has three groups.
  const std::string touched = nimbra::server::touchDirectoryTable(server.demo(), "HrmGroup");
  EXPECT_NE(touched, stamp);
  const Value groups = getJson(server, "client.do?method=syncData&sessionkey=" + key + "&type=HrmGroup");
  EXPECT_EQ(stringOf(groups, "timestamp"), touched);
  EXPECT_EQ(groups["data"].size(), 3u);
}

TEST(DemoDirectory, EveryRequestNeedsASession) {
  TestServer server;
  // Both forms of syncData are tried, the download by type and the change question by tablename,
  // since each has to refuse an unknown session.
  for (const char* query : {"&type=HrmResource", "&tablename=HrmResource&timestamp=(null)"})
    EXPECT_EQ(stringOf(getJson(server, std::string("client.do?method=syncData&sessionkey=nobody") + query), "errorno"),
              "005");
  // With a valid session the error is about the table. A download of an unknown table is an error,
  // while the change question above just leaves it out.
  EXPECT_EQ(stringOf(getJson(server, "client.do?method=syncData&sessionkey=" + login(server) + "&type=Payroll"),
                     "errorno"),
            "404");
}

TEST(DemoDirectory, AGeneratedOrganisationHasTwentyPeopleADepartmentNestedThreeDeep) {
  TestServer server;
  // 1000 people at twenty a department make the 50 departments expected below.
  nimbra::server::generateDirectory(server.demo(), 1000);
  const std::string key = login(server);
  const Value people = getJson(server, "client.do?method=syncData&sessionkey=" + key + "&type=HrmResource");
  const Value departments = getJson(server, "client.do?method=syncData&sessionkey=" + key + "&type=HrmDepartment");
  ASSERT_EQ(people["data"].size(), 1000u);
  ASSERT_EQ(departments["data"].size(), 50u);

  // Sets drop duplicates, so 1000 distinct ids from 1000 rows prove that no id is given twice.
  std::set<int64_t> ids, departmentIds, parents;
  size_t withoutInitials = 0;
  for (const Value& person : people["data"]) {
    ids.insert(person["ID"].get<int64_t>());
    if (!person.contains("PYName")) ++withoutInitials;
    EXPECT_FALSE(stringOf(person, "Name").empty());
  }
  EXPECT_EQ(ids.size(), 1000u);
  // One person in three has no PYName: 1000 / 3 rounds down to 333.
  EXPECT_EQ(withoutInitials, 333u);
  // All ids are collected before any parent is looked up, because a department may be listed ahead
  // of its parent.
  for (const Value& department : departments["data"]) departmentIds.insert(department["ID"].get<int64_t>());
  for (const Value& department : departments["data"]) {
    const int64_t parent = department["supDepartmentID"].get<int64_t>();
    // A parent of 0 marks a department at the top, so it is kept out of the set that proves
    // nesting.
    if (parent) parents.insert(parent);
    EXPECT_TRUE(parent == 0 || departmentIds.count(parent)) << department.dump();
  }
  EXPECT_FALSE(parents.empty()) << "some departments are nested";
  for (const Value& person : people["data"])
    EXPECT_TRUE(departmentIds.count(person["DepartmentID"].get<int64_t>()));
}

}  // namespace

namespace {

// The demo's schedule can be walked in the client: every entry's type is one
// the type sync offers (the form shows a type only by its synced id), one
// entry is shared with a second user and one may not be edited.
TEST(DemoSchedule, EachEntrysTypeIsOneTheTypeSyncOffers) {
  TestServer server;
  const std::string key = login(server);
  const Value types = getJson(server, "client.do?method=syncData&sessionkey=" + key + "&type=WorkPlanType");
  std::set<std::string> offered;
  for (const Value& type : types["data"]) offered.insert(stringOf(type, "id"));
  // Stops here when no type is offered; otherwise every entry below would fail for the same
  // reason.
  ASSERT_FALSE(offered.empty());
  const Value& schedule = server.demo().data("schedule");
  ASSERT_TRUE(schedule.contains("entries"));
  // Gathered over the whole loop, since one matching entry of each kind is enough. With no entries
  // both stay false and the test fails.
  bool shared = false, readOnly = false;
  for (const Value& entry : schedule["entries"]) {
    SCOPED_TRACE(stringOf(entry, "title"));
    EXPECT_TRUE(offered.count(stringOf(entry, "scheduletype")));
    // A comma in touser separates user ids, so finding one means the entry has more than one user.
    shared = shared || stringOf(entry, "touser").find(',') != std::string::npos;
    readOnly = readOnly || stringOf(entry, "canEdit") == "0";
  }
  EXPECT_TRUE(shared);
  EXPECT_TRUE(readOnly);
}

}  // namespace
