// The followers list as a user meets it, by taps only, against the demo
// server: logged in on the login screen, with the micro-blog in the centre
// the personal centre's followers row opens the people who follow the demo
// user; a pull up asks for page 2; a tapped follower opens the follower's
// blog page (its stand-in while that page is not built).
#include <gtest/gtest.h>

#include "core/ServerCall.h"
#include "home/LeftViewController.h"
#include "home/RightViewController.h"
#include "microblog/models/Background.h"
#include "microblog/people/AttentionMeViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TableView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/MicroBlogStandIn.h"
#include "tests/support/UserBlogStandIn.h"

namespace nimbra::test {
namespace followers_e2e_test {

using microblog::AttentionMeViewController;
using platform::Value;

class FollowersEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void registerScreens() override {
    MicroBlogStandIn::registerAs();
    UserBlogStandIn::registerAs();
  }
  void TearDown() override {
    UserBlogStandIn::unregister();
    MicroBlogStandIn::unregister();
    HomeFixture::TearDown();
  }
  std::vector<RecordedRequest> asked(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
};

TEST_F(FollowersEndToEndTest, FromTheFollowersRowToAFollowersBlogByTaps) {
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(waitFor(idle));
  auto right = drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
  ASSERT_TRUE(right);
  tapMenuEntry("工作微博");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(tapBarButton(2));
  advance();
  std::shared_ptr<platform::View> row;
  ASSERT_TRUE(waitFor([&] {
    row = right->functionView() ? right->functionView()->viewWithTag(RightViewController::kBeConcernedTag) : nullptr;
    return idle() && row;
  })) << "the micro-blog area has no followers row";
  server.clearLog();
  driver.tap(row);
  platform::Animation::finishAll();
  advance();
  auto screen = std::dynamic_pointer_cast<AttentionMeViewController>(loginStack->topViewController());
  ASSERT_TRUE(screen) << "the followers row opened no followers list";
  ASSERT_TRUE(waitFor([&] { return idle() && screen->model() && screen->model()->rows().size() == 10; }));
  ASSERT_EQ(asked("getAttentionMeList").size(), 1u);
  EXPECT_EQ(asked("getAttentionMeList")[0].paramOr("pageindex"), "1");
  EXPECT_EQ(asked("getAttentionMeList")[0].paramOr("blogid"), "1");

  screen->footer->beginLoading();  // as a pull up past the end starts it
  ASSERT_TRUE(waitFor([&] { return idle() && screen->model()->rows().size() == 20; }));
  ASSERT_EQ(asked("getAttentionMeList").size(), 2u);
  EXPECT_EQ(asked("getAttentionMeList")[1].paramOr("pageindex"), "2");

  // 王五 lets the user read his blog.
  screen->AttentionMeTabelView->setContentOffset(platform::Point(0, 0));
  advance();
  std::shared_ptr<platform::TableViewCell> wang;
  for (const auto& c : screen->AttentionMeTabelView->visibleCells()) {
    const auto path = screen->AttentionMeTabelView->indexPathForCell(c.get());
    if (path && screen->model()->rows()[static_cast<size_t>(path->row)]->username() == "王五") wang = c;
  }
  ASSERT_TRUE(wang);
  driver.tap(wang);
  ASSERT_TRUE(waitFor([&] { return idle() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
  platform::Animation::finishAll();
  advance();
  ASSERT_EQ(asked("viewBlog").size(), 1u);
  EXPECT_EQ(asked("viewBlog")[0].paramOr("blogid"), "3");
  auto blog = UserBlogStandIn::last.lock();
  ASSERT_TRUE(blog) << "no blog page was opened";
  EXPECT_EQ(loginStack->topViewController(), blog);
  ASSERT_TRUE(blog->attentionModel);
  EXPECT_EQ(blog->attentionModel->userid(), "3");
}

}  // namespace followers_e2e_test
}  // namespace nimbra::test
