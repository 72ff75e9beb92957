// Entries in their rows on a 320 x 568 window, with avatars and pictures
// from the demo server. Set NIMBRA_RENDER_DIR to keep the PNGs for a look.
#include <gtest/gtest.h>

#include <cstdlib>

#include "microblog/entries/StatusCell.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Render.h"
#include "tests/support/EntryTable.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/ServerImage.h"

namespace nimbra::test {
namespace entry_looks {

using microblog::Status;
using platform::Rect;
using platform::Value;

namespace dates = platform::dates;

std::string avatar(const std::string& user) { return "/downloadpic.do?url=/avatars/" + user + ".png"; }

// Date and time are both formatted from one moment, so a comment made a few minutes ago still gets
// yesterday's date when the test runs just after midnight. The age is in minutes and is taken from
// the clock at the time of the call.
Value commentAgo(const std::string& id, const std::string& user, const std::string& name, double minutes,
                 const std::string& content, const std::string& type = "0") {
  const double at = platform::Clock::now() - minutes * 60;
  return Value{{"id", id},          {"userid", user},      {"username", name},
               {"createdate", dates::format(at, "yyyy-MM-dd")},
               {"createtime", dates::format(at, "HH:mm:ss")},
               {"content", content}, {"commentType", type}, {"imageurl", avatar(user)}};
}

// The second place has no name, so a list of two or more shows a named and an unnamed position
// together. Places repeat after the fifth, and the times stay well formed up to ten of them.
Value places(int n) {
  static const char* names[] = {"上海市黄浦区人民广场", "", "北京市海淀区中关村大街", "深圳市福田区", "杭州市西湖区"};
  static const char* coordinates[] = {"31.230400,121.473700", "121.506500,31.245100", "39.984100,116.307500",
                                      "22.543100,114.057900", "30.259200,120.130000"};
  Value list = Value::array();
  for (int i = 0; i < n; ++i)
    list.push_back(Value{{"createtime", "1" + std::to_string(i) + ":20"},
                         {"location", coordinates[i % 5]},
                         {"locationName", names[i % 5]}});
  return list;
}

// Returns the dictionary and not a Status, so a test can change or add members before show()
// parses it. The defaults are a read entry that is not supplementary and has no positions or
// comments. The id is made from the user, so two entries of one user would share it.
Value entry(const std::string& user, const std::string& name, const std::string& job, const std::string& text,
            const std::string& ids = "") {
  const double now = platform::Clock::now();
  return Value{{"id", "30" + user},
               {"userid", user},
               {"username", name},
               {"jobtitle", job},
               {"imageurl", avatar(user)},
               {"workdate", dates::format(now, "yyyy-MM-dd")},
               {"createdate", dates::format(now, "yyyy-MM-dd")},
               {"createtime", "09:12:00"},
               {"contents", Value{{"htmlstr", text}, {"imageids", ids}}},
               {"appItemVo", Value{{"id", "2"}}},
               {"score", "3"},
               {"isnew", "1"},
               {"isReplenish", "0"}};
}

class EntryLooksTest : public ScreenFixture {
 protected:
  // The zone is set before the base set-up, so that whatever formats a date from then on uses it.
  void SetUp() override {
    dates::setTimeZone("Asia/Shanghai");
    ScreenFixture::SetUp();
    // A failed ASSERT in the base SetUp leaves just that function, not this one. Without this
    // check the lines below would go on with a screen that was not set up.
    if (HasFatalFailure()) return;
    bool loaded = false;
    // The user's data must be there before a row is shown, as rows depend on who is looking, for
    // instance for the delete button of an own comment. The call answers later, so the test waits
    // for the flag.
    data().loadUserData([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    dates::setTimeZone("");
  }

  // The layout class decides between the timeline's rows and the comment screen's; the rest is the
  // same. The table takes the window below its top 20 points, 20 + 548 = 568. The holder gives the
  // test access to the layouts and cells behind the table.
  template <class Layout = microblog::StatusCellFrame>
  std::shared_ptr<EntryTable> show(const std::vector<Value>& entries) {
    std::vector<Status> statuses;
    for (const auto& e : entries) statuses.push_back(Status::initWithDict(e));
    auto holder = EntryTable::make<Layout>(statuses, Rect(0, 20, 320, 548));
    window->setBackgroundColor(platform::Color::rgb255(238, 238, 238));
    window->addSubview(holder->table);
    return holder;
  }
  // Waits until every picture on show has come (or failed).
  void picturesCame(const EntryTable& holder) {
    // An avatar counts as come once its view shows something other than this placeholder. A
    // time-out leaves just this function, so the test goes on and still draws the window, which
    // helps to see what was missing.
    const auto placeholder = platform::Image::named(kDefaultAvatarImage);
    ASSERT_TRUE(waitFor([&] {
      // Just the cells on show are looked at; a row below the window's edge does not hold up the
      // wait.
      for (const auto& view : holder.table->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<microblog::StatusCell>(view);
        // An entry without an address for its avatar keeps the placeholder for good, so it must
        // not be waited for. The same goes for the comments below.
        if (!cell->statusCellFrame()->status().imageurl.empty() && cell->nameImageView->image() == placeholder)
          return false;
        for (const auto& row : cell->commentArray)
          if (!row->reply.imageurl.empty() && row->nameImageView->image() == placeholder) return false;
        // A hidden grid has no pictures to wait for. In a grid on show, a visible thumbnail is
        // done when it has an image and no subview is left on it.
        if (!cell->imageListView->isHidden())
          for (const auto& t : cell->imageListView->thumbnails())
            if (!t->isHidden() && (!t->image() || !t->subviews().empty())) return false;
      }
      return true;
    })) << "the pictures never came";
  }
  void look(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    // Without the variable the PNG goes into the test's sandbox. A failed drawing and each layout
    // fault are reported without stopping the test, so one run lists them together.
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
    for (const auto& fault : layoutFaults(*window)) ADD_FAILURE() << name << ": " << fault;
  }
};

TEST_F(EntryLooksTest, AOneLineEntryAndAnUnreadHappyOne) {
  // The second entry differs from the first in its unread mark, its mood and a score with a half,
  // and its text has markup, so one picture shows both states side by side.
  Value unread = entry("3", "王五", "专员", "月底对账完成，<b>报表</b>已发财务部。");
  unread["isnew"] = "0";
  unread["appItemVo"] = Value{{"id", "1"}};
  unread["score"] = "4.5";
  auto holder = show({entry("2", "李四", "经理", "上午拜访了两家客户。"), unread});
  picturesCame(*holder);
  look("microblog-entry-one-line-and-unread");
}

TEST_F(EntryLooksTest, ASupplementaryEntryWithSevenPicturesTwoPositionsAndAComment) {
  Value e = entry("4", "赵六", "主管", "完成了接口联调，<br/>明天开始压力测试。详见<a href='http://intranet.example/r'>周报</a>。",
                  "2004,2005,2006,2007,2008,2009,2010");
  e["isReplenish"] = "1";
  // The day written about lies two days before the day of writing, which is what makes an entry
  // supplementary. It is counted by the calendar and not by subtracting seconds.
  e["workdate"] = dates::format(dates::add(platform::Clock::now(), dates::Unit::Day, -2), "yyyy-MM-dd");
  e["locationList"] = places(2);
  e["replyVoArray"] = Value::array({commentAgo("1", "3", "王五", 95, "辛苦了！")});
  auto holder = show({e});
  picturesCame(*holder);
  look("microblog-entry-supplementary");
}

TEST_F(EntryLooksTest, FivePositionsBeforeAndAfterShowingThemAll) {
  Value e = entry("2", "李四", "经理", "今天跑了五个地方。", "2001,2002,2003");
  e["locationList"] = places(5);
  auto holder = show({e});
  picturesCame(*holder);
  look("microblog-entry-five-positions");
  // This changes just the layout. The table has to be reloaded afterwards to take over the new row
  // height and the two further positions, and the pictures are waited for again as the reload may
  // fill the cells anew.
  holder->layouts[0]->showAllPositions();
  holder->table->reloadData();
  picturesCame(*holder);
  look("microblog-entry-five-positions-expanded");
}

TEST_F(EntryLooksTest, AnOwnFreshCommentBesideAColleaguesAndTheCommentScreensLayout) {
  Value e = entry("2", "李四", "经理", "方案初稿已发群里，请大家看一下。");
  // The middle comment is the user's own and three minutes old. Its neighbours are by colleagues,
  // the last one even newer, so it is the author and not the age that keeps the button from them.
  e["replyVoArray"] = Value::array({
      commentAgo("1", "3", "王五", 30, "第三页的数字需要再<font color='#E0533A'>核对</font>一下。"),
      commentAgo("2", "1", "张三", 3, "方案我已经看过了，有几处数字需要再核对一下，晚上发你。"),
      commentAgo("3", "4", "赵六", 2, "收到", "1"),
  });
  auto holder = show({e});
  picturesCame(*holder);
  // Without the button the picture would not show the case it is named for, so the test stops
  // here.
  ASSERT_GT(holder->cellAt(0)->commentArray[1]->deleteButton->frame().height(), 0);
  look("microblog-entry-own-comment");

  // The table was the last view added, so this takes it off the window. It has to happen before
  // the next show(), or the new table would be the last and the old one would stay underneath.
  window->subviews().back()->removeFromSuperview();
  auto comments = show<microblog::CommentCellFrame>({e, entry("3", "王五", "专员", "月底对账完成。")});
  picturesCame(*comments);
  look("microblog-entry-comment-screen");
}

}  // namespace entry_looks
}  // namespace nimbra::test
