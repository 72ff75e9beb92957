// The pickers' calls of the workflow's server against the demo server,
// without a window: each request as it goes out and what the caller sees on
// each ending; then the two models that own them (the new-process list and
// the alert settings), driven the same way.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "platform/base/Strings.h"
#include "server/DemoNewProcess.h"
#include "server/DemoServer.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"
#include "workflow/WorkflowServer.h"
#include "workflow/pickers/AlertSettings.h"
#include "workflow/pickers/NewProcessList.h"
#include "workflow/pickers/WorkFlowSettingMode.h"

namespace nimbra::test {
namespace {

using platform::Result;
using platform::Value;
using workflow::AlertSettings;
using workflow::NewProcessList;
using workflow::WorkflowServer;

// Runs each call against the logged-in demo server and flattens its ending to one line of text, so
// a table row can hold the whole expectation. The helpers `cut`, `unreachable` and `refused` give
// the texts of the failed endings, while `types` and `listed` write out a successful value. Tests
// that count requests or callbacks wait with `quiet` first, so that a late arrival would be
// counted too.
class PickerServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A fatal failure inside a called function only leaves that function; the macro carries it up,
    // so SetUp stops here and gtest skips the test body.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
  static std::string cut() { return "bad reply: " + wordsOf("FailureBadReply"); }
  static std::string unreachable() { return "network: " + wordsOf("CheckConnection"); }
  // These words come from the server's reply, so they are written out here and not looked up by
  // key as in the two above.
  static std::string refused() { return "server error: 没有权限"; }
  // The types of an answer, in its order, each with its count of workflows.
  static std::string types(const nimbra::workflow::NewProcessRows& rows) {
    // The full list of the demo server reads "人事流程 2,财务流程 2,行政流程 3": a type that lost a workflow
    // shows as a changed number.
    std::string out;
    for (const auto& type : *rows) out += (out.empty() ? "" : ",") + type->name + " " + std::to_string(type->objects.size());
    return out;
  }
  // The workflows listed without alerts, or that none are.
  static std::string listed(const nimbra::workflow::AlertExclusions& saved) {
    // No list and an empty list are different answers: the first gives "none listed", the second
    // an empty string.
    if (!saved.listed) return "none listed";
    std::string out;
    for (const auto& id : saved.workflowIds) out += (out.empty() ? "" : ",") + id;
    return out;
  }
  // The client's own calls must have ended before the wait for quiet starts; if they do not, the
  // result is false without the second wait.
  bool quiet() { return waitFor([] { return ServerCall::shared().pending() == 0; }) && waitUntilQuiet(); }
  WorkflowServer workflow;
};

// The requests are rendered without being sent, which shows the exact address. The save is then
// sent once as well, because its fields travel in the body and the address alone says nothing
// about them.
TEST_F(PickerServerTest, TheRequestsGoOutExactlyAsBeforeWithoutTheScreensHeaders) {
  struct Case {
    const char* what;
    ServerRequest request;
    std::string target;  // after the server's address; "" for the post
    bool sessionKey;
  };
  // The bytes of 请假 in GB 18030 are C7 EB BC D9, hence %C7%EB%BC%D9. An empty keyword still sends
  // "keyword=" with nothing after it.
  const Case cases[] = {
      // The plug-in reads its keyword as GB 18030.
      {"new processes", WorkflowServer::newProcessesRequest("请假"), "mobile/plugin/1/createwfdata.jsp?keyword=%C7%EB%BC%D9",
       false},
      {"all new processes", WorkflowServer::newProcessesRequest(""), "mobile/plugin/1/createwfdata.jsp?keyword=", false},
      {"alert list", WorkflowServer::alertExclusionsRequest(),
       "client.do?method=syncData&type=getBlackWorkFlow&sessionkey=K%261", true},
      {"saving the alert list", WorkflowServer::saveAlertExclusionsRequest("11,12"), "client.do", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.request.carriesSessionKey(), c.sessionKey);
    // The key holds an "&" on purpose: it must come out as K%261, since a bare "&" would end the
    // parameter after "K". Requests that carry no key must not show it at all, which the
    // comparison of the whole address covers.
    const platform::HttpRequest sent = c.request.render("K&1");
    EXPECT_EQ(sent.url, server.baseUrl() + c.target);
    for (const auto& [name, value] : sent.headers) EXPECT_NE(name, "Accept-Language");
  }
  // The post names its fields in order, the key included.
  server.clearLog();
  // Empty until the callback has run, so it serves both as the signal to wait for and as the
  // recorded ending.
  std::optional<std::string> ended;
  (void)workflow.saveAlertExclusions("11,12", [&](Result<void> r) { ended = seen(r); });
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
  const auto posts = server.requestsTo("client.do", "syncData");
  // Fatal, because posts[0] is read below; the log was cleared just before the save, so one entry
  // means one request.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].path, "/client.do");
  const server::Pairs form{{"method", "syncData"},
                           {"type", "setBlackWorkFlow"},
                           {"workflow", "11,12"},
                           {"sessionkey", data().login().resultServerSessionKey()}};
  // Compares the whole list of pairs, so an extra, missing or reordered field fails as well as a
  // wrong value.
  EXPECT_EQ(posts[0].form, form);
}

// Each row names the call, the endpoint and method to act on, the way the server ends it, a
// function that starts the call and records its ending, and the text expected. Some rows add a
// reply of their own; these say Ending::Success yet may expect an error, because the text follows
// from what that reply contains.
TEST_F(PickerServerTest, EachCallEndsOnceWithWhatTheServerSaidOrWhyNot) {
  // Takes the keyword first and returns the function that starts the call. The keyword is captured
  // by value because that function runs after this one has returned.
  auto newProcesses = [this](std::string keyword) {
    return [this, keyword](std::function<void(std::string)> record) {
      (void)workflow.newProcesses(keyword, [record](Result<nimbra::workflow::NewProcessRows> r) {
        record(seen<nimbra::workflow::NewProcessRows>(r, types));
      });
    };
  };
  // Needs no argument, so it is itself the starting function and goes into the table without being
  // called.
  auto alertList = [this](std::function<void(std::string)> record) {
    (void)workflow.alertExclusions([record](Result<nimbra::workflow::AlertExclusions> r) {
      record(seen<nimbra::workflow::AlertExclusions>(r, listed));
    });
  };
  auto save = [this](std::function<void(std::string)> record) {
    (void)workflow.saveAlertExclusions("202", [record](Result<void> r) { record(seen(r)); });
  };
  // Wraps a value as a maker of replies; the value is copied into it because the reply is asked
  // for later, while the table runs.
  auto json = [](Value v) { return [v] { return server::Reply::json(v); }; };
  auto expired = [] { return server::DemoServer::sessionExpired(); };
  // The shape of the answer decides between error and empty. A bare array instead of an object is
  // a bad reply for both reading calls, but an object whose "data" is an empty array is a good
  // answer with no list in it. For the save, "result" 0 is a failure even though the reply itself
  // can be read.
  const std::vector<EndingCase> cases = {
      {"all new processes", "createwfdata.jsp", "", Ending::Success, newProcesses(""), "ok 人事流程 2,财务流程 2,行政流程 3"},
      {"new processes", "createwfdata.jsp", "", Ending::Success, newProcesses("请假"), "ok 人事流程 1"},
      {"new processes", "createwfdata.jsp", "", Ending::Refusal, newProcesses(""), refused()},
      {"new processes", "createwfdata.jsp", "", Ending::CutReply, newProcesses(""), cut()},
      {"new processes", "createwfdata.jsp", "", Ending::NoAnswer, newProcesses(""), unreachable()},
      // The plug-in's page carries no session key: a new key cannot help it.
      {"new processes, expired", "createwfdata.jsp", "", Ending::Success, newProcesses(""),
       "server error: 会话已过期,请重新登录", expired},
      {"new processes, a list", "createwfdata.jsp", "", Ending::Success, newProcesses(""), cut(),
       json(Value::array())},

      {"alert list", "client.do", "syncData", Ending::Success, alertList, "ok 202"},
      {"alert list, nothing saved", "client.do", "syncData", Ending::Success, alertList, "ok none listed",
       json(Value{{"data", Value::array()}})},
      {"alert list, not an object", "client.do", "syncData", Ending::Success, alertList, cut(), json(Value::array())},
      {"alert list", "client.do", "syncData", Ending::Refusal, alertList, refused()},
      {"alert list", "client.do", "syncData", Ending::CutReply, alertList, cut()},
      {"alert list", "client.do", "syncData", Ending::SessionRenewed, alertList, "ok 202"},
      {"alert list", "client.do", "syncData", Ending::NoAnswer, alertList, unreachable()},

      {"save", "client.do", "syncData", Ending::Success, save, "ok"},
      {"save", "client.do", "syncData", Ending::Refusal, save, refused()},
      {"save", "client.do", "syncData", Ending::CutReply, save, cut()},
      {"save", "client.do", "syncData", Ending::SessionRenewed, save, "ok"},
      {"save", "client.do", "syncData", Ending::NoAnswer, save, unreachable()},
      // Not stored: the server's words, or ours when it gave none.
      {"save not stored", "client.do", "syncData", Ending::Success, save,
       "server error: " + wordsOf("FailureServerStatus"), json(Value{{"result", "0"}})},
      {"save refused with words", "client.do", "syncData", Ending::Success, save, "server error: 名单已锁定",
       json(Value{{"result", "0"}, {"error", "名单已锁定"}})},
  };
  runEndings(server, cases);
}

// The three calls meet an expired session together: one re-login, the two
// that carry the key go again with the new one (the post whole), and the
// server's push badge is cleared once.
TEST_F(PickerServerTest, AnExpiredSessionIsRenewedOnceAndClearsThePushBadgeOnce) {
  // Copied before the session is closed, because the new login replaces the key and the first post
  // has to be recognised by the old one.
  const std::string oldKey = data().login().resultServerSessionKey();
  ASSERT_TRUE(server.demo().closeSession(oldKey));
  const auto clears = countPushBadgeClears(server);
  server.clearLog();
  // The two callbacks may run in either order, so each entry starts with its call's name and the
  // entries are sorted before they are compared.
  std::vector<std::string> ended;
  (void)workflow.alertExclusions([&](Result<nimbra::workflow::AlertExclusions> r) {
    // Which list it reads depends on which replay the server took first.
    ended.push_back("list " + seen<nimbra::workflow::AlertExclusions>(r, [](const nimbra::workflow::AlertExclusions& a) {
                      // The list may be the one saved earlier or the "5" sent by the save, so just
                      // the fact that there is one is recorded.
                      return a.listed ? "listed" : "none listed";
                    }));
  });
  (void)workflow.saveAlertExclusions("5", [&](Result<void> r) { ended.push_back("save " + seen(r)); });
  // The badge clear reports to neither callback, so it is waited for by itself. The wait for quiet
  // that follows gives a second clear or a second login time to show up in the counts.
  ASSERT_TRUE(waitFor([&] { return ended.size() == 2 && *clears > 0; }));
  ASSERT_TRUE(quiet());
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<std::string>{"list ok listed", "save ok"}));
  EXPECT_EQ(server.requestsTo("client.do", "login").size(), 1u);
  EXPECT_EQ(*clears, 1);
  std::vector<std::string> posts;
  for (const auto& r : server.requestsTo("client.do", "syncData"))
    if (r.method == "POST") posts.push_back(r.paramOr("sessionkey") + ":" + r.paramOr("workflow"));
  // The same endpoint and method also serve the reading of the list, hence the filter on POST. The
  // save appears twice, first with the old key and then with the new one, with its workflow "5"
  // unchanged.
  EXPECT_EQ(posts, (std::vector<std::string>{oldKey + ":5", data().login().resultServerSessionKey() + ":5"}));
}

// ---------------------------------------------------------------------------
// The new-process list

TEST_F(PickerServerTest, TheListAsksAndEndsOnceWithItsRowsOrWhyNot) {
  // One list serves all the rows of the table below, so what one case leaves behind is what the
  // next one starts from.
  NewProcessList list;
  auto ask = [&list](std::string keyword) {
    return [&list, keyword](std::function<void(std::string)> record) {
      // The rows are read inside the callback, so the text shows what the list holds at the moment
      // its caller is told.
      list.ask(keyword, [&list, record](const Result<void>& r) {
        std::string rows;
        for (const auto& row : list.rows()) rows += (rows.empty() ? "" : ",") + row->name;
        record(seen(r) + " " + rows);
      });
    };
  };
  // The order matters: the first case fills the list with three types, and the three failed
  // searches must leave exactly those in place. The last search succeeds and replaces them with
  // its single type.
  runEndings(server, {
                         {"all", "createwfdata.jsp", "", Ending::Success, ask(""), "ok 人事流程,财务流程,行政流程"},
                         {"a search", "createwfdata.jsp", "", Ending::Refusal, ask("报销"),
                          refused() + " 人事流程,财务流程,行政流程"},
                         {"a search", "createwfdata.jsp", "", Ending::CutReply, ask("报销"), cut() + " 人事流程,财务流程,行政流程"},
                         {"a search", "createwfdata.jsp", "", Ending::NoAnswer, ask("报销"),
                          unreachable() + " 人事流程,财务流程,行政流程"},
                         {"a search", "createwfdata.jsp", "", Ending::Success, ask("请假"), "ok 人事流程"},
                     });
  // What came is kept under its keyword; what failed is not.
  EXPECT_TRUE(list.isCached(NewProcessList::kFullList));
  // Asking for the empty keyword filled kFullList above; a search is kept under the keyword
  // itself.
  EXPECT_TRUE(list.isCached("请假"));
  // Asked three times, and refused, cut short and unanswered in turn; none of these endings may
  // leave an entry that a later search would be served from.
  EXPECT_FALSE(list.isCached("报销"));
}

// A second search before the first is answered: only the second counts,
// whichever comes back first; the list going ends what it asked.
TEST_F(PickerServerTest, OnlyTheNewestQuestionOfTheListCounts) {
  // Held by pointer so that the test can destroy the list while its question is still out.
  auto list = std::make_unique<NewProcessList>();
  server.on("createwfdata.jsp", [this](const RecordedRequest& r) {
    server::Reply reply = server.demo().handle(r);
    // The first question is answered last.
    const std::string keyword = platform::decodeText(r.paramOr("keyword"), platform::TextEncoding::Gb18030).value_or("");
    // The delay makes the older answer come after the newer one; if it still counted, it would
    // replace the rows of 报销 with those of 请假.
    if (keyword == "请假") reply.delay = 0.4;
    return reply;
  });
  std::vector<std::string> heard;
  list->ask("请假", [&](const Result<void>& r) { heard.push_back("请假 " + seen(r)); });
  list->ask("报销", [&](const Result<void>& r) { heard.push_back("报销 " + seen(r)); });
  EXPECT_TRUE(list->asking());
  ASSERT_TRUE(quiet());
  // The replaced question is dropped silently: its callback is not called, not even with an error,
  // and its answer is not cached.
  EXPECT_EQ(heard, std::vector<std::string>{"报销 ok"});
  EXPECT_FALSE(list->isCached("请假"));
  ASSERT_EQ(list->rows().size(), 1u);
  EXPECT_EQ(list->rows()[0]->name, "财务流程");

  // The full list has not been asked for in this test, so this cannot be served from the cache and
  // is still waiting when the list is destroyed.
  list->ask("", [&](const Result<void>& r) { heard.push_back("all " + seen(r)); });
  list.reset();
  ASSERT_TRUE(quiet());
  EXPECT_EQ(heard.size(), 1u) << "a list that went heard its question";
}

// ---------------------------------------------------------------------------
// The alert settings

class AlertSettingsServerTest : public PickerServerTest {
 protected:
  // Two types of two workflows each, as the directory builds them.
  static AlertSettings::Nodes tree() {
    // Builds types "1" and "2" with workflows 101, 102 and 201, 202. A type is marked by isParent
    // "1" and a workflow by "0"; ticks and open state are not set here before the nodes go through
    // AlertSettings::reset.
    AlertSettings::Nodes types;
    for (const auto& [type, ids] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"1", {"101", "102"}}, {"2", {"201", "202"}}}) {
      auto node = std::make_shared<WorkFlowSettingMode>();
      node->setWorkflowid(type);
      node->setName("type " + type);
      node->setIsParent("1");
      std::vector<WorkFlowSettingModePtr> workflows;
      for (const auto& id : ids) {
        auto w = std::make_shared<WorkFlowSettingMode>();
        w->setWorkflowid(id);
        w->setName("flow " + id);
        w->setIsParent("0");
        workflows.push_back(w);
      }
      node->setSonModeArray(workflows);
      types.push_back(node);
    }
    AlertSettings::reset(types);
    return types;
  }
};

TEST_F(AlertSettingsServerTest, TheSavedListLoadsOnTheTreeAndAFailureKeepsTheRows) {
  AlertSettings settings;
  const auto types = tree();
  // Records the ending, the ids left unticked and whether everything is ticked, so one text shows
  // both what the caller heard and what the tree looks like afterwards.
  auto fetch = [&](std::function<void(std::string)> record) {
    settings.fetch([types] { return types; }, [&settings, record](const Result<void>& r) {
      record(seen(r) + " " + settings.exclusionText() + (settings.allTicked() ? " all" : " some"));
    });
  };
  // The first load must succeed: it unticks 202, and the failed loads after it have to report the
  // same "202 some", which shows that they left the ticks alone.
  runEndings(server, {
                         {"list", "client.do", "syncData", Ending::Success, fetch, "ok 202 some"},
                         {"list", "client.do", "syncData", Ending::Refusal, fetch, refused() + " 202 some"},
                         {"list", "client.do", "syncData", Ending::CutReply, fetch, cut() + " 202 some"},
                         {"list", "client.do", "syncData", Ending::SessionRenewed, fetch, "ok 202 some"},
                         {"list", "client.do", "syncData", Ending::NoAnswer, fetch, unreachable() + " 202 some"},
                     });
  // Both types are closed, so their four workflows do not count as rows.
  EXPECT_EQ(settings.rows().size(), 2u);
}

TEST_F(AlertSettingsServerTest, ASaveIsOneAtATimeAndEndsOnceWithWhetherItWasStored) {
  AlertSettings settings;
  const auto types = tree();
  // Loads the tree from a ready answer without asking the server, which leaves 101 as the one
  // unticked id that every save below sends.
  settings.load(types, nimbra::workflow::readAlertExclusions(Value{{"data", Value::array({"101"})}}));
  auto save = [&](std::function<void(std::string)> record) {
    // save() returns whether it started, so this also checks that the case before has ended and
    // released the list for another save.
    EXPECT_TRUE(settings.save([record](const Result<void>& r) { record(seen(r)); }));
  };
  runEndings(server, {
                         {"save", "client.do", "syncData", Ending::Success, save, "ok"},
                         {"save", "client.do", "syncData", Ending::Refusal, save, refused()},
                         {"save", "client.do", "syncData", Ending::CutReply, save, cut()},
                         {"save", "client.do", "syncData", Ending::SessionRenewed, save, "ok"},
                         {"save", "client.do", "syncData", Ending::NoAnswer, save, unreachable()},
                     });
  // Read from the demo server's own store, so it proves that the id arrived and was kept, not just
  // that the reply was good.
  EXPECT_EQ(server::blackWorkFlowOf(server.demo(), "demo"), std::vector<std::string>{"101"});

  // A second tap while the first save is out sends nothing.
  server.clearLog();
  // Keeps the first save unanswered while the second one is tried.
  server.setDelay(0.2);
  int saved = 0;
  EXPECT_TRUE(settings.save([&](const Result<void>&) { ++saved; }));
  // The refused save drops its callback too: the counter ends at 1, not 2.
  EXPECT_FALSE(settings.save([&](const Result<void>&) { ++saved; }));
  EXPECT_TRUE(settings.saving());
  ASSERT_TRUE(quiet());
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(server.requestsTo("client.do", "syncData").size(), 1u);
}

}  // namespace
}  // namespace nimbra::test
