// The hub's voice-clip panel: built once, before item pages, on a clear
// full-screen mask that stays hidden until a page asks to record or play;
// the recorder's result answers the page's function, and closes the panel
// after an upload but not after a deletion (a new recording follows).
#include <string>

#include "home/HubDrawing.h"
#include "platform/device/Audio.h"
#include "platform/ui/Button.h"
#include "server/DemoUploads.h"
#include "tests/home_native_main/NativeHubFixture.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using platform::Value;

// The tests act on the hub's voice-clip service the way a page and a recorder do, through page
// links and posted notifications. They read the outcome in two places: the mask in the hub's view,
// and the calls to saveVoice in the page's script log. SetUp hosts one item page for each test.
// After a notification is posted the main loop is drained before anything is checked, so that work
// queued there has run.
class SpeechPanelTest : public NativeHubFixture {
 protected:
  void SetUp() override {
    NativeHubFixture::SetUp();
    page = hostItemPage();
  }

  // The speech view the hub's panel is.
  std::shared_ptr<SpeechView> speech() const {
    // Null when no panel is built yet, and also when the panel is of another class, since the cast
    // then fails.
    auto panel = std::dynamic_pointer_cast<SpeechRecorderPanel>(hub->pageServices().voiceClip().panel());
    return panel ? panel->speech() : nullptr;
  }
  // A mask that was not built counts as not shown; the first operand keeps isHidden() from being
  // called on null.
  bool maskShown() const { return hub->pageServices().voiceClip().mask() && !hub->pageServices().voiceClip().mask()->isHidden(); }
  bool maskInFront() const { return hub->view()->subviews().back() == hub->pageServices().voiceClip().mask(); }
  std::vector<std::string> answers() const {
    std::vector<std::string> out;
    // The page's log holds other scripts too. rfind with position 0 can match only at the start,
    // so this is a prefix test.
    for (const auto& s : scripts(page))
      if (s.rfind("saveVoice(", 0) == 0) out.push_back(s);
    return out;
  }

  std::shared_ptr<DetailView> page;
};

TEST_F(SpeechPanelTest, ThePanelIsBuiltOnceOnAHiddenMaskBeforeItemPages) {
  hub->pageServices().voiceClip().prepare();
  auto panel = hub->pageServices().voiceClip().panel();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(hub->pageServices().voiceClip().mask());
  EXPECT_EQ(hub->pageServices().voiceClip().mask()->frame(), hub->view()->frame());
  EXPECT_EQ(hub->pageServices().voiceClip().mask()->superview(), hub->view());
  EXPECT_FALSE(maskShown()) << "nothing records yet";
  // (10, (568 - 20 - 300) / 2, 300, 300 / 320 × 259)
  EXPECT_EQ(panel->view()->frame(), Rect(10, 124, 300, 242.8125));
  EXPECT_EQ(panel->view()->superview(), hub->pageServices().voiceClip().mask());

  // A second call must add nothing. The pointer shows that the panel is the same one, and the
  // subview count shows that no extra panel was left on the mask beside it.
  hub->pageServices().voiceClip().prepare();
  EXPECT_EQ(hub->pageServices().voiceClip().panel(), panel) << "reused";
  EXPECT_EQ(hub->pageServices().voiceClip().mask()->subviews().size(), 1u);
}

TEST_F(SpeechPanelTest, APageRecordingShowsThePanelAndANextItemPageKeepsIt) {
  hub->pageServices().voiceClip().prepare();
  followPageLink(page, "nimbra:speech:");
  EXPECT_TRUE(hub->pageServices().voiceClip().isShowing());
  EXPECT_TRUE(maskShown());
  EXPECT_TRUE(maskInFront());
  EXPECT_EQ(speech()->getStatus(), 2) << "the panel is active";
  keepPng("hub-speech-panel");
  // The router prepares the panel for the next item page: a recording on
  // screen stays.
  hub->pageServices().voiceClip().prepare();
  EXPECT_TRUE(maskShown());
}

TEST_F(SpeechPanelTest, TheRecordersResultAnswersThePageAndClosesThePanelOnlyAfterAnUpload) {
  struct Case {
    const char* name;
    Value info;
    std::string answer;
    bool panelStays;
  };
  // The order matters: the deletion leaves the panel up, so the upload starts from a panel already
  // showing and then closes it. An empty key is answered bare, as saveVoice(''), while 4F1C-9A
  // gets nimbra:upload: in front.
  const Case cases[] = {
      {"deleted", Value{{"uploadkey", ""}, {"from", "clear"}}, "saveVoice('');", true},
      {"uploaded", Value{{"uploadkey", "4F1C-9A"}}, "saveVoice('nimbra:upload:4F1C-9A');", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    followPageLink(page, "nimbra:speech:");
    ASSERT_TRUE(maskShown());
    // Without this the second pass would also find the first pass's saveVoice('') and the list of
    // answers would have two entries.
    page->detailView->clearScriptLog();
    // As the recorder posts it.
    platform::NotificationCenter::defaultCenter().post(services::notification::kProcessSpeech, nullptr, c.info);
    platform::MainLoop::shared().drainMain();
    EXPECT_EQ(answers(), std::vector<std::string>{c.answer});
    EXPECT_EQ(hub->pageServices().voiceClip().isShowing(), c.panelStays);
    EXPECT_EQ(maskShown(), c.panelStays);
  }
}

TEST_F(SpeechPanelTest, ARecordedClipGoesToTheServerAndItsKeyToThePage) {
  // Feeds the recorder a generated tone, so the test needs no microphone.
  platform::AudioInput::setTone(440, 0.5);
  hub->pageServices().voiceClip().prepare();
  followPageLink(page, "nimbra:speech:");
  ASSERT_TRUE(maskShown());
  auto panel = speech();
  ASSERT_TRUE(panel);
  // Read before recording starts, because the page's answer and the server's stored clip are both
  // compared with this key at the end.
  const std::string key = panel->uploadKey();
  ASSERT_FALSE(key.empty());
  driver.tap(panel->leftBtn());  // Begin
  // The test clock moves only when told to; this puts two seconds between Begin and Save.
  platform::Clock::advance(2.0);
  driver.tap(panel->rightBtn());  // Save
  ASSERT_TRUE(waitFor([&] { return !answers().empty(); }));
  platform::MainLoop::shared().drainMain();

  EXPECT_EQ(answers(), std::vector<std::string>{"saveVoice('nimbra:upload:" + key + "');"});
  EXPECT_TRUE(server::storedUpload(server.demo(), key)) << "the clip is on the server";
  EXPECT_FALSE(hub->pageServices().voiceClip().isShowing()) << "an upload closes the panel";
  EXPECT_FALSE(maskShown());
}

TEST_F(SpeechPanelTest, WithoutAnItemPageTheResultGoesNowhereAndThePanelStays) {
  // The page can still follow its link and bring up the panel, but the hub no longer has an item
  // page to answer. A non-empty key then leaves the panel open, unlike the uploaded case above.
  hub->setDetailView(nullptr);
  followPageLink(page, "nimbra:speech:");
  platform::NotificationCenter::defaultCenter().post(services::notification::kProcessSpeech, nullptr,
                                                     Value{{"uploadkey", "k"}});
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(answers().empty());
  EXPECT_TRUE(maskShown());
}

TEST_F(SpeechPanelTest, PlayingShowsThePanelAndHidingItClearsTheFlag) {
  followPageLink(page, "nimbra:play:greeting");
  EXPECT_TRUE(hub->pageServices().voiceClip().isShowing());
  EXPECT_TRUE(maskShown());
  // Posted without any info, unlike a recorder's result: hiding alone has to clear the service's
  // flag and hide the mask together.
  platform::NotificationCenter::defaultCenter().post(services::notification::kHideSpeech);
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(hub->pageServices().voiceClip().isShowing());
  EXPECT_FALSE(maskShown());
}

}  // namespace
}  // namespace nimbra::test
