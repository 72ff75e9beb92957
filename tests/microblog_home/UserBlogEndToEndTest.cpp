// A colleague's blog as a user meets it, by taps only, against the demo
// server: logged in on the login screen, the personal centre's "My
// concerned" row lists the colleagues the demo user follows; a tapped
// colleague opens her blog ("viewBlog" for her), her button unfollows and
// follows her again, her followers' segment lists them, and a follower who
// keeps his blog closed opens the closed page; the user himself in her
// list leads back to the micro-blog's own-blog tab.
#include <gtest/gtest.h>

#include "core/ServerCall.h"
#include "home/RightViewController.h"
#include "microblog/MyAttentionViewController.h"
#include "microblog/NoStatusViewController.h"
#include "microblog/UserBlogViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/MicroBlogStandIn.h"

namespace nimbra::test {
namespace user_blog_e2e_test {

using microblog::MyAttentionViewController;
using microblog::NoStatusViewController;
using microblog::PeopleKind;
using microblog::UserBlogViewController;

class UserBlogEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void registerScreens() override { MicroBlogStandIn::registerAs(); }
  void TearDown() override {
    MicroBlogStandIn::unregister();
    HomeFixture::TearDown();
  }
  std::vector<RecordedRequest> asked(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  void quiet() {
    ASSERT_TRUE(waitFor([] { return idle() && ServerCall::shared().pending() == 0; }));
    platform::Animation::finishAll();
    advance();
  }
  // Taps the visible row of `table` for which `match` holds.
  template <class Match>
  void tapRow(platform::TableView& table, Match match) {
    for (const auto& c : table.visibleCells()) {
      const auto path = table.indexPathForCell(c.get());
      if (path && match(path->row)) {
        driver.tap(c);
        return;
      }
    }
    ADD_FAILURE() << "no such row on show";
  }
};

TEST_F(UserBlogEndToEndTest, FromMyConcernedToAColleaguesBlogHerFollowersAndAClosedBlog) {
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(waitFor(idle));
  auto right = drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
  ASSERT_TRUE(right);
  ASSERT_TRUE(tapBarButton(2));
  advance();
  ASSERT_TRUE(waitFor([&] {
    auto label = right->countLabelOfRow(RightViewController::kMyconcernedRowTag);
    return idle() && label && label->text() == "3";
  })) << "the centre never showed its followed-people row";
  driver.tap(right->countLabelOfRow(RightViewController::kMyconcernedRowTag)->superview());
  platform::Animation::finishAll();
  advance();
  auto concerned = std::dynamic_pointer_cast<MyAttentionViewController>(loginStack->topViewController());
  ASSERT_TRUE(concerned) << "the row opened no \"My concerned\"";
  ASSERT_TRUE(waitFor([&] { return idle() && concerned->model() && concerned->model()->rows().size() == 3; }));
  quiet();

  // 李四.
  server.clearLog();
  tapRow(*concerned->MyAttentionTableView,
         [&](int row) { return concerned->model()->rows()[static_cast<size_t>(row)]->userid() == "2"; });
  quiet();
  auto page = std::dynamic_pointer_cast<UserBlogViewController>(loginStack->topViewController());
  ASSERT_TRUE(page) << "no blog page opened";
  ASSERT_EQ(asked("viewBlog").size(), 1u);
  EXPECT_EQ(asked("viewBlog")[0].paramOr("blogid"), "2");
  ASSERT_TRUE(waitFor([&] { return idle() && page->WeiboTableView->numberOfRows(0) == 7; }));
  auto title = [&] { return page->attentionBtn->titleForState(platform::ControlState::Normal).value_or(""); };
  EXPECT_EQ(title(), platform::localizedString("Cancel attention"));

  // Unfollowed, then followed again.
  driver.tap(page->attentionBtn);
  quiet();
  ASSERT_EQ(asked("cancelAttention").size(), 1u);
  EXPECT_EQ(asked("cancelAttention")[0].paramOr("blogid"), "2");
  EXPECT_EQ(title(), platform::localizedString("Add attention"));
  advance(5);  // the message closes itself
  driver.tap(page->attentionBtn);
  quiet();
  ASSERT_EQ(asked("addAttention").size(), 1u);
  EXPECT_EQ(title(), platform::localizedString("Cancel attention"));
  advance(5);

  // Her followers; 周八 keeps his blog closed to the user.
  driver.tap(page->segmentButtons[2]);
  quiet();
  ASSERT_EQ(asked("getAttentionMeList").size(), 1u);
  const auto& followers = page->model()->people(PeopleKind::Followers).rows;
  ASSERT_EQ(followers.size(), 5u);
  tapRow(*page->AttentionMeTabelView, [&](int row) { return followers[static_cast<size_t>(row)]->userid() == "6"; });
  quiet();
  auto closed = std::dynamic_pointer_cast<NoStatusViewController>(loginStack->topViewController());
  ASSERT_TRUE(closed) << "no closed page opened";
  EXPECT_EQ(closed->userid, "6");
  EXPECT_EQ(closed->username, "周八");

  // Back on her page, the user himself among her followers: back to the
  // drawer, whose micro-blog shows its own-blog tab.
  (void)loginStack->popViewController(false);  // the closed page
  quiet();
  ASSERT_EQ(loginStack->topViewController(), page);
  tapRow(*page->AttentionMeTabelView, [&](int row) { return followers[static_cast<size_t>(row)]->userid() == "1"; });
  quiet();
  EXPECT_EQ(loginStack->topViewController(), drawer) << "the stack went back to the drawer";
}

}  // namespace user_blog_e2e_test
}  // namespace nimbra::test
