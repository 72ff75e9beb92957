// The attention lists' calls against the demo server on loopback: what
// each asks, how each kind of ending reaches its caller, and which list
// answers are read and which are refused as unreadable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microblog/models/AttentionServer.h"
#include "server/DemoMicroBlog.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using microblog::AttentionGroup;
using microblog::AttentionPage;
using microblog::AttentionQuery;
using microblog::AttentionServer;
using platform::Result;
using platform::Value;

// Starts the calls of AttentionServer and turns each ending into one line of text that a table
// compares, then checks the fields of requests that are built but not sent. In the table a starter
// lambda makes the call and passes its result through seen(), which names the kind of ending and
// adds the values on success. The user id set in SetUp belongs to both tests: it is the "userid"
// that the requests carry, and the demo server's lists are those of this user.
class AttentionServerTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
  }
  // A member, so it outlives the starters, which reach it through `this`.
  AttentionServer attention;
};

// The next mark stands in quotes so that an empty one still shows: a page without people or mark
// reads "next ''".
std::string people(const AttentionPage& page) {
  std::string out;
  for (const auto& p : page.people) out += p->userid() + ":" + p->username() + " ";
  return out + "next '" + page.ishavenext + "'";
}

TEST_F(AttentionServerTest, EachCallEndsOnceWithWhatTheServerSaidOrWhyNot) {
  // The kind of error stands before the words, so a row fails also when the right words come with
  // the wrong kind.
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  const std::string unreachable = "network: " + wordsOf("CheckConnection");
  // Expected when the server answers in good form but says "0", under "status" or "Status", as
  // text or as a number. An answer without any status counts as sent.
  const std::string notSent = "server error: " + wordsOf("Send application failed");
  // `record` is copied into the callback because the answer arrives after the starter has
  // returned.
  auto list = [this](std::function<void(std::string)> record) {
    (void)attention.getAttentionList(AttentionQuery{}, [record](const Result<AttentionPage>& r) {
      record(seen<AttentionPage>(r, people));
    });
  };
  auto groups = [this](std::function<void(std::string)> record) {
    (void)attention.getGroupList([record](const Result<std::vector<AttentionGroup>>& r) {
      record(seen<std::vector<AttentionGroup>>(r, [](const std::vector<AttentionGroup>& gs) {
        std::string out;
        // One group prints as "1:项目组(2) ", each followed by a space, which is why the expected
        // text ends in one.
        for (const auto& g : gs) out += g.id + ":" + g.groupname + "(" + g.count + ") ";
        return out;
      }));
    });
  };
  // There is no value to describe on success, so a good ending is just "ok".
  auto apply = [this](std::function<void(std::string)> record) {
    (void)attention.requestAttention("2", [record](const Result<void>& r) { record(seen(r)); });
  };
  auto look = [this](std::function<void(std::string)> record) {
    (void)attention.viewBlogStatus("2", [record](const Result<microblog::BlogState>& r) {
      record(seen<microblog::BlogState>(r, [](const microblog::BlogState& s) {
        // Number and openness are printed side by side because they are separate answers: 4 is
        // open, while 0 and -1 are both closed yet stay apart as numbers.
        return std::to_string(s.status) + (s.open() ? " open" : " closed");
      }));
    });
  };
  auto followers = [this](std::function<void(std::string)> record) {
    (void)attention.getAttentionMeList(1, [record](const Result<AttentionPage>& r) {
      record(seen<AttentionPage>(r, people));
    });
  };
  const std::string sessionLost = "server error: " + wordsOf("FailureSessionLost");
  auto expired = [] { return server::DemoServer::sessionExpired(); };
  // Returns a function that holds its own copy of the value, since a row's answer is asked for
  // only when the table runs.
  auto answer = [](Value v) { return [v] { return server::Reply::json(v); }; };
  // Every row uses this page with an empty method, because its requests carry an "operation" field
  // instead.
  const char* page = "BlogOperation.jsp";
  // Ending::Success means that the server delivers its answer whole, not that the call succeeds:
  // rows with an answer in the last column may expect an error. A missing list is an empty page,
  // but a list of the wrong type is refused, and one person without an id, or that is no object,
  // refuses the whole page. Numbers are read as text: userid 9 without a name and a mark of 0 give
  // "ok 9: next '0'".
  const std::vector<EndingCase> cases = {
      {"followed people", page, "", Ending::Success, list, "ok 2:李四 3:王五 4:赵六 next '0'"},
      {"followed people", page, "", Ending::Refusal, list, "server error: 没有权限"},
      {"followed people", page, "", Ending::CutReply, list, cut},
      {"followed people", page, "", Ending::NoAnswer, list, unreachable},
      {"followed people, no list: an empty page", page, "", Ending::Success, list, "ok next ''",
       answer(Value::object())},
      {"followed people, a number for the next mark", page, "", Ending::Success, list, "ok 9: next '0'",
       answer(Value{{"attentionList", Value::array({Value{{"userid", 9}}})}, {"ishavenext", 0}})},
      {"followed people, a list that is no list", page, "", Ending::Success, list, cut,
       answer(Value{{"attentionList", Value{{"userid", "2"}}}})},
      {"followed people, a person without an id", page, "", Ending::Success, list, cut,
       answer(Value{{"attentionList", Value::array({Value{{"userid", "2"}}, Value{{"username", "无名"}}})}})},
      {"followed people, a person that is no object", page, "", Ending::Success, list, cut,
       answer(Value{{"attentionList", Value::array({"2"})}})},
      {"groups", page, "", Ending::Success, groups, "ok 1:项目组(2) 2:研发同事(1) "},
      {"groups", page, "", Ending::Refusal, groups, "server error: 没有权限"},
      {"groups", page, "", Ending::NoAnswer, groups, unreachable},
      {"groups, a list that is no list", page, "", Ending::Success, groups, cut, answer(Value{{"groupList", "x"}})},
      {"application", page, "", Ending::Success, apply, "ok"},
      {"application, an answer without a status", page, "", Ending::Success, apply, "ok", answer(Value::object())},
      {"application, status 0", page, "", Ending::Success, apply, notSent, answer(Value{{"status", "0"}})},
      {"application, Status 0", page, "", Ending::Success, apply, notSent, answer(Value{{"Status", 0}})},
      {"application, status 1 as a number", page, "", Ending::Success, apply, "ok", answer(Value{{"status", 1}})},
      {"application", page, "", Ending::Refusal, apply, "server error: 没有权限"},
      {"application", page, "", Ending::CutReply, apply, cut},
      {"application", page, "", Ending::NoAnswer, apply, unreachable},
      // A look at a blog ends with its state, read once by the server.
      {"a blog's state", page, "", Ending::Success, look, "ok 4 open"},
      {"a blog's state, the owner may grant", page, "", Ending::Success, look, "ok 0 closed",
       answer(Value{{"status", "0"}})},
      {"a blog's state, closed to all", page, "", Ending::Success, look, "ok -1 closed", answer(Value{{"status", -1}})},
      {"a blog's state, no status", page, "", Ending::Success, look, "ok 0 closed", answer(Value::object())},
      {"a blog's state, no object", page, "", Ending::Success, look, cut, answer(Value("4"))},
      {"a blog's state", page, "", Ending::Refusal, look, "server error: 没有权限"},
      {"a blog's state", page, "", Ending::CutReply, look, cut},
      {"a blog's state, expired", page, "", Ending::Success, look, sessionLost, expired},
      {"a blog's state", page, "", Ending::NoAnswer, look, unreachable},
      {"followers", page, "", Ending::Success, followers,
       "ok 2:李四 3:王五 4:赵六 5:孙七 6:周八 101:钱一 102:陈二 103:褚三 104:卫四 105:蒋五 next '1'"},
      {"followers", page, "", Ending::Refusal, followers, "server error: 没有权限"},
      {"followers", page, "", Ending::CutReply, followers, cut},
      {"followers, expired", page, "", Ending::Success, followers, sessionLost, expired},
      {"followers", page, "", Ending::NoAnswer, followers, unreachable},
  };
  runEndings(server, cases);
}

TEST_F(AttentionServerTest, RequestsCarryTheirFieldsInOrder) {
  struct Case {
    const char* what;
    microblog::BlogOperation op;
    // A vector of pairs and not a map, so that the order and any repeated field count in the
    // comparison.
    std::vector<std::pair<std::string, std::string>> fields;
  };
  // Every field differs from its default, so a value that is not passed on would show.
  AttentionQuery named;
  named.groupid = "2";
  named.userName = "李";
  named.pageindex = 3;
  AttentionQuery noGroup;
  // Leaves "groupid" out altogether. That differs from the default query, which sends it empty.
  noGroup.sendsGroup = false;
  // "userName" appears only when a name is set, and then between "userid" and "pagesize". The page
  // number 3 goes out as the text "3", and a page holds 10 people in each list request.
  const Case cases[] = {
      {"first page", AttentionServer::attentionList(AttentionQuery{}),
       {{"userid", "1"}, {"pagesize", "10"}, {"pageindex", "1"}, {"groupid", ""}}},
      {"a name in a group", AttentionServer::attentionList(named),
       {{"userid", "1"}, {"userName", "李"}, {"pagesize", "10"}, {"pageindex", "3"}, {"groupid", "2"}}},
      {"no group", AttentionServer::attentionList(noGroup), {{"userid", "1"}, {"pagesize", "10"}, {"pageindex", "1"}}},
      {"groups", AttentionServer::groupList(), {{"userid", "1"}}},
      {"application", AttentionServer::requestAttention("7"), {{"userid", "1"}, {"blogid", "7"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.op.fields(), c.fields);
    // Asked apart from the fields because the session key is not among the pairs that fields()
    // returns.
    EXPECT_TRUE(c.op.sendsSessionKey());
  }
}

}  // namespace
}  // namespace nimbra::test
