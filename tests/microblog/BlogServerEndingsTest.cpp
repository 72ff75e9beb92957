// The table of endings of each of the micro-blog's server objects (the home
// timeline's, the work log's, a colleague's blog's and the entry editor's;
// the people's is in AttentionServerTest)
// against the demo server on loopback: every call on an answer, the
// server's refusal, a cut reply, an expired session and no answer. The
// micro-blog renews no session: an expired one ends the call with the
// words that the session ended, and no re-login is made.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/editor/models/EntryServer.h"
#include "microblog/models/AttentionServer.h"
#include "microblog/myblog/models/MyBlogServer.h"
#include "microblog/models/TimelineServer.h"
#include "microblog/userblog/models/UserBlogServer.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "server/DemoMicroBlog.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/ServerEndings.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using microblog::AttentionPage;
using microblog::BlogDaysPage;
using microblog::BlogResult;
using microblog::DeleteStatus;
using microblog::PeopleKind;
using microblog::TimelinePage;
using microblog::UnreadCounts;
using microblog::UserBlogPageReply;
using platform::Result;
using platform::Value;
using Record = std::function<void(std::string)>;
using Start = std::function<void(Record)>;

// Puts the calls of four server objects through the same set of endings, then checks that a call
// whose server object is gone ends without reaching its caller. A test makes a server object,
// wraps each call in a starter that records its result as text, and lets rowsOf() turn the starter
// into rows. Rows for a call's special answers are added by hand, and run() plays the whole table.
// The starters refer to the test's local server object, so the table must run before that test
// returns.
class BlogServerEndingsTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
  }

  // The rows every call has: `success` is what the demo server's own
  // answer ends with (or `scripted`'s, for a call the demo does not know).
  static std::vector<EndingCase> rowsOf(const char* call, const Start& start, const std::string& success,
                                        std::function<server::Reply()> scripted = nullptr) {
    const char* page = "BlogOperation.jsp";
    const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
    const std::string unreachable = "network: " + wordsOf("CheckConnection");
    auto expired = [] { return server::DemoServer::sessionExpired(); };
    // `scripted` reaches only the first row; when it is null the demo server's own answer is used.
    // The expired row is also an Ending::Success, because the server delivers that answer whole
    // and the call turns it into an error. The method is empty since these requests name an
    // operation instead.
    return {
        {call, page, "", Ending::Success, start, success, scripted},
        {call, page, "", Ending::Refusal, start, "server error: 没有权限"},
        {call, page, "", Ending::CutReply, start, cut},
        {call, page, "", Ending::Success, start, "server error: " + wordsOf("FailureSessionLost"), expired},
        {call, page, "", Ending::NoAnswer, start, unreachable},
    };
  }
  // The rows are taken by value so that they can be moved into the table.
  static void add(std::vector<EndingCase>& table, std::vector<EndingCase> rows) {
    for (auto& row : rows) table.push_back(std::move(row));
  }
  void run(const std::vector<EndingCase>& table) {
    runEndings(server, table);
    // Looked up after the table has run, expired rows included: a renewal would have left a
    // "login" request at client.do.
    EXPECT_TRUE(server.requestsTo("client.do", "login").empty()) << "the micro-blog renews no session";
  }
};

// Each id is followed by a space, so the next mark can be joined on without a separator, also when
// the list is empty.
std::string entryIds(const std::vector<microblog::Status>& list) {
  std::string out;
  for (const auto& entry : list) out += entry.Id + " ";
  return out;
}
std::string timelinePage(const TimelinePage& p) { return entryIds(p.entries) + "next '" + p.ishavenext + "'"; }
std::string dayPage(const BlogDaysPage& p) {
  std::string out;
  for (const auto& day : p.days) out += day.workdate + " ";
  // The date the next page starts from is optional; it is read only when present, and its part of
  // the text is left out otherwise.
  return out + "next '" + p.ishavenext + "'" + (p.enddatestr ? " from " + *p.enddatestr : "");
}
std::string peopleIds(const AttentionPage& p) {
  std::string out;
  for (const auto& person : p.people) out += person->userid() + " ";
  return out + "next '" + p.ishavenext + "'";
}
// Quoted, so that an empty status could not pass for a missing one.
std::string deleteStatus(const DeleteStatus& status) { return "'" + status + "'"; }
std::string blogState(const microblog::BlogState& state) {
  return std::to_string(state.status) + (state.open() ? " open" : " closed");
}
std::function<server::Reply()> answer(Value reply) {
  // The function keeps its own copy of the reply, as it is called long after this helper returned.
  return [reply] { return server::Reply::json(reply); };
}

// Only the two ids are filled in. The home timeline, the work log and the colleague's blog all
// delete this same comment.
microblog::Reply ownComment() {
  microblog::Reply reply;
  reply.Id = "77";
  reply.discussid = "3003";
  return reply;
}

TEST_F(BlogServerEndingsTest, TheHomeTimelinesCalls) {
  // Declared before the table, whose starters hold it by reference.
  microblog::TimelineServer timeline;
  std::vector<EndingCase> table;
  add(table, rowsOf("unread counts", [&](Record record) {
        (void)timeline.getUnreadCount([record](const Result<UnreadCounts>& r) {
          record(seen<UnreadCounts>(r, [](const UnreadCounts& c) {
            // A count that the answer left out prints as -1, which keeps it apart from a count of
            // zero.
            return std::to_string(c.comment.value_or(-1)) + "/" + std::to_string(c.homepage.value_or(-1));
          }));
        });
      }, "ok 2/2"));
  // Three entries and a mark of '1' say that more follow; page 2 then brings the fourth and ends
  // with '0'.
  add(table, rowsOf("first page", [&](Record record) {
        (void)timeline.viewBlogDynamic([record](Result<TimelinePage> r) { record(seen<TimelinePage>(r, timelinePage)); });
      }, "ok 3001 3002 3003 next '1'"));
  add(table, rowsOf("next page", [&](Record record) {
        (void)timeline.getBlogDynamic(2, [record](Result<TimelinePage> r) { record(seen<TimelinePage>(r, timelinePage)); });
      }, "ok 3004 next '0'"));
  // Comes back as the same page type as the timeline, so the same function prints it.
  add(table, rowsOf("comment list", [&](Record record) {
        (void)timeline.getCommentList(1, [record](Result<TimelinePage> r) { record(seen<TimelinePage>(r, timelinePage)); });
      }, "ok 3001 3002 3003 next '0'"));
  add(table, rowsOf("mark read", [&](Record record) {
        (void)timeline.markBlogRead("2", [record](const Result<bool>& r) {
          // The ending is a success whichever way the flag falls; the text shows which it was.
          record(seen<bool>(r, [](bool read) { return read ? "read" : "unread"; }));
        });
      }, "ok read"));
  // The server's status is handed on as the result and not judged: "0" is an "ok" here, while the
  // same "0" to a comment or a reminder is an error.
  add(table, rowsOf("delete a comment", [&](Record record) {
        (void)timeline.delComment(ownComment(), [record](const Result<DeleteStatus>& r) {
          record(seen<DeleteStatus>(r, [](const DeleteStatus& s) { return "status " + s; }));
        });
      }, "ok status 0"));
  // The demo server does not know this call, so its good answer is scripted. The other four rows
  // need no script.
  add(table, rowsOf("rating", [&](Record record) {
        (void)timeline.addScore("3003", 4, [record](const Result<void>& r) { record(seen(r)); });
      }, "ok", [] { return server::Reply::json(Value{{"status", "1"}}); }));
  // Makes a starter for one day. The date is captured by value because the parameter is gone when
  // the table runs; the timeline is captured by reference because it lives as long as the test.
  auto commentOn = [&](const std::string& workdate) {
    return [&timeline, workdate](Record record) {
      (void)timeline.saveBlogReply({{"blogid", "2"}, {"workdate", workdate}}, "好",
                                   [record](const Result<void>& r) { record(seen(r)); });
    };
  };
  // Success is scripted, so the row does not depend on whether the demo has an entry on that day.
  add(table, rowsOf("comment", commentOn("2026-12-10"), "ok", [] { return server::Reply::json(Value{{"status", "1"}}); }));
  // The demo server declines a comment on a day with no entry: "status" "0".
  table.push_back({"comment on no entry", "BlogOperation.jsp", "", Ending::Success, commentOn("1999-01-01"),
                   "server error: " + wordsOf("Comment refused")});
  run(table);
}

TEST_F(BlogServerEndingsTest, TheWorkLogsCalls) {
  microblog::MyBlogServer log;
  std::vector<EndingCase> table;
  // Seven days, newest first and across the end of February, which has 28 days in 2026. The page
  // ends at 2026-02-24, and "from" gives the day before it as the start of the next.
  add(table, rowsOf("first page", [&](Record record) {
        (void)log.firstPage([record](const Result<BlogDaysPage>& r) { record(seen<BlogDaysPage>(r, dayPage)); });
      }, "ok 2026-03-02 2026-03-01 2026-02-28 2026-02-27 2026-02-26 2026-02-25 2026-02-24 next '1' from 2026-02-23"));
  // Passes on the date that the first page ended with, so the two pages join without a gap or a
  // repeated day: 2026-02-23 opens this one, and the next would start from 2026-02-16.
  add(table, rowsOf("next page", [&](Record record) {
        (void)log.nextPage(std::string("2026-02-23"),
                           [record](const Result<BlogDaysPage>& r) { record(seen<BlogDaysPage>(r, dayPage)); });
      }, "ok 2026-02-23 2026-02-22 2026-02-21 2026-02-20 2026-02-19 2026-02-18 2026-02-17 next '1' from 2026-02-16"));
  add(table, rowsOf("delete a comment", [&](Record record) {
        (void)log.deleteComment(ownComment(), [record](const Result<DeleteStatus>& r) {
          // The status goes through in quotes and unchanged, as text.
          record(seen<DeleteStatus>(r, deleteStatus));
        });
      }, "ok '0'"));
  run(table);
}

TEST_F(BlogServerEndingsTest, AColleaguesBlogsCalls) {
  microblog::UserBlogServer blog;
  std::vector<EndingCase> table;
  // Adds whether the reply held a list of days at all, which the page alone cannot tell from an
  // empty one. It captures nothing, so the callbacks can hold copies of it.
  auto firstPage = [](const UserBlogPageReply& p) { return dayPage(p.page) + (p.hasDays ? " days" : " no days"); };
  add(table, rowsOf("first page", [&](Record record) {
        (void)blog.firstPage("2", [record, firstPage](const Result<UserBlogPageReply>& r) {
          record(seen<UserBlogPageReply>(r, firstPage));
        });
      }, "ok 2026-03-02 2026-03-01 2026-02-28 2026-02-27 2026-02-26 2026-02-25 2026-02-24 next '1' from 2026-02-23 days"));
  // The colleague's id goes along with the date, since the pages are those of user "2" and not of
  // the one logged in.
  add(table, rowsOf("next page", [&](Record record) {
        (void)blog.nextPage("2", std::string("2026-02-23"), [record, firstPage](const Result<UserBlogPageReply>& r) {
          record(seen<UserBlogPageReply>(r, firstPage));
        });
      }, "ok 2026-02-23 2026-02-22 2026-02-21 2026-02-20 2026-02-19 2026-02-18 2026-02-17 next '1' from 2026-02-16 days"));
  // The call succeeds and its value says whether the follow was made. The demo answers that it was
  // not, so the expected text is "ok not made" and not an error.
  add(table, rowsOf("follow", [&](Record record) {
        (void)blog.setAttention("2", true, [record](const Result<bool>& r) {
          record(seen<bool>(r, [](bool made) { return made ? "made" : "not made"; }));
        });
      }, "ok not made"));
  // The people come as the same page type as in the attention lists, but only their ids are
  // compared.
  add(table, rowsOf("followers", [&](Record record) {
        (void)blog.peoplePage(PeopleKind::Followers, "2", 1,
                              [record](const Result<AttentionPage>& r) { record(seen<AttentionPage>(r, peopleIds)); });
      }, "ok 1 4 5 6 8 next '0'"));
  // Named because the hand-made rows below use it besides those from rowsOf().
  auto probe = [&](Record record) {
    (void)blog.probe("2", [record](const Result<microblog::BlogState>& r) {
      record(seen<microblog::BlogState>(r, blogState));
    });
  };
  add(table, rowsOf("probe", probe, "ok 4 open"));
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  // An object without a status is readable and counts as 0, closed. An answer that is no object is
  // refused as a bad reply instead.
  table.push_back({"probe, no status", "BlogOperation.jsp", "", Ending::Success, probe, "ok 0 closed",
                   answer(Value::object())});
  table.push_back({"probe, closed to all", "BlogOperation.jsp", "", Ending::Success, probe, "ok -1 closed",
                   answer(Value{{"status", -1}})});
  table.push_back({"probe, no object", "BlogOperation.jsp", "", Ending::Success, probe, cut, answer(Value::array())});
  // The day is the only field set on the entry; the colleague's id is passed beside it.
  microblog::Status day;
  day.workdate = "2026-12-10";
  // `day` is captured by copy and the server object by reference.
  auto remind = [&, day](Record record) {
    (void)blog.remind(day, "2", [record](const Result<void>& r) { record(seen(r)); });
  };
  add(table, rowsOf("reminder", remind, "ok"));
  // Not sent is said in words, never reported done.
  table.push_back({"reminder refused", "BlogOperation.jsp", "", Ending::Success, remind,
                   "server error: " + wordsOf("Alert Failed,please try again"), answer(Value{{"status", "0"}})});
  // An empty array carries no status either, but it is judged by its type first and so ends as
  // unreadable, not as done.
  table.push_back({"reminder, no object", "BlogOperation.jsp", "", Ending::Success, remind, cut,
                   answer(Value::array())});
  add(table, rowsOf("delete a comment", [&](Record record) {
        (void)blog.deleteComment(ownComment(), [record](const Result<DeleteStatus>& r) {
          record(seen<DeleteStatus>(r, deleteStatus));
        });
      }, "ok '0'"));
  run(table);
}

TEST_F(BlogServerEndingsTest, TheEntryEditorsCalls) {
  // The picture, its registration and the entry go through one object, but to two pages: the
  // upload to client.do, the others to BlogOperation.jsp.
  microblog::EntryServer editor;
  using microblog::UploadedFile;
  std::vector<EndingCase> table;
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  // The picture goes up the client's one upload road (NetAccess), which
  // does not renew an expired session for it: "005" is an upload that did
  // not land, like the server's refusal.
  auto upload = [&](Record record) {
    // A plain picture of 24 x 16 made in memory, so the test needs no image file.
    editor.upload(platform::Image::withColor(platform::Color(0.2, 0.4, 0.6), {24, 16}),
                  [record](const Result<UploadedFile>& r) {
                    record(seen<UploadedFile>(r, [](const UploadedFile& f) {
                      // Compares the name from after its first underscore and only whether a key
                      // came, so neither the prefix nor the key's text matters. A name without an
                      // underscore is kept whole: npos + 1 wraps round to 0.
                      return f.fileName.substr(f.fileName.find('_') + 1) + (f.uploadKey.empty() ? "" : " with a key");
                    }));
                  });
  };
  // The same kind as a cut reply but with other words, so the rows can tell a picture that was
  // declined from an answer that could not be read.
  const std::string notLanded = "bad reply: " + wordsOf("Failed to upload pictures");
  auto expired = [] { return server::DemoServer::sessionExpired(); };
  // Written out and not made by rowsOf(), which is fixed to BlogOperation.jsp and expects the
  // session's own words on expiry. These requests go to client.do under "upload", so they do not
  // count in run()'s search for "login".
  const std::vector<EndingCase> uploads = {
      {"upload", "client.do", "upload", Ending::Success, upload, "ok picture.png with a key"},
      {"upload", "client.do", "upload", Ending::Refusal, upload, notLanded},
      {"upload", "client.do", "upload", Ending::CutReply, upload, cut},
      {"upload, the session expired", "client.do", "upload", Ending::Success, upload, notLanded, expired},
      {"upload", "client.do", "upload", Ending::NoAnswer, upload, "network: " + wordsOf("CheckConnection")},
  };
  for (const auto& row : uploads) table.push_back(row);
  auto registration = [&](Record record) {
    editor.registerPicture(UploadedFile{"a.png", "K1"}, [record](const Result<std::string>& r) {
      record(seen<std::string>(r, [](const std::string& id) { return "docid " + id; }));
    });
  };
  // The docid is scripted as the number 12 and must come out as the text "12". The demo has no
  // picture under K1, so its own answer would be the refusal in the row below.
  add(table, rowsOf("registration", registration, "ok docid 12",
                    [] { return server::Reply::json(Value{{"docid", 12}}); }));
  // The demo server refuses a picture it never received.
  table.push_back({"registration of nothing uploaded", "BlogOperation.jsp", "", Ending::Success, registration,
                   "server error: nothing was uploaded under K1"});
  // The operation is built anew at each start, so no row sees what an earlier one did to it.
  add(table, rowsOf("save", [&](Record record) {
        editor.save(microblog::BlogOperation("saveBlog").field("content", "今天").field("workdate", "2026-12-10"),
                    [record](const Result<void>& r) { record(seen(r)); });
      }, "ok"));
  run(table);
}

// A screen that closes while one of its calls is on its way takes its
// server object with it. The transfer stops later, on a later turn of the
// main loop, and the call ends then: that ending must touch nothing of the
// server object, which is gone, and reach nobody.
TEST_F(BlogServerEndingsTest, ACallOnItsWayWhenItsServerGoesEndsWithoutIt) {
  using Ended = std::function<void()>;
  struct Row {
    const char* server;
    // Returns the server object as a shared_ptr<void>, so the loop can hold and drop objects of
    // unrelated classes. The pointer remembers how to destroy the real class.
    std::function<std::shared_ptr<void>(Ended)> start;
  };
  const std::vector<Row> rows = {
      {"home timeline", [](Ended ended) {
         // Made inside the starter and handed out, so the row's caller is its only owner in this
         // test once the starter returns.
         auto s = std::make_shared<microblog::TimelineServer>();
         (void)s->getUnreadCount([ended](const Result<UnreadCounts>&) { ended(); });
         return std::shared_ptr<void>(s);
       }},
      {"work log", [](Ended ended) {
         auto s = std::make_shared<microblog::MyBlogServer>();
         (void)s->firstPage([ended](const Result<BlogDaysPage>&) { ended(); });
         return std::shared_ptr<void>(s);
       }},
      {"a colleague's blog", [](Ended ended) {
         auto s = std::make_shared<microblog::UserBlogServer>();
         (void)s->probe("2", [ended](const Result<microblog::BlogState>&) { ended(); });
         return std::shared_ptr<void>(s);
       }},
      {"people", [](Ended ended) {
         auto s = std::make_shared<microblog::AttentionServer>();
         (void)s->getGroupList([ended](const Result<std::vector<microblog::AttentionGroup>>&) { ended(); });
         return std::shared_ptr<void>(s);
       }},
      {"entry editor", [](Ended ended) {
         auto s = std::make_shared<microblog::EntryServer>();
         // save() gives nothing back to discard, unlike the calls of the other rows.
         s->save(microblog::BlogOperation("saveBlog").field("content", "今天").field("workdate", "2026-12-10"),
                 [ended](const Result<void>&) { ended(); });
         return std::shared_ptr<void>(s);
       }},
  };
  // The blog's page carries no "method": holding "" holds its answers.
  server.holdMethod("");
  // The answers are held before the first call starts, so none can arrive while its server object
  // is still there.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.server);
    // The loop below waits for this number to come back and not for zero, so calls that were
    // already pending do not matter.
    const size_t pending = ServerCall::shared().pending();
    const size_t logged = server.requestCount();
    // The callback holds this by reference, so the row waits for the end of its call before the
    // variable goes away.
    bool reached = false;
    std::shared_ptr<void> owner = row.start([&reached] { reached = true; });
    // Only when the request has reached the server is the call really on its way. Dropping the
    // owner sooner would test a call that never went out.
    ASSERT_TRUE(server.waitForRequests(logged + 1)) << "the call went out";
    // Lets go of the test's last reference, with the answer still held back.
    owner.reset();
    // The loop has to turn for the call to end, since the ending comes on a later turn and not
    // inside reset(). The limit is scaled for slow machines.
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return ServerCall::shared().pending() == pending; }, scaledWait(60)))
        << "the call ended";
    // Checked only after the call has ended; any sooner, false would prove nothing.
    EXPECT_FALSE(reached) << "the ending reached a caller that is gone";
  }
  // Comes after the last row: an answer released earlier could end a call before its owner was
  // dropped.
  server.releaseHeld();
}

}  // namespace
}  // namespace nimbra::test
