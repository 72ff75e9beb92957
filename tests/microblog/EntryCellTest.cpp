// An entry's cell: what it shows for the entry's marks and comments, where
// it sits in its table, and where every touch goes, against the demo
// server's entries and pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microblog/entries/StatusCell.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RichTextLabel.h"
#include "server/DemoMicroBlog.h"
#include "tests/support/EntryTable.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/ServerImage.h"

namespace nimbra::test {
namespace entry_cell {

using microblog::StatusCell;
using microblog::StatusCellFrame;
using microblog::Status;
using platform::Rect;
using platform::Value;

namespace dates = platform::dates;

// A comment `minutes` old by `user` (the demo user is "1").
Value commentAgo(const std::string& id, const std::string& user, double minutes, const std::string& type = "0") {
  // The age is taken off the clock in seconds and then split into the two fields an entry's
  // comment carries. Both are written in the zone that SetUp sets, so this must be called from
  // inside a test. Type "0" is a public comment and any other value counts as private.
  const double at = platform::Clock::now() - minutes * 60;
  return Value{{"id", id},
               {"userid", user},
               {"username", "名" + id},
               {"createdate", dates::format(at, "yyyy-MM-dd")},
               {"createtime", dates::format(at, "HH:mm:ss")},
               {"content", "收到" + id},
               {"commentType", type},
               {"discussid", "3001"}};
}

// The least an entry needs: no comments, positions, mood or score, and no picture paths, so a cell
// made from it asks the server for nothing. Tests add the one field they are about.
Value plainEntry() {
  return Value{{"id", "3001"},          {"userid", "2"},      {"username", "李四"},
               {"jobtitle", "经理"},    {"imageurl", ""},     {"createdate", "2026-03-01"},
               {"createtime", "09:00:00"}, {"contents", Value{{"htmlstr", "今天完成了周报。"}, {"imageids", ""}}}};
}

class EntryCellTest : public ScreenFixture {
 protected:
  void SetUp() override {
    // Comment ages depend on writing and reading times in one zone, so it is fixed before anything
    // else runs. TearDown undoes it, because the setting is not part of the fixture object and
    // would outlast the test.
    dates::setTimeZone("Asia/Shanghai");
    ScreenFixture::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so without this check
    // the steps below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // Whose comments are the user's own: the user record, as after login.
    bool loaded = false;
    data().loadUserData([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    // The delete button is offered on the user's own comments only, and the cases below write
    // their author as "1". Another id here would make them fail for the wrong reason.
    ASSERT_EQ(data().login().resultServerCurrentId(), "1");
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    dates::setTimeZone("");
  }
  // A cell filled for `dict`, as a screen makes it.
  static std::shared_ptr<StatusCell> cellFor(const Value& dict) {
    // The layout must have its entry before the cell receives it, since the cell is filled from
    // the layout. The cell stands alone here, in no table or window, which is enough for looking
    // at frames and texts but not for taps.
    auto layout = std::make_shared<StatusCellFrame>();
    layout->setStatus(Status::initWithDict(dict));
    auto cell = StatusCell::create();
    cell->setStatusCellFrame(layout);
    return cell;
  }
  Status demoEntry(const std::string& id) {
    for (const Value& e : server::microBlogEntries(server.demo()))
      if (platform::stringOf(e, "id") == id) return Status::initWithDict(e);
    // An ASSERT cannot be used in a function that returns a value, so a missing entry is recorded
    // as a failure and an empty one is returned.
    ADD_FAILURE() << "no demo entry " << id;
    return Status();
  }
};

TEST_F(EntryCellTest, TheUnreadMarkAndTheMood) {
  const auto happy = platform::Image::named("blog_kaixin_hot.png");
  const auto unhappy = platform::Image::named("blog_bukaixin_hot1.png");
  // Some cases expect a null face, so a picture missing from the bundle would otherwise blur the
  // difference between a face and none.
  ASSERT_TRUE(happy && unhappy);
  struct Case {
    Value isnew, mood;
    bool mark;
    platform::Image::Ptr face;
  };
  // Only "0" means unread; "1", an empty text, other text and null all leave the mark off. The
  // mood's id may be a text or a number, and a mood without a usable id shows no face. The two are
  // independent: the last case has the mark but no face.
  const std::vector<Case> cases = {
      {"0", Value{{"id", "1"}}, true, happy},
      {"1", Value{{"id", "2"}}, false, unhappy},
      {"", Value{{"id", 1}}, false, happy},
      {"x", Value(), false, nullptr},
      {Value(), Value{{"name", "晴"}}, false, nullptr},
      {"0", Value{{"id", Value()}}, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.isnew.dump() + " " + c.mood.dump());
    Value dict = plainEntry();
    dict["isnew"] = c.isnew;
    dict["appItemVo"] = c.mood;
    auto cell = cellFor(dict);
    // A mark or face that is not shown has an empty frame, so the frame alone tells whether it is
    // visible.
    EXPECT_EQ(cell->isnewImage->frame(), c.mark ? Rect(298, 0, 12, 12) : Rect());
    EXPECT_EQ(cell->feelImage->image(), c.face);
    EXPECT_EQ(cell->feelImage->frame(), c.face ? Rect(280, 10, 14, 14) : Rect());
  }
}

// At most one comment offers delete: the last in the list that is the user's own and recent
// enough. Of own comments 3 and 8 minutes old in that order, the second wins although it is older.
// The age limit lies between the 8 minutes accepted here and the 11 refused.
TEST_F(EntryCellTest, WhichCommentOffersDeleteAndTheButtonsCounts) {
  const std::string privateMark = "(" + platform::localizedString("Private Comments") + ")";
  const std::string comments = platform::localizedString("Comments");
  const std::string privately = platform::localizedString("Private Comments");
  struct Case {
    const char* name;
    std::vector<Value> replies;
    int deletable;  // the row (from 0) with the delete button, or -1
    std::string commentTitle, privateTitle;
  };
  const std::vector<Case> cases = {
      {"none", {}, -1, comments, privately},
      {"own of 3 and 8 minutes: the later in the list",
       {commentAgo("1", "1", 3), commentAgo("2", "1", 8)}, 1, comments + "(2)", privately},
      {"a colleague's of 1 minute", {commentAgo("1", "2", 1)}, -1, comments + "(1)", privately},
      {"own of 11 minutes", {commentAgo("1", "1", 11, "1")}, -1, comments, privately + "(1)"},
      {"own, its time unreadable", {[] {
         Value c = commentAgo("1", "1", 1);
         // The date stays readable and only the time is spoiled. An age that cannot be worked out
         // must count as too old, not as fresh.
         c["createtime"] = "刚刚";
         return c;
       }()},
       -1, comments + "(1)", privately},
      {"own fresh one between others",
       {commentAgo("1", "3", 30), commentAgo("2", "1", 2, "1"), commentAgo("3", "2", 1)}, 1, comments + "(2)",
       privately + "(1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value dict = plainEntry();
    dict["replyVoArray"] = Value::array();
    for (const auto& r : c.replies) dict["replyVoArray"].push_back(r);
    auto cell = cellFor(dict);
    // Fatal, because the loop uses the same index for the rows and for the replies they were made
    // from.
    ASSERT_EQ(cell->commentArray.size(), c.replies.size());
    for (size_t i = 0; i < cell->commentArray.size(); ++i) {
      const auto& row = cell->commentArray[i];
      const bool deletable = static_cast<int>(i) == c.deletable;
      // Row tags count from 1, and this is the number a touch on the row later reports to the
      // screen.
      EXPECT_EQ(row->tag(), static_cast<int64_t>(i + 1));
      EXPECT_EQ(row->deleteButton->frame(), deletable ? Rect(280, 10, 20, 20) : Rect()) << i;
      // Delete takes the right-hand place at 280, which moves the reply button left to 245.
      // Without delete the reply button has that place itself.
      EXPECT_EQ(row->comentButton->frame(), deletable ? Rect(245, 10, 20, 20) : Rect(280, 10, 20, 20)) << i;
      const bool isPrivate = platform::stringOf(c.replies[i], "commentType") != "0";
      EXPECT_EQ(row->createtime->text().ends_with(privateMark), isPrivate) << row->createtime->text();
      // Stacked below the bottom strip, inside the card.
      EXPECT_GE(row->frame().y(), cell->BottomDock->frame().maxY());
      EXPECT_LE(row->frame().maxY(), cell->cellBackgroudView->frame().height());
    }
    // Public and private comments are counted apart, and a count of zero leaves the bare title.
    // The last case has three replies, one of them private, so the titles end in "(2)" and "(1)".
    EXPECT_EQ(cell->comment->titleForState(platform::ControlState::Normal), c.commentTitle);
    EXPECT_EQ(cell->secretComment->titleForState(platform::ControlState::Normal), c.privateTitle);
  }
}

// Thirty-five characters: 350 points in the rows' 10-point text.
constexpr const char* kLongPlace = "上海市黄浦区人民广场南京东路步行街世纪广场东侧出口旁边的咖啡馆二楼会议";

TEST_F(EntryCellTest, PositionRowsShowTheirPlaceOrCoordinates) {
  Value dict = plainEntry();
  // One position with a name, one without, and one whose name is too long for the card. Without a
  // name the coordinates are shown just as they were sent, whichever of the two numbers comes
  // first.
  dict["locationList"] = Value::array({
      Value{{"createtime", "09:30"}, {"location", "31.230400,121.473700"}, {"locationName", "人民广场"}},
      Value{{"createtime", "10:00"}, {"location", "121.506500,31.245100"}, {"locationName", ""}},
      Value{{"createtime", "11:00"}, {"location", "31.2,121.4"}, {"locationName", kLongPlace}},
  });
  auto cell = cellFor(dict);
  ASSERT_EQ(cell->locationButtons.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& b : cell->locationButtons) {
    auto l = std::dynamic_pointer_cast<platform::Label>(b->viewWithTag(StatusCell::kPositionLabelTag));
    ASSERT_TRUE(l);
    texts.push_back(l->text());
    // All position buttons share the tag 0, so the tag cannot tell the screen which row was
    // touched; the button's text has to.
    EXPECT_EQ(b->tag(), 0);
    // A row stays inside the card; a long place ends in "…".
    EXPECT_LE(b->frame().maxX(), 305);
    EXPECT_LE(b->frame().maxX() - b->frame().x(), 32 + l->frame().width() + 15);
  }
  // The label keeps the full text of the long place. Shortening is a matter of drawing, so the
  // text is compared whole here.
  EXPECT_EQ(texts, (std::vector<std::string>{"09:30 人民广场", "10:00 121.506500,31.245100",
                                             std::string("11:00 ") + kLongPlace}));
  // The entry has no pictures, so the rows start right at the end of the content. Each is 20
  // points high, which puts the second one 20 below.
  EXPECT_EQ(cell->locationButtons[1]->frame().y(), cell->content->frame().maxY() + 20);
  EXPECT_EQ(cell->locationButton, cell->locationButtons.back());
  EXPECT_FALSE(cell->moreLocationsButton);
}

TEST_F(EntryCellTest, FivePositionsShowThreeAndTheRestBehindOneButton) {
  auto holder = EntryTable::make({demoEntry("3002")}, Rect(0, 0, 320, 568));
  window->addSubview(holder->table);
  auto cell = holder->cellAt(0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->locationButtons.size(), 3u);
  ASSERT_TRUE(cell->moreLocationsButton);
  EXPECT_EQ(cell->moreLocationsButton->titleForState(platform::ControlState::Normal),
            platform::localizedString("Other") + "2" + platform::localizedString("number Location"));
  // The rows come after both the content and the pictures. Three rows of 20 points put the button
  // 60 below them.
  const double below = cell->content->frame().maxY() + cell->imageListView->frame().height();
  EXPECT_EQ(cell->moreLocationsButton->frame(), Rect(90, below + 60, 120, 20));

  // The screen's answer to the button: all positions, then a new cell.
  driver.tap(cell->moreLocationsButton);
  ASSERT_EQ(holder->touches.size(), 1u);
  // Whether all positions are shown is remembered by the layout and not by the cell, so it must be
  // set before the reload that builds the new cell from it.
  holder->layouts[0]->showAllPositions();
  holder->table->reloadData();
  auto again = holder->cellAt(0);
  // The old cell is still held by the variable above, so the new one cannot have its address, and
  // the two heights can be compared below.
  ASSERT_TRUE(again && again != cell);
  EXPECT_EQ(again->locationButtons.size(), 5u);
  EXPECT_FALSE(again->moreLocationsButton);
  // Three rows and the button took 80 points; five rows take 100.
  EXPECT_EQ(again->frame().height(), cell->frame().height() + 20);
}

TEST_F(EntryCellTest, TheStarsShowTheScoresWholePart) {
  // The fraction is cut off, not rounded: 3.5 gives 3 and 0.9 gives 0. Scores above five stop at
  // five, text that is no number and null give none, and a number works as well as a text.
  for (const auto& [score, stars] : std::vector<std::pair<Value, double>>{
           {"3.5", 3}, {"5", 5}, {"0.9", 0}, {"7", 5}, {"很好", 0}, {Value(), 0}, {4, 4}}) {
    SCOPED_TRACE(score.dump());
    Value dict = plainEntry();
    dict["score"] = score;
    EXPECT_EQ(cellFor(dict)->star->starLayer->frame().width(), microblog::starView::starWidth(stars));
  }
}

TEST_F(EntryCellTest, TheCellSitsInsideItsRowAndShowsNoSelection) {
  auto cell = cellFor(plainEntry());
  cell->setFrame(Rect(0, 40, 320, 44));
  // The table offers the full width of 320 and a height of 44. The cell keeps only the y, moves in
  // 5 points on each side and takes its height from its layout.
  EXPECT_EQ(cell->frame(), Rect(5, 40, 310, 115));
  cell->setSelected(true, false);
  cell->setHighlighted(true, false);
  EXPECT_FALSE(cell->isSelected());
  EXPECT_FALSE(cell->isHighlighted());
}

TEST_F(EntryCellTest, EveryControlReachesTheScreenWithItsArguments) {
  const Status entry = demoEntry("3002");  // five positions; the demo user's comment of 8 minutes
  auto holder = EntryTable::make({entry}, Rect(0, 0, 320, 568));
  window->addSubview(holder->table);
  auto cell = holder->cellAt(0);
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->commentArray.size(), 1u);
  auto row = cell->commentArray[0];
  // The delete button has a size only while the demo comment is young enough. An empty button
  // could not be hit by the tap below.
  ASSERT_GT(row->deleteButton->frame().height(), 0);
  using Touch = EntryTable::Touch;
  struct Case {
    const char* control;
    platform::View::Ptr view;
    Touch expected;
  };
  // A touch holds its kind, the tag of the button or row, a second number for the button inside a
  // comment row, and a text. Values that do not apply are -1 or empty. For the one comment that
  // gives row 1 with 101 for reply and 102 for delete, and pictures count from 1, so index 3
  // reports 4.
  const std::vector<Case> cases = {
      {"comment", cell->comment, {"button", 1, -1, ""}},
      {"private comment", cell->secretComment, {"button", 2, -1, ""}},
      {"second position", cell->locationButtons[1], {"button", 0, -1, entry.locationArray[1].buttonText()}},
      {"more positions", cell->moreLocationsButton, {"button", 4, -1, ""}},
      {"avatar", cell->nameImageView, {"avatar", -1, -1, ""}},
      {"comment's reply", row->comentButton, {"comment row", 1, 101, ""}},
      {"comment's delete", row->deleteButton, {"comment row", 1, 102, ""}},
      {"stars", cell->star, {"stars", -1, -1, ""}},
      {"fourth picture", cell->imageListView->thumbnails()[3], {"picture", 4, -1, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    // Cleared for each control, so the size check catches a tap that is reported twice or that
    // also reaches something behind the control.
    holder->touches.clear();
    driver.tap(c.view);
    ASSERT_EQ(holder->touches.size(), 1u);
    EXPECT_EQ(holder->touches[0], c.expected);
  }
}

TEST_F(EntryCellTest, AvatarsAndPicturesComeFromTheServer) {
  auto holder = EntryTable::make({demoEntry("3001")}, Rect(0, 0, 320, 568));
  window->addSubview(holder->table);
  auto cell = holder->cellAt(0);
  ASSERT_TRUE(cell);
  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  // Avatars show the placeholder until theirs arrives, so they are compared with it. Thumbnails
  // have no image at all until then.
  ASSERT_TRUE(waitFor([&] {
    if (cell->nameImageView->image() == placeholder) return false;
    for (const auto& row : cell->commentArray)
      if (row->nameImageView->image() == placeholder) return false;
    for (int i = 0; i < 3; ++i)
      if (!cell->imageListView->thumbnails()[i]->image()) return false;
    return true;
  })) << "the pictures never came";
  EXPECT_FALSE(server.requestsTo("/downloadpic.do").empty());
}

TEST_F(EntryCellTest, AnAvatarThatIsNoneOrNoPictureKeepsThePlaceholder) {
  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  // Requests still under way from SetUp must finish before the log is cleared, or they would be
  // counted as the cell's own.
  settle();
  server.clearLog();
  // No path: nothing is asked.
  auto none = cellFor(plainEntry());
  settle();
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(none->nameImageView->image(), placeholder);
  // A path that answers no picture: asked once, the placeholder stays.
  Value dict = plainEntry();
  dict["imageurl"] = "/quelor/quelor.file.FileDownload?fileid=99999";
  auto broken = cellFor(dict);
  ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
  // Waiting on after the first request gives a repeated one the time to show up; the count must
  // still be 1 afterwards.
  settle();
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(broken->nameImageView->image(), placeholder);
}

TEST_F(EntryCellTest, AnAvatarsLoadEndsWithItsCell) {
  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  Value dict = plainEntry();
  dict["imageurl"] = "/downloadpic.do?url=/avatars/2.png";
  auto kept = cellFor(dict);
  auto gone = cellFor(dict);
  auto avatar = gone->nameImageView;
  // The cell goes before the run loop has turned, so its load is still open. Only the image view
  // is kept alive, to see whether anything still arrives in it.
  gone.reset();
  // Both cells asked for the same picture. Its arrival in the kept one shows that the server
  // answered, so the other's placeholder is not just a slow load.
  ASSERT_TRUE(waitFor([&] { return kept->nameImageView->image() != placeholder; })) << "the avatar never came";
  settle();
  EXPECT_EQ(avatar->image(), placeholder) << "a cell's avatar arrived after the cell was gone";
}

}  // namespace entry_cell
}  // namespace nimbra::test
