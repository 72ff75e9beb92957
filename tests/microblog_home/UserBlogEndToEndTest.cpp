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
#include "home/InMapViewController.h"
#include "microblog/models/Background.h"
#include "microblog/people/MyAttentionViewController.h"
#include "microblog/entries/PhotoBrowser.h"
#include "microblog/comments/WriteCommentViewController.h"
#include "microblog/userblog/NoStatusViewController.h"
#include "microblog/userblog/UserBlogViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "microblog/entries/MyWeiboCell.h"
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
    ASSERT_TRUE(waitFor([] { return idle() && ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    platform::Animation::finishAll();
    advance();
  }
  // From the personal centre's "My concerned" to the blog of `userid`.
  std::shared_ptr<UserBlogViewController> openColleague(const std::string& userid) {
    loginOnTheScreen();
    if (HasFatalFailure()) return nullptr;
    EXPECT_TRUE(waitFor(idle));
    auto right = drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
    if (!right || !tapBarButton(2)) return nullptr;
    advance();
    if (!waitFor([&] {
          auto label = right->countLabelOfRow(RightViewController::kMyconcernedRowTag);
          return idle() && label && label->text() == "3";
        })) {
      ADD_FAILURE() << "the centre never showed its followed-people row";
      return nullptr;
    }
    driver.tap(right->countLabelOfRow(RightViewController::kMyconcernedRowTag)->superview());
    platform::Animation::finishAll();
    advance();
    auto concerned = std::dynamic_pointer_cast<MyAttentionViewController>(loginStack->topViewController());
    if (!concerned) {
      ADD_FAILURE() << "the row opened no \"My concerned\"";
      return nullptr;
    }
    EXPECT_TRUE(waitFor([&] { return idle() && concerned->model() && concerned->model()->rows().size() == 3; }));
    quiet();
    server.clearLog();
    tapRow(*concerned->MyAttentionTableView,
           [&](int row) { return concerned->model()->rows()[static_cast<size_t>(row)]->userid() == userid; });
    quiet();
    return std::dynamic_pointer_cast<UserBlogViewController>(loginStack->topViewController());
  }
  // The day cells on show, top first.
  std::vector<std::shared_ptr<microblog::MyWeiboCell>> dayCells(const UserBlogViewController& page) const {
    std::vector<std::shared_ptr<microblog::MyWeiboCell>> out;
    for (const auto& c : page.WeiboTableView->visibleCells())
      if (auto cell = std::dynamic_pointer_cast<microblog::MyWeiboCell>(c)) out.push_back(cell);
    return out;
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
  // 李四.
  auto page = openColleague("2");
  ASSERT_FALSE(HasFatalFailure());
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
  const auto& followers = page->model()->peopleRows(PeopleKind::Followers);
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

TEST_F(UserBlogEndToEndTest, OnAColleaguesBlogACommentAReminderAPositionAndAPicture) {
  auto page = openColleague("2");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(page) << "no blog page opened";
  ASSERT_TRUE(waitFor([&] { return idle() && page->WeiboTableView->numberOfRows(0) == 7; }));
  quiet();

  // A comment on her entry of today: sent, and listed when the days reload.
  auto cell = dayCells(*page).at(0);
  driver.tap(cell->comment);
  advance();
  auto editor = std::dynamic_pointer_cast<microblog::WriteCommentViewController>(loginStack->topViewController());
  ASSERT_TRUE(editor) << "the comment button opened no editor";
  driver.tap(editor->textView);
  ASSERT_TRUE(driver.typeText("收到"));
  server.clearLog();
  driver.tap(editor->navBar->viewWithTag(microblog::WriteCommentViewController::kSendTag));
  quiet();
  advance(1.0);  // the editor closes a moment after its save
  advance();
  quiet();
  advance();
  ASSERT_EQ(asked("saveBlogReply").size(), 1u) << "\"saveBlogReply\" in the server's log";
  EXPECT_EQ(asked("saveBlogReply")[0].paramOr("blogid"), "2");
  EXPECT_EQ(asked("saveBlogReply")[0].paramOr("relatedid"), "0");
  EXPECT_EQ(loginStack->topViewController(), page);
  ASSERT_FALSE(asked("viewBlog").empty()) << "the days reloaded";
  ASSERT_TRUE(waitFor([&] { return idle() && !dayCells(*page).empty(); }));
  cell = dayCells(*page).at(0);
  ASSERT_FALSE(cell->commentArray.empty());
  EXPECT_EQ(cell->commentArray.back()->reply.content, "收到");

  // A position: the map.
  ASSERT_FALSE(cell->locationButtons.empty());
  driver.tap(cell->locationButtons[0]);
  advance();
  ASSERT_TRUE(std::dynamic_pointer_cast<InMapViewController>(page->presentedViewController())) << "no map came";
  page->dismissViewController(false);
  advance();
  quiet();  // shown again, the page loads its first days again
  advance();
  ASSERT_TRUE(waitFor([&] { return idle() && !dayCells(*page).empty(); }));
  cell = dayCells(*page).at(0);

  // A picture: the browser, which a tap closes.
  driver.tap(cell->imageListView->thumbnails().at(0));
  advance();
  auto browser = [&] {
    std::shared_ptr<microblog::PhotoBowserViewController> found;
    for (const auto& child : window->rootViewController()->childViewControllers())
      if (auto b = std::dynamic_pointer_cast<microblog::PhotoBowserViewController>(child)) found = b;
    return found;
  };
  ASSERT_TRUE(browser()) << "no browser came";
  driver.tapAt(platform::Point(160, 284));  // a single tap closes it
  advance(1.5);
  advance(1.5);
  EXPECT_FALSE(browser()) << "the browser stayed";

  // Yesterday she wrote nothing: a reminder (once the days stand still, so
  // the row reminded is the row on show).
  quiet();
  advance();
  page->WeiboTableView->scrollToRow(platform::IndexPath::forRow(1, 0), platform::TableViewScrollPosition::Top, false);
  advance();
  cell = nullptr;
  for (const auto& shown : dayCells(*page))
    if (shown->myWeiboCellFrame() == page->model()->rows().at(1)) cell = shown;
  ASSERT_TRUE(cell) << "yesterday is not on show";
  ASSERT_TRUE(cell->noReferView->btn && !cell->noReferView->btn->isHidden());
  server.clearLog();
  driver.tap(cell->noReferView->btn);
  quiet();
  advance();
  ASSERT_EQ(asked("sendRemind").size(), 1u);
  EXPECT_EQ(asked("sendRemind")[0].paramOr("blogid"), "2");
  EXPECT_EQ(cell->noReferView->btn->titleForState(platform::ControlState::Normal),
            platform::localizedString("Alerted"));
}

}  // namespace user_blog_e2e_test
}  // namespace nimbra::test
