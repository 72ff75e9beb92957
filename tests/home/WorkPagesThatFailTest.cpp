// A server page whose first load fails, as the personal centre follows it:
// the centre waits with a loading box over its function area (which takes
// the area's buttons away, the settings button among them) until the page
// says whether it has menus. A page that cannot come in must end that
// wait, or the personal centre spins with no way to the settings for as
// long as the server is away.
#include <gtest/gtest.h>

#include "content/WebViewController.h"
#include "tests/home/HomeTestFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

class PageFailureCentreTest : public HomeTest {
 protected:
  std::shared_ptr<WebViewController> showPage(const std::string& url) {
    page = std::make_shared<WebViewController>();
    page->setUrl(url);
    page->setModuleconfig(Value{{"module", "13"}});
    window->addSubview(page->view());
    // The page's answer to getMenus() once it is in (this web view runs no
    // script of the page).
    page->webView()->setScriptAnswer("getMenus()", R"([{"title":"刷新","icon":"","url":"#top"}])");
    return page;
  }
  std::shared_ptr<WebViewController> page;
};

TEST_F(PageFailureCentreTest, APageThatCannotComeInEndsTheCentresWaitOnceAndItsMenusComeWithIt) {
  const std::string url = server.url("Nimbra/App/Init.php?m=init_Home_System");
  ASSERT_TRUE(waitFor([&] { return right()->log->count("display:") == 1; })) << "the work centre's own page";
  server.on("Init.php", [](const server::Request&) {
    server::Reply reply = server::Reply::text("", "text/html");
    reply.failure = server::Reply::Failure::CloseConnection;
    return reply;
  });
  right()->log->calls.clear();
  showPage(url);
  ASSERT_TRUE(waitFor([&] { return page->failureNote() && !page->failureNote()->isHidden(); }));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(right()->log->calls, (std::vector<std::string>{"removeLoading", "display:13"}))
      << "the centre still waits for a page that did not come";
  EXPECT_TRUE(right()->lastArgument.empty());

  // The quiet attempts while the server stays away tell the centre nothing
  // more: its area is not built again under the person's finger.
  const size_t loads = homePageLoads();
  advance(WebViewController::kRetrySeconds + 0.5);
  ASSERT_TRUE(waitFor([&] { return homePageLoads() == loads + 1 && !page->webView()->isLoading(); }));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(right()->log->calls.size(), 2u);

  // Back: the page comes in with its menus, which go to the centre.
  server.clearScripts();
  advance(WebViewController::kRetrySeconds + 0.5);
  ASSERT_TRUE(waitFor([&] { return page->hasMenu(); })) << "the page never came in";
  EXPECT_EQ(right()->log->calls.back(), "display:13");
  EXPECT_EQ(right()->lastArgument.web, page->webView());
  EXPECT_FALSE(right()->lastArgument.menuarray.empty());
}

}  // namespace
}  // namespace nimbra::test
