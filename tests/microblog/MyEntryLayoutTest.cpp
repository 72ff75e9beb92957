// The layout of a day of one's own work log, by table: record in,
// rectangles and row height out; and what a day offers its owner by its
// age (edit, fill), which comment may go, and the dock's counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microblog/entries/ImageListView.h"
#include "microblog/entries/models/MyWeiboCellFrame.h"
#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using microblog::LocationModel;
using microblog::MyWeiboCellFrame;
using microblog::Status;
using platform::Rect;
using platform::Value;

// A day `days` back from today ("yyyy-MM-dd"), and a moment `minutes` back.
std::string dayBack(int days) { return platform::dates::format(platform::Clock::now() - days * 86400.0, "yyyy-MM-dd"); }
std::string momentBack(double minutes) {
  return platform::dates::format(platform::Clock::now() - minutes * 60, "yyyy-MM-dd HH:mm:ss");
}

// The layout's rules read the author, the type and the moment of a comment. The text is a single
// character, so that each row keeps its least height.
microblog::Reply comment(const std::string& userid, double minutesAgo, const std::string& type = "0") {
  microblog::Reply r;
  r.userid = userid;
  r.content = "好";
  r.commentType = type;
  const std::string at = momentBack(minutesAgo);
  r.setStoredCreatedate(at.substr(0, 10));
  r.setStoredCreatetime(at.substr(11));
  return r;
}

// Works for a single digit, which completes the time "09:0".
LocationModel place(int i) { return LocationModel{"09:0" + std::to_string(i), "39.98,116.31", "中关村"}; }

Status emptyDay(int daysBack) {
  Status s;
  s.workdate = dayBack(daysBack);
  return s;
}

// The day worked and the day written are the same here; a test that needs them apart changes one
// afterwards. `imageids` is a list separated by commas, empty for no pictures.
Status entryDay(int daysBack, const std::string& imageids = "") {
  Status s;
  s.workdate = s.createdate = dayBack(daysBack);
  s.contents = Value{{"htmlstr", "一行"}, {"imageids", imageids}};
  s.username = "张三";
  s.jobtitle = "工程师";
  return s;
}

TEST(MyEntryLayoutTest, RecordsToRectanglesAndRowHeights) {
  // The height of three pictures is asked from the view that draws them, so the table stays right
  // if their size changes.
  const double pictures = microblog::ImageListView::imageListSizeWithCount(3).height;
  struct Case {
    const char* name;
    Status status;
    Rect bottomDock;
    double cellHeight;
    double positions;
    size_t more;
  };
  Status withComments = emptyDay(1);
  withComments.replyVoArray = {comment("2", 30), comment("3", 30, "1")};
  Status withPictures = entryDay(1, "7,8,9");
  Status threeOfFive = entryDay(1);
  threeOfFive.locationList = {place(1), place(2), place(3), place(4), place(5)};
  // locationList has every position of the day and locationArray those shown. The difference, 5 -
  // 3 = 2, is what morePositions() tells.
  threeOfFive.locationArray = {place(1), place(2), place(3)};
  Status threeOfThree = entryDay(1);
  threeOfThree.locationList = threeOfThree.locationArray = {place(1), place(2), place(3)};
  // The heights add up from the top. An empty day has a title of 35 and a placeholder of 50, so
  // the dock lies at 85, and 85 + 30 + the gap of 10 makes 125. Each short comment adds 50. With
  // five positions the text ends at 80, then come 5 points, three rows and the button's row of 20
  // each, so the dock lies at 165 and the cell is 205 high.
  const std::vector<Case> cases = {
      {"an empty day", emptyDay(1), Rect(0, 85, 310, 30), 125, 0, 0},
      {"an empty day with two comments", withComments, Rect(0, 85, 310, 30), 125 + 2 * 50, 0, 0},
      {"a one-line entry", entryDay(1), Rect(0, 80, 310, 30), 120, 0, 0},
      {"three pictures", withPictures, Rect(0, 85 + pictures, 310, 30), 125 + pictures, 0, 0},
      {"three of five positions", threeOfFive, Rect(0, 165, 310, 30), 205, 80, 2},
      {"three of three positions", threeOfThree, Rect(0, 145, 310, 30), 185, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MyWeiboCellFrame layout(c.status);
    EXPECT_EQ(layout.BottomDockFrame(), c.bottomDock);
    EXPECT_EQ(layout.cellHeight(), c.cellHeight);
    // The card leaves the top 10 points of the cell free and fills the rest.
    EXPECT_EQ(layout.cellBackgroudViewFrame(), Rect(0, 10, 310, c.cellHeight - 10));
    EXPECT_EQ(layout.positionsHeight(), c.positions);
    EXPECT_EQ(layout.morePositions(), c.more);
    EXPECT_EQ(layout.titleDockFrame(), Rect(0, 0, 310, 35));
    if (layout.isEmptyDay()) {
      EXPECT_EQ(layout.NoReferViewFrame(), Rect(0, 35, 310, 50));
      EXPECT_EQ(layout.contentFrame(), Rect());
    } else {
      EXPECT_EQ(layout.NoReferViewFrame(), Rect());
      EXPECT_EQ(layout.contentFrame(), Rect(10, 40, 290, 40));
    }
  }
  MyWeiboCellFrame withPicturesLayout(withPictures);
  // The pictures begin right where the text ends, at 40 + 40.
  EXPECT_EQ(withPicturesLayout.imageListViewFrame().origin, platform::Point(10, 80));
  MyWeiboCellFrame all(threeOfFive);
  // Unfolding changes the finished layout in place. Five rows take 100 points instead of 80, and
  // the cell goes from 205 to 225.
  all.showAllPositions();
  EXPECT_EQ(all.positionsHeight(), 100) << "five rows, no row for the rest";
  EXPECT_EQ(all.morePositions(), 0u);
  EXPECT_EQ(all.cellHeight(), 225);
}

TEST(MyEntryLayoutTest, NameAndJobTitleAreCappedAt90) {
  Status s = entryDay(1);
  s.username = "一个非常非常非常长的名字的人";
  s.jobtitle = "一个非常非常非常非常长的职位名称";
  MyWeiboCellFrame layout(s);
  EXPECT_EQ(layout.usernameFrame(), Rect(75, 5, 90, 20));
  // The title starts 10 points after the name, at 75 + 90 + 10 = 175, when the name is cut at its
  // cap.
  EXPECT_EQ(layout.jobtitleFrame(), Rect(175, 5, 90, 20));
  s.username = "张三";
  // The same object is given another record and must compute its rectangles anew, keeping nothing
  // of the long name. The job title then moves left, to 10 points after the measured width.
  layout.setStatus(s);
  const double w = platform::measureText("张三", platform::Font::named("MicrosoftYaHei", 12)).width;
  EXPECT_LT(w, 90);
  EXPECT_EQ(layout.usernameFrame(), Rect(75, 5, w, 20));
  EXPECT_EQ(layout.jobtitleFrame().x(), 75 + w + 10);
}

// Two windows counted in days: an entry may be edited up to 3 days after it was made, and an empty
// day filled up to 7 days back, both limits included. In no case here is a day open to both.
TEST(MyEntryLayoutTest, EditAndFillWindowsByDaysBack) {
  struct Case {
    const char* name;
    Status status;
    bool edit;
    bool fill;
  };
  Status unreadable = emptyDay(1);
  // Neither date can be read as a day, so no age can be counted, and the answer is no instead of
  // an error.
  unreadable.workdate = "2026/13/40";
  Status unreadableEntry = entryDay(1);
  // The workdate stays readable, which shows that editing goes by the day the entry was made.
  unreadableEntry.createdate = "yesterday";
  // A day ahead has a negative count of days back, -2, which is within 7, so it may be filled.
  const std::vector<Case> cases = {
      {"an entry made today", entryDay(0), true, false},
      {"an entry made 3 days ago", entryDay(3), true, false},
      {"an entry made 4 days ago", entryDay(4), false, false},
      {"an empty day 7 days back", emptyDay(7), false, true},
      {"an empty day 8 days back", emptyDay(8), false, false},
      {"an empty day ahead", emptyDay(-2), false, true},
      {"an empty day whose date does not read", unreadable, false, false},
      {"an entry whose date does not read", unreadableEntry, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MyWeiboCellFrame::editable(c.status), c.edit);
    EXPECT_EQ(MyWeiboCellFrame::fillable(c.status), c.fill);
  }
}

TEST(MyEntryLayoutTest, OnlyTheLastFreshOwnCommentMayGoAndTheDockCountsEachKind) {
  Status s = entryDay(0);
  // By index: 0, 2 and 3 are by user "1", at 2, 5 and 11 minutes. The last of them still within 10
  // minutes is index 2, although index 0 is newer. That it is a private comment makes no
  // difference.
  s.replyVoArray = {comment("1", 2), comment("2", 1), comment("1", 5, "1"), comment("1", 11), comment("3", 1)};
  EXPECT_EQ(MyWeiboCellFrame::deletableComment(s, "1"), 2u) << "the 11-minute-old one is too old";
  EXPECT_EQ(MyWeiboCellFrame::deletableComment(s, "3"), 4u);
  // A user without a comment on the day gets no index, and neither does an empty user id. The
  // result is an optional because 0 is a valid index.
  EXPECT_EQ(MyWeiboCellFrame::deletableComment(s, "4"), std::nullopt);
  EXPECT_EQ(MyWeiboCellFrame::deletableComment(s, ""), std::nullopt);
  EXPECT_EQ(MyWeiboCellFrame::publicComments(s), 4u);
  EXPECT_EQ(MyWeiboCellFrame::privateComments(s), 1u);
}

}  // namespace
}  // namespace nimbra::test
