// Sound that cannot be had is said in the window, in words that say what to
// do: a voice clip played where no sound server answers, and a recording
// asked for where the client has no microphone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "chat/conversation/FaceToolBar.h"
#include "chat/conversation/MessageCell.h"
#include "chat/conversation/MessageView.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "tests/host/ChatWindowFixture.h"
#include "tests/host/ToneClip.h"

namespace nimbra::test {
namespace {

class SoundOnDesktopTest : public ChatWindowFixture {
 protected:
  void SetUp() override {
    // A desktop without a sound server, and no file standing in for the
    // microphone.
    for (const char* name : {"PULSE_SERVER", "NIMBRA_AUDIO_INPUT"})
      if (const char* given = std::getenv(name)) saved_.emplace_back(name, given);
    ::unsetenv("NIMBRA_AUDIO_INPUT");
    ChatWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("PULSE_SERVER", ("unix:" + platform::fs::join(sandboxRoot(), "no-sound-server")).c_str(), 1);
  }
  void TearDown() override {
    ChatWindowFixture::TearDown();
    ::unsetenv("PULSE_SERVER");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // The alert up now, once one is and nothing moves.
  platform::AlertView::Ptr alertShown(const char* what) {
    EXPECT_TRUE(waitUntil([&] { return platform::AlertView::topAlert() != nullptr; })) << what << " said nothing";
    waitForStillScreen("the alert coming up");
    return platform::AlertView::topAlert();
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SoundOnDesktopTest, ASilentClipAndAMissingMicrophoneAreSaidInTheWindow) {
  openChatHome();
  if (HasFatalFailure()) return;
  colleagueSays("听一下");
  std::shared_ptr<chat::MessageView> screen;
  ASSERT_NO_FATAL_FAILURE(openConversationByRow(kColleague, screen, "听一下"));
  const std::string mp3 = toneMp3();
  ASSERT_FALSE(mp3.empty());
  ASSERT_TRUE(colleague->sendSpeechData(im::ConversationAddress{chat->session().myJID, im::kChatSingle}, mp3, im::getSendTime(), im::newMessageId()));
  ASSERT_TRUE(waitUntil([&] { return screen->theTable()->numberOfRows(0) == 2 && screen->list().rowLayout(1).durationText == "2''"; }))
      << "the clip never arrived";
  waitForSettledScreen("the clip's bubble");

  // His clip, clicked: nothing can sound, and the window says why.
  auto clip = std::dynamic_pointer_cast<chat::MessageCell>(screen->theTable()->cellForRow(platform::IndexPath(1, 0)));
  ASSERT_TRUE(clip && clip->voiceButton);
  clickWhenReachable(clip->voiceButton, "the clip");
  if (HasFatalFailure()) return;
  auto silent = alertShown("the silent clip");
  ASSERT_TRUE(silent);
  shoot("desktop_no_sound.png");
  EXPECT_EQ(silent->title, platform::localizedString("NoSoundServerTitle"));
  EXPECT_NE(silent->message.find("PulseAudio"), std::string::npos) << silent->message;
  silent->pressButton(0);

  // The hold-to-talk strip, held: no microphone, and the alert names the
  // setting that gives one.
  auto bar = screen->barView();
  clickWhenReachable(bar->voiceButton(), "the voice switch");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bar->speechTextView() && !bar->speechTextView()->isHidden() && reachable(bar->speechTextView()); }))
      << "no hold-to-talk strip";
  waitForStillScreen("the strip coming");
  const Point strip = centreOf(*bar->speechTextView());
  press(strip);
  auto refused = alertShown("the hold without a microphone");
  release(strip);
  ASSERT_TRUE(refused);
  shoot("desktop_no_microphone.png");
  EXPECT_EQ(refused->title, platform::localizedString("System error"));
  EXPECT_NE(refused->message.find("NIMBRA_AUDIO_INPUT"), std::string::npos) << refused->message;
}

}  // namespace
}  // namespace nimbra::test
