// The comment rows, their reply menus, the empty day and the photo browser
// drawn on a 320 x 568 window. Set NIMBRA_RENDER_DIR to keep the PNGs for
// a look.
#include <gtest/gtest.h>

#include <cstdlib>

#include "microblog/entries/CommentRow.h"
#include "microblog/parts/Dock.h"
#include "microblog/entries/ImageListView.h"
#include "microblog/entries/StarView.h"
#include "microblog/models/HttpTool.h"
#include "microblog/entries/NoReferView.h"
#include "microblog/entries/PhotoBrowser.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/ui/Render.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using microblog::Status;
using platform::Rect;
using platform::Value;

class LooksTest : public ScreenFixture {
 protected:
  void SetUp() override {
    // The zone is set before the base fixture builds anything, so dates formatted during its setup
    // already use it. TearDown goes the other way round and resets the zone last.
    platform::dates::setTimeZone("Asia/Shanghai");
    ScreenFixture::SetUp();
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    platform::dates::setTimeZone("");
  }
  // Writes the window as a PNG and checks what a person would see cut.
  // `allowed`: a fault that is the screen's design.
  void look(const std::string& name, const std::string& allowed = "") {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
    // Every fault is reported without stopping at the first. `allowed` is matched as a part of the
    // fault's message; when it is empty, no fault is let through.
    for (const auto& fault : layoutFaults(*window))
      if (allowed.empty() || fault.find(allowed) == std::string::npos) ADD_FAILURE() << name << ": " << fault;
  }
  // A card as an entry cell shows it, 5 points in from the edges.
  platform::View::Ptr card(double y, double height) {
    // The width of 310 is the window's 320 less 5 points on each side. The window keeps the card,
    // and the caller adds its content to the view returned.
    auto v = std::make_shared<platform::View>(Rect(5, y, 310, height));
    v->setBackgroundColor(platform::Color::white());
    v->layer().borderColor = platform::Color::white(0.85);
    v->layer().borderWidth = 0.5;
    window->addSubview(v);
    return v;
  }
  // The picture's address follows from the user id, so "3" gives /avatars/3.png. The type is "0"
  // unless a test passes another, as the second comment below does with "1".
  static Value comment(const std::string& id, const std::string& user, const std::string& name,
                       const std::string& time, const std::string& content, const std::string& type = "0") {
    return Value{{"id", id},          {"userid", user},     {"username", name},   {"createdate", "2026-03-02"},
                 {"createtime", time}, {"content", content}, {"commentType", type},
                 {"imageurl", "/downloadpic.do?url=/avatars/" + user + ".png"}};
  }
};

TEST_F(LooksTest, CommentRowsPublicPrivateOwnAndBothMenus) {
  window->setBackgroundColor(platform::Color::white(0.93));
  const Value comments = Value::array({
      comment("1", "3", "王五", "14:20:00", "辛苦了！"),
      comment("2", "2", "李四", "15:10:00", "下午的会议&nbsp;改到三点，\"老地方\"见。", "1"),
      comment("3", "4", "赵六", "15:30:00",
              "很全面，<font color='#E0533A'>注意</font>第七页的流程图，详见<a href='http://intranet.example/p7'>评审记录</a>。"),
      comment("4", "1", "张三", "15:56:00", "方案我已经看过了，有几处数字需要再核对一下，晚上发你。"),
  });
  const Status entry = Status::initWithDict(Value{{"id", "3001"}, {"replyVoArray", comments}});
  auto holder = card(30, 360);
  // The rows are made for user "1", who wrote only the fourth comment, which is why the delete
  // button is looked for on rows[3].
  auto rows = microblog::makeCommentRows(entry, 10, "1", {});
  for (const auto& row : rows) holder->addSubview(row);
  // Avatars arrive after the rows are built. A row still showing main_user_avatar.png counts as
  // waiting, and drawing before they are all replaced would make the picture depend on timing.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& row : rows)
      if (row->nameImageView->image() == platform::Image::named("main_user_avatar.png")) return false;
    return true;
  })) << "the avatars never came";
  ASSERT_TRUE(rows[3]->deleteButton->frame().height() > 0);
  look("microblog-comment-rows");

  // One menu opens on another person's comment and one on the user's own, and both are drawn in
  // the same picture.
  microblog::openReplyMenu(*rows[1], nullptr, nullptr);
  microblog::openReplyMenu(*rows[3], nullptr, nullptr);
  look("microblog-comment-menus");
}

TEST_F(LooksTest, TheEmptyDayWithAndWithoutItsReminder) {
  window->setBackgroundColor(platform::Color::white(0.93));
  namespace dates = platform::dates;
  // Counts back from the platform's clock instead of naming a fixed date, so the age of the day
  // stays the same whenever the test runs.
  auto day = [](int back) {
    return dates::format(dates::add(platform::Clock::now(), dates::Unit::Day, -back), "yyyy-MM-dd");
  };
  // Two ages of day, 3 and 9 days back, give the two looks. The cards are 70 points high at 40 and
  // 130, which leaves 20 between them.
  for (const auto& [y, back] : {std::pair{40.0, 3}, std::pair{130.0, 9}}) {
    auto holder = card(y, 70);
    auto view = microblog::NoReferView::initWithFrame(Rect());
    view->setBackgroundColor(platform::Color::white(244.0 / 255));
    view->setClipsToBounds(true);
    holder->addSubview(view);
    // The view is created with an empty rectangle and gets its area here, together with the day:
    // 10 points down and 50 high, inside the card of 70.
    view->showDay(Status::initWithDict(Value{{"workdate", day(back)}}), Rect(0, 10, 310, 50));
  }
  look("microblog-empty-days");
}

TEST_F(LooksTest, TheBrowserFittedZoomedAndTall) {
  const std::string base = microblog::HttpTool::getBaseURLSring() + "/quelor/quelor.file.FileDownload?fileid=";
  std::vector<std::shared_ptr<microblog::PhotoModel>> photos;
  int index = 1;
  for (const char* id : {"2001", "2003"}) {
    // This index starts at 1, so the source rectangles stand at x = 65 and 120. The browser counts
    // its pages from 0, as setCurrentIndex(0) and the lookup of page 0 show.
    photos.push_back(microblog::PhotoModel::photoWithURL(base + id, index, Rect(10 + 55 * index, 200, 50, 50)));
    ++index;
  }
  auto browser = microblog::PhotoBowserViewController::create();
  browser->setPhotoList(photos);
  browser->setCurrentIndex(0);
  browser->show();
  // Only the pages the browser holds at the moment are waited for, not the whole list of photos.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& [i, page] : browser->visiblePhotoViewDict)
      if (page->isLoading()) return false;
    return true;
  }));
  // Moves the clock half a second on, so that the picture shows the browser at rest and not
  // halfway through opening. The later steps do the same.
  platform::Clock::advance(0.5);
  look("microblog-browser-fitted");

  auto page = browser->visiblePhotoViewDict.at(0);
  // A double tap on a fitted picture zooms to twice its size, at a point away from the middle.
  page->doubleTap(platform::Point(200, 100));
  platform::Clock::advance(0.5);
  ASSERT_DOUBLE_EQ(page->zoomScale(), 2.0);
  look("microblog-browser-zoomed");

  // An offset of 320 is one screen width, which brings up the second photo. The offset is set from
  // code here, so the test itself makes the call that would end a swipe.
  browser->scroll->setContentOffset(platform::Point(320, 0));
  browser->scrollViewDidEndDecelerating(*browser->scroll);
  platform::Clock::advance(0.5);
  look("microblog-browser-tall");
}

TEST_F(LooksTest, TheDockOfThreeWithTheSecondSelected) {
  window->setBackgroundColor(platform::Color::white(0.93));
  // The dock covers x from -1 to 321 and y from 524 to 569, one point past the window on three
  // sides.
  auto dock = std::make_shared<microblog::Dock>(Rect(-1, 568 - 44, 322, 45));
  dock->setBackgroundColor(platform::Color::rgb255(245, 245, 245));
  window->addSubview(dock);
  dock->addItemWithIcon("微博主页-1.png", "微博主页.png", "");
  dock->addItemWithIcon("我的微博.png", "我的微博-2.png", "");
  dock->addItemWithIcon("评论我的.png", "评论我的-2.png", "");
  // This dock is selected by a touch through the driver, while the titled one further down gets
  // itemClick directly.
  driver.tap(dock->items()[1]);
  ASSERT_TRUE(dock->items()[1]->isSelected());
  // With titles, as a dock may have them.
  auto titled = std::make_shared<microblog::Dock>(Rect(-1, 400, 322, 45));
  titled->setBackgroundColor(platform::Color::rgb255(245, 245, 245));
  window->addSubview(titled);
  titled->addItemWithIcon("微博主页-1.png", "微博主页.png", "主页");
  titled->addItemWithIcon("我的微博.png", "我的微博-2.png", "我的");
  titled->addItemWithIcon("评论我的.png", "评论我的-2.png", "评论");
  titled->itemClick(*titled->items()[1]);
  // The bottom dock overhangs the screen by a point on each side and below.
  look("microblog-dock", "leaves the 320 x 568 screen");
}

TEST_F(LooksTest, GridsOfThreeSevenAndTwelvePicturesAndStars) {
  double y = 20;
  std::vector<std::shared_ptr<microblog::ImageListView>> grids;
  for (const char* ids : {"2001,2002,2003", "2004,2005,2006,2007,2008,2009,2010",
                          "2001,2002,2003,2004,2005,2006,2007,2008,2009,2010,2011,2012"}) {
    const auto urls = microblog::ImageListView::addressesForIds(ids);
    // The grid's size follows from the number of pictures alone, so the card can be made before
    // any has arrived. The card is 20 points taller than the grid, 10 above and 10 below, and the
    // step of height + 30 leaves 10 between cards.
    const auto size = microblog::ImageListView::imageListSizeWithCount(static_cast<int>(urls.size()));
    auto holder = card(y, size.height + 20);
    auto grid = microblog::ImageListView::initWithFrame(Rect(10, 10, size.width, size.height));
    holder->addSubview(grid);
    grid->setImageUrls(urls);
    grids.push_back(grid);
    y += size.height + 30;
  }
  // Scores of none, a half step and the full five. By now y lies below the last card, so the stars
  // do not cover the grids.
  for (const auto& [x, score] : {std::pair{20.0, 0.0}, std::pair{120.0, 3.5}, std::pair{220.0, 5.0}}) {
    auto stars = microblog::starView::initWithFrame(Rect(x, y + 10, 70, 14));
    stars->setStar(score);
    window->addSubview(stars);
  }
  // Hidden thumbnails are skipped, as a grid may hold more than it uses. A visible one is ready
  // when it has an image and no subview left on top of it.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& g : grids)
      for (const auto& t : g->thumbnails())
        if (!t->isHidden() && (!t->image() || !t->subviews().empty())) return false;
    return true;
  })) << "the pictures never came";
  look("microblog-grids-and-stars");
}

}  // namespace
}  // namespace nimbra::test
