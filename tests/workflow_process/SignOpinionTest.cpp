// The sign-opinion list without views: records read from log entries, the
// row heights, and the pages with their footer.
#include <gtest/gtest.h>

#include "tests/support/Fakes.h"

#include "workflow/opinions/SignOpinionPaging.h"
#include "workflow/opinions/SignOpinionRecord.h"

namespace {

using namespace nimbra::workflow::opinions;
using nimbra::workflow::readOpinionsPage;
using platform::Value;

// Checks how workflow log entries become opinion records, how tall each record's row is, and how
// pages build up the list. The page helper below makes a server reply with numbered writers p0, p1
// and so on, the further-page flag and a page index. readOpinionsPage turns such a reply into
// records, and SignOpinionPaging::replied appends them, adding avatars if a dictionary is given.
// The paging object carries its state from one reply to the next, so the order of calls within a
// test matters: pageAsked, then replied or failed, with scrolled deciding when to ask again.
Value page(const std::string& ishavenext, const std::string& pageindex, int logs) {
  Value list = Value::array();
  for (int i = 0; i < logs; ++i) list.push_back(Value{{"operatorName", "p" + std::to_string(i)}, {"remark", "r"}});
  return Value{{"logs", list}, {"ishavenext", ishavenext}, {"pageindex", pageindex}};
}

// One entry filling the plain fields, plus a null and an absent key, so that both ways of missing
// a value are read along with the normal ones.
TEST(SignOpinionTest, ALogEntryBecomesARecord) {
  const Value entry = platform::parseJson(R"j({"operatorDept":"市场部","operatorName":"李四","remark":"同意",
      "operateDate":"2026-12-01","operateTime":"09:30:00","nodeName":"部门审批","operateType":"批准",
      "receivedPersons":"王五","operatorId":"17","signDocHtmls":[{"name":"a","url":"/u"}],
      "remarkSign":null,"customSign":"/pic/c.png"})j");
  const nimbra::services::AvatarDictionary avatars = {{"17", "/avatar/17.png"}};
  const auto r = SignOpinionRecord::fromLog(entry, &avatars);
  EXPECT_EQ(r.department, "市场部");
  // Date and time arrive as two keys and are joined with one space.
  EXPECT_EQ(r.date, "2026-12-01 09:30:00");
  // The record's operatorName holds the entry's operateType, here "批准"; the writer "李四" from the
  // entry's operatorName goes to the record's name instead.
  EXPECT_EQ(r.operatorName, "批准");
  EXPECT_EQ(r.node, "部门审批");
  EXPECT_EQ(r.signDocHtmls.size(), 1u);
  EXPECT_TRUE(r.signWorkFlowHtmls.empty());
  EXPECT_EQ(r.remarkSignature, "") << "null counts as absent";
  EXPECT_EQ(r.customSignature, "/pic/c.png");
  EXPECT_EQ(r.imageUrl, "/avatar/17.png");
  EXPECT_FALSE(r.isExpand);
  // Without a dictionary, or with one that lacks id 17, the picture address stays empty rather
  // than failing.
  EXPECT_EQ(SignOpinionRecord::fromLog(entry, nullptr).imageUrl, "");
  const nimbra::services::AvatarDictionary others = {{"18", "/x"}};
  EXPECT_EQ(SignOpinionRecord::fromLog(entry, &others).imageUrl, "");
}

using Directory = nimbra::test::RecordingDirectoryAvatars;

// Equality here compares shared pointers, so the very same dictionary object must come back. The
// whole list is built only when the directory's last one is empty: built goes to 1 on the first
// call and stays there once last has an entry.
TEST(SignOpinionTest, AvatarsFromTheDirectoryElseItsWholeList) {
  Directory directory;
  EXPECT_EQ(avatarDictionary(&directory), directory.all) << "the last one is empty";
  EXPECT_EQ(directory.built, 1);
  directory.last = std::make_shared<nimbra::services::AvatarDictionary>(nimbra::services::AvatarDictionary{{"2", "/b"}});
  EXPECT_EQ(avatarDictionary(&directory), directory.last);
  EXPECT_EQ(directory.built, 1);
  EXPECT_EQ(avatarDictionary(nullptr), nullptr);
}

// The height is a sum: 20 for each document, 30 for the voice attachment, 75 for each signature
// picture, the text height and a fixed 50. With T = 34 the first record gives 40 + 30 + 75 + 34 +
// 50 = 229, and 299 once expanded.
TEST(SignOpinionTest, RowHeights) {
  const double T = 34;
  SignOpinionRecord r;
  r.signDocHtmls = Value::array({Value::object(), Value::object()});
  r.speechAttachment = "SUQz";
  r.customSignature = "/c.png";
  EXPECT_FLOAT_EQ(rowHeight(r, T), 2 * 20 + 30 + 75 + T + 50);
  r.isExpand = true;
  EXPECT_FLOAT_EQ(rowHeight(r, T), 2 * 20 + 30 + 75 + T + 50 + 70);

  struct Case {
    const char* name;
    std::string handwriting;
    float extra;
  };
  const Case cases[] = {
      {"a picture", "x,iVBORw0KGgo=", 80}, {"\"x,null\"", "x,null", 0}, {"no comma: no picture", "iVBORw0KGgo=", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SignOpinionRecord h;
    h.handWrittenSign = c.handwriting;
    // Taking away the text height and the fixed 50 leaves just the handwriting's share: 80 if
    // there is picture data after a comma, otherwise 0.
    EXPECT_FLOAT_EQ(rowHeight(h, T) - static_cast<float>(T + 50), c.extra) << c.name;
  }
  SignOpinionRecord all;
  all.signWorkFlowHtmls = Value::array({Value::object()});
  all.annexDocHtmls = Value::array({Value::object(), Value::object(), Value::object()});
  all.eletriSignature = "/e.png";
  all.remarkSignature = "/r.png";
  // Related workflows and annexes count by the same 20 as documents, and the two signatures add 75
  // each: 20 + 60 + 150 + 34 + 50 = 314.
  EXPECT_FLOAT_EQ(rowHeight(all, T), 20 + 60 + 75 + 75 + T + 50);

  EXPECT_GT(opinionTextHeight(std::string(200, 'x'), 280), opinionTextHeight("x", 280)) << "long text wraps";
  EXPECT_GT(opinionTextHeight("x", 280), 0);
}

// One paging object goes through asking, a failure, a retry and the last page; each step relies on
// the state the previous one left.
TEST(SignOpinionTest, PagesAndTheirFooter) {
  SignOpinionPaging paging;
  EXPECT_EQ(paging.remarkUrlScript(), "getRemarkUrl();");
  paging.pageAsked();
  EXPECT_FALSE(paging.indicatorAnimating) << "no further page announced yet";

  auto reply = paging.replied(readOpinionsPage(page("1", "1", 5)), nullptr);
  EXPECT_TRUE(reply.askNextNow) << "a list not yet full asks at once";
  EXPECT_TRUE(paging.hasFooter);
  EXPECT_EQ(paging.dataArray.size(), 5u);
  EXPECT_EQ(paging.detailArray.size(), 5u);
  EXPECT_EQ(paging.remarkUrlScript(), "getRemarkUrl('1');");

  // Scrolled to the end: one request, not two.
  EXPECT_FALSE(paging.scrolled(100, 600, 400));
  // The end is reached when the first and third numbers add up to the second: 100 + 400 stops
  // short of 600, 200 + 400 meets it. A true result also marks a page as on its way, which is why
  // the same call then answers false until a reply or a failure.
  EXPECT_TRUE(paging.scrolled(200, 600, 400));
  EXPECT_FALSE(paging.scrolled(200, 600, 400)) << "one page on its way";
  paging.pageAsked();
  EXPECT_TRUE(paging.indicatorAnimating);

  // A failure stops the indicator and the next scroll asks again.
  paging.failed();
  EXPECT_FALSE(paging.indicatorAnimating);
  EXPECT_FALSE(paging.isLoading);
  EXPECT_TRUE(paging.scrolled(200, 600, 400));

  // Records are appended, not replaced: 5 + 2 = 7. With ishavenext "0" neither the reply nor any
  // later scroll asks for more.
  reply = paging.replied(readOpinionsPage(page("0", "2", 2)), nullptr);
  EXPECT_FALSE(reply.askNextNow);
  EXPECT_FALSE(paging.hasFooter) << "the last page";
  EXPECT_EQ(paging.dataArray.size(), 7u);
  EXPECT_FALSE(paging.scrolled(1000, 600, 400)) << "paging ended";

  paging.toggle(0);
  EXPECT_TRUE(paging.dataArray[0].isExpand);
  paging.toggle(0);
  EXPECT_FALSE(paging.dataArray[0].isExpand);

  SignOpinionPaging none;
  none.replied(readOpinionsPage(page("0", "0", 0)), nullptr);
  EXPECT_TRUE(none.dataArray.empty());
  EXPECT_FALSE(none.hasFooter);
  EXPECT_TRUE(none.noOpinions);

  SignOpinionPaging odd;
  // Text that does not parse must end as an empty last page, without a footer that would wait for
  // a next one.
  odd.replied(readOpinionsPage(platform::parseJson("not json")), nullptr);
  EXPECT_FALSE(odd.hasFooter);
  EXPECT_TRUE(odd.dataArray.empty());
}

// The server's page names who wrote each opinion; the list adds the avatar
// of the directory it is given when the page lands, in reply order.
TEST(SignOpinionTest, APagesRecordsGetTheirWritersAvatarsWhenTheyLand) {
  // The third entry is the number 3, not an object; it still takes a place, so the records keep
  // the positions of the reply's entries.
  const Value reply = Value{{"logs", Value::array({Value{{"operatorName", "李四"}, {"operatorId", "17"}},
                                                   Value{{"operatorName", "王五"}, {"operatorId", "18"}}, 3})},
                            {"ishavenext", "0"},
                            {"pageindex", "1"}};
  const auto read = readOpinionsPage(reply);
  ASSERT_EQ(read.records.size(), 3u) << "an entry that is no object is an empty record, as before";
  EXPECT_EQ(read.records[0].operatorId, "17");
  EXPECT_EQ(read.records[0].imageUrl, "") << "the server's reader knows no directory";

  const nimbra::services::AvatarDictionary avatars = {{"17", "/avatar/17.png"}};
  SignOpinionPaging paging;
  // Avatars are joined here by operatorId, not by name: 17 is in the dictionary, 18 is not.
  paging.replied(read, &avatars);
  ASSERT_EQ(paging.dataArray.size(), 3u);
  EXPECT_EQ(paging.dataArray[0].name, "李四");
  EXPECT_EQ(paging.dataArray[0].imageUrl, "/avatar/17.png");
  EXPECT_EQ(paging.dataArray[1].imageUrl, "") << "not in the directory";
  EXPECT_EQ(paging.dataArray[2].name, "");
  EXPECT_EQ(paging.detailArray.size(), 3u);

  SignOpinionPaging without;
  without.replied(read, nullptr);
  EXPECT_EQ(without.dataArray[0].imageUrl, "");
}

// The index is put inside a quoted script argument, so its own quotes must be escaped. Unescaped,
// the first quote in 2');x(' would close the argument and the rest would run as script.
TEST(SignOpinionTest, APageIndexReachesThePageAsALiteral) {
  SignOpinionPaging paging;
  paging.replied(readOpinionsPage(Value{{"logs", Value::array()}, {"ishavenext", "1"}, {"pageindex", "2');x('"}}), nullptr);
  EXPECT_EQ(paging.remarkUrlScript(), "getRemarkUrl('2\\');x(\\'');");
}

}  // namespace
