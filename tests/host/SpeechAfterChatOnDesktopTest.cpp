// The speech assistant in the desktop window, with the chat online on a
// Prosody of the test's own: a chat asked for by voice opens the
// conversation over the assistant; Back there brings the assistant again,
// and the very first click on its microphone opens the speech box and
// hears what is typed into it.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>

#include "chat/conversation/MessageView.h"
#include "core/NetAccess.h"
#include "directory/PersonLists.h"
#include "home/SliderViewController.h"
#include "home/WorkCenterViewController.h"
#include "platform/ui/NavigationController.h"
#include "speech/SpeechViewController.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {
namespace {

class SpeechAfterChatOnDesktop : public ChatWindowFixture {
 protected:
  // From the home: the work centre's speech button clicked; ends with the
  // assistant on top and still.
  std::shared_ptr<speech::SpeechViewController> openAssistant() {
    auto drawer = top<SliderViewController>();
    std::shared_ptr<WorkCenterViewController> centre;
    if (!drawer || !waitUntil([&] {
          return (centre = std::dynamic_pointer_cast<WorkCenterViewController>(drawer->MainVC())) != nullptr;
        })) {
      ADD_FAILURE() << "no work centre";
      return nullptr;
    }
    waitForStillScreen("the work centre");
    clickWhenReachable(centre->speechButton(), "the speech button");
    nav = centre->navigationController();
    std::shared_ptr<speech::SpeechViewController> assistant;
    if (!waitUntil([&] { return (assistant = topOfCentre<speech::SpeechViewController>()) != nullptr; })) {
      ADD_FAILURE() << "the assistant was not pushed";
      return nullptr;
    }
    waitForStillScreen("the assistant");
    return assistant;
  }

  template <class T>
  std::shared_ptr<T> topOfCentre() const {
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
  }

  platform::NavigationController::Ptr nav;
};

TEST_F(SpeechAfterChatOnDesktop, TheFirstClickOnTheMicrophoneAfterBackFromAChatListens) {
  logInWithChat(kColleague);
  if (HasFatalFailure()) return;
  // The assistant finds people among those the directory read.
  ASSERT_TRUE(waitUntil([&] { return !nimbra::PersonLists::sharedInstance()->allPersonArray()->empty(); }))
      << "the directory's people never came";
  auto assistant = openAssistant();
  ASSERT_TRUE(assistant);

  sayIntoSpeechBox(assistant->voiceButton(), "和赵六聊天");
  if (HasFatalFailure()) return;
  std::shared_ptr<chat::MessageView> conversation;
  ASSERT_TRUE(waitUntil([&] { return (conversation = topOfCentre<chat::MessageView>()) != nullptr; }))
      << "no conversation opened: "
      << std::get<speech::DialogueModel>(assistant->session().rows().back()).text;
  waitForStillScreen("the conversation coming in");
  clickWhenReachable(conversation->navView()->backLabel, "the conversation's back");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return topOfCentre<speech::SpeechViewController>() == assistant; }))
      << "Back did not bring the assistant";
  waitForStillScreen("the assistant coming back");
  EXPECT_EQ(assistant->session().mic(), speech::SpeechSession::Mic::Idle);

  // The first click listens, and what is typed reaches the dialogue.
  const size_t rows = assistant->session().rows().size();
  sayIntoSpeechBox(assistant->voiceButton(), "你好");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return assistant->session().rows().size() > rows; })) << "the words went nowhere";
  EXPECT_EQ(std::get<speech::DialogueModel>(assistant->session().rows()[rows]).text, "你好");
}

}  // namespace
}  // namespace nimbra::test
