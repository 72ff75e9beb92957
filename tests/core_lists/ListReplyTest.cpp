// Module list replies of old (3.x) and new servers in one shape, and the
// records of the list and page cache.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra {
namespace {

using platform::Value;

// The localisation table of the test: empty, so every localised key shows
// as the key itself, or the given texts.
class ListReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTable(Value::object());
    Session& data = Session::current();
    data.settings().setServerProtocol("http");
    data.settings().setServerIP("10.1.2.3");
    data.settings().setServerPort("8080");
    data.settings().setServerContext("oa");
    data.login().setResultServerSessionKey("KEY1");
    data.config().setResultServerVersion("3.5");
  }
  // The variable has to go before the reload, which would otherwise read the test's folder again
  // and leave its texts to later tests.
  void TearDown() override {
    ::unsetenv("NIMBRA_RESOURCES");
    platform::reloadLocalization();
  }
  // Writes one table for both languages, so the texts do not depend on which of the two is in use.
  // A failed ASSERT returns from this function only, and the calling test goes on.
  static void useTable(const Value& table) {
    const std::string dir = platform::fs::join(test::sandboxRoot(), "resources");
    ASSERT_TRUE(platform::fs::makeDir(platform::fs::join(dir, "l10n"), true));
    for (const char* language : {"en", "zh-Hans"}) {
      ASSERT_TRUE(platform::fs::writeFileAtomic(
          platform::fs::join(dir, std::string("l10n/") + language + ".json"), table.dump()));
    }
    ::setenv("NIMBRA_RESOURCES", dir.c_str(), 1);
    platform::reloadLocalization();
  }
  static Session& data() { return Session::current(); }
  // Hands the reply over as JSON text. When no value comes back, the test is marked failed but
  // runs on with a null Value.
  static Value convert(const std::string& module, const Value& reply) {
    auto result = data().getListData("", module, "", "", "", reply.dump());
    EXPECT_TRUE(result);
    return result.value_or(Value());
  }
};

// The conversion takes wfid as id, wftitle as subject, recivetime as time and creatorpic as image;
// the other texts go into the description. The key recivetime is read in just this spelling.
const Value kWorkflowRow = {{"wfid", "5035"},         {"wftitle", "请假申请 第35号"},
                            {"wftype", "请假申请"},   {"recivetime", "2026-02-11 05:00"},
                            {"status", "审批中"},     {"creator", "张三"},
                            {"createtime", "2026-02-10 17:00"}, {"isnew", "1"},
                            {"creatorpic", "/avatars/1.png"}};
// docid is a number here, yet the converted id is the text "7025". docimg is a file id and gives
// fileid=1001, where the other two rows carry a path that goes into url=.
const Value kDocumentRow = {{"docid", 7025},  // numbers arrive as numbers from some servers
                            {"docsubject", "制度文件 25"},
                            {"owner", "李四"},
                            {"createtime", "2026-02-06 05:00"},
                            {"isnew", "0"},
                            {"docimg", "1001"}};
const Value kPersonRow = {{"id", "3"},           {"lastname", "王五"},      {"jobtitle", "经理"},
                          {"dept", "市场部"},    {"subcom", "上海分公司"}, {"msgerurl", "/avatars/3.png"}};

// The module number decides which key holds the rows: wfs for 7, docs for 2, userKvList for 6 and
// list for 12. For module 12 the workflow fields are not read, so even the row's isnew of "1"
// comes out empty.
TEST_F(ListReplyTest, ThreeXRepliesConvertPerModuleGroup) {
  struct Case {
    const char* module;
    const char* key;
    Value row;
    Value expected;  // without "old"
  } cases[] = {
      {"7", "wfs", kWorkflowRow,
       {{"image", "http://10.1.2.3:8080/oa/downloadpic.do?url=/avatars/1.png&thumbnail=0"},
        {"id", "5035"},
        {"subject", "请假申请 第35号"},
        {"isnew", "1"},
        {"description", "[请假申请]  Receivetime : 2026-02-11 05:00  Process state : 审批中  "
                        "Founder : 张三  Creation time : 2026-02-10 17:00"},
        {"time", "2026-02-11 05:00"}}},
      {"2", "docs", kDocumentRow,
       {{"image", "http://10.1.2.3:8080/oa/downloadpic.do?fileid=1001&thumbnail=0"},
        {"id", "7025"},
        {"subject", "制度文件 25"},
        {"isnew", "0"},
        {"description", "Owner: 李四   Creation time : 2026-02-06 05:00"},
        {"time", "2026-02-06 05:00"}}},
      {"6", "userKvList", kPersonRow,
       {{"image", "http://10.1.2.3:8080/oa/downloadpic.do?url=/avatars/3.png&thumbnail=0"},
        {"id", "3"},
        {"subject", "王五"},
        {"isnew", ""},
        {"description", "[ 经理 ] 市场部/上海分公司"},
        {"time", ""}}},
      {"12", "list", kWorkflowRow,
       {{"image", ""}, {"id", ""}, {"subject", ""}, {"isnew", ""}, {"description", ""}, {"time", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    Value reply = {{"count", "1"}, {c.key, Value::array({c.row})}, {"pagecount", "1"}};
    Value result = convert(c.module, reply);
    // The rows moved to "list"; the other keys stay.
    if (std::string(c.key) != "list") {
      EXPECT_FALSE(result.contains(c.key));
    }
    EXPECT_EQ(result["count"], "1");
    EXPECT_EQ(result["pagecount"], "1");
    ASSERT_EQ(result["list"].size(), 1u);
    Value row = result["list"][0];
    // "old" keeps the server's row unchanged. With it taken out, the whole remaining row is
    // compared, so an extra or missing key fails as well as a wrong value.
    EXPECT_EQ(row["old"], c.row);
    row.erase("old");
    EXPECT_EQ(row, c.expected);
  }
}

// Labels are looked up when a row is converted, so a table changed after SetUp takes effect.
// Modules 1 and 3 share the layouts of 7 and 2.
TEST_F(ListReplyTest, LocalisedLabelsComeFromTheTable) {
  useTable(Value{{"Receivetime", "接收时间"},
                 {"Process state", "状态"},
                 {"Founder", "创建人"},
                 {"Creation time", "创建时间"},
                 {"Owner", "作者"}});
  Value result = convert("1", {{"wfs", Value::array({kWorkflowRow})}});
  EXPECT_EQ(result["list"][0]["description"],
            "[请假申请]  接收时间 : 2026-02-11 05:00  状态 : 审批中  创建人 : 张三  创建时间 : "
            "2026-02-10 17:00");
  result = convert("3", {{"docs", Value::array({kDocumentRow})}});
  EXPECT_EQ(result["list"][0]["description"], "作者: 李四   创建时间 : 2026-02-06 05:00");
}

TEST_F(ListReplyTest, PicturesOnlyForRealFilesAndMissingFieldsStayAbsent) {
  Value document = kDocumentRow;
  // docimg counts only as a positive number: zero, empty, negative and non-numeric texts give an
  // empty image, where "1001" gives a URL.
  for (const char* docimg : {"0", "", "-3", "abc"}) {
    document["docimg"] = docimg;
    EXPECT_EQ(convert("3", {{"docs", Value::array({document})}})["list"][0]["image"], "") << docimg;
  }
  Value workflow = kWorkflowRow;
  workflow["creatorpic"] = "";
  // An erased key and an empty one differ: without wftitle the row has no subject at all, while
  // the empty creatorpic still gives an image of "".
  workflow.erase("wftitle");
  workflow.erase("isnew");
  Value row = convert("8", {{"wfs", Value::array({workflow})}})["list"][0];
  EXPECT_EQ(row["image"], "");
  EXPECT_FALSE(row.contains("subject"));
  EXPECT_FALSE(row.contains("isnew"));
  EXPECT_EQ(row["id"], "5035");

  // A value with "&" or "#" stays inside its parameter.
  Value person = kPersonRow;
  // The slash stays, but & becomes %26, = becomes %3D and # becomes %23. Left as it is, # would
  // turn the rest, thumbnail=0 included, into a fragment.
  person["msgerurl"] = "/a&b=c#d.png";
  EXPECT_EQ(convert("6", {{"userKvList", Value::array({person})}})["list"][0]["image"],
            "http://10.1.2.3:8080/oa/downloadpic.do?url=/a%26b%3Dc%23d.png&thumbnail=0");
}

TEST_F(ListReplyTest, TheShapeFollowsTheNumericMajorVersion) {
  // Both keys are filled so that the two paths can be told apart: a newer server's reply keeps wfs
  // and the "untouched" entry, while a conversion replaces that entry with the workflow row.
  const Value reply = {{"wfs", Value::array({kWorkflowRow})}, {"list", Value::array({"untouched"})}};
  // The number before the first dot decides: "4" and "4." both count as 4, "3.9" as 3, and an
  // empty version as an old server.
  struct Case {
    const char* version;
    bool unchanged;
  } cases[] = {
      {"4.59", true}, {"4.0", true},  {"4", true},   {"4.", true}, {"5.0", true},
      {"10.2", true},  // sorts before "4." as text, but is a newer server
      {"3.9", false}, {"3.5", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    data().config().setResultServerVersion(c.version);
    EXPECT_EQ(data().isUnifiedListServer(), c.unchanged);
    Value result = convert("1", reply);
    if (c.unchanged) {
      EXPECT_EQ(result, reply);
    } else {
      EXPECT_FALSE(result.contains("wfs"));
      ASSERT_EQ(result["list"].size(), 1u);
      EXPECT_EQ(result["list"][0]["id"], "5035");
    }
  }
}

// Only a JSON object is taken as a reply. Empty text, HTML, an array and a bare string give no
// value, unlike an object without rows.
TEST_F(ListReplyTest, RepliesThatAreNotListsGiveNothingOrAnEmptyList) {
  EXPECT_FALSE(data().getListData("", "1", "", "", "", ""));
  EXPECT_FALSE(data().getListData("", "1", "", "", "", "<html>error</html>"));
  EXPECT_FALSE(data().getListData("", "1", "", "", "", "[1,2]"));
  EXPECT_FALSE(data().getListData("", "1", "", "", "", "\"text\""));
  // A 3.x reply without its list key: an empty list, other keys kept.
  Value result = convert("2", {{"error", "会话已过期"}, {"errorno", "005"}});
  EXPECT_EQ(result["list"], Value::array());
  EXPECT_EQ(result["errorno"], "005");
  // The preload's own conversion gives the rows only.
  EXPECT_EQ(data().getListDataFrom3X("2", "", "", Value{{"wfs", Value::array({kWorkflowRow})}}),
            Value::array());
  // The call above fails to find docs, the key of module 2; here the reply is no object at all.
  // Both give an empty array, so a caller can loop over the rows without a check.
  EXPECT_EQ(data().getListDataFrom3X("2", "", "", Value::array()), Value::array());
}

TEST(CacheRecordTest, ArchivesUseTheirKeys) {
  ListData row;
  row.ID = "7";
  row.module = "1";
  row.scope = "2";
  row.detail = "5035";
  row.subject = "s";
  row.description = "d";
  row.isNew = "1";
  row.imageURL = "http://x/p.png";
  row.imagePath = "";
  row.time = "2026-02-11 05:00";
  row.syncLastTime = "2026-03-02 16:00:00.000";
  const Value archived = platform::Archive::archive(row);
  std::vector<std::string> keys;
  // Iteration gives the keys in their archived order, so the check below fixes the order as well
  // as the names.
  for (auto it = archived.begin(); it != archived.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"module", "scope", "id", "subject", "description",
                                            "isnew", "imageurl", "imagepath", "time",
                                            "synclasttime"}));
  ListData back = platform::Archive::unarchive<ListData>(archived);
  EXPECT_EQ(back.detail, "");  // the item id is not archived
  // Put back by hand so that the comparison covers all the other fields in one go.
  back.detail = row.detail;
  EXPECT_EQ(back, row);

  PageData page;
  page.ID = "3";
  page.module = "4";
  page.scope = "5";
  page.detail = "";
  page.contentURL = "http://x/client.do?method=getpage";
  page.content = "<html/>";
  page.syncLastTime = "2026-03-02 16:00:00.000";
  const Value pageArchive = platform::Archive::archive(page);
  keys.clear();
  for (auto it = pageArchive.begin(); it != pageArchive.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"module", "scope", "id", "detail", "contenturl",
                                            "content", "synclasttime"}));
  EXPECT_EQ(platform::Archive::unarchive<PageData>(pageArchive), page);
}

}  // namespace
}  // namespace nimbra
