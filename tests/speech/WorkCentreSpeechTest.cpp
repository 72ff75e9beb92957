// End to end on the home after a real login (the in-process demo server):
// the work centre's speech button pushes the assistant; a sentence said into
// the microphone becomes the user's row and its answer reaches the
// dispatcher (a recording one); back pops the assistant and its session
// ends with it.
#include <gtest/gtest.h>

#include "home/WorkCenterViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/device/SpeechRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "speech/SpeechViewController.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/RecordingSpeechDispatcher.h"

namespace nimbra::test {
namespace {

class WorkCentreSpeech : public HomeFixture {
 protected:
  void registerScreens() override {
    dispatcher = RecordingSpeechDispatcher::install();
    dispatcher->act = [](const platform::Value& answer, speech::SpeechDispatchHost& host) {
      host.reloadDiagueTableViewWithtext(answer.value("text", ""), false);
    };
  }
  std::shared_ptr<RecordingSpeechDispatcher> dispatcher;
};

TEST_F(WorkCentreSpeech, TheSpeechButtonOpensTheAssistantWhichHearsAndHandsOn) {
  auto work = centre<WorkCenterViewController>();
  ASSERT_TRUE(work);
  ASSERT_TRUE(work->speechButton());
  EXPECT_EQ(work->speechButton()->tag(), WorkCenterViewController::kSpeechButtonTag);
  EXPECT_EQ(work->speechButton()->superview(), work->view());
  auto nav = work->navigationController();
  ASSERT_TRUE(nav);
  const auto before = nav->topViewController();
  driver.tap(work->speechButton());
  advance();
  auto assistant = std::dynamic_pointer_cast<speech::SpeechViewController>(nav->topViewController());
  ASSERT_TRUE(assistant);

  platform::SpeechInput::say("给李四发短信说我晚点到");
  driver.tap(assistant->voiceButton());
  advance(5);
  ASSERT_EQ(dispatcher->answers.size(), 1u);
  EXPECT_EQ(dispatcher->answers[0]["service"], "message");
  EXPECT_EQ(dispatcher->answers[0]["semantic"]["slots"]["name"], "李四");
  EXPECT_EQ(dispatcher->answers[0]["semantic"]["slots"]["content"], "我晚点到");
  const auto& rows = assistant->session().rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(std::get<speech::DialogueModel>(rows.back()).text, "给李四发短信说我晚点到");

  // Listening again, then back: the session goes with the screen.
  platform::SpeechInput::say("给张三打电话");
  driver.tap(assistant->voiceButton());
  nav->popViewController(true);
  advance(5);
  EXPECT_EQ(dispatcher->answers.size(), 1u);
  EXPECT_FALSE(platform::SpeechRecognizer::sharedUnderstander().inSession());
  EXPECT_EQ(nav->topViewController(), before);
}

TEST_F(WorkCentreSpeech, NoAssistantRegisteredNoButton) {
  platform::ClassRegistry::shared().unregister(WorkCenterViewController::kSpeechScreen);
  buildHome();
  auto work = centre<WorkCenterViewController>();
  ASSERT_TRUE(work);
  EXPECT_FALSE(work->speechButton());
}

}  // namespace
}  // namespace nimbra::test
