// The directory sync against the demo server: ticks on the virtual clock,
// what each run asks and stores, how a run ends when the server fails it,
// and the session recovery.
#include <gmock/gmock.h>

#include "directory/PersonLists.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "tests/directory/SyncFixture.h"

namespace nimbra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;
using platform::Clock;

class SyncTest : public SyncFixture {};

// In the order of the question, which is compared pair by pair; downloads are compared with it in
// any order.
const std::vector<std::string> kEightTables = {"HrmResource", "HrmDepartment", "HrmSubCompany", "HrmGroup",
                                               "HrmGroupMember", "HrmCompany", "WorkPlanType", "WorkFlowType"};

TEST_F(SyncTest, TicksStartARunCompleteItCacheItAndStartOverAfterMoreThanAnHour) {
  tick();
  EXPECT_TRUE(state().isUpdating) << "an idle tick starts a run";
  ASSERT_TRUE(quiet());
  // The replies have set every table's flag by now, yet the run still counts as unfinished until a
  // tick looks at the flags.
  EXPECT_THAT(state().tables, ::testing::Each(true));
  EXPECT_FALSE(state().isUpdated) << "a run completes at a tick";

  tick();
  EXPECT_TRUE(state().isUpdated);
  EXPECT_FALSE(state().isUpdating);
  EXPECT_TRUE(state().isCaching) << "the tick that completes the run starts the cache build";
  EXPECT_EQ(state().lastUpdatedData, Clock::now());
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(state().isCached);
  EXPECT_FALSE(state().isCaching);
  EXPECT_EQ(questions().size(), 1u);

  const double completed = *state().lastUpdatedData;
  server.clearLog();
  // The step is worked out from the current time, so the clock lands on completion plus the
  // interval whatever it read before. The hour is compared strictly: one more millisecond is
  // needed for the reset.
  tickAfter(completed + BrowserData::kRunInterval - Clock::now());
  EXPECT_TRUE(state().isUpdated) << "at 3600 s exactly nothing happens";
  tickAfter(0.001);
  EXPECT_FALSE(state().isUpdated) << "past 3600 s the tick resets";
  EXPECT_FALSE(state().isUpdating);
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(questions().empty()) << "the resetting tick starts nothing";
  // Reset and start take two ticks, so a caller that ticks only once after the hour has cleared
  // the state but asked nothing.
  tick();
  EXPECT_TRUE(state().isUpdating) << "the tick after it starts the new run";
  ASSERT_TRUE(quiet());
  EXPECT_EQ(questions().size(), 1u);
}

// The home's tick sleeps until the time a tick answers: too late and a
// run stalls, too early and an idle phone wakes for nothing.
TEST_F(SyncTest, EachTickSaysWhenTheNextOneHasWork) {
  // Answering the present time means "tick again at once". This first tick starts the run and
  // cannot yet know when its replies will be in.
  EXPECT_EQ(tick(), Clock::now()) << "a run under way: its replies land between ticks";
  ASSERT_TRUE(quiet());
  // This tick finds all tables in, completes the run and starts the cache build, so it too asks
  // for another tick at once.
  EXPECT_EQ(tick(), Clock::now()) << "the cache build under way";
  ASSERT_TRUE(quiet());
  ASSERT_TRUE(state().isCached);

  // Fresh: nothing until the hour has passed, and the first tick past it
  // starts over.
  const double completed = *state().lastUpdatedData;
  // Moving on by 10 s shows that the answer is counted from the completion and not from the tick
  // that was asked.
  Clock::advance(10);
  // The time must lie past the hour, since a tick at exactly 3600 s does nothing, and less than a
  // millisecond past it, so the timer does not oversleep.
  const double next = tick();
  EXPECT_GT(next, completed + BrowserData::kRunInterval);
  EXPECT_LT(next, completed + BrowserData::kRunInterval + 0.001);
  platform::MainLoop::shared().advanceTo(next);  // exactly there, as the home's timer fires
  EXPECT_EQ(tick(), Clock::now()) << "reset: the next run starts at the next tick";
  EXPECT_FALSE(state().isUpdated);

  // A failed run: nothing until its wait is over.
  server.onMethod("syncData", [](const RecordedRequest&) { return Reply::withStatus(503); });
  // The previous tick left the state idle, so this one starts the run that gets the 503.
  tick();
  ASSERT_TRUE(quiet());
  ASSERT_FALSE(state().isUpdating);
  // A tick within the wait starts nothing and answers the end of the wait, here 60 s from now
  // because it is the first failure.
  EXPECT_EQ(tick(), state().retryAt);
  EXPECT_EQ(state().retryAt, Clock::now() + 60);
}

TEST_F(SyncTest, TheQuestionAsksAllEightTablesWithTheStoredStampsAndNoLanguage) {
  // First run: the bookkeeping is made, and a server that leaves every
  // table out of its answer changed nothing.
  server.onMethod("syncData", [](const RecordedRequest& r) {
    // Questions get an empty change list and downloads a 500, so a download asked for by mistake
    // would fail the run instead of passing unseen.
    return r.param("tablename") ? Reply::json(platform::Value{{"data", platform::Value::array()}})
                                : Reply::withStatus(500);
  });
  runToCompletion();
  ASSERT_EQ(questions().size(), 1u);
  const RecordedRequest first = questions()[0];
  EXPECT_TRUE(downloads().empty()) << "tables left out count as unchanged";
  std::vector<std::pair<std::string, std::string>> expected = {{"method", "syncData"},
                                                               {"sessionkey", data().login().resultServerSessionKey()}};
  for (const auto& table : kEightTables) {
    expected.emplace_back("tablename", table);
    expected.emplace_back("timestamp", "(null)");
  }
  // Comparing the full list also catches an extra parameter, a missing one or a changed order. The
  // raw target is searched next, since it shows how the parentheses were really sent.
  EXPECT_EQ(first.query, expected);
  EXPECT_NE(first.target.find("timestamp=(null)&"), std::string::npos) << "parentheses unescaped: " << first.target;
  EXPECT_FALSE(first.header("Accept-Language")) << "the sync sends no language";
  // These rows exist with "0" after a run that downloaded nothing, which is why the next question
  // sends "0" in place of (null).
  for (const char* row : {"HrmResource", "HrmDepartment", "HrmSubCompany", "HrmGroup", "HrmGroupMember", "HrmCompany",
                          "WorkFlow"})
    EXPECT_EQ(storedStamp(row), "0") << row;

  // Second run: "0" from the bookkeeping ("WorkFlowType" from the row
  // "WorkFlow"); the schedule types have no row here.
  server.clearScripts();
  // Cleared before the next run, as questions() and downloads() read everything logged since the
  // last clearing. The tick inside pastTheHour() only resets, so the log then holds just one run.
  server.clearLog();
  pastTheHour();
  runToCompletion();
  ASSERT_EQ(questions().size(), 1u);
  auto second = stampsOf(questions()[0]);
  // No table's "0" matches the demo server's stamp, so all eight are reported as changed and
  // downloaded.
  for (const auto& table : kEightTables) EXPECT_EQ(second[table], table == "WorkPlanType" ? "(null)" : "0") << table;
  EXPECT_THAT(downloads(), UnorderedElementsAreArray(kEightTables));
  EXPECT_EQ(column("SELECT count(*) FROM HrmResource")[0], "40");
  EXPECT_EQ(column("SELECT count(*) FROM SCHEDULETYPE")[0], "0") << "schedule types are fetched, not kept";

  // Third run: the stamps stored with each table.
  server.clearLog();
  // With the stamps now up to date the organisation tables and workflow types are left alone.
  // WorkPlanType has no row to keep a stamp in, asks with (null) each time and is fetched again in
  // every run here.
  pastTheHour();
  runToCompletion();
  auto third = stampsOf(questions().at(0));
  for (const auto& table : kEightTables)
    EXPECT_EQ(third[table], table == "WorkPlanType" ? "(null)" : demoStamp(table)) << table;
  EXPECT_THAT(downloads(), ElementsAre("WorkPlanType"));

  // New workflow types: fetched, and their new stamp asked with next time.
  const std::string workflow = server::touchDirectoryTable(server.demo(), "WorkFlowType");
  // The touch gave WorkFlowType a newer stamp on the server, so it joins WorkPlanType in this
  // run's downloads. The run after it sends the new stamp and no longer fetches the table.
  server.clearLog();
  pastTheHour();
  runToCompletion();
  EXPECT_THAT(downloads(), UnorderedElementsAre("WorkFlowType", "WorkPlanType"));
  EXPECT_EQ(storedStamp("WorkFlow"), workflow);
  server.clearLog();
  pastTheHour();
  runToCompletion();
  EXPECT_EQ(stampsOf(questions().at(0))["WorkFlowType"], workflow);
  EXPECT_THAT(downloads(), ElementsAre("WorkPlanType"));
}

// How a run that the server fails ends: at once, its stored tables kept,
// and a wait of 60 s before the next question.
struct FailureCase {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* table;  // "" for the question
  // Called for each request that is to fail, so every one gets a fresh reply that the handler can
  // then delay.
  std::function<Reply()> reply;
};

// Takes WithParamInterface and not TestWithParam, because the fixture already brings in the gtest
// base class and a second copy would make it ambiguous.
class SyncFailureTest : public SyncFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SyncFailureTest, EndsTheRunKeepsWhatWasStoredAndWaitsBeforeAskingAgain) {
  const FailureCase& c = GetParam();
  // A good run first, so that there are stored rows and stamps which the failing run could damage.
  runToCompletion();
  std::map<std::string, std::string> before;
  for (const char* table : directory_sync::kOrganisationTables) before[table] = storedStamp(table);
  const std::string peopleBefore = column("SELECT count(*) FROM HrmResource")[0];
  // Makes every organisation table due for download, so each one shows whether it was stored
  // before the run ended.
  for (const char* table : directory_sync::kOrganisationTables) server::touchDirectoryTable(server.demo(), table);
  // Held as a string so that the comparisons with table names below go by text and not by pointer.
  const std::string failing = c.table;
  server.onMethod("syncData", [&server = server, c, failing](const RecordedRequest& r) {
    // An empty name matches the question, told by its tablename; otherwise only the download of
    // the named table matches. Other requests get the demo server's real answer.
    const bool hit = failing.empty() ? r.param("tablename").has_value() : r.paramOr("type") == failing;
    if (!hit) return server.demo().handle(r);
    Reply reply = c.reply();
    reply.delay = failing.empty() ? 0 : 1.0;  // the other tables come first
    return reply;
  });
  pastTheHour();
  server.clearLog();
  tick();
  ASSERT_TRUE(quiet());
  EXPECT_FALSE(state().isUpdating) << "the run has ended";
  EXPECT_FALSE(state().isUpdated);
  EXPECT_FALSE(state().lastFailure.empty());
  EXPECT_EQ(state().retryAt, Clock::now() + 60);
  for (const char* table : directory_sync::kOrganisationTables) {
    // If the question fails, nothing is downloaded and every stamp stays. If HrmDepartment fails,
    // only its stamp stays and the other tables carry the server's new ones, so the next run need
    // not fetch those again.
    if (failing.empty() || table == failing)
      EXPECT_EQ(storedStamp(table), before[table]) << table << " keeps its stamp";
    else
      EXPECT_EQ(storedStamp(table), demoStamp(table)) << table << " was stored before the run ended";
  }
  EXPECT_EQ(column("SELECT count(*) FROM HrmResource")[0], peopleBefore) << "no table was emptied";

  server.clearLog();
  // These 59 ticks of one second stop a second short of the end of the wait. The failing script is
  // still in place, but a question sent too early would show in the log.
  for (int second = 1; second < 60; ++second) tickAfter(1.0);
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(questions().empty()) << "nothing is asked before the wait is over";
  server.clearScripts();
  // The sixtieth second: unlike the hour, the wait is over at exactly its end time. The scripts
  // had to be cleared first, or this run would fail as well.
  tickAfter(1.0);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(questions().size(), 1u);
  tick();
  EXPECT_TRUE(state().isUpdated) << state().lastFailure;
  EXPECT_EQ(state().retryAt, 0) << "a completed run forgets the wait";
  // The table that failed kept its old stamp, so the new question reported it as changed and it
  // has now caught up.
  for (const char* table : directory_sync::kOrganisationTables) EXPECT_EQ(storedStamp(table), demoStamp(table));
}

// Covers both places a run can fail, the question and a download, and several ways: an error
// status, a body that is not JSON, JSON cut short, and valid JSON without the "data" list.
INSTANTIATE_TEST_SUITE_P(
    Failures, SyncFailureTest,
    ::testing::Values(FailureCase{"QuestionFails", "", [] { return Reply::withStatus(500, "down"); }},
                      FailureCase{"DownloadFails", "HrmDepartment", [] { return Reply::withStatus(500, "down"); }},
                      FailureCase{"PeopleNotJson", "HrmResource",
                                  [] { return Reply::text("<html>maintenance</html>", "text/html"); }},
                      FailureCase{"GroupsNotJson", "HrmGroup", [] { return Reply::text("{\"data\": [", "application/json"); }},
                      FailureCase{"CompanyWithoutData", "HrmCompany",
                                  [] { return Reply::json(platform::Value{{"timestamp", "x"}}); }},
                      FailureCase{"UnreadableAnswer", "",
                                  [] { return Reply::json(platform::Value{{"tables", platform::Value::array()}}); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncTest, EachFailureInARowWaitsTwiceAsLongUpToAnHour) {
  server.onMethod("syncData", [](const RecordedRequest&) { return Reply::withStatus(503); });
  std::vector<double> waits;
  tick();
  // Each round starts with a run already under way. It lets the run fail, notes the wait and moves
  // the clock to its end, where the tick starts the run for the next round.
  for (int failure = 0; failure < 8; ++failure) {
    ASSERT_TRUE(state().isUpdating);
    ASSERT_TRUE(quiet());
    ASSERT_FALSE(state().isUpdating);
    waits.push_back(state().backoff);
    tickAfter(state().retryAt - Clock::now());
  }
  // Doubling from 60 gives 1920 for the sixth failure; the seventh would be 3840 and is held at
  // 3600.
  EXPECT_THAT(waits, ElementsAre(60, 120, 240, 480, 960, 1920, 3600, 3600));
  // The last round's tick has left a ninth run under way, so the reset has to drop both that run
  // and the long wait.
  browser->reset();
  EXPECT_EQ(state().retryAt, 0) << "a new login asks at once";
}

TEST_F(SyncTest, AnExpiredSessionIsRenewedOnceAndTheQuestionSentAgain) {
  const std::string oldKey = data().login().resultServerSessionKey();
  // Only the server forgets the session; the app still holds the old key and learns of it from the
  // answer to its question.
  ASSERT_TRUE(server.demo().closeSession(oldKey));
  server.clearLog();
  tick();
  ASSERT_TRUE(waitFor([&] { return !server.requestsTo("client.do", "login").empty(); }));
  // These two ticks fall while the recovery may still be going on. They must start neither a
  // second login nor a second question, which the counts below would show.
  tick();
  tick();
  ASSERT_TRUE(quiet());
  EXPECT_EQ(server.requestsTo("client.do", "login").size(), 1u) << "one re-login";
  ASSERT_EQ(questions().size(), 2u) << "the question and its one replay";
  EXPECT_EQ(questions()[0].paramOr("sessionkey"), oldKey);
  EXPECT_EQ(questions()[1].paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_NE(oldKey, data().login().resultServerSessionKey());
  tick();
  EXPECT_TRUE(state().isUpdated) << state().lastFailure;
}

TEST_F(SyncTest, AnExpiredSessionOnAServerWithoutReloginEndsTheRun) {
  // The recovery goes by the server version kept in the defaults; with 4.50 there no login is
  // tried and the expired session counts as a plain failure.
  ASSERT_TRUE(defaults().setString("4.50", Session::kDefaultsServerVersion));
  ASSERT_TRUE(server.demo().closeSession(data().login().resultServerSessionKey()));
  server.clearLog();
  // Three seconds stay well inside the 60 s wait, so one question is right however soon the
  // failure arrives.
  for (int i = 0; i < 3; ++i) tickAfter(1.0);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(questions().size(), 1u) << "not asked again at every tick";
  EXPECT_TRUE(server.requestsTo("client.do", "login").empty());
  EXPECT_FALSE(state().isUpdating);
  EXPECT_EQ(state().backoff, 60);
}

// The request helper makes the list of all people and the organisation tree
// from four tables; it makes them once a run has all of them in, and again
// when only the units changed.
TEST_F(SyncTest, ThePersonListsAreMadeOnceEveryTableIsInAndFollowTheUnits) {
  std::string renamed;  // a department's new name, once the server has one
  // The handler holds renamed by reference, so setting it later changes the replies without a new
  // script. While it is empty, the department reply is only delayed.
  server.onMethod("syncData", [&server = server, &renamed](const RecordedRequest& r) {
    Reply reply = server.demo().handle(r);
    if (r.paramOr("type") != "HrmDepartment") return reply;
    reply.delay = 0.5;  // the people are stored well before their departments
    if (!renamed.empty()) reply.body = platform::replaceAll(reply.body, "研发部", renamed);
    return reply;
  });
  auto treeText = [&] { return nimbra::PersonLists::sharedInstance()->orgArray()->toValue().dump(); };

  runToCompletion();
  // The lists are made in the request helper's jobs, so these must have run before the lists are
  // read.
  ASSERT_TRUE(net().waitForJobs());
  EXPECT_NE(treeText().find("\"name\":\"研发部\""), std::string::npos) << treeText();
  EXPECT_EQ(nimbra::PersonLists::sharedInstance()->allPersonArray()->size(), 40u);

  // Only the departments change in this run, so no people are downloaded; the tree must be made
  // again all the same, or it would go on showing the old name.
  renamed = "研究院";
  server::touchDirectoryTable(server.demo(), "HrmDepartment");
  server.clearLog();
  pastTheHour();
  runToCompletion();
  ASSERT_THAT(downloads(), UnorderedElementsAre("HrmDepartment", "WorkPlanType"));
  ASSERT_TRUE(net().waitForJobs());
  EXPECT_NE(treeText().find("\"name\":\"研究院\""), std::string::npos) << treeText();
}

TEST_F(SyncTest, AResetDuringARunDropsItsLateReplies) {
  server.setDelay(0.3);
  tick();
  // Waits until the server has the question, so the reset meets a call that is really out, with
  // its reply held back by the delay.
  ASSERT_TRUE(waitFor([&] { return !questions().empty(); }));
  browser->reset();
  EXPECT_EQ(browser->pendingCalls(), 0u) << "the old run's calls are cancelled";
  server.setDelay(0);
  ASSERT_TRUE(quiet());
  EXPECT_FALSE(state().isUpdating);
  EXPECT_THAT(state().tables, ::testing::Each(false)) << "nothing of the old run counts";
  EXPECT_TRUE(state().lastFailure.empty()) << "a reset is no failure";
  // A full run afterwards shows that the reset left nothing behind that would block a new one.
  runToCompletion();
}

}  // namespace
}  // namespace nimbra::test
