// The two pickers as a user meets them, with a finger on the window and the
// demo server on loopback: the alert settings from the personal centre's
// row, saved and reopened; the new-process picker presented as the speech
// assistant presents it, searched, and a workflow started.
#include <gtest/gtest.h>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "home/RightViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/WebView.h"
#include "platform/base/NotificationCenter.h"
#include "server/DemoNewProcess.h"
#include "server/DemoWorkflowForms.h"
#include "tests/support/FormPageScripts.h"
#include "tests/workflow_pickers/PickerFixture.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"
#include "tests/support/ProcessScreensClosed.h"

namespace pickertest {
namespace {

using platform::Value;

class PickersEndToEndTest : public PickerFixture {};

TEST_F(PickersEndToEndTest, AlertSettingsFromThePersonalCentreSavedAndReopened) {
  loadDirectoryTree();
  // The personal centre as the drawer's right panel shows it while the
  // workflow module is the current one.
  auto panel = std::make_shared<nimbra::RightViewController>();
  auto stack = platform::NavigationController::withRoot(panel);
  stack->setNavigationBarHidden(true);
  window->setRootViewController(stack);
  window->layoutIfNeeded();
  ASSERT_TRUE(idle());
  advance();
  panel->displayFunctionViewWithModule(Value{{"module", "1"}, {"component", "1"}, {"label", "流程"}}, {});
  advance();
  auto row = panel->functionView()->viewWithTag(nimbra::RightViewController::kProcessAlertTag);
  ASSERT_TRUE(row);
  driver.tap(row);
  advance();
  ASSERT_TRUE(idle());
  advance();
  auto settings = std::dynamic_pointer_cast<Settings>(stack->topViewController());
  ASSERT_TRUE(settings);
  // The demo tree with the saved list (202) applied.
  auto rows = settings->settings.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]->isChoosen(), "0");

  // Open 人事流程, untick 请假申请 (101), save, OK.
  tapRow(settings->tableView, 0);
  auto cell = settings->tableView->cellForRow(platform::IndexPath::forRow(1, 0));
  ASSERT_TRUE(cell);
  std::shared_ptr<platform::Button> box;
  for (const auto& v : cell->contentView()->viewWithTag(Settings::kRowViewTag)->subviews())
    if (auto b = std::dynamic_pointer_cast<platform::Button>(v)) box = b;
  ASSERT_TRUE(box);
  driver.tap(box);
  advance();
  driver.tap(std::static_pointer_cast<platform::View>(settings->rightButton));
  advance();
  ASSERT_TRUE(platform::AlertView::topAlert());
  platform::AlertView::topAlert()->pressButton(1);
  ASSERT_TRUE(idle());
  advance(1);
  EXPECT_EQ(nimbra::server::savedBlackWorkFlows(server.demo()), std::vector<std::string>{"101,202"});

  // Back, and in again: still unticked.
  driver.tap(settings->navBar->viewWithTag(nimbra::MyNavBar::kLeftTag));
  advance();
  ASSERT_EQ(stack->topViewController(), panel);
  driver.tap(panel->functionView()->viewWithTag(nimbra::RightViewController::kProcessAlertTag));
  advance();
  ASSERT_TRUE(idle());
  advance();
  auto again = std::dynamic_pointer_cast<Settings>(stack->topViewController());
  ASSERT_TRUE(again);
  ASSERT_NE(again, settings);
  tapRow(again->tableView, 0);
  EXPECT_EQ(again->settings.rows()[1]->workflowid(), "101");
  EXPECT_EQ(again->settings.rows()[1]->isChoosen(), "0");
  EXPECT_EQ(again->settings.rows()[2]->isChoosen(), "1");
  window->setRootViewController(nullptr);
}

TEST_F(PickersEndToEndTest, ANewRequestStartedFromASearchOpensItsForm) {
  auto picker = presentPicker();
  ASSERT_TRUE(picker);
  type(picker, "出差", true);
  ASSERT_TRUE(idle());
  advance();
  ASSERT_EQ(shown(*picker), std::vector<std::string>{"+人事流程"});
  tapRow(picker->tableView, 0);
  tapRow(picker->tableView, 1);
  auto screen = std::dynamic_pointer_cast<nimbra::workflow::ParentViewController>(picker->opened.lock());
  ASSERT_TRUE(screen);
  auto web = screen->menuVC->menuWebView;
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    return nimbra::ServerCall::shared().pending() == 0 && !web->isLoading() && !web->currentURL().empty();
  }));
  advance();
  EXPECT_NE(web->currentURL().find("createwf.jsp?workflowid=102"), std::string::npos);
  EXPECT_FALSE(server.requestsTo("createwf.jsp").empty());
  screen->view()->removeFromSuperview();
  nimbra::test::closeProcessScreens();
}

// A new request started from the picker is submitted as the user submits
// it: the form page posts with the session key it reads from its own
// address, so the server keeps the request and the user stays logged in.
TEST_F(PickersEndToEndTest, ANewRequestStartedFromThePickerIsSubmittedAndStored) {
  auto& data = nimbra::Session::current();
  const std::string key = data.login().resultServerSessionKey();
  ASSERT_FALSE(key.empty());
  int logouts = 0;
  auto watching = platform::NotificationCenter::defaultCenter().observe(
      "logout", [&](const platform::Notification&) { ++logouts; });
  auto picker = presentPicker();
  ASSERT_TRUE(picker);
  type(picker, "出差", true);
  ASSERT_TRUE(idle());
  advance();
  tapRow(picker->tableView, 0);
  tapRow(picker->tableView, 1);
  auto screen = std::dynamic_pointer_cast<nimbra::workflow::ParentViewController>(picker->opened.lock());
  ASSERT_TRUE(screen && screen->menuVC);
  auto web = screen->menuVC->menuWebView;
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    return nimbra::ServerCall::shared().pending() == 0 && !web->isLoading() && !web->currentURL().empty();
  }));
  // The form's scripts answer as the demo page's JavaScript does; shown
  // again, the page builds its operation bar.
  nimbra::test::answerFormScripts(web);
  web->reload();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return nimbra::ServerCall::shared().pending() == 0 && !web->isLoading(); }));
  advance();
  ASSERT_EQ(screen->operationButtons.size(), 1u);
  driver.tap(screen->operationButtons[0]);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return !server.requestsTo("client.do", "submitwf").empty() && nimbra::ServerCall::shared().pending() == 0 &&
           !web->isLoading();
  }));
  advance();
  const auto posted = server.requestsTo("client.do", "submitwf");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].paramOr("sessionkey"), key) << posted[0].target;
  EXPECT_EQ(nimbra::server::workflowSubmissions(server.demo())->opinions(key, "new").size(), 1u)
      << "the server keeps the request";
  EXPECT_EQ(logouts, 0) << "the user is still logged in";
  if (screen->view()->superview()) screen->view()->removeFromSuperview();
  nimbra::test::closeProcessScreens();
}

}  // namespace
}  // namespace pickertest
