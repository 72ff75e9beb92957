// Dictation end to end, against Prosody: in a colleague's chat, "Voice
// input" in the bar's panel listens at once; the words said land in the
// bar, Send sends them, and the colleague's engine receives them.
#include "platform/device/SpeechRecognizer.h"
#include "tests/support/ChatOnProsodyFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class DictationEndToEnd : public ChatOnProsody {};

TEST_F(DictationEndToEnd, SpokenWordsLandInTheBarAndReachTheColleague) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  colleagueSays("hello");
  ASSERT_TRUE(waitFor([&] { return recentRow(kColleague) >= 0; })) << "his text never arrived";
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  home->latelyTable->reloadData();
  settle();
  driver.tap(home->latelyTable->cellForRow(IndexPath(recentRow(kColleague), 0)));
  settle();
  auto screen = shownConversation();
  ASSERT_TRUE(screen);
  auto bar = screen->barView();

  platform::SpeechInput::say("明天下午三点开会");
  driver.tap(bar->plusButton());
  settle();
  driver.tap(bar->itemButtons().at(chat::FaceToolBar::kDictationItem));
  settle(5);
  EXPECT_EQ(bar->textView()->text(), "明天下午三点开会");
  ASSERT_TRUE(screen->dictation().panel());
  EXPECT_EQ(screen->dictation().panel()->model().state(), Dictation::State::Idle);
  driver.tap(bar->sendButton());
  settle();
  EXPECT_EQ(shownRows().back().msg.value_or(""), "明天下午三点开会");
  ASSERT_TRUE(waitFor(
      [&] {
        for (const auto& record : colleagueRecords())
          if (record.isfromme == "0" && record.msg.value_or("") == "明天下午三点开会") return true;
        return false;
      }))
      << "the colleague never got the dictated text";
}

}  // namespace
}  // namespace nimbra::test
