// The comments tab's model against the demo server on loopback (scripted
// where a case needs another answer): what each page asks, how a page
// ends the list or adds to it, and that a failed or refused page leaves
// the list and the paging as they were.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Registry.h"
#include "home/services/MicroBlog.h"
#include "microblog/comments/models/CommentList.h"
#include "platform/base/Localization.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using microblog::CommentList;
using platform::Value;

using Answer = std::function<server::Reply(const server::Request&)>;

// The list reports the end of each load through a callback, which the fixture collects in endings.
// ended() then waits for the next one of a kind and leaves it in last for the test to look at.
class CommentListTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");
    // The module entry is in place before the list asks for anything, because its module and scope
    // are sent with every page: module=11 and scope=blog in the requests checked below.
    services::Registry::get<services::MicroBlogModule>()->setModuleconfig(
        Value{{"module", "11"}, {"scope", "blog"}, {"label", "微博"}});
    list = std::make_unique<CommentList>([this](const CommentList::Ending& e) { endings.push_back(e); });
  }
  // The next page answered so; the rest as the demo server does.
  void nextPageAnswers(Answer answer) {
    // A first page is sent without a pageindex, so it falls through to the demo server along with
    // every other operation. Only a following page gets the scripted answer.
    server.on("BlogOperation.jsp", [this, answer](const server::Request& r) {
      if (r.paramOr("operation") == "getCommentList" && !r.paramOr("pageindex").empty()) return answer(r);
      return server.demo().handle(r);
    });
  }
  static Answer json(Value v) {
    // The value is captured by copy, since the reply is made when a request arrives, long after
    // the caller's value may have gone.
    return [v](const server::Request&) { return server::Reply::json(v); };
  }
  // Looks from seen onward and moves it past the match, so each ending is used once. Endings of
  // another kind before the match are skipped for good: with FirstPage then NextPage waiting,
  // ended(NextPage) sets seen to 2 and that FirstPage cannot be found any more.
  bool ended(CommentList::Load load) {
    return waitFor([&] {
      for (size_t i = seen; i < endings.size(); ++i)
        if (endings[i].load == load) {
          seen = i + 1;
          last = endings[i];
          return true;
        }
      return false;
    });
  }
  std::vector<server::Request> pages() const {
    std::vector<server::Request> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == "getCommentList") out.push_back(r);
    return out;
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& f : list->frames()) out.push_back(f->status().Id);
    return out;
  }
  void firstPage() {
    list->loadFirstPage();
    ASSERT_TRUE(ended(CommentList::Load::FirstPage));
  }
  std::unique_ptr<CommentList> list;
  std::vector<CommentList::Ending> endings;
  size_t seen = 0;
  CommentList::Ending last{CommentList::Load::FirstPage};
};

// Lists the fields in the fixed order of the keys here, not in the order they were sent. Missing
// and empty fields are left out alike, and a field outside these seven, such as sessionkey, goes
// unnoticed and needs its own check.
std::vector<std::string> names(const server::Request& r) {
  std::vector<std::string> out;
  for (const char* key : {"operation", "userid", "method", "pageindex", "groupid", "module", "scope"})
    if (!r.paramOr(key).empty()) out.push_back(std::string(key) + "=" + r.paramOr(key));
  return out;
}

TEST_F(CommentListTest, EachPageAsksExactlyItsFieldsWithTheModuleEntry) {
  firstPage();
  EXPECT_EQ(ids(), (std::vector<std::string>{"3001", "3002", "3003"}));
  ASSERT_TRUE(list->loadNextPage());
  ASSERT_TRUE(ended(CommentList::Load::NextPage));
  const auto asked = pages();
  ASSERT_EQ(asked.size(), 2u);
  // The first page says method=getpage and has no pageindex or groupid; the next one drops method
  // and sends pageindex=2 with groupid=all.
  EXPECT_EQ(names(asked[0]), (std::vector<std::string>{"operation=getCommentList", "userid=1", "method=getpage",
                                                       "module=11", "scope=blog"}));
  EXPECT_EQ(names(asked[1]), (std::vector<std::string>{"operation=getCommentList", "userid=1", "pageindex=2",
                                                       "groupid=all", "module=11", "scope=blog"}));
  EXPECT_FALSE(asked[0].paramOr("sessionkey").empty());
}

TEST_F(CommentListTest, TheLastMarkWithoutEntriesEndsPagingAndWithEntriesAppends) {
  const Value three = Value::array({Value{{"id", "9001"}, {"userid", "2"}}, Value{{"id", "9002"}, {"userid", "2"}},
                                    Value{{"id", "9003"}, {"userid", "3"}}});
  // Paging ends, with the message and without the footer, only when the mark is 0 and the page
  // brings no entries. A 0 with entries still appends them and keeps the footer, and so does a 1
  // with an empty page. The mark counts the same as text or as a number, and a null list counts as
  // empty.
  struct Case {
    const char* name;
    Value page;
    std::vector<std::string> rows;
    bool footer;
    std::string message;
  };
  const std::string end = platform::localizedString("All the data has been loaded");
  const std::vector<Case> cases = {
      {"\"0\", no entries", Value{{"discussList", Value::array()}, {"ishavenext", "0"}}, {}, false, end},
      {"0 as a number, no entries", Value{{"discussList", Value::array()}, {"ishavenext", 0}}, {}, false, end},
      {"0 with a null list", Value{{"discussList", nullptr}, {"ishavenext", "0"}}, {}, false, end},
      {"\"0\" with three entries", Value{{"discussList", three}, {"ishavenext", "0"}}, {"9001", "9002", "9003"}, true,
       ""},
      {"\"1\" with none", Value{{"discussList", Value::array()}, {"ishavenext", "1"}}, {}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nextPageAnswers(json(c.page));
    // The first page comes from the demo again and brings paging back, so every case starts from
    // the same three rows even after one that ended the list.
    firstPage();
    const auto before = ids();
    ASSERT_TRUE(list->loadNextPage());
    ASSERT_TRUE(ended(CommentList::Load::NextPage));
    auto expected = before;
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(ids(), expected);
    EXPECT_EQ(list->hasFooter(), c.footer);
    EXPECT_EQ(last.message, c.message);
    // The return value tells whether a load was started. Where the footer stays, this starts one
    // more page, which settle() lets finish; its ending is then skipped by the next
    // ended(FirstPage).
    EXPECT_EQ(list->loadNextPage(), c.footer);
    settle();
  }
  // A first page whose list is null: an empty list.
  server.on("BlogOperation.jsp", [](const server::Request&) {
    // This script answers every operation, first pages included, unlike nextPageAnswers().
    return server::Reply::json(Value{{"discussList", nullptr}});
  });
  firstPage();
  EXPECT_TRUE(last.changed);
  EXPECT_TRUE(ids().empty());
  EXPECT_TRUE(list->hasFooter()) << "a first page brings paging back";
}

TEST_F(CommentListTest, AFailedOrRefusedPageLeavesTheListAndIsAskedForAgain) {
  firstPage();
  const auto before = ids();
  // Two of these carry the last mark, yet must not end paging: a page that is refused or cannot be
  // read has no say about what follows.
  const std::vector<std::pair<const char*, Answer>> answers = {
      {"no answer", [](const server::Request&) { return server::Reply::withStatus(500); }},
      {"the error envelope", json(Value{{"errorno", "999"}, {"error", "服务器忙"}})},
      {"the error envelope with the last mark", json(Value{{"errorno", "999"}, {"ishavenext", "0"}})},
      {"a list that is no list", json(Value{{"discussList", "x"}, {"ishavenext", "0"}})},
      {"an entry without an id", json(Value{{"discussList", Value::array({Value{{"userid", "2"}}})}})},
  };
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    nextPageAnswers(answer);
    // Emptied for each case, so that pages().at(0) below is this case's request and not an earlier
    // one.
    server.clearLog();
    ASSERT_TRUE(list->loadNextPage());
    ASSERT_TRUE(ended(CommentList::Load::NextPage));
    EXPECT_FALSE(last.changed);
    EXPECT_EQ(ids(), before);
    EXPECT_TRUE(list->hasFooter()) << "paging goes on";
    EXPECT_EQ(pages().at(0).paramOr("pageindex"), "2") << "the failed page is asked for again";
    // The page number moves on only with a page that was taken in. It stays 1 through all the
    // failures, so each new try asks for 1 + 1 = 2.
    EXPECT_EQ(list->pageindex(), 1);
  }
  // And the first page: refused, the list stays.
  server.on("BlogOperation.jsp", [](const server::Request&) {
    return server::Reply::json(Value{{"errorno", "005"}, {"error", "会话已过期"}});
  });
  // A refused first page still reports an ending, so the wait inside succeeds, and only changed
  // tells that nothing was taken over.
  firstPage();
  EXPECT_FALSE(last.changed);
  EXPECT_EQ(ids(), before);
}

}  // namespace
}  // namespace nimbra::test
