// A colleague's blog page on a 320 x 568 window against the demo server:
// what the strip, the button and the three lists show, the pull views each
// showing puts on, and what a tapped person opens. Set NIMBRA_RENDER_DIR
// to keep the PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/MyWeiboCell.h"
#include "microblog/MyattentionCell.h"
#include "microblog/NoStatusViewController.h"
#include "microblog/UserBlogViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace user_blog_screen_test {

using microblog::AttentionModel;
using microblog::PeopleKind;
using microblog::UserBlogViewController;
using platform::Value;

class UserBlogScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
  }
  void TearDown() override {
    page.reset();
    nav.reset();
    ScreenFixture::TearDown();
  }
  void advance(double seconds) {
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  void settled() {
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    advance(0.5);
  }
  void look(const std::string& name) {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
  std::vector<server::Request> asked(const std::string& operation) const {
    std::vector<server::Request> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  void open(const std::string& id, const std::string& name) {
    page = std::make_shared<UserBlogViewController>();
    page->setAttentionModel(AttentionModel::initWithDict(Value{{"userid", id}, {"username", name}}));
    nav = platform::NavigationController::withRoot(page);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    settled();
    ASSERT_TRUE(page->model());
  }
  void tapRow(platform::TableView& table, int row) {
    table.scrollToRow(platform::IndexPath::forRow(row, 0), platform::TableViewScrollPosition::Top, false);
    advance(0.1);
    for (const auto& c : table.visibleCells())
      if (auto path = table.indexPathForCell(c.get()); path && path->row == row) {
        (void)driver.tap(c);  // whether it landed shows in what opens
        return;
      }
    ADD_FAILURE() << "row " << row << " is not on show";
  }
  std::string title() const { return page->attentionBtn->titleForState(platform::ControlState::Normal).value_or(""); }

  std::shared_ptr<UserBlogViewController> page;
  platform::NavigationController::Ptr nav;
};

TEST_F(UserBlogScreenTest, TheStripTheButtonAndEachSegment) {
  open("2", "李四");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(asked("viewBlog").size(), 1u) << "the showing loads the first page";
  EXPECT_EQ(page->numLabel->text(), "1");
  EXPECT_EQ(page->numLabel1->text(), "4");
  EXPECT_EQ(page->numLabel2->text(), "5");
  EXPECT_EQ(page->nameLabel->text(), platform::localizedString("Her Concern"));
  EXPECT_EQ(page->nameLabel2->text(), platform::localizedString("Concern Her"));
  EXPECT_EQ(title(), platform::localizedString("Cancel attention"));
  EXPECT_FALSE(page->attentionBtn->isHidden());
  EXPECT_EQ(page->WeiboTableView->numberOfRows(0), 7);
  EXPECT_TRUE(page->segmentButtons[0]->isSelected());
  look("user-blog-days");

  // The follow button, by a tap: unfollowed, then followed again.
  driver.tap(page->attentionBtn);
  settled();
  EXPECT_EQ(title(), platform::localizedString("Add attention"));
  EXPECT_EQ(platform::AlertView::shownMessages().back(), platform::localizedString("Cancel attention success"));
  look("user-blog-add-attention");
  advance(5);  // the message closes itself
  driver.tap(page->attentionBtn);
  settled();
  EXPECT_EQ(title(), platform::localizedString("Cancel attention"));
  ASSERT_EQ(asked("cancelAttention").size(), 1u);
  ASSERT_EQ(asked("addAttention").size(), 1u);
  advance(5);  // the message closes itself

  // The followed people load when their segment is first chosen.
  driver.tap(page->segmentButtons[1]);
  settled();
  EXPECT_EQ(page->ScrollView->contentOffset().x, 320);
  EXPECT_TRUE(page->segmentButtons[1]->isSelected());
  EXPECT_FALSE(page->segmentButtons[0]->isSelected());
  ASSERT_EQ(asked("getAttentionList").size(), 1u);
  EXPECT_EQ(page->MyattentionTableView->numberOfRows(0), 4);
  look("user-blog-followed");
  driver.tap(page->segmentButtons[2]);
  settled();
  EXPECT_EQ(page->ScrollView->contentOffset().x, 640);
  ASSERT_EQ(asked("getAttentionMeList").size(), 1u);
  EXPECT_EQ(page->AttentionMeTabelView->numberOfRows(0), 5);
  look("user-blog-followers");
  // Back and forth: nothing loads again.
  driver.tap(page->segmentButtons[1]);
  driver.tap(page->segmentButtons[2]);
  settled();
  EXPECT_EQ(asked("getAttentionList").size(), 1u);
  EXPECT_EQ(asked("getAttentionMeList").size(), 1u);
}

TEST_F(UserBlogScreenTest, ABlogWithoutAFollowButton) {
  // The demo shows 郑十's blog (8) to the user without a follow button.
  open("8", "郑十");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(page->attentionBtn->isHidden());
  EXPECT_EQ(page->nameLabel->text(), platform::localizedString("Her Concern"));
  look("user-blog-no-button");
}

TEST_F(UserBlogScreenTest, TheEndOfTheDaysAndEveryShowingAfter) {
  open("2", "李四");
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 3; ++i) {
    page->WeiboFooter->beginLoading();  // as a pull up past the end starts it
    settled();
  }
  EXPECT_EQ(page->WeiboTableView->numberOfRows(0), 21);
  EXPECT_EQ(platform::AlertView::shownMessages().back(), platform::localizedString("All the data has been loaded"));
  EXPECT_FALSE(page->WeiboFooter->superview()) << "the footer went";
  page->WeiboTableView->scrollToRow(platform::IndexPath::forRow(20, 0), platform::TableViewScrollPosition::Bottom,
                                    false);
  advance(0.5);
  look("user-blog-end");

  // A pushed screen and back: new pull views, the first page again.
  const auto oldHeader = page->WeiboHeader;
  const size_t loads = asked("viewBlog").size();
  nav->pushViewController(std::make_shared<platform::ViewController>(), false);
  advance(0.5);
  (void)nav->popViewController(false);  // back to the page
  settled();
  EXPECT_EQ(asked("viewBlog").size(), loads + 1);
  EXPECT_EQ(page->WeiboTableView->numberOfRows(0), 7) << "the pages before are gone";
  EXPECT_NE(page->WeiboHeader, oldHeader);
  EXPECT_FALSE(oldHeader->superview()) << "one header a list";
  ASSERT_TRUE(page->WeiboFooter->superview()) << "the footer is back";
  int headers = 0;
  for (const auto& v : page->WeiboTableView->subviews())
    if (std::dynamic_pointer_cast<platform::RefreshHeaderView>(v)) ++headers;
  EXPECT_EQ(headers, 1);
}

TEST_F(UserBlogScreenTest, ATappedPersonOpensHisBlogOrTheClosedPage) {
  // The demo user's own blog: whom he follows (2, 3, 4) and his followers.
  open("1", "张三");
  ASSERT_FALSE(HasFatalFailure());
  driver.tap(page->segmentButtons[2]);
  settled();
  auto rowOf = [&](const std::string& id) {
    const auto& rows = page->model()->people(PeopleKind::Followers).rows;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->userid() == id) return static_cast<int>(i);
    return -1;
  };
  // 王五 (3) lets the user read his blog: a page of his on this stack.
  const int wang = rowOf("3");
  ASSERT_GE(wang, 0);
  tapRow(*page->AttentionMeTabelView, wang);
  settled();
  auto his = std::dynamic_pointer_cast<UserBlogViewController>(nav->topViewController());
  ASSERT_TRUE(his && his != page);
  EXPECT_EQ(his->model()->blogid(), "3");
  (void)nav->popViewController(false);  // back to the page
  settled();
  // 周八 (6) keeps his closed: the closed page with his id and name.
  const int zhou = rowOf("6");
  ASSERT_GE(zhou, 0);
  tapRow(*page->AttentionMeTabelView, zhou);
  settled();
  auto closed = std::dynamic_pointer_cast<microblog::NoStatusViewController>(nav->topViewController());
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->userid, "6");
  EXPECT_EQ(closed->username, "周八");
}

}  // namespace user_blog_screen_test
}  // namespace nimbra::test
