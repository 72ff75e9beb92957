// The colleague card's decisions without views: the action strip's slots
// and dividers, the shortcut tiles a server's modules make, the details
// area under them, the colleague's counts as the demo server answers them,
// the eight detail rows and the buttons' actions.
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>

#include "contacts/cards/models/ColleagueCardModel.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/PersonPrinter.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::contacts::colleague {
namespace {

using platform::Rect;
using platform::Value;

// Tables of inputs and expected values check the card's pure functions (strip, tiles, details
// offset, rows, button actions, export), and a demo-server fixture checks Counts, which asks for
// the tiles' numbers. shortcutTiles feeds both halves: its tiles are compared directly and then
// handed to Counts::load. In the fixture the replies arrive through a callback that appends to one
// shared list, so the tests wait for pending() to reach zero and sort the list before comparing
// it.
TEST(ColleagueCardStrip, ButtonsShareTheWidthInWholePointsAndEmptyStripsDivideNothing) {
  struct Case {
    bool schedule, chat, mail;
    std::vector<int> tags;
    std::vector<Rect> frames;
    std::vector<double> dividerXs;
  };
  // The strip is 320 pt wide and a button gets the whole part of 320 / n. Three buttons are 106
  // wide, and the 2 points left over stay empty at the right. Dividers stand where the second and
  // third buttons begin, so a single button has none.
  const Case cases[] = {
      // No schedule or chat module and no address: nothing to place or divide.
      {false, false, false, {}, {}, {}},
      {false, false, true, {kMailTag}, {Rect(0, 0, 320, 45)}, {}},
      {false, true, false, {kChatTag}, {Rect(0, 0, 320, 45)}, {}},
      {true, false, true, {kScheduleTag, kMailTag}, {Rect(0, 0, 160, 45), Rect(160, 0, 160, 45)}, {160}},
      {true, true, true,
       {kScheduleTag, kChatTag, kMailTag},
       {Rect(0, 0, 106, 45), Rect(106, 0, 106, 45), Rect(212, 0, 106, 45)},
       {106, 212}},
  };
  for (const Case& c : cases) {
    // A failure is labelled with the three flags as digits, such as 101 for schedule and mail
    // without chat.
    SCOPED_TRACE(testing::Message() << c.schedule << c.chat << c.mail);
    const ActionStrip strip = actionStrip(c.schedule, c.chat, c.mail);
    std::vector<int> tags;
    std::vector<Rect> frames;
    for (const auto& b : strip.buttons) {
      tags.push_back(b.tag);
      frames.push_back(b.frame);
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(frames, c.frames);
    std::vector<double> xs;
    for (const auto& d : strip.dividers) {
      xs.push_back(d.x());
      // The x position is compared with the table below, so this line pins only the divider's top,
      // width and height.
      EXPECT_EQ(d, Rect(d.x(), 4, 0.5, 22));
    }
    EXPECT_EQ(xs, c.dividerXs);
  }
}

// Both keys get the same id here. The fixture further down sends component alone and still gets
// its tiles.
Value modules(std::initializer_list<const char*> components) {
  Value list = Value::array();
  for (const char* c : components) list.push_back({{"module", c}, {"component", c}});
  return list;
}

TEST(ColleagueCardTiles, TilesFollowTheServersOrderOneForEachComponentAndFollowedPeopleLast) {
  auto all = [](int) { return true; };
  auto none = [](int) { return false; };
  struct Case {
    const char* name;
    Value modules;
    // Stands in for the lookup of a module id. An id it answers false for gets no tile even when
    // the list names it.
    std::function<bool(int)> found;
    std::vector<int> tags;
    std::vector<std::string> categories;
  };
  // Ids 1, 4, 5, 11 and 13 make the process, schedule, meeting, micro-blog and mail tiles, and the
  // others listed make none. A repeated 11 adds no second tile. The followed people's tile has an
  // empty category and appears only along with the micro-blog's, so it goes too when the lookup
  // rejects 11. A value that is not a list gives no tiles.
  const Case cases[] = {
      {"the demo login", modules({"1", "7", "2", "3", "4", "5", "11", "8", "12", "13", "3"}), all,
       {kProcessTile, kScheduleTile, kMeetingTile, kWeiboTile, kEmailTile, kConcernedTile},
       {"1", "2", "3", "5", "4", ""}},
      {"micro-blog listed twice", modules({"13", "1", "11", "4", "12", "5", "11"}), all,
       {kEmailTile, kProcessTile, kWeiboTile, kScheduleTile, kMeetingTile, kConcernedTile},
       {"4", "1", "5", "2", "3", ""}},
      {"one tile", modules({"7", "4", "12"}), [](int c) { return c != 11; }, {kScheduleTile}, {"2"}},
      {"only the micro-blog", modules({"11"}), all, {kWeiboTile, kConcernedTile}, {"5", ""}},
      {"no modules", Value::array(), none, {}, {}},
      {"not a list", Value("x"), none, {}, {}},
      {"a module the server table lacks", modules({"1", "11"}), [](int c) { return c == 1; }, {kProcessTile}, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tiles = shortcutTiles(c.modules, c.found);
    std::vector<int> tags;
    std::vector<std::string> categories;
    for (size_t k = 0; k < tiles.size(); ++k) {
      tags.push_back(tiles[k].tag);
      categories.push_back(tiles[k].category);
      // Tiles fill two columns of 160 pt row by row, 35 pt high: index 3 lands at (160, 35).
      EXPECT_EQ(tiles[k].frame, Rect((k % 2) * 160.0, (k / 2) * 35.0, 160, 35)) << k;
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(categories, c.categories);
  }
}

TEST(ColleagueCardTiles, TheDetailsAreaStartsUnderTheLastRowOfTiles) {
  // The top is 155 plus 35 for each started row of two tiles. Three tiles need two rows, 155 + 70
  // = 225, so one and two tiles give the same value.
  const std::pair<size_t, double> cases[] = {{0, 155}, {1, 190}, {2, 190}, {3, 225}, {6, 260}};
  for (const auto& [tiles, top] : cases) EXPECT_EQ(detailsTop(tiles), top) << tiles;
}

// The colleague's counts against the demo server, without a card: each
// tile's category asked for the colleague, each count heard once with its
// tile, or why it did not come.
class ColleagueCountsTest : public test::DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // The counts are asked for as a logged-in user, so a failed login ends the set-up here instead
    // of showing up later as wrong counts.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
  // The five counted tiles in the demo's module order, and the followed
  // people's, which the micro-blog counts.
  static std::vector<Tile> tiles() {
    // The order matters: a test below takes tiles()[1] and expects it to be the process tile with
    // tag 116.
    const Value modules = Value::parse(R"([{"component":"13"},{"component":"1"},{"component":"11"},
                                          {"component":"4"},{"component":"5"}])");
    return shortcutTiles(modules, [](int) { return true; });
  }
  std::vector<std::string> heard;
  // An entry is the tile's tag followed by the outcome, such as "116 ok 7". heard is declared
  // before counts and so outlives it, which the captured this relies on.
  Counts counts{[this](int tag, const platform::Result<std::string>& text) {
    heard.push_back(std::to_string(tag) + " " + test::seen<std::string>(text, [](const std::string& t) { return t; }));
  }};
};

TEST_F(ColleagueCountsTest, EachTileHearsTheColleaguesCountOfItsCategory) {
  counts.load(tiles(), "2");
  // tiles() returns six tiles, but the one with the empty category is not requested, which leaves
  // five pending as soon as load returns.
  EXPECT_EQ(counts.pending(), 5u) << "the followed people are not asked here";
  ASSERT_TRUE(test::waitFor([&] { return counts.pending() == 0 && heard.size() == 5; }));
  // Replies may come in any order. The tags all have three digits, so sorting the texts sorts by
  // tag.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"116 ok 7",    // a number
                                             "117 ok 3",    // a text
                                             "118 ok ",     // no count
                                             "119 ok 4", "120 ok 15"}));
  std::vector<std::string> asked;
  for (const auto& r : server.requestsTo("client.do", "getworkcenter")) {
    EXPECT_EQ(r.paramOr("userid"), "2");
    asked.push_back(r.paramOr("categoryid"));
  }
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(ColleagueCountsTest, ACountEndsOnceWithItsTextOrWhyNot) {
  // Kept outside the lambda because the reply comes after process has returned. A new scenario
  // replaces the object of the one before.
  std::unique_ptr<Counts> row;
  auto process = [&](std::function<void(std::string)> record) {
    row = std::make_unique<Counts>([record](int tag, const platform::Result<std::string>& text) {
      record(std::to_string(tag) + " " + test::seen<std::string>(text, [](const std::string& t) { return t; }));
    });
    row->load({tiles()[1]}, "2");
  };
  // The expected wording is looked up by its key, so a change to the message text does not break
  // this test.
  const std::string cut = "bad reply: " + test::wordsOf("FailureBadReply");
  // A renewed session must look just like a success to the listener. The other three endings must
  // each arrive as one entry saying why the count did not come.
  test::runEndings(server, {
                               {"count", "client.do", "getworkcenter", test::Ending::Success, process, "116 ok 7"},
                               {"count", "client.do", "getworkcenter", test::Ending::Refusal, process,
                                "116 server error: 没有权限"},
                               {"count", "client.do", "getworkcenter", test::Ending::CutReply, process, "116 " + cut},
                               {"count", "client.do", "getworkcenter", test::Ending::SessionRenewed, process,
                                "116 ok 7"},
                               {"count", "client.do", "getworkcenter", test::Ending::NoAnswer, process,
                                "116 network: " + test::wordsOf("CheckConnection")},
                           });
}

// The card asks again, or leaves, while counts are out: none of them is
// heard; a colleague without an id is asked nothing.
TEST_F(ColleagueCountsTest, CountsStillOutWhenTheCardAsksAgainOrLeavesAreNotHeard) {
  // The delay keeps the first load's replies out while the second load starts, and later while
  // stop() is called.
  server.setDelay(0.3);
  counts.load(tiles(), "2");
  counts.load(tiles(), "4");
  ASSERT_TRUE(test::waitFor([&] { return counts.pending() == 0 && heard.size() == 5; }));
  // Waits on after the five expected counts, so that a late reply to the first load would still be
  // caught in heard.
  settle();
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"116 ok 2", "117 ok 0", "118 ok 1", "119 ok 6", "120 ok 9"}))
      << "only the second load's counts";
  heard.clear();
  counts.load(tiles(), "2");
  counts.stop();
  // stop() must empty the pending set at once, without waiting for the delayed replies.
  EXPECT_EQ(counts.pending(), 0u);
  settle();
  EXPECT_TRUE(heard.empty());
  // The loads above have filled the request log. Without clearing it, the check for no requests
  // would find theirs.
  server.clearLog();
  counts.load(tiles(), "");
  settle();
  EXPECT_TRUE(server.requestsTo("client.do", "getworkcenter").empty());
  EXPECT_TRUE(heard.empty());
}

TEST(ColleagueCardRows, AnAbsentValueKeepsItsRowAndOnlyTheFirstThreeRowsAct) {
  QuelorPersonMode person;
  person.setMobile(std::string("13800000002"));
  person.setTel(std::string("010-1"));
  person.setEmail(std::string("a@b.c"));
  // No managerName.
  person.setDepartmnetName(std::string("市场部"));
  person.setSubCompanyName(std::string("上海分公司"));
  person.setStatusName(std::string("正式"));
  person.setLocationName(std::string("上海"));
  const auto rows = detailRows(person);
  // Row order is mobile, telephone, mail, manager, department, sub-company, status and location.
  // The manager was not set, so index 3 holds no value but keeps its place, and the rows after it
  // do not move up.
  const std::vector<std::optional<std::string>> values = {"13800000002", "010-1", "a@b.c", std::nullopt,
                                                          "市场部",      "上海分公司", "正式", "上海"};
  // 1 dials and 4 mails, the same numbers the call and mail buttons give in the next test, and 0
  // marks a row without an action.
  const std::vector<int> actions = {1, 1, 4, 0, 0, 0, 0, 0};
  const std::vector<std::string> icons = {"person08", "person07", "person06", "person05",
                                          "person04", "person03", "person02", "person01"};
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].value, values[r]) << r;
    EXPECT_EQ(rows[r].actionType, actions[r]) << r;
    EXPECT_EQ(rows[r].icon, icons[r]) << r;
  }
}

TEST(ColleagueCardButtons, EachTagRunsItsActionOnTheRightField) {
  QuelorPersonMode person;
  person.setName(std::string("李四"));
  person.setMobile(std::string("13800000002"));
  person.setEmail(std::string("li@example"));
  person.setLoginid(std::string("captcha"));
  struct Case {
    int tag;
    ButtonAction action;
  };
  // Call and text both use the mobile number and differ in the action number alone. The schedule
  // takes the name, while chat takes the login id and is the one case with the last flag set. Tile
  // tags are not buttons of this kind and give a default action.
  const Case cases[] = {
      {kBackTag, {true, 0, "", false}},
      {kCallTag, {false, 1, "13800000002", false}},
      {kSmsTag, {false, 2, "13800000002", false}},
      {kScheduleTag, {false, 5, "李四", false}},
      {kChatTag, {false, 3, "captcha", true}},
      {kMailTag, {false, 4, "li@example", false}},
      {kProcessTile, {}},
      {kConcernedTile, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(buttonAction(c.tag, person), c.action) << c.tag;
}

TEST(ColleagueCardExport, OnlyTheValuesThePersonHasAreHandedToTheExport) {
  QuelorPersonMode person;
  person.setName(std::string("李四"));
  person.setTel(std::string("010-1"));
  // An empty text counts as no value: the expected person below leaves the mail address at its
  // default. The title arrives as duty and the telephone as officePhone.
  person.setEmail(std::string(""));
  person.setTitle(std::string("经理"));
  EXPECT_EQ(exportedPerson(person), (Person{.name = "李四", .duty = "经理", .officePhone = "010-1"}));
}

}  // namespace
}  // namespace nimbra::contacts::colleague
