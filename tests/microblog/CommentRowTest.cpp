// The comment rows of an entry: what each shows and where it goes, which
// one offers the delete button, the reply menu, and where taps go.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "microblog/entries/CommentRow.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RichTextLabel.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::commenView;
using microblog::Status;
using platform::Rect;
using platform::Value;

// The virtual clock's 08:00 UTC is 16:00 in the device's zone here.
constexpr const char* kZone = "Asia/Shanghai";

// Every comment is dated on the virtual clock's day, so a test varies only the time. The user "1"
// is the one show() treats as logged in, and type "1" makes a comment private.
Value comment(const std::string& id, const std::string& user, const std::string& time, const std::string& content,
              const std::string& type = "0") {
  return Value{{"id", id},          {"userid", user},     {"username", "名" + id}, {"createdate", "2026-03-02"},
               {"createtime", time}, {"content", content}, {"commentType", type},   {"discussid", "3001"}};
}

// The comments keep their order in the array, and the rows' tags count from 1 in that same order.
Status entryWith(std::vector<Value> comments) {
  Value list = Value::array();
  for (auto& c : comments) list.push_back(std::move(c));
  return Status::initWithDict(Value{{"id", "3001"}, {"replyVoArray", list}});
}

// Keeps the tags and not the views, so the list can be compared after the rows have changed or
// gone.
class RecordingCell : public microblog::commenViewDelegate {
 public:
  void commenViewBtnClick(commenView& row, platform::Button& button) override {
    taps.push_back({row.tag(), button.tag()});
  }
  std::vector<std::pair<int64_t, int64_t>> taps;  // row tag, button tag
};

class CommentRowTest : public ScreenFixture {
 protected:
  void SetUp() override {
    // Set before the base fixture comes up, so everything it builds already sees this zone.
    platform::dates::setTimeZone(kZone);
    ScreenFixture::SetUp();
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    platform::dates::setTimeZone("");
  }
  // The rows of `status` in a cell on the window, as an entry cell holds them.
  std::vector<std::shared_ptr<commenView>> show(const Status& status, std::weak_ptr<microblog::commenViewDelegate> d) {
    // The cell is 310 wide, as the rows are. Each call puts a new cell on the window and leaves
    // the earlier one there, so a test that loops takes the old one off itself.
    cell = std::make_shared<platform::View>(Rect(5, 0, 310, 568));
    cell->setBackgroundColor(platform::Color::white());
    window->addSubview(cell);
    // The rows start 40 down the cell and are made for user "1"; the plan test passes the same two
    // values so that its frames can be compared with these.
    auto rows = microblog::makeCommentRows(status, 40, "1", std::move(d));
    for (const auto& row : rows) cell->addSubview(row);
    return rows;
  }
  platform::View::Ptr cell;
};

TEST_F(CommentRowTest, EachCommentsTimeTextAndFrames) {
  const std::string longText =
      "方案我已经看过了，有几处数字需要再核对一下，晚上发你。另外第七页的流程图和第九页的表格对不上，"
      "请一起改一下再发给财务部。";
  const std::string privateMark = "(" + platform::localizedString("Private Comments") + ")";
  // The time is shown to the minute, with seconds cut and not rounded (09:30:59 gives 09:30), and
  // a private comment has its mark added after it. In the text, &nbsp; becomes a blank and double
  // quotes become single ones.
  struct Case {
    const char* name;
    Value dict;
    std::string time;
    std::string text;
    bool floor;  // the text takes the least height
  } cases[] = {
      {"public", comment("1", "2", "15:05:00", "辛苦了！"), "2026年3月2日 15:05", "辛苦了！", true},
      {"private", comment("2", "3", "09:30:59", "收到", "1"), "2026年3月2日 09:30" + privateMark, "收到", true},
      {"blanks and quotes", comment("3", "2", "12:00:00", "下午的会议&nbsp;改到三点，\"老地方\"见。"),
       "2026年3月2日 12:00", "下午的会议 改到三点，'老地方'见。", true},
      {"a long text", comment("4", "2", "12:00:00", longText), "2026年3月2日 12:00", longText, false},
      // One line 300 wide in 12 points, two in the row's 250 in 11.
      {"a text just over one line", comment("5", "2", "12:00:00", "下午三点在三楼会议室讨论新版本的发布计划请准时参加"),
       "2026年3月2日 12:00", "下午三点在三楼会议室讨论新版本的发布计划请准时参加", false},
  };
  std::vector<Value> all;
  for (const auto& c : cases) all.push_back(c.dict);
  const auto plans = microblog::planCommentRows(entryWith(all).replyVoArray, 40, "1");
  ASSERT_EQ(plans.size(), 5u);
  // The expected top of the next row: the previous top plus its height, rounded down. The first
  // three rows are 50 high, so they start at 40, 90 and 140 and the fourth at 190.
  double y = 40;
  for (size_t i = 0; i < plans.size(); ++i) {
    const auto& c = cases[i];
    const auto& plan = plans[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan.tag, static_cast<int>(i) + 1);
    EXPECT_EQ(plan.timeText, c.time);
    // Both sides are compared as plain text after the same parsing.
    EXPECT_EQ(plan.text.text.plainText, platform::RichText::parse(c.text).plainText);
    if (c.floor) {
      EXPECT_EQ(plan.textFrame, Rect(30, 20, 250, 25));
      // The least height is 25 for the text, which starts at 20, and 5 remain below it: 20 + 25 +
      // 5 = 50. Longer texts keep the same 25 around them.
      EXPECT_EQ(plan.frame, Rect(0, y, 310, 50));
    } else {
      EXPECT_GT(plan.textFrame.height(), 25) << "more than one line";
      EXPECT_EQ(plan.frame.height(), plan.textFrame.height() + 25);
    }
    EXPECT_EQ(plan.frame.minY(), y) << "rows stack one below the other";
    y = std::floor(y + plan.frame.height());
    // All five comments are from users 2 and 3, so none can be deleted by user 1, and the comment
    // button keeps its place at the right.
    EXPECT_FALSE(plan.deletable);
    EXPECT_EQ(plan.commentButtonFrame, Rect(280, 10, 20, 20));
    EXPECT_EQ(plan.deleteButtonFrame, Rect());
  }

  // The rows made of the plan show it.
  auto rows = show(entryWith(all), {});
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(rows[i]->frame(), plans[i].frame);
    EXPECT_EQ(rows[i]->content->frame(), plans[i].textFrame);
    EXPECT_EQ(rows[i]->content->plainText(), cases[i].text);
    EXPECT_EQ(rows[i]->createtime->text(), cases[i].time);
    EXPECT_EQ(rows[i]->username->text(), "名" + std::to_string(i + 1));
    EXPECT_EQ(rows[i]->reply.Id, std::to_string(i + 1));
    EXPECT_EQ(rows[i]->tag(), static_cast<int64_t>(i) + 1);
    // Every line of the text lies inside its label, and the label inside the row.
    EXPECT_LE(rows[i]->content->optimumSize().height, rows[i]->content->frame().height());
    EXPECT_LE(rows[i]->content->frame().maxY(), rows[i]->bounds().height());
  }
}

TEST_F(CommentRowTest, OnlyTheLastOwnCommentOfTheLastTenMinutesOffersDelete) {
  // The clock stands at 16:00, so 15:50:00 is exactly ten minutes old and still counts, while
  // 15:49:59 does not. Last means last in the list, not latest in time: of two own comments from
  // 15:56 and 15:55, the second row gets the button. Another user's comment after it does not take
  // it away, and an unreadable time never qualifies.
  struct Case {
    const char* name;
    std::vector<Value> comments;
    int deletable;  // the row's tag; 0 none
  } cases[] = {
      {"another user's, just written", {comment("1", "2", "15:59:00", "a")}, 0},
      {"own, 11 minutes old", {comment("1", "1", "15:49:00", "a")}, 0},
      {"own, 10 minutes old", {comment("1", "1", "15:50:00", "a")}, 1},
      {"own, 10 minutes and a second old", {comment("1", "1", "15:49:59", "a")}, 0},
      {"two own recent ones", {comment("1", "1", "15:56:00", "a"), comment("2", "1", "15:55:00", "b")}, 2},
      {"own recent, then another's", {comment("1", "1", "15:58:00", "a"), comment("2", "2", "15:59:00", "b")}, 1},
      {"own, recent but its time unreadable", {comment("1", "1", "soon", "a")}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = show(entryWith(c.comments), {});
    for (const auto& row : rows) {
      // Tags start at 1, so a deletable of 0 matches no row.
      const bool shows = row->tag() == c.deletable;
      // The text starts at 30 and ends where the comment button begins: 30 + 250 = 280 alone, 30 +
      // 215 = 245 when the delete button has taken the place at 280.
      EXPECT_EQ(row->content->frame().width(), shows ? 215 : 250) << "clear of the comment button";
      EXPECT_EQ(row->deleteButton->frame(), shows ? Rect(280, 10, 20, 20) : Rect()) << row->tag();
      EXPECT_EQ(row->comentButton->frame(), shows ? Rect(245, 10, 20, 20) : Rect(280, 10, 20, 20)) << row->tag();
      // The menu is 80 wide, so it ends at 280 or at 242, in both cases left of the comment
      // button.
      EXPECT_EQ(microblog::replyMenuX(*row), shows ? 162 : 200);
    }
    // Taken off here, or the next case's cell would lie on top of this one.
    cell->removeFromSuperview();
  }
}

TEST_F(CommentRowTest, TheReplyMenuOpensWhereTheButtonsLeaveRoomAndItsButtonsReachTheScreen) {
  // The second comment is the user's own and two minutes old, so its row has the delete button and
  // its menu opens further left than the first row's.
  auto rows = show(entryWith({comment("1", "2", "15:00:00", "a"), comment("2", "1", "15:58:00", "b")}), {});
  std::vector<std::string> heard;
  for (const auto& row : rows) {
    microblog::openReplyMenu(
        *row, [&](commenView& r) { heard.push_back("public " + std::to_string(r.tag())); },
        [&](commenView& r) { heard.push_back("private " + std::to_string(r.tag())); });
    ASSERT_TRUE(row->buttonView);
    EXPECT_EQ(row->buttonView->superview(), row);
    EXPECT_TRUE(row->comentButton->isSelected());
    std::vector<int64_t> tags;
    for (const auto& v : row->buttonView->subviews()) tags.push_back(v->tag());
    // The order of the subviews, not of the numbers: the view tagged 3 lies between the two
    // buttons.
    EXPECT_EQ(tags, (std::vector<int64_t>{1, 3, 2}));
    EXPECT_EQ(std::dynamic_pointer_cast<platform::Button>(row->buttonView->viewWithTag(1))->currentTitle(),
              platform::localizedString("Comments"));
    for (int tag : {1, 2}) {
      SCOPED_TRACE(tag);
      EXPECT_EQ(std::dynamic_pointer_cast<platform::Button>(row->buttonView->viewWithTag(tag))->titleLabel()->textColor(),
                platform::Color::rgba(0, 0.35, 1.0, 0.8))
          << "both titles in the menu's colour, as a touch leaves them";
    }
  }
  EXPECT_EQ(rows[0]->buttonView->frame(), Rect(200, 22, 80, 25));
  EXPECT_EQ(rows[1]->buttonView->frame(), Rect(162, 22, 80, 25));

  // Both menus are open at once. Button 1 must reach the first callback and button 2 the second,
  // each with the row it belongs to and not the one opened last.
  driver.tap(rows[0]->buttonView->viewWithTag(1));
  driver.tap(rows[1]->buttonView->viewWithTag(2));
  EXPECT_EQ(heard, (std::vector<std::string>{"public 1", "private 2"}));

  microblog::closeReplyMenu(*rows[0]);
  EXPECT_FALSE(rows[0]->buttonView);
  EXPECT_FALSE(rows[0]->comentButton->isSelected());
  // Counts what the row holds without its menu, so a menu that was only forgotten and not removed
  // would make it seven.
  EXPECT_EQ(rows[0]->subviews().size(), 6u) << "the menu left the row";
}

TEST_F(CommentRowTest, TapsGoToTheCellAndWithoutOneAreIgnored) {
  // The rows get only a weak pointer, so this variable is what keeps the delegate alive until the
  // reset below.
  auto cellDelegate = std::make_shared<RecordingCell>();
  auto rows = show(entryWith({comment("1", "2", "15:00:00", "a"), comment("2", "1", "15:58:00", "b")}), cellDelegate);
  driver.tap(rows[0]->comentButton);
  driver.tap(rows[1]->deleteButton);
  driver.tap(rows[1]->comentButton);
  driver.tap(rows[0]->deleteButton);  // no size: nothing to hit
  // Four taps but three entries: the first row is another user's, so its delete button has an
  // empty frame and the last tap finds nothing. The comment button reports 101 and the delete
  // button 102.
  EXPECT_EQ(cellDelegate->taps, (std::vector<std::pair<int64_t, int64_t>>{{1, 101}, {2, 102}, {2, 101}}));

  // A cell that has gone, or none at all: the row does nothing.
  cellDelegate.reset();
  // The reset dropped the only owner, so the row's weak pointer has expired and the tap must end
  // quietly.
  driver.tap(rows[0]->comentButton);
  auto orphans = show(entryWith({comment("3", "2", "15:00:00", "c")}), {});
  driver.tap(orphans[0]->comentButton);
  EXPECT_FALSE(orphans[0]->delegate());
}

TEST_F(CommentRowTest, TheAvatarComesFromTheServerBaseAndItsPath) {
  Value c = comment("1", "2", "15:00:00", "a");
  // The comment brings only a path; the request reaches the test server because the row puts the
  // server's base in front of it.
  c["imageurl"] = "/downloadpic.do?url=/avatars/2.png";
  auto rows = show(entryWith({c}), {});
  const auto placeholder = platform::Image::named("main_user_avatar.png");
  ASSERT_TRUE(waitFor([&] { return rows[0]->nameImageView->image() != placeholder; }));
  size_t asked = 0;
  // Adds 1 for each request with this avatar's url, so a picture fetched twice would be noticed.
  for (const auto& r : server.requestsTo("downloadpic.do")) asked += r.paramOr("url") == "/avatars/2.png";
  EXPECT_EQ(asked, 1u);
  ASSERT_TRUE(rows[0]->nameImageView->image());
  EXPECT_GT(rows[0]->nameImageView->image()->pixelWidth(), 1);
}

}  // namespace
}  // namespace nimbra::test
