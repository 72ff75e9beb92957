// The home timeline's model, its server calls and the comment draft,
// without a window, against the demo server on loopback (scripted where a
// case needs an answer the demo does not give): sections, badges, the
// mark-read gate, ratings, deletions, paging, the comment editor's
// parameters and its send.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/comments/models/CommentDraft.h"
#include "microblog/models/Background.h"
#include "microblog/entries/models/EntryActions.h"
#include "microblog/timeline/models/HomeTimeline.h"
#include "platform/base/Localization.h"
#include "server/DemoMicroBlogTimeline.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using microblog::CommentDraft;
using microblog::CommentRequest;
using microblog::EntryActions;
using microblog::HomeTimeline;
using microblog::LocationModel;
using microblog::Reply;
using microblog::Status;
using microblog::StatusCellFrame;
using platform::Value;

// Expected messages are looked up by key, so the cases compare with whatever the current language
// yields and not with literal English.
std::string tr(const char* key) { return platform::localizedString(key); }

// One day fills both createdate, which shape() prints, and workdate, which a comment request
// sends. The managerid "1" is the user that TimelineTest logs in, so this entry can be rated by
// default, and its score "3" is what the stars show before any touch. An isnew of "0" means
// unread.
Status entry(const std::string& id, const std::string& day, const std::string& author = "2") {
  return Status::initWithDict(Value{{"id", id}, {"userid", author}, {"createdate", day}, {"workdate", day},
                                    {"managerid", "1"}, {"score", "3"}, {"isnew", "0"},
                                    {"contents", Value{{"htmlstr", "x"}, {"imageids", ""}}}});
}

// Makes one frame per entry in the order given. Nothing is grouped here, so any grouping a test
// sees comes from appendSections().
std::vector<HomeTimeline::Frame> frames(const std::vector<Status>& entries) {
  std::vector<HomeTimeline::Frame> out;
  for (const auto& e : entries) {
    auto f = std::make_shared<StatusCellFrame>();
    f->setStatus(e, "1");
    out.push_back(f);
  }
  return out;
}

// Turns the sections into text that one comparison can check: entries 1 and 2 of day D and 3 of
// day E give "[D: 1 2][E: 3]", and no sections give "". The day is read from the front frame, so a
// section must hold at least one.
std::string shape(const std::vector<HomeTimeline::Section>& sections) {
  std::string out;
  for (const auto& s : sections) {
    out += "[" + s.front()->status().createdate + ":";
    for (const auto& f : s) out += " " + f->status().Id;
    out += "]";
  }
  return out;
}

// An entry joins a section only when it follows an entry of the same day within the same page. D,
// E, D therefore gives three sections, and a day is no unique key for a section.
TEST(TimelineSections, ConsecutiveDaysGroupAndADayRunningOnStartsASectionOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<std::vector<Status>> pages;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"D, D, E", {{entry("1", "D"), entry("2", "D"), entry("3", "E")}}, "[D: 1 2][E: 3]"},
      {"one entry", {{entry("1", "D")}}, "[D: 1]"},
      {"an empty page", {{}}, ""},
      {"D, E, D: no regrouping", {{entry("1", "D"), entry("2", "E"), entry("3", "D")}}, "[D: 1][E: 2][D: 3]"},
      {"day D on into the next page", {{entry("1", "C"), entry("2", "D")}, {entry("3", "D"), entry("4", "E")}},
       "[C: 1][D: 2][D: 3][E: 4]"},
  };
  for (const auto& c : cases) {
    // The sections live across the pages of a case, so the second page is appended to what the
    // first left. In the last case entry 3 has the day of entry 2, yet it opens a new section
    // because it came with another page.
    std::vector<HomeTimeline::Section> sections;
    for (const auto& page : c.pages) HomeTimeline::appendSections(sections, frames(page));
    EXPECT_EQ(shape(sections), c.expected) << c.name;
  }
}

// Each star is 14 wide and its band includes its left edge: 13.9 scores 1, 14 scores 2, and 28 is
// 28/14 + 1 = 3. Touches at 0 or below, and from 70 up, score 0; a touch past the last star is not
// rounded down to 5.
TEST(TimelineStars, ATouchGivesTheScoreOfItsBandAndTheStarsThatWidth) {
  struct Case {
    double x;
    unsigned score;
  };
  const std::vector<Case> cases = {{0, 0},     {0.1, 1},  {13.9, 1}, {14, 2},  {27.9, 2}, {28, 3},  {41.9, 3},
                                   {42, 4},   {55.9, 4}, {56, 5},   {69.9, 5}, {70, 0},   {80, 0},  {-3, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(HomeTimeline::scoreForTouch(c.x), c.score) << "x " << c.x;
    EXPECT_DOUBLE_EQ(HomeTimeline::starWidth(c.score), c.score * 14.0) << "x " << c.x;
  }
}

// Only the answer "1" counts as a deletion and asks for a refresh. An empty answer shares the
// words of "0", while a call that failed has words of its own and not the error's text.
TEST(TimelineDeletion, EachAnswerItsWordsAndOnlyADeletionReloads) {
  using Answer = platform::Result<microblog::DeleteStatus>;
  const platform::Error failure(platform::Error::Code::Network, "no network");
  struct Case {
    const char* name;
    Answer answer;
    std::string message;
    bool refresh;
  };
  const std::vector<Case> cases = {
      {"1", Answer(std::string("1")), tr("Delete Comment Success"), true},
      {"-1", Answer(std::string("-1")), tr("There is new comments,can't delete"), false},
      {"0", Answer(std::string("0")), tr("Review time exceeds 10 minutes, can't delete"), false},
      {"none", Answer(std::string("")), tr("Review time exceeds 10 minutes, can't delete"), false},
      {"a failure", Answer(failure), tr("Delete Failed"), false},
  };
  for (const auto& c : cases) {
    const auto outcome = HomeTimeline::deleteOutcome(c.answer);
    EXPECT_EQ(outcome.message, c.message) << c.name;
    EXPECT_EQ(outcome.refresh, c.refresh) << c.name;
  }
}

TEST(EntryActionsTest, TheEditorIsOpenedWithTheFieldsTitleAndPresetOfEachKind) {
  Status e = entry("3001", "2026-12-14", "2");
  // The comment's id, author and bediscussantid all differ, so a request that takes the wrong
  // field shows up in the table below.
  Reply comment = Reply::initWithDict(Value{{"id", "4001"}, {"userid", "4"}, {"username", "赵六"},
                                            {"workdate", "2026-12-13"}, {"bediscussantid", "3"}});
  struct Case {
    const char* name;
    CommentRequest request;
    std::string relatedid, workdate, blogid, commentType, title, userName;
  };
  // A comment on an entry sends the entry's author "2" as blogid and "0" as relatedid. An answer
  // sends the comment's author "4" as relatedid and its bediscussantid "3" as blogid, and presets
  // "@" with the name. The private flag changes only commentType and the title.
  const std::vector<Case> cases = {
      {"comment", EntryActions::commentOn(e, false), "0", "2026-12-14", "2", "0", tr("Write a comment"), ""},
      {"private comment", EntryActions::commentOn(e, true), "0", "2026-12-14", "2", "1", tr("Write private comment"),
       ""},
      {"answer", EntryActions::answerTo(comment, false), "4", "2026-12-13", "3", "0", tr("Write a comment"), "@赵六"},
      {"private answer", EntryActions::answerTo(comment, true), "4", "2026-12-13", "3", "1",
       tr("Write private comment"), "@赵六"},
  };
  for (const auto& c : cases) {
    const auto& r = c.request;
    EXPECT_EQ(r.field("relatedid"), c.relatedid) << c.name;
    EXPECT_EQ(r.field("workdate"), c.workdate) << c.name;
    EXPECT_EQ(r.field("blogid"), c.blogid) << c.name;
    EXPECT_EQ(r.field("commentType"), c.commentType) << c.name;
    EXPECT_EQ(r.field("comefrom"), "iPhone") << c.name;
    EXPECT_EQ(r.field("location"), "") << c.name;
    EXPECT_EQ(r.title, c.title) << c.name;
    EXPECT_EQ(r.userName, c.userName) << c.name;
  }
}

TEST(EntryActionsTest, APositionRowOpensOneMapPointInEitherOrder) {
  // The first two rows are the same point written in both orders. A latitude never exceeds 90, so
  // 116.3 can only be the longitude, whichever side of the comma it stands on.
  const std::vector<LocationModel> positions = {
      {"09:00", "116.3,39.9", "中关村"}, {"10:00", "39.9,116.3", ""}, {"11:00", "39.9", "no comma"}};
  auto a = EntryActions::positionForRow(positions, positions[0].buttonText());
  auto b = EntryActions::positionForRow(positions, positions[1].buttonText());
  // Both rows must have given a point before the lines below dereference them.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->coordinate, b->coordinate);
  EXPECT_DOUBLE_EQ(a->coordinate.latitude, 39.9);
  EXPECT_DOUBLE_EQ(a->coordinate.longitude, 116.3);
  EXPECT_EQ(a->title, "中关村");
  EXPECT_EQ(b->title, "39.9,116.3") << "without a place name the coordinates title the map";
  EXPECT_FALSE(EntryActions::positionForRow(positions, positions[2].buttonText())) << "a text without \",\"";
  // A row is found by its button text, so a text that belongs to no position opens nothing.
  EXPECT_FALSE(EntryActions::positionForRow(positions, "12:00 elsewhere"));
}

// The author's id compared with the current user's decides the target: the user's own avatar leads
// to the user's tab, another's to that user's blog.
TEST(EntryActionsTest, AvatarsAndThumbnailsLeadWhereTheyShould) {
  EXPECT_EQ(EntryActions::avatarTarget(entry("1", "D", "1"), "1"), microblog::AvatarTarget::MyBlogTab);
  EXPECT_EQ(EntryActions::avatarTarget(entry("1", "D", "2"), "1"), microblog::AvatarTarget::UserBlog);
  const platform::Rect from(10, 200, 50, 50);
  // The thumbnail number passed in counts from 1 and currentIndex from 0, so thumbnail 2 opens at
  // 1. The photos' own index stays counted from 1, and all of them share the frame they open from.
  const auto opening = EntryActions::photos({"a", "b", "c"}, from, 2);
  ASSERT_EQ(opening.photos.size(), 3u);
  EXPECT_EQ(opening.currentIndex, 1);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(opening.photos[i]->index, static_cast<int>(i) + 1);
    EXPECT_EQ(opening.photos[i]->srcFrame, from);
  }
  EXPECT_EQ(opening.photos[2]->imageUrl, "c");
}

// ---- Against the server ----------------------------------------------------------

class TimelineTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // The cases rely on user "1": it is the userid expected in the requests and the manager named
    // by entry(), which is what lets this user rate.
    data().login().setResultServerCurrentId("1");
  }
  // Answers these operations so; the rest as the demo server does.
  void script(std::map<std::string, std::function<server::Reply(const server::Request&)>> answers) {
    // These calls share one path and differ in the operation parameter, so the handler chooses by
    // that. The answers are captured by value and outlive this call. Tests call script() again
    // within a case and rely on the newest answers being used.
    server.on("BlogOperation.jsp", [this, answers](const server::Request& r) {
      if (auto it = answers.find(r.paramOr("operation")); it != answers.end()) return it->second(r);
      return server.demo().handle(r);
    });
  }
  static std::function<server::Reply(const server::Request&)> json(Value v) {
    return [v](const server::Request&) { return server::Reply::json(v); };
  }
  // The body is no JSON, so the request is answered but its reply cannot be read; the cases use
  // this as their failed call.
  static std::function<server::Reply(const server::Request&)> cut() {
    return [](const server::Request&) { return server::Reply::text("<html>"); };
  }
  // Picks one operation out of the log of the shared path. The log grows through a test, so the
  // sizes compared count each such call since the test began or since clearLog().
  std::vector<server::Request> asked(const std::string& operation) const {
    std::vector<server::Request> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // The callback only records endings, and ended() reads them later. Making a second timeline in
  // one test does not reset endings or seen, so the caller has to.
  void makeTimeline() {
    timeline = std::make_unique<HomeTimeline>([this](const HomeTimeline::Ending& e) { endings.push_back(e); });
  }
  // Waits for the next ending of this kind after those already passed, and copies it to last.
  // Endings of other kinds before it are skipped for good: with Counts then FirstPage recorded,
  // asking for FirstPage moves seen to 2, and that Counts can no longer be waited for. If the wait
  // fails, last keeps its old value, so callers assert the result.
  bool ended(HomeTimeline::Load load) {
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
  // Flattens the sections into one list in display order, so paging can be checked apart from
  // grouping.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& s : timeline->sections())
      for (const auto& f : s) out.push_back(f->status().Id);
    return out;
  }
  std::unique_ptr<HomeTimeline> timeline;
  std::vector<HomeTimeline::Ending> endings;
  // Index of the first ending that ended() has not passed; it keeps a second load in a test from
  // being satisfied by the first one's ending.
  size_t seen = 0;
  // Holds something to check only after ended() has returned true; the initial value just fills
  // the field.
  HomeTimeline::Ending last{HomeTimeline::Load::Counts};
};

// A badge is empty for zero or for something that is no number, shows up to 99 as it is and "99+"
// above. Marking lowers the count itself, not the text shown: 100 becomes 99 and reads "99", while
// 101 becomes 100 and still reads "99+". A count or status may come as a number or as a string.
TEST_F(TimelineTest, CountsBecomeBadgesAndMarkingReadLowersTheEntriesBadge) {
  struct Case {
    const char* name;
    Value counts;
    std::function<server::Reply(const server::Request&)> mark;  // null: nothing marked
    std::string comment, homepage;
  };
  const platform::Error none(platform::Error::Code::Network, "");
  const std::vector<Case> cases = {
      {"3 and 120", Value{{"comment", 3}, {"homepage", 120}}, nullptr, "3", "99+"},
      {"at the cap", Value{{"comment", "100"}, {"homepage", 100}}, nullptr, "99+", "99+"},
      {"just below", Value{{"comment", 99}, {"homepage", "99"}}, nullptr, "99", "99"},
      {"none", Value{{"comment", 0}, {"homepage", 0}}, nullptr, "", ""},
      {"not numbers", Value{{"comment", "many"}, {"homepage", Value::array()}}, nullptr, "", ""},
      {"1, marked", Value{{"comment", 0}, {"homepage", 1}}, json(Value{{"status", "1"}}), "", ""},
      {"5, marked", Value{{"comment", 0}, {"homepage", 5}}, json(Value{{"status", 1}}), "", "4"},
      {"100, marked: below the cap", Value{{"homepage", 100}}, json(Value{{"status", "1"}}), "", "99"},
      {"101, marked: still capped", Value{{"homepage", 101}}, json(Value{{"status", "1"}}), "", "99+"},
      {"5, refused", Value{{"homepage", 5}}, json(Value{{"status", "0"}}), "", "5"},
      {"5, failed", Value{{"homepage", 5}}, cut(), "", "5"},
      {"5, error reply", Value{{"homepage", 5}}, json(Value{{"errorno", "999"}, {"error", "x"}}), "", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's answers, so a case without a mark does not inherit one.
    server.clearScripts();
    std::map<std::string, std::function<server::Reply(const server::Request&)>> answers = {
        {"getUnreadCount", json(c.counts)}};
    if (c.mark) answers["markBlogRead"] = c.mark;
    script(answers);
    makeTimeline();
    // The new timeline starts with no endings heard; without this reset the previous case's
    // FirstPage could be taken for this one's.
    endings.clear();
    seen = 0;
    timeline->loadFirstPage();
    ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage));
    // The page's ending says nothing about the counts' answer, so the rest is given time to land
    // before the badges are read.
    settle();
    if (c.mark) {
      // Opens the gate that a tap closes, so that the tap below is accepted.
      timeline->unreadCellBuilt();
      ASSERT_TRUE(timeline->tapUnread(timeline->frameAt(0, 0)));
      // Waits for the request and not for an ending, since the cases include accepted, refused and
      // failed marks alike.
      ASSERT_TRUE(waitFor([&] { return asked("markBlogRead").size() == 1; }));
      settle();
    }
    EXPECT_EQ(timeline->commentBadge(), c.comment);
    EXPECT_EQ(timeline->homepageBadge(), c.homepage);
    // Each case expects exactly one markBlogRead, so the log must be empty before the next.
    server.clearLog();
  }
}

// The gate belongs to the timeline and not to an entry: after one accepted tap, a tap on the next
// entry is refused too. unreadCellBuilt() opens it again.
TEST_F(TimelineTest, OneTapMarksReadAndFurtherTapsWaitForAnUnreadCellToBeBuilt) {
  makeTimeline();
  timeline->loadFirstPage();
  ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage));
  auto first = timeline->frameAt(0, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status().isnew, "0") << "the demo's entries of today by others are unread";
  timeline->unreadCellBuilt();
  EXPECT_TRUE(timeline->tapUnread(first));
  EXPECT_FALSE(timeline->tapUnread(first));
  EXPECT_FALSE(timeline->tapUnread(timeline->frameAt(0, 1)));
  ASSERT_TRUE(ended(HomeTimeline::Load::MarkRead));
  settle();
  ASSERT_EQ(asked("markBlogRead").size(), 1u);
  // The blogid sent is the entry's author, not the entry's id.
  EXPECT_EQ(asked("markBlogRead")[0].paramOr("blogid"), first->status().userid);
  EXPECT_EQ(asked("markBlogRead")[0].paramOr("userid"), "1");
  // The frame held since before the tap shows the change, so marking updates the entry in place.
  EXPECT_EQ(first->status().isnew, "1");
  timeline->unreadCellBuilt();
  EXPECT_TRUE(timeline->tapUnread(timeline->frameAt(0, 1)));
}

TEST_F(TimelineTest, OnlyTheManagerRatesAndAFailedRatingPutsTheStarsBack) {
  // The score decides the answer, so one script serves both halves of the test: a touch at 60
  // scores 5 and is accepted, one at 20 scores 2 and gets a 500.
  script({{"addScore", [](const server::Request& r) {
             return r.paramOr("score") == "2" ? server::Reply::withStatus(500) : server::Reply::json(Value{{"status", "1"}});
           }}});
  makeTimeline();
  Status mine = entry("3001", "D");        // managerid 1: the user rates it
  Status others = entry("3002", "D");
  others.managerid = "3";
  EXPECT_FALSE(timeline->rate(others, 30)) << "not the author's manager";
  EXPECT_DOUBLE_EQ(timeline->shownScore(others), 3);

  EXPECT_EQ(timeline->rate(mine, 60), 5u);
  EXPECT_DOUBLE_EQ(timeline->shownScore(mine), 5) << "the stars show the touched score at once";
  ASSERT_TRUE(waitFor([&] { return asked("addScore").size() == 1; }));
  // Gives the accepted answer time to be handled, so the next check shows that it leaves the
  // touched score standing.
  settle();
  EXPECT_DOUBLE_EQ(timeline->shownScore(mine), 5);
  const auto sent = asked("addScore")[0];
  EXPECT_EQ(sent.paramOr("discussid"), "3001");
  EXPECT_EQ(sent.paramOr("score"), "5");
  EXPECT_EQ(sent.paramOr("sessionkey"), "") << "the rating carries no session key";
  EXPECT_EQ(sent.paramOr("userid"), "");

  EXPECT_EQ(timeline->rate(mine, 20), 2u);
  // This finds the first Rating ending of the whole test. As its message is the error's, the
  // accepted rating before it must have told no ending of its own.
  ASSERT_TRUE(ended(HomeTimeline::Load::Rating));
  EXPECT_EQ(last.message, tr("Error,Please try again!"));
  // The stars return to 5, the score accepted a moment ago, and not to the "3" the entry came
  // with.
  EXPECT_DOUBLE_EQ(timeline->shownScore(mine), 5) << "a failed rating puts back what the stars showed";
}

TEST_F(TimelineTest, PagesComeInTurnEndWithTheLastMarkAndANewFirstPageBringsTheFooterBack) {
  makeTimeline();
  timeline->loadFirstPage();
  ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage));
  EXPECT_EQ(ids(), (std::vector<std::string>{"3001", "3002", "3003"}));
  EXPECT_EQ(timeline->sections().size(), 2u) << "today and yesterday";
  // The first page has an operation of its own, viewBlogDynamic; the pages after it are asked for
  // through getBlogDynamic, with pageindex starting at 2.
  const auto first = asked("viewBlogDynamic");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].paramOr("groupid"), "all");
  EXPECT_EQ(first[0].paramOr("userid"), "1");

  ASSERT_TRUE(timeline->loadNextPage());
  EXPECT_FALSE(timeline->loadNextPage()) << "one at a time";
  ASSERT_TRUE(ended(HomeTimeline::Load::NextPage));
  EXPECT_EQ(ids(), (std::vector<std::string>{"3001", "3002", "3003", "3004"}));
  EXPECT_TRUE(timeline->hasFooter()) << "a page with entries keeps the footer, whatever its mark";

  ASSERT_TRUE(timeline->loadNextPage());
  ASSERT_TRUE(ended(HomeTimeline::Load::NextPage));
  EXPECT_EQ(last.message, tr("All the data has been loaded"));
  EXPECT_FALSE(timeline->hasFooter());
  // Once the footer is gone, asking for more is refused without a request, which is why the log
  // below holds just pages 2 and 3.
  EXPECT_FALSE(timeline->loadNextPage());
  auto next = asked("getBlogDynamic");
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0].paramOr("pageindex"), "2");
  EXPECT_EQ(next[1].paramOr("pageindex"), "3");
  EXPECT_EQ(next[1].paramOr("groupid"), "all");

  timeline->loadFirstPage();
  ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage));
  EXPECT_TRUE(timeline->hasFooter()) << "a new first page brings paging back";
  EXPECT_TRUE(timeline->loadNextPage());
  // Lets the page just asked for finish before the fixture is torn down.
  settle();
}

TEST_F(TimelineTest, TheLastMarkAsANumberAndAFailedPageAskedForAgain) {
  makeTimeline();
  timeline->loadFirstPage();
  ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage));
  // Scripted only after the first page has come from the demo server, so there are rows to page on
  // from.
  script({{"getBlogDynamic", cut()}});
  ASSERT_TRUE(timeline->loadNextPage());
  ASSERT_TRUE(ended(HomeTimeline::Load::NextPage));
  EXPECT_FALSE(last.message.empty()) << "a failed page says why";
  // The index moves on only when a page has been read. It stays at 1 after the failure, so the
  // next try asks for 2 again.
  EXPECT_EQ(timeline->pageindex(), 1);
  // Here the list is empty and the mark is the number 0; together they must end the paging.
  script({{"getBlogDynamic", json(Value{{"discussList", Value::array()}, {"ishavenext", 0}})}});
  ASSERT_TRUE(timeline->loadNextPage());
  ASSERT_TRUE(ended(HomeTimeline::Load::NextPage));
  EXPECT_EQ(last.message, tr("All the data has been loaded"));
  EXPECT_FALSE(timeline->hasFooter());
  const auto next = asked("getBlogDynamic");
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[1].paramOr("pageindex"), "2") << "the failed page is asked for again";
}

TEST_F(TimelineTest, AnUnreadablePageOrAnErrorReplyKeepsTheRowsAndSaysWhy) {
  makeTimeline();
  timeline->loadFirstPage();
  ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage));
  const auto before = ids();
  ASSERT_FALSE(before.empty());
  // Four replies that give no usable page. An entry without an id fails the page with a message
  // and is not quietly left out.
  const std::vector<std::pair<const char*, std::function<server::Reply(const server::Request&)>>> answers = {
      {"a list that is no list", json(Value{{"discussList", "x"}})},
      {"an entry without an id", json(Value{{"discussList", Value::array({Value{{"userid", "2"}}})}})},
      {"an error reply", json(Value{{"errorno", "999"}, {"error", "服务器忙"}})},
      {"no JSON", cut()},
  };
  for (const auto& [name, answer] : answers) {
    script({{"viewBlogDynamic", answer}});
    // The same timeline is loaded each time, so the rows compared are still those of the demo's
    // first page, kept through each earlier failure.
    timeline->loadFirstPage();
    ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage)) << name;
    EXPECT_FALSE(last.changed) << name;
    EXPECT_FALSE(last.message.empty()) << name;
    EXPECT_EQ(ids(), before) << name;
  }
}

TEST_F(TimelineTest, DeletingACommentAgainstTheServer) {
  // The user's own fresh comment on an entry, then its deletion.
  makeTimeline();
  timeline->loadFirstPage();
  ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage));
  // Copied, since the frames it comes from are replaced when the page is loaded again.
  auto target = timeline->frameAt(0, 0)->status();
  bool saved = false;
  CommentDraft draft(EntryActions::commentOn(target, false), [&](const CommentDraft::Ending& e) { saved = e.saved; });
  draft.setText("收到");
  ASSERT_TRUE(draft.send());
  ASSERT_TRUE(waitFor([&] { return saved; }));
  // The page is read again because deleting needs the id and discussid that the saved comment has
  // on the server, and the draft does not hold them.
  timeline->loadFirstPage();
  ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage));
  const auto& comments = timeline->frameAt(0, 0)->status().replyVoArray;
  ASSERT_FALSE(comments.empty());
  // The user's new comment is the last of the entry's. It is copied so that it can still be used
  // for the second deletion further down.
  const Reply mine = comments.back();
  EXPECT_EQ(mine.content, "收到");
  timeline->deleteComment(mine);
  ASSERT_TRUE(ended(HomeTimeline::Load::Delete));
  EXPECT_EQ(last.message, tr("Delete Comment Success"));
  EXPECT_TRUE(last.refresh);
  const auto sent = asked("delComment").at(0);
  EXPECT_EQ(sent.paramOr("replyid"), mine.Id);
  EXPECT_EQ(sent.paramOr("discussid"), mine.discussid);
  EXPECT_EQ(sent.paramOr("userid"), "1");
  // The words shown are the fixed ones for a failed deletion, not the server's own "x".
  script({{"delComment", json(Value{{"errorno", "999"}, {"error", "x"}})}});
  timeline->deleteComment(mine);
  ASSERT_TRUE(ended(HomeTimeline::Load::Delete));
  EXPECT_EQ(last.message, tr("Delete Failed")) << "an error reply is no deletion";
  EXPECT_FALSE(last.refresh);
}

// ---- The comment draft ---------------------------------------------------------------

TEST_F(TimelineTest, APageIsReadAndLaidOutOffTheMainThreadAndLandsOnlyWhereItWasAskedFor) {
  // The worker held: the page's answer is in, the main thread free, no row
  // there yet; let go, the rows land.
  auto hold = [] {
    // The caller owns the promise and the job on the worker holds only its future. set_value()
    // lets the worker go, and so does dropping the gate when an assertion ends the test early,
    // because a destroyed promise makes its future ready.
    auto gate = std::make_shared<std::promise<void>>();
    auto open = gate->get_future().share();
    // The wait is bounded, so a gate that is never opened cannot block the worker for good.
    microblog::Background::queue().async(
        [open] { (void)open.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(20))); });
    return gate;
  };
  makeTimeline();
  // The worker is held before the load is asked for, so the reading of the page has to queue
  // behind this job.
  auto gate = hold();
  timeline->loadFirstPage();
  ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; })) << "the answers came";
  // Runs whatever waits for the main thread. A page laid out there would show its rows now, so the
  // empty sections below mean something.
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(timeline->sections().empty()) << "read and laid out on the worker, not here";
  gate->set_value();
  ASSERT_TRUE(ended(HomeTimeline::Load::FirstPage));
  EXPECT_EQ(ids(), (std::vector<std::string>{"3001", "3002", "3003"}));
  // A timeline gone while its page is read: the page lands nowhere.
  gate = hold();
  timeline->loadFirstPage();
  ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
  // Counted before the timeline goes, since endings already told, such as that of the first load,
  // are no part of the check.
  const size_t told = endings.size();
  timeline.reset();
  gate->set_value();
  // The worker must have finished, and then the main queue must be drained, before the count is
  // compared; otherwise a late ending could arrive after the check and be missed.
  ASSERT_TRUE(waitFor([] { return microblog::Background::inFlight() == 0; }));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(endings.size(), told) << "nothing is told to a timeline that went";
}

TEST(CommentDraftText, TheAnsweredNameIsStyledWhereverItStandsAndDictationAppends) {
  EXPECT_EQ(CommentDraft::keywordRuns("@李四 你好 @李四", "@李四").size(), 2u);
  const auto runs = CommentDraft::keywordRuns("@李四 你好 @李四", "@李四");
  // The first name fills units 0 to 2, a space, two characters and a space fill 3 to 6, so the
  // second starts at 7. Counted in UTF-8 bytes it would start at 15.
  EXPECT_EQ(runs[0].location, 0u);
  EXPECT_EQ(runs[0].length, 3u);
  EXPECT_EQ(runs[1].location, 7u) << "counted in UTF-16 units, as text runs are";
  EXPECT_TRUE(CommentDraft::keywordRuns("你好", "@李四").empty());
  // The search goes on after the end of a match, so "aaaa" gives runs at 0 and 2; with overlaps
  // there would be three.
  EXPECT_EQ(CommentDraft::keywordRuns("aaaa", "aa").size(), 2u) << "no overlaps";

  Reply comment = Reply::initWithDict(Value{{"userid", "2"}, {"username", "李四"}});
  CommentDraft draft(EntryActions::answerTo(comment, false), nullptr);
  EXPECT_EQ(draft.text(), "@李四");
  EXPECT_TRUE(draft.asksBeforeLeaving()) << "only the preset name still asks first";
  ASSERT_EQ(draft.styledRuns().size(), 1u);
  EXPECT_TRUE(draft.styledRuns()[0].italic);
  // Dictation is added at the end of the text with no separator, so the preset name stays in
  // front.
  draft.appendDictation("明天见");
  EXPECT_EQ(draft.text(), "@李四明天见");
  CommentDraft empty(EntryActions::commentOn(entry("1", "D"), false), nullptr);
  EXPECT_EQ(empty.text(), "");
  EXPECT_FALSE(empty.asksBeforeLeaving());
  // The ampersand has to be escaped before the brackets, or a "<" would come out as "&amp;lt;".
  EXPECT_EQ(CommentDraft::escaped("<b>a&b</b>"), "&lt;b&gt;a&amp;b&lt;/b&gt;");
}

// The same fixture under another suite name, so the draft's tests can be listed and filtered apart
// from the timeline's.
class CommentDraftTest : public TimelineTest {};

TEST_F(CommentDraftTest, SendsOnceSavesOnlyOnASaveAndKeepsTheTextOtherwise) {
  std::vector<CommentDraft::Ending> heard;
  auto target = Status::initWithDict(Value{{"id", "3001"}, {"userid", "2"}, {"workdate", "W"}});
  CommentDraft draft(EntryActions::commentOn(target, true), [&](const CommentDraft::Ending& e) { heard.push_back(e); });
  // An empty draft is refused on the spot: the ending is there without any wait, and no request
  // goes out.
  EXPECT_FALSE(draft.send());
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].message, tr("Please keyin content"));
  EXPECT_TRUE(asked("saveBlogReply").empty());

  script({{"saveBlogReply", json(Value{{"errorno", "999"}, {"error", "保存失败"}})}});
  draft.setText("<b>好</b> & more");
  EXPECT_TRUE(draft.send());
  EXPECT_FALSE(draft.send()) << "a second tap while the post runs posts nothing";
  // Two endings in all: the empty draft's and the error reply's. The refused second tap adds none,
  // or heard[1] would not be the server's answer.
  ASSERT_TRUE(waitFor([&] { return heard.size() == 2; }));
  settle();
  EXPECT_FALSE(heard[1].saved) << "an error reply is no save";
  EXPECT_EQ(heard[1].message, "保存失败");
  EXPECT_EQ(draft.text(), "<b>好</b> & more") << "the text stays for another try";
  ASSERT_EQ(asked("saveBlogReply").size(), 1u);
  const auto sent = asked("saveBlogReply")[0];
  // Only the content sent is escaped while the draft keeps the plain text, so another try does not
  // escape it twice.
  EXPECT_EQ(sent.paramOr("content"), "&lt;b&gt;好&lt;/b&gt; &amp; more");
  EXPECT_EQ(sent.paramOr("commentType"), "1");
  EXPECT_EQ(sent.paramOr("blogid"), "2");
  EXPECT_EQ(sent.paramOr("workdate"), "W");
  EXPECT_EQ(sent.paramOr("relatedid"), "0");
  EXPECT_EQ(sent.paramOr("module"), "") << "the comment goes without the module entry";
  EXPECT_FALSE(sent.paramOr("sessionkey").empty());

  // The same draft is sent again without setting its text, which works only because the failure
  // kept the text and ended the running post.
  script({{"saveBlogReply", json(Value{{"status", "1"}})}});
  EXPECT_TRUE(draft.send()) << "sendable again after the failure";
  ASSERT_TRUE(waitFor([&] { return heard.size() == 3; }));
  EXPECT_TRUE(heard[2].saved);
  EXPECT_EQ(heard[2].message, tr("Save success"));
}

}  // namespace
}  // namespace nimbra::test
