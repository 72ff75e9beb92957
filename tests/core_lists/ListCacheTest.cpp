// LISTDATA and PAGEDATA of the real per-user "nimbra.db": writing, replacing,
// counting and paging.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>

#include "core/Session.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/WaitScale.h"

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
  static Session& data() { return Session::current(); }

  // The cache's reads, which must succeed here.
  static std::vector<ListData> listed(const std::string& module, const std::string& scope, const std::string& detail,
                                    int page, int size, const std::string& keyword) {
    auto read = data().getList(module, scope, detail, page, size, keyword);
    EXPECT_TRUE(read) << read.error().describe();
    return read.valueOr({});
  }
  static int count(const std::string& module, const std::string& scope, const std::string& detail,
                   const std::string& keyword, const std::string& isnew) {
    auto read = data().getCount(module, scope, detail, keyword, isnew);
    EXPECT_TRUE(read) << read.error().describe();
    return read.valueOr(-1);
  }
  static PageData page(const std::string& module, const std::string& scope, const std::string& detail) {
    auto read = data().getPage(module, scope, detail);
    EXPECT_TRUE(read) << read.error().describe();
    return read.valueOr({});
  }
  static PageData pageAt(const std::string& url) {
    auto read = data().getPageWithURL(url);
    EXPECT_TRUE(read) << read.error().describe();
    return read.valueOr({});
  }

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
  const std::string firstWritten = listed("1", "2", "", 0, 0, "")[0].syncLastTime;
  platform::Clock::advance(1.5);
  ASSERT_TRUE(data().updateListData("1", "2", "", "20260302160001", Value::array({row(5, "second")})));
  // The same id under another scope or module is another row.
  ASSERT_TRUE(data().updateListData("1", "3", "", "x", Value::array({row(5)})));
  ASSERT_TRUE(data().updateListData("7", "2", "", "x", Value::array({row(5)})));

  auto stored = tableRows(
      "SELECT module, scope, detail, subject, syncflag, imagepath FROM LISTDATA "
      "WHERE module = '1' and scope = '2'");
  EXPECT_EQ(stored, (std::vector<std::string>{"1|2|5|second|20260302160001|"}));
  EXPECT_EQ(count("1", "2", "", "", ""), 1);
  EXPECT_EQ(tableRows("SELECT count(*) FROM LISTDATA"), (std::vector<std::string>{"3"}));

  // Written at the virtual clock's time, 1.5 s after the first write.
  const std::string laterWritten = listed("1", "2", "", 0, 0, "")[0].syncLastTime;
  EXPECT_LT(firstWritten, laterWritten);
  EXPECT_EQ(firstWritten.substr(firstWritten.size() - 6), "00.000");
  EXPECT_EQ(laterWritten.substr(laterWritten.size() - 6), "01.500");
}

TEST_F(ListCacheTest, PagesOfCachedRowsNewestFirst) {
  ASSERT_TRUE(data().updateListData("1", "2", "", "f", rows(1, 35)));
  // Row 35 is the newest; page 3 of size 10 holds the 21st to 30th newest.
  EXPECT_EQ(ids(listed("1", "2", "", 3, 10, "")),
            (std::vector<std::string>{"15", "14", "13", "12", "11", "10", "9", "8", "7", "6"}));
  EXPECT_EQ(ids(listed("1", "2", "", 1, 10, "")).front(), "35");
  EXPECT_EQ(ids(listed("1", "2", "", 4, 10, "")),
            (std::vector<std::string>{"5", "4", "3", "2", "1"}));
  EXPECT_TRUE(listed("1", "2", "", 5, 10, "").empty());
  // Page 0 gives every row.
  EXPECT_EQ(listed("1", "2", "", 0, 10, "").size(), 35u);
  EXPECT_TRUE(listed("1", "9", "", 0, 10, "").empty());

  // Every column reaches the record.
  const ListData newest = listed("1", "2", "", 1, 1, "")[0];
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

  EXPECT_EQ(count("3", "4", "", "", ""), 8);
  EXPECT_EQ(count("3", "4", "", "", "1"), 4);  // odd ids are new
  EXPECT_EQ(count("3", "4", "7", "", ""), 1);
  EXPECT_EQ(count("3", "4", "", "row %", ""), 6);
  EXPECT_EQ(count("3", "4", "", "row", ""), 0);  // the keyword is the whole pattern
  EXPECT_EQ(count("3", "4", "", "%'Brien's%", ""), 1);
  EXPECT_EQ(count("3", "4", "", "周报%", "0"), 1);
  EXPECT_EQ(count("3", "4", "' or '1'='1", "", ""), 0);

  EXPECT_EQ(ids(listed("3", "4", "", 0, 0, "%DROP TABLE%")), (std::vector<std::string>{"7"}));
  EXPECT_EQ(ids(listed("3", "4", "8", 1, 10, "")), (std::vector<std::string>{"8"}));
  EXPECT_EQ(count("3", "4", "", "", ""), 8);  // the table is still there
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

  const PageData stored = page("4", "5", "");
  EXPECT_EQ(stored.content, "<p>new</p>");
  EXPECT_EQ(stored.contentURL, "http://h/client.do?method=getpage");
  EXPECT_EQ(stored.detail, "");
  EXPECT_FALSE(stored.syncLastTime.empty());
  EXPECT_EQ(page("4", "5", "12").content, "<p>item</p>");

  // An empty content leaves the stored page alone.
  EXPECT_FALSE(data().updatePageData("4", "5", "", "http://h/x", "f2", ""));
  EXPECT_EQ(page("4", "5", "").content, "<p>new</p>");

  // Not stored: every field empty.
  EXPECT_EQ(page("4", "5", "99"), PageData());
  EXPECT_EQ(page("4", "5", "' or detail is not null or '"), PageData());
}

// Pages outlive the session they were asked in: PAGEDATA keeps each page's
// URL without the session key, and a lookup by URL finds the page whatever
// the key of the moment, rows an older version stored with its key too.
TEST_F(ListCacheTest, PagesAreKeptAndFoundByTheirURLWithoutTheSessionKey) {
  data().settings().setServerProtocol("http");
  data().config().setResultServerVersion("4.60");
  data().login().setResultServerSessionKey("K1+/=");
  const std::string asked = data().textOf(data().getPageURL("4", "5", ""));
  ASSERT_NE(asked.find("sessionkey=K1"), std::string::npos) << asked;
  ASSERT_TRUE(data().updatePageData("4", "5", "", asked, "f1", "<p>today</p>"));
  // A row of an older version: the URL as it was asked, key and all.
  data().login().setResultServerSessionKey("OLD");
  const std::string older = data().textOf(data().getPageURL("11", "3", ""));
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
  EXPECT_EQ(pageAt(data().textOf(data().getPageURL("4", "5", ""))).content, "<p>today</p>");
  const PageData found = pageAt(data().textOf(data().getPageURL("11", "3", "")));
  EXPECT_EQ(found.content, "<p>older</p>");
  EXPECT_EQ(found.contentURL.find("OLD"), std::string::npos) << found.contentURL;
  EXPECT_EQ(page("11", "3", "").contentURL, found.contentURL);
  EXPECT_EQ(page("4", "5", "").contentURL, pageAt(asked).contentURL);
  // Another page is another address.
  EXPECT_EQ(pageAt(data().textOf(data().getPageURL("4", "6", ""))), PageData());
  EXPECT_EQ(pageAt(""), PageData());
}

TEST_F(ListCacheTest, FailedWritesAndReadsSayWhyAndNeverPassForAnEmptyCache) {
  data().dbQueue()->inDatabase([](platform::Db& db) { ASSERT_TRUE(db.execute("DROP TABLE LISTDATA")); });
  auto written = data().updateListData("1", "2", "", "f", rows(1, 3));
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message().find("no such table"), std::string::npos) << written.error().message();
  // Nothing to write is no failure.
  EXPECT_TRUE(data().updateListData("1", "2", "", "f", Value::array()));

  const auto rowsRead = data().getList("1", "2", "", 0, 0, "");
  const auto counted = data().getCount("1", "2", "", "", "");
  for (const platform::Result<void>& read :
       {rowsRead ? platform::success() : platform::Result<void>(rowsRead.error()),
        counted ? platform::success() : platform::Result<void>(counted.error())}) {
    ASSERT_FALSE(read) << "a read that failed is not an empty list";
    EXPECT_EQ(read.error().code(), platform::Error::Code::Storage);
    EXPECT_NE(read.error().message().find("no such table"), std::string::npos) << read.error().message();
  }

  // A database that could not be opened says why at every read.
  const std::string folder = data().userFolderPath();
  ASSERT_TRUE(platform::fs::remove(platform::fs::join(folder, "nimbra.db")));
  ASSERT_TRUE(platform::fs::makeDir(platform::fs::join(folder, "nimbra.db")));  // a folder in its place
  data().initDB();
  const auto unopened = data().getPage("4", "5", "");
  ASSERT_FALSE(unopened);
  EXPECT_NE(unopened.error().message().find("nimbra.db"), std::string::npos) << unopened.error().message();
  EXPECT_FALSE(data().createData());
}

// The preload replaces a module's rows in long transactions; the list reads
// go to the database's reader and see the rows as last committed, without
// waiting for the write to end.
TEST_F(ListCacheTest, ReadsDoNotWaitForALongWrite) {
  ASSERT_TRUE(data().updateListData("1", "2", "", "f", rows(1, 35)));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  data().dbQueue()->inTransactionAsync([released, &started](platform::Db& db) {
    const bool removed = db.execute("DELETE FROM LISTDATA");
    started.set_value();
    released.wait();  // the write stays open until the reads below are done
    return removed;
  });
  started.get_future().wait();
  EXPECT_EQ(listed("1", "2", "", 1, 10, "").size(), 10u);
  EXPECT_EQ(count("1", "2", "", "", ""), 35);
  release.set_value();
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  EXPECT_EQ(count("1", "2", "", "", ""), 0) << "and see the write once it has committed";
}

// A page of the list is read newest first through the index on the time,
// not by sorting every row of the module (half a second at 100,000 rows).
TEST_F(ListCacheTest, PagesAreReadThroughTheIndexOnTheTime) {
  std::string plan;
  data().dbQueue()->inDatabase([&](platform::Db& db) {
    for (const auto& r : db.query("EXPLAIN QUERY PLAN SELECT * FROM LISTDATA WHERE module = ? and scope = ? "
                                  "order by time desc limit ? offset ?",
                                  {"1", "2", 10LL, 50000LL}))
      plan += r.string("detail") + "\n";
  });
  EXPECT_NE(plan.find("LISTDATA_ORDER"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

}  // namespace
}  // namespace nimbra
