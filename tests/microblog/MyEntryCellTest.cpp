// The day cell of one's own work log, filled from records as the server
// sends them and touched on a 320 x 568 window: what each kind of day
// shows, and what every control reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microblog/entries/MyWeiboCell.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RichTextLabel.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace my_entry_cell_test {

using microblog::MyWeiboCell;
using microblog::MyWeiboCellFrame;
using microblog::Status;
using platform::Rect;
using platform::Value;

std::string dayBack(int days) {
  namespace dates = platform::dates;
  return dates::format(dates::add(platform::Clock::now(), dates::Unit::Day, -days), "yyyy-MM-dd");
}

// Builds one comment as the server sends it, `minutesAgo` before the test clock. The name is the
// same for every author, so whether a comment is one's own can be told by `userid` alone.
Value comment(const std::string& id, const std::string& userid, double minutesAgo, const std::string& type = "0",
              const std::string& content = "好") {
  const std::string at =
      platform::dates::format(platform::Clock::now() - minutesAgo * 60, "yyyy-MM-dd HH:mm:ss");
  // The moment is cut in two: the first 10 characters are the date, and the time starts at 11,
  // past the space.
  return Value{{"id", id},           {"userid", userid},         {"username", "王五"},
               {"content", content}, {"commentType", type},      {"createdate", at.substr(0, 10)},
               {"createtime", at.substr(11)}, {"discussid", "3102"}, {"bediscussantid", "1"}};
}

// Takes a single digit for `i`, as it is appended to "09:0"; with 10 the time would read "09:010".
Value position(int i, const std::string& location = "39.98,116.31") {
  return Value{{"createtime", "09:0" + std::to_string(i)}, {"location", location}, {"locationName", "中关村"}};
}

// A day without an entry still has its date and its owner, and may have comments, but its contents
// are null and it has no id.
Value emptyDay(int daysBack, Value comments = Value::array()) {
  return Value{{"workdate", dayBack(daysBack)}, {"createdate", ""},       {"contents", nullptr},
               {"userid", "1"},                 {"username", "张三"},     {"replyVoArray", comments}};
}

// An entry made on the day it is about, so `daysBack` sets both the day and the age that decides
// about editing.
Value entryDay(int daysBack, Value extra = Value::object()) {
  Value e{{"id", "3102"},
          {"userid", "1"},
          {"username", "张三"},
          {"jobtitle", "工程师"},
          {"workdate", dayBack(daysBack)},
          {"createdate", dayBack(daysBack)},
          {"createtime", "17:45:00"},
          {"contents", Value{{"htmlstr", "一行"}, {"imageids", ""}}},
          {"appItemVo", Value{{"id", "1"}}},
          {"score", "3.5"},
          {"replyVoArray", Value::array()},
          {"locationList", Value::array()}};
  // Fields in `extra` replace those above whole, without merging: an appItemVo of null removes the
  // mood, and a new replyVoArray stands in for the empty one.
  for (auto it = extra.begin(); it != extra.end(); ++it) e[it.key()] = *it;
  return e;
}

// What the delegate was told, reduced to values that can be compared. A `detail` of -1 means that
// no button came along with the sender.
struct Touch {
  std::string sender;  // "button", "row", "placeholder"
  int tag = 0;
  int detail = -1;
};

class RecordingHost : public microblog::MyWeiboCellDelegate {
 public:
  void MyWeiboCellBtnClick(MyWeiboCell&, const microblog::MyWeiboCellSender& sender, platform::Button* detail) override {
    Touch t;
    // The sender is one of several pointer types, and get_if gives null for the types it does not
    // hold. What is neither a button nor a comment row is recorded as the placeholder, with tag 0.
    if (auto* b = std::get_if<platform::Button*>(&sender)) t = {"button", static_cast<int>((*b)->tag())};
    else if (auto* row = std::get_if<microblog::commenView*>(&sender)) t = {"row", static_cast<int>((*row)->tag())};
    else t = {"placeholder", 0};
    // Comes after the assignments above, because each of them sets the whole Touch and puts
    // `detail` back to -1.
    if (detail) t.detail = static_cast<int>(detail->tag());
    touches.push_back(t);
  }
  std::vector<Touch> touches;
};

class MyEntryCellTest : public ScreenFixture {
 protected:
  void TearDown() override {
    // The cells go before the window they were put on. The host is a member of the fixture and
    // outlives them.
    cells.clear();
    ScreenFixture::TearDown();
  }
  // A filled cell on the window, as the screen fills it.
  std::shared_ptr<MyWeiboCell> cellFor(const Value& record) {
    // The second argument is the user looking at the log. Comments by "1" are therefore one's own
    // throughout these tests.
    auto layout = std::make_shared<MyWeiboCellFrame>(Status::initWithDict(record), "1");
    auto cell = MyWeiboCell::create();
    cell->setDelegate(host);
    cell->setMyWeiboCellFrame(layout);
    cell->setFrame(Rect(0, 0, 320, 0));  // as the table places it
    // Earlier cells leave the window, so that a touch cannot land on one of them. They stay in
    // `cells` until the test ends, which keeps pointers to them valid.
    for (const auto& old : cells) old->removeFromSuperview();
    window->addSubview(cell);
    window->layoutIfNeeded();
    cells.push_back(cell);
    return cell;
  }
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::vector<std::shared_ptr<MyWeiboCell>> cells;
};

TEST_F(MyEntryCellTest, WhatEachKindOfDayShows) {
  // One row for each kind of day. A false flag or a null mood means that the part must take up no
  // room, which is checked as an empty rectangle or, for the time icon, as an image that was never
  // made.
  struct Case {
    const char* name;
    Value record;
    bool placeholder, timeIcon, edit;
    const char* mood;  // null: none
  };
  // Differs from the plain entry in the mood's id alone, which selects the other picture.
  Value sadEntry = entryDay(1, Value{{"appItemVo", Value{{"id", "2"}}}});
  Value moodless = entryDay(1, Value{{"appItemVo", nullptr}});
  const std::vector<Case> cases = {
      {"an empty day", emptyDay(2), true, false, false, nullptr},
      {"an entry of yesterday, happy", entryDay(1), false, true, true, "blog_kaixin_hot.png"},
      {"an entry, unhappy", sadEntry, false, true, true, "blog_bukaixin_hot1.png"},
      {"an entry without a mood", moodless, false, true, true, nullptr},
      {"an entry of 3 days ago", entryDay(3), false, true, true, "blog_kaixin_hot.png"},
      {"an entry of 4 days ago", entryDay(4), false, true, false, "blog_kaixin_hot.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = cellFor(c.record);
    // The placeholder and the text exclude each other: whichever the day does not need has no
    // height.
    EXPECT_EQ(cell->noReferView->frame().height() > 0, c.placeholder);
    EXPECT_EQ(cell->content->frame().height() > 0, !c.placeholder);
    EXPECT_EQ(cell->timeImage != nullptr, c.timeIcon);
    if (c.timeIcon) {
      EXPECT_EQ(cell->timeImage->frame(), Rect(73, 20, 14, 14));
      EXPECT_EQ(cell->time->text(), cell->myWeiboCellFrame()->status().createtime());
    } else {
      EXPECT_EQ(cell->time->frame(), Rect());
    }
    EXPECT_EQ(cell->editImage->frame(), c.edit ? Rect(290, 8, 15, 15) : Rect());
    EXPECT_EQ(cell->button->frame(), c.edit ? Rect(260, 0, 60, 35) : Rect());
    if (c.mood) {
      EXPECT_EQ(cell->feelImage->frame(), Rect(265, 8, 14, 14));
      EXPECT_EQ(cell->feelImage->image(), platform::Image::named(c.mood));
    } else {
      EXPECT_EQ(cell->feelImage->frame(), Rect());
    }
    // The entry's score of 3.5 fills three stars, not three and a half. An empty day has no score
    // and fills none.
    EXPECT_EQ(cell->star->starLayer->frame().width(), c.placeholder ? 0 : microblog::starView::starWidth(3))
        << "whole stars";
    // The cell was given 320 points and no height. It moves itself 5 points in on both sides, 320
    // - 2 x 5 = 310, and takes its height from the layout.
    EXPECT_EQ(cell->frame(), Rect(5, 0, 310, cell->myWeiboCellFrame()->cellHeight()));
  }
}

TEST_F(MyEntryCellTest, OnlyTheLastFreshOwnCommentOffersDeleteAndTheDockCountsEachKind) {
  // The user's own are the first, third and fourth, 8, 4 and 12 minutes old. The first is fresh
  // enough but not the last such one, and the fourth is past the limit, so the third is the one
  // that may go.
  Value comments = Value::array({comment("1", "1", 8), comment("2", "2", 1, "1"), comment("3", "1", 4),
                                 comment("4", "1", 12), comment("5", "3", 2)});
  auto cell = cellFor(entryDay(0, Value{{"replyVoArray", comments}}));
  ASSERT_EQ(cell->commentArray.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const bool deletable = i == 2;  // the 12-minute-old one is too old; the last is another's
    EXPECT_EQ(cell->commentArray[i]->deleteButton->frame(), deletable ? Rect(280, 10, 20, 20) : Rect());
    // Beside a delete button the answer button makes room, from 280 to 245. Without one it takes
    // the place at the edge itself.
    EXPECT_EQ(cell->commentArray[i]->comentButton->frame(),
              deletable ? Rect(245, 10, 20, 20) : Rect(280, 10, 20, 20));
    // Row tags start at 1, one more than the index in the array. The delegate learns from them
    // which comment was touched.
    EXPECT_EQ(cell->commentArray[i]->tag(), static_cast<int>(i) + 1);
  }
  // One of the five comments has type "1", which leaves four public ones. Author and age play no
  // part in the counts.
  EXPECT_EQ(cell->comment->currentTitle().value_or(""), platform::localizedString("Comments") + "(4)");
  EXPECT_EQ(cell->secretComment->currentTitle().value_or(""), platform::localizedString("Private Comments") + "(1)");
  // Every row lies within the card: the layout measured the rows the cell made.
  const double card = cell->cellBackgroudView->frame().height();
  // Exactly equal, not just within: a row measured differently from how it is drawn would leave a
  // gap or be cut off.
  EXPECT_EQ(cell->commentArray.back()->frame().maxY(), card);

  cell = cellFor(entryDay(0));
  // With no comments the title stands alone, without a "(0)".
  EXPECT_EQ(cell->comment->currentTitle().value_or(""), platform::localizedString("Comments"));
  EXPECT_EQ(cell->secretComment->currentTitle().value_or(""), platform::localizedString("Private Comments"));
}

TEST_F(MyEntryCellTest, ALongCommentFitsItsCardBesideTheDeleteButton) {
  // Wide enough for one line across 300 points in 12-point type, but two
  // in the row's 215 points beside the delete button in 11-point type.
  const std::string text = "方案我已经看过了，有几处数字需要再核对。";
  // One's own and 2 minutes old, so the row has its delete button and the text gets the narrower
  // width.
  auto cell = cellFor(emptyDay(1, Value::array({comment("1", "1", 2, "0", text)})));
  ASSERT_EQ(cell->commentArray.size(), 1u);
  const auto& row = cell->commentArray[0];
  ASSERT_GT(row->deleteButton->frame().height(), 0);
  EXPECT_GT(row->content->frame().height(), 25) << "the text takes two lines beside the button";
  EXPECT_LE(row->frame().maxY(), cell->cellBackgroudView->frame().height()) << "its last line is cut off";
  // The cell is 10 points higher than its card, which is the gap above the card.
  EXPECT_EQ(cell->myWeiboCellFrame()->cellHeight(), cell->cellBackgroudView->frame().height() + 10);
}

TEST_F(MyEntryCellTest, ThreePositionsShownOfFiveWithTheButtonForTheRest) {
  Value five = Value::array({position(1), position(2), position(3), position(4), position(5)});
  auto cell = cellFor(entryDay(1, Value{{"locationList", five}}));
  ASSERT_EQ(cell->locationButtons.size(), 3u);
  // Positions begin 5 points below the text and follow at 20 points each, so the button for the
  // rest comes at 60, after the third row.
  const double top = cell->content->frame().maxY() + 5;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cell->locationButtons[i]->tag(), MyWeiboCell::kPositionTag);
    EXPECT_EQ(cell->locationButtons[i]->frame().origin, platform::Point(5, top + 20.0 * i));
    auto text = std::dynamic_pointer_cast<platform::Label>(cell->locationButtons[i]->viewWithTag(11));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "09:0" + std::to_string(i + 1) + " 中关村");
  }
  ASSERT_TRUE(cell->moreLocationsButton);
  EXPECT_EQ(cell->moreLocationsButton->frame(), Rect(90, top + 60, 120, 20));
  // Five positions less the three shown leave the 2 in the title.
  EXPECT_EQ(cell->moreLocationsButton->currentTitle().value_or(""),
            platform::localizedString("Other") + "2" + platform::localizedString("number Location"));
  // The arrow starts where the button ends, 90 + 120 = 210.
  EXPECT_EQ(cell->moreLocationsArrow->frame(), Rect(210, top + 65, 8, 8));
  EXPECT_LE(cell->moreLocationsButton->frame().maxY(), cell->BottomDock->frame().minY());

  // Three is still the full list, so no button may appear for a rest of nothing.
  cell = cellFor(entryDay(1, Value{{"locationList", Value::array({position(1), position(2), position(3)})}}));
  EXPECT_EQ(cell->locationButtons.size(), 3u);
  EXPECT_FALSE(cell->moreLocationsButton);
}

TEST_F(MyEntryCellTest, EveryControlReportsItsSenderTagAndButton) {
  Value five = Value::array({position(1), position(2), position(3), position(4), position(5)});
  // The first comment is another's and the second one's own and fresh, so that the rows offer both
  // an answer with and without a delete button beside it.
  Value comments = Value::array({comment("1", "3", 30), comment("2", "1", 2)});
  auto cell = cellFor(entryDay(0, Value{{"locationList", five}, {"replyVoArray", comments}}));
  struct Case {
    const char* name;
    platform::View::Ptr control;
    Touch expected;
  };
  // The controls of the card report themselves by tags 1 to 5. A comment row reports itself by its
  // own tag, and the button inside it comes as the detail: 101 to answer, 102 to delete.
  const std::vector<Case> cases = {
      {"comment", cell->comment, {"button", 1}},
      {"private comment", cell->secretComment, {"button", 2}},
      {"a position row", cell->locationButtons.at(1), {"button", 3}},
      {"the edit button", cell->button, {"button", 4}},
      {"the button for the other positions", cell->moreLocationsButton, {"button", 5}},
      {"another's comment: answer", cell->commentArray.at(0)->comentButton, {"row", 1, 101}},
      {"one's fresh comment: answer", cell->commentArray.at(1)->comentButton, {"row", 2, 101}},
      {"one's fresh comment: delete", cell->commentArray.at(1)->deleteButton, {"row", 2, 102}},
  };
  window->setFrame(Rect(0, 0, 320, 1200));  // the whole card within reach
  window->layoutIfNeeded();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host->touches.clear();
    auto touched = driver.tap(c.control);
    // Makes sure that the touch arrived at the control meant, so that a wrong report is not blamed
    // on a view lying over it.
    ASSERT_EQ(touched, c.control) << (touched ? touched->className() : "nothing");
    // One touch, one report: a button that told both its row and the cell would show up here.
    ASSERT_EQ(host->touches.size(), 1u);
    EXPECT_EQ(host->touches[0].sender, c.expected.sender);
    EXPECT_EQ(host->touches[0].tag, c.expected.tag);
    EXPECT_EQ(host->touches[0].detail, c.expected.detail);
  }
  // The reminder of an empty day tells its placeholder, whatever its tag.
  cell = cellFor(emptyDay(1));
  host->touches.clear();
  ASSERT_FALSE(cell->noReferView->btn->isHidden());
  driver.tap(cell->noReferView->btn);
  ASSERT_EQ(host->touches.size(), 1u);
  EXPECT_EQ(host->touches[0].sender, "placeholder");
}

}  // namespace my_entry_cell_test
}  // namespace nimbra::test
