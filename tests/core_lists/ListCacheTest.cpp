// LISTDATA and PAGEDATA of the real per-user "nimbra.db": writing, replacing,
// counting and paging.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/MobileData.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {
namespace {

using platform::Value;

class ListCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data().settings().setServerIP("127.0.0.1");
    data().settings().setServerPort("8080");
    data().login().setLoginID("demo");
    data().initDB();
    ASSERT_TRUE(data().createData());
  }
  static MobileData& data() { return MobileData::sharedInstance(); }

  // Row n of a list: id "n", one hour newer for every n.
  static Value row(int n, const std::string& subject = "") {
    char time[32];
    std::snprintf(time, sizeof time, "2026-02-%02d %02d:00", 1 + n / 24, n % 24);
    return Value{{"image", ""},
                 {"id", std::to_string(n)},
                 {"subject", subject.empty() ? "row " + std::to_string(n) : subject},
                 {"isnew", n % 2 ? "1" : "0"},
                 {"description", "d"},
                 {"time", time}};
  }
  static Value rows(int from, int to) {
    Value out = Value::array();
    for (int n = from; n <= to; ++n) out.push_back(row(n));
    return out;
  }
  static std::vector<std::string> ids(const std::vector<ListData>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.detail);
    return out;
  }
  static std::vector<std::string> tableRows(const std::string& sql) {
    std::vector<std::string> out;
    data().dbQueue()->inDatabase([&](platform::Db& db) {
      for (const auto& r : db.query(sql)) {
        std::string line;
        for (size_t i = 0; i < r.columnCount(); ++i) line += (i ? "|" : "") + r.at(i).toText();
        out.push_back(line);
      }
    });
    return out;
  }
};

TEST_F(ListCacheTest, StoringTheSameRowTwiceKeepsOneRowWithTheLaterTime) {
  ASSERT_TRUE(data().updateListData("1", "2", "", "20260302160000", Value::array({row(5, "first")})));
  const std::string firstWritten = data().getList("1", "2", "", 0, 0, "")[0].syncLastTime;
  platform::Clock::advance(1.5);
  ASSERT_TRUE(data().updateListData("1", "2", "", "20260302160001", Value::array({row(5, "second")})));
  // The same id under another scope or module is another row.
  ASSERT_TRUE(data().updateListData("1", "3", "", "x", Value::array({row(5)})));
  ASSERT_TRUE(data().updateListData("7", "2", "", "x", Value::array({row(5)})));

  auto stored = tableRows(
      "SELECT module, scope, detail, subject, syncflag, imagepath FROM LISTDATA "
      "WHERE module = '1' and scope = '2'");
  EXPECT_EQ(stored, (std::vector<std::string>{"1|2|5|second|20260302160001|"}));
  EXPECT_EQ(data().getCount("1", "2", "", "", ""), 1);
  EXPECT_EQ(tableRows("SELECT count(*) FROM LISTDATA"), (std::vector<std::string>{"3"}));

  // Written at the virtual clock's time, 1.5 s after the first write.
  const std::string laterWritten = data().getList("1", "2", "", 0, 0, "")[0].syncLastTime;
  EXPECT_LT(firstWritten, laterWritten);
  EXPECT_EQ(firstWritten.substr(firstWritten.size() - 6), "00.000");
  EXPECT_EQ(laterWritten.substr(laterWritten.size() - 6), "01.500");
}

TEST_F(ListCacheTest, PagesOfCachedRowsNewestFirst) {
  ASSERT_TRUE(data().updateListData("1", "2", "", "f", rows(1, 35)));
  // Row 35 is the newest; page 3 of size 10 holds the 21st to 30th newest.
  EXPECT_EQ(ids(data().getList("1", "2", "", 3, 10, "")),
            (std::vector<std::string>{"15", "14", "13", "12", "11", "10", "9", "8", "7", "6"}));
  EXPECT_EQ(ids(data().getList("1", "2", "", 1, 10, "")).front(), "35");
  EXPECT_EQ(ids(data().getList("1", "2", "", 4, 10, "")),
            (std::vector<std::string>{"5", "4", "3", "2", "1"}));
  EXPECT_TRUE(data().getList("1", "2", "", 5, 10, "").empty());
  // Page 0 gives every row.
  EXPECT_EQ(data().getList("1", "2", "", 0, 10, "").size(), 35u);
  EXPECT_TRUE(data().getList("1", "9", "", 0, 10, "").empty());

  // Every column reaches the record.
  const ListData newest = data().getList("1", "2", "", 1, 1, "")[0];
  EXPECT_FALSE(newest.ID.empty());
  EXPECT_EQ(newest.module, "1");
  EXPECT_EQ(newest.scope, "2");
  EXPECT_EQ(newest.subject, "row 35");
  EXPECT_EQ(newest.description, "d");
  EXPECT_EQ(newest.isNew, "1");
  EXPECT_EQ(newest.time, "2026-02-02 11:00");
  EXPECT_EQ(newest.syncLastTime.size(), 23u);  // "yyyy-MM-dd HH:mm:ss.SSS"
}

TEST_F(ListCacheTest, CountsAndReadsNarrowWithBoundValues) {
  Value list = rows(1, 6);
  list.push_back(row(7, "O'Brien's \"plan\"; DROP TABLE LISTDATA; --"));
  list.push_back(row(8, "周报 第8期"));
  ASSERT_TRUE(data().updateListData("3", "4", "", "f", list));

  EXPECT_EQ(data().getCount("3", "4", "", "", ""), 8);
  EXPECT_EQ(data().getCount("3", "4", "", "", "1"), 4);  // odd ids are new
  EXPECT_EQ(data().getCount("3", "4", "7", "", ""), 1);
  EXPECT_EQ(data().getCount("3", "4", "", "row %", ""), 6);
  EXPECT_EQ(data().getCount("3", "4", "", "row", ""), 0);  // the keyword is the whole pattern
  EXPECT_EQ(data().getCount("3", "4", "", "%'Brien's%", ""), 1);
  EXPECT_EQ(data().getCount("3", "4", "", "周报%", "0"), 1);
  EXPECT_EQ(data().getCount("3", "4", "' or '1'='1", "", ""), 0);

  EXPECT_EQ(ids(data().getList("3", "4", "", 0, 0, "%DROP TABLE%")), (std::vector<std::string>{"7"}));
  EXPECT_EQ(ids(data().getList("3", "4", "8", 1, 10, "")), (std::vector<std::string>{"8"}));
  EXPECT_EQ(data().getCount("3", "4", "", "", ""), 8);  // the table is still there
}

TEST_F(ListCacheTest, PagesReplaceTheirPredecessorAndEmptyContentChangesNothing) {
  // A page stored by an older client with a null detail.
  data().dbQueue()->inDatabase([](platform::Db& db) {
    ASSERT_TRUE(db.execute("INSERT INTO PAGEDATA(module,scope,detail,contenturl,content) values(?,?,?,?,?)",
                           {"4", "5", nullptr, "old-url", "old"}));
  });
  ASSERT_TRUE(data().updatePageData("4", "5", "", "http://h/client.do?method=getpage", "f1", "<p>new</p>"));
  ASSERT_TRUE(data().updatePageData("4", "5", "12", "http://h/item", "f1", "<p>item</p>"));
  ASSERT_TRUE(data().updatePageData("4", "6", "", "http://h/other", "f1", "<p>other</p>"));
  EXPECT_EQ(tableRows("SELECT detail, content, syncflag FROM PAGEDATA WHERE module='4' and scope='5' "
                      "ORDER BY ID"),
            (std::vector<std::string>{"|<p>new</p>|f1", "12|<p>item</p>|f1"}));

  PageData page = data().getPage("4", "5", "");
  EXPECT_EQ(page.content, "<p>new</p>");
  EXPECT_EQ(page.contentURL, "http://h/client.do?method=getpage");
  EXPECT_EQ(page.detail, "");
  EXPECT_FALSE(page.syncLastTime.empty());
  EXPECT_EQ(data().getPage("4", "5", "12").content, "<p>item</p>");

  // An empty content leaves the stored page alone.
  EXPECT_FALSE(data().updatePageData("4", "5", "", "http://h/x", "f2", ""));
  EXPECT_EQ(data().getPage("4", "5", "").content, "<p>new</p>");

  // Not stored: every field empty.
  EXPECT_EQ(data().getPage("4", "5", "99"), PageData());
  EXPECT_EQ(data().getPage("4", "5", "' or detail is not null or '"), PageData());
}

// Pages outlive the session they were asked in: PAGEDATA keeps each page's
// URL without the session key, and a lookup by URL finds the page whatever
// the key of the moment, rows an older version stored with its key too.
TEST_F(ListCacheTest, PagesAreKeptAndFoundByTheirURLWithoutTheSessionKey) {
  data().settings().setServerProtocol("http");
  data().config().setResultServerVersion("4.60");
  data().login().setResultServerSessionKey("K1+/=");
  const std::string asked = data().getPageURL("4", "5", "");
  ASSERT_NE(asked.find("sessionkey=K1"), std::string::npos) << asked;
  ASSERT_TRUE(data().updatePageData("4", "5", "", asked, "f1", "<p>today</p>"));
  // A row of an older version: the URL as it was asked, key and all.
  data().login().setResultServerSessionKey("OLD");
  const std::string older = data().getPageURL("11", "3", "");
  data().dbQueue()->inDatabase([&](platform::Db& db) {
    ASSERT_TRUE(db.execute("INSERT INTO PAGEDATA(module,scope,detail,contenturl,content) values(?,?,?,?,?)",
                           {"11", "3", "", older, "<p>older</p>"}));
  });
  for (const std::string& row : tableRows("SELECT contenturl FROM PAGEDATA WHERE module='4'")) {
    EXPECT_EQ(row.find("K1"), std::string::npos) << row;
    EXPECT_NE(row.find("module=4"), std::string::npos) << row;
  }

  // The next login, on a reopened file.
  data().login().setResultServerSessionKey("K2");
  data().initDB();
  EXPECT_EQ(data().getPageWithURL(data().getPageURL("4", "5", "")).content, "<p>today</p>");
  const PageData found = data().getPageWithURL(data().getPageURL("11", "3", ""));
  EXPECT_EQ(found.content, "<p>older</p>");
  EXPECT_EQ(found.contentURL.find("OLD"), std::string::npos) << found.contentURL;
  EXPECT_EQ(data().getPage("11", "3", "").contentURL, found.contentURL);
  EXPECT_EQ(data().getPage("4", "5", "").contentURL, data().getPageWithURL(asked).contentURL);
  // Another page is another address.
  EXPECT_EQ(data().getPageWithURL(data().getPageURL("4", "6", "")), PageData());
  EXPECT_EQ(data().getPageWithURL(""), PageData());
}

TEST_F(ListCacheTest, AFailedWriteKeepsNothingAndSaysSo) {
  data().dbQueue()->inDatabase([](platform::Db& db) { ASSERT_TRUE(db.execute("DROP TABLE LISTDATA")); });
  EXPECT_FALSE(data().updateListData("1", "2", "", "f", rows(1, 3)));
  EXPECT_TRUE(data().getList("1", "2", "", 0, 0, "").empty());
  EXPECT_EQ(data().getCount("1", "2", "", "", ""), 0);
  // Nothing to write is no failure.
  EXPECT_TRUE(data().updateListData("1", "2", "", "f", Value::array()));
}

}  // namespace
}  // namespace nimbra
