// A colleague's blog page without its views: the relation and the follow
// button, the counts and captions, the days paged by the server's cursor,
// the segments, the two people lists and where a tapped person leads, all
// against the demo server on loopback (scripted where a case needs an
// answer the demo does not give).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/userblog/models/UserBlog.h"
#include "platform/base/Localization.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace user_blog_test {

using microblog::AttentionModel;
using microblog::PeopleKind;
using microblog::UserBlog;
using Load = UserBlog::Load;
using platform::Value;

// Exercises UserBlog, the model behind the page, without any views. The model reports the end of a
// load through a callback that the fixture collects in endings; after() runs one step, waits for
// its ending and returns the latest, from which the cases read messages and destinations. script()
// queues answers for one operation ahead of the demo server's, and unscript() goes back to the
// demo alone. make() replaces the model, but endings and the server's log run on, so cases compare
// sizes or clear the log before they count.
AttentionModel::Ptr person(const std::string& id, const std::string& name) {
  return AttentionModel::initWithDict(Value{{"userid", id}, {"username", name}});
}

// A null status or userInfo leaves the key out of the answer altogether, which is how a case tests
// a missing one. The list of days is empty, but a cursor and the mark for more pages are present,
// so this answer by itself does not end the paging.
server::Reply blogAnswer(Value status, Value userInfo = Value{{"userid", "2"}}) {
  Value body{{"discessList", Value::array()}, {"enddatestr", "2026-01-01"}, {"ishavenext", "1"}};
  if (!status.is_null()) body["status"] = status;
  if (!userInfo.is_null()) body["userInfo"] = userInfo;
  return server::Reply::json(body);
}

class UserBlogTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
    make(person("2", "李四"));
  }
  void TearDown() override {
    // The model's callbacks point into this fixture, so the model goes first.
    blog.reset();
    ScreenFixture::TearDown();
  }
  // The ending callback appends to the list shared by the whole test. The drawer is read when the
  // model asks, not when it is made, so a case may change it afterwards.
  void make(AttentionModel::Ptr who, std::optional<microblog::Status> entry = std::nullopt) {
    blog = std::make_unique<UserBlog>(std::move(who), std::move(entry),
                                      [this](const UserBlog::Ending& e) { endings.push_back(e); });
    blog->drawerOnStack = [this] { return drawer; };
  }
  // Waits for a new ending and also for the model to be idle, since a follow reports its own
  // ending and then still asks for the counts again. The reference returned points into the vector
  // and holds only until the next ending is added; callers that need it longer copy it. After a
  // timeout a static placeholder is returned, so the reference is valid even then.
  const UserBlog::Ending& after(const std::function<void()>& step) {
    const size_t before = endings.size();
    step();
    EXPECT_TRUE(waitFor([&] { return endings.size() > before && !blog->loading(); })) << "the load never ended";
    static const UserBlog::Ending none{Load::Probe, PeopleKind::Followed, false, "never ended"};
    return endings.size() > before ? endings.back() : none;
  }
  std::vector<server::Request> asked(const std::string& operation) const {
    std::vector<server::Request> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // `operation` answered with `replies` in turn (the demo's once used up).
  void script(const std::string& operation, std::vector<server::Reply> replies) {
    auto left = std::make_shared<std::vector<server::Reply>>(std::move(replies));
    // A copy of the handler as it was before this call. Requests the new one has no answer for go
    // there, so scripts for different operations can be combined; calling the member itself from
    // inside its replacement would recurse without end.
    auto previous = std::make_shared<server::Handler>(handler);
    handler = [this, left, operation, previous](const server::Request& r) {
      if (r.paramOr("operation") != operation || left->empty()) return (*previous)(r);
      server::Reply reply = left->front();
      left->erase(left->begin());
      return reply;
    };
    // Registered through the member, so the server follows whatever the handler is at the time of
    // the request.
    server.on("BlogOperation.jsp", [this](const server::Request& r) { return handler(r); });
  }
  // Answers still waiting in a script are dropped with the handler that held them.
  void unscript() {
    handler = [this](const server::Request& r) { return server.demo().handle(r); };
    server.clearScripts();
  }

  server::Handler handler = [this](const server::Request& r) { return server.demo().handle(r); };
  std::unique_ptr<UserBlog> blog;
  std::vector<UserBlog::Ending> endings;
  bool drawer = false;
};

// ---- Whose blog ----------------------------------------------------------------

TEST_F(UserBlogTest, ThePersonComesFromTheRecordElseTheEntryEachPartOnItsOwn) {
  microblog::Status entry;
  entry.userid = "4";
  entry.username = "赵六";
  struct Case {
    const char* name;
    AttentionModel::Ptr record;
    std::optional<microblog::Status> entry;
    const char* id;
    const char* shown;
  };
  // An empty id or name counts as missing, and each is replaced separately: the third case keeps
  // the record's id "2" but shows the entry's name. With nothing given both stay empty and the
  // title is just a space and the caption.
  const std::vector<Case> cases = {
      {"a whole record", person("2", "李四"), entry, "2", "李四"},
      {"a record without id", person("", "李四"), entry, "4", "李四"},
      {"a record without name", person("2", ""), entry, "2", "赵六"},
      {"no record", nullptr, entry, "4", "赵六"},
      {"nothing", nullptr, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.record, c.entry);
    EXPECT_EQ(blog->blogid(), c.id);
    EXPECT_EQ(blog->name(), c.shown);
    EXPECT_EQ(blog->title(), std::string(c.shown) + " " + platform::localizedString("Work in Weibo"));
  }
  // Nobody to show: nothing is asked, whatever is touched.
  server.clearLog();
  // after() needs an ending, so this also shows that a first load for nobody still reports its end
  // although it sends nothing. The next page is refused with false instead.
  after([&] { blog->loadFirstPage(); });
  EXPECT_FALSE(blog->loadNextPage());
  after([&] { blog->loadFirstPeople(PeopleKind::Followers); });
  EXPECT_TRUE(server.requestsTo("BlogOperation.jsp").empty());
}

// ---- Relation and the follow button ------------------------------------------------

TEST_F(UserBlogTest, TheRelationSetsTheButtonAndWhatItsTapSends) {
  const std::string add = platform::localizedString("Add attention");
  const std::string cancel = platform::localizedString("Cancel attention");
  struct Case {
    const char* name;
    Value status;
    std::string title;
    bool hidden;
    const char* sends;
  };
  // Codes 1 and 2 offer the follow, 3 and 4 the unfollow, as text or number alike. Code 5 hides
  // the button; 0 and a missing status leave it visible, but without a title or anything to send.
  const std::vector<Case> cases = {
      {"1", "1", add, false, "addAttention"},       {"2", "2", add, false, "addAttention"},
      {"3", "3", cancel, false, "cancelAttention"}, {"4 as a number", 4, cancel, false, "cancelAttention"},
      {"5", "5", "", true, ""},                     {"0", "0", "", false, ""},
      {"none", Value(), "", false, ""},
  };
  // Before any answer: no title, and a tap sends nothing.
  EXPECT_EQ(blog->followButton().title, "");
  EXPECT_FALSE(blog->followButton().hidden);
  EXPECT_FALSE(blog->follow());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, because the title and the hidden state outlast an answer, as the
    // checks after the loop show.
    make(person("2", "李四"));
    script("viewBlog", {blogAnswer(c.status)});
    after([&] { blog->loadFirstPage(); });
    EXPECT_EQ(blog->followButton().title, c.title);
    EXPECT_EQ(blog->followButton().hidden, c.hidden);
    EXPECT_EQ(blog->nextFollowRequest(), c.sends);
    EXPECT_EQ(blog->follow(), std::string(c.sends) != "");
    unscript();
    // follow() has really sent a request for codes 1 to 4. It has to finish, together with the
    // counts asked after it, before the next case replaces the model.
    waitFor([&] { return !blog->loading(); });
  }
  // Hidden for good: a later code sets the title but shows nothing.
  make(person("2", "李四"));
  script("viewBlog", {blogAnswer("5"), blogAnswer("1")});
  after([&] { blog->loadFirstPage(); });
  after([&] { blog->loadFirstPage(); });
  // The two answers were 5 and then 1: the second sets the title to the follow but does not bring
  // the button back.
  EXPECT_TRUE(blog->followButton().hidden);
  EXPECT_EQ(blog->followButton().title, add);
  // Another code leaves the title as it was.
  script("viewBlog", {blogAnswer("3"), blogAnswer("9")});
  make(person("2", "李四"));
  after([&] { blog->loadFirstPage(); });
  after([&] { blog->loadFirstPage(); });
  EXPECT_EQ(blog->followButton().title, cancel);
  // The title stays from code 3, while the request depends on the latest code alone, and 9 has
  // none. Title and request can therefore differ.
  EXPECT_EQ(blog->nextFollowRequest(), "") << "but the tap goes by the code";
}

TEST_F(UserBlogTest, FollowAndUnfollowFlipOnlyWhenTheServerMadeTheChange) {
  // The demo user follows 王五 (3), who follows him back.
  make(person("3", "王五"));
  after([&] { blog->loadFirstPage(); });
  // In code 4 each follows the other. Unfollowing leaves 2, where only he follows the user, and
  // his followers go from 2 to 1; following again takes the count back to 2.
  ASSERT_EQ(blog->relation(), "4");
  EXPECT_EQ(blog->attentionMeCount(), "2") << "张三 and 李四 follow him";
  server.clearLog();
  // The follow's own ending says how it went; his counts come again after.
  auto followed = [&] {
    const size_t before = endings.size();
    after([&] { ASSERT_TRUE(blog->follow()); });
    UserBlog::Ending none{Load::Probe};
    return endings.size() > before ? endings[before] : none;
  };
  auto e = followed();
  ASSERT_EQ(asked("cancelAttention").size(), 1u);
  EXPECT_EQ(asked("cancelAttention")[0].paramOr("blogid"), "3");
  EXPECT_EQ(asked("cancelAttention")[0].paramOr("userid"), "1");
  EXPECT_EQ(e.message, platform::localizedString("Cancel attention success"));
  EXPECT_EQ(blog->followButton().title, platform::localizedString("Add attention"));
  EXPECT_EQ(blog->relation(), "2") << "the server's word: he still follows the user";
  EXPECT_EQ(blog->attentionMeCount(), "1") << "his followers' count follows the change";
  e = followed();
  ASSERT_EQ(asked("addAttention").size(), 1u);
  EXPECT_EQ(e.message, platform::localizedString("Add attention success"));
  EXPECT_EQ(blog->followButton().title, platform::localizedString("Cancel attention"));
  EXPECT_EQ(blog->nextFollowRequest(), "cancelAttention");
  EXPECT_EQ(blog->attentionMeCount(), "2");

  struct Case {
    const char* name;
    server::Reply reply;
    const char* message;  // "" none, else the start of it
  };
  // An answer that is an object but does not confirm the change passes in silence; a failed call
  // or an answer that is no object is told to the user. The relation stays as it was in each case,
  // so the next one can start from it.
  const std::vector<Case> cases = {
      {"status 0", server::Reply::json(Value{{"status", "0"}}), ""},
      {"no status", server::Reply::json(Value::object()), ""},
      {"a failure", server::Reply::withStatus(500, "down"), "Sorry,Cancel attention failed"},
      {"no object", server::Reply::json(Value::array()), "Sorry,Cancel attention failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script("cancelAttention", {c.reply});
    e = followed();
    EXPECT_EQ(blog->followButton().title, platform::localizedString("Cancel attention")) << "nothing changed";
    EXPECT_EQ(blog->nextFollowRequest(), "cancelAttention");
    // Finding the text at position 0 means that the message starts with it. What follows, such as
    // the reason for the failure, is left open.
    if (std::string(c.message).empty()) EXPECT_EQ(e.message, "");
    else EXPECT_EQ(e.message.rfind(platform::localizedString(c.message), 0), 0u) << e.message;
    unscript();
  }
}

TEST_F(UserBlogTest, AChangeThatLandedStandsWhenItsCountsCannotBeAskedAgain) {
  // The unfollow lands, then the line drops before his counts come again:
  // the page still says the change was made, and the next tap offers the
  // way back, not the same request again.
  struct Case {
    const char* name;
    server::Reply reload;
  };
  const std::vector<Case> cases = {
      {"the reload fails", server::Reply::withStatus(500, "down")},
      {"the reload is no object", server::Reply::json(Value::array())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The demo user follows 王五 (3).
    make(person("3", "王五"));
    // The first page is loaded before viewBlog is scripted, so the broken answer goes to the load
    // of the counts after the unfollow.
    after([&] { blog->loadFirstPage(); });
    ASSERT_EQ(blog->relation(), "4");
    server.clearLog();
    script("viewBlog", {c.reload});
    const size_t before = endings.size();
    after([&] {
      ASSERT_TRUE(blog->follow());
      // Tried inside the same step, while the first request is still out. Had it been accepted, a
      // second change would have been sent.
      EXPECT_FALSE(blog->follow()) << "a second tap while the first is under way sends nothing";
    });
    // Exactly one ending: the failed load of the counts adds none, so its error does not cover the
    // message that the change was made.
    ASSERT_EQ(endings.size(), before + 1);
    EXPECT_EQ(endings.back().message, platform::localizedString("Cancel attention success"));
    EXPECT_TRUE(endings.back().changed);
    ASSERT_EQ(asked("viewBlog").size(), 1u) << "his counts were asked again";
    EXPECT_EQ(blog->followButton().title, platform::localizedString("Add attention"));
    // The server could not confirm a new relation here, so the model must have moved on from the
    // successful change alone. If it had kept code 4, the next tap would send the unfollow a
    // second time.
    EXPECT_EQ(blog->nextFollowRequest(), "addAttention");
    // The tap that follows him again sends the follow (and restores the
    // demo's relation for the next case).
    unscript();
    after([&] { ASSERT_TRUE(blog->follow()); });
    EXPECT_EQ(asked("cancelAttention").size(), 1u);
    ASSERT_EQ(asked("addAttention").size(), 1u);
    EXPECT_EQ(asked("addAttention")[0].paramOr("blogid"), "3");
    EXPECT_EQ(blog->followButton().title, platform::localizedString("Cancel attention"));
    EXPECT_EQ(blog->relation(), "4") << "the server's word again once his counts came";
  }
}

TEST_F(UserBlogTest, TheFollowRequestNamesTheAnswersPersonElseThePages) {
  // (The second answer is the counts asked again after the follow.)
  script("viewBlog", {blogAnswer("1", Value{{"userid", "5"}}), blogAnswer("1", Value{{"userid", "5"}}),
                      blogAnswer("1", Value::object())});
  after([&] { blog->loadFirstPage(); });
  server.clearLog();
  after([&] { ASSERT_TRUE(blog->follow()); });
  ASSERT_EQ(asked("addAttention").size(), 1u);
  // The page was opened for 2, but the answer's userInfo says 5, and the answer's id wins.
  EXPECT_EQ(asked("addAttention")[0].paramOr("blogid"), "5");
  make(person("2", "李四"));
  after([&] { blog->loadFirstPage(); });
  server.clearLog();
  after([&] { ASSERT_TRUE(blog->follow()); });
  ASSERT_EQ(asked("addAttention").size(), 1u);
  // The third scripted answer has a userInfo without an id, so the request falls back to the id
  // the page was opened with.
  EXPECT_EQ(asked("addAttention")[0].paramOr("blogid"), "2");
}

// ---- Counts and captions -------------------------------------------------------------

TEST_F(UserBlogTest, CountsAndCaptionsBeforeAndAfterTheFirstAnswer) {
  // Before an answer the counts read "0", whereas a count that an answer lacks or garbles becomes
  // empty, as the cases below show. The captions start with the form for him.
  EXPECT_EQ(blog->blogCount(), "0");
  EXPECT_EQ(blog->attentionCount(), "0");
  EXPECT_EQ(blog->attentionMeCount(), "0");
  EXPECT_EQ(blog->concernCaption(), platform::localizedString("His Concern"));
  EXPECT_EQ(blog->concernedCaption(), platform::localizedString("Concern Him"));
  // 李四 of the demo: one entry, four followed, five followers, "sex" "1".
  after([&] { blog->loadFirstPage(); });
  EXPECT_EQ(blog->blogCount(), "1");
  EXPECT_EQ(blog->attentionCount(), "4");
  EXPECT_EQ(blog->attentionMeCount(), "5");
  EXPECT_EQ(blog->concernCaption(), platform::localizedString("Her Concern"));
  EXPECT_EQ(blog->concernedCaption(), platform::localizedString("Concern Her"));

  struct Case {
    const char* name;
    Value info;
    const char* blogs;
    bool her;
  };
  // The cases run on one model, so each answer must replace what the one before left. After "sex"
  // "1" the next answer has no sex, and the captions have to return to the form for him.
  const std::vector<Case> cases = {
      {"numbers", Value{{"blogCount", 12}, {"attentionCount", "3"}, {"attentionMeCount", "0"}, {"sex", "0"}}, "12",
       false},
      {"not numbers", Value{{"blogCount", "many"}, {"attentionCount", Value::object()}, {"sex", "1"}}, "", true},
      {"a fraction", Value{{"blogCount", 1.5}}, "", false},
      {"no sex", Value{{"blogCount", "7"}}, "7", false},
      {"sex 2", Value{{"blogCount", "7"}, {"sex", "2"}}, "7", false},
      {"no userInfo", Value(), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script("viewBlog", {blogAnswer("1", c.info)});
    after([&] { blog->loadFirstPage(); });
    EXPECT_EQ(blog->blogCount(), c.blogs);
    EXPECT_EQ(blog->concernCaption(), platform::localizedString(c.her ? "Her Concern" : "His Concern"));
    EXPECT_EQ(blog->concernedCaption(), platform::localizedString(c.her ? "Concern Her" : "Concern Him"));
    unscript();
  }
  // Only a whole number that is not negative is shown: "12" stays, while "-1" and an empty text
  // give an empty count.
  EXPECT_EQ(UserBlog::countText(Value("12")), "12");
  EXPECT_EQ(UserBlog::countText(Value("-1")), "");
  EXPECT_EQ(UserBlog::countText(Value("")), "");
}

// ---- Days ---------------------------------------------------------------------------------

TEST_F(UserBlogTest, EachNextPageSendsTheCursorOfTheAnswerBefore) {
  after([&] { blog->loadFirstPage(); });
  ASSERT_EQ(blog->rows().size(), 7u) << "a week of 李四's days";
  EXPECT_EQ(asked("viewBlog").back().paramOr("blogid"), "2");
  EXPECT_EQ(asked("viewBlog").back().paramOr("userid"), "1");
  // Each cursor is copied before the next load, which replaces the one in the model.
  std::vector<std::string> cursors{*blog->enddatestr()};
  after([&] { ASSERT_TRUE(blog->loadNextPage()); });
  cursors.push_back(*blog->enddatestr());
  after([&] { ASSERT_TRUE(blog->loadNextPage()); });
  EXPECT_EQ(blog->rows().size(), 21u);
  const auto next = asked("getBlogListBydate");
  ASSERT_EQ(next.size(), 2u);
  for (size_t i = 0; i < next.size(); ++i) {
    // The first next-page request carries the cursor of the first page, the second one that of the
    // page after it.
    EXPECT_EQ(next[i].paramOr("enddatestr"), cursors[i]);
    EXPECT_EQ(next[i].paramOr("blogid"), "2");
  }
  // Needed to make the loop above mean something: with equal cursors, a model that went on sending
  // the first one would pass too.
  EXPECT_NE(cursors[0], cursors[1]);
  // The entry of today is 李四's and the days are his.
  EXPECT_EQ(blog->rows()[0]->status().userid, "2");
  EXPECT_FALSE(blog->rows()[0]->status().contents.is_null());
}

TEST_F(UserBlogTest, TheEndOfTheDaysAndThePullsAfterIt) {
  after([&] { blog->loadFirstPage(); });
  // Builds an answer with the given number of days, dated from 2025-12-01 on. The day is a single
  // digit after a fixed 0, so up to nine days give proper dates.
  auto page = [](int days, const char* mark, bool cursor = true) {
    Value list = Value::array();
    for (int i = 0; i < days; ++i) list.push_back(Value{{"workdate", "2025-12-0" + std::to_string(i + 1)}, {"userid", "2"}});
    Value body{{"discessList", list}, {"ishavenext", mark}};
    if (cursor) body["enddatestr"] = "2025-11-30";
    return server::Reply::json(body);
  };
  // The last-page mark with days: appended, the footer stays.
  script("getBlogListBydate", {page(2, "0")});
  auto e = after([&] { ASSERT_TRUE(blog->loadNextPage()); });
  // The 7 days of the first page and the 2 added ones.
  EXPECT_EQ(blog->rows().size(), 9u);
  EXPECT_TRUE(blog->footerOffered());
  EXPECT_EQ(e.message, "");
  EXPECT_EQ(blog->enddatestr(), "2025-11-30");
  // An answer without its list of days: kept, and said.
  script("getBlogListBydate", {server::Reply::json(Value{{"enddatestr", "x"}})});
  e = after([&] { ASSERT_TRUE(blog->loadNextPage()); });
  EXPECT_EQ(e.message, platform::localizedString("NoEntriesInReply"));
  EXPECT_EQ(blog->rows().size(), 9u);
  // The broken answer did carry a cursor, "x". Taking it over would make the next request ask from
  // a place that matches none of the days shown.
  EXPECT_EQ(blog->enddatestr(), "2025-11-30");
  // A failure keeps the rows and says why.
  script("getBlogListBydate", {server::Reply::withStatus(500, "down")});
  e = after([&] { ASSERT_TRUE(blog->loadNextPage()); });
  EXPECT_FALSE(e.message.empty());
  EXPECT_EQ(blog->rows().size(), 9u);
  // The mark and no days: the end, the footer goes.
  script("getBlogListBydate", {page(0, "0")});
  e = after([&] { ASSERT_TRUE(blog->loadNextPage()); });
  // The end needs both the mark "0" and an empty list; the same mark with two days left the footer
  // in place above.
  EXPECT_EQ(e.message, platform::localizedString("All the data has been loaded"));
  EXPECT_FALSE(blog->footerOffered());
  EXPECT_FALSE(blog->loadNextPage()) << "no footer, no next page";
  // A pull after the end: the first page, the footer still gone.
  unscript();
  after([&] { blog->loadFirstPage(); });
  EXPECT_EQ(blog->rows().size(), 7u);
  // A reload alone does not offer further pages again; after the end only showing() does, as the
  // next step checks.
  EXPECT_FALSE(blog->footerOffered());
  // The next showing brings it back.
  blog->showing();
  EXPECT_TRUE(blog->footerOffered());
  // A first page without its list of days keeps the rows.
  script("viewBlog", {server::Reply::json(Value{{"status", "1"}, {"enddatestr", "x"}})});
  e = after([&] { blog->loadFirstPage(); });
  EXPECT_EQ(e.message, platform::localizedString("NoEntriesInReply"));
  EXPECT_EQ(blog->rows().size(), 7u);
}

TEST_F(UserBlogTest, DaysSentWithoutACursorAreShownAndHaveNoPageAfterThem) {
  auto days = [](int count, const char* from) {
    Value list = Value::array();
    for (int i = 0; i < count; ++i)
      list.push_back(Value{{"workdate", std::string(from) + std::to_string(i + 1)}, {"userid", "2"}});
    return list;
  };
  // A first page without a cursor: its days show, the footer goes.
  script("viewBlog", {server::Reply::json(Value{{"status", "3"}, {"discessList", days(3, "2025-12-0")}})});
  auto e = after([&] { blog->loadFirstPage(); });
  EXPECT_EQ(e.message, "") << "nothing to apologise for";
  EXPECT_EQ(blog->rows().size(), 3u) << "the days sent are shown";
  EXPECT_FALSE(blog->footerOffered()) << "without a cursor there is no next page";
  EXPECT_FALSE(blog->loadNextPage());
  // A next page without one: its days are added, and paging ends there.
  unscript();
  // The first half of the test has used up the footer, and loading a first page would not bring it
  // back, so a new showing comes first.
  blog->showing();
  after([&] { blog->loadFirstPage(); });
  ASSERT_TRUE(blog->footerOffered());
  const size_t shown = blog->rows().size();
  script("getBlogListBydate", {server::Reply::json(Value{{"discessList", days(2, "2025-11-0")}, {"ishavenext", "1"}})});
  e = after([&] { ASSERT_TRUE(blog->loadNextPage()); });
  EXPECT_EQ(e.message, "");
  EXPECT_EQ(blog->rows().size(), shown + 2);
  // The answer's mark "1" promises more pages, but without a cursor there is nothing to ask from,
  // so the missing cursor decides.
  EXPECT_FALSE(blog->footerOffered());
  EXPECT_FALSE(blog->loadNextPage()) << "nothing to ask the next page from";
}

// ---- Segments -------------------------------------------------------------------------------

TEST_F(UserBlogTest, OnlyTheFirstChoiceOfAListLoadsIt) {
  using Choice = UserBlog::Choice;
  // The choices build on each other, so their order matters. Each people list reports its first
  // choice once, independently of the other. Going back to segment 0 is a plain switch even the
  // first time, since its days are not loaded by choosing it.
  EXPECT_EQ(blog->choose(0), Choice::Nothing) << "the selected segment";
  EXPECT_EQ(blog->choose(1), Choice::SwitchedFirstTime);
  EXPECT_EQ(blog->choose(1), Choice::Nothing);
  EXPECT_EQ(blog->choose(0), Choice::Switched);
  EXPECT_EQ(blog->choose(1), Choice::Switched);
  EXPECT_EQ(blog->choose(2), Choice::SwitchedFirstTime);
  EXPECT_EQ(blog->choose(2), Choice::Nothing);
  EXPECT_EQ(blog->choose(1), Choice::Switched);
  EXPECT_EQ(blog->choose(2), Choice::Switched);
  EXPECT_EQ(blog->choose(3), Choice::Nothing);
  // The refused choice of 3 has left segment 2 selected.
  EXPECT_EQ(blog->segment(), 2);
}

// ---- People -----------------------------------------------------------------------------------

TEST_F(UserBlogTest, TheListsAskForTheirPersonUnderTheirOwnKey) {
  // The same person goes under userid when asking whom she follows and under blogid when asking
  // who follows her. Exchanging the keys would ask about the wrong side, so the test also makes
  // sure that the other key is absent.
  struct Case {
    PeopleKind kind;
    const char* operation;
    const char* key;
    const char* otherKey;
    size_t rows;
  };
  // 李四 follows 1, 3, 4, 5; 1, 4, 5, 6 and 8 follow her.
  const std::vector<Case> cases = {
      {PeopleKind::Followed, "getAttentionList", "userid", "blogid", 4},
      {PeopleKind::Followers, "getAttentionMeList", "blogid", "userid", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    server.clearLog();
    after([&] { blog->loadFirstPeople(c.kind); });
    const auto sent = asked(c.operation);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].paramOr(c.key), "2");
    EXPECT_FALSE(sent[0].param(c.otherKey)) << "the current user is not named";
    EXPECT_EQ(sent[0].paramOr("pagesize"), "10");
    // Pages count from 1, and both lists fit into the first page of ten.
    EXPECT_EQ(sent[0].paramOr("pageindex"), "1");
    EXPECT_EQ(blog->peopleRows(c.kind).size(), c.rows);
  }
}

TEST_F(UserBlogTest, AListCountsTheLastPageThatArrivedSoAFailedPageIsAskedAgain) {
  // Ten people with the ids 100 to 109, a full page at the page size of 10.
  Value eleven = Value::array();
  for (int i = 0; i < 10; ++i) eleven.push_back(Value{{"userid", std::to_string(100 + i)}, {"username", "x"}});
  auto full = server::Reply::json(Value{{"attentionMeList", eleven}, {"ishavenext", "1"}});
  auto pages = [&] {
    std::vector<std::string> out;
    for (const auto& r : asked("getAttentionMeList")) out.push_back(r.paramOr("pageindex"));
    return out;
  };
  // Five answers in turn: page 1 arrives, page 2 fails, page 2 arrives, page 3 is empty with more
  // to come, page 3 is empty and the last. The page number moves only with a page that brought
  // people, which gives the requests 1, 2, 2, 3, 3 checked below.
  script("getAttentionMeList",
         {full, server::Reply::withStatus(500, "down"), full,
          server::Reply::json(Value{{"attentionMeList", Value::array()}, {"ishavenext", "1"}}),
          server::Reply::json(Value{{"attentionMeList", Value::array()}, {"ishavenext", "0"}})});
  after([&] { blog->loadFirstPeople(PeopleKind::Followers); });
  auto e = after([&] { ASSERT_TRUE(blog->loadNextPeople(PeopleKind::Followers)); });
  EXPECT_FALSE(e.message.empty()) << "the failure is told";
  EXPECT_EQ(blog->people(PeopleKind::Followers).pageindex(), 1);
  after([&] { ASSERT_TRUE(blog->loadNextPeople(PeopleKind::Followers)); });
  // Both full answers hold the same ten people, and the list has 20 rows: pages are appended
  // without dropping an id that is already there.
  EXPECT_EQ(blog->peopleRows(PeopleKind::Followers).size(), 20u);
  EXPECT_EQ(blog->people(PeopleKind::Followers).pageindex(), 2);
  after([&] { ASSERT_TRUE(blog->loadNextPeople(PeopleKind::Followers)); });
  EXPECT_NE(blog->people(PeopleKind::Followers).footer(), microblog::FooterState::Gone) << "empty, but not the last";
  e = after([&] { ASSERT_TRUE(blog->loadNextPeople(PeopleKind::Followers)); });
  EXPECT_EQ(e.message, platform::localizedString("All the data has been loaded"));
  EXPECT_EQ(blog->people(PeopleKind::Followers).footer(), microblog::FooterState::Gone);
  EXPECT_FALSE(blog->loadNextPeople(PeopleKind::Followers));
  EXPECT_EQ(pages(), (std::vector<std::string>{"1", "2", "2", "3", "3"})) << "a page is asked again, never skipped";
  // A pull after the end: page 1 again, the footer back only at the next showing.
  unscript();
  // The page number starts over at 1, but the footer's end state outlasts the reload, as it does
  // for the days.
  after([&] { blog->loadFirstPeople(PeopleKind::Followers); });
  EXPECT_EQ(blog->people(PeopleKind::Followers).pageindex(), 1);
  EXPECT_EQ(blog->people(PeopleKind::Followers).footer(), microblog::FooterState::Gone);
  // One showing resets the footers of both people lists, not only of the one that had ended.
  blog->showing();
  EXPECT_NE(blog->people(PeopleKind::Followers).footer(), microblog::FooterState::Gone);
  EXPECT_NE(blog->people(PeopleKind::Followed).footer(), microblog::FooterState::Gone);
}

// ---- Where a tapped person leads ----------------------------------------------------------------

TEST_F(UserBlogTest, AProbesStatusPersonAndStackSayWhereATapLeads) {
  struct Case {
    const char* name;
    std::optional<server::Reply> reply;  // none: the server fails
    const char* who;                     // "self" the user, else a colleague
    bool drawer;
    const char* leads;  // "blog", "own", "closed", "" nothing
  };
  // Status 1 opens the blog and 0 or -1 the closed page. With 5 the person decides: a colleague's
  // blog opens, while the user's own row leads to his tab if the drawer is on the stack and
  // nowhere otherwise. A failed probe leads nowhere and leaves a message.
  const std::vector<Case> cases = {
      {"readable", server::Reply::json(Value{{"status", "1"}}), "colleague", false, "blog"},
      {"readable, status 5", server::Reply::json(Value{{"status", 5}}), "colleague", true, "blog"},
      {"the user, from the personal centre", server::Reply::json(Value{{"status", "5"}}), "self", true, "own"},
      {"the user, inside the micro-blog", server::Reply::json(Value{{"status", "5"}}), "self", false, ""},
      {"closed 0", server::Reply::json(Value{{"status", "0"}}), "colleague", true, "closed"},
      {"closed -1", server::Reply::json(Value{{"status", -1}}), "colleague", false, "closed"},
      {"no answer", std::nullopt, "colleague", false, ""},
  };
  for (PeopleKind kind : {PeopleKind::Followed, PeopleKind::Followers}) {
    after([&] { blog->loadFirstPeople(kind); });
    const auto& rows = blog->peopleRows(kind);
    size_t self = rows.size(), colleague = rows.size();
    // One pass finds both rows: the user's own, and of the others the last one. Starting at the
    // size of the list marks either as not found.
    for (size_t i = 0; i < rows.size(); ++i) (rows[i]->userid() == "1" ? self : colleague) = i;
    ASSERT_LT(self, rows.size()) << "the demo user is in 李四's lists";
    ASSERT_LT(colleague, rows.size());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (kind == PeopleKind::Followed ? " (followed)" : " (followers)"));
      // Set before the tap, because the model asks for the drawer through the callback while it
      // works out the destination.
      drawer = c.drawer;
      script("viewBlog", {c.reply ? *c.reply : server::Reply::withStatus(500, "down")});
      server.clearLog();
      const size_t row = std::string(c.who) == "self" ? self : colleague;
      const auto& e = after([&] { ASSERT_TRUE(blog->open(kind, row)); });
      const auto& tapped = blog->peopleRows(kind)[row];
      ASSERT_EQ(asked("viewBlog").size(), 1u);
      // The probe asks for the tapped person's blog, not for the one on show.
      EXPECT_EQ(asked("viewBlog")[0].paramOr("blogid"), tapped->userid());
      const std::string leads = c.leads;
      if (leads == "blog") {
        auto* blogTo = std::get_if<UserBlog::Blog>(&e.destination);
        ASSERT_TRUE(blogTo);
        // Pointers are compared, so the blog has to open with the very record of the row and not
        // with a copy.
        EXPECT_EQ(blogTo->person, tapped);
      } else if (leads == "own") {
        EXPECT_TRUE(std::holds_alternative<UserBlog::OwnBlogTab>(e.destination));
      } else if (leads == "closed") {
        auto* closed = std::get_if<UserBlog::ClosedBlog>(&e.destination);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->userid, tapped->userid());
        EXPECT_EQ(closed->username, tapped->username());
      } else {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(e.destination));
      }
      if (!c.reply) EXPECT_EQ(e.message.rfind(platform::localizedString("Error,Please try again!"), 0), 0u) << e.message;
      else EXPECT_EQ(e.message, "");
      unscript();
    }
  }
}

TEST_F(UserBlogTest, TwoQuickTapsOnEitherListSendOneProbe) {
  for (PeopleKind kind : {PeopleKind::Followed, PeopleKind::Followers}) {
    // Both lists are filled beforehand. Otherwise a tap on the other list could be refused for
    // want of a row, and the test would pass for the wrong reason.
    after([&] { blog->loadFirstPeople(kind); });
    ASSERT_GE(blog->peopleRows(kind).size(), 2u);
  }
  for (PeopleKind kind : {PeopleKind::Followed, PeopleKind::Followers}) {
    server.clearLog();
    const size_t before = endings.size();
    // Called without after(), which would wait for the answer: the taps that follow have to come
    // while this probe is still out.
    EXPECT_TRUE(blog->open(kind, 0));
    EXPECT_FALSE(blog->open(kind, 0)) << "the same row again";
    EXPECT_FALSE(blog->open(kind, 1)) << "another row";
    EXPECT_FALSE(blog->open(kind == PeopleKind::Followed ? PeopleKind::Followers : PeopleKind::Followed, 0))
        << "a row of the other list";
    ASSERT_TRUE(waitFor([&] { return !blog->probing(); }));
    // The three refused taps leave no ending behind, so callers learn of them only from the false
    // they get back.
    EXPECT_EQ(endings.size(), before + 1);
    EXPECT_EQ(asked("viewBlog").size(), 1u);
    EXPECT_TRUE(blog->open(kind, 1)) << "once answered, the next tap probes";
    // The second probe is awaited too, or the first tap on the other list would be refused in the
    // next round.
    ASSERT_TRUE(waitFor([&] { return !blog->probing(); }));
  }
  // No probe is under way any more, so this refusal is due to the row number alone.
  EXPECT_FALSE(blog->open(PeopleKind::Followed, 99)) << "no such row";
}

}  // namespace user_blog_test
}  // namespace nimbra::test
