// The demo server's module lists as the list screen reads them: whether a
// later page exists, one row asked for by id, the workflow link rows and
// the rows as the server keeps them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/HttpClient.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

using namespace platform;
using nimbra::test::TestServer;
using nettest::run;

namespace {

class DemoListRows : public ::testing::Test {
 protected:
  void SetUp() override {
    key = stringOf(get("client.do?method=login&loginid=demo&password=demo&udid=U&token=&language=zh"
                       "&country=CN&isneedmoulds=1&clienttype=iPhone&clientver=1.0&clientos=iOS"
                       "&clientosver=8.0&authcode=&dynapass=&tokenpass="),
                   "sessionkey");
    ASSERT_FALSE(key.empty());
  }
  Value get(const std::string& pathAndQuery) {
    auto r = run(HttpRequest::get(server.url(pathAndQuery)));
    EXPECT_TRUE(r.ok()) << pathAndQuery << ": " << r.errorMessage;
    return parseJson(r.text());
  }
  Value list(const std::string& query) { return get("client.do?sessionkey=" + key + "&" + query); }
  static std::vector<std::string> ids(const Value& reply) {
    std::vector<std::string> out;
    for (const Value& row : reply["list"]) out.push_back(stringOf(row, "id"));
    return out;
  }

  TestServer server;
  std::string key;
};

TEST_F(DemoListRows, SaysWhetherALaterPageExists) {
  // 35 workflow rows, 10 a page: pages 1 to 3 have a next one, page 4 not.
  struct Case {
    const char* page;
    const char* ishavenext;
    size_t rows;
  } cases[] = {{"1", "1", 10}, {"3", "1", 10}, {"4", "0", 5}, {"9", "0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Value reply = list("method=getwfpages&module=1&scope=1&pagesize=10&pageindex=" + std::string(c.page));
    EXPECT_EQ(stringOf(reply, "ishavenext"), c.ishavenext);
    EXPECT_EQ(reply["list"].size(), c.rows);
  }
}

TEST_F(DemoListRows, ADetailIdAnswersOnlyThatRowOrNothingOnceItIsGone) {
  Value one = list("method=getwf&module=1&scope=1&pagesize=10&pageindex=1&detailid=5020");
  EXPECT_EQ(ids(one), std::vector<std::string>{"5020"});
  EXPECT_EQ(stringOf(one, "ishavenext"), "0");

  Value gone = list("method=getwf&module=1&scope=1&pagesize=10&pageindex=1&detailid=4999");
  ASSERT_TRUE(gone["list"].is_array());
  EXPECT_TRUE(gone["list"].empty());

  // "0" and "-1" name no row: the whole list pages as usual.
  Value all = list("method=getwfpages&module=1&scope=1&pagesize=10&pageindex=1&detailid=0");
  EXPECT_EQ(all["list"].size(), 10u);
}

// The address book is searched by name and by the name's pinyin, full
// (run together, or its first syllables) or initials; other lists by their
// subject only.
TEST_F(DemoListRows, PeopleAreFoundByThePinyinOfTheirName) {
  struct Case {
    const char* keyword;
    std::vector<std::string> ids;
  } cases[] = {
      {"lisi", {"2"}}, {"LiSi", {"2"}}, {"li", {"2"}}, {"ls", {"2"}}, {"zhang", {"1"}},
      {"zs", {"1", "8"}}, {"wei", {"12"}}, {"sq", {"5"}}, {"qz", {}}, {"qian", {"9"}}, {"isi", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    Value reply =
        list("method=getadrpages&module=6&scope=8&pagesize=20&pageindex=1&keyword=" + std::string(c.keyword));
    EXPECT_EQ(ids(reply), c.ids);
  }
  EXPECT_TRUE(list("method=getwfpages&module=1&scope=1&pagesize=10&pageindex=1&keyword=qingjia")["list"].empty());
}

TEST_F(DemoListRows, WorkflowLinkRowsLeadTheirScopeOnly) {
  Value linked = list("method=getwfpages&module=1&scope=9&pagesize=10&pageindex=1");
  ASSERT_FALSE(linked["list"].empty());
  const Value& link = linked["list"][0];
  EXPECT_EQ(stringOf(link, "id"), "-1");
  EXPECT_EQ(stringOf(link, "url"), server.url("processform.jsp?form=leave"));
  EXPECT_EQ(stringOf(linked, "count"), "36");

  Value plain = list("method=getwfpages&module=1&scope=1&pagesize=10&pageindex=1");
  EXPECT_EQ(stringOf(plain["list"][0], "id"), "5035");
  EXPECT_EQ(stringOf(plain, "count"), "35");

  // The link's form page answers the client's back button with "BACK".
  auto form = run(HttpRequest::get(stringOf(link, "url")));
  ASSERT_TRUE(form.ok());
  EXPECT_NE(form.text().find("function doLeftButton(){return \"BACK\";}"), std::string::npos);
}

TEST_F(DemoListRows, UnifiedRowsCarryTheRowAsTheServerKeepsIt) {
  Value people = list("method=getadrpages&module=6&scope=8&pagesize=3&pageindex=1");
  ASSERT_EQ(people["list"].size(), 3u);
  const Value& woman = people["list"][1];
  EXPECT_EQ(stringOf(woman, "id"), "2");
  EXPECT_EQ(woman["old"]["lastname"], "李四");
  EXPECT_EQ(woman["old"]["sex"], 1);
  EXPECT_EQ(people["list"][0]["old"]["sex"], 0);
}

}  // namespace
