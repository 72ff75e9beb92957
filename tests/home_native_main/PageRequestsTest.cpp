// The hub's smaller services for pages: the busy indicator, the map of a
// micro-blog entry's position (a route of the hub) and the attachment
// viewer presented over the main screen.
#include <string>
#include <thread>

#include "home/services/MicroBlog.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "tests/home_native_main/NativeHubFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

class PageRequestsTest : public NativeHubFixture {
 protected:
  static void post(const char* name, const Value& info = Value()) {
    platform::NotificationCenter::defaultCenter().post(name, nullptr, info);
    platform::MainLoop::shared().drainMain();
  }
};

TEST_F(PageRequestsTest, TheBusyIndicatorComesToTheFrontAndAnyThreadMayHideIt) {
  post(services::notification::kShowLoading, Value{{"label", "Uploading the signature"}});
  auto indicator = hub->pageServices().busy().indicator();
  ASSERT_TRUE(indicator);
  EXPECT_TRUE(indicator->isShowing());
  EXPECT_TRUE(indicator->progressBar->isHidden());
  EXPECT_EQ(indicator->label->text(), "Uploading the signature");
  EXPECT_EQ(hub->view()->subviews().back(), indicator);
  keepPng("hub-loading");

  // The directory cache hides it from its own threads.
  std::thread([] { platform::NotificationCenter::defaultCenter().post(services::notification::kHideLoading); }).join();
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(indicator->isShowing());

  // An empty label keeps the text shown last.
  post(services::notification::kShowLoading, Value{{"label", ""}});
  EXPECT_TRUE(indicator->isShowing());
  EXPECT_EQ(indicator->label->text(), "Uploading the signature");
}

// A client without the micro-blog map page: the link is said to be not
// available and the item page stays (the route to a registered map page is
// tested with the router).
TEST_F(PageRequestsTest, APositionMapWithoutAMapPageIsSaidAndThePageStays) {
  platform::ClassRegistry::shared().unregister(services::classname::kMicroBlogMapView);
  auto page = hostItemPage();
  const auto module = hub->currModule();
  followPageLink(page, "nimbra:showBlogLocation:");
  EXPECT_EQ(hub->currModule(), module);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_NE(alert->message.find(platform::localizedString("ModuleNotInThisVersion")), std::string::npos);

  // A request without the entry is no map request.
  hub->showView(std::string("g"), std::string("3"), std::string("4"), std::string("8023"), std::string("2"),
                std::nullopt, Value());
  post(services::notification::kShowMapView, Value{{"other", "1"}});
  EXPECT_EQ(hub->currModule(), "3");
}

TEST_F(PageRequestsTest, AnAttachmentOpensTheViewerInANavigationControllerOverTheMainScreen) {
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/mobile/download.do?id=7";
  post(services::notification::kShowAttachmentByWeb, Value{{"url", url}});
  settleAnimations();
  auto presented = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
  ASSERT_TRUE(presented) << "the viewer comes wrapped";
  ASSERT_EQ(presented->viewControllers().size(), 1u);
  EXPECT_EQ(presented->viewControllers()[0]->className(), services::classname::kDocumentsViewController);
}

}  // namespace
}  // namespace nimbra::test
