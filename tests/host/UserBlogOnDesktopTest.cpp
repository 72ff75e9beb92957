// A colleague's blog in the desktop window, by mouse: logged in, the menu's
// micro-blog entry gives the personal centre its micro-blog area, whose
// "My concerned" row lists the colleagues the demo user follows; a click
// on 李四 opens her blog ("viewBlog" in the server's log), her button
// unfollows and follows her again, her followers' segment lists them, and
// 周八, who keeps his blog closed, opens the closed page. The client talks
// to a demo server of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/MobileData.h"
#include "home/RightViewController.h"
#include "microblog/MyAttentionViewController.h"
#include "microblog/NoStatusViewController.h"
#include "microblog/UserBlogViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/Label.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/MicroBlogStandIn.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {
namespace user_blog_on_desktop {

using microblog::MyAttentionViewController;
using microblog::NoStatusViewController;
using microblog::PeopleKind;
using microblog::UserBlogViewController;

class UserBlogOnDesktop : public ClientOnDesktop {
 protected:
  void SetUp() override {
    ClientOnDesktop::SetUp();
    if (HasFatalFailure()) return;
    MicroBlogStandIn::registerAs();
  }
  void beforeClientStarts() override {
    auto& settings = MobileData::sharedInstance().settings();
    settings.setServerName("colleague's blog test");
    settings.setServerProtocol("http");
    settings.setServerIP("127.0.0.1");
    settings.setServerPort(std::to_string(server.port()));
    settings.setServerContext("");
    ASSERT_TRUE(MobileData::sharedInstance().saveClientData());
  }
  void TearDown() override {
    MicroBlogStandIn::unregister();
    ClientOnDesktop::TearDown();
    auto& data = MobileData::sharedInstance();
    data.settings().setServerIP("");
    (void)data.saveClientData();
  }
  std::shared_ptr<RightViewController> panel() {
    auto nav = stack();
    for (const auto& vc : nav ? nav->viewControllers() : std::vector<platform::ViewController::Ptr>{})
      if (auto drawer = std::dynamic_pointer_cast<SliderViewController>(vc))
        return std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
    return nullptr;
  }
  std::vector<RecordedRequest> asked(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  void quiet() { ASSERT_TRUE(waitUntil([] { return ServerCall::shared().pending() == 0; }, 20)); }
  // Clicks the row of `table` for which `match` holds.
  template <class Match>
  void clickRow(platform::TableView& table, Match match, const char* what) {
    for (const auto& c : table.visibleCells()) {
      const auto path = table.indexPathForCell(c.get());
      if (path && match(path->row)) return clickWhenReachable(c->contentView(), what);
    }
    ADD_FAILURE() << what << " is not on show";
  }
  void keep(const std::string& name) {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
      screenshot()->writePng(platform::fs::join(dir, name + ".png"));
  }

  TestServer server;
};

TEST_F(UserBlogOnDesktop, FromMyConcernedToAColleaguesBlogAndAClosedOne) {
  logInByMouse();
  if (HasFatalFailure()) return;
  const platform::Value modules = MobileData::sharedInstance().login().resultServerModules();
  int entry = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "label") == "工作微博") entry = static_cast<int>(i);
  ASSERT_GE(entry, 0);
  pump(0.5);
  clickMenuEntry(entry, "the micro-blog entry");
  if (HasFatalFailure()) return;
  auto blog = MicroBlogStandIn::last.lock();
  ASSERT_TRUE(waitUntil([&] { return blog && blog->bar && blog->view()->rootView() == delegate->window(); }, 10))
      << "the micro-blog never became the centre";
  pump(0.5);
  clickWhenReachable(blog->bar->rightControl, "the personal centre's button");
  if (HasFatalFailure()) return;
  platform::View::Ptr concernedRow;
  ASSERT_TRUE(waitUntil([&] {
    auto right = panel();
    auto area = right ? right->functionView() : nullptr;
    concernedRow = area ? area->viewWithTag(RightViewController::kMyConcernedTag) : nullptr;
    return concernedRow != nullptr && ServerCall::shared().pending() == 0;
  }, 20)) << "the centre never showed its micro-blog area";
  pump(0.5);
  clickWhenReachable(concernedRow, "the \"My concerned\" row");
  if (HasFatalFailure()) return;
  std::shared_ptr<MyAttentionViewController> concerned;
  ASSERT_TRUE(waitUntil([&] {
    concerned = top<MyAttentionViewController>();
    return concerned && concerned->model() && concerned->model()->rows().size() == 3;
  }, 20)) << "\"My concerned\" never listed the three colleagues";
  quiet();
  pump(0.5);

  clickRow(*concerned->MyAttentionTableView,
           [&](int row) { return concerned->model()->rows()[static_cast<size_t>(row)]->userid() == "2"; }, "李四's row");
  if (HasFatalFailure()) return;
  std::shared_ptr<UserBlogViewController> page;
  ASSERT_TRUE(waitUntil([&] {
    page = top<UserBlogViewController>();
    return page && page->model() && page->WeiboTableView->numberOfRows(0) == 7;
  }, 20)) << "her blog never showed her week";
  ASSERT_FALSE(asked("viewBlog").empty());
  EXPECT_EQ(asked("viewBlog").back().paramOr("blogid"), "2");
  auto title = [&] { return page->attentionBtn->titleForState(platform::ControlState::Normal).value_or(""); };
  EXPECT_EQ(title(), platform::localizedString("Cancel attention"));
  pump(0.5);
  keep("desktop_user_blog");

  clickWhenReachable(page->attentionBtn, "the unfollow button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return title() == platform::localizedString("Add attention"); }, 20));
  EXPECT_EQ(asked("cancelAttention").size(), 1u);
  pump(3);  // the message closes itself
  clickWhenReachable(page->attentionBtn, "the follow button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return title() == platform::localizedString("Cancel attention"); }, 20));
  EXPECT_EQ(asked("addAttention").size(), 1u);
  pump(3);

  clickWhenReachable(page->segmentButtons[2], "her followers' segment");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return page->model()->people(PeopleKind::Followers).rows.size() == 5; }, 20))
      << "her followers never came";
  quiet();
  pump(0.5);
  const auto& followers = page->model()->people(PeopleKind::Followers).rows;
  clickRow(*page->AttentionMeTabelView,
           [&](int row) { return followers[static_cast<size_t>(row)]->userid() == "6"; }, "周八's row");
  if (HasFatalFailure()) return;
  std::shared_ptr<NoStatusViewController> closed;
  ASSERT_TRUE(waitUntil([&] { return (closed = top<NoStatusViewController>()) != nullptr; }, 20))
      << "the closed page never opened";
  EXPECT_EQ(closed->userid, "6");
  EXPECT_EQ(closed->username, "周八");
  pump(0.5);
  keep("desktop_user_blog_closed");
}

}  // namespace user_blog_on_desktop
}  // namespace nimbra::test
