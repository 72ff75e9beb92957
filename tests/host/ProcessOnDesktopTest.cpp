// A workflow request in the desktop window, as `nimbra --demo` runs it,
// with the demo's form page running in the browser engine: the operations
// that need a choice ask for it before anything is sent (forward the
// people, seal the seal), and the form's electronic signature chosen from
// the approval panel reaches the panel and goes with the submission.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "contacts/browse/QuelorCommonCtrl.h"
#include "contacts/picker/BrowserView.h"
#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "home/SliderViewController.h"
#include "platform/base/Url.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/StackMenu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "server/DemoWorkflowForms.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/TestServer.h"
#include "widgets/MyBackButton.h"
#include "widgets/PopoverView.h"
#include "workflow/chart/ProcessViewController.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/opinions/OpinionAttachments.h"
#include "workflow/parts/SubmitView.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"
#include "workflow/status/StateViewController.h"
#include "home/ProcessScreens.h"

namespace nimbra::test {
namespace {

using Screen = workflow::ParentViewController;

class ProcessOnDesktopTest : public ClientOnDesktop {
 protected:
  // Logs in and opens row `row` of the workflow list by mouse; ends when
  // its form has loaded.
  std::shared_ptr<Screen> openRequest(int row) {
    auto list = openWorkflowList(row);
    if (!list) return nullptr;
    return openRow(list, row, true);
  }

  // Logs in and opens the workflow list; ends when at least `rows` + 1 of
  // its rows are there.
  std::shared_ptr<ListView> openWorkflowList(int rows) { return openMenuList(0, "the workflow entry", rows); }

  // Clicks row `row` of `list`; ends when the request's screen has loaded
  // its form (and, when `withOperations`, built its operations).
  std::shared_ptr<Screen> openRow(const std::shared_ptr<ListView>& list, int row, bool withOperations) {
    const std::string id = platform::stringOf(list->data()[static_cast<size_t>(row)], "id");
    // A row below the list's bottom: the wheel brings it up, as a person's would.
    wheelRowIntoView(list, row);
    if (HasFatalFailure()) return nullptr;
    clickWhenReachable(list->theTable()->cellForRow(platform::IndexPath(row, 0)), "the request's row");
    if (HasFatalFailure()) return nullptr;
    // The screen shown for this request (the client keeps the screens that
    // show).
    auto shownFor = [&]() -> std::shared_ptr<Screen> {
      for (const auto& held : nimbra::ProcessScreens::shared().shown()) {
        auto s = std::dynamic_pointer_cast<Screen>(held);
        if (s && s->isViewLoaded() && s->view()->superview() && s->model.address().detail == id) return s;
      }
      return nullptr;
    };
    std::shared_ptr<Screen> screen;
    EXPECT_TRUE(waitUntil([&] {
      screen = shownFor();
      return screen && screen->menuVC && screen->menuVC->editBtn && !screen->menuVC->menuWebView->isLoading() &&
             screen->model.markers.webLoaded == "webLoaded" &&
             (!withOperations || !screen->operationButtons.empty()) && ServerCall::shared().pending() == 0;
    })) << "the screen of " << id << " never showed its form" << (withOperations ? " and operations" : "") << ": "
            << (screen ? "form " + screen->model.markers.webLoaded + ", " +
                             std::to_string(screen->operationButtons.size()) + " operations"
                       : std::string("no screen shown"))
            << ", " << ServerCall::shared().pending() << " calls out";
    waitForSettledScreen("the request's screen coming in");
    if (screen) watchForm(screen);
    return screen;
  }

  // Opens the approval panel and, when `opinion` is not empty, types it.
  std::shared_ptr<workflow::opinions::HandleProcessViewController> openPanel(const std::shared_ptr<Screen>& screen,
                                                                            const std::string& opinion) {
    clickWhenReachable(screen->menuVC->editBtn, "the opinion button");
    if (HasFatalFailure()) return nullptr;
    EXPECT_TRUE(waitUntil([&] { return screen->handleVC && screen->handleVC->submitView; }));
    waitForStillScreen("the panel coming up");
    auto panel = screen->handleVC;
    if (!panel || opinion.empty()) return panel;
    clickWhenReachable(panel->detailView, "the opinion text");
    EXPECT_TRUE(waitUntil([&] { return panel->detailView->isFirstResponder(); }));
    typeText(opinion);
    EXPECT_TRUE(waitUntil([&] { return panel->opinionText() == opinion; }));
    return panel;
  }

  // Watches the form page of `screen`: `submitted()` is true once the page
  // went to the server's submit address, and `sent(name)` reads a value
  // the page sent there. (A successful submission closes the screen and
  // lets its form go: the web view is held here.)
  void watchForm(const std::shared_ptr<Screen>& screen) { form_ = screen->menuVC->menuWebView; }
  bool submitted() {
    const std::string now = form_ ? form_->currentURL() : "";
    if (submitAddress_.empty() && now.find("method=submitwf") != std::string::npos) submitAddress_ = now;
    return !submitAddress_.empty();
  }
  std::string sent(const std::string& name) const {
    const auto parsed = platform::url::parse(submitAddress_);
    if (!parsed) return "";
    for (const auto& [key, value] : parsed->queryItems())
      if (key == name) return value;
    return "";
  }
  platform::WebView::Ptr form_;
  std::string submitAddress_;

  // The person picker the form embedded in the screen, once it is there.
  static std::shared_ptr<contacts::BrowserView> picker(const std::shared_ptr<Screen>& screen) {
    for (const auto& child : screen->childViewControllers())
      if (auto p = std::dynamic_pointer_cast<contacts::BrowserView>(child)) return p;
    return nullptr;
  }

  // The browse list presented over `from` (or over what `from` presents).
  static std::shared_ptr<contacts::QuelorCommonCtrl> browseList(std::shared_ptr<platform::ViewController> from) {
    for (auto shown = from ? from->presentedViewController() : nullptr; shown; shown = shown->presentedViewController())
      if (auto list = std::dynamic_pointer_cast<contacts::QuelorCommonCtrl>(shown)) return list;
    return nullptr;
  }

  // Chooses the first row of a browse list and confirms, by mouse.
  void chooseFirstRow(const std::shared_ptr<contacts::QuelorCommonCtrl>& list) {
    ASSERT_TRUE(waitUntil([&] {
      return list->personTableView && list->personTableView->cellForRow(platform::IndexPath(0, 0)) &&
             ServerCall::shared().pending() == 0;
    })) << "the browse list never showed its rows";
    waitForStillScreen("the browse list coming up");
    clickWhenReachable(list->personTableView->cellForRow(platform::IndexPath(0, 0)), "the first row");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return list->getSelectedID().size() == 1; })) << "the click chose nothing";
    clickWhenReachable(list->okButton, "the browse list's OK");
  }
};

// A form reads as a form: the demo's links for trying the client's
// commands by hand are folded under one line, not shown under every form.
TEST_F(ProcessOnDesktopTest, TheFormShowsNoRowOfCommandLinks) {
  auto screen = openRequest(0);
  if (HasFatalFailure() || !screen) return;
  auto web = screen->menuVC->menuWebView;
  const std::string shown = web->stringByEvaluatingJavaScript("document.body.innerText");
  ASSERT_NE(shown.find("申请人"), std::string::npos) << "no form shown: " << shown;
  for (const char* link : {"附件就绪", "加载完成", "上传图片", "扫一扫"})
    EXPECT_EQ(shown.find(link), std::string::npos) << link << " shows under the form";
  EXPECT_NE(shown.find("演示：客户端命令"), std::string::npos) << "the folded links are not offered";
}

// The approval panel's words fit their places: the phrases title was cut
// at its descenders and the opinion's placeholder at 150 points.
TEST_F(ProcessOnDesktopTest, ThePanelsWordsFitTheirPlaces) {
  auto screen = openRequest(0);
  if (HasFatalFailure() || !screen) return;
  auto panel = openPanel(screen, "");
  if (HasFatalFailure() || !panel) return;
  waitForSettledScreen("the panel");
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/opinion_panel.png");
  const auto cut = screens::cutLabels(panel->view());
  EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

// What the form says is missing before an operation stays until it is
// read: an alert with a button (the self-closing one went in under a
// second), which Escape closes.
TEST_F(ProcessOnDesktopTest, TheFormsMissingOpinionIsSaidUntilRead) {
  auto screen = openRequest(1);  // 5034: an opinion is required
  if (HasFatalFailure() || !screen) return;
  ASSERT_FALSE(screen->operationButtons.empty());
  clickWhenReachable(screen->operationButtons[0], "the first operation");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return platform::AlertView::topAlert() != nullptr; })) << "nothing was said";
  auto said = platform::AlertView::topAlert();
  EXPECT_EQ(said->message, "请填写签字意见");
  EXPECT_EQ(said->numberOfButtons(), 1) << "the message closes by itself, unread";
  waitForStillScreen("the message coming up");
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return !said->isVisible(); })) << "Escape left the message up";
  EXPECT_FALSE(submitted());
}

// "请填写签字意见" leads to where the opinion is written: after the
// message's OK the approval panel is up with the caret in its opinion, and
// what the person types next goes there; pressed from the panel itself,
// the caret is back in the panel's opinion.
TEST_F(ProcessOnDesktopTest, TheMissingOpinionsOkLeavesTheCaretInTheOpinion) {
  auto screen = openRequest(1);  // 5034: an opinion is required
  if (HasFatalFailure() || !screen) return;
  struct Road {
    const char* what;
    bool fromPanel;
  };
  for (const Road& road : {Road{"the screen's bar", false}, Road{"the panel's bar", true}}) {
    SCOPED_TRACE(road.what);
    std::shared_ptr<platform::View> approve = screen->operationButtons.empty() ? nullptr : screen->operationButtons[0];
    if (road.fromPanel) {
      ASSERT_TRUE(screen->handleVC && screen->presentedViewController() == screen->handleVC)
          << "the panel is up from the first road";
      // The opinion of the first road taken back, by keys.
      pressKey(XK_BackSpace);
      pressKey(XK_BackSpace);
      ASSERT_TRUE(waitUntil([&] { return screen->handleVC->opinionText().empty(); }));
      approve = screen->handleVC->submitView->buttons.empty() ? nullptr : screen->handleVC->submitView->buttons[0];
    }
    clickWhenReachable(approve, "the approve button");
    if (HasFatalFailure()) return;
    std::shared_ptr<platform::AlertView> said;
    ASSERT_TRUE(waitUntil([&] { return (said = platform::AlertView::topAlert()) != nullptr; })) << "nothing was said";
    EXPECT_EQ(said->message, "请填写签字意见");
    waitForStillScreen("the message coming up");
    platform::View::Ptr ok;
    for (const auto& part : said->subviews())
      if (auto button = part->viewWithTag(1)) ok = button;
    clickWhenReachable(ok, "the message's OK");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return !said->isVisible(); })) << "OK left the message up";
    auto panel = screen->handleVC;
    ASSERT_TRUE(waitUntil([&] {
      panel = screen->handleVC;
      return panel && screen->presentedViewController() == panel && panel->detailView->isFirstResponder();
    })) << "no opinion box with the caret in it";
    waitForStillScreen("the panel coming up");
    typeText("同意");
    EXPECT_TRUE(waitUntil([&] { return panel->opinionText() == "同意"; }))
        << "the keys went elsewhere: " << panel->opinionText();
    EXPECT_FALSE(submitted());
  }
}

// Forward used to send the request at once, to nobody: now the person
// picker comes first, its back sends nothing, and the people chosen with
// OK go with the request.
TEST_F(ProcessOnDesktopTest, ForwardAsksForThePeopleBeforeSending) {
  auto screen = openRequest(1);  // 5034: an opinion is required
  if (HasFatalFailure() || !screen) return;
  auto panel = openPanel(screen, "ok");
  if (HasFatalFailure() || !panel) return;
  ASSERT_GE(panel->submitView->buttons.size(), 3u);
  clickWhenReachable(panel->submitView->buttons[2], "the panel's forward button");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::BrowserView> shown;
  ASSERT_TRUE(waitUntil([&] { return (shown = picker(screen)) != nullptr; })) << "forward asked for nobody";
  // Whatever the press sent has come back once nothing is out.
  waitForSettledScreen("the picker sliding in");
  EXPECT_FALSE(submitted()) << "forward sent the request before anyone was chosen";

  // Back: nothing goes, the request stays open.
  shown->backAction();
  ASSERT_TRUE(waitUntil([&] { return picker(screen) == nullptr; })) << "the picker's back kept it";
  waitForSettledScreen("the picker going");
  EXPECT_FALSE(submitted()) << "the picker's back sent the request";
  EXPECT_TRUE(platform::isInVisibleWindow(screen->view().get()));

  // Forward again (from the screen's own bar: the opinion is still there),
  // two people chosen: the request goes to them.
  ASSERT_GE(screen->operationButtons.size(), 3u);
  clickWhenReachable(screen->operationButtons[2], "the forward button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return (shown = picker(screen)) != nullptr; }));
  waitForStillScreen("the picker sliding in again");
  // What the picker's OK hands its opener.
  screen->menuVC->selectedPerson({{"2", "李四"}, {"3", "王五"}}, 0);
  ASSERT_TRUE(waitUntil([&] { return submitted(); })) << "the chosen people never reached the server";
  EXPECT_EQ(sent("operation"), "forward");
  EXPECT_EQ(sent("to"), "2,3");
  EXPECT_EQ(sent("remark"), "ok");
}

// Seal used to send at once without a seal: now the seal list comes first
// and the seal chosen goes with the request.
TEST_F(ProcessOnDesktopTest, SealAsksForTheSealBeforeSending) {
  auto screen = openRequest(1);
  if (HasFatalFailure() || !screen) return;
  auto panel = openPanel(screen, "ok");
  if (HasFatalFailure() || !panel) return;
  ASSERT_GE(panel->submitView->buttons.size(), 4u);
  clickWhenReachable(panel->submitView->buttons[3], "the panel's seal button");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::QuelorCommonCtrl> list;
  ASSERT_TRUE(waitUntil([&] { return (list = browseList(screen)) != nullptr; })) << "seal asked for no seal";
  EXPECT_FALSE(submitted()) << "seal sent the request before a seal was chosen";
  chooseFirstRow(list);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return submitted(); })) << "the seal never reached the server";
  EXPECT_EQ(sent("operation"), "seal");
  EXPECT_EQ(sent("seal"), "3");
}

// The panel's electronic signature: the signature list used to be refused
// (the screen was already presenting the panel). Now it shows over the
// panel, the chosen signature's picture shows in the panel, and the
// approval carries it.
TEST_F(ProcessOnDesktopTest, TheFormsSignatureGoesFromThePanelIntoTheSubmission) {
  auto screen = openRequest(5);  // 5030: the form offers its signature
  if (HasFatalFailure() || !screen) return;
  auto panel = openPanel(screen, "");
  if (HasFatalFailure() || !panel) return;
  clickWhenReachable(panel->functionBtn, "the panel's function button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return panel->stackMenu && panel->stackMenu->itemButtons().size() > 5; }))
      << "the panel offers no electronic signature";
  waitForStillScreen("the function menu opening");
  clickWhenReachable(panel->stackMenu->itemButtons()[5], "the electronic signature item");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::QuelorCommonCtrl> list;
  ASSERT_TRUE(waitUntil([&] { return (list = browseList(screen)) != nullptr; }))
      << "the signature list never showed";
  EXPECT_EQ(list->presentingViewController(), panel) << "the list shows over the panel";
  chooseFirstRow(list);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return panel->attachments->signatureView != nullptr; }))
      << "the signature never reached the panel; alerts: "
      << ::testing::PrintToString(platform::AlertView::shownMessages());
  auto picture = panel->attachments->signatureView->image();
  ASSERT_TRUE(picture);
  EXPECT_GT(picture->size().width, 1);
  ASSERT_TRUE(waitUntil([&] { return browseList(screen) == nullptr; })) << "the list stayed";
  waitForStillScreen("the list going");
  clickWhenReachable(panel->submitView->buttons[0], "the panel's approve button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return submitted(); })) << "the approval never reached the server";
  EXPECT_EQ(sent("operation"), "approve");
  EXPECT_EQ(sent("signature"), "3");
}

// The client logs in to a server of the test's that answers as the demo
// does, except that the first submission of a form gets an error page.
class ProcessAnswerOnDesktopTest : public ProcessOnDesktopTest {
 protected:
  void beforeClientStarts() override {
    oa = std::make_unique<TestServer>();
    auto submit = oa->demo().methodHandler("submitwf");
    oa->onMethod("submitwf", [this, submit](const RecordedRequest& r) {
      if (submissions_++ == 0)
        return server::Reply::text("<html><body><h1>500 Internal Server Error</h1></body></html>",
                                   "text/html; charset=utf-8", 500);
      return submit(oa->demo(), r);
    });
    useOwnServer(oa->port());
  }
  void TearDown() override {
    ProcessOnDesktopTest::TearDown();
    oa.reset();
  }
  // Button `index` of a shown alert (its tag is the index + 1).
  static platform::View::Ptr buttonOf(const platform::AlertView& alert, int index) {
    for (const auto& part : alert.subviews())
      if (auto found = part->viewWithTag(index + 1)) return found;
    return nullptr;
  }

  std::unique_ptr<TestServer> oa;
  std::atomic<int> submissions_{0};
};

// An approval answered with the server's error page, in the window: the
// screen, the form and the opinion typed into the panel stay, the person
// reads why, and a click on "Try again" sends it once more; the server
// has it once.
TEST_F(ProcessAnswerOnDesktopTest, AnErrorPageKeepsTheOpinionAndTryAgainSendsItOnce) {
  auto screen = openRequest(1);  // 5034: an opinion is required
  if (HasFatalFailure() || !screen) return;
  const std::string opinion = "再议：预算超出";
  auto panel = openPanel(screen, opinion);
  if (HasFatalFailure() || !panel) return;
  ASSERT_FALSE(panel->submitView->buttons.empty());
  clickWhenReachable(panel->submitView->buttons[0], "the panel's approve button");
  if (HasFatalFailure()) return;
  std::shared_ptr<platform::AlertView> told;
  ASSERT_TRUE(waitUntil([&] {
    told = platform::AlertView::topAlert();
    return told && told->numberOfButtons() == 2;
  })) << "nothing was said; alerts: " << ::testing::PrintToString(platform::AlertView::shownMessages());
  waitForStillScreen("the failure coming up");
  if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
    screenshot()->writePng(std::string(dir) + "/desktop_submission_not_answered.png");
  EXPECT_NE(told->message.find(nimbra::failureWords(ServerFailure::ServerStatus, "", "")), std::string::npos)
      << told->message;
  EXPECT_TRUE(platform::isInVisibleWindow(screen->view().get())) << "the screen stays";
  auto web = screen->menuVC->menuWebView;
  EXPECT_NE(web->stringByEvaluatingJavaScript("document.body.innerText").find("申请人"), std::string::npos)
      << "the form is still shown";
  EXPECT_EQ(screen->handleVC, panel);
  EXPECT_EQ(panel->opinionText(), opinion);
  EXPECT_EQ(oa->requestsTo("client.do", "submitwf").size(), 1u);

  clickWhenReachable(buttonOf(*told, 1), "Try again");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !screen->view()->superview() && ServerCall::shared().pending() == 0; }))
      << "the second try did not go through; alerts: " << ::testing::PrintToString(platform::AlertView::shownMessages());
  EXPECT_TRUE(submitted());
  EXPECT_EQ(sent("remark"), opinion);
  EXPECT_EQ(oa->requestsTo("client.do", "submitwf").size(), 2u) << "the first try and one more";
  auto submissions = server::workflowSubmissions(oa->demo());
  ASSERT_TRUE(submissions);
  const auto stored = submissions->opinions(Session::current().login().resultServerSessionKey(), "5034");
  ASSERT_EQ(stored.size(), 1u) << "the server has it once";
  EXPECT_EQ(platform::stringOf(stored.front(), "remark"), opinion);
}

// Every listed demo request opens a screen that finishes: its form with
// operations (5033 awaits its sign-in and has none), a chart and a status
// that are drawn or say why they are not (never "Loading" for ever), no
// alert, and Back leads to the list. The expired-session fixture no longer
// lies among them: no row logs the user out. The rows are walked a page
// per test, so each stays well inside ctest's limit on a loaded machine.
class ProcessRowsOnDesktopTest : public ProcessOnDesktopTest {
 protected:
  void walkRows(int first, int last) {
    auto list = openWorkflowList(std::min(first, 9));
    if (HasFatalFailure() || !list) return;
    for (int row = first; row <= last; ++row) {
      // The wheel brings the row in, loading the list's next pages.
      wheelRowIntoView(list, row);
      if (HasFatalFailure()) return;
      const std::string id = platform::stringOf(list->data()[static_cast<size_t>(row)], "id");
      SCOPED_TRACE("row " + std::to_string(row) + ", request " + id);
      auto screen = openRow(list, row, id != "5033");
      if (HasFatalFailure() || !screen) return;
      EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
      // The chart, then the status, from the title's list.
      for (int tab : {1, 2}) {
        clickWhenReachable(screen->titleBtn, "the title");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitUntil([&] { return screen->popOverview && !screen->popOverview->isHidden(); }))
            << "the title opened no tab list";
        waitForStillScreen("the tab list opening");
        clickWhenReachable(screen->popOverview->tableView->cellForRow(platform::IndexPath(tab, 0)), "a tab's entry");
        if (HasFatalFailure()) return;
        auto chart = std::dynamic_pointer_cast<workflow::ProcessViewController>(screen->controllers[1]);
        auto status = std::dynamic_pointer_cast<workflow::StateViewController>(screen->controllers[2]);
        ASSERT_TRUE(chart && status);
        const auto& shown = screen->controllers[static_cast<size_t>(tab)];
        auto finished = [&] {
          if (tab == 1 && chart->flowchart) return true;
          if (tab == 2 && status->topBar) return true;
          // Or it says why, and no longer cycles.
          return shown->loadLab() && !shown->timer();
        };
        ASSERT_TRUE(waitUntil(finished)) << (tab == 1 ? "the chart" : "the status") << " kept loading";
        if (tab == 1) {
          EXPECT_TRUE(chart->flowchart) << "the chart failed: " << chart->loadLab()->text();
        } else {
          EXPECT_TRUE(status->topBar) << "the status failed: " << status->loadLab()->text();
        }
      }
      // Back to the list.
      std::shared_ptr<platform::View> back;
      for (const auto& sub : screen->view()->subviews())
        if (std::dynamic_pointer_cast<MyBackButton>(sub)) back = sub;
      ASSERT_TRUE(back);
      clickWhenReachable(back, "the screen's back");
      if (HasFatalFailure()) return;
      ASSERT_TRUE(waitUntil([&] { return !screen->view()->superview() && ServerCall::shared().pending() == 0; }))
          << "Back left the screen up";
      EXPECT_TRUE(Session::current().login().resultServerSessionKey().size() > 0) << "logged out";
      waitForStillScreen("the screen closing");
    }
  }
};

TEST_F(ProcessRowsOnDesktopTest, EveryRowOfTheFirstPageOpensAWorkingScreen) { walkRows(0, 9); }
TEST_F(ProcessRowsOnDesktopTest, EveryRowOfTheSecondPageOpensAWorkingScreen) { walkRows(10, 19); }
TEST_F(ProcessRowsOnDesktopTest, EveryRowOfTheThirdPageOpensAWorkingScreen) { walkRows(20, 29); }
TEST_F(ProcessRowsOnDesktopTest, EveryRowOfTheLastPageOpensAWorkingScreen) { walkRows(30, 34); }

}  // namespace
}  // namespace nimbra::test
