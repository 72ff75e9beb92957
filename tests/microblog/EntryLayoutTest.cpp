// Where an entry's parts go in its row, worked out without a window: the
// row height and the rectangles of the text, the grid, the positions, the
// bottom strip and the card, for the timeline's layout and the comment
// screen's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microblog/entries/CommentRow.h"
#include "microblog/models/HttpTool.h"
#include "microblog/entries/models/StatusCellFrame.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Dates.h"
#include "platform/graphics/Font.h"
#include "platform/ui/RichTextLabel.h"

namespace nimbra::test {
namespace entry_layout {

using microblog::CommentCellFrame;
using microblog::Status;
using microblog::StatusCellFrame;
using platform::Rect;
using platform::Value;

// One short line, lower than the text's floor of 40. Under the 35 high title strip the text starts
// at 40, so in most cases below the next part starts at 40 + 40 = 80.
constexpr const char* kShort = "今天完成了周报。";

// Times run from 00:30 an hour apart. The index is appended to a "0", so `n` must stay at 10 or
// below for the times to be well formed. With 0 the result is an empty list.
Value positions(int n) {
  Value list = Value::array();
  for (int i = 0; i < n; ++i)
    list.push_back(Value{{"createtime", "0" + std::to_string(i) + ":30"},
                         {"location", "31.2304,121.4737"},
                         {"locationName", "上海市黄浦区人民广场" + std::to_string(i)}});
  return list;
}

// Ids count up from 1 in the order of the texts. The author is user 9 while the layouts here are
// made for user "1", so none of these comments is the viewer's own until a test changes its
// userid.
Value comments(const std::vector<std::string>& texts) {
  Value list = Value::array();
  int id = 1;
  for (const auto& text : texts)
    list.push_back(Value{{"id", std::to_string(id++)}, {"userid", "9"}, {"username", "李四"},
                         {"createdate", "2026-03-01"}, {"createtime", "10:00:00"}, {"content", text},
                         {"commentType", "0"}});
  return list;
}

// An entry with `text`, `ids` as its pictures, `places` positions and the
// comments `replies`.
Status entry(const std::string& text, const std::string& ids = "", int places = 0,
             const std::vector<std::string>& replies = {}, const std::string& replenish = "0") {
  // Building the Status from a dictionary puts the parsing under test along with the layout.
  // Without places or replies the two lists are present but empty, and a supplementary entry is
  // marked by the string "1", not by a number or a bool.
  return Status::initWithDict(Value{{"id", "3001"},
                                    {"username", "张三"},
                                    {"jobtitle", "工程师"},
                                    {"isReplenish", replenish},
                                    {"workdate", "2026-03-01"},
                                    {"contents", Value{{"htmlstr", text}, {"imageids", ids}}},
                                    {"locationList", positions(places)},
                                    {"replyVoArray", comments(replies)}});
}

// The "1" is the user looking at the entry. It matters to the comments: one whose userid matches
// may get a delete button, which leaves its text less width and so can make the row higher.
StatusCellFrame layout(const Status& status) {
  StatusCellFrame frame;
  frame.setStatus(status, "1");
  return frame;
}

class EntryLayoutTest : public ::testing::Test {
 protected:
  // One test writes comment dates from the clock as local dates and times, so the zone is fixed
  // for the run of each test. TearDown resets it, or the setting would carry over into later tests
  // of the same process.
  void SetUp() override { platform::dates::setTimeZone("Asia/Shanghai"); }
  void TearDown() override { platform::dates::setTimeZone(""); }
};

// Each case gives the whole vertical stack, so a change to one height shows in every figure below
// it. The parts follow one another as title strip, supplementary label, text, grid, positions,
// gap, bottom strip, comments, and then 5 between the card and the end of the row.
TEST_F(EntryLayoutTest, RowsOfEntriesByWhatTheyHold) {
  struct Case {
    const char* name;
    Status status;
    Rect content, grid;
    double positions;  // room below the grid
    Rect bottom;
    double rowHeight;
  };
  // The supplementary case, traced: the label takes 40 to 60, the text 60 to 100, two grid rows
  // 100 to 205, two positions 205 to 245, the gap 10, the strip 255 to 285, the comment 285 to
  // 335, and 5 more make 340. Grid pictures are 50 wide and high with 5 between them, five to a
  // row, so three are 3 * 50 + 2 * 5 = 160 wide and seven are 2 * 50 + 5 = 105 high.
  const std::vector<Case> cases = {
      // Nothing but one line: the text's floor, no gap.
      {"one line", entry(kShort), Rect(10, 40, 290, 40), Rect(), 0, Rect(0, 80, 310, 30), 115},
      // Supplementary, seven pictures, two positions, one comment (row 50).
      {"supplementary, 7 pictures, 2 positions, 1 comment",
       entry(kShort, "1,2,3,4,5,6,7", 2, {"好"}, "1"), Rect(10, 60, 290, 40), Rect(10, 100, 270, 105), 40,
       Rect(0, 255, 310, 30), 340},
      // The gap above the strip: 5 for pictures or positions alone, 10 for both.
      {"pictures alone", entry(kShort, "1,2,3"), Rect(10, 40, 290, 40), Rect(10, 80, 160, 50), 0,
       Rect(0, 135, 310, 30), 170},
      {"positions alone", entry(kShort, "", 1), Rect(10, 40, 290, 40), Rect(), 20, Rect(0, 105, 310, 30), 140},
      {"pictures and positions", entry(kShort, "9", 1), Rect(10, 40, 290, 40), Rect(10, 80, 50, 50), 20,
       Rect(0, 160, 310, 30), 195},
      // Three positions are all on show; a fourth and fifth add the
      // more-positions row, not rows of their own.
      {"three positions", entry(kShort, "", 3), Rect(10, 40, 290, 40), Rect(), 60, Rect(0, 145, 310, 30), 180},
      {"five positions", entry(kShort, "", 5), Rect(10, 40, 290, 40), Rect(), 80, Rect(0, 165, 310, 30), 200},
      // Twelve pictures: room for three rows though ten show.
      {"twelve pictures", entry(kShort, "1,2,3,4,5,6,7,8,9,10,11,12"), Rect(10, 40, 290, 40),
       Rect(10, 80, 270, 160), 0, Rect(0, 245, 310, 30), 280},
      // Ids that name nothing are no pictures.
      {"empty ids", entry(kShort, ""), Rect(10, 40, 290, 40), Rect(), 0, Rect(0, 80, 310, 30), 115},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusCellFrame f = layout(c.status);
    EXPECT_EQ(f.titleDockFrame(), Rect(0, 0, 310, 35));
    EXPECT_EQ(f.contentFrame(), c.content);
    EXPECT_EQ(f.imageListViewFrame(), c.grid);
    EXPECT_EQ(f.positionsHeight(), c.positions);
    EXPECT_EQ(f.BottomDockFrame(), c.bottom);
    // The card starts at the row's top and stops 5 short of its end; those 5 are the space between
    // one entry's card and the next.
    EXPECT_EQ(f.cellBackgroudViewFrame(), Rect(0, 0, 310, c.rowHeight - 5));
    EXPECT_EQ(f.cellHeight(), c.rowHeight);
    // The label stands where the text otherwise starts and is 20 high, which is why the
    // supplementary case has its text at 60 and not at 40. Other entries must leave the rectangle
    // empty.
    EXPECT_EQ(f.ReferLabelFrame(), c.status.isReplenish == "1" ? Rect(10, 40, 290, 20) : Rect());
  }
}

// An entry of five positions starts with three rows and a more-positions row, and its frame is
// then changed in place. The picture is there so that the positions start below a grid, at 80 + 50
// = 130.
TEST_F(EntryLayoutTest, TheMorePositionsRowAndTheLastPositionsRectangle) {
  StatusCellFrame f = layout(entry(kShort, "1", 5));
  ASSERT_TRUE(f.hasMorePositions());
  // While the more-positions row is shown, the status held by the frame lists just the positions
  // on show, so the array's size is the number of position rows and not the number the entry has.
  EXPECT_EQ(f.status().locationArray.size(), 3u);
  // The last of the three rows shown, below the text and the grid.
  EXPECT_EQ(f.locationViewFrame().y(), 80 + 50 + 40);
  // Kept before the frame is changed, because showAllPositions works the layout out again and the
  // old height cannot be read from it afterwards.
  const double rowHeight = f.cellHeight();

  // The more-positions button asks for all of them: five rows, no more row.
  f.showAllPositions();
  EXPECT_FALSE(f.hasMorePositions());
  EXPECT_EQ(f.status().locationArray.size(), 5u);
  EXPECT_EQ(f.positionsHeight(), 100);
  // This rectangle belongs to the last position on show, so it moves from the third row, 40 below
  // the grid, to the fifth, 80 below it.
  EXPECT_EQ(f.locationViewFrame().y(), 80 + 50 + 80);
  EXPECT_EQ(f.BottomDockFrame().y(), 80 + 50 + 100 + 10);
  // Before, three rows and the more-positions row took 4 * 20 = 80; now five rows take 100. The
  // row grows by 20 and not by 40, as the more-positions row goes when the two hidden positions
  // come.
  EXPECT_EQ(f.cellHeight(), rowHeight + 20);
}

// A position without a name is measured as its time, a space and the empty name. The coordinates
// do not stand in for the name in the measure.
TEST_F(EntryLayoutTest, APositionIsMeasuredWithItsNameEvenWhenEmpty) {
  Value place{{"createtime", "09:30"}, {"location", "31.230400,121.473700"}, {"locationName", ""}};
  Status status = entry(kShort);
  // The entry was built without positions, so both lists are set by hand: the full one and the one
  // of those on show. The frame has to be made after this, as it reads them in setStatus.
  status.locationList = status.locationArray = {microblog::LocationModel::initWithDict(place)};
  const StatusCellFrame f = layout(status);
  const platform::Font font = platform::Font::named("MicrosoftYaHei", 10);
  EXPECT_EQ(f.locationViewFrame(), Rect(5, 80, platform::boundingSize("09:30 ", font, 290).width, 20));
  // Guards the meaning of the case: if the coordinates were measured in place of the name, the
  // rectangle would be wider than the time alone.
  EXPECT_LT(f.locationViewFrame().width(), platform::boundingSize("09:30 31.230400,121.473700", font, 290).width);
}

TEST_F(EntryLayoutTest, TheTextIsMeasuredAsItsLabelShowsIt) {
  // The label is 290 wide. A text whose last line fits 300 points but not
  // 290 needs a line more than a measure 300 wide says; measured so, that
  // line was drawn under the grid.
  const std::string sentence =
      "今天上午和客户确认了需求，下午完成了接口联调和文档整理，明天开始压力测试。Next week: release 2.4 "
      "with the new approval flow, 详见周报和会议纪要，有问题随时联系我。";
  std::string text;
  bool found = false;
  // Lengthens the text byte by byte until the two widths disagree about its height. Searching for
  // the prefix, and not fixing one, keeps the test independent of the exact widths of the font's
  // characters.
  for (size_t at = 0; at < sentence.size() && !found; ++at) {
    text += sentence[at];
    // Whole characters only.
    if (at + 1 < sentence.size() && (sentence[at + 1] & 0xC0) == 0x80) continue;
    // The second condition matters as much as the first: up to 40 high the text's floor hides the
    // real height, and the frame would pass with a wrong measure.
    found = microblog::HttpTool::getHeightWithString(text, 300) < microblog::HttpTool::getHeightWithString(text, 290) &&
            microblog::HttpTool::getHeightWithString(text, 290) > 40;
  }
  ASSERT_TRUE(found) << "no prefix whose last line fits only the wider measure";
  const StatusCellFrame f = layout(entry(text, "1"));
  platform::RichTextLabel shown;
  // The expected height comes from a label set up like the one in the cell, with the same font and
  // the same cleaned text, and not from the helper used in the search. So the frame is held
  // against what is drawn.
  shown.setFont(platform::Font::named("MicrosoftYaHei", 12));
  shown.setText(microblog::HttpTool::cleanedText(text));
  const double needed = shown.optimumSize(290).height;
  EXPECT_EQ(f.contentFrame().height(), needed);
  // The grid starts right at the end of the measured text. A text measured too low would pull the
  // grid up over its last line.
  EXPECT_EQ(f.imageListViewFrame().y(), 40 + needed);
}

// The heights are worked out in two places, in the frame and in planCommentRows, and the two must
// agree, or the card would end above its last comment or leave a blank below it.
TEST_F(EntryLayoutTest, CommentRowsAreAsHighAsTheCellStacksThem) {
  const std::string longComment =
      "方案我已经看过了，有几处数字需要再核对一下，晚上发你。另外第七页的流程图和第九页的表格对不上，请一起改一下。";
  for (const auto& replies :
       std::vector<std::vector<std::string>>{{"好"}, {longComment}, {"好", longComment, "收到"}, {"好", longComment}}) {
    SCOPED_TRACE(replies.size());
    Status status = entry(kShort, "", 0, replies);
    // The list of two is the case of the user's own comment; the same size is used below to tell
    // whether a delete button is expected.
    if (replies.size() == 2) {
      // The user's own, a minute old: beside its delete button the text is
      // narrower and may take a line more.
      const double at = platform::Clock::now() - 60;
      // Both the author and the age are changed, as the button is expected for a recent comment of
      // the viewer. Date and time come from the one moment `at`, so they agree even just after
      // midnight.
      status.replyVoArray[1].userid = "1";
      status.replyVoArray[1].setStoredCreatedate(platform::dates::format(at, "yyyy-MM-dd"));
      status.replyVoArray[1].setStoredCreatetime(platform::dates::format(at, "HH:mm:ss"));
    }
    const StatusCellFrame f = layout(status);
    // The rows are planned from the end of the bottom strip and for the same user as the frame.
    // With another start or another user the comparison below would mean nothing.
    const auto rows = microblog::planCommentRows(status.replyVoArray, f.BottomDockFrame().maxY(), "1");
    EXPECT_EQ(rows.back().deletable, replies.size() == 2);
    double floorRows = 0;
    for (const auto& row : rows) {
      EXPECT_GE(row.frame.height(), 50) << "a row is at least its floor of 25 and 25 more";
      floorRows += 50;
    }
    // The card ends where the last row does, no sooner and no later.
    EXPECT_EQ(f.cellBackgroudViewFrame().maxY(), rows.back().frame.maxY());
    EXPECT_EQ(f.cellHeight(), rows.back().frame.maxY() + 5);
    // One short comment takes exactly the floor of 50. The other lists each hold the long comment,
    // whose text wraps, so their height must exceed 50 for each row.
    if (replies.size() == 1 && replies[0] == "好") EXPECT_EQ(f.commentsHeight(), 50);
    else EXPECT_GT(f.commentsHeight(), floorRows);
  }
}

// When `contents` is not an object the entry has nothing to lay out, even though it has positions
// and a comment. What remains is the space around an empty card: 5 in the timeline, 10 on the
// comment screen.
TEST_F(EntryLayoutTest, AnEntryWithoutContentsHasAnEmptyRow) {
  struct Case {
    const char* name;
    Value contents;
  };
  for (const auto& c : std::vector<Case>{{"null", Value()}, {"a text", Value("正文")}, {"a list", Value::array()}}) {
    SCOPED_TRACE(c.name);
    Value dict{{"id", "1"}, {"username", "张三"}, {"contents", c.contents}, {"locationList", positions(2)},
               {"replyVoArray", comments({"好"})}};
    StatusCellFrame timeline;
    timeline.setStatus(Status::initWithDict(dict), "1");
    EXPECT_EQ(timeline.cellHeight(), 5);
    EXPECT_EQ(timeline.cellBackgroudViewFrame(), Rect());
    EXPECT_EQ(timeline.BottomDockFrame(), Rect());
    // From here to the end of the loop body this variable hides the helper function of the same
    // name, so the dictionary that calls the helper has to be built above it.
    CommentCellFrame comments;
    comments.setStatus(Status::initWithDict(dict), "1");
    EXPECT_EQ(comments.cellHeight(), 10);
    EXPECT_EQ(comments.cellBackgroudViewFrame(), Rect());
  }
}

// Here `contents` is an object and just its members have wrong types, so the row is laid out as
// for an entry of no text: the text's floor, no grid, no positions, no comments, 80 + 30 + 5 =
// 115.
TEST_F(EntryLayoutTest, MembersOfTheWrongTypeLayOutAsAbsent) {
  Value dict{{"id", "1"}, {"contents", Value{{"htmlstr", Value::array({"x"})}, {"imageids", Value{{"a", 1}}}}},
             {"locationList", "北京"}, {"replyVoArray", Value{{"content", "好"}}}};
  const StatusCellFrame f = layout(Status::initWithDict(dict));
  EXPECT_EQ(f.contentFrame(), Rect(10, 40, 290, 40));
  EXPECT_EQ(f.imageListViewFrame(), Rect());
  EXPECT_EQ(f.positionsHeight(), 0);
  EXPECT_EQ(f.cellHeight(), 115);
}

// One frame may be given one entry after another. The first entry fills the label, grid, positions
// and comments, the second has none of them, so a rectangle that setStatus failed to reset would
// still hold the first one's figures.
TEST_F(EntryLayoutTest, ASecondEntryLeavesNothingOfTheFirst) {
  StatusCellFrame f;
  f.setStatus(entry(kShort, "1,2", 2, {"好"}, "1"), "1");
  // Makes sure the first entry did leave something to clear; otherwise the checks below would pass
  // without showing anything.
  ASSERT_NE(f.ReferLabelFrame(), Rect());
  f.setStatus(entry(kShort), "1");
  EXPECT_EQ(f.ReferLabelFrame(), Rect());
  EXPECT_EQ(f.imageListViewFrame(), Rect());
  EXPECT_EQ(f.locationViewFrame(), Rect());
  EXPECT_EQ(f.cellHeight(), 115);
}

// A text that is too wide is cut to 100, not to the limit it passed, so a name of nine characters
// keeps its 108 and is wider than one of ten, which drops from 120 to 100. Job titles use a
// smaller font: ten characters measure 100 and stay, twelve are narrowed to 100.
TEST_F(EntryLayoutTest, NamesAndJobTitlesNarrowedWhenTooWide) {
  // The family's Chinese characters are one em wide: nine of 12 points
  // measure 108, ten measure 120.
  struct Case {
    std::string name, job;
    double nameWidth, jobWidth;
  };
  const std::string nine = "欧阳明月东方朔司马", ten = nine + "光";
  const std::string jobTen = "高级软件开发工程师长", jobTwelve = jobTen + "助理";
  for (const auto& c : std::vector<Case>{{nine, jobTen, 108, 100}, {ten, jobTwelve, 100, 100}, {"", "", 0, 0}}) {
    SCOPED_TRACE(c.name);
    // Checks the font before the layout, so a missing font fails here with a clear cause. A
    // Chinese character takes three bytes in UTF-8: nine are 27 bytes, 27 / 3 * 12 = 108.
    ASSERT_EQ(platform::measureText(c.name, platform::Font::named("MicrosoftYaHei", 12)).width,
              c.name.size() / 3 * 12.0);
    Status status = entry(kShort);
    status.username = c.name;
    status.jobtitle = c.job;
    const StatusCellFrame f = layout(status);
    EXPECT_EQ(f.usernameFrame(), Rect(35, 5, c.nameWidth, 20));
    // The job title follows the name at a distance of 10, so it moves with the narrowed width: 35
    // + 108 + 10 = 153 for the first case, 145 for the second, 45 when the name is empty.
    EXPECT_EQ(f.jobtitleFrame(), Rect(35 + c.nameWidth + 10, 5, c.jobWidth, 20));
  }
  EXPECT_EQ(StatusCellFrame::titleWidth(ten, 12), 100);
  EXPECT_EQ(StatusCellFrame::titleWidth("欧阳明月东方朔司", 12), 96);
}

// The two screens share the placing of the parts. Just the card, which starts at 10 and not at 0,
// and the row's height may differ, checked on a bare entry and on one that has everything.
TEST_F(EntryLayoutTest, TheCommentScreensLayoutMovesOnlyTheCardAndTheRow) {
  for (const Status& status : {entry(kShort), entry(kShort, "1,2,3,4,5,6,7", 5, {"好", "收到"}, "1")}) {
    StatusCellFrame timeline;
    timeline.setStatus(status, "1");
    CommentCellFrame comments;
    comments.setStatus(status, "1");
    const Rect card = timeline.cellBackgroudViewFrame();
    EXPECT_EQ(comments.cellBackgroudViewFrame(), Rect(0, 10, 310, card.height()));
    // The comment screen's row ends with its card: 10 above it and nothing below, where the
    // timeline has nothing above and 5 below.
    EXPECT_EQ(comments.cellHeight(), card.height() + 10);
    using Getter = const Rect& (StatusCellFrame::*)() const;
    // Compares the remaining rectangles through pointers to their getters. A part added to the
    // frame is covered just when its getter is added to this list.
    for (Getter g : {&StatusCellFrame::titleDockFrame, &StatusCellFrame::ReferLabelFrame,
                     &StatusCellFrame::contentFrame, &StatusCellFrame::imageListViewFrame,
                     &StatusCellFrame::locationViewFrame, &StatusCellFrame::BottomDockFrame,
                     &StatusCellFrame::nameImageViewFrame, &StatusCellFrame::usernameFrame,
                     &StatusCellFrame::jobtitleFrame, &StatusCellFrame::timeImageFrame,
                     &StatusCellFrame::createtimeFrame, &StatusCellFrame::feelImageFrame,
                     &StatusCellFrame::isnewImageFrame, &StatusCellFrame::starFrame,
                     &StatusCellFrame::linelabel1Frame, &StatusCellFrame::commentFrame,
                     &StatusCellFrame::linelabel2Frame, &StatusCellFrame::secretCommentFrame})
      EXPECT_EQ((comments.*g)(), (timeline.*g)());
  }
  // The worked example: a card of (0, 10, 310, 110), a row of 120.
  CommentCellFrame one;
  one.setStatus(entry(kShort), "1");
  // The strip keeps its 80 although the card starts at 10, so the card's height is still 80 + 30 =
  // 110 and the row is 10 + 110 = 120.
  EXPECT_EQ(one.BottomDockFrame().y(), 80);
  EXPECT_EQ(one.cellBackgroudViewFrame(), Rect(0, 10, 310, 110));
  EXPECT_EQ(one.cellHeight(), 120);
}

}  // namespace entry_layout
}  // namespace nimbra::test
