// The process screen's frame around the form: who hears what, the loading
// overlay, the tab list, the next-step screen, going back and closing.
#include <gtest/gtest.h>

#include "core/ServerCall.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "server/ServerTypes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ProcessFixture.h"
#include "home/ProcessScreens.h"

namespace workflowtest {
namespace {

using platform::Value;
using nimbra::workflow::NextProcessViewController;

class ProcessScreenTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    platform::LocationSimulator::setServicesEnabled(false);
  }
  // Follows `href` on the screen's form as a tap on a link would.
  static bool follow(const std::shared_ptr<Screen>& screen, const std::string& href) {
    return screen->menuVC->menuWebView->clickLink(href);
  }
  std::shared_ptr<NextProcessViewController> nextStepOf(const std::shared_ptr<Screen>& screen) {
    return std::dynamic_pointer_cast<NextProcessViewController>(screen->presentedViewController());
  }
};

TEST_F(ProcessScreenTest, ANextStepAndItsParentEachHearOnlyTheirOwnForm) {
  auto parent = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(parent));
  const std::string related = server.url("mobile/plugin/1/client.jsp?fromRequestid=5034&module=1&detailid=5033");
  EXPECT_FALSE(follow(parent, related));
  advance();
  auto next = nextStepOf(parent);
  ASSERT_TRUE(next) << "the next step is presented over its parent";
  EXPECT_EQ(next->model.webURL(), related);
  EXPECT_TRUE(next->isNextStep());
  ASSERT_TRUE(waitLoaded(next));
  // Its own page, followed again inside it, is asked for in place (by the
  // screen's model, which shows it as it shows the form): no further next
  // step.
  const size_t asked = server.requestsTo("client.jsp").size();
  EXPECT_FALSE(follow(next, related)) << "the model's to ask for, not the web view's";
  EXPECT_EQ(nextStepOf(next), nullptr);
  ASSERT_TRUE(waitLoaded(next));
  EXPECT_EQ(server.requestsTo("client.jsp").size(), asked + 1);
  advance();
  while (auto told = platform::AlertView::topAlert()) told->pressButton(told->cancelButtonIndex());

  // The next step's form asks for the upload panel: only it opens one.
  answerFormScripts(next);
  EXPECT_FALSE(follow(next, "nimbra:upload:setUpload:0:300:clearUpload"));
  EXPECT_EQ(next->media->uploadRequest,
            (Value{{"function", "setUpload"}, {"index", "0"}, {"top", "300"}, {"clearAppendix", "clearUpload"}}));
  EXPECT_TRUE(parent->media->uploadRequest.is_null());
  // And the parent's own form reaches only the parent.
  EXPECT_FALSE(follow(parent, "/download.do?fileid=1&filename=plan.pdf"));
  EXPECT_FALSE(parent->media->annexRequest.is_null());
  EXPECT_TRUE(next->media->annexRequest.is_null());

  // Closing the next step leaves the parent, its tabs and "style" as they were.
  next->goMainView();
  advance();
  EXPECT_EQ(parent->presentedViewController(), nullptr);
  EXPECT_TRUE(parent->menuVC);
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey("style").value_or(""), "1");
  size_t fromParent = 0;
  for (const auto& post : log.named("refreshListByWeb")) fromParent += post.sender == parent.get();
  EXPECT_EQ(fromParent, 1u) << "its one load; the next step's back tells no list";
  EXPECT_EQ(log.named("refreshListByWeb").back().sender, next.get()) << "the next step's last load";
}

TEST_F(ProcessScreenTest, TheOverlayKeepsItsLastTextWithoutALabel) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  auto channel = screen->channel();
  channel->post("showLoadingView", Value{{"label", "正在提交"}});
  EXPECT_FALSE(screen->loadingView->isHidden());
  channel->post("hideLoadingView");
  EXPECT_TRUE(screen->loadingView->isHidden());
  channel->post("showLoadingView");
  EXPECT_FALSE(screen->loadingView->isHidden());
  EXPECT_EQ(screen->loadingLabel->text(), "正在提交");
  EXPECT_EQ(screen->view()->subviews().back(), screen->loadingView) << "in front";
  // Another screen's (or nobody's, on the bus) post does not reach it.
  platform::NotificationCenter::defaultCenter().post("hideLoadingView", screen.get());
  EXPECT_FALSE(screen->loadingView->isHidden());
  auto other = open(addressOf("5033"));
  other->channel()->post("hideLoadingView");
  EXPECT_FALSE(screen->loadingView->isHidden());
}

TEST_F(ProcessScreenTest, TheTitleOpensTheTabListOnceTheFormHasLoaded) {
  auto screen = open(addressOf("5034"));
  screen->titleTapped();
  EXPECT_FALSE(screen->popOverview) << "nothing before the form loaded";
  ASSERT_TRUE(waitLoaded(screen));
  screen->titleTapped();
  ASSERT_TRUE(screen->popOverview);
  EXPECT_EQ(screen->popOverview->groupArr.size(), 3u);
  EXPECT_FALSE(screen->pointView->isHidden());

  // Index 4 only closes the list.
  auto top = screen->contentView->subviews().back();
  screen->resetItemLabel(4);
  EXPECT_TRUE(screen->backView->isHidden());
  EXPECT_EQ(screen->contentView->subviews().back(), top);

  // The form lists attachments now, but a list built with three keeps three.
  EXPECT_FALSE(follow(screen, "nimbra:attachmentsReadyMessage"));
  EXPECT_EQ(log.count("hasAttachments"), 1u);
  EXPECT_EQ(screen->model.answers.attachVCDictionary["fileattach"].size(), 6u);
  screen->titleTapped();
  EXPECT_EQ(screen->popOverview->groupArr.size(), 3u);
  EXPECT_FALSE(screen->backView->isHidden());

  // Choosing "Flow Chart" shows that tab and names it on the title.
  screen->didSelectRow(1, screen->popOverview->groupArr[1]);
  EXPECT_EQ(screen->titleBtn->titleForState(platform::ControlState::Normal).value_or(""), screen->popOverview->groupArr[1]);
  EXPECT_EQ(screen->contentView->subviews().back(), screen->controllers[1]->tabController()->view());
  EXPECT_TRUE(screen->backView->isHidden());
}

TEST_F(ProcessScreenTest, BackTellsTheListWhatIsSetClosesAndKeepsAnotherScreensLoad) {
  auto description = addressOf("5034");
  description["subject"] = "报销审批";
  description["processURL"] = "http://elsewhere/client.jsp";
  auto first = open(description);
  ASSERT_TRUE(waitLoaded(first));
  log.clear();

  // A second screen's form is still on its way when the first goes back.
  server.setDelay(0.3);
  auto second = open(addressOf("5033"));
  first->goMainView();
  ASSERT_EQ(log.count("refreshListByWeb"), 1u);
  EXPECT_EQ(log.named("refreshListByWeb")[0].info,
            (Value{{"group", "g1"}, {"module", "1"}, {"scope", "1"}, {"type", "1"}, {"detail", "5034"},
                   {"subject", "报销审批"}}));
  EXPECT_FALSE(platform::UserDefaults::standardUserDefaults().stringForKey("style").has_value());
  EXPECT_EQ(first->view()->superview(), nullptr);
  EXPECT_FALSE(first->menuVC);

  ASSERT_TRUE(waitLoaded(second)) << "the other screen's load went on";
  server.setDelay(0);
  EXPECT_EQ(second->model.markers.menuIsLoad, "menuIsLoad");
}

TEST_F(ProcessScreenTest, AShownScreenStaysAliveUntilItsBackClosesIt) {
  std::weak_ptr<Screen> oldest;
  {
    auto screen = open(addressOf("5034"));
    oldest = screen;
    ASSERT_TRUE(waitLoaded(screen));
  }
  for (const char* detail : {"5033", "5033", "5033"}) ASSERT_TRUE(waitLoaded(open(addressOf(detail))));
  EXPECT_EQ(nimbra::ProcessScreens::shared().shown().size(), 4u) << "all four show";
  auto screen = oldest.lock();
  ASSERT_TRUE(screen) << "still shown, still alive";
  EXPECT_TRUE(screen->view()->superview());
  screen->goListView();
  screen.reset();
  EXPECT_EQ(nimbra::ProcessScreens::shared().shown().size(), 3u);
  EXPECT_TRUE(oldest.expired()) << "closed, let go";
}

}  // namespace
}  // namespace workflowtest
