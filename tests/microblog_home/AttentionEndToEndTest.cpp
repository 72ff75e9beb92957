// "My concerned" as a user meets it, by taps only, against the demo
// server: logged in on the login screen, the personal centre's row opens
// the colleagues the demo user follows; a group from the title's sheet
// narrows them, a name narrows further, and a swiped row unfollows a
// colleague, whom the server then lists no more.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "home/RightViewController.h"
#include "microblog/people/MyAttentionViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "server/DemoMicroBlog.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/MicroBlogStandIn.h"

namespace nimbra::test {
namespace {

using microblog::MyAttentionViewController;

class AttentionEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void registerScreens() override { MicroBlogStandIn::registerAs(); }
  void TearDown() override {
    MicroBlogStandIn::unregister();
    HomeFixture::TearDown();
  }

  std::shared_ptr<RightViewController> panel() const {
    return drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
  }
  std::vector<RecordedRequest> lists() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == "getAttentionList") out.push_back(r);
    return out;
  }
  std::vector<std::string> shownNames(const MyAttentionViewController& screen) const {
    std::vector<std::string> out;
    for (const auto& cell : screen.MyAttentionTableView->visibleCells())
      if (auto row = std::dynamic_pointer_cast<MyTableViewCell>(cell)) out.push_back(row->nameLael->text());
    return out;
  }
  void render(const std::string& name) const {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name + ".png"), 2));
  }
};

TEST_F(AttentionEndToEndTest, FromThePersonalCentreToTheFollowedColleaguesByGroupNameAndSwipe) {
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(waitFor(idle));
  auto right = panel();
  ASSERT_TRUE(right);
  ASSERT_TRUE(tapBarButton(2));
  advance();
  ASSERT_TRUE(waitFor([&] {
    auto label = right->countLabelOfRow(RightViewController::kMyconcernedRowTag);
    return idle() && label && label->text() == "3";
  })) << "the centre never showed its followed-people row";
  server.clearLog();
  auto row = right->countLabelOfRow(RightViewController::kMyconcernedRowTag)->superview();
  driver.tap(row);
  platform::Animation::finishAll();
  advance();
  auto screen = std::dynamic_pointer_cast<MyAttentionViewController>(loginStack->topViewController());
  ASSERT_TRUE(screen) << "the row opened no \"My concerned\"";
  ASSERT_TRUE(waitFor([&] { return idle() && shownNames(*screen).size() == 3; }));
  EXPECT_EQ(shownNames(*screen), (std::vector<std::string>{"李四", "王五", "赵六"}));
  ASSERT_EQ(lists().size(), 1u);
  EXPECT_EQ(lists()[0].paramOr("userid"), "1");
  EXPECT_EQ(lists()[0].paramOr("pageindex"), "1");

  // The first group from the title's sheet: its people, page by page.
  driver.tap(screen->titleLable);
  advance();
  ASSERT_TRUE(screen->sheetView && !screen->sheetView->isHidden());
  driver.tap(screen->sheetButtons().at(0));
  advance();
  ASSERT_TRUE(waitFor([&] { return idle() && shownNames(*screen).size() == 2; }))
      << "the group's people never showed";
  EXPECT_EQ(shownNames(*screen), (std::vector<std::string>{"李四", "王五"}));
  EXPECT_EQ(screen->titleLable->text(), "项目组");
  screen->footer->beginLoading();  // as a pull up past the end starts it
  ASSERT_TRUE(waitFor(idle));
  ASSERT_FALSE(platform::AlertView::shownMessages().empty());
  EXPECT_EQ(platform::AlertView::shownMessages().back(), platform::localizedString("All the data has been loaded"));
  advance(1.0);  // the short alert closes itself
  const auto asked = lists();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].paramOr("groupid"), "1");
  EXPECT_EQ(asked[1].paramOr("pageindex"), "1");
  EXPECT_EQ(asked[2].paramOr("groupid"), "1") << "the next page is the group's";
  EXPECT_EQ(asked[2].paramOr("pageindex"), "2");

  // A name within the group.
  window->layoutIfNeeded();  // as the next frame drawn lays it out
  driver.tap(screen->mySearchBar->textField());
  ASSERT_TRUE(driver.typeText("王"));
  ASSERT_TRUE(waitFor([&] { return idle() && shownNames(*screen).size() == 1; }));
  EXPECT_EQ(shownNames(*screen), (std::vector<std::string>{"王五"}));
  EXPECT_EQ(lists().back().paramOr("userName"), "王");
  EXPECT_EQ(lists().back().paramOr("groupid"), "1");
  screen->mySearchBar->pressSearch();
  advance();

  // Swiped open, 王五 is unfollowed; the server lists him no more.
  auto cell = std::dynamic_pointer_cast<MyTableViewCell>(screen->MyAttentionTableView->visibleCells().at(0));
  ASSERT_TRUE(cell);
  const auto r = cell->convertRect(cell->bounds(), nullptr);
  driver.drag(platform::Point(250, r.midY()), platform::Point(120, r.midY()));
  advance();
  ASSERT_EQ(cell->cellStatus, 0) << "the row did not slide open";
  auto text = std::dynamic_pointer_cast<platform::Label>(cell->bottomRightView->viewWithTag(MyTableViewCell::kAttentionLabelTag));
  ASSERT_TRUE(text);
  render("attention-e2e-swiped");
  driver.tap(std::dynamic_pointer_cast<platform::Button>(text->superview()));
  ASSERT_TRUE(waitFor([&] { return idle() && text->text() == platform::localizedString("Add attention"); }))
      << "the row never offered to follow again";
  EXPECT_EQ(server::microBlogFollows(server.demo(), "1"), (std::vector<std::string>{"2", "4"}));
  // Pulled down, the group's list no longer holds him.
  screen->header->beginLoading();
  ASSERT_TRUE(waitFor([&] { return idle() && shownNames(*screen).empty(); }));
  screen->mySearchBar->textField()->setText("");
  screen->searchBarTextDidChange(*screen->mySearchBar, "");
  ASSERT_TRUE(waitFor([&] { return idle() && shownNames(*screen).size() == 1; }));
  EXPECT_EQ(shownNames(*screen), (std::vector<std::string>{"李四"})) << "the group without him";
  advance(1.0);  // the pull header and the row close
  auto shown = std::dynamic_pointer_cast<MyTableViewCell>(screen->MyAttentionTableView->visibleCells().at(0));
  EXPECT_EQ(shown->cellStatus, 1) << "a row used again for another person comes closed";
  render("attention-e2e-after");
}

}  // namespace
}  // namespace nimbra::test
