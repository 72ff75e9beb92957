// The mood an entry carries, as both entry rows show it: the timeline's
// StatusCell and the work log's MyWeiboCell read the one rule, so one
// table of moods as the server may send them holds for both.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "microblog/entries/MyWeiboCell.h"
#include "microblog/entries/StatusCell.h"
#include "platform/base/Dates.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace mood_picture {

using microblog::MyWeiboCell;
using microblog::MyWeiboCellFrame;
using microblog::Status;
using microblog::StatusCell;
using microblog::StatusCellFrame;
using platform::Rect;
using platform::Value;

// An entry of today by the user, with `mood` as its "appItemVo".
Value entryWithMood(const Value& mood) {
  const std::string today = platform::dates::format(platform::Clock::now(), "yyyy-MM-dd");
  return Value{{"id", "3102"},
               {"userid", "1"},
               {"username", "张三"},
               {"jobtitle", "工程师"},
               {"workdate", today},
               {"createdate", today},
               {"createtime", "17:45:00"},
               {"contents", Value{{"htmlstr", "一行"}, {"imageids", ""}}},
               {"appItemVo", mood},
               {"score", "3"},
               {"replyVoArray", Value::array()},
               {"locationList", Value::array()}};
}

class MoodPictureTest : public ScreenFixture {
 protected:
  std::shared_ptr<platform::ImageView> timelineMood(const Value& record) {
    auto layout = std::make_shared<StatusCellFrame>();
    layout->setStatus(Status::initWithDict(record));
    auto cell = StatusCell::create();
    cell->setStatusCellFrame(layout);
    cells.push_back(cell);
    return cell->feelImage;
  }
  std::shared_ptr<platform::ImageView> workLogMood(const Value& record) {
    auto cell = MyWeiboCell::create();
    cell->setMyWeiboCellFrame(std::make_shared<MyWeiboCellFrame>(Status::initWithDict(record), "1"));
    cells.push_back(cell);
    return cell->feelImage;
  }
  std::vector<std::shared_ptr<platform::TableViewCell>> cells;
};

TEST_F(MoodPictureTest, BothRowsShowTheSameMoodForEveryId) {
  const char* happy = "blog_kaixin_hot.png";
  const char* unhappy = "blog_bukaixin_hot1.png";
  struct Case {
    Value mood;
    const char* picture;  // null: no mood shown
  };
  const std::vector<Case> cases = {
      {Value{{"id", "1"}}, happy},
      {Value{{"id", 1}}, happy},
      {Value{{"id", "2"}}, unhappy},
      {Value{{"id", 2}}, unhappy},
      {Value{{"id", "7"}}, unhappy},
      // Any id other than "1" is the unhappy one, an empty one too: the
      // work log's row once showed nothing there while the timeline's
      // showed the face.
      {Value{{"id", ""}}, unhappy},
      {Value{{"id", Value()}}, nullptr},
      {Value{{"name", "晴"}}, nullptr},
      {Value(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mood.dump());
    const Value record = entryWithMood(c.mood);
    const auto timeline = timelineMood(record);
    const auto workLog = workLogMood(record);
    const auto picture = c.picture ? platform::Image::named(c.picture) : nullptr;
    if (c.picture) {
      ASSERT_TRUE(picture);
    }
    EXPECT_EQ(timeline->image(), picture) << "timeline row";
    EXPECT_EQ(timeline->frame(), c.picture ? Rect(280, 10, 14, 14) : Rect()) << "timeline row";
    EXPECT_EQ(workLog->image(), picture) << "work log row";
    EXPECT_EQ(workLog->frame(), c.picture ? Rect(265, 8, 14, 14) : Rect()) << "work log row";
  }
}

}  // namespace mood_picture
}  // namespace nimbra::test
