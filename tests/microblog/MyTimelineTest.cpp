// The own work log's paging against the demo server on loopback: the
// demo's three weeks a week a page, then scripted pages for the cursor,
// the end of the list, failures and a reload after the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microblog/myblog/models/MyTimeline.h"
#include "platform/base/Localization.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::MyTimeline;
using platform::Value;

// Each test drives the `timeline` member against the loopback server inherited from ScreenFixture.
// Loads are asynchronous, so a load is followed by done() before rows, cursor or footer are read.
// The two callbacks set in SetUp() leave their trace in `ends` and `failures`, while asked() shows
// what really went over the wire. script() and page() replace the demo's later pages where a test
// needs a certain reply.
class MyTimelineTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
    // Both callbacks are in place before any load, so `ends` and `failures` cover the whole test.
    // A test that builds its own MyTimeline has to set its own callbacks.
    timeline.onEnd = [this] { ++ends; };
    timeline.onFailure = [this](const std::string& words) { failures.push_back(words); };
  }
  // A timeout is a fatal failure, but ASSERT_TRUE leaves only this helper; the lines after done()
  // in the test still run.
  void done() { ASSERT_TRUE(waitFor([&] { return !timeline.loading(); })); }
  // Picks the requests out of the server's log by their `operation` parameter, since all blog
  // operations share BlogOperation.jsp.
  std::vector<RecordedRequest> asked(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // The next pages answered with `pages` in turn (the first page is the demo's).
  void script(std::vector<server::Reply> pages) {
    // The queue sits behind a shared_ptr because the handler outlives this call and may be copied:
    // each copy must take from the same list, or a page could be served twice.
    auto shared = std::make_shared<std::vector<server::Reply>>(std::move(pages));
    server.on("BlogOperation.jsp", [this, shared](const server::Request& r) {
      // Only next-page requests use up the script. Other operations, and next pages after the
      // script has run out, get the demo's answer.
      if (r.paramOr("operation") != "getBlogListBydate" || shared->empty()) return server.demo().handle(r);
      server::Reply reply = shared->front();
      // The reply was copied out first, as erasing the front element ends its life.
      shared->erase(shared->begin());
      return reply;
    });
  }
  // Builds a next-page reply with `days` days. The day is written as "0" plus one digit, so `days`
  // must stay at 9 or below: page(2, ...) holds 2026-01-01 and 2026-01-02.
  static server::Reply page(int days, Value mark, std::string cursor) {
    Value list = Value::array();
    for (int i = 0; i < days; ++i) list.push_back(Value{{"workdate", "2026-01-0" + std::to_string(i + 1)}, {"createdate", ""}});
    Value body{{"discessList", list}, {"enddatestr", cursor}};
    // A null mark leaves "ishavenext" out altogether, which is a different case from a mark of "0"
    // or "1".
    if (!mark.is_null()) body["ishavenext"] = mark;
    return server::Reply::json(body);
  }

  MyTimeline timeline;
  int ends = 0;
  std::vector<std::string> failures;
};

// The first page is asked with viewBlog and later ones with getBlogListBydate. Rows grow 7, 14,
// 21, and a fourth request that brings no days is what ends the list.
TEST_F(MyTimelineTest, TheDemoUsersThreeWeeksComeAWeekAPageThenTheEndOnce) {
  timeline.loadFirstPage();
  done();
  ASSERT_EQ(timeline.rows().size(), 7u);
  ASSERT_EQ(asked("viewBlog").size(), 1u);
  EXPECT_EQ(asked("viewBlog")[0].paramOr("blogid"), "");
  // Asks with param() and not paramOr(), so that a cursor sent but empty would fail too: the first
  // page must carry none.
  EXPECT_FALSE(asked("viewBlog")[0].param("enddatestr"));
  size_t entries = 0;
  // A day without an entry has a row as well, so seven rows alone would not prove that an entry
  // arrived.
  for (const auto& row : timeline.rows()) entries += row->isEmptyDay() ? 0 : 1;
  EXPECT_GE(entries, 1u) << "yesterday's entry";
  ASSERT_TRUE(timeline.enddatestr());
  // Copied before the next load, because that page brings a cursor of its own; the request must
  // carry the one from the page before it.
  const std::string firstCursor = *timeline.enddatestr();
  ASSERT_TRUE(timeline.loadNextPage());
  EXPECT_FALSE(timeline.loadNextPage()) << "one next page at a time";
  done();
  EXPECT_EQ(asked("getBlogListBydate").at(0).paramOr("enddatestr"), firstCursor);
  EXPECT_EQ(timeline.rows().size(), 14u);
  ASSERT_TRUE(timeline.loadNextPage());
  done();
  EXPECT_EQ(timeline.rows().size(), 21u) << "the last page's days, though it is marked last";
  EXPECT_TRUE(timeline.footerOffered());
  // The footer is still offered after the third page, so one more request goes out. It adds no
  // rows, and only then is onEnd called.
  ASSERT_TRUE(timeline.loadNextPage());
  done();
  EXPECT_EQ(timeline.rows().size(), 21u);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(timeline.footerOffered());
  EXPECT_FALSE(timeline.loadNextPage());
  EXPECT_EQ(ends, 1) << "the end is told once";
}

TEST_F(MyTimelineTest, PagingByTheLatestCursorTable) {
  // Each case adds one scripted page to the demo's first 7 rows. The list ends only if the page is
  // empty and also marked 0, as text or number: two days marked "0" give 7 + 2 = 9 rows and keep
  // the footer. Replies that can't be used count as a failure and leave rows and cursor alone.
  struct Case {
    const char* name;
    server::Reply reply;
    size_t rows;        // after the first page's 7
    bool footer;
    int ends;
    // An empty string here means that the cursor must still be the first page's.
    std::string cursor; // after the page
    size_t failures;
  };
  const std::vector<Case> cases = {
      {"empty, not marked last", page(0, "1", "c1"), 7, true, 0, "c1", 0},
      {"empty, no mark", page(0, Value(), "c1"), 7, true, 0, "c1", 0},
      {"empty, marked last by text", page(0, "0", "c1"), 7, false, 1, "c1", 0},
      {"empty, marked last by number", page(0, 0, "c1"), 7, false, 1, "c1", 0},
      {"days marked last are appended", page(2, "0", "c1"), 9, true, 0, "c1", 0},
      {"an error reply", server::Reply::error("忙", "1"), 7, true, 0, "", 1},
      {"a list that is no list", server::Reply::json(Value{{"discessList", "x"}, {"enddatestr", "c9"}}), 7, true, 0, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearScripts();
    // A new timeline for each case: one that has reached its end refuses further pages, and rows
    // of earlier cases would add up.
    MyTimeline fresh;
    int endsSeen = 0;
    size_t failed = 0;
    fresh.onEnd = [&] { ++endsSeen; };
    fresh.onFailure = [&](const std::string&) { ++failed; };
    fresh.loadFirstPage();
    ASSERT_TRUE(waitFor([&] { return !fresh.loading(); }));
    const std::string before = fresh.enddatestr().value_or("");
    script({c.reply});
    ASSERT_TRUE(fresh.loadNextPage());
    ASSERT_TRUE(waitFor([&] { return !fresh.loading(); }));
    EXPECT_EQ(fresh.rows().size(), c.rows);
    EXPECT_EQ(fresh.footerOffered(), c.footer);
    EXPECT_EQ(endsSeen, c.ends);
    EXPECT_EQ(fresh.enddatestr().value_or(""), c.cursor.empty() ? before : c.cursor);
    EXPECT_EQ(failed, c.failures);
  }
}

// An empty first page doesn't end the list; its cursor is still used for the next request. The end
// comes with the empty next page marked "0", and a new first page lifts it again.
TEST_F(MyTimelineTest, AnEmptyFirstPageKeepsTheFooterAndTheNextFirstPageBringsItBack) {
  server.on("BlogOperation.jsp", [this](const server::Request& r) {
    if (r.paramOr("operation") == "viewBlog")
      return server::Reply::json(Value{{"discessList", Value::array()}, {"enddatestr", "2026-01-05"}});
    if (r.paramOr("operation") == "getBlogListBydate") return page(0, "0", "2026-01-01");
    return server.demo().handle(r);
  });
  timeline.loadFirstPage();
  done();
  EXPECT_TRUE(timeline.rows().empty());
  EXPECT_TRUE(timeline.footerOffered());
  ASSERT_TRUE(timeline.loadNextPage());
  done();
  EXPECT_EQ(asked("getBlogListBydate").at(0).paramOr("enddatestr"), "2026-01-05");
  EXPECT_FALSE(timeline.footerOffered());
  EXPECT_EQ(ends, 1);
  // A reload: the list may have grown, so it is paged again.
  timeline.loadFirstPage();
  done();
  EXPECT_TRUE(timeline.footerOffered());
  EXPECT_TRUE(timeline.loadNextPage());
  done();
}

TEST_F(MyTimelineTest, AFailedFirstPageKeepsRowsAndCursorAndSaysWhy) {
  timeline.loadFirstPage();
  done();
  ASSERT_EQ(timeline.rows().size(), 7u);
  // Held as a copy, so the comparison after the failed reload is with the old value. The reload
  // may replace rows and cursor only once a usable reply is there.
  const auto cursor = timeline.enddatestr();
  server.on("BlogOperation.jsp", [](const server::Request&) { return server::Reply::error("没有权限", "201"); });
  timeline.loadFirstPage();
  done();
  EXPECT_EQ(timeline.rows().size(), 7u);
  EXPECT_EQ(timeline.enddatestr(), cursor);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "没有权限");
}

}  // namespace
}  // namespace nimbra::test

namespace nimbra::test {
namespace {

// Writes the operation and its fields in the order fields() gives them, so a comparison checks
// names, values and order at once.
std::string fieldsOf(const microblog::BlogOperation& op) {
  std::string out = op.operation();
  for (const auto& [name, value] : op.fields()) out += " " + name + "=" + value;
  return out;
}

// These decisions are static functions of MyTimeline, checked without any request to the server.
TEST_F(MyTimelineTest, EachTapsDecisionTable) {
  microblog::Status entry;
  entry.workdate = "2026-12-10";
  entry.userid = "1";
  microblog::Reply comment;
  comment.workdate = "2026-12-10";
  comment.bediscussantid = "1";
  comment.userid = "3";
  comment.username = "王五";
  // The editor adds "userid", the session key and the typed "content".
  struct Case {
    const char* name;
    microblog::CommentRequest request;
    std::string fields, title, user;
  };
  // A comment on the entry has relatedid 0, while an answer carries the comment writer's id, 3,
  // and "@" with his name. The flag changes commentType from 0 to 1 and picks the other title.
  const std::vector<Case> cases = {
      {"a comment", MyTimeline::commentOn(entry, false),
       "relatedid=0 comefrom=iPhone workdate=2026-12-10 blogid=1 commentType=0 location=", "Write a comment", ""},
      {"a private comment", MyTimeline::commentOn(entry, true),
       "relatedid=0 comefrom=iPhone workdate=2026-12-10 blogid=1 commentType=1 location=", "Write private comment", ""},
      {"an answer", MyTimeline::answerTo(comment, false),
       "relatedid=3 comefrom=iPhone workdate=2026-12-10 blogid=1 commentType=0 location=", "Write a comment", "@王五"},
      {"a private answer", MyTimeline::answerTo(comment, true),
       "relatedid=3 comefrom=iPhone workdate=2026-12-10 blogid=1 commentType=1 location=", "Write private comment",
       "@王五"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fields;
    // The blank goes only between fields, so the text has none at its start and matches the table
    // exactly.
    for (const auto& [name, value] : c.request.fields) fields += (fields.empty() ? "" : " ") + name + "=" + value;
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(c.request.title, platform::localizedString(c.title.c_str()));
    EXPECT_EQ(c.request.userName, c.user);
  }
  // Positions: either order of the pair; a text that is no pair opens nothing.
  for (const char* text : {"31.2,121.4", "121.4,31.2"}) {
    // Only 31.2 can be a latitude, as latitudes end at 90 degrees, so both orders have a single
    // reading.
    const auto at = MyTimeline::mapPosition(microblog::LocationModel{"09:00", text, ""});
    ASSERT_TRUE(at) << text;
    EXPECT_DOUBLE_EQ(at->latitude, 31.2);
    EXPECT_DOUBLE_EQ(at->longitude, 121.4);
  }
  EXPECT_FALSE(MyTimeline::mapPosition(microblog::LocationModel{"09:00", "31.2 121.4", ""}));
  EXPECT_FALSE(MyTimeline::mapPosition(microblog::LocationModel{"09:00", "", ""}));
  // Deletions.
  using microblog::DeleteOutcome;
  using microblog::readDeleteStatus;
  // The status may come as text or number. "1" is deleted and -1 means newer comments; "0" and a
  // reply with no status both read as too old, and a network error stays apart as Failed.
  EXPECT_EQ(MyTimeline::readDelete(readDeleteStatus(Value{{"status", "1"}})), DeleteOutcome::Deleted);
  EXPECT_EQ(MyTimeline::readDelete(readDeleteStatus(Value{{"status", -1}})), DeleteOutcome::NewerComments);
  EXPECT_EQ(MyTimeline::readDelete(readDeleteStatus(Value{{"status", "0"}})), DeleteOutcome::TooOld);
  EXPECT_EQ(MyTimeline::readDelete(readDeleteStatus(Value::object())), DeleteOutcome::TooOld);
  EXPECT_EQ(MyTimeline::readDelete(readDeleteStatus(platform::Error(platform::Error::Code::Network, "x"))),
            DeleteOutcome::Failed);
  comment.Id = "77";
  comment.discussid = "3003";
  // The reply's `Id` goes out as replyid. The userid sent is 1, not the comment writer's 3.
  EXPECT_EQ(fieldsOf(MyTimeline::delComment(comment)), "delComment userid=1 replyid=77 discussid=3003");
}

}  // namespace
}  // namespace nimbra::test
