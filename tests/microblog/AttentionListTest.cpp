// The "My concerned" list without its screen, against the demo server on
// loopback: what each load asks, how pages follow one another, how search
// answers count, and the group sheet's geometry and choice.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/people/models/AttentionList.h"
#include "platform/base/Localization.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using microblog::AttentionList;
using Load = AttentionList::Load;
using platform::Value;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Only the id varies, and the name and job title carry it: "11" becomes "人11" and "职11". The tests
// can therefore tell people apart by userid alone.
Value person(const std::string& id) {
  return Value{{"userid", id}, {"username", "人" + id}, {"jobtitle", "职" + id}, {"deptName", "部"}, {"subName", "司"}};
}

// An empty `ids` still gives an array, since the list starts as one, so an empty page stays a
// readable answer. In `ishavenext` "1" means more pages follow and "0" marks the last one.
Value pageOf(std::vector<std::string> ids, const std::string& ishavenext) {
  Value list = Value::array();
  for (const auto& id : ids) list.push_back(person(id));
  return Value{{"attentionList", list}, {"ishavenext", ishavenext}};
}

// Holds one list and a record of every ending it reports. Tests start a load, wait for a new entry
// in `endings`, then look at the list or at the requests the server logged.
class AttentionListTest : public ScreenFixture {
 public:
  // The base fixture comes first, as it makes the login whose data is completed here. The id must
  // be in place before a load starts, because the requests carry it as "userid".
  void SetUp() override {
    ScreenFixture::SetUp();
    // The user's id comes with the user's data after a login; the fixture's
    // login asks for no more than the session.
    data().login().setResultServerCurrentId("1");
    list = std::make_unique<AttentionList>([this](const AttentionList::Ending& e) { endings.push_back(e); });
  }
  // The list goes before the base fixture takes down what the list was working with.
  void TearDown() override {
    list.reset();
    ScreenFixture::TearDown();
  }

  // The fields of the list requests sent so far, without those every
  // micro-blog request carries.
  std::vector<Fields> listRequests() const {
    std::vector<Fields> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp")) {
      // Other operations, such as the one for the groups, go to the same page and are left out
      // here.
      if (r.paramOr("operation") != "getAttentionList") continue;
      Fields f;
      // The fields keep the order of the form, and comparing two `Fields` compares that order too,
      // so a field sent in another place fails the test.
      for (const auto& [k, v] : r.form)
        if (k != "operation" && k != "module" && k != "scope" && k != "sessionkey") f.emplace_back(k, v);
      out.push_back(f);
    }
    return out;
  }
  // Runs `step` and waits for its ending.
  const AttentionList::Ending& after(const std::function<void()>& step) {
    // Counted before the step runs, so an ending reported during the step itself is noticed as
    // well. The result refers into `endings`, where the next ending may move it; callers that need
    // it longer take a copy.
    const size_t before = endings.size();
    step();
    EXPECT_TRUE(waitFor([&] { return endings.size() > before; })) << "the load never ended";
    // Stands in when nothing came, so that there is something to refer to and the test can go on
    // to report its other checks.
    static const AttentionList::Ending none{Load::Groups, false, "never ended"};
    return endings.size() > before ? endings.back() : none;
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& p : list->rows()) out.push_back(p->userid());
    return out;
  }
  // Answers the list operation with `answer`; the others as the demo does.
  void scriptList(std::function<server::Reply(const server::Request&)> answer) {
    // Takes over the whole page, so whatever is not a list request is handed on to the demo.
    // Groups can still be loaded while the list is scripted.
    server.on("BlogOperation.jsp", [this, answer](const server::Request& r) {
      if (r.paramOr("operation") == "getAttentionList") return answer(r);
      return server.demo().handle(r);
    });
  }

  std::unique_ptr<AttentionList> list;
  // Grows through the whole test, also when a test makes a new list, which is why waits compare
  // sizes instead of expecting a certain count.
  std::vector<AttentionList::Ending> endings;
};

// Each case plays its steps on a new list and compares the last list request with the fields
// expected. Requests made on the way there are not checked.
TEST_F(AttentionListTest, EachLoadAsksForItsPageOfItsGroupAndName) {
  struct Case {
    const char* what;
    std::function<void(AttentionListTest&)> steps;
    Fields last;
  };
  // Makes a step to be run later, hence the copies of `which` and `text`. The step waits for its
  // ending, so steps in a chain never overlap; `text` matters to a search only.
  auto load = [](Load which, std::string text = "") {
    return [which, text](AttentionListTest& t) {
      t.after([&] {
        if (which == Load::FirstPage) t.list->loadFirstPage();
        if (which == Load::NextPage) t.list->loadNextPage();
        if (which == Load::Search) t.list->searchTextChanged(text);
        if (which == Load::Groups) t.list->loadGroups();
      });
    };
  };
  auto chain = [](std::vector<std::function<void(AttentionListTest&)>> steps) {
    return [steps](AttentionListTest& t) {
      for (const auto& s : steps) s(t);
    };
  };
  // The index counts from 0 in the demo's groups, so index 1 is the group with id "2". Nothing is
  // waited for here: the new id shows in the request of the next load. A failed assertion leaves
  // this step only, not the test.
  auto choose = [](size_t index) { return [index](AttentionListTest& t) { ASSERT_TRUE(t.list->chooseGroup(index)); }; };
  // "userName" is missing until a search has been made and stays afterwards, even when empty:
  // compare "first page" with "search cleared".
  const Case cases[] = {
      {"first page", load(Load::FirstPage),
       {{"userid", "1"}, {"pagesize", "10"}, {"pageindex", "1"}, {"groupid", ""}}},
      {"next page", chain({load(Load::FirstPage), load(Load::NextPage)}),
       {{"userid", "1"}, {"pagesize", "10"}, {"pageindex", "2"}, {"groupid", ""}}},
      {"search", load(Load::Search, "李"),
       {{"userid", "1"}, {"userName", "李"}, {"pagesize", "10"}, {"pageindex", "1"}, {"groupid", ""}}},
      {"search cleared", chain({load(Load::Search, "李"), load(Load::Search, "")}),
       {{"userid", "1"}, {"userName", ""}, {"pagesize", "10"}, {"pageindex", "1"}, {"groupid", ""}}},
      {"first page after choosing a group", chain({load(Load::Groups), choose(1), load(Load::FirstPage)}),
       {{"userid", "1"}, {"pagesize", "10"}, {"pageindex", "1"}, {"groupid", "2"}}},
      // The next page goes on with the group's list, not everyone's.
      {"next page of a group", chain({load(Load::Groups), choose(0), load(Load::FirstPage), load(Load::NextPage)}),
       {{"userid", "1"}, {"pagesize", "10"}, {"pageindex", "2"}, {"groupid", "1"}}},
      // ... and with the name searched in it.
      {"next page of a search in a group",
       chain({load(Load::Groups), choose(0), load(Load::FirstPage), load(Load::Search, "王"), load(Load::NextPage)}),
       {{"userid", "1"}, {"userName", "王"}, {"pagesize", "10"}, {"pageindex", "2"}, {"groupid", "1"}}},
      // A pull down while a name is typed reloads what the search shows.
      {"first page while a name is typed", chain({load(Load::Search, "赵"), load(Load::FirstPage)}),
       {{"userid", "1"}, {"userName", "赵"}, {"pagesize", "10"}, {"pageindex", "1"}, {"groupid", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list for each case, or the group, name and page of the case before would show up in
    // this one's request.
    list = std::make_unique<AttentionList>([this](const AttentionList::Ending& e) { endings.push_back(e); });
    server.clearLog();
    c.steps(*this);
    const auto sent = listRequests();
    // Stops here when nothing was sent, since `back()` needs at least one entry.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), c.last);
  }
}

// Group and name narrow together: everyone is 2, 3 and 4, the first group holds 2 and 3, and "王"
// within it leaves 3. Clearing the name keeps the group.
TEST_F(AttentionListTest, TheDemoUsersListNarrowsByGroupAndName) {
  after([&] { list->loadFirstPage(); });
  EXPECT_EQ(ids(), (std::vector<std::string>{"2", "3", "4"}));
  after([&] { list->loadGroups(); });
  ASSERT_TRUE(list->chooseGroup(0));
  after([&] { list->loadFirstPage(); });
  EXPECT_EQ(ids(), (std::vector<std::string>{"2", "3"}));
  after([&] { list->searchTextChanged("王"); });
  EXPECT_EQ(ids(), (std::vector<std::string>{"3"}));
  // Cleared: the group's whole list again.
  after([&] { list->searchTextChanged(""); });
  EXPECT_EQ(ids(), (std::vector<std::string>{"2", "3"}));
}

TEST_F(AttentionListTest, PagesFollowOneAnotherAndAFailedPageIsAskedAgain) {
  // Page 1 empty, page 2 two people and more to come, page 3 fails once,
  // then holds one person and the last-page mark; page 4 is empty.
  auto failures = std::make_shared<int>(1);
  // The counter is shared because the handler is copied. It starts at 1, so the first request for
  // page 3 sees 1 > 0 and fails, and the second sees 0 and gets its page. Other pages never touch
  // it, as the index is tested first.
  scriptList([failures](const server::Request& r) {
    const std::string index = r.paramOr("pageindex");
    if (index == "1") return server::Reply::json(pageOf({}, "1"));
    if (index == "2") return server::Reply::json(pageOf({"11", "12"}, "1"));
    if (index == "3" && (*failures)-- > 0) return server::Reply::withStatus(500, "busy");
    if (index == "3") return server::Reply::json(pageOf({"13"}, "0"));
    return server::Reply::json(pageOf({}, "0"));
  });
  // The page numbers asked for, in the order the server logged them, repeats included.
  auto pages = [this] {
    std::vector<std::string> out;
    for (const auto& f : listRequests())
      for (const auto& [k, v] : f)
        if (k == "pageindex") out.push_back(v);
    return out;
  };

  auto e = after([&] { list->loadFirstPage(); });
  EXPECT_TRUE(ids().empty());
  // An empty first page still counts as page 1, otherwise the next pull would ask for it again.
  EXPECT_EQ(list->pageindex(), 1);
  // An empty first page: the pull up asks for page 2.
  e = after([&] { EXPECT_TRUE(list->loadNextPage()); });
  EXPECT_EQ(e.load, Load::NextPage);
  EXPECT_EQ(ids(), (std::vector<std::string>{"11", "12"}));
  EXPECT_EQ(list->pageindex(), 2);
  // Page 3 fails: the list stays, the failure is not told, and page 3 is
  // what the next pull asks for.
  e = after([&] { list->loadNextPage(); });
  EXPECT_FALSE(e.changed);
  EXPECT_EQ(e.message, "");
  EXPECT_EQ(list->pageindex(), 2);
  // The last page with people: added, and nothing said.
  e = after([&] { list->loadNextPage(); });
  EXPECT_TRUE(e.changed);
  EXPECT_EQ(e.message, "");
  EXPECT_EQ(ids(), (std::vector<std::string>{"11", "12", "13"}));
  EXPECT_EQ(list->pageindex(), 3);
  // The pull after it: the end of the list is told.
  e = after([&] { list->loadNextPage(); });
  EXPECT_FALSE(e.changed);
  EXPECT_EQ(e.message, platform::localizedString("All the data has been loaded"));
  EXPECT_EQ(ids().size(), 3u);
  // The second "3" is the failed page asked again. The "4" shows that the last-page mark on page 3
  // does not stop the next pull from asking; the end is told when page 4 comes back empty.
  EXPECT_EQ(pages(), (std::vector<std::string>{"1", "2", "3", "3", "4"}));
}

TEST_F(AttentionListTest, APageThatCannotBeReadLeavesTheListAndSaysSo) {
  after([&] { list->loadFirstPage(); });
  ASSERT_EQ(ids().size(), 3u);
  // Unlike the server error on a next page in the test above, which ends with an empty message, an
  // answer that arrives but cannot be read is told to the user.
  const std::string unreadable = platform::localizedString("FailureBadReply");
  struct Case {
    const char* what;
    Value answer;
    Load load;
  };
  const Case cases[] = {
      {"a list that is no list", Value{{"attentionList", "2,3"}}, Load::FirstPage},
      {"a person without an id", Value{{"attentionList", Value::array({Value{{"username", "无名"}}})}}, Load::NextPage},
      {"a search answer with a person that is no object", Value{{"attentionList", Value::array({7})}}, Load::Search},
  };
  // All cases run on the same list, which works because each must leave its three people and its
  // page number as they were.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scriptList([answer = c.answer](const server::Request&) { return server::Reply::json(answer); });
    const auto e = after([&] {
      if (c.load == Load::FirstPage) list->loadFirstPage();
      if (c.load == Load::NextPage) list->loadNextPage();
      if (c.load == Load::Search) list->searchTextChanged("x");
    });
    EXPECT_EQ(e.load, c.load);
    EXPECT_FALSE(e.changed);
    EXPECT_EQ(e.message, unreadable);
    EXPECT_EQ(ids(), (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(list->pageindex(), 1);
  }
}

TEST_F(AttentionListTest, OnlyTheAnswerForTheLatestSearchTextCounts) {
  // The answer for "李" is held until the one for "王" has been shown.
  auto release = std::make_shared<std::promise<void>>();
  // A shared future, because the handler may be copied and run for several requests, each waiting
  // on the same release.
  auto released = release->get_future().share();
  scriptList([released](const server::Request& r) {
    const std::string name = r.paramOr("userName");
    // Bounded, so a failed test never leaves the server waiting.
    if (name == "李") (void)released.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(20)));
    return server::Reply::json(pageOf({name == "李" ? "2" : "3"}, "0"));
  });
  // Not run through `after`: this search is overtaken and reports no ending, so waiting for one
  // would fail.
  list->searchTextChanged("李");
  // The first request has to be at the server before the second search starts, or there would be
  // no held answer to arrive late.
  ASSERT_TRUE(server.waitForRequests(1)) << "the first search never reached the server";
  after([&] { list->searchTextChanged("王"); });
  EXPECT_EQ(ids(), (std::vector<std::string>{"3"}));
  release->set_value();
  // Only after both waits has the late answer had its chance to change the list. Checking right
  // after the release could pass too early.
  ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(ids(), (std::vector<std::string>{"3"})) << "the overtaken answer replaced the list";
  EXPECT_EQ(endings.size(), 1u) << "an overtaken search tells nothing";
  EXPECT_EQ(list->searchText(), "王");
}

TEST_F(AttentionListTest, ANextPageOfAListReplacedMeanwhileIsDropped) {
  after([&] { list->loadFirstPage(); });
  auto release = std::make_shared<std::promise<void>>();
  auto released = release->get_future().share();
  scriptList([released](const server::Request& r) {
    if (r.paramOr("pageindex") == "2") {
      (void)released.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(20)));
      return server::Reply::json(pageOf({"99"}, "0"));
    }
    return server::Reply::json(pageOf({"5"}, "0"));
  });
  // Forgets the request for page 1, so that the wait below counts the one for page 2.
  server.clearLog();
  ASSERT_TRUE(list->loadNextPage());
  EXPECT_FALSE(list->loadNextPage()) << "a second pull while one page is on its way asks nothing";
  ASSERT_TRUE(server.waitForRequests(1));
  // Here `before` is 1, from the first page. The search adds the dropped page's ending at once,
  // making 2, and its own answer makes 3; the late page must not make 4.
  const size_t before = endings.size();
  list->searchTextChanged("孙");
  // The page on its way belongs to the list being replaced: its footer is
  // ready again at once, not when (or if) its answer comes.
  ASSERT_EQ(endings.size(), before + 1);
  EXPECT_EQ(endings.back().load, Load::NextPage);
  EXPECT_FALSE(endings.back().changed);
  EXPECT_EQ(list->footer(), microblog::FooterState::Ready);
  ASSERT_TRUE(waitFor([&] { return endings.size() > before + 1; }));
  EXPECT_EQ(endings.back().load, Load::Search);
  EXPECT_EQ(ids(), (std::vector<std::string>{"5"}));
  release->set_value();
  ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(endings.size(), before + 2) << "the late page is dropped unheard";
  EXPECT_EQ(ids(), (std::vector<std::string>{"5"}));
}

// A row is 35 high and the sheet has 10 above its rows, growing up to five rows: 3 groups give 10
// + 105 = 115, while 6 need 210 but the height stays at 185.
TEST(AttentionSheet, GeometryForAFewAndForMoreGroupsThanFit) {
  struct Case {
    size_t groups;
    double height, content;
  } cases[] = {{0, 10, 0}, {1, 45, 35}, {3, 115, 105}, {5, 185, 175}, {6, 185, 210}, {7, 185, 245}, {20, 185, 700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    const auto g = AttentionList::sheetGeometry(320, c.groups);
    // On a width of 320 the sheet of 190 leaves 65 on either side.
    EXPECT_EQ(g.frame, platform::Rect(65, 64, 190, c.height));
    EXPECT_EQ(g.scrollFrame, platform::Rect(0, 10, 190, c.height - 10));
    EXPECT_EQ(g.contentHeight, c.content);
    // Five groups fill the 175 of the scroll frame exactly and do not scroll; the sixth brings the
    // content to 210.
    EXPECT_EQ(c.content > g.scrollFrame.height(), c.groups >= 6) << "scrolls exactly when the groups do not fit";
  }
  const auto g = AttentionList::sheetGeometry(320, 3);
  // Rows are placed within the scrolled content, so the third starts at 2 × 35 = 70 without the 10
  // above the scroll frame.
  EXPECT_EQ(g.row(2), platform::Rect(0, 70, 190, 35));
  EXPECT_EQ(g.nameFrame(), platform::Rect(12, 0, 138, 35));
  EXPECT_EQ(g.countFrame(), platform::Rect(140, 0, 40, 35));
}

TEST_F(AttentionListTest, AChosenGroupTitlesTheListAndAFailedGroupListGivesNoSheet) {
  const std::string own = platform::localizedString("My concerned");
  EXPECT_EQ(list->title(), own);
  list->toggleSheet();
  EXPECT_FALSE(list->isup()) << "no sheet to open before the groups came";
  EXPECT_FALSE(list->chooseGroup(0));

  auto e = after([&] { list->loadGroups(); });
  EXPECT_EQ(e.load, Load::Groups);
  ASSERT_TRUE(list->hasSheet());
  ASSERT_EQ(list->groups().size(), 2u);
  list->toggleSheet();
  EXPECT_TRUE(list->isup());
  // Choosing does three things at once: it titles the list with the group's name, closes the open
  // sheet and sets the id for later loads.
  ASSERT_TRUE(list->chooseGroup(1));
  EXPECT_EQ(list->title(), "研发同事");
  EXPECT_FALSE(list->isup());
  EXPECT_EQ(list->currentGroupID(), "2");
  EXPECT_EQ(list->chosenGroup(), 1u);
  // With two groups, index 2 is the first place beyond the end.
  EXPECT_FALSE(list->chooseGroup(2));
  EXPECT_EQ(list->currentGroupID(), "2") << "a place beyond the groups changes nothing";

  // A failed group list: no sheet, the list's own title.
  server.on("BlogOperation.jsp", [](const server::Request&) { return server::Reply::withStatus(500, "busy"); });
  // A new list, since the old one already has its groups and a chosen title and could not show
  // what a failure leaves behind.
  list = std::make_unique<AttentionList>([this](const AttentionList::Ending& x) { endings.push_back(x); });
  e = after([&] { list->loadGroups(); });
  EXPECT_FALSE(e.changed);
  EXPECT_FALSE(list->hasSheet());
  EXPECT_EQ(list->title(), own);
}

}  // namespace
}  // namespace nimbra::test
