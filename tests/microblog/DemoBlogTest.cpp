// The demo server answers as a server that keeps the user's writing: an
// entry written through the editor is listed back everywhere with its
// text, mood, pictures and position, at the moment it was written; an edit
// keeps its comments and positions; a comment on it is taken; the counts
// of unread comments and entries fall once they were listed or read.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Url.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "server/DemoMicroBlog.h"
#include "server/DemoUploads.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {
namespace demo_blog_test {

using platform::Value;
using Fields = std::vector<std::pair<std::string, std::string>>;

// A new fixture is built for each test, so the server and both session keys are the test's own,
// and an entry or a read mark made in one test does not change the counts another expects.
class DemoBlogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    me = login("demo");        // 张三, user 1
    boss = login("dynamic");   // 王五, user 3 (the dynamic password answered)
  }
  std::string login(const std::string& id) {
    std::string url = "client.do?method=login&loginid=" + id + "&password=demo";
    // This account needs a second password, which goes in the same request as the first, so one
    // call is enough to get its key.
    if (id == "dynamic") url += "&dynapass=123456";
    return platform::stringOf(get(url), "sessionkey");
  }
  Value get(const std::string& pathAndQuery) {
    auto r = nettest::run(platform::HttpRequest::get(server.url(pathAndQuery)));
    // A failed answer is recorded with its path but does not stop the helper: the body is still
    // parsed, and the caller goes on with whatever comes of it.
    EXPECT_TRUE(r.ok()) << pathAndQuery;
    return platform::parseJson(r.text());
  }
  // The fields are taken by value, so the operation and the key can be appended without touching
  // the caller's list. The key tells who is logged in; a userid is a separate field that each
  // caller passes itself.
  Value op(const std::string& key, const std::string& operation, Fields fields = {}) {
    fields.emplace_back("operation", operation);
    fields.emplace_back("sessionkey", key);
    platform::url::QueryItems items;
    for (auto& [n, v] : fields) items.push_back({n, v});
    return get("mobile/plugin/11/BlogOperation.jsp?" + platform::url::buildQuery(items));
  }
  // The result points into the list passed in, so that list must outlive it: callers keep the list
  // in a variable and never pass a temporary. A list that is not an array, or has no such id,
  // gives null.
  static const Value* entry(const Value& list, const std::string& id) {
    if (!list.is_array()) return nullptr;
    for (const Value& e : list)
      if (platform::stringOf(e, "id") == id) return &e;
    return nullptr;
  }
  // The id of the entry of `user` whose text is `text`, as the timeline lists it.
  std::string idOf(const std::string& user, const std::string& text) {
    // Reads the entries from the server object directly, without a request or a session. The text
    // is compared with the markup as sent, the first match wins, and an empty id means there was
    // none.
    for (const Value& e : server::microBlogEntries(server.demo()))
      if (platform::stringOf(e, "userid") == user && platform::stringOf(e["contents"], "htmlstr") == text)
        return platform::stringOf(e, "id");
    return "";
  }

  TestServer server;
  std::string me, boss;
};

TEST_F(DemoBlogTest, AWrittenEntryIsListedBackEverywhereAsWritten) {
  ASSERT_FALSE(me.empty());
  ASSERT_FALSE(boss.empty()) << "the account that manages 张三's entries";
  // The bytes are placed in the server's store under K1 first, because the request below carries
  // just that key in its uploaddata. The docid it returns is what the entry then names in
  // imageids.
  server::keepUpload(server.demo(), "K1", server::StoredUpload{"a.png", "image/png", "PNGBYTES", ""});
  const std::string docid = platform::stringOf(
      op(me, "uploadFile", {{"userid", "1"}, {"uploadname", "a.png"}, {"uploaddata", "nimbra:upload:K1"}}), "docid");
  ASSERT_FALSE(docid.empty());
  // The text goes in as markup, with its angle brackets escaped and a line break at the end. The
  // listings must return it unchanged in htmlstr, while textstr has the brackets decoded and the
  // break gone.
  const std::string content = "今天写的 &lt;b&gt;\n</br>";
  // Taken before the save and before the clock is moved, as it is the value createtime must still
  // show at the end.
  const std::string written = platform::dates::format(platform::Clock::now(), "HH:mm:ss", "", "en_US");
  ASSERT_EQ(platform::stringOf(op(me, "saveBlog", {{"userid", "1"},
                                                    {"workdate", platform::dates::format(platform::Clock::now(), "yyyy-MM-dd", "", "en_US")},
                                                    {"content", content},
                                                    {"moodid", "2"},
                                                    {"imageids", docid},
                                                    {"location", "39.984100,116.307500,北京市海淀区中关村大街"}}),
                               "status"),
            "1");
  const std::string id = idOf("1", content);
  ASSERT_FALSE(id.empty()) << "the entry is listed";
  // The step is 5400 seconds, so a server that stamped entries while listing them would be an hour
  // and a half off.
  platform::Clock::advance(90 * 60);  // later listings keep the moment it was written

  struct Where {
    const char* name;
    Value list;
  };
  // The key of the list depends on the operation: viewBlogDynamic answers under discussList,
  // viewBlog under discessList, and both spellings must be kept. An empty blogid means the
  // caller's own blog, while "1" asks for user 1's.
  const std::vector<Where> wheres = {
      {"a colleague's timeline", op(boss, "viewBlogDynamic", {{"userid", "3"}, {"groupid", "all"}})["discussList"]},
      {"the user's days", op(me, "viewBlog", {{"userid", "1"}, {"blogid", ""}})["discessList"]},
      {"a colleague's view of his blog", op(boss, "viewBlog", {{"userid", "3"}, {"blogid", "1"}})["discessList"]},
  };
  for (const Where& w : wheres) {
    SCOPED_TRACE(w.name);
    const Value* e = entry(w.list, id);
    ASSERT_TRUE(e);
    EXPECT_EQ(platform::stringOf((*e)["contents"], "htmlstr"), content);
    EXPECT_EQ(platform::stringOf((*e)["contents"], "textstr"), "今天写的 <b>") << "its text without markup";
    EXPECT_EQ(platform::stringOf((*e)["contents"], "imageids"), docid);
    EXPECT_EQ(platform::stringOf((*e)["appItemVo"], "id"), "2");
    EXPECT_EQ(platform::stringOf(*e, "createtime"), written) << "the moment it was written, not now";
    ASSERT_EQ((*e)["locationList"].size(), 1u);
    EXPECT_EQ(platform::stringOf((*e)["locationList"][0], "locationName"), "北京市海淀区中关村大街");
    // The position was sent as one text, "39.984100,116.307500,北京市海淀区中关村大街". The first two parts
    // stay together as location and what follows the second comma becomes locationName.
    EXPECT_EQ(platform::stringOf((*e)["locationList"][0], "location"), "39.984100,116.307500");
    EXPECT_EQ(platform::stringOf(*e, "managerid"), "4");
  }
  // Its picture is served.
  auto picture = nettest::run(
      platform::HttpRequest::get(server.url("quelor/quelor.file.FileDownload?fileid=" + docid)));
  // The docid from the upload also serves as the fileid here, and the download must return the
  // very bytes stored under K1.
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.text(), "PNGBYTES");
}

TEST_F(DemoBlogTest, AnEditKeepsCommentsAndPositionsAndACommentOnAWrittenEntryIsTaken) {
  const std::string today = platform::dates::format(platform::Clock::now(), "yyyy-MM-dd", "", "en_US");
  ASSERT_EQ(platform::stringOf(op(me, "saveBlog", {{"userid", "1"}, {"workdate", today}, {"content", "写了"},
                                                    {"moodid", "1"}, {"imageids", ""},
                                                    {"location", "31.230400,121.473700,上海"}}),
                               "status"),
            "1");
  // The two writes below address the entry differently. The reply names its author and day, with
  // blogid "1" and the workdate; the edit names the entry itself, with this id in both blogid and
  // discussid.
  const std::string id = idOf("1", "写了");
  // A colleague comments on it.
  ASSERT_EQ(platform::stringOf(op(boss, "saveBlogReply", {{"userid", "3"}, {"relatedid", "0"}, {"workdate", today},
                                                          {"blogid", "1"}, {"commentType", "0"}, {"content", "好"}}),
                               "status"),
            "1");
  // Edited without a position: its comment and its position stay.
  ASSERT_EQ(platform::stringOf(op(me, "updateBlog", {{"userid", "1"}, {"workdate", today}, {"content", "改了"},
                                                      {"moodid", "2"}, {"imageids", ""}, {"location", ""},
                                                      {"blogid", id}, {"discussid", id}}),
                               "status"),
            "1");
  Value days = op(me, "viewBlog", {{"userid", "1"}, {"blogid", ""}})["discessList"];
  const Value* e = entry(days, id);
  ASSERT_TRUE(e);
  EXPECT_EQ(platform::stringOf((*e)["contents"], "htmlstr"), "改了");
  // The one reply is the colleague's. An edit that replaced the whole entry by the fields it was
  // sent would leave none.
  ASSERT_EQ((*e)["replyVoArray"].size(), 1u);
  EXPECT_EQ(platform::stringOf((*e)["replyVoArray"][0], "content"), "好");
  EXPECT_EQ((*e)["locationList"].size(), 1u) << "an edit without a position erases none";
  // A seeded entry edited keeps its seeded comments and positions too.
  ASSERT_EQ(platform::stringOf(op(me, "updateBlog", {{"userid", "1"}, {"content", "新的"}, {"moodid", "2"},
                                                      {"imageids", "2001"}, {"location", ""},
                                                      {"blogid", "3003"}, {"discussid", "3003"}}),
                               "status"),
            "1");
  days = op(me, "viewBlog", {{"userid", "1"}, {"blogid", ""}})["discessList"];
  // Looked up anew because days has just been replaced, and the earlier pointer led into the old
  // list.
  e = entry(days, "3003");
  ASSERT_TRUE(e);
  EXPECT_EQ(platform::stringOf((*e)["contents"], "htmlstr"), "新的");
  // Both replies come from the server's own data, as this test adds none to entry 3003.
  EXPECT_EQ((*e)["replyVoArray"].size(), 2u);
  // Nobody edits another's entry.
  EXPECT_EQ(platform::stringOf(op(boss, "updateBlog", {{"userid", "3"}, {"content", "x"}, {"blogid", "3003"},
                                                        {"discussid", "3003"}}),
                               "status"),
            "0");
}

TEST_F(DemoBlogTest, UnreadCountsFallOnceListedOrRead) {
  // Asks the server again at each use, so every expectation sees the counts as they stand after
  // the step before it.
  auto counts = [&] { return op(me, "getUnreadCount", {{"userid", "1"}}); };
  // The menu's count comes from another address than the counts above, and as text: "2" while
  // entries are unread, and empty, not "0", when none are.
  auto menuCount = [&] {
    return platform::stringOf(get("client.do?method=getcount&sessionkey=" + me + "&module=11&scope=7"), "unread");
  };
  EXPECT_EQ(counts()["comment"], 2) << "two colleagues commented on 张三's entry";
  EXPECT_EQ(counts()["homepage"], 2);
  EXPECT_EQ(menuCount(), "2") << "the menu counts the unread entries";
  // The comments tab lists them: read.
  (void)op(me, "getCommentList", {{"userid", "1"}, {"method", "getpage"}});
  // Listing the comments was enough to clear this count; no separate call marks them read.
  EXPECT_EQ(counts()["comment"], 0);
  // The entries read: the menu's count goes.
  for (const char* author : {"2", "4"}) (void)op(me, "markBlogRead", {{"userid", "1"}, {"blogid", author}});
  // Entries, unlike comments, are marked by a call of their own, whose blogid holds the author.
  // Authors 2 and 4 together account for the two unread entries.
  EXPECT_EQ(counts()["homepage"], 0);
  EXPECT_EQ(menuCount(), "");
  // A new comment by a colleague counts again.
  const Value days = op(me, "viewBlog", {{"userid", "1"}, {"blogid", ""}})["discessList"];
  ASSERT_TRUE(entry(days, "3003"));
  // A reply finds its entry by author and day, so the day is taken from entry 3003 itself and not
  // worked out from the clock.
  const std::string yesterday = platform::stringOf(*entry(days, "3003"), "workdate");
  (void)op(boss, "saveBlogReply", {{"userid", "3"}, {"relatedid", "0"}, {"workdate", yesterday}, {"blogid", "1"},
                                   {"commentType", "0"}, {"content", "看过了"}});
  // One and not three: the two comments listed earlier stay read.
  EXPECT_EQ(counts()["comment"], 1);
}

}  // namespace demo_blog_test
}  // namespace nimbra::test
