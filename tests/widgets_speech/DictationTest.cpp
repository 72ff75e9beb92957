// The dictation panel: its model on a script of the speech service (what
// reaches the host, the states, the level indicator, the spinner), the view
// following it, its pictures (our own artwork, drawn below; run with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write them) and its three
// looks rendered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Render.h"
#include "tests/support/Artwork.h"
#include "tests/support/ScriptedSpeech.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowFixture.h"
#include "widgets/Dictation.h"
#include "widgets/VoiceImageView.h"

using namespace platform;
using namespace nimbra;
using nimbra::test::ScriptedSpeech;
using State = Dictation::State;

namespace {

// The host: what it was handed.
struct Host {
  // Each delivery adds one entry, so an empty list (nothing delivered) differs from a list holding
  // one empty string (delivered without words).
  std::vector<std::string> texts;
  void showText(const std::string& text) { texts.push_back(text); }
};

// Every word becomes its own "ws" item with a single candidate. The comma depends on whether
// anything was written before, so an empty list gives "ws":[]. Words go in unescaped: one with a
// quote or a backslash would break the JSON.
std::string wordsJson(const std::vector<std::string>& words) {
  std::string ws;
  for (const auto& w : words) ws += std::string(ws.empty() ? "" : ",") + "{\"cw\":[{\"w\":\"" + w + "\",\"sc\":0}]}";
  return "{\"sn\":1,\"ls\":true,\"ws\":[" + ws + "]}";
}

// Members are built in the order written, so the scripted service is in place before the model is
// made.
struct DictationFixture : ::testing::Test {
  std::shared_ptr<ScriptedSpeech> speech = ScriptedSpeech::install();
  std::shared_ptr<Host> host = std::make_shared<Host>();
  std::shared_ptr<Dictation> model = Dictation::make();
  // The fixture holds the only strong reference to the host; the model is given a weak one.
  void SetUp() override { model->setTarget(std::weak_ptr<Host>(host), &Host::showText); }
  // Reports wait in the main loop's queue, so a test that looks at the model before draining still
  // sees the state from before the report.
  void drain() { MainLoop::shared().drainMain(); }
};

using S = ScriptedSpeech;

TEST_F(DictationFixture, SessionsEndIdleAndHandOverTheirWords) {
  struct Case {
    const char* what;
    std::vector<S::Step> script;
    bool tapWhileListening;  // the user ends listening before the service answers
    // One entry for each expected delivery: {""} means handed over once with no words, {} means
    // not handed over.
    std::vector<std::string> handed;
  };
  // Wraps the text as one map with one key, the shortest shape an answer can have.
  const auto answer = [](const std::string& json, bool last) { return S::step(SpeechReport::answer({{json}}, last)); };
  // Cut after 10 bytes, the first piece is {"sn":1,"l and the second starts with s":true. Neither
  // parses alone, so the case with two keys passes only if the pieces are joined before parsing.
  // The word "old" in the earlier map must not show up in the result.
  const std::string two = wordsJson({"明天", "开会"});
  // A service that cuts one answer into several keys of the map.
  const Case cases[] = {
      {"words joined", {S::step(SpeechReport::began()), S::step(SpeechReport::ended()), answer(two, true)}, false,
       {"明天开会"}},
      {"keys of the last map joined",
       {S::step(SpeechReport::answer({{"{\"ws\":[{\"cw\":[{\"w\":\"old\"}]}]}"}, {two.substr(0, 10), two.substr(10)}},
                                     true))},
       false,
       {"明天开会"}},
      {"not the last, still delivered", {answer(two, false)}, false, {"明天开会"}},
      {"after a tap that ended listening", {S::waitForStop(), S::step(SpeechReport::ended()), answer(two, true)},
       true, {"明天开会"}},
      {"text that is not JSON", {answer("明天 开会", true)}, false, {""}},
      {"JSON without words", {answer("{\"ws\":[{\"cw\":[{\"sc\":1}]}]}", true)}, false, {""}},
      {"an error", {S::step(SpeechReport::ended()), S::step(SpeechReport::sessionEnd({21001, "no speech"}))}, false,
       {}},
  };
  // One model and one service go through all the cases, so each turn has to end idle with its
  // session closed before the next script is set.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->texts.clear();
    speech->script(c.script);
    model->voiceClick();
    if (c.tapWhileListening) {
      EXPECT_EQ(model->state(), State::Listening);
      // The second tap makes the model idle at once, yet the answer still on its way must be
      // delivered by the drain below.
      model->voiceClick();
      EXPECT_EQ(model->state(), State::Idle);
    }
    drain();
    EXPECT_EQ(host->texts, c.handed);
    EXPECT_EQ(model->state(), State::Idle);
    EXPECT_EQ(model->caption(), "Click to talk");
    EXPECT_STREQ(model->buttonPicture(), "asr_round_dark");
    SpeechRecognizer::shared().cancel();  // a session the script left open
    // Takes in whatever the cancellation reported, so that it does not reach the model during the
    // next case.
    drain();
  }
}

TEST_F(DictationFixture, WithoutATargetNothingIsDeliveredAndThePanelStillGoesIdle) {
  // SetUp has already set a target, so it has to be taken away first.
  model->clearTarget();
  speech->script({S::step(SpeechReport::answer({{wordsJson({"a"})}}, true)), S::step(SpeechReport::sessionEnd())});
  model->voiceClick();
  drain();
  EXPECT_TRUE(host->texts.empty());
  EXPECT_EQ(model->state(), State::Idle);

  // A target whose host is gone is no target.
  auto gone = std::make_shared<Host>();
  model->setTarget(std::weak_ptr<Host>(gone), &Host::showText);
  // Drops the last strong reference, leaving the model with an expired weak one.
  gone.reset();
  speech->script({S::step(SpeechReport::answer({{wordsJson({"b"})}}, true))});
  model->voiceClick();
  // The count covers both taps of this test: a missing or expired target does not keep the service
  // from being started.
  EXPECT_EQ(speech->starts, 2);
  drain();
  EXPECT_EQ(model->state(), State::Idle);
}

TEST_F(DictationFixture, ARefusedStartGoesBackToIdle) {
  speech->refuseNext = true;
  model->voiceClick();
  // Checked without draining, so the refusal is handled inside the tap itself.
  EXPECT_EQ(model->state(), State::Idle);
  EXPECT_EQ(model->caption(), "Click to talk");
  // The wave ticks every 0.2 seconds, so a timer left running would have counted about five by
  // now.
  Clock::advance(1);
  EXPECT_EQ(model->count(), 0);  // no wave ticking for nothing
}

TEST_F(DictationFixture, StatesFollowTapsAndReports) {
  speech->script({S::step(SpeechReport::began()), S::waitForStop()});
  model->voiceClick();
  drain();
  EXPECT_EQ(model->state(), State::Listening);
  EXPECT_TRUE(model->isClick());
  EXPECT_EQ(model->caption(), "Click to the end");
  EXPECT_STREQ(model->buttonPicture(), "asr_round");
  EXPECT_TRUE(model->indicatorShown());

  // The end of speech: awaiting, the spinner turning 10 degrees a tick.
  SpeechRecognizer::shared().stopListening();
  // The empty script leaves the service nothing to send by itself; from here the test reports
  // through the session's own sink.
  speech->script({});
  auto& sink = *speech->sessions.back().sink;
  sink.report(SpeechReport::ended());
  drain();
  EXPECT_EQ(model->state(), State::Awaiting);
  EXPECT_TRUE(model->isRecognize());
  EXPECT_TRUE(model->spinnerShown());
  EXPECT_STREQ(model->buttonPicture(), "asr_round_dark");
  EXPECT_EQ(model->caption(), "Click to the end");
  // Ten ticks of 10 degrees make 100. The extra millisecond keeps rounding from leaving the tenth
  // tick just short of its time.
  Clock::advance(Dictation::kSpinnerTick * 10 + 0.001);
  EXPECT_DOUBLE_EQ(model->angleDegrees(), 100);

  // A tap while awaiting cancels; idle comes with the recogniser's report.
  model->voiceClick();
  // The recogniser is cancelled during the tap, before the drain; only the state change waits for
  // the report.
  EXPECT_EQ(speech->cancels, 1);
  drain();
  EXPECT_EQ(model->state(), State::Idle);
  EXPECT_FALSE(model->spinnerShown());
  EXPECT_TRUE(model->indicatorShown());  // the indicator stays on the button
  const double angle = model->angleDegrees();
  Clock::advance(1);
  EXPECT_DOUBLE_EQ(model->angleDegrees(), angle);  // the timers stopped
}

TEST_F(DictationFixture, TheLevelAndTheWaveTicksPlaceTheIndicator) {
  speech->script({S::waitForStop()});
  model->voiceClick();
  EXPECT_FLOAT_EQ(model->indicatorY(), 48);
  // The small surplus carries the clock just past the first tick. The next step of 0.2 then lands
  // just past the second.
  Clock::advance(0.2 + 1e-6);
  EXPECT_EQ(model->count(), 1);
  EXPECT_FLOAT_EQ(model->indicatorY(), 45);  // odd tick
  Clock::advance(0.2);
  EXPECT_FLOAT_EQ(model->indicatorY(), 48);  // even tick
  // The height is 48 - level * 20 / 30: level 0 stays at 48, 15 gives 38, and 30 reaches the top
  // at 28. A smaller y is higher on the button.
  const std::pair<int, float> levels[] = {{30, 28.0f}, {0, 48.0f}, {15, 38.0f}, {7, 48.0f - 7.0f * 20.0f / 30.0f}};
  for (auto [level, y] : levels) {
    speech->sessions.back().sink->report(SpeechReport::level(level));
    drain();
    EXPECT_FLOAT_EQ(model->indicatorY(), y) << level;
  }
  // A new start counts its ticks from nought.
  model->voiceClick();
  SpeechRecognizer::shared().cancel();
  drain();
  speech->script({S::waitForStop()});
  model->voiceClick();
  // Two ticks were counted in the first session, so nought here shows that the start resets the
  // counter.
  EXPECT_EQ(model->count(), 0);
}

TEST_F(DictationFixture, ServiceStopWhileIdleOnlyCancelsTheRecogniser) {
  model->serviceStop();
  drain();
  EXPECT_EQ(model->state(), State::Idle);
  EXPECT_EQ(speech->starts, 0);
  EXPECT_TRUE(host->texts.empty());

  // While listening: idle on the cancellation, and the words still under way never arrive.
  speech->script({S::waitForStop(), S::step(SpeechReport::answer({{wordsJson({"late"})}}, true))});
  model->voiceClick();
  model->serviceStop();
  EXPECT_EQ(model->state(), State::Listening);  // until the report
  drain();
  EXPECT_EQ(model->state(), State::Idle);
  EXPECT_TRUE(host->texts.empty());
}

TEST_F(DictationFixture, TheTypedBackendDictatesWhatIsSaid) {
  // Removes the scripted service the fixture installed, so the text given to SpeechInput is what
  // gets recognised.
  SpeechService::setBackend(nullptr);
  SpeechInput::say("see you at three");
  model->voiceClick();
  Clock::advance(10);
  EXPECT_EQ(host->texts, (std::vector<std::string>{"see you at three"}));
  EXPECT_EQ(model->state(), State::Idle);
}

// ---- the view --------------------------------------------------------------------------

struct PanelFixture : nimbra::test::WindowFixture {
  // Installed while the fixture is constructed, before SetUp makes the panel and the model inside
  // it.
  std::shared_ptr<ScriptedSpeech> speech = ScriptedSpeech::install();
  VoiceImageView::Ptr panel;
  void SetUp() override {
    WindowFixture::SetUp();
    // The panel fills the bottom 216 points of a window 568 high, so it starts at y = 352.
    panel = VoiceImageView::make(Rect(0, 568 - 216, 320, 216));
    window->addSubview(panel);
  }
  // Pictures go to the sandbox unless the variable names a folder to keep them in. The ASSERT
  // leaves only this helper: the failure is recorded and the calling test goes on.
  void renderTo(const std::string& name) {
    const char* keep = std::getenv("NIMBRA_RENDER_DIR");
    const std::string dir = keep ? keep : nimbra::test::sandboxRoot();
    ASSERT_TRUE(platform::render(*window, fs::join(dir, name)));
  }
};

TEST_F(PanelFixture, TheViewShowsTheModelsStatesAndLooksRight) {
  // The button is centred: (320 - 107) / 2 = 106.5. The label has the same x and width and starts
  // 8 points below it, at 39.5 + 107 + 8 = 154.5.
  EXPECT_EQ(panel->btn()->frame(), Rect(106.5, 39.5, 107, 107));
  EXPECT_EQ(panel->label()->frame(), Rect(106.5, 154.5, 107, 30));
  EXPECT_EQ(panel->label()->text(), localizedString("Click to talk"));
  renderTo("dictation-idle.png");

  speech->script({S::step(SpeechReport::began()), S::waitForStop()});
  driver.tap(panel->btn());
  MainLoop::shared().drainMain();
  EXPECT_EQ(panel->model().state(), State::Listening);
  EXPECT_EQ(panel->wave()->superview(), panel->btn());
  EXPECT_EQ(panel->label()->text(), localizedString("Click to the end"));
  speech->sessions.back().sink->report(SpeechReport::level(24));
  MainLoop::shared().drainMain();
  // The view moves the indicator on its own timer, so the reported level shows in the frame only
  // after a tick.
  Clock::advance(VoiceImageView::kIndicatorTick);
  // Level 24 gives 48 - 16 = 32, measured inside the button because the wave is its subview.
  EXPECT_FLOAT_EQ(float(panel->wave()->frame().y()), 48.0f - 24.0f * 20.0f / 30.0f);
  renderTo("dictation-listening.png");

  speech->sessions.back().sink->report(SpeechReport::ended());
  MainLoop::shared().drainMain();
  Clock::advance(0.3);
  EXPECT_EQ(panel->spinner()->superview(), panel->btn());
  renderTo("dictation-awaiting.png");

  driver.tap(panel->btn());  // cancel
  MainLoop::shared().drainMain();
  EXPECT_EQ(panel->model().state(), State::Idle);
  EXPECT_EQ(panel->spinner()->superview(), nullptr);
  EXPECT_EQ(panel->wave()->superview(), panel->btn());
}

// ---- the pictures ------------------------------------------------------------------------

const Color kBlue = Color::rgb255(0, 122, 255);
const Color kDark = Color::rgb255(120, 124, 132);

// The microphone: its head is a window (the level indicator behind the
// picture rises in it), outlined, on a stand.
void microphone(Context& c, Color body) {
  const Rect head(45, 44, 19, 38);
  // Clear makes the head transparent through whatever was painted before, and the fill colour
  // plays no part. The mode must go back to Normal before the outline, or the strokes would erase
  // too.
  c.setBlendMode(BlendMode::Clear);
  c.fill(Path::roundedRect(head, 9.5), Color::black());
  c.setBlendMode(BlendMode::Normal);
  c.setLineWidth(2.5);
  c.stroke(Path::roundedRect(head, 9.5), body);
  c.setStrokeColor(body);
  c.setLineWidth(3);
  Path cup;
  cup.moveTo({38, 66});
  // The end point comes first, then the two control points. The middle of the curve lies at 66/4 +
  // 92*3/4 = 85.5, where the stem of the stand begins.
  cup.curveTo({69, 66}, {38, 92}, {69, 92});
  c.stroke(cup, body);
  // The points are taken in pairs: the upright stem, then the foot.
  c.strokeLineSegments({{53.5, 85}, {53.5, 93}, {45, 94}, {62, 94}});
}

// The second disc is inset by 4, which leaves a ring 4 points wide. The microphone comes last
// because its window has to cut through both discs.
void round(Context& c, Color ring, Color fill, Color mic) {
  c.setFillColor(ring);
  c.fillEllipseIn(Rect(2, 2, 103, 103));
  c.setFillColor(fill);
  c.fillEllipseIn(Rect(6, 6, 95, 95));
  microphone(c, mic);
}

const std::vector<nimbra::test::Artwork>& pictures() {
  using nimbra::test::Artwork;
  static const std::vector<Artwork> all = {
      {"asr_ground", {320, 216},
       [](Context& c) {
         for (int i = 0; i < 216; ++i) {
           // Dividing by 215, the last row's index, makes t run from exactly 0 to exactly 1, so
           // the last row gets the full end colour.
           const double t = i / 215.0;
           c.setFillColor(Color::rgba(0.97 - 0.05 * t, 0.97 - 0.05 * t, 0.98 - 0.04 * t));
           c.fillRect(Rect(0, i, 320, 1));
         }
         c.setFillColor(Color::rgb255(200, 202, 206));
         c.fillRect(Rect(0, 0, 320, 0.5));
       }},
      {"asr_round_dark", {107, 107}, [](Context& c) { round(c, Color::rgb255(214, 216, 220), Color::white(), kDark); }},
      {"asr_round", {107, 107}, [](Context& c) { round(c, Color::rgb255(150, 200, 255), kBlue, Color::white()); }},
      {"asr_click", {107, 107},
       [](Context& c) {
         c.setFillColor(Color::rgb255(0, 90, 200, 0.35));
         c.fillEllipseIn(Rect(0, 0, 107, 107));
       }},
      {"asr_loading", {107, 107},
       [](Context& c) {
         c.setStrokeColor(kBlue);
         c.setLineWidth(4);
         c.setLineCap(LineCap::Round);
         c.beginPath();
         // Radius 49 plus half of the 4-point line reaches 51, inside the picture's half width of
         // 53.5, so turning the picture about its centre does not cut the arc.
         c.addArc({53.5, 53.5}, 49, -M_PI / 2, M_PI / 6, false);
         c.strokePath();
       }},
      {"asr_wave", {17, 32},
       [](Context& c) {
         c.setFillColor(Color::rgb255(120, 230, 140, 0.9));
         c.beginPath();
         // The cap and the 15-point bar overlap nowhere but at their edge and are filled as one
         // path, so the translucent colour stays even. At 17 points wide the picture fits the
         // microphone's 19-point window.
         c.addArc({8.5, 8.5}, 7.5, M_PI, 0, false);
         c.addRect(Rect(1, 8.5, 15, 23.5));
         c.fillPath();
       }},
  };
  return all;
}

TEST(DictationArtwork, PicturesAreBundled) { nimbra::test::expectArtworkBundled(pictures()); }

}  // namespace
