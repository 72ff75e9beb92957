// Spoken commands carried out on the home after a real login (the
// in-process demo server): the work centre's speech button pushes the
// assistant, a sentence is typed to the recogniser as the user would say
// it, and the command ends where the user expects: the phone dials, a
// workflow form lies on the window, the schedule form opens with the title
// and the time said.
#include <gtest/gtest.h>

#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "home/WorkCenterViewController.h"
#include "core/ServerCall.h"
#include "directory/BrowserData.h"
#include "home/services/Home.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/SpeechRecognizer.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "core/MobileUtils.h"
#include "schedule/ScheduleNewView.h"
#include "schedule/ScheduleView.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechViewController.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

class SpokenCommands : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    if (HasFatalFailure()) return;
    // The directory the person search looks through, as the home's job
    // fetches it.
    auto browser = BrowserData::sharedInstance();
    auto quiet = [&] {
      return platform::MainLoop::shared().runUntil(
          [&] {
            return browser->pendingCalls() == 0 && browser->waitForJobs() && NetAccess::sharedNetAccess().waitForJobs() &&
                   browser->pendingCalls() == 0 && ServerCall::shared().pending() == 0;
          },
          60);
    };
    // Two ticks: the tables, then the cache built from them.
    browser->reset();
    browser->updateData();
    ASSERT_TRUE(quiet());
    browser->updateData();
    ASSERT_TRUE(quiet());
    ASSERT_FALSE(NetAccess::sharedNetAccess().allPersonArray()->empty());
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
  auto& open = MobileData::sharedInstance().parentVCArr;
  const size_t before = open.size();
  command("发起请假流程");
  ASSERT_EQ(open.size(), before + 1) << lastRow();
  auto form = open.back();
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
  auto page = assistant->openings().schedulePage();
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
  EXPECT_EQ(entry.touser, NetAccess::sharedNetAccess().myPersonMode()->uId().value_or("?"));
}

}  // namespace
}  // namespace nimbra::test
