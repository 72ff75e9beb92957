// Spoken commands carried out on the home after a real login (the
// in-process demo server): the work centre's speech button pushes the
// assistant, a sentence is typed to the recogniser as the user would say
// it, and the command ends where the user expects: the phone dials, a
// workflow form lies on the window, the schedule form opens with the title
// and the time said.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/PersonLists.h"
#include "home/MainViewController.h"
#include "home/WorkCenterViewController.h"
#include "im/home/PersonListViewController.h"
#include "core/ServerCall.h"
#include "directory/BrowserData.h"
#include "home/services/Home.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Render.h"
#include "platform/device/SpeechRecognizer.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "core/MobileUtils.h"
#include "schedule/ScheduleNewView.h"
#include "schedule/ScheduleView.h"
#include "server/DemoWorkflowForms.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechViewController.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"
#include "tests/support/FormPageScripts.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/LoginPages.h"
#include "home/ProcessScreens.h"

namespace nimbra::test {
namespace {

class SpokenCommands : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    if (HasFatalFailure()) return;
    // The directory the person search looks through, as the home's job
    // fetches it: a run from the start, ticked all through the wait (the
    // home's timer ticks at most once a second; a tick with nothing due
    // changes nothing), until it has completed, its cache is built and the request helper has made
    // its lists of people from the stored tables. A wait on "nothing under
    // way" instead can end between two steps of the run: each queue's wait
    // also runs the other's replies, which start new work behind it.
    auto browser = BrowserData::sharedInstance();
    browser->reset();
    auto& net = NetAccess::sharedNetAccess();
    const bool synced = waitFor([&] {
      browser->updateData();
      const auto& state = browser->syncState();
      return state.isUpdated && state.isCached && browser->isDirectoryReady() && net.waitForJobs();
    });
    ASSERT_TRUE(synced) << "the directory sync never completed: " << browser->syncState().lastFailure;
    ASSERT_FALSE(nimbra::PersonLists::sharedInstance()->allPersonArray()->empty());
    openAssistant();
  }

  void openAssistant() {
    auto work = centre<WorkCenterViewController>();
    ASSERT_TRUE(work && work->speechButton());
    nav = work->navigationController();
    driver.tap(work->speechButton());
    advance();
    assistant = std::dynamic_pointer_cast<speech::SpeechViewController>(nav->topViewController());
    ASSERT_TRUE(assistant);
  }

  // Says `sentence` into the microphone and lets the command run its course.
  void command(const std::string& sentence) {
    platform::SpeechInput::say(sentence);
    driver.tap(assistant->voiceButton());
    advance(5);
    ASSERT_TRUE(idle());
    advance();
  }

  std::string lastRow() const {
    const auto& rows = assistant->session().rows();
    return rows.empty() ? "" : std::get<speech::DialogueModel>(rows.back()).text;
  }

  platform::NavigationController::Ptr nav;
  std::shared_ptr<speech::SpeechViewController> assistant;
};

TEST_F(SpokenCommands, ACallToAColleagueDials) {
  const size_t before = platform::Application::shared().openedURLs().size();
  command("给李四打电话");
  const auto& opened = platform::Application::shared().openedURLs();
  ASSERT_EQ(opened.size(), before + 1) << lastRow();
  EXPECT_EQ(opened.back(), "tel://13800000002");
  EXPECT_EQ(assistant->session().serviceType(), speech::kNoRoad);
}

TEST_F(SpokenCommands, ALeaveProcessOpensTheDemoFormOnTheWindow) {
  auto open = [] { return nimbra::ProcessScreens::shared().shown(); };
  const size_t before = open().size();
  command("发起请假流程");
  ASSERT_EQ(open().size(), before + 1) << lastRow();
  auto form = open().back();
  EXPECT_EQ(form->view()->superview(), window);
  EXPECT_EQ(window->subviews().back(), form->view());
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey(services::kStyleDefaultsKey),
            std::optional<std::string>("1"));
  const auto asked = server.requestsTo("createwfdata.jsp");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].target.find("keyword=%C7%EB%BC%D9"), std::string::npos) << asked[0].target;
  EXPECT_FALSE(server.requestsTo("createwf.jsp").empty()) << "the form page was not asked for";
  EXPECT_EQ(assistant->session().serviceType(), speech::kNoRoad);
}

TEST_F(SpokenCommands, AReminderOpensTheScheduleFormWithTitleAndTime) {
  command("提醒我明天下午三点开会");
  // The form lies over the window, holding what was said.
  auto page = std::dynamic_pointer_cast<ScheduleView>(assistant->openings().schedulePage());
  ASSERT_TRUE(page) << lastRow();
  auto form = std::dynamic_pointer_cast<ScheduleNewView>(page->newScheduleVC());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->view()->superview(), window);
  EXPECT_EQ(form->titleField()->text(), "开会");
  const ScheduleData entry = form->form().entry();
  EXPECT_EQ(entry.title, "开会");
  const std::string tomorrow =
      MobileUtils::getFormatterDate("yyyy-MM-dd", platform::Clock::now() + 24 * 3600);
  EXPECT_EQ(entry.startdate, tomorrow + " 15:00:00");
  EXPECT_EQ(entry.enddate, tomorrow + " 15:00:00");
  EXPECT_EQ(entry.touser, nimbra::PersonLists::sharedInstance()->myPersonMode()->uId().value_or("?"));
}

}  // namespace
}  // namespace nimbra::test

namespace nimbra::test {
namespace {

// A chat command without a colleague: the chat home on its contacts tab,
// where the user chooses, and the assistant gone.
TEST_F(SpokenCommands, AChatWithoutAColleagueOpensTheChatHomesContacts) {
  command("发微信");
  ASSERT_TRUE(idle());
  advance();
  EXPECT_NE(nav->topViewController(), assistant) << lastRow();
  for (const auto& controller : nav->viewControllers()) EXPECT_NE(controller, assistant);
  auto home = std::dynamic_pointer_cast<im::PersonListViewController>(
      loginChatHome());
  ASSERT_TRUE(home);
  EXPECT_EQ(home->model().theSelect, im::ChatHomeModel::kContacts);
  EXPECT_TRUE(std::dynamic_pointer_cast<MainViewController>(drawer->MainVC()));
}

// The numbered lists as the user sees them: the assistant's bubble with
// every entry, the last row in view above the microphone.
// A new request the assistant opened is filled in and submitted as the
// user does: the form page posts its submission with the session key it
// reads from its own address, so the address must carry it; without it
// the server ends the session and keeps nothing. Both ways the assistant
// opens a form: one type found, and a number chosen from a list.
TEST_F(SpokenCommands, ANewRequestOpenedByVoiceIsSubmittedAndStored) {
  struct Road {
    const char* what;
    std::vector<std::string> sentences;
    const char* workflowid;
  };
  const Road roads[] = {
      {"one type found", {"新建请假流程"}, "101"},
      {"a number chosen from the list", {"发起申请流程", "第二个"}, "102"},
  };
  auto& data = Session::current();
  const std::string key = data.login().resultServerSessionKey();
  ASSERT_FALSE(key.empty());
  int logouts = 0;
  auto watching = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kLogout, [&](const platform::Notification&) { ++logouts; });
  size_t stored = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    auto open = [] { return nimbra::ProcessScreens::shared().shown(); };
    const size_t before = open().size();
    for (const std::string& sentence : road.sentences) command(sentence);
    ASSERT_EQ(open().size(), before + 1) << lastRow();
    auto screen = std::dynamic_pointer_cast<workflow::ParentViewController>(open().back());
    ASSERT_TRUE(screen && screen->menuVC);
    auto web = screen->menuVC->menuWebView;
    ASSERT_NE(web->currentURL().find("workflowid=" + std::string(road.workflowid)), std::string::npos)
        << web->currentURL();
    // The form's scripts answer as the demo page's JavaScript does; the
    // page shown again builds its operation bar.
    answerFormScripts(web);
    web->reload();
    ASSERT_TRUE(waitFor([&] { return ServerCall::shared().pending() == 0 && !web->isLoading(); }));
    advance();
    ASSERT_EQ(screen->operationButtons.size(), 1u) << "提交";
    server.clearLog();
    driver.tap(screen->operationButtons[0]);
    ASSERT_TRUE(waitFor([&] {
      advance(0.1);
      return !server.requestsTo("client.do", "submitwf").empty() && ServerCall::shared().pending() == 0 &&
             !web->isLoading();
    }));
    advance();
    const auto posted = server.requestsTo("client.do", "submitwf");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].paramOr("requestid"), "new");
    EXPECT_EQ(posted[0].paramOr("sessionkey"), key) << posted[0].target;
    EXPECT_EQ(server::workflowSubmissions(server.demo())->opinions(key, "new").size(), ++stored)
        << "the server keeps the submission";
    EXPECT_EQ(logouts, 0) << "the user is still logged in";
    EXPECT_EQ(data.login().resultServerSessionKey(), key);
    if (screen->view()->superview()) screen->view()->removeFromSuperview();
    (void)open();  // lets the closed form go
    advance();
    ASSERT_EQ(nav->topViewController(), assistant);
  }
}

TEST_F(SpokenCommands, NumberedListsShowWholeInTheDialogue) {
  auto render = [&](const std::string& name) {
    advance();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), name)));
  };
  auto lastCellFits = [&] {
    auto table = assistant->tableView();
    const int rows = table->numberOfRows(0);
    auto cell = table->cellForRow(platform::IndexPath(rows - 1, 0));
    if (!cell) return false;
    const platform::Rect inWindow = cell->convertRect(cell->bounds(), nullptr);
    return inWindow.maxY() <= assistant->bottomView()->convertRect(assistant->bottomView()->bounds(), nullptr).y() + 0.5;
  };
  command("给韩打电话");
  EXPECT_EQ(lastRow().rfind("有3个韩1、韩七,", 0), 0u) << lastRow();
  EXPECT_NE(lastRow().find("2、韩梅梅,"), std::string::npos) << lastRow();
  EXPECT_TRUE(lastCellFits());
  render("speech-person-list.png");

  command("发起申请流程");
  EXPECT_EQ(lastRow().rfind("系统有4个申请流程1、请假申请,2、出差申请,3、借款申请,4、用印申请,", 0), 0u) << lastRow();
  EXPECT_TRUE(lastCellFits());
  render("speech-process-list.png");
}

}  // namespace
}  // namespace nimbra::test
