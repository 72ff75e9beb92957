// The voice clip of an opinion (see OpinionVoiceClip.h).
#include "workflow/opinions/OpinionVoiceClip.h"

#include <cmath>
#include <cstdlib>

#include "home/services/Home.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "widgets/SpeechView.h"
#include "workflow/parts/ProcessChannel.h"
#include "workflow/parts/ProcessHost.h"
#include "workflow/parts/WorkflowNotifications.h"

namespace nimbra::workflow::opinions {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace note = workflow::notification;

namespace {
// Colour of the moving part of the track, view2.
const Color kAccentBlue = Color::rgba(1 / 255.0, 122 / 255.0, 253 / 255.0, 1);
// Full length of the play bar in points; progressRun multiplies it by the share of the clip
// already played.
constexpr double kBarWidth = 258;
}  // namespace

// Only stores what it is given. Listening starts in observe(), because shared_from_this() needs a
// shared_ptr that already owns the object, and none does during construction.
OpinionVoiceClip::OpinionVoiceClip(std::weak_ptr<platform::ViewController> panel,
                                   std::shared_ptr<platform::ScrollView> sheet, std::weak_ptr<ProcessHost> host,
                                   std::function<void(bool shown)> rowChanged)
    : scrollerView(std::move(sheet)), panel_(std::move(panel)), host_(std::move(host)),
      rowChanged_(std::move(rowChanged)) {}

// Needs an object already held by a shared_ptr. If the host or its channel is gone, the channel
// handlers are skipped and only the recorder is heard.
void OpinionVoiceClip::observe() {
  std::weak_ptr<OpinionVoiceClip> weak = shared_from_this();
  auto parent = host_.lock();
  if (auto channel = parent ? parent->channel() : nullptr) {
    using Handler = void (OpinionVoiceClip::*)(const Value&);
    // Registers one member function under one name. The closure holds the object weakly because
    // the subscriptions are its own members; a strong pointer there would let the object keep
    // itself alive.
    auto on = [&](const char* name, Handler handler) {
      observers_ += channel->observe(name, [weak, handler](const Value& info) {
        if (auto s = weak.lock()) ((*s).*handler)(info);
      });
    };
    // The panel's menu asks for the recorder; the form tab closes it.
    on(note::kShowSpeechView, &OpinionVoiceClip::showSpeechView);
    on(note::kHideSpeechView, &OpinionVoiceClip::hideSpeechView);
    // toPlaySpeech posts this same name on the same channel, so a tap on the row's button reaches
    // playSpeechView through here.
    on("playSpeechView", &OpinionVoiceClip::playSpeechView);
  }
  // The recorder (another subsystem) on the bus.
  speechObserving_ = services::observeApprovalSpeechPanel(shared_from_this());
}

// Drops the message when the host or its channel no longer exists.
void OpinionVoiceClip::post(const char* name, Value userInfo) {
  auto parent = host_.lock();
  if (auto channel = parent ? parent->channel() : nullptr) channel->post(name, std::move(userInfo));
}


void OpinionVoiceClip::showSpeechView(const Value& info) {
  // The recorder sends its results to this request, as the palette does,
  // also for a request opened by a push or as a follow-up.
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setObject(Value("1"), services::kStyleDefaultsKey);
  defaults.synchronize();
  const double Ws = Screen::width(), Hs = Screen::height();
  auto controller = panel_.lock();
  auto panel = controller ? controller->view() : nullptr;
  if (!panel) return;
  // The mask and the recorder are built on the first opening and kept; later openings only show
  // them again, in front of the panel.
  if (!speechMask) {
    speechMask = std::make_shared<platform::View>(panel->frame());
    speechMask->setBackgroundColor(Color::clear());
    panel->addSubview(speechMask);
    speechView = SpeechView::create();
    // The height follows the width at 259 to 320. On a 320 by 568 screen the frame is x 10, y (568
    // - 20 - 300) / 2 = 124, width 300 and height 300 / 320 * 259, about 242.8.
    speechView->view()->setFrame(Rect(10, (Hs - 20 - 300) * 0.5, Ws - 20, (Ws - 20) / 320 * 259));
    speechMask->addSubview(speechView->view());
  }
  speechView->showView();
  // Kept until processSpeechView hands it back to the form together with the result.
  speechCallFunc = platform::stringOf(info, "function");
  speechMask->setHidden(false);
  panel->bringSubviewToFront(speechMask);
  speechView->start(speechUploadKey);
}

void OpinionVoiceClip::hideSpeechView(const Value&) {
  if (speechMask) speechMask->setHidden(true);
  speech = false;
}

// atof gives 0 for text that does not start with a number; playSpeechView then plays without a
// moving bar.
void OpinionVoiceClip::getSpeechLengh(const Value& info) {
  duration = std::atof(platform::stringOf(info, "duration").c_str());
}

// Stores the key of the clip, builds the row afresh and reports to the form. The new views have
// empty frames until rowChanged_ lets the owner place them, so that call comes after both are in
// the sheet.
void OpinionVoiceClip::processSpeechView(const Value& info) {
  const std::string key = platform::stringOf(info, "uploadkey");
  if (key.empty()) speechUploadKey.reset();
  else speechUploadKey = key;
  if (scrollerView) {
    // The views of an earlier clip leave first, so a second recording does not put a second row on
    // the sheet.
    if (playBtn) playBtn->removeFromSuperview();
    if (view1) view1->removeFromSuperview();
    playBtn = std::make_shared<platform::Button>(Rect());
    playBtn->setBackgroundImage(platform::Image::named("pause2.png"));
    std::weak_ptr<OpinionVoiceClip> weak = shared_from_this();
    controls_ += playBtn->addTarget(
        [weak](platform::Control&) {
          if (auto s = weak.lock()) s->toPlaySpeech();
        },
        platform::ControlEvent::TouchUpInside);
    scrollerView->addSubview(playBtn);
    view1 = std::make_shared<platform::View>(Rect());
    view1->layer().cornerRadius = 3;
    view1->setBackgroundColor(Color::rgba(0.7733, 0.7733, 0.7733, 1));
    view2 = std::make_shared<platform::View>(Rect(1, 0.5, 0, 4));
    view2->setBackgroundColor(kAccentBlue);
    view2->layer().cornerRadius = 3;
    view1->addSubview(view2);
    scrollerView->addSubview(view1);
    if (rowChanged_) rowChanged_(true);
  }
  // The form gets "uploadkey" only when there is a key, and "from" only when its value is "clear";
  // other origins are not passed on.
  Value sent{{"speechCallFunc", speechCallFunc}};
  if (speechUploadKey) sent["uploadkey"] = *speechUploadKey;
  if (platform::stringOf(info, "from") == "clear") sent["from"] = "clear";
  post(note::kSendSpeech, sent);
}

// Takes away the row and its timer but leaves the upload key alone, which processSpeechView sets
// or drops. The pointers are emptied because the other methods test them before touching the row.
void OpinionVoiceClip::deleteSpeechView() {
  if (timer) std::exchange(timer, nullptr)->invalidate();
  if (playBtn) playBtn->removeFromSuperview();
  if (view1) view1->removeFromSuperview();
  playBtn.reset();
  view1.reset();
  view2.reset();
  isPlay = false;
  if (rowChanged_) rowChanged_(false);
}

void OpinionVoiceClip::toPlaySpeech() {
  // The old state is saved since the flag flips before the branch is chosen.
  const bool wasPlaying = isPlay;
  isPlay = !isPlay;
  if (wasPlaying) {
    if (timer) std::exchange(timer, nullptr)->invalidate();
    if (speechView) speechView->pauseSpeech();
    // This goes to the application-wide centre, not to the process screen's channel that carries
    // the play request.
    platform::NotificationCenter::defaultCenter().post("stopSpeech", nullptr);
    return;
  }
  post("playSpeechView", Value{{"uploadkey", speechUploadKey.value_or("")}});
}

void OpinionVoiceClip::playSpeechView(const Value& info) {
  pValue = 0;
  // The icon names read the other way round: "play2.png" is shown while the clip plays,
  // "pause2.png" while it rests.
  if (playBtn) playBtn->setBackgroundImage(platform::Image::named("play2.png"));
  // A timer left from an earlier start would advance pValue a second time on each tick.
  if (timer) std::exchange(timer, nullptr)->invalidate();
  // A clip without a known length moves no bar (and divides nothing by 0).
  if (duration > 0) {
    std::weak_ptr<OpinionVoiceClip> weak = shared_from_this();
    // Ten steps a second whatever the clip's length: the bar moves by the
    // time played, so a long clip needs no faster clock.
    timer = platform::Timer::scheduled(kProgressTick, true, [weak](platform::Timer&) {
      if (auto s = weak.lock()) s->progressRun();
    });
  }
  if (speechView) speechView->play(std::nullopt, platform::stringOf(info, "uploadkey"), "play");
}

void OpinionVoiceClip::progressRun() {
  pValue += kProgressTick;
  if (pValue >= duration) {
    // exchange empties the field first, and the temporary keeps the timer alive until invalidate
    // returns. The bar keeps its last width until stopSpeech empties it.
    if (timer) std::exchange(timer, nullptr)->invalidate();
    return;
  }
  if (view2) {
    Rect f = view2->frame();
    // Rounded down to whole points: 3 seconds into a 12 second clip gives 0.25 * 258 = 64.5, so
    // 64.
    f.size.width = std::floor(pValue / duration * kBarWidth);
    view2->setFrame(f);
  }
}

// Returns the row to rest without calling the recorder. Each part is tested first, so it also
// works with no row or timer; pValue goes back to 0 at the next playSpeechView.
void OpinionVoiceClip::stopSpeech() {
  isPlay = false;
  if (timer) std::exchange(timer, nullptr)->invalidate();
  if (playBtn) playBtn->setBackgroundImage(platform::Image::named("pause2.png"));
  if (view2) {
    Rect f = view2->frame();
    f.size.width = 0;
    view2->setFrame(f);
  }
}

}  // namespace nimbra::workflow::opinions
